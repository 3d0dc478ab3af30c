/*
 * Scans a home folder for large files, downloads or duplicates and prints the result as one JSON
 * object per line on standard output. The caller asks handles() first, and run() then relies on
 * the command being the first argument. Each command configures the same scanner, runs one scan,
 * narrows or groups the items and prints them. The closing summary goes to standard error, so the
 * JSON stream stays parseable.
 */
#include "ClutterCommands.h"

#include "clutter/ClutterFilter.h"
#include "clutter/ClutterScanner.h"
#include "clutter/DuplicateFinder.h"
#include "shared/ClutterKind.h"
#include "shared/ProtectedPathMatching.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace ClutterCommands {

namespace {

const QStringList kCommands{QStringLiteral("large"), QStringLiteral("downloads"), QStringLiteral("duplicates")};

// Dates are converted to UTC so that the output does not depend on the machine's time zone; a
// missing or invalid date becomes an empty text.
QString dateText(const std::optional<QDateTime>& date)
{
    return date && date->isValid() ? date->toUTC().toString(Qt::ISODate) : QString();
}

QJsonObject itemJson(const ClutterItem& item)
{
    // The byte count is written as text because JSON numbers are commonly read as doubles, which
    // are exact only up to 2^53.
    QJsonObject object{
        {QStringLiteral("path"), item.path},
        {QStringLiteral("name"), item.name},
        {QStringLiteral("folder"), item.folderName},
        {QStringLiteral("bytes"), QString::number(item.bytes)},
        {QStringLiteral("kind"), ClutterKinds::rawValue(item.kind)},
        {QStringLiteral("isDirectory"), item.isDirectory},
        {QStringLiteral("modified"), dateText(item.modified)},
        {QStringLiteral("created"), dateText(item.created)},
    };
    // These two keys are left out when the scan has no value, unlike "modified" and "created",
    // which are present even when empty.
    if (item.lastOpened)
        object.insert(QStringLiteral("lastOpened"), dateText(item.lastOpened));
    if (item.dateAdded)
        object.insert(QStringLiteral("dateAdded"), dateText(item.dateAdded));
    return object;
}

void printLine(const QJsonObject& object)
{
    // Compact output holds no line breaks, since those inside texts are escaped, which keeps the
    // rule of one object per line.
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
}

// The peak resident memory of this process in KiB, from the kernel's status file.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmHWM:   20480 kB" loses its six-character label and the surrounding
        // blanks, and the first word left gives 20480. Where the file or the line is missing the
        // result is -1.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Counts the entries a scan walked, from its progress reports (the last count of each folder).
struct WalkCount {
    // Guards the map, because progress reports may come from several walking threads at once.
    std::mutex mutex;
    QHash<QString, int> last;

    ClutterScanner::Progress reporter()
    {
        // The callback captures this object by pointer, so the WalkCount must outlive the scan it
        // is handed to.
        return [this](const QString& folder, int count) {
            const std::lock_guard lock(mutex);
            // Counts for one folder are running totals, not increments, so the highest is kept:
            // reports of 100, 300 and 200 leave 300.
            last[folder] = std::max(last.value(folder), count);
        };
    }
    qint64 total()
    {
        const std::lock_guard lock(mutex);
        qint64 sum = 0;
        for (const int count : std::as_const(last))
            sum += count;
        return sum;
    }
};

void summary(const QString& command, qint64 items, qint64 files, qint64 ms)
{
    const qint64 peak = peakKiB();
    std::fprintf(stderr, "%s: %lld items listed, %lld files walked, %lld ms, peak memory %lld KiB\n",
                 qPrintable(command), static_cast<long long>(items), static_cast<long long>(files),
                 static_cast<long long>(ms), static_cast<long long>(peak));
}

} // namespace

bool handles(int argc, char* argv[])
{
    // Looks only at the first argument, before any option parsing, so a command placed after an
    // option is not recognised.
    return argc >= 2 && kCommands.contains(QString::fromLocal8Bit(argv[1]));
}

int run(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brimvel-driver"));
    const QString command = QString::fromLocal8Bit(argv[1]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "large | downloads | duplicates: lists what the Clutter room would list, one JSON object per line."));
    parser.addHelpOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("The home folder to scan (default: yours)."),
                                  QStringLiteral("dir"));
    const QCommandLineOption root(QStringLiteral("root"),
                                  QStringLiteral("A folder to walk instead of the home's six (repeatable)."),
                                  QStringLiteral("dir"));
    const QCommandLineOption minimum(QStringLiteral("minimum"),
                                     QStringLiteral("large: the size filter in bytes (50000000, 100000000, …; "
                                                    "default 100000000); duplicates: the smallest file (default 1048576)."),
                                     QStringLiteral("bytes"));
    const QCommandLineOption age(QStringLiteral("age"),
                                 QStringLiteral("large: any, month1, month6, year1; downloads: any, month1, month3, year1."),
                                 QStringLiteral("filter"), QStringLiteral("any"));
    const QCommandLineOption protect(QStringLiteral("protect"), QStringLiteral("A protected path (repeatable)."),
                                     QStringLiteral("path"));
    const QCommandLineOption threads(QStringLiteral("threads"),
                                     QStringLiteral("Walk and hashing threads (0: one per core, the default)."),
                                     QStringLiteral("n"), QStringLiteral("0"));
    for (const QCommandLineOption& option : {home, root, minimum, age, protect, threads})
        parser.addOption(option);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("large, downloads or duplicates"));
    // Ends the process itself on --help or an unknown option, so the code below sees only options
    // declared above.
    parser.process(application);

    const QString homePath = parser.isSet(home) ? QDir(parser.value(home)).absolutePath() : QDir::homePath();
    ClutterScanner scanner;
    // Drops whatever folders the scanner starts with, so that only the given roots, or the six of
    // the chosen home, are walked.
    scanner.largeRoots.clear();
    if (parser.isSet(root)) {
        for (const QString& folder : parser.values(root))
            scanner.largeRoots.append(QDir(folder).absolutePath());
    } else {
        for (const char* name : {"Downloads", "Desktop", "Documents", "Movies", "Music", "Pictures"})
            scanner.largeRoots.append(homePath + u'/' + QString::fromLatin1(name));
    }
    scanner.downloadsPath = homePath + QStringLiteral("/Downloads");
    scanner.isWhitelisted = ProtectedPathMatching::whitelistMatcher(parser.values(protect));
    scanner.whitelistedChildExists = ProtectedPathMatching::whitelistChildMatcher(parser.values(protect));
    // Text that is not a number also becomes 0, the same as the default.
    const int threadCount = parser.value(threads).toInt();
    scanner.threads = threadCount;
    // Taken once, so that every item's age is measured against the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    QElapsedTimer timer;
    timer.start();
    if (command == u"large") {
        const quint64 bytes = parser.isSet(minimum) ? parser.value(minimum).toULongLong() : 100'000'000;
        // The age is checked before the scan starts, so a mistyped filter returns 2 without a long
        // walk.
        const std::optional<ClutterAgeFilter> filter = ClutterFilter::ageFromRawValue(parser.value(age));
        if (!filter) {
            std::fprintf(stderr, "unknown age filter\n");
            return 2;
        }
        // The walk collects from 50 MB or the requested size, whichever is lower, and the filter
        // below applies the exact size. With the default of 100,000,000 the walk gathers from
        // 50,000,000; with 10,000,000 it gathers from there, as nothing smaller could be shown.
        scanner.minimumBytes = std::min<quint64>(bytes, 50'000'000);
        WalkCount walked;
        const ClutterScanResult result = scanner.scanLarge({}, walked.reporter());
        const QList<ClutterItem> shown = ClutterFilter::largeAndOld(result.items, bytes, *filter, now);
        for (const ClutterItem& item : shown)
            printLine(itemJson(item));
        // Folders that could not be read follow the items as objects of their own, recognisable by
        // their single key "unreadable".
        for (const QString& folder : result.unreadableFolders)
            printLine({{QStringLiteral("unreadable"), folder}});
        summary(command, shown.size(), walked.total(), timer.elapsed());
        return 0;
    }
    if (command == u"downloads") {
        const std::optional<DownloadsAgeFilter> filter = ClutterFilter::downloadsAgeFromRawValue(parser.value(age));
        if (!filter) {
            std::fprintf(stderr, "unknown age filter\n");
            return 2;
        }
        // No progress callback is passed here, so the summary gives the number of items found,
        // before the age filter, as its files walked.
        const ClutterScanResult result = scanner.scanDownloads({}, {});
        qint64 count = 0;
        for (const ClutterFilter::Group& group :
             ClutterFilter::grouped(ClutterFilter::downloads(result.items, *filter, now))) {
            for (const ClutterItem& item : group.items) {
                QJsonObject object = itemJson(item);
                // The groups are flattened into lines, and each item carries its group's title so
                // that a reader can put them together again.
                object.insert(QStringLiteral("group"), ClutterFilter::groupTitle(group.kind));
                printLine(object);
                ++count;
            }
        }
        for (const QString& folder : result.unreadableFolders)
            printLine({{QStringLiteral("unreadable"), folder}});
        summary(command, count, result.items.size(), timer.elapsed());
        return 0;
    }

    scanner.minimumBytes = parser.isSet(minimum) ? parser.value(minimum).toULongLong() : 1'048'576;
    // Replaces the metadata lookup with an empty answer, which spares a lookup per file; the lines
    // printed below hold only paths, sizes and identifiers.
    scanner.metadata = [](const QString&) { return ClutterMetadata{}; };
    WalkCount walked;
    const ClutterScanResult result = scanner.scanLarge({}, walked.reporter());
    DuplicateFinder finder;
    finder.downloadsPath = scanner.downloadsPath;
    // Only a positive count is passed on; with 0 the finder keeps its own default, while the
    // scanner above received the 0 itself.
    if (threadCount > 0)
        finder.threads = threadCount;
    const QList<DuplicateGroup> groups = finder.groups(result.items, {}, {});
    for (const DuplicateGroup& group : groups) {
        QJsonArray copies;
        for (const ClutterItem& item : group.items)
            copies.append(item.path);
        printLine({{QStringLiteral("id"), group.id},
                   {QStringLiteral("bytes"), QString::number(group.bytes)},
                   {QStringLiteral("keeper"), group.keeperID},
                   {QStringLiteral("copies"), copies}});
    }
    // The items listed are groups here, not single files: two groups of three copies count as 2.
    summary(command, groups.size(), walked.total(), timer.elapsed());
    return 0;
}

} // namespace ClutterCommands
