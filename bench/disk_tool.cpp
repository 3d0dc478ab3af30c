// brimvel-disktree: makes the test tree of the disk map's benchmark.
//
//   brimvel-disktree generate <root> <folders> <filesPerFolder>
//
// Folders three levels deep (<root>/g<n>/s<n>/d<n>, a hundred folders to a group), each
// holding files of 0 to 3 KiB with a few common extensions, so most files take one
// block and some none.
#include "TreeWriter.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 5 || args.at(1) != u"generate") {
        std::fprintf(stderr, "usage: brimvel-disktree generate <root> <folders> <filesPerFolder>\n");
        return 2;
    }
    const QString root = args.at(2);
    const int folders = args.at(3).toInt();
    const int files = args.at(4).toInt();
    static const char* const suffixes[] = {".jpg", ".txt", ".swift", ".zip", ".log", ".dat"};
    TreeWriter writer(3 * 1024, 4242);
    for (int folder = 0; folder < folders; ++folder) {
        const QString path =
            QStringLiteral("%1/g%2/s%3/d%4").arg(root).arg(folder / 1000).arg(folder / 100).arg(folder);
        if (!writer.files(path, files, "f", suffixes[folder % 6]))
            return 1;
    }
    return 0;
}
