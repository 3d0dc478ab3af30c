// brimvel-driver: a developer's driver of the shared services.
//
//   brimvel-driver [--run "<shell line>"]... [--without-elevation] [FILE]...
//   brimvel-driver large | downloads | duplicates [--home DIR] [--root DIR]... (ClutterCommands.h)
//   brimvel-driver tree PATH [--hidden] [--top N] [--threads N]
//   brimvel-driver apps [--root <folder>] [--home <folder>] [--protect <path>]...
//
// Moves each FILE to the user's Trash through the removal step the rooms use (by the bytes
// of its name), writes one operation-log line for the move and appends one activity
// entry, then runs the --run lines as one administrator batch
// (one password prompt) and prints each line's exit code and output. With
// --without-elevation the administrator helper runs the batch as the current user (for
// machines without a polkit agent, and to run the administrator's part directly when
// already root); the script, time limit, markers and parsing are the same.
//
//   brimvel-driver --protection-scan --home <folder> --root <folder>
//                  [--crontab <text file>] [--processes <JSON file>]
//                  [--signatures <JSON file>] [--apps <JSON file>]
//
// Runs the full protection scan over a fake Mac (see ProtectionScanCommand.h) and prints
// its report as JSON lines; nothing is moved, logged or written.
//   brimvel-driver protection watch --home <folder> [--root <folder>] [--seconds N]
//                  [--processes <JSON file>] [--crontab <text file>] [--store <file>]
//                  [--measure-after N]
//
// Runs the background watch for threats over a fixture home for N seconds (see
// ProtectionWatchCommand.h) and prints each alert it would show as a JSON line, then a
// summary with the watch's CPU share of one core; no process is signalled.
//   brimvel-driver --signature-scan [--signature-cache FILE] FOLDER...
//
// Checks the program files under each FOLDER with the shipped signature helper and
// rules and prints one JSON object per file finding (nothing is moved).
//
// `apps` lists the installed applications of "<root>/Applications" and
// "<home>/Applications" with their sizes, last use and leftovers, as the Uninstall room
// finds them, and changes nothing.

#include "AppsCommand.h"
#include "ClutterCommands.h"
#include "ProtectionScanCommand.h"
#include "ProtectionWatchCommand.h"
#include "SignatureScanCommand.h"
#include "TreeCommand.h"
#include "platform/DirWalker.h"
#include "platform/SafeRemoval.h"
#include "platform/PathRoots.h"
#include "platform/StoreEngine.h"
#include "shared/ActivityStore.h"
#include "shared/ByteCount.h"
#include "shared/DiskCapacity.h"
#include "shared/MacHealth.h"
#include "shared/OperationLogger.h"
#include "shared/PrivilegedHelperManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>

#include <QCoroTask>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

double homeDiskFreePercent()
{
    const std::optional<DiskCapacity> volume = DiskCapacity::read(PathRoots::current().home);
    if (!volume || volume->total == 0)
        return 0.0;
    return 100.0 * double(volume->free) / double(volume->total);
}

struct TrashSummary {
    qint64 moved = 0;
    quint64 bytes = 0;
    QStringList failures;
};

// Each item goes through the removal step as the rooms' items do, reached by the bytes of
// its name: the item named on the command line, looked up when its turn comes, is moved
// only while it is still that item.
TrashSummary trashFiles(const QList<QByteArray>& paths)
{
    TrashSummary summary;
    for (const QByteArray& bytes : paths) {
        const QString path = QFile::decodeName(bytes);
        Fallible<RemovalTarget> target = RemovalTarget::ofNamedItem(bytes);
        // Measured before the move, the way the rooms measure what they offer.
        const quint64 size = target ? DirWalker::totalAllocatedBytes(target.value().pathBytes()).allocatedBytes : 0;
        // The activity entry counts it as lying in the Trash (recordTrash).
        if (target)
            target.value().trashedBytes = size;
        const Fallible<QString> moved = target ? SafeRemoval::moveToTrash(target.value()) : target.error();
        if (!moved) {
            const QString reason = SafeRemoval::failureSentence(QFile::decodeName(bytes.mid(bytes.lastIndexOf('/') + 1)),
                                                                moved.error());
            summary.failures.append(path + QStringLiteral(": ") + reason);
            err() << "not moved: " << path << ": " << reason << Qt::endl;
            continue;
        }
        ++summary.moved;
        summary.bytes += size;
        out() << "moved to the Trash: " << path << " -> " << moved.value() << " (" << ByteCount::fileStyle(size) << ")"
              << Qt::endl;
    }
    return summary;
}

// The FILE arguments as the bytes the shell passed: the parser hands them out as text, in
// which a name that is not UTF-8 has lost its own bytes. Options and their values are
// skipped as the parser reads them (`valued`: the names of options that take a value);
// should the two readings disagree, the parser's text stands.
QList<QByteArray> fileArguments(int argc, char* argv[], const QStringList& valued, const QStringList& files)
{
    QList<QByteArray> found;
    bool optionsEnded = false;
    for (int index = 1; index < argc; ++index) {
        const QByteArray argument(argv[index]);
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.startsWith('-')) {
            const QByteArray name = argument.mid(argument.startsWith("--") ? 2 : 1);
            if (!name.contains('=') && valued.contains(QString::fromLatin1(name)))
                ++index;  // the option's value
        } else {
            found.append(argument);
        }
    }
    bool agree = found.size() == files.size();
    for (qsizetype index = 0; agree && index < found.size(); ++index)
        agree = QFile::decodeName(found.at(index)) == files.at(index);
    if (agree)
        return found;
    QList<QByteArray> texts;
    for (const QString& file : files)
        texts.append(QFile::encodeName(file));
    return texts;
}

void recordTrash(const TrashSummary& summary)
{
    const QString result = summary.failures.isEmpty()
                               ? QStringLiteral("Success")
                               : QStringLiteral("Failed: ") + summary.failures.join(QStringLiteral("; "));
    OperationLogger::shared().log(QStringLiteral("Clean"), QStringLiteral("Cleaned"), summary.moved,
                                  qint64(summary.bytes), result);
    out() << "log line written to " << OperationLogger::shared().logFileURL() << Qt::endl;

    ActivityLog& activity = ActivityStore::shared().log();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double freePercent = homeDiskFreePercent();
    ActivityEntry entry;
    entry.date = now;
    entry.source = ActivitySource::clean;
    entry.freedBytes = summary.bytes;
    entry.trashedBytes = summary.bytes;  // moved to the Trash, where it stays
    entry.healthAfter = MacHealth::score(freePercent, 0, 0).total();
    // The care points before come from the history as the entry is written into it.
    activity.append(entry, MacHealth::score(freePercent, 0, std::nullopt));
    ActivityLog::flush();
    // An entry that could not be saved (a lock another copy holds longer than the wait) is
    // tried once more before the driver ends, and said when it still cannot be.
    StoreEngine::saveAllAtQuit();
    out() << "activity entry added to " << activity.fileURL() << Qt::endl;
}

QCoro::Task<int> runBatch(QStringList lines, bool withoutElevation)
{
    PrivilegedHelperManager::Deps deps;
    if (withoutElevation) {
        deps.elevate = [](const QString& helper, const QStringList& arguments) {
            return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::withoutElevation(helper, arguments));
        };
    }
    PrivilegedHelperManager runner(deps);
    const Fallible<QList<CommandResult>> results = co_await runner.runPrivilegedCommands(lines);
    if (!results) {
        err() << "the batch did not run: " << results.error().localizedDescription << " (" << results.error().domain
              << " " << results.error().code << ")" << Qt::endl;
        co_return 1;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const CommandResult& result = results.value().at(i);
        out() << "[" << i << "] exit " << result.exitCode << ": " << lines.at(i) << Qt::endl;
        if (!result.output.isEmpty())
            out() << result.output << Qt::endl;
        if (!result.error.isEmpty())
            out() << result.error << Qt::endl;
    }
    co_return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (ClutterCommands::handles(argc, argv))
        return ClutterCommands::run(argc, argv);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brimvel-driver"));
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("tree"))
        return runTreeCommand(QCoreApplication::arguments().mid(2));
    if (argc > 2 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("protection") &&
        QString::fromLocal8Bit(argv[2]) == QStringLiteral("watch"))
        return ProtectionWatchCommand::runArguments(QCoreApplication::arguments().mid(3), out(), err());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Moves files to the Trash with a log line and an activity entry, and runs shell lines as one "
        "administrator batch."));
    parser.addHelpOption();
    const QCommandLineOption run(QStringLiteral("run"), QStringLiteral("A shell line for the administrator batch."),
                                 QStringLiteral("line"));
    const QCommandLineOption withoutElevation(QStringLiteral("without-elevation"),
                                              QStringLiteral("Run the batch as the current user."));
    const QCommandLineOption protectionScan(QStringLiteral("protection-scan"),
                                            QStringLiteral("Run the protection scan over --home and --root and print "
                                                           "its findings as JSON lines."));
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("The home folder (--protection-scan, apps)."),
                                  QStringLiteral("folder"));
    const QCommandLineOption root(QStringLiteral("root"),
                                  QStringLiteral("The folder that stands for the file-system root (--protection-scan, apps)."),
                                  QStringLiteral("folder"));
    const QCommandLineOption crontab(QStringLiteral("crontab"), QStringLiteral("A text file holding the crontab."),
                                     QStringLiteral("file"));
    const QCommandLineOption processes(QStringLiteral("processes"),
                                       QStringLiteral("A JSON file listing running processes, as for protection watch "
                                                      "({\"processes\": [{\"pid\", \"ppid\", \"startTime\", "
                                                      "\"executablePath\", \"arguments\", \"stdin\", \"stdout\"}]})."),
                                       QStringLiteral("file"));
    const QCommandLineOption signatures(QStringLiteral("signatures"),
                                        QStringLiteral("--protection-scan: a JSON map of program path to its code "
                                                       "signature (apple, developer:<team>, adHoc, unsigned); a "
                                                       "program not listed is unreadable."),
                                        QStringLiteral("file"));
    const QCommandLineOption apps(QStringLiteral("apps"),
                                  QStringLiteral("--protection-scan: a JSON map of bundle identifier to application "
                                                 "path."),
                                  QStringLiteral("file"));
    const QCommandLineOption signatureScan(
        QStringLiteral("signature-scan"),
        QStringLiteral("Check the program files under the given folders with the signature rules instead; prints one "
                       "JSON object per finding."));
    const QCommandLineOption signatureCache(QStringLiteral("signature-cache"),
                                            QStringLiteral("The result cache file of --signature-scan."),
                                            QStringLiteral("file"));
    const QCommandLineOption protect(QStringLiteral("protect"),
                                     QStringLiteral("apps: a protected path (no leftover starts with it)."),
                                     QStringLiteral("path"));
    QStringList valued;  // the names of the options that take a value
    for (const QCommandLineOption* option : {&run, &withoutElevation, &protectionScan, &home, &root, &crontab,
                                             &processes, &signatures, &apps, &signatureScan, &signatureCache, &protect}) {
        parser.addOption(*option);
        if (!option->valueName().isEmpty())
            valued += option->names();
    }
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files to move to the Trash."),
                                 QStringLiteral("[FILE...]"));
    parser.process(application);

    if (parser.isSet(protectionScan)) {
        if (!parser.isSet(home) || !parser.isSet(root)) {
            err() << "--protection-scan needs --home and --root." << Qt::endl;
            return 2;
        }
        ProtectionScanCommand::Options options{parser.value(home), parser.value(root)};
        if (parser.isSet(crontab))
            options.crontabFile = parser.value(crontab);
        if (parser.isSet(processes))
            options.processesFile = parser.value(processes);
        if (parser.isSet(signatures))
            options.signaturesFile = parser.value(signatures);
        if (parser.isSet(apps))
            options.appsFile = parser.value(apps);
        return ProtectionScanCommand::run(options, out(), err());
    }

    const QStringList files = parser.positionalArguments();
    if (parser.isSet(signatureScan)) {
        if (files.isEmpty())
            parser.showHelp(2);
        return runSignatureScan(files, parser.value(signatureCache));
    }
    if (files == QStringList{QStringLiteral("apps")})
        return AppsCommand::run({parser.value(root), parser.value(home), parser.values(protect)}, out());
    const QStringList lines = parser.values(run);
    if (files.isEmpty() && lines.isEmpty())
        parser.showHelp(2);

    int status = 0;
    if (!files.isEmpty()) {
        const TrashSummary summary = trashFiles(fileArguments(argc, argv, valued, files));
        recordTrash(summary);
        if (!summary.failures.isEmpty())
            status = 1;
    }
    if (!lines.isEmpty())
        status = std::max(status, QCoro::waitFor(runBatch(lines, parser.isSet(withoutElevation))));
    return status;
}
