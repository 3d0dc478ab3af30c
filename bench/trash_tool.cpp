// brimvel-trash: the deletion for good of a large Trash, as the rooms that clean junk do it.
//
//   brimvel-trash generate <home> <entries>
//                       fills the fake home's Trash with <entries> entries, each with its
//                       info file: files of 1 to 8 KiB, every tenth a folder of three
//   brimvel-trash classic <home>
//                       the classic Clean room's "Empty the Trash": its Trash category listed
//                       as the room lists it, then deleted through the shared removal step
//   brimvel-trash home <home>
//                       the Home room's deletion of the Trash under "Worth a look": the room's
//                       scan, then its review removal of the Trash (its history in the home)
//
// The removals print "<entries>\t<deleted>\t<failed>\t<wall ms>\t<processor ms>": the
// entries found, those gone from the Trash and those left, with the wall time and the
// processor time of every thread of the process over the removal alone (the listing or
// scan before it left out). The home is taken as the user's home; its Trash is the one of
// $XDG_DATA_HOME, which the caller points at "<home>/.local/share".
#include "cleaning/CleanCore.h"
#include "cleaning/CleanupEngine.h"
#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/JunkCategoryNames.h"
#include "platform/PathRoots.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityLog.h"
#include "shared/Analytics.h"
#include "shared/OperationLogger.h"
#include "shared/RemovalHold.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimeZone>

#include <cstdio>
#include <ctime>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: brimvel-trash generate <home> <entries>\n"
                 "       brimvel-trash classic|home <home>\n");
    return 2;
}

QString trashOf(const QString& home)
{
    return home + QStringLiteral("/.local/share/Trash");
}

bool writeInfo(const QString& trash, const QString& name, const QString& original)
{
    QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    if (!info.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = "[Trash Info]\nPath=" + QFile::encodeName(original)
                            + "\nDeletionDate=2026-01-02T03:04:05\n";
    return info.write(text) == text.size();
}

// A file of 1 to 8 KiB (the scans leave empty files out of the Trash they offer).
bool writeFile(const QString& path, quint32& seed)
{
    static const QByteArray payload(8 * 1024, 'x');
    seed = seed * 1664525u + 1013904223u;
    QFile out(path);
    const qint64 size = 1 + qint64((seed >> 8) % quint32(payload.size()));
    if (!out.open(QIODevice::WriteOnly) || out.write(payload.constData(), size) != size) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int generate(const QString& home, int entries)
{
    const QString trash = trashOf(home);
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
        return 1;
    quint32 seed = 54321;
    for (int entry = 0; entry < entries; ++entry) {
        const QString name = QStringLiteral("e%1").arg(entry);
        const QString path = trash + QStringLiteral("/files/") + name;
        if (entry % 10 == 9) {
            if (!QDir().mkdir(path))
                return 1;
            for (int file = 0; file < 3; ++file) {
                if (!writeFile(path + QStringLiteral("/f%1.part").arg(file), seed))
                    return 1;
            }
        } else if (!writeFile(path, seed)) {
            return 1;
        }
        if (!writeInfo(trash, name, home + QStringLiteral("/Documents/") + name))
            return 1;
    }
    std::fprintf(stderr, "made %d entries in the Trash\n", entries);
    return 0;
}

// The processor time of every thread of the process so far, in milliseconds.
double processorMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

quint64 entriesIn(const QString& folder)
{
    return quint64(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System).size());
}

struct Timing {
    QElapsedTimer wall;
    double cpuStart = 0;

    void start()
    {
        cpuStart = processorMs();
        wall.start();
    }
};

void report(quint64 entries, quint64 left, const Timing& timing)
{
    const qint64 wall = timing.wall.elapsed();
    const double cpu = processorMs() - timing.cpuStart;
    QTextStream(stdout) << entries << '\t' << (entries - std::min(left, entries)) << '\t' << left << '\t' << wall
                        << '\t' << qint64(cpu) << '\n';
}

int classic(const QString& home)
{
    const QString files = trashOf(home) + QStringLiteral("/files");
    CleanupEngine::Deps deps;
    deps.trashFolder = [files] { return files; };
    const CleanupEngine engine(deps);
    const QList<CleanupEngine::CategoryDef> defs{{JunkCategoryNames::trash, QStringLiteral("trash"), {files}}};
    const QList<CleanupCategory> categories = engine.listedScan({}, defs);
    const quint64 entries = entriesIn(files);
    Timing timing;
    timing.start();
    engine.clean(categories);
    report(entries, entriesIn(files), timing);
    return 0;
}

int homeRoom(const QString& home)
{
    const QString files = trashOf(home) + QStringLiteral("/files");
    UserDefaults defaults(home + QStringLiteral("/.config/defaults.json"));
    DefaultsCleanSettings settings(defaults);
    RemovalHold hold([&settings] { return settings.protectedRemovalHold(); });
    Analytics analytics{Analytics::Deps{}};
    OperationLogger logger({home + QStringLiteral("/Library/Logs/Brimvel"), {}, QTimeZone::utc()});
    ActivityLog activity(home + QStringLiteral("/activity.json"), &logger);
    RemovalNotice notice;
    ProtectedPathsNotice protectedPaths;

    CleanupEngine::Deps engineDeps;
    engineDeps.trashFolder = [files] { return files; };
    CleanCore::Deps deps;
    deps.engine = std::make_shared<CleanupEngine>(engineDeps);
    deps.activity = [&activity] { return &activity; };
    deps.runningAppNames = [] { return QSet<QString>(); };
    deps.settings = &settings;
    deps.analytics = &analytics;
    deps.logger = &logger;
    deps.trashFolder = [files] { return files; };
    deps.notice = &notice;
    deps.protectedPaths = &protectedPaths;
    deps.hold = &hold;
    CleanCore core(deps);
    QCoro::waitFor(core.scan());
    QSet<QUuid> chosen;
    for (const JunkCandidate& candidate : core.state().reviewItems) {
        if (candidate.category == JunkCategoryNames::trash)
            chosen.insert(candidate.id);
    }
    const quint64 entries = entriesIn(files);
    Timing timing;
    timing.start();
    QCoro::waitFor(core.trashReview(chosen));
    report(entries, entriesIn(files), timing);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 3)
        return usage();
    const QString command = args.at(1);
    const QString home = QDir(args.at(2)).absolutePath();
    if (command == u"generate")
        return args.size() < 4 ? usage() : generate(home, args.at(3).toInt());

    const QString outside = home + QStringLiteral(".outside");
    QDir().mkpath(outside + QStringLiteral("/root"));
    QDir().mkpath(outside + QStringLiteral("/tmp"));
    PathRoots::setCurrent({home, outside + QStringLiteral("/root"), outside + QStringLiteral("/tmp")});
    if (command == u"classic")
        return classic(home);
    if (command == u"home")
        return homeRoom(home);
    return usage();
}
