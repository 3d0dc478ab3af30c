// brimvel-dirwalk: sizes a folder tree the way the scanners do, for timing against du.
//
//   brimvel-dirwalk total <root> [threads]     total allocated bytes (fast path)
//   brimvel-dirwalk visit <root> [threads]     the same sum through the visitor, with paths
//   brimvel-dirwalk generate <root> <folders> <filesPerFolder>
//                                              makes a test tree of small files
#include "TreeWriter.h"
#include "platform/DirWalker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: brimvel-dirwalk total|visit <root> [threads]\n"
                 "       brimvel-dirwalk generate <root> <folders> <filesPerFolder>\n");
    return 2;
}

// Folders two levels deep (groups of 100), each holding files of 0 to 12 KiB, so the
// tree has a mix of empty, one-block and several-block files.
int generate(const QString& root, int folders, int filesPerFolder)
{
    TreeWriter writer(12 * 1024, 12345);
    for (int folder = 0; folder < folders; ++folder) {
        if (!writer.files(QStringLiteral("%1/g%2/d%3").arg(root).arg(folder / 100).arg(folder), filesPerFolder, "f",
                          ".dat"))
            return 1;
    }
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
    const QString root = args.at(2);

    if (command == u"generate") {
        if (args.size() < 5)
            return usage();
        return generate(root, args.at(3).toInt(), args.at(4).toInt());
    }

    DirWalker::Options options = DirWalker::Options::parallel();
    if (args.size() > 3)
        options.threads = args.at(3).toInt();

    QElapsedTimer timer;
    timer.start();
    quint64 bytes = 0;
    quint64 entries = 0;
    if (command == u"total") {
        const DirWalker::Totals totals = DirWalker::totalAllocatedBytes(root, options);
        bytes = totals.allocatedBytes;
        entries = totals.files + totals.folders + totals.others;
    } else if (command == u"visit") {
        std::atomic<quint64> sum{0};
        std::atomic<quint64> count{0};
        DirWalker::walk(root, [&](const DirWalker::Entry& entry) {
            sum.fetch_add(entry.countedBytes(), std::memory_order_relaxed);
            count.fetch_add(1, std::memory_order_relaxed);
            return DirWalker::Action::Continue;
        }, options);
        bytes = sum;
        entries = count;
    } else {
        return usage();
    }
    std::printf("%llu\t%s\n", static_cast<unsigned long long>(bytes / 1024), qPrintable(root));
    std::fprintf(stderr, "%llu entries in %lld ms\n", static_cast<unsigned long long>(entries),
                 static_cast<long long>(timer.elapsed()));
    return 0;
}
