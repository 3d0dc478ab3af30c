/*
 * Runs one measurement from start to end: the arguments are parsed, the folder is scanned once
 * into a shared DiskTree, and each figure printed afterwards is read from that tree. Results go to
 * standard output, parse errors to standard error. The exit code is 2 for wrong usage, 1 when the
 * root folder could not be listed and 0 otherwise.
 */
#include "TreeCommand.h"

#include "disk/DiskTree.h"
#include "shared/ByteCount.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>

namespace {

QString sizeColumn(quint64 bytes)
{
    // Pads on the left to ten characters; a longer text is not cut, it only pushes its line out of
    // the column.
    return ByteCount::fileStyle(bytes).rightJustified(10);
}

} // namespace

int runTreeCommand(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Walks a folder into the Disk room's size tree (allocated sizes, hard links once, links never "
        "followed, the folder's device never left) and prints its total, largest children and largest files."));
    const QCommandLineOption hidden(QStringLiteral("hidden"),
                                    QStringLiteral("Count entries whose names begin with \".\" too."));
    const QCommandLineOption top(QStringLiteral("top"), QStringLiteral("How many children and files to list."),
                                 QStringLiteral("count"), QStringLiteral("10"));
    const QCommandLineOption threads(QStringLiteral("threads"),
                                     QStringLiteral("Walking threads; 0 is one per core (at most 8)."),
                                     QStringLiteral("count"), QStringLiteral("0"));
    parser.addOption(hidden);
    parser.addOption(top);
    parser.addOption(threads);
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("path"), QStringLiteral("The folder to walk."));
    // The parser takes the first string for the program's name and skips it, so without this
    // prefix the first real argument would be lost. parse() also leaves errors and --help to the
    // code below, where process() would end the program.
    if (!parser.parse(QStringList{QStringLiteral("brimvel-driver tree")} + arguments)) {
        err << parser.errorText() << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.positionalArguments().size() != 1) {
        out << parser.helpText();
        return parser.isSet(QStringLiteral("help")) ? 0 : 2;
    }
    // The walk takes an absolute path: a relative one is read from the working folder.
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(parser.positionalArguments().first()));
    // A negative number or text that is no number becomes 0, which leaves the list of children
    // empty.
    const int count = std::max(0, parser.value(top).toInt());

    DiskAnalyzer::Options options;
    options.includeHidden = parser.isSet(hidden);
    options.threads = parser.value(threads).toInt();

    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<DiskTree> tree = DiskAnalyzer::scan(path, options);
    const qint64 walkMs = timer.elapsed();

    const quint64 total = tree->total();
    const quint64 withFolders = total + tree->folderBlockBytes();
    const qsizetype nodes = tree->nodeCount();
    out << "tree of " << path << (options.includeHidden ? " (hidden entries included)" : "") << Qt::endl;
    out << "total:            " << total << " bytes (" << ByteCount::fileStyle(total)
        << "), allocated, hard links once, folders' own blocks left out" << Qt::endl;
    // Adding 1023 rounds up to whole KiB: 1024 bytes give 1, 1025 bytes give 2.
    out << "with folders:     " << withFolders << " bytes = " << (withFolders + 1023) / 1024
        << " KiB (what du -sk counts)" << Qt::endl;
    out << "du-kib: " << (withFolders + 1023) / 1024 << Qt::endl;
    out << "files: " << tree->files() << ", folders: " << tree->folders()
        << ", unreadable folders: " << tree->unreadableFolders() << ", entries: " << nodes << Qt::endl;
    // The test keeps an empty tree from dividing by zero; the quotient is a whole number, rounded
    // down.
    out << "walk: " << walkMs << " ms; tree memory: " << tree->memoryBytes() << " bytes ("
        << (nodes > 0 ? tree->memoryBytes() / quint64(nodes) : 0) << " bytes per entry)" << Qt::endl;
    // Checked only after the summary, so a folder that cannot be listed still gets its totals
    // printed before the exit code 1.
    if (!tree->isListed(tree->root())) {
        out << "the folder could not be listed" << Qt::endl;
        return 1;
    }

    QList<DiskTree::Child> children = tree->children(tree->root());
    // Largest first; children of equal size keep the order in which the tree gave them.
    std::stable_sort(children.begin(), children.end(),
                     [](const DiskTree::Child& a, const DiskTree::Child& b) { return a.size > b.size; });
    out << "largest children:" << Qt::endl;
    // The bound names its type because count is an int and size() a qsizetype, which std::min
    // would not accept together.
    for (qsizetype i = 0; i < std::min<qsizetype>(count, children.size()); ++i) {
        const DiskTree::Child& child = children.at(i);
        out << "  " << sizeColumn(child.size) << "  " << QFile::decodeName(child.name)
            << (child.kind == DiskTree::Kind::Folder ? "/" : "") << Qt::endl;
    }
    out << "largest files:" << Qt::endl;
    // The tree answers with node indexes, already limited to count; size and path are looked up
    // per index.
    for (quint32 index : tree->largestFiles(count))
        out << "  " << sizeColumn(tree->node(index).size) << "  " << QFile::decodeName(tree->relativePath(index))
            << Qt::endl;
    return 0;
}
