// brimvel-purge: the build-artifact scan of the Purge room, for timing against du.
//
//   brimvel-purge scan [--protect <path>]... <root>...
//                                           artifacts the Purge room lists with the given
//                                           protected paths, and their total allocated KiB
//   brimvel-purge generate <root> <projects>
//                                           makes a tree of developer projects, 200 files
//                                           each: sources, a .git folder, node_modules
//                                           (with nested node_modules) and one of the
//                                           other artifact folders
#include "TreeWriter.h"
#include "maintenance/ProjectPurger.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: brimvel-purge scan [--protect <path>]... <root>...\n"
                 "       brimvel-purge generate <root> <projects>\n");
    // Status 2 marks a bad command line, distinct from the 1 that generate() returns when a write
    // fails.
    return 2;
}

// Stops at the first project with a failed write and returns 1, leaving whatever was already
// written in place.
int generate(const QString& root, int projects)
{
    // Indexed by project % 10, so the list must keep ten entries or the modulus must change with
    // it.
    static const char* const others[] = {"build", "target", ".build", "DerivedData/Build/Products", "dist",
                                         "__pycache__", ".venv/lib", "Pods/Sources", ".gradle/caches", ".tox/py3"};
    TreeWriter writer(6 * 1024, 4242);
    for (int project = 0; project < projects; ++project) {
        // A hundred projects share each team folder: project 250 lands in team2/project-250.
        const QString base = QStringLiteral("%1/team%2/project-%3").arg(root).arg(project / 100).arg(project);
        // The && chain skips the remaining writes once one fails, and ok carries that result
        // through the steps below.
        bool ok = writer.files(base, 5, "file") && writer.files(base + QStringLiteral("/src/app"), 15, "source")
                  && writer.files(base + QStringLiteral("/src/lib"), 10, "source")
                  && writer.files(base + QStringLiteral("/.git/objects/ab"), 10, "object");
        for (int package = 0; ok && package < 10; ++package)
            ok = writer.files(QStringLiteral("%1/node_modules/package-%2/lib").arg(base).arg(package), 10, "module");
        ok = ok && writer.files(base + QStringLiteral("/node_modules/package-0/node_modules/inner"), 5, "module")
             && writer.files(base + QStringLiteral("/node_modules/.bin"), 5, "bin");
        // Project 13 takes entry 3, so its output goes under DerivedData/Build/Products.
        const QString other = base + u'/' + QString::fromLatin1(others[project % 10]);
        // These 50 files complete the 200: 40 for the base, sources and .git, 100 in the packages,
        // 10 in the nested module and .bin.
        ok = ok && writer.files(other + QStringLiteral("/objects"), 25, "out") && writer.files(other, 25, "out");
        if (!ok)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() >= 3 && args.at(1) == u"scan") {
        QStringList roots = args.mid(2);
        QStringList protectedPaths;
        // Options are read only ahead of the first root, and the size test guarantees that a value
        // follows the flag.
        while (roots.size() >= 2 && roots.first() == u"--protect") {
            protectedPaths.append(roots.at(1));
            roots.remove(0, 2);
        }
        // Catches a command line with options but no root, and a last --protect left without its
        // value.
        if (roots.isEmpty() || roots.first() == u"--protect")
            return usage();
        const QList<ProjectArtifact> artifacts = ProjectPurger().listedScan(roots, protectedPaths);
        quint64 bytes = 0;
        for (const ProjectArtifact& artifact : artifacts)
            bytes += artifact.size;
        // Dividing after the sum drops at most one partial KiB overall: two artifacts of 512 bytes
        // print 1, not 0.
        std::printf("%lld\t%llu\n", static_cast<long long>(artifacts.size()), static_cast<unsigned long long>(bytes / 1024));
        return 0;
    }
    if (args.size() == 4 && args.at(1) == u"generate")
        return generate(args.at(2), args.at(3).toInt());
    return usage();
}
