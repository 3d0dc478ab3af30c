/*
 * Builds twelve fake machines in one temporary folder and drives the junk rooms' view models over
 * them into the states the gallery pages draw. The constructor does it all in order: build()
 * writes the junk, makeHome, makeClean and makeInstallers scan it, and many models then have a
 * removal run to its end with QCoro::waitFor. Which machine a call sees is process-wide state,
 * PathRoots and XDG_DATA_HOME, so scans and removals run while a Visit for their home is alive.
 * The last steps make the first home current and only then scan its Clean and Installers rooms.
 */
#include "CleaningFixture.h"

#include "cleaning/CleanupEngine.h"
#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/InstallerFinder.h"
#include "cleaning/JunkCategoryNames.h"
#include "platform/PathRoots.h"
#include "platform/SafeRemoval.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityLog.h"
#include "shared/Analytics.h"
#include "shared/OperationLogger.h"

#include "GallerySupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <QCoroTask>

#include <cerrno>
#include <utility>

namespace {

// The removal step over a Trash whose folder can be entered but not read: what is moved
// there goes, nothing there can be deleted (as the system refuses to open the folder).
class UnreadTrashRemover final : public SafeRemoving {
public:
    Fallible<QString> moveToTrash(const RemovalTarget& target) override { return SafeRemoval::moveToTrash(target); }
    // Refuses whatever the target, also what moveToTrash put there a moment before, so a removal
    // that empties the Trash afterwards leaves its files lying there.
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override { return Failure::fromErrno(EACCES); }
};

// The system's removal step, which refuses to move the Zoom logs' folder, as a folder the
// user may not change.
class RefusingZoomLogs final : public SafeRemoving {
public:
    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        // Matches the folder itself, not what lies in it: a path ending in "/Library/Logs/Zoom" is
        // refused, while "/Library/Logs/Zoom/p1.log" would pass. The refusal therefore needs the
        // logs to be offered by folder.
        if (target.displayPath().endsWith(QStringLiteral("/Library/Logs/Zoom")))
            return Failure::fromErrno(EACCES);
        return SafeRemoval::moveToTrash(target);
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target) override
    {
        return SafeRemoval::deleteForGood(target);
    }
};

// Junk of every category, by path under the fake machine and size in KiB. "~" is the
// home, "/" the system root, "$TMP" the temporary folder, "$TRASH" the Trash's files.
struct Junk {
    const char* path;
    int kib;
};

constexpr Junk junk[] = {
    {"~/Library/Caches/com.spotify.client/Data/a1", 9200},
    {"~/Library/Caches/com.spotify.client/Data/a2", 7400},
    {"~/Library/Caches/com.microsoft.VSCode/Cache/b1", 6100},
    {"~/Library/Caches/com.figma.desktop/c1", 3300},
    {"~/Library/Caches/Google/Chrome/Default/Cache/d1", 5600},
    {"~/Library/Caches/com.apple.Safari/WebKitCache/e1", 2900},
    {"~/Library/Caches/Firefox/Profiles/x.default/cache2/f1", 1800},
    {"~/Library/Caches/Yarn/v6/npm-left-pad/g1", 2100},
    {"~/Library/Caches/Homebrew/downloads/abc--node--20.11.bottle.tar.gz", 4800},
    {"~/Library/Caches/Homebrew/wget--1.24.5.tar.gz", 1200},
    {"~/Library/Caches/CocoaPods/Pods/Release/Alamofire/h1", 2600},
    {"~/Library/Caches/com.apple.Music/SubscriptionPlayCache/i1", 1500},
    {"~/Library/Developer/Xcode/DerivedData/MyApp-abcdef/Build/j1", 12800},
    {"~/Library/Developer/Xcode/DerivedData/Widgets-123456/Index/k1", 6400},
    {"~/Library/Developer/Xcode/Archives/2024-05-02/MyApp 2-5-24.xcarchive/Products/l1", 8800},
    {"~/Library/Developer/Xcode/iOS DeviceSupport/17.4 (21E219)/Symbols/m1", 9600},
    {"~/.npm/_cacache/content-v2/sha512/n1", 3900},
    {"~/Library/Logs/DiagnosticReports/o1.ips", 700},
    {"~/Library/Logs/Zoom/p1.log", 500},
    {"/Library/Logs/DiagnosticReports/q1.diag", 400},
    {"/Library/Caches/com.apple.iconservices.store/r1", 1900},
    {"~/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/Invoice March.pdf", 1100},
    {"~/Library/Application Support/MobileSync/Backup/00008110-001/Manifest.db", 14500},
    {"~/.DocumentRevisions-V100/PerUID/501/s1", 2400},
    {"/Applications/Pages.app/Contents/Resources/de.lproj/t1", 600},
    {"/Applications/Pages.app/Contents/Resources/ja.lproj/t2", 700},
    {"$TMP/com.example.render/u1", 300},
    {"$TRASH/Old Presentation.key/v1", 3800},
    {"$TRASH/screenshot 2023.png", 900},
    {"~/Downloads/Figma-124.1.dmg", 6200},
    {"~/Downloads/Xcode_15.3.xip.zip", 5400},
    {"~/Downloads/Zoom.pkg", 2100},
    {"~/Desktop/ubuntu-24.04-desktop.iso", 7300},
    {"~/Downloads/OldTool.app/Contents/MacOS/OldTool", 1600},
};

// How long ago the installers were downloaded, in days.
struct Age {
    const char* path;
    int days;
};

// Each path must match one in the junk table to the letter: build() opens these files with
// ReadWrite, which would create an empty file for a path that is not there.
constexpr Age ages[] = {
    {"~/Downloads/Figma-124.1.dmg", 16},
    {"~/Downloads/Xcode_15.3.xip.zip", 95},
    {"~/Downloads/Zoom.pkg", 3},
    {"~/Desktop/ubuntu-24.04-desktop.iso", 230},
    {"~/Library/Caches/Homebrew/downloads/abc--node--20.11.bottle.tar.gz", 41},
    {"~/Library/Caches/Homebrew/wget--1.24.5.tar.gz", 8},
};

struct Location {
    QString home;
    QString root;
    QString temp;
    QString dataHome;
    QString trash() const { return dataHome + QStringLiteral("/Trash/files"); }
    QString expand(const char* path) const
    {
        // The prefix is cut and the slash after it kept: "~/Downloads/Zoom.pkg" becomes home +
        // "/Downloads/Zoom.pkg", and "$TMP" loses four characters. A path with no prefix starts
        // with a slash and goes under the fake root, so "/Library/Logs" becomes root +
        // "/Library/Logs".
        QString text = QString::fromUtf8(path);
        if (text.startsWith(u'~'))
            return home + text.mid(1);
        if (text.startsWith(QStringLiteral("$TMP")))
            return temp + text.mid(4);
        if (text.startsWith(QStringLiteral("$TRASH")))
            return trash() + text.mid(6);
        return root + text;
    }
};

void build(const Location& place, double scale)
{
    const QByteArray block(1024, 'x');
    for (const Junk& item : junk) {
        const QString path = place.expand(item.path);
        QDir().mkpath(path.left(path.lastIndexOf(u'/')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        // The scale is applied per file and cut to whole KiB, with at least one block: 9200 at
        // 0.25 gives 2300 blocks of 1024 bytes. The smallest entry, 300, still gives 75.
        const int kib = std::max(1, int(item.kib * scale));
        for (int i = 0; i < kib; ++i)
            file.write(block);
    }
    // Runs once the files are written and closed, as a later write would set the time anew.
    // ReadWrite keeps the content, which WriteOnly alone would cut to nothing.
    for (const Age& age : ages) {
        QFile file(place.expand(age.path));
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-age.days), QFileDevice::FileModificationTime);
    }
    QDir().mkpath(place.dataHome + QStringLiteral("/Trash/info"));
    QFile info(place.dataHome + QStringLiteral("/Trash/info/screenshot 2023.png.trashinfo"));
    if (info.open(QIODevice::WriteOnly))
        info.write("[Trash Info]\nPath=/home/user/screenshot%202023.png\nDeletionDate=2024-01-02T10:00:00\n");
}

// Makes a fake machine current for the calls within its life.
class Visit {
public:
    // The former values are read in the initialisers, before the body overwrites them. Visits can
    // therefore nest, each putting back what it found, if they end in reverse order, as block
    // scope ensures. Keep the object alive until QCoro::waitFor returns.
    explicit Visit(const Location& place)
        : m_previousRoots(PathRoots::current()), m_previousDataHome(qgetenv("XDG_DATA_HOME"))
    {
        PathRoots::setCurrent({place.home, place.root, place.temp});
        qputenv("XDG_DATA_HOME", QFile::encodeName(place.dataHome));
    }
    ~Visit()
    {
        PathRoots::setCurrent(m_previousRoots);
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

private:
    PathRoots m_previousRoots;
    QByteArray m_previousDataHome;
};

} // namespace

// The view models of a home hold raw pointers into it, so it must outlive them; the class declares
// the homes before the models for that. Inside, settings refer to defaults and activity to logger,
// so each comes after what it uses.
struct CleaningGalleryFixture::Home {
    Location place;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<DefaultsCleanSettings> settings;
    std::unique_ptr<OperationLogger> logger;
    std::unique_ptr<ActivityLog> activity;
    Analytics analytics;
};

CleaningGalleryFixture::CleaningGalleryFixture(QObject* parent) : QObject(parent)
{
    // Settings, log and activity files lie in the home's base folder, outside the three roots
    // given to PathRoots. A defaults.json meant for a home has to be written before this call,
    // which makes UserDefaults over that path.
    const auto buildHome = [this](const QString& name, double scale) {
        auto home = std::make_unique<Home>();
        const QString base = m_dir.filePath(name);
        home->place = {base + QStringLiteral("/Users/alex"), base + QStringLiteral("/root"),
                       base + QStringLiteral("/tmp"), base + QStringLiteral("/Users/alex/.local/share")};
        build(home->place, scale);
        home->defaults = std::make_unique<UserDefaults>(base + QStringLiteral("/defaults.json"));
        home->settings = std::make_unique<DefaultsCleanSettings>(*home->defaults);
        home->logger = std::make_unique<OperationLogger>(
            OperationLogger::Deps{base + QStringLiteral("/logs"), {}, QTimeZone::utc()});
        home->activity = std::make_unique<ActivityLog>(base + QStringLiteral("/activity.json"), home->logger.get());
        return home;
    };
    m_first = buildHome(QStringLiteral("first"), 1.0);
    m_second = buildHome(QStringLiteral("second"), 0.5);
    m_third = buildHome(QStringLiteral("third"), 0.5);
    // The text breaks off inside a string, so it is not valid JSON: this is the settings file that
    // cannot be read.
    GallerySupport::writeFile(m_dir.filePath(QStringLiteral("fourth/defaults.json")),
                              QByteArray("{\"settings.whitelist\": [\"/Users/alex/Proj"));
    m_fourth = buildHome(QStringLiteral("fourth"), 0.5);
    GallerySupport::writeFile(m_dir.filePath(QStringLiteral("fifth/defaults.json")),
                              QByteArray("{\"settings.emptyTrashAfterClean\": true}"));
    m_fifth = buildHome(QStringLiteral("fifth"), 0.5);

    m_home = makeHome(*m_first);
    m_homeEmptyingAfter = makeHome(*m_fifth);
    m_homeEmptyingAfterAgain = makeHome(*m_fifth);
    m_homeAfterCleaning = makeHome(*m_second);
    {
        // The Visit inside makeHome ended when it returned, so the removal needs a new one;
        // without it the paths would be resolved against whatever roots were current before.
        const Visit visit(m_second->place);
        QCoro::waitFor(m_homeAfterCleaning->core().freeSafe(true));
    }

    {
        const Visit visit(m_third->place);
        m_cleanAfterCleaning = makeClean(*m_third);
        QCoro::waitFor(m_cleanAfterCleaning->clean());
    }

    // What the rooms say of the Trash: what "Empty Trash after cleaning" deleted beside the
    // Trash's earlier items, what Worth a look deleted from the Trash and moved to it, and
    // what the Clean room deleted emptying the Trash and moved cleaning beside it.
    GallerySupport::writeFile(m_dir.filePath(QStringLiteral("sixth/defaults.json")),
                              QByteArray("{\"settings.emptyTrashAfterClean\": true}"));
    m_sixth = buildHome(QStringLiteral("sixth"), 0.25);
    m_homeEmptiedAfterCleaning = makeHome(*m_sixth);
    m_seventh = buildHome(QStringLiteral("seventh"), 0.25);
    m_homeAfterDeletingAndMoving = makeHome(*m_seventh);
    m_eighth = buildHome(QStringLiteral("eighth"), 0.25);
    GallerySupport::writeFile(m_dir.filePath(QStringLiteral("ninth/defaults.json")),
                              QByteArray("{\"settings.emptyTrashAfterClean\": true}"));
    m_ninth = buildHome(QStringLiteral("ninth"), 0.25);
    m_homeEmptiedWithTheTrash = makeHome(*m_ninth);
    {
        const Visit visit(m_sixth->place);
        QCoro::waitFor(m_homeEmptiedAfterCleaning->core().freeSafe(true));
    }
    // The same choice in two homes that differ in one setting: only the ninth has "Empty Trash
    // after cleaning" on. The pairs borrow the pointers, the members keep ownership.
    for (const auto& [home, model] : {std::pair{m_seventh.get(), m_homeAfterDeletingAndMoving.get()},
                                      std::pair{m_ninth.get(), m_homeEmptiedWithTheTrash.get()}}) {
        const Visit visit(home->place);
        CleanCore& core = model->core();
        // The ids are gathered first and handed over as one removal. Zoom.pkg is matched by the
        // end of its path, as the temporary folder before it has a new name in each run.
        QSet<QUuid> chosen;
        for (const JunkCandidate& candidate : core.state().reviewItems) {
            if (candidate.category == JunkCategoryNames::trash || candidate.path.endsWith(QStringLiteral("/Zoom.pkg")))
                chosen.insert(candidate.id);
        }
        QCoro::waitFor(core.trashReview(chosen));
    }
    {
        const Visit visit(m_eighth->place);
        m_cleanAfterEmptying = makeClean(*m_eighth);
        // The category's row depends on the scan, so it is looked up by name. The toggle relies on
        // the scan listing the Trash unticked; the other categories keep the ticks they have.
        for (int row = 0; row < m_cleanAfterEmptying->categoryCount(); ++row) {
            if (m_cleanAfterEmptying->categories().at(row).name == JunkCategoryNames::trash)
                m_cleanAfterEmptying->toggleCategory(row);
        }
        QCoro::waitFor(m_cleanAfterEmptying->clean());
    }

    {
        GallerySupport::writeFile(m_dir.filePath(QStringLiteral("tenth/defaults.json")),
                                  QByteArray("{\"settings.emptyTrashAfterClean\": true}"));
        m_tenth = buildHome(QStringLiteral("tenth"), 0.25);
        m_homeTrashUnread = makeHome(*m_tenth, true);
        const Visit visit(m_tenth->place);
        QCoro::waitFor(m_homeTrashUnread->core().freeSafe(true));
    }

    {
        m_eleventh = buildHome(QStringLiteral("eleventh"), 0.25);
        // Static, because the engine is given a plain pointer and the model lives on after this
        // block. Only deletion is refused, so the categories ticked beside the Trash can still be
        // moved.
        static UnreadTrashRemover refusing;
        const Visit visit(m_eleventh->place);
        m_cleanTrashRefused = makeClean(*m_eleventh, nullptr, &refusing);
        for (int row = 0; row < m_cleanTrashRefused->categoryCount(); ++row) {
            if (m_cleanTrashRefused->categories().at(row).name == JunkCategoryNames::trash)
                m_cleanTrashRefused->toggleCategory(row);
        }
        QCoro::waitFor(m_cleanTrashRefused->clean());
    }

    {
        m_twelfth = buildHome(QStringLiteral("twelfth"), 0.25);
        static RefusingZoomLogs refusing;
        m_homeAfterCleaningInPart = makeHome(*m_twelfth, false, &refusing);
        const Visit visit(m_twelfth->place);
        // The order matters: this model scans while the junk is still whole, and only then does
        // the Home model remove its safe pile. The refusing remover belongs to the Home model
        // alone.
        m_cleanBesideHomeInPart = makeClean(*m_twelfth);
        QCoro::waitFor(m_homeAfterCleaningInPart->core().freeSafe(true));
    }

    {
        // Removals asked while the fourth home's settings notice stands: held.
        m_homeHeld = makeHome(*m_fourth);
        const Visit visit(m_fourth->place);
        QCoro::waitFor(m_homeHeld->core().freeSafe(true));
        m_cleanHeld = makeClean(*m_fourth, &GallerySupport::heldRemovals());
        QCoro::waitFor(m_cleanHeld->clean());
        m_installersHeld = makeInstallers(*m_fourth, &GallerySupport::heldRemovals());
        m_installersHeld->selectAll();
        QCoro::waitFor(m_installersHeld->moveToTrash());
    }

    // The rooms' pages may act on the fixture (a rescan, a reveal): from here on the
    // process's home is the first fake home, never the real one.
    PathRoots::setCurrent({m_first->place.home, m_first->place.root, m_first->place.temp});
    // Set only after the last Visit has ended, as its destructor would put the former values back.
    // The two scans below rely on these values instead of a Visit.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_first->place.dataHome));
    const QString trash = m_first->place.trash();
    const QStringList none;
    CleanupEngine::Deps engineDeps;
    engineDeps.trashFolder = [trash] { return trash; };
    CleanViewModel::Deps cleanDeps;
    cleanDeps.engine = std::make_shared<CleanupEngine>(engineDeps);
    cleanDeps.whitelist = [none] { return none; };
    cleanDeps.logger = m_first->logger.get();
    m_clean = std::make_unique<CleanViewModel>(cleanDeps);
    QCoro::waitFor(m_clean->scan());

    m_installers = makeInstallers(*m_first);
    if (m_installers->files().size() >= 2) {
        m_installers->toggleFile(m_installers->files().at(0).id);
        m_installers->toggleFile(m_installers->files().at(1).id);
    }
}

// Defaulted here, where Home is complete: unique_ptr cannot delete a type that the header only
// declares.
CleaningGalleryFixture::~CleaningGalleryFixture() = default;

// Scans before it returns, so callers can tick and clean at once. It makes no home current itself:
// the caller needs a Visit for the same home, or the roots set, both for this scan and for a
// removal that follows.
std::unique_ptr<CleanViewModel> CleaningGalleryFixture::makeClean(Home& home, RemovalHold* hold, SafeRemoving* remover)
{
    const QString trash = home.place.trash();
    const QStringList nothingProtected;
    CleanupEngine::Deps engineDeps;
    engineDeps.trashFolder = [trash] { return trash; };
    engineDeps.remover = remover;
    CleanViewModel::Deps deps;
    deps.engine = std::make_shared<CleanupEngine>(engineDeps);
    deps.whitelist = [nothingProtected] { return nothingProtected; };
    deps.hold = hold;
    deps.table = [trash] { return CleanupEngine::categoryDefinitions(trash); };
    deps.logger = home.logger.get();
    auto model = std::make_unique<CleanViewModel>(deps);
    QCoro::waitFor(model->scan());
    return model;
}

// Needs the caller's Visit as makeClean does: from `home` it takes only the log, so with another
// home current it would look for installers there.
std::unique_ptr<InstallerViewModel> CleaningGalleryFixture::makeInstallers(Home& home, RemovalHold* hold)
{
    const QStringList nothingProtected;
    InstallerViewModel::Deps deps;
    deps.whitelist = [nothingProtected] { return nothingProtected; };
    deps.hold = hold;
    deps.logger = home.logger.get();
    auto model = std::make_unique<InstallerViewModel>(deps);
    QCoro::waitFor(model->scan());
    return model;
}

// Scans under a Visit of its own, which ends on return, so it can be called with any home current.
// A removal asked of the model later needs another Visit.
std::unique_ptr<HomeViewModel> CleaningGalleryFixture::makeHome(Home& home, bool unreadTrash, SafeRemoving* remover)
{
    const Visit visit(home.place);
    CleanCore::Deps deps;
    const QString trash = home.place.trash();
    CleanupEngine::Deps engineDeps;
    engineDeps.trashFolder = [trash] { return trash; };
    deps.engine = std::make_shared<CleanupEngine>(engineDeps);
    if (unreadTrash) {
        // The gallery runs as a user whom no permission stops: the scan finds the home as
        // it is and is told the Trash could not be read, its Trash left out as such a
        // scan leaves it.
        static UnreadTrashRemover remover;
        deps.remover = &remover;
        const std::shared_ptr<CleanupEngine> engine = deps.engine;
        // A lambda's captures live in the closure, not in the coroutine's frame. This body has no
        // co_await and a QCoro::Task starts at once, so it is done with `engine` before the call
        // returns; a co_await added here would make the closure's lifetime matter.
        deps.scanWork = [engine]() -> QCoro::Task<CleanCore::ScanResults> {
            CleanupEngine::SummaryRequest request;
            request.deadline = engine->now().addSecs(CleanCore::scanDeadlineSeconds);
            request.skipCategories = {JunkCategoryNames::trash};
            CleanCore::ScanResults results;
            results.categories = engine->summarize(request).categories;
            results.installers = InstallerFinder().scan({}, {});
            results.trash.error = QStringLiteral("Permission denied");
            co_return results;
        };
    }
    // Inside the block above `remover` is the static object; here it is the parameter again. Given
    // both, the parameter wins, as it is set last; no call in the constructor gives both.
    if (remover)
        deps.remover = remover;
    ActivityLog* activity = home.activity.get();
    deps.activity = [activity] { return activity; };
    // Safari is open: its cache is left alone and the note says so.
    deps.runningAppNames = [] { return QSet<QString>{QStringLiteral("Safari")}; };
    deps.settings = home.settings.get();
    deps.analytics = &home.analytics;
    deps.readDisk = [] { return DiskCapacity{494'384'795'648, 131'072'000'000, QStringLiteral("Macintosh HD")}; };
    deps.logger = home.logger.get();
    deps.trashFolder = [trash] { return trash; };
    auto model = std::make_unique<HomeViewModel>(deps);
    QCoro::waitFor(model->core().scan());
    return model;
}
