#include "CareFixtures.h"
#include "GallerySupport.h"

#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/HomeViewModel.h"
#include "cleaning/JunkCategoryNames.h"
#include "maintenance/OptimizeViewModel.h"
#include "maintenance/SystemOptimizer.h"
#include "platform/SafeRemoval.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "shared/PrivilegedRunning.h"
#include "shared/RemovalHold.h"
#include "shared/RemovalPart.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>
#include <limits>

namespace {

using GallerySupport::modules;
using GallerySupport::Never;
using GallerySupport::never;
using GallerySupport::silentAnalytics;

// The Smart Care room's clock stands still at this moment; the activity room uses the real date
// instead.
const QDateTime galleryNow(QDate(2024, 3, 9), QTime(14, 5, 33), QTimeZone::utc());

// The disk of the pictures: 500 GB, 131 GB free (26 %).
std::optional<DiskCapacity> galleryDisk()
{
    return DiskCapacity{500'000'000'000, 131'000'000'000, QStringLiteral("Macintosh HD")};
}

// Makes an item with a single part that carries its whole size. The part's target is the parent
// folder plus the name, so "/Users/alex/Library/Caches/Google" splits into
// "/Users/alex/Library/Caches" and "Google". QFileInfo only cuts the text here, so the path need
// not exist.
CleanupItem item(const QString& path, quint64 size)
{
    // The fixture's items are never touched on disk: the gallery's removal step only
    // reports them moved.
    const QFileInfo info(path);
    RemovalParts parts{RemovalPart{RemovalTarget::under(info.path(), QFile::encodeName(info.fileName()), FileIdentity{}), size}};
    return CleanupItem{QUuid::createUuid(), path, size, parts};
}

} // namespace

// Commands succeed, except the one run as the user when told to fail; with `wait` every
// command waits for ever.
class CareGalleryRunner : public PrivilegedRunning {
public:
    // Looked at when a command starts, so it has to be set before the run that should hang.
    bool wait = false;
    bool failOne = false;  // the task run as the user fails

    QCoro::Task<Fallible<CommandResult>> runCommand(QString, QStringList) override
    {
        if (wait)
            co_await qCoro(&never(), &Never::opened);
        // A failing task is still a delivered result, with exit code 1 and an error text, and not
        // a Failure of the call itself.
        const qint32 status = failOne ? 1 : 0;
        co_return CommandResult{status, QString(), status ? QStringLiteral("The service did not answer.") : QString()};
    }

    QCoro::Task<Fallible<QList<CommandResult>>> runPrivilegedCommands(QStringList lines) override
    {
        if (wait)
            co_await qCoro(&never(), &Never::opened);
        // One result per line, all with exit code 0, so that results and lines can be matched by
        // index. failOne plays no part here: the administrator's batch succeeds even when the
        // user's task fails.
        co_return QList<CommandResult>(lines.size(), CommandResult{0, QString(), QString()});
    }
};

// Reports every item moved to the Trash without touching anything, or refuses them all,
// or the first deletions from the Trash.
class CareGalleryRemover : public SafeRemoving {
public:
    // Turns down moves and deletions alike.
    bool refuse = false;
    // How many deletions are still to be refused; moves to the Trash ignore it.
    int refuseDeletes = 0;

    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        if (refuse)
            return Failure::fromErrno(EACCES);
        // Keeps only the last component of the path: a target shown as
        // "/Users/alex/Downloads/a.dmg" is reported as "/Trash/a.dmg".
        return QStringLiteral("/Trash/") + target.displayPath().section(u'/', -1);
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override
    {
        // The count drops with each call. Starting at 1, the first call compares 1 and is refused,
        // the second compares 0 and succeeds. While refuse is set the count is not touched.
        if (refuse || refuseDeletes-- > 0)
            return Failure::fromErrno(EACCES);
        return TrashEmptying::Removed{};
    }
};

SmartCareRoomFixture::SmartCareRoomFixture(QObject* parent) : QObject(parent) {}

SmartCareRoomFixture::~SmartCareRoomFixture()
{
    // The view model refers to the home, optimize, store and hold objects. Resetting it in the
    // body ends it before any member is destroyed, whatever order the members are declared in.
    m_viewModel.reset();
}

// The variant is read here, so it must be set before this call. Each object is created after those
// it is given by pointer or reference.
void SmartCareRoomFixture::componentComplete()
{
    const QString base = m_dir.path();
    m_runner = std::make_unique<CareGalleryRunner>();
    m_remover = std::make_unique<CareGalleryRemover>();
    // A prefix test, so "held", "heldWithoutTools" and "heldLifted" all start from the same broken
    // settings file.
    const bool held = m_variant.startsWith(u"held");
    // "Empty Trash after cleaning" on, and the Trash holding two earlier items.
    const bool emptying = m_variant.contains(u"Emptying");
    // The text breaks off inside a string and is therefore not valid JSON. It has to be on disk
    // before UserDefaults is created on the same path below.
    if (held)
        GallerySupport::writeFile(base + QStringLiteral("/defaults.json"), QByteArray("{\"settings.whitelist\": [\"/Users/alex/Pro"));
    if (emptying) {
        GallerySupport::writeFile(base + QStringLiteral("/defaults.json"), QByteArray("{\"settings.emptyTrashAfterClean\": true}"));
        GallerySupport::writeFile(base + QStringLiteral("/Trash/files/Old Presentation.key"), QByteArray(100, 'x'));
        GallerySupport::writeFile(base + QStringLiteral("/Trash/files/screenshot 2023.png"), QByteArray(100, 'x'));
    }
    m_defaults = std::make_unique<UserDefaults>(base + QStringLiteral("/defaults.json"));
    m_settings = std::make_unique<DefaultsCleanSettings>(*m_defaults);
    DefaultsCleanSettings* settings = m_settings.get();
    // The hold asks the settings through a plain pointer, so m_settings must outlive m_hold.
    m_hold = std::make_unique<RemovalHold>([settings] { return settings->protectedRemovalHold(); });
    m_logger = std::make_unique<OperationLogger>(OperationLogger::Deps{base + QStringLiteral("/logs"), {}, QTimeZone::utc()});
    m_store = std::make_unique<ActivityStore>(base + QStringLiteral("/activity.json"), m_logger.get());
    // One past run for the history, dated twelve days before the fixed clock: 26 February 2024.
    ActivityEntry earlier;
    earlier.date = galleryNow.addDays(-12);
    earlier.source = ActivitySource::smartCare;
    earlier.freedBytes = 1'200'000'000;
    earlier.tasksDone = 2;
    earlier.healthBefore = 55;
    earlier.healthAfter = 85;
    m_store->log().append(earlier);

    const bool scanning = m_variant == u"scanning";
    const QString home = QStringLiteral("/Users/alex");
    CleanCore::Deps cleanDeps;
    cleanDeps.runningAppNames = [] { return QSet<QString>(); };
    // The captures live in the closure and not in the coroutine's frame, so the closure must
    // outlive any scan that still reads them. For "scanning" the wait comes before any result is
    // built, and the scan delivers nothing.
    cleanDeps.scanWork = [home, scanning]() -> QCoro::Task<CleanCore::ScanResults> {
        if (scanning)
            co_await qCoro(&never(), &Never::opened);
        CleanCore::ScanResults results;
        CleanupCategory caches{QUuid::createUuid(), JunkCategoryNames::userCaches, {}, {}, true};
        caches.items = {item(home + QStringLiteral("/Library/Caches/com.spotify.client"), 912'000'000),
                        item(home + QStringLiteral("/Library/Caches/Google"), 431'000'000)};
        CleanupCategory logs{QUuid::createUuid(), JunkCategoryNames::systemLogs, {}, {}, true};
        logs.items = {item(QStringLiteral("/private/var/log/install.log"), 96'000'000)};
        CleanupCategory installers{QUuid::createUuid(), JunkCategoryNames::installers, {}, {}, true};
        installers.items = {item(home + QStringLiteral("/Downloads/Figma-124.1.dmg"), 310'000'000)};
        // Four items in three categories: 912 + 431 + 96 + 310 MB, 1.749 GB together.
        results.categories = {caches, logs, installers};
        co_return results;
    };
    cleanDeps.settings = m_settings.get();
    cleanDeps.analytics = &silentAnalytics();
    cleanDeps.readDisk = galleryDisk;
    cleanDeps.now = [] { return galleryNow; };
    cleanDeps.remover = m_remover.get();
    cleanDeps.logger = m_logger.get();
    // The folder the two earlier items were written to above; the two paths have to stay equal.
    cleanDeps.trashFolder = [base] { return base + QStringLiteral("/Trash/files"); };
    cleanDeps.hold = m_hold.get();
    m_home = std::make_unique<HomeViewModel>(cleanDeps);
    m_home->core().refreshDisk();

    OptimizeCore::Deps optimizeDeps;
    optimizeDeps.helper = m_runner.get();
    optimizeDeps.catalogue = [] { return SystemOptimizer::availableOperations(QStringLiteral("/Users/alex"), 501); };
    optimizeDeps.now = [] { return galleryNow; };
    // This computer's case: without the Mac's tools no speed task runs.
    const bool tools = m_variant != u"heldWithoutTools";
    optimizeDeps.toolExists = [tools](const QString&) { return tools; };
    optimizeDeps.logger = m_logger.get();
    m_optimize = std::make_unique<OptimizeViewModel>(std::move(optimizeDeps),
                                                     OptimizeViewModel::Deps{&silentAnalytics(), &modules()});

    SmartCareCore::Deps deps;
    deps.isFDAGranted = [] { return true; };
    deps.now = [] { return galleryNow; };
    deps.emptiesTrash = [emptying] { return emptying; };
    deps.analytics = &silentAnalytics();
    deps.hold = m_hold.get();
    // Two broken startup items: one whose application is gone, one whose application is
    // still installed (only its program is gone), said apart as the Startup room says them.
    deps.brokenStartupCount = [] { return 2; };
    deps.brokenStartupOfInstalledApps = [] { return 1; };
    deps.clutterSummary = [] {
        return std::optional<ClutterSummary>(ClutterSummary{3'400'000'000, QStringLiteral("50 MB"), 420'000'000});
    };
    // Takes the home, optimize and store objects by reference, so all three must exist by now and
    // stay in place while it lives.
    m_viewModel = std::make_unique<SmartCareViewModel>(*m_home, *m_optimize, *m_store, std::move(deps));

    // The scan of a "scanning" room never ends; the others have finished theirs.
    if (scanning) {
        // The returned task is dropped on purpose: waiting for a scan that does not end would
        // block the gallery here.
        m_home->core().scan();
    } else {
        // Waits until the results are in, because the runs below work on a finished scan.
        QCoro::waitFor(m_home->core().scan());
    }
    // A variant that matches no branch here stays as the scan left it, with nothing run.
    if (m_variant == u"nothing") {
        m_viewModel->setCleanupOn(false);
        m_viewModel->setSpeedOn(false);
    } else if (m_variant == u"running") {
        // Set after the scan and before the run. The run is started but not waited for, since its
        // commands do not return.
        m_runner->wait = true;
        m_viewModel->core().run();
    } else if (m_variant == u"done" || m_variant == u"doneEmptying") {
        QCoro::waitFor(m_viewModel->core().run());
    } else if (m_variant == u"doneEmptyingPartly" || m_variant == u"doneEmptyingRefused") {
        // One deletion from the Trash refused, or every one (a Trash that cannot be read).
        m_remover->refuseDeletes = m_variant == u"doneEmptyingPartly" ? 1 : std::numeric_limits<int>::max();
        QCoro::waitFor(m_viewModel->core().run());

    } else if (m_variant == u"attention") {
        // Both flags must be set before the run: every move to the Trash is refused and the user's
        // task fails, while the administrator's batch still succeeds.
        m_remover->refuse = true;
        m_runner->failOne = true;
        QCoro::waitFor(m_viewModel->core().run());
    } else if (held) {
        // The run goes through with the hold in place. Only "heldLifted" then dismisses the
        // settings notice, and the recheck has to follow it, or it would look at the state before
        // the dismissal.
        QCoro::waitFor(m_viewModel->core().run());
        if (m_variant == u"heldLifted") {
            m_defaults->dismissNotice();
            m_hold->recheck();
        }
    }
    // Comes last, so that whoever reads the view model on this signal finds the room in its final
    // state.
    emit viewModelChanged();
}

ActivityRoomFixture::ActivityRoomFixture(QObject* parent) : QObject(parent) {}

ActivityRoomFixture::~ActivityRoomFixture()
{
    // The view model was given plain pointers to the store and the home object, so it has to go
    // before them.
    m_viewModel.reset();
}

void ActivityRoomFixture::componentComplete()
{
    const QString base = m_dir.path();
    m_defaults = std::make_unique<UserDefaults>(base + QStringLiteral("/defaults.json"));
    m_settings = std::make_unique<DefaultsCleanSettings>(*m_defaults);
    m_logger = std::make_unique<OperationLogger>(OperationLogger::Deps{base + QStringLiteral("/logs"), {}, QTimeZone::utc()});
    m_store = std::make_unique<ActivityStore>(base + QStringLiteral("/activity.json"), m_logger.get());
    // Read once and used for the rows as well as for the scan's clock, so both agree on what today
    // is.
    const QDateTime now = QDateTime::currentDateTime();
    if (m_variant == u"history") {
        struct Row {
            ActivitySource source;
            int daysAgo;
            int hour;
            quint64 freed;
            qint64 tasks;
            qint64 before;
            qint64 after;
            quint64 trashed;  // of the freed, what went to the Trash and stays there
        };
        // Newest first, and appended in this order. The trashed part is never larger than the
        // freed one: the third row freed 860 MB, of which 310 MB lie in the Trash and 550 MB are
        // gone.
        const Row rows[] = {
            {ActivitySource::smartCare, 2, 9, 2'140'000'000, 2, 55, 85, 0},
            {ActivitySource::clutter, 5, 18, 3'400'000'000, 0, 60, 70, 3'400'000'000},
            {ActivitySource::clean, 9, 11, 860'000'000, 0, 50, 65, 310'000'000},
            {ActivitySource::protection, 14, 16, 12'000, 0, 65, 65, 12'000},
            {ActivitySource::smartCare, 30, 10, 1'200'000'000, 1, 45, 75, 0},
        };
        for (const Row& row : rows) {
            ActivityEntry entry;
            // Counts back from today in local time, at twelve minutes past the hour: the first row
            // falls two days ago at 09:12. With at least two days' distance no entry can lie in
            // the future.
            entry.date = QDateTime(now.date().addDays(-row.daysAgo), QTime(row.hour, 12));
            entry.source = row.source;
            entry.freedBytes = row.freed;
            entry.tasksDone = row.tasks;
            entry.healthBefore = row.before;
            entry.healthAfter = row.after;
            entry.trashedBytes = row.trashed;
            m_store->log().append(entry);
        }
    }

    CleanCore::Deps cleanDeps;
    cleanDeps.runningAppNames = [] { return QSet<QString>(); };
    cleanDeps.scanWork = []() -> QCoro::Task<CleanCore::ScanResults> {
        CleanCore::ScanResults results;
        CleanupCategory caches{QUuid::createUuid(), JunkCategoryNames::userCaches, {}, {}, true};
        caches.items = {item(QStringLiteral("/Users/alex/Library/Caches/com.spotify.client"), 1'600'000'000)};
        results.categories = {caches};
        co_return results;
    };
    // No remover, Trash folder or hold is set, because this fixture only scans and starts no
    // cleaning.
    cleanDeps.settings = m_settings.get();
    cleanDeps.analytics = &silentAnalytics();
    cleanDeps.readDisk = galleryDisk;
    // Captures the time by value, since the function outlives this call.
    cleanDeps.now = [now] { return now; };
    cleanDeps.logger = m_logger.get();
    m_home = std::make_unique<HomeViewModel>(cleanDeps);
    // The scan is complete, with its single item of 1.6 GB, before the view model gets the home
    // object.
    QCoro::waitFor(m_home->core().scan());

    m_viewModel = std::make_unique<ActivityViewModel>();
    m_viewModel->setStore(m_store.get());
    m_viewModel->setHome(m_home.get());
    emit viewModelChanged();
}

