// brimvel-clean: runs the junk scans over a fake home, for timing against du.
//
//   brimvel-clean generate <home> <folders> <filesPerFolder>
//                                  makes a fake home with junk under the category roots
//   brimvel-clean roots <home>     prints the category roots that exist, one per line
//   brimvel-clean full <home> [--protect <path>]...
//                                  the Clean room's full category scan, as the room lists
//                                  it with the given protected paths; prints
//                                  "<items>\t<bytes>\t<ms>\t<peak bytes per item>"
//   brimvel-clean summary <home> [deadline seconds]
//                                  the home core's summary scan under its deadline
//                                  (12 s unless given); prints
//                                  "<categories>\t<bytes>\t<ms>\t<deadline ms>"
//   brimvel-clean walk <root>...   the full scan's walk (the same judging and one item per
//                                  file) over the given folders as category roots, for
//                                  timing over trees that are not a home; prints
//                                  "<items>\t<bytes>"
//   brimvel-clean list <home> [--protect <path>]...
//                                  the full scan's items, one path per line
//   brimvel-clean clean <home>     the full scan, then the Clean room's removal of every
//                                  item found (timed alone); prints
//                                  "<items>\t<moved>\t<failed>\t<ms>"
//
// The home is taken as the user's home folder; the system root and the temporary folder
// are empty folders beside it, and the Trash is the home's own, so nothing outside the
// given folder is read.
#include "TreeWriter.h"
#include "cleaning/CleanCore.h"
#include "cleaning/CleanupEngine.h"
#include "cleaning/JunkWalk.h"
#include "platform/PathRoots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: brimvel-clean generate <home> <folders> <filesPerFolder>\n"
                 "       brimvel-clean roots|clean <home>\n"
                 "       brimvel-clean full|list <home> [--protect <path>]...\n"
                 "       brimvel-clean walk <root>...\n"
                 "       brimvel-clean summary <home> [deadline seconds]\n");
    return 2;
}

// Where the generated junk goes: a root under the home and its share of the folders.
struct Place {
    const char* root;
    int share;  // per mille
};

constexpr Place places[] = {
    {"Library/Caches/com.vendor", 330},
    {"Library/Caches/Homebrew", 70},
    {"Library/Caches/Google/Chrome", 70},
    {"Library/Caches/com.apple.Music", 30},
    {"Library/Logs", 100},
    {"Library/Developer/Xcode/DerivedData", 170},
    {".npm/_cacache", 100},
    {"Library/Developer/Xcode/iOS DeviceSupport", 65},
    {"Library/Application Support/MobileSync/Backup", 65},
};

// Folders two levels deep under each place, each holding files of 0 to 12 KiB.
int generate(const QString& home, int folders, int filesPerFolder)
{
    TreeWriter writer(12 * 1024, 12345);
    int made = 0;
    for (const Place& place : places) {
        const int count = folders * place.share / 1000;
        for (int folder = 0; folder < count; ++folder, ++made) {
            const QString path =
                QStringLiteral("%1/%2/g%3/d%4").arg(home, QString::fromUtf8(place.root)).arg(folder / 50).arg(folder);
            if (!writer.files(path, filesPerFolder, "f", ".cache"))
                return 1;
        }
    }
    std::fprintf(stderr, "made %d folders of %d files\n", made, filesPerFolder);
    return 0;
}

// The peak resident size of this process so far, in bytes (VmHWM).
quint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toULongLong() * 1024;
    }
    return 0;
}

QString trashOf(const QString& home)
{
    return home + QStringLiteral("/.local/share/Trash/files");
}

CleanupEngine makeEngine(const QString& home)
{
    CleanupEngine::Deps deps;
    deps.trashFolder = [home] { return trashOf(home); };
    return CleanupEngine(deps);
}

// The protected paths given after the home: "--protect <path>", repeated; nothing when
// anything else stands there.
std::optional<QStringList> protectedPaths(const QStringList& words)
{
    QStringList paths;
    for (qsizetype index = 0; index < words.size(); index += 2) {
        if (words.at(index) != u"--protect" || index + 1 >= words.size())
            return std::nullopt;
        paths.append(words.at(index + 1));
    }
    return paths;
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
        return args.size() < 5 ? usage() : generate(home, args.at(3).toInt(), args.at(4).toInt());
    if (command == u"walk") {
        JunkWalk::Rules rules;
        rules.skipAppleMediaCaches = true;
        CleanupItems items;
        for (const QString& root : args.mid(2))
            JunkWalk::collect(QDir(root).absolutePath(), rules, items);
        QTextStream(stdout) << items.size() << '\t' << items.totalSize() << '\n';
        return 0;
    }

    const QString outside = home + QStringLiteral(".outside");
    QDir().mkpath(outside + QStringLiteral("/root"));
    QDir().mkpath(outside + QStringLiteral("/tmp"));
    PathRoots::setCurrent({home, outside + QStringLiteral("/root"), outside + QStringLiteral("/tmp")});
    QTextStream out(stdout);

    if (command == u"roots") {
        // The outermost existing roots, so that du walks each folder once.
        QStringList roots;
        for (const CleanupEngine::CategoryDef& def : CleanupEngine::categoryDefinitions(trashOf(home)))
            for (const QString& root : def.paths)
                if (QFileInfo::exists(root))
                    roots.append(QDir::cleanPath(root));
        roots.removeDuplicates();
        roots.sort();
        QString last;
        for (const QString& root : std::as_const(roots)) {
            if (!last.isEmpty() && root.startsWith(last + u'/'))
                continue;
            out << root << '\n';
            last = root;
        }
        return 0;
    }

    const std::optional<QStringList> protectedList = protectedPaths(args.mid(3));
    if (command == u"full" && protectedList) {
        const CleanupEngine engine = makeEngine(home);
        const quint64 before = peakResidentBytes();
        QElapsedTimer timer;
        timer.start();
        const QList<CleanupCategory> categories =
            engine.listedScan(*protectedList, CleanupEngine::categoryDefinitions(trashOf(home)));
        const qint64 elapsed = timer.elapsed();
        quint64 items = 0;
        quint64 bytes = 0;
        for (const CleanupCategory& category : categories) {
            items += quint64(category.items.size());
            bytes += category.totalSize();
        }
        const quint64 peak = peakResidentBytes();
        out << items << '\t' << bytes << '\t' << elapsed << '\t' << (items ? (peak - before) / items : 0) << '\n';
        return 0;
    }

    if (command == u"list" && protectedList) {
        const CleanupEngine engine = makeEngine(home);
        for (const CleanupCategory& category :
             engine.listedScan(*protectedList, CleanupEngine::categoryDefinitions(trashOf(home))))
            for (const CleanupItem& item : category.items)
                out << item.path << '\n';
        return 0;
    }

    if (command == u"clean") {
        const CleanupEngine engine = makeEngine(home);
        const QList<CleanupCategory> categories =
            engine.scan({}, {}, CleanupEngine::categoryDefinitions(trashOf(home)));
        QElapsedTimer timer;
        timer.start();
        const CleanupEngine::CleanReport report = engine.clean(categories);
        const qint64 elapsed = timer.elapsed();
        out << report.attempted << '\t' << report.moved << '\t' << report.failed << '\t' << elapsed << '\n';
        if (report.failed > 0)
            std::fprintf(stderr, "first failure: %s\n", qPrintable(report.firstError));
        return 0;
    }

    if (command == u"summary") {
        const double deadlineSeconds = args.size() > 3 ? args.at(3).toDouble() : CleanCore::scanDeadlineSeconds;
        const CleanupEngine engine = makeEngine(home);
        CleanupEngine::SummaryRequest request;
        request.skipCategories = CleanCore::skipIngestCategories();
        QElapsedTimer timer;
        timer.start();
        request.deadline = engine.now().addMSecs(qint64(deadlineSeconds * 1000));
        const CleanupEngine::SummaryResult result = engine.summarize(request);
        const qint64 elapsed = timer.elapsed();
        quint64 bytes = 0;
        for (const CleanupCategory& category : result.categories)
            for (const CleanupItem& item : category.items)
                bytes += item.size;
        out << result.categories.size() << '\t' << bytes << '\t' << elapsed << '\t' << qint64(deadlineSeconds * 1000)
            << '\n';
        return 0;
    }
    return usage();
}
