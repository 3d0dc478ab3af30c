// brimvel-hash: prints the SHA-256 of each file as FileHasher computes it, in the
// format of sha256sum ("<digest>  <path>"), so the two can be timed side by side.
#include "shared/FileHasher.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList paths = application.arguments().mid(1);
    if (paths.isEmpty()) {
        std::fprintf(stderr, "usage: brimvel-hash <file>...\n");
        return 2;
    }
    int status = 0;
    for (const QString& path : paths) {
        const auto digest = FileHasher::fullDigest(path);
        if (!digest) {
            std::fprintf(stderr, "brimvel-hash: %s: not a readable regular file\n", qPrintable(path));
            status = 1;
            continue;
        }
        std::printf("%s  %s\n", qPrintable(*digest), qPrintable(path));
    }
    return status;
}
