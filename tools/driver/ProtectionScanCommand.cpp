/*
 * Runs the protection scan over a given home and root folder and prints findings, unreadable paths
 * and a summary as JSON lines. Optional input files replace the crontab, the program signatures,
 * the application lookup and the process table, so a recorded machine can be judged elsewhere. All
 * inputs and the trust lists are read before the scan, and a failure in any of them returns 2 with
 * no JSON printed. Scanner and process findings then pass the same trust check and end up in one
 * sorted report.
 */
#include "ProtectionScanCommand.h"

#include "protection/core/ProcessWatcher.h"
#include "protection/core/RecordedProcessSource.h"
#include "protection/scan/ProtectionScanner.h"
#include "protection/scan/TrustStore.h"
#include "shared/RootedPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace Qt::StringLiterals;

// 64 shifted left by 20 bits is 67,108,864 bytes, or 64 MiB, the size limit handed to the reader
// of the input files.
constexpr qint64 maxInputBytes = 64 << 20;

QString sourceKind(const ProtectionSource& source)
{
    // There is no default case, so the compiler can warn when a new kind is added without a name
    // here.
    switch (source.kind()) {
    case ProtectionSource::Kind::launchItem:
        return u"launchItem"_s;
    case ProtectionSource::Kind::shellLine:
        return u"shellLine"_s;
    case ProtectionSource::Kind::cronLine:
        return u"cronLine"_s;
    case ProtectionSource::Kind::historyCommand:
        return u"historyCommand"_s;
    case ProtectionSource::Kind::process:
        return u"process"_s;
    case ProtectionSource::Kind::file:
        return u"file"_s;
    }
    return {};
}

// Builds the object in two steps: the keys common to every finding, then those of its source type.
// The crontab path is passed in because the cron branch takes only the line and text from the
// source.
QJsonObject findingObject(const ProtectionFinding& finding, const QString& crontabPath,
                          const QMap<QString, QStringList>& related)
{
    QJsonObject object{{u"id"_s, finding.id()},
                       {u"level"_s, finding.level() == ProtectionLevel::dangerous ? u"dangerous"_s : u"suspicious"_s},
                       {u"source"_s, sourceKind(finding.source())},
                       {u"contentHash"_s, finding.contentHash()}};
    // The two arrays run in parallel: the text at an index explains the rule at the same index.
    QJsonArray rules;
    QJsonArray texts;
    for (const ProtectionRule rule : finding.rules()) {
        rules.append(ProtectionRuleInfo::rawValue(rule));
        texts.append(ProtectionRuleInfo::text(rule));
    }
    object.insert(u"rules"_s, rules);
    object.insert(u"ruleTexts"_s, texts);
    const ProtectionSource& source = finding.source();
    if (const auto* launch = source.as<ProtectionSource::LaunchItem>()) {
        object.insert(u"path"_s, launch->item.plistPath);
        object.insert(u"label"_s, launch->item.label);
        if (launch->item.programPath)
            object.insert(u"program"_s, *launch->item.programPath);
    } else if (const auto* shell = source.as<ProtectionSource::ShellLine>()) {
        object.insert(u"path"_s, shell->path);
        object.insert(u"line"_s, shell->line);
        object.insert(u"text"_s, shell->text);
    } else if (const auto* cron = source.as<ProtectionSource::CronLine>()) {
        object.insert(u"path"_s, crontabPath);
        object.insert(u"line"_s, cron->line);
        object.insert(u"text"_s, cron->text);
    } else if (const auto* history = source.as<ProtectionSource::HistoryCommand>()) {
        object.insert(u"path"_s, history->path);
        object.insert(u"shell"_s, HistoryShells::rawValue(history->shell));
        object.insert(u"text"_s, history->text);
        object.insert(u"occurrences"_s, history->occurrences);
        object.insert(u"positionFromEnd"_s, history->positionFromEnd);
        if (history->date)
            object.insert(u"date"_s, history->date->toString(Qt::ISODate));
        // The key appears only when the report has an entry for this finding, so a reader must not
        // expect it on every history command.
        if (related.contains(finding.id()))
            object.insert(u"related"_s, QJsonArray::fromStringList(related.value(finding.id())));
    } else if (const auto* process = source.as<ProtectionSource::Process>()) {
        object.insert(u"path"_s, process->executable);
        object.insert(u"pid"_s, process->pid);
        object.insert(u"text"_s, process->commandLine);
    }
    return object;
}

void print(QTextStream& out, const QJsonObject& object)
{
    out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
}

// The findings of the listed processes, judged as the background watch judges them in
// its first look at a table: every process new, pipelines joined through their pipe
// ends, each match reported for the process the watch names.
QList<ProtectionFinding> processFindings(RecordedProcessSource& source, const QSet<QString>& trustedHosts)
{
    ProcessWatcher watcher(-1);  // no listed process is the driver's own
    const std::optional<ProcessWatcher::TickResult> result = watcher.tick(source, trustedHosts);
    QList<ProtectionFinding> findings;
    // When the watcher gives no result, the processes simply contribute no findings.
    if (!result)
        return findings;
    for (const ProcessMatch& match : result->matches) {
        ProtectionSource::Process process;
        process.pid = match.identity.pid;
        process.startTime = match.identity.startTime;
        process.executable = match.executable;
        process.commandLine = match.commandLine;
        process.running = true;
        // The hash is computed from the command line alone, so the pid and start time do not
        // change it and a restarted process keeps the same content hash.
        findings.append(ProtectionFinding(process, match.rules, ProtectionFinding::processHash(match.commandLine)));
    }
    return findings;
}

// Writes the error message itself, so callers only need to stop when the result is empty; a second
// message would repeat it.
std::optional<QByteArray> readInput(const QString& path, const QString& what, QTextStream& errors)
{
    const std::optional<QByteArray> bytes = RootedPaths::readRegularFile(path, maxInputBytes);
    if (!bytes)
        errors << "The " << what << " file " << path << " cannot be read." << Qt::endl;
    return bytes;
}

std::optional<QJsonObject> readTextMap(const QString& path, const QString& what, QTextStream& errors)
{
    const std::optional<QByteArray> bytes = readInput(path, what, errors);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    const QJsonObject object = document.object();
    // Text that does not parse gives a null document whose object is empty, and all_of is true for
    // an empty range. That is why isObject() is tested as well; a real "{}" passes both tests and
    // is a valid empty map.
    const bool texts = std::all_of(object.begin(), object.end(), [](const QJsonValue& value) { return value.isString(); });
    if (!document.isObject() || !texts) {
        errors << "The " << what << " file " << path << " must hold a JSON object of texts." << Qt::endl;
        return std::nullopt;
    }
    return object;
}

// "apple", "developer:TEAM", "adHoc", "unsigned" or "unreadable".
std::optional<SignatureKind> signatureKind(const QString& text)
{
    if (text == u"apple"_s)
        return SignatureKind::apple();
    if (text == u"adHoc"_s)
        return SignatureKind::adHoc();
    if (text == u"unsigned"_s)
        return SignatureKind::unsignedCode();
    if (text == u"unreadable"_s)
        return SignatureKind::unreadable();
    // The prefix is 10 characters long, so a longer text has at least one character of team:
    // "developer:AB12" gives "AB12", while "developer:" alone is refused.
    if (text.startsWith(u"developer:"_s) && text.size() > 10)
        return SignatureKind::developer(text.mid(10));
    return std::nullopt;
}

// Makes a path absolute against the working directory and tidies it without resolving links: from
// "/work", "data/../home/" becomes "/work/home".
QString absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

int ProtectionScanCommand::run(const Options& options, QTextStream& out, QTextStream& errors)
{
    // Checked on the raw options before any path is built, since everything below is derived from
    // these two folders.
    if (!QFileInfo(options.home).isDir() || !QFileInfo(options.root).isDir()) {
        errors << "The home folder and the root folder must both be existing folders." << Qt::endl;
        return 2;
    }
    const QString home = absolute(options.home);
    const QString root = absolute(options.root);
    // The real root is passed as an empty text instead of "/", while any other root keeps its
    // cleaned path without a trailing slash.
    const PathRoots roots{home, root == u"/"_s ? QString() : root, home + u"/.brimvel-driver-tmp"_s};

    ProtectionScanner scanner(roots);
    CrontabRead crontab;
    if (options.crontabFile) {
        crontab.bytes = readInput(*options.crontabFile, u"crontab"_s, errors);
        if (!crontab.bytes)
            return 2;
    }
    // The callback holds its own copy of the data. Without a crontab file it returns a default
    // CrontabRead.
    scanner.readCrontab = [crontab] { return crontab; };

    // The programs' signatures and the applications as the fake Mac gives them, so that
    // programs that do not exist on this machine are judged as on that Mac.
    if (options.signaturesFile) {
        const std::optional<QJsonObject> map = readTextMap(*options.signaturesFile, u"signatures"_s, errors);
        if (!map)
            return 2;
        QHash<QString, SignatureKind> signatures;
        for (auto it = map->begin(); it != map->end(); ++it) {
            // One unknown signature text stops the whole run, so a typing error cannot quietly
            // change how a program is judged.
            const std::optional<SignatureKind> kind = signatureKind(it.value().toString());
            if (!kind) {
                errors << "The signature of " << it.key() << " must be apple, developer:<team>, adHoc, unsigned or "
                       << "unreadable." << Qt::endl;
                return 2;
            }
            signatures.insert(it.key(), *kind);
        }
        // A program absent from the map counts as unreadable. Without a signatures file this
        // callback is not set, and the scanner keeps its own lookup.
        scanner.startupScanner.signature = [signatures](const QString& program) {
            return signatures.value(program, SignatureKind::unreadable());
        };
    }
    if (options.appsFile) {
        const std::optional<QJsonObject> map = readTextMap(*options.appsFile, u"applications"_s, errors);
        if (!map)
            return 2;
        const QVariantMap apps = map->toVariantMap();
        scanner.startupScanner.appURLForBundleID = [apps](const QString& bundleID) -> std::optional<QString> {
            const auto found = apps.constFind(bundleID);
            // An identifier that is not in the map yields no value, which is distinct from an
            // entry whose text is empty.
            if (found == apps.cend())
                return std::nullopt;
            return found->toString();
        };
    }

    // Stays null when no processes file is given; the merge after the scan tests for that.
    std::unique_ptr<RecordedProcessSource> processes;
    if (options.processesFile) {
        processes = std::make_unique<RecordedProcessSource>(absolute(*options.processesFile));
        // Asking for the table here brings a malformed file to light before the scan starts.
        if (!processes->processes()) {
            errors << "The processes file " << *options.processesFile << " cannot be used: " << processes->problem()
                   << " (it must hold {\"processes\": [...]}, as for protection watch)." << Qt::endl;
            return 2;
        }
    }

    // The trust of this home, read without changing its files. A file that cannot be read
    // now is no empty trust: what the user trusted would be printed as a finding.
    const QString support = roots.applicationSupport();
    QString why;
    const std::optional<QList<TrustedItem>> trustedItems = TrustStore::readItems(support + u"/trusted.json"_s, &why);
    // The hosts are read only once the items succeeded, so the reason in "why" belongs to the list
    // that the message below names.
    const std::optional<QStringList> hostList =
        trustedItems ? TrustStore::readHosts(support + u"/trusted-hosts.json"_s, &why) : std::nullopt;
    if (!trustedItems || !hostList) {
        errors << "The trusted " << (trustedItems ? "hosts" : "items") << " in " << support
               << " cannot be read now (" << why << ")." << Qt::endl;
        return 2;
    }
    const QList<TrustedItem>& trusted = *trustedItems;
    const QSet<QString> hosts(hostList->cbegin(), hostList->cend());
    // Refers to the trust list by reference, which is sound because both live until the end of
    // this function. The scanner and the merge loop share this one test.
    const auto isTrusted = [&trusted](const ProtectionFinding& finding) {
        return TrustStore::isTrusted(finding, trusted);
    };

    ProtectionReport report = scanner.scan({}, isTrusted, hosts);
    // Process findings are made outside the scanner, so they are filtered and counted here just as
    // it was asked to do for its own: a trusted one raises trustedCount and is not listed.
    for (ProtectionFinding& finding : processes ? processFindings(*processes, hosts) : QList<ProtectionFinding>()) {
        if (isTrusted(finding))
            ++report.trustedCount;
        else
            report.findings.append(std::move(finding));
    }
    // Must follow the merge; sorting earlier would leave the process findings at the end whatever
    // their rank.
    ProtectionScanner::sortForDisplay(report.findings);

    // Without a file there is no real path to show, so the plain word "crontab" stands in the path
    // field.
    const QString crontabPath = options.crontabFile ? absolute(*options.crontabFile) : u"crontab"_s;
    for (const ProtectionFinding& finding : std::as_const(report.findings))
        print(out, findingObject(finding, crontabPath, report.related));
    for (const QString& path : std::as_const(report.unreadable))
        print(out, QJsonObject{{u"unreadable"_s, path}});
    // Only the dangerous findings are counted; the summary takes the rest as suspicious, so 7
    // findings with 2 dangerous give 5. This matches findingObject, which names every other level
    // suspicious.
    int dangerous = 0;
    for (const ProtectionFinding& finding : std::as_const(report.findings))
        dangerous += finding.level() == ProtectionLevel::dangerous ? 1 : 0;
    print(out, QJsonObject{{u"summary"_s,
                            QJsonObject{{u"findings"_s, int(report.findings.size())},
                                        {u"dangerous"_s, dangerous},
                                        {u"suspicious"_s, int(report.findings.size()) - dangerous},
                                        {u"trustedCount"_s, report.trustedCount},
                                        {u"checkedStartupItems"_s, report.checkedStartupItems},
                                        {u"checkedCrontab"_s, report.checkedCrontab},
                                        {u"checkedShellFiles"_s, QJsonArray::fromStringList(report.checkedShellFiles)},
                                        {u"checkedHistoryFiles"_s,
                                         QJsonArray::fromStringList(report.checkedHistoryFiles)}}}});
    out.flush();
    // The status tells that the scan ran, not that it found nothing; callers read the summary line
    // for that.
    return 0;
}
