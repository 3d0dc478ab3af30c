#include "MaintenanceFixtures.h"

#include "GallerySupport.h"

// The protection flags come from the fake the room tests use.
#include "../../tests/maintenance/FixedFindingLookup.h"
#include "maintenance/SystemOptimizer.h"
#include "platform/FileTrasher.h"
#include "platform/PathRoots.h"
#include "shared/Analytics.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "shared/PrivilegedBatch.h"
#include "shared/StartupCommands.h"

#include <QCoroSignal>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QTimeZone>

#include <cerrno>
#include <functional>

namespace {

const QString fixtures = QStringLiteral(BRIMVEL_GALLERY_FIXTURES "/maintenance");

// A recording that can't be opened gives an empty text, not an error.
QString recorded(const char* name)
{
    QFile file(fixtures + QStringLiteral("/launchctl/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

using GallerySupport::heldRemovals;
using GallerySupport::modules;
using GallerySupport::never;
using GallerySupport::Never;
using GallerySupport::silentAnalytics;
using GallerySupport::writeFile;

// Deletes what it is asked to move, as the gallery's remover does, but refuses a "dist"
// folder, as a folder the user may not change.
SafeRemoving& refusingDist()
{
    class Remover final : public SafeRemoving {
    public:
        Fallible<QString> moveToTrash(const RemovalTarget& target) override
        {
            // The name alone decides, so a "dist" folder is refused in any project, and it stays
            // on disk because the deleting remover is not called for it.
            if (target.displayName() == u"dist")
                return Failure::fromErrno(EACCES);
            return GallerySupport::deletingRemover().moveToTrash(target);
        }
        Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target) override
        {
            return GallerySupport::deletingRemover().deleteForGood(target);
        }
    };
    static Remover remover;
    return remover;
}

} // namespace

// Commands exit 0; an administrator batch is refused, or waits for ever, or gives the
// results it was told; in a copy that runs no administrator steps, it says so.
class GalleryRunner : public PrivilegedRunning {
public:
    // Set the batch kind, the answers and the waiting commands before the view model starts a run,
    // since they are read when a command is run.
    enum class Batch { refuse, wait, answer };
    Batch batch = Batch::refuse;
    QList<CommandResult> answers;
    QStringList waitingCommands;  // arguments that make a command wait for ever
    bool withoutSteps = false;

    // Without a value, administrator steps count as available. Otherwise the text is the one
    // PrivilegedBatch itself gives for such a copy.
    std::optional<QString> withoutAdministratorSteps() const override
    {
        if (!withoutSteps)
            return std::nullopt;
        return PrivilegedBatch::withoutAdministratorSteps(ProcessSeal::Start::withoutItsGroup);
    }

    // The parameters are taken by value because the coroutine may be suspended, and references
    // could outlive what they refer to.
    QCoro::Task<Fallible<CommandResult>> runCommand(QString, QStringList arguments) override
    {
        // Only the last argument is compared, and as a whole. For a launchctl call that is the
        // service's name, such as "gui/501/com.example.backup".
        if (!arguments.isEmpty() && waitingCommands.contains(arguments.last()))
            co_await qCoro(&never(), &Never::opened);
        co_return CommandResult{0, QStringLiteral("Rebuilt the database of 214 applications."), QString()};
    }

    QCoro::Task<Fallible<QList<CommandResult>>> runPrivilegedCommands(QStringList lines) override
    {
        if (batch == Batch::wait)
            co_await qCoro(&never(), &Never::opened);
        // -128 is the code macOS gives when the user cancels a prompt.
        if (batch == Batch::refuse)
            co_return Failure{QStringLiteral("Brimvel.PrivilegedHelper"), -128, QStringLiteral("User canceled.")};
        QList<CommandResult> results = answers;
        // The caller gets exactly one result for each line. One answer for three lines is followed
        // by two default-made results; three answers for two lines lose the last.
        results.resize(lines.size());
        co_return results;
    }
};

StartupRoomFixture::StartupRoomFixture(QObject* parent) : QObject(parent) {}
// Defined here and not in the header, because the runner's unique_ptr needs the whole
// GalleryRunner class to delete it.
StartupRoomFixture::~StartupRoomFixture() = default;

// Copies the recorded tree, adds the variant's own items, then builds the model over the copy. The
// runner and the findings are handed over as plain pointers, so they must outlive the model.
void StartupRoomFixture::componentComplete()
{
    const QString source = fixtures + QStringLiteral("/startup-tree");
    if (m_variant != u"empty") {
        // The files are copied because the room's remover deletes for real, and the recorded ones
        // must stay as they are. Hidden files are asked for by name, since the iterator would
        // otherwise skip them.
        QDirIterator files(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString from = files.next();
            // What is left after the source's length still begins with a slash:
            // "<source>/home/a.plist" becomes "<tree>/home/a.plist".
            const QString to = m_tree.path() + from.mid(source.size());
            QDir().mkpath(to.section(u'/', 0, -2));
            QFile::copy(from, to);
        }
    }
    // The home, the system root and the temporary folder all lie in the copied tree, so the
    // scanner's paths stay inside it.
    const PathRoots roots{m_tree.path() + QStringLiteral("/home"), m_tree.path() + QStringLiteral("/root"),
                          m_tree.path()};
    const QString longAgent = roots.inHome(u"Library/LaunchAgents/com.example.long.plist");
    if (m_variant == u"narrow") {
        // A broken agent of an application with a long name, flagged by the protection scan.
        writeFile(longAgent, QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Label</key><string>com.example.long</string>
<key>ProgramArguments</key><array><string>/Applications/Extremely Long Application Name For A Helper Nobody Remembers.app/Contents/MacOS/helper</string></array>
<key>RunAtLoad</key><true/>
<key>KeepAlive</key><true/>
</dict></plist>
)"));
        // An updater whose program is gone while its application is still installed: the
        // longest sentence a row says.
        writeFile(roots.system(u"/Applications/Example.app/Contents/Info.plist"), QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.app</string></dict></plist>
)"));
        writeFile(roots.system(u"/Applications/Example.app/Contents/MacOS/Example"), QByteArrayLiteral("x"));
        // The program named here is never written, which makes the item broken. The associated
        // identifier is the one in Example.app's Info.plist above, and that ties the updater to an
        // application still present.
        writeFile(roots.inHome(u"Library/LaunchAgents/com.example.updater.plist"), QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Label</key><string>com.example.updater</string>
<key>Program</key><string>/Library/Application Support/Example/updater</string>
<key>AssociatedBundleIdentifiers</key><string>com.example.app</string>
<key>RunAtLoad</key><true/>
</dict></plist>
)"));
    }

    m_runner = std::make_unique<GalleryRunner>();
    m_findings = std::make_unique<FixedFindingLookup>();
    // Findings are looked up by full path, so the keys are built from the same roots the scanner
    // gets. The entry for the long-named agent is added in each variant, though only "narrow"
    // writes that file.
    m_findings->levels.insert(roots.system(u"/Library/LaunchAgents/com.vendor.menu.agent.plist"),
                              ProtectionLevel::dangerous);
    m_findings->levels.insert(roots.inHome(u"Library/LaunchAgents/com.acme.sync.updater.plist"),
                              ProtectionLevel::suspicious);
    m_findings->levels.insert(longAgent, ProtectionLevel::dangerous);
    // Must agree with the uid of 501 given to the core below and with the agent's label, or the
    // command would end at once and the row would not stay in its switching state.
    m_runner->waitingCommands << QStringLiteral("gui/501/com.example.backup");
    m_runner->withoutSteps = m_variant == u"withoutSteps";
    if (m_variant == u"notRoots") {
        // Root's own check before launchctl found the daemon's property list not root's alone.
        m_runner->batch = GalleryRunner::Batch::answer;
        // A single answer is enough: exit code 1, with the marker as the command's output.
        m_runner->answers = {{1, PrivilegedBatch::notRootsMarker(), QString()}};
    }

    StartupCore::Deps deps;
    deps.scanner = StartupScanner(roots);
    deps.runner = m_runner.get();
    deps.uid = 501;
    const bool scanning = m_variant == u"scanning";
    const bool noLaunchctl = m_variant == u"noLaunchctl";
    // Stands for "launchctl print-disabled". While "scanning" waits here the scan can't end;
    // "noLaunchctl" fails with POSIX error 2, no such file, and toolExists below agrees that the
    // tool is missing.
    deps.printDisabled = [scanning, noLaunchctl](QString domain) -> QCoro::Task<Fallible<QString>> {
        if (scanning)
            co_await qCoro(&never(), &Never::opened);
        if (noLaunchctl)
            co_return Failure{QStringLiteral("POSIX"), 2, QStringLiteral("No such file or directory")};
        // Any domain other than "system", such as "gui/501", gets the recording of the user's
        // domain.
        co_return recorded(domain == u"system" ? "print-disabled-system.txt" : "print-disabled-gui.txt");
    };
    deps.analytics = &silentAnalytics();
    deps.remover = &GallerySupport::deletingRemover();
    deps.toolExists = [noLaunchctl](const QString&) { return !noLaunchctl; };
    StartupViewModel::Deps viewDeps;
    viewDeps.protection = m_findings.get();
    // Does nothing, as does the next one, so a page can't open windows outside the gallery.
    viewDeps.reveal = [](const QString&) {};
    viewDeps.openLoginItems = [] {};
    m_viewModel = std::make_unique<StartupViewModel>(std::move(deps), std::move(viewDeps));
    // Only these two variants go on to switch items once the scan has ended.
    if (m_variant == u"items" || m_variant == u"notRoots")
        connect(m_viewModel.get(), &StartupViewModel::stateChanged, this, &StartupRoomFixture::afterScan);
    emit viewModelChanged();
}

// Runs at each change of state but acts once, at the first state that is no longer scanning and
// has items.
void StartupRoomFixture::afterScan()
{
    // The order of the tests matters: m_scans is raised only when the first two let the call
    // through. Switching an item changes the state again, and without the count that would start
    // the switches anew.
    if (m_viewModel->state().isScanning || m_viewModel->state().items.isEmpty() || m_scans++ > 0)
        return;
    // A system daemon whose prompt was cancelled (or whose property list root's check
    // refused), and an agent still being switched.
    const QString daemon = m_tree.path() + QStringLiteral("/root/Library/LaunchDaemons/com.vendor.daemon.plist");
    const QString backup = m_tree.path() + QStringLiteral("/home/Library/LaunchAgents/com.example.backup.plist");
    const bool alsoTheAgent = m_variant == u"items";
    // Queued, so that the items are switched after the current stateChanged signal has reached its
    // other receivers. With the fixture as context, the call is dropped if the fixture is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, daemon, backup, alsoTheAgent] {
            // Goes through the administrator batch, which is refused in "items" and answered with
            // the marker in "notRoots".
            m_viewModel->setEnabled(daemon, true);
            if (alsoTheAgent)
                m_viewModel->setEnabled(backup, false);
        },
        Qt::QueuedConnection);
}

OptimizeRoomFixture::OptimizeRoomFixture(QObject* parent) : QObject(parent) {}
OptimizeRoomFixture::~OptimizeRoomFixture() = default;

// A fixed home, user id and clock keep the page the same on each machine. The variants differ in
// what is selected, and in how the runner answers the administrator batch.
void OptimizeRoomFixture::componentComplete()
{
    m_runner = std::make_unique<GalleryRunner>();
    m_runner->withoutSteps = m_variant == u"withoutSteps";
    // The log goes to the fixture's own folder, with times in UTC whatever the machine's time
    // zone.
    m_logger = std::make_unique<OperationLogger>(OperationLogger::Deps{m_logs.path(), {}, QTimeZone::utc()});
    OptimizeCore::Deps deps;
    deps.helper = m_runner.get();
    deps.catalogue = [] { return SystemOptimizer::availableOperations(QStringLiteral("/Users/ann"), 501); };
    deps.now = [] { return QDateTime(QDate(2024, 3, 9), QTime(10, 2, 11)); };
    // Only purge counts as missing. Other tools count as present without a look at the disk.
    deps.toolExists = [](const QString& program) { return program != u"/usr/sbin/purge"; };
    deps.logger = m_logger.get();
    m_viewModel = std::make_unique<OptimizeViewModel>(
        std::move(deps), OptimizeViewModel::Deps{&silentAnalytics(), &modules()});
    OptimizeCore& core = m_viewModel->core();
    // Both select the same three operations and run none. They differ only in the runner's
    // withoutSteps, set above.
    if (m_variant == u"fresh" || m_variant == u"withoutSteps") {
        core.select({QStringLiteral("Flush DNS Cache"), QStringLiteral("Rebuild Launch Services DB"),
                     QStringLiteral("Clear Font Cache")});
    } else if (m_variant == u"finished") {
        m_runner->batch = GalleryRunner::Batch::answer;
        // Of the batch's lines the first and third succeed and the second fails with exit code 1,
        // so the finished page shows both outcomes.
        m_runner->answers = {{0, QString(), QString()}, {1, QString(), QString()}, {0, QString(), QString()}};
        core.select({QStringLiteral("Flush DNS Cache"), QStringLiteral("Free Purgeable Memory"),
                     QStringLiteral("Clear Font Cache"), QStringLiteral("Rebuild Spotlight Index"),
                     QStringLiteral("Rebuild Launch Services DB")});
        // Not waited for here, so the page may get the model before the run has ended.
        core.runSelected();
    } else if (m_variant == u"running") {
        // Set before the run starts. The batch then never returns, and the room stays in its
        // running state.
        m_runner->batch = GalleryRunner::Batch::wait;
        core.select({QStringLiteral("Flush DNS Cache"), QStringLiteral("Rebuild Spotlight Index"),
                     QStringLiteral("Rebuild Mail Index")});
        core.runSelected();
    }
    emit viewModelChanged();
}

PurgeRoomFixture::PurgeRoomFixture(QObject* parent) : QObject(parent) {}
PurgeRoomFixture::~PurgeRoomFixture() = default;

// Writes projects with build output, then scans and purges them as the variant asks. The folders
// are really deleted, so each fixture writes a tree of its own.
void PurgeRoomFixture::componentComplete()
{
    // The tree stands for the home: the rooms show its projects under "~".
    const QString projects = m_tree.path() + QStringLiteral("/Developer");
    if (m_variant != u"empty") {
        struct Artifact {
            const char* path;
            qint64 bytes;
        };
        // Sizes are in bytes. A folder may be made of several files: web-shop's node_modules holds
        // 48 + 2 = 50 MB.
        static const Artifact artifacts[] = {
            {"web-shop/node_modules/react-dom/index.js", 48'000'000},
            {"web-shop/node_modules/.bin/vite", 2'000'000},
            {"web-shop/dist/assets/app.js", 3'500'000},
            {"ios-app/DerivedData/Build/Products/App.app/App", 61'000'000},
            {"ios-app/Pods/Alamofire/Source.swift", 9'000'000},
            {"analysis/.venv/lib/python3.11/numpy.so", 27'000'000},
            {"analysis/__pycache__/model.cpython-311.pyc", 400'000},
            {"rust-cli/target/debug/rust-cli", 22'000'000},
            {"android/app/build/outputs/app.apk", 14'000'000},
            {"android/.gradle/caches/transforms.bin", 6'000'000},
        };
        for (const Artifact& artifact : artifacts)
            writeFile(projects + u'/' + QString::fromLatin1(artifact.path), artifact.bytes);
        writeFile(projects + QStringLiteral("/web-shop/src/main.ts"), 4'000);
    }
    m_logger = std::make_unique<OperationLogger>(OperationLogger::Deps{m_logs.path(), {}, QTimeZone::utc()});
    PurgeViewModel::Deps deps;
    // Only "leftBehind" gets the remover that refuses "dist"; with the other one each folder
    // chosen can be deleted.
    deps.purger = std::make_shared<ProjectPurger>(ProjectPurger::Deps{
        m_variant == u"leftBehind" ? &refusingDist() : &GallerySupport::deletingRemover()});
    deps.scanPaths = [projects] { return QStringList{projects}; };
    deps.whitelist = [] { return QStringList(); };
    deps.logger = m_logger.get();
    deps.modules = &modules();
    if (m_variant == u"held")
        deps.hold = &heldRemovals();
    m_viewModel = std::make_unique<PurgeViewModel>(std::move(deps));
    // "idle" stops before the first scan. "empty" does scan, but its projects folder was never
    // made.
    if (m_variant != u"idle") {
        // The rows are made while the tree is the home; the other pages keep their own.
        const PathRoots previous = PathRoots::current();
        // The roots belong to the whole program, so only the home is replaced, and they are put
        // back below. Leaving this block early would give later pages the wrong home.
        PathRoots::setCurrent({m_tree.path(), previous.root, previous.temp});
        PurgeViewModel* const target = m_viewModel.get();
        // Toggles each artifact that matches, so it counts on nothing being chosen yet: one
        // already chosen would be dropped.
        const auto choose = [target](const std::function<bool(const ProjectArtifact&)>& chosen) {
            for (const ProjectArtifact& artifact : target->artifacts()) {
                if (chosen(artifact))
                    target->toggleArtifact(artifact.id.toString(QUuid::WithoutBraces));
            }
        };
        // Runs an event loop until the scan has ended. The artifacts are needed right below, and
        // the scan must not go on after the roots are put back.
        QCoro::waitFor(target->scan());
        if (m_variant == u"results") {
            // Chooses node_modules and dist of web-shop and the target folder of rust-cli: 50 +
            // 3.5 + 22 = 75.5 MB of files.
            choose([](const ProjectArtifact& artifact) {
                return artifact.projectName == u"web-shop" || artifact.artifactName == u"target";
            });
        } else if (m_variant == u"held") {
            target->selectAll();
            QCoro::waitFor(target->purge());
        } else if (m_variant == u"freed") {
            // DerivedData and Pods, 61 + 9 = 70 MB, are chosen and deleted.
            choose([](const ProjectArtifact& artifact) { return artifact.projectName == u"ios-app"; });
            QCoro::waitFor(target->purge());
        } else if (m_variant == u"leftBehind") {
            // Of the two folders chosen, node_modules is deleted and dist is refused with EACCES,
            // so the purge ends with one of each.
            choose([](const ProjectArtifact& artifact) { return artifact.projectName == u"web-shop"; });
            QCoro::waitFor(target->purge());
        } else if (m_variant == u"gone") {
            // Chosen, then deleted outside the program before the purge came to it.
            choose([](const ProjectArtifact& artifact) { return artifact.artifactName == u"__pycache__"; });
            // Must come after the choice and before the purge. The remover then finds no folder
            // and answers Gone, where an earlier deletion would have kept the row out of the scan.
            QDir(projects + QStringLiteral("/analysis/__pycache__")).removeRecursively();
            QCoro::waitFor(target->purge());
        }
        PathRoots::setCurrent(previous);
    }
    emit viewModelChanged();
}

