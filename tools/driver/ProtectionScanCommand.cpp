#include "ProtectionScanCommand.h"

#include "protection/scan/ProtectionRules.h"
#include "protection/scan/ProtectionScanner.h"
#include "protection/scan/RootedPaths.h"
#include "protection/scan/TrustStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

using namespace Qt::StringLiterals;

constexpr qint64 maxInputBytes = 64 << 20;

QString sourceKind(const ProtectionSource& source)
{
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

QJsonObject findingObject(const ProtectionFinding& finding, const QString& crontabPath,
                          const QMap<QString, QStringList>& related)
{
    QJsonObject object{{u"id"_s, finding.id()},
                       {u"level"_s, finding.level() == ProtectionLevel::dangerous ? u"dangerous"_s : u"suspicious"_s},
                       {u"source"_s, sourceKind(finding.source())},
                       {u"contentHash"_s, finding.contentHash()}};
    QJsonArray rules;
    for (const ProtectionRule rule : finding.rules())
        rules.append(ProtectionRuleInfo::rawValue(rule));
    object.insert(u"rules"_s, rules);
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

// A process's argument written for a shell: bare when it holds nothing a shell reads
// specially, else in apostrophes.
QString shellWord(const QString& argument)
{
    static const QString metacharacters = u"'\"\\$`|&;<>()*?[]{}!#~"_s;
    bool bare = !argument.isEmpty();
    for (const QChar character : argument) {
        if (character.isSpace() || metacharacters.contains(character)) {
            bare = false;
            break;
        }
    }
    if (bare)
        return argument;
    QString quoted = argument;
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u'\'' + quoted + u'\'';
}

bool isCommentShell(const QStringList& arguments)
{
    static const QStringList shells{u"sh"_s, u"bash"_s, u"zsh"_s, u"dash"_s, u"ksh"_s};
    return arguments.size() >= 3 && arguments.at(1) == u"-c"_s && shells.contains(arguments.at(0).section(u'/', -1));
}

const QRegularExpression& newlines()
{
    static const QRegularExpression pattern(u"\r\n|[\n\x0B\x0C\r\u0085\u2028\u2029]"_s);
    return pattern;
}

// A shell's -c body without its comment lines.
QStringList withoutComments(QStringList arguments)
{
    if (!isCommentShell(arguments) || !arguments.at(2).contains(newlines()))
        return arguments;
    QStringList kept;
    for (const QString& line : arguments.at(2).split(newlines())) {
        if (!line.trimmed().startsWith(u'#'))
            kept.append(line);
    }
    arguments[2] = kept.join(u'\n');
    return arguments;
}

// The lines of a long -c body, continuation lines joined.
QStringList longBodyLines(const QStringList& arguments)
{
    if (!isCommentShell(arguments) || ProtectionRules::utf8Size(arguments.at(2)) <= ProtectionRules::examinedBytes)
        return {};
    QStringList lines;
    QString pending;
    for (const QString& line : withoutComments(arguments).at(2).split(newlines(), Qt::SkipEmptyParts)) {
        if (line.endsWith(u'\\')) {
            pending += line.chopped(1);
            continue;
        }
        lines.append(pending + line);
        pending.clear();
    }
    if (!pending.isEmpty())
        lines.append(pending);
    return lines;
}

QString joinedWords(const QStringList& arguments)
{
    QStringList words;
    for (const QString& argument : arguments)
        words.append(shellWord(argument));
    return words.join(u' ');
}

// The findings of the listed processes, judged as the background watch judges a new
// process alone: its command line with the history rules, downloads never counted long.
QList<ProtectionFinding> processFindings(const QJsonArray& processes, const QSet<QString>& trustedHosts)
{
    QList<ProtectionFinding> findings;
    for (const QJsonValue& value : processes) {
        const QJsonObject process = value.toObject();
        QStringList arguments;
        for (const QJsonValue& argument : process.value(u"arguments"_s).toArray())
            arguments.append(argument.toString());
        QString executable = process.value(u"executable"_s).toString();
        if (executable.isEmpty() && !arguments.isEmpty())
            executable = arguments.constFirst();
        QString display;
        QString examined;
        if (!arguments.isEmpty()) {
            display = joinedWords(arguments);
            examined = joinedWords(withoutComments(arguments));
        } else {
            display = process.value(u"commandLine"_s).toString();
            examined = display;
        }
        if (display.isEmpty())
            continue;
        QList<ProtectionRule> rules;
        if (ProtectionScanner::hasHistoryKeyword(examined))
            rules = ProtectionScanner::historyRules(examined, trustedHosts, false);
        for (const QString& line : longBodyLines(arguments)) {
            if (!ProtectionScanner::hasHistoryKeyword(line))
                continue;
            for (const ProtectionRule rule : ProtectionScanner::historyRules(line, trustedHosts, false)) {
                if (!rules.contains(rule))
                    rules.append(rule);
            }
        }
        if (rules.isEmpty())
            continue;
        ProtectionSource::Process source;
        source.pid = process.value(u"pid"_s).toInt();
        source.startTime = quint64(process.value(u"startTime"_s).toDouble());
        source.executable = executable.section(u'/', -1).isEmpty() ? u"unknown"_s : executable.section(u'/', -1);
        source.commandLine = display;
        source.running = true;
        findings.append(ProtectionFinding(source, rules, ProtectionFinding::processHash(display)));
    }
    return findings;
}

std::optional<QByteArray> readInput(const QString& path, const QString& what, QTextStream& errors)
{
    const std::optional<QByteArray> bytes = RootedPaths::readRegularFile(path, maxInputBytes);
    if (!bytes)
        errors << "The " << what << " file " << path << " cannot be read." << Qt::endl;
    return bytes;
}

QString absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

int ProtectionScanCommand::run(const Options& options, QTextStream& out, QTextStream& errors)
{
    if (!QFileInfo(options.home).isDir() || !QFileInfo(options.root).isDir()) {
        errors << "The home folder and the root folder must both be existing folders." << Qt::endl;
        return 2;
    }
    const QString home = absolute(options.home);
    const QString root = absolute(options.root);
    const PathRoots roots{home, root == u"/"_s ? QString() : root, home + u"/.brimvel-driver-tmp"_s};

    ProtectionScanner scanner(roots);
    CrontabRead crontab;
    if (options.crontabFile) {
        crontab.bytes = readInput(*options.crontabFile, u"crontab"_s, errors);
        if (!crontab.bytes)
            return 2;
    }
    scanner.readCrontab = [crontab] { return crontab; };

    QJsonArray processes;
    if (options.processesFile) {
        const std::optional<QByteArray> text = readInput(*options.processesFile, u"processes"_s, errors);
        if (!text)
            return 2;
        const QJsonDocument document = QJsonDocument::fromJson(*text);
        if (!document.isArray()) {
            errors << "The processes file must hold a JSON array of processes." << Qt::endl;
            return 2;
        }
        processes = document.array();
    }

    // The trust of this home, read without changing its files.
    const QString support = roots.applicationSupport();
    const QList<TrustedItem> trusted = TrustStore::readItems(support + u"/trusted.json"_s);
    const QStringList hostList = TrustStore::readHosts(support + u"/trusted-hosts.json"_s);
    const QSet<QString> hosts(hostList.cbegin(), hostList.cend());
    const auto isTrusted = [&trusted](const ProtectionFinding& finding) {
        return TrustStore::isTrusted(finding, trusted);
    };

    ProtectionReport report = scanner.scan({}, isTrusted, hosts);
    for (ProtectionFinding& finding : processFindings(processes, hosts)) {
        if (isTrusted(finding))
            ++report.trustedCount;
        else
            report.findings.append(std::move(finding));
    }
    ProtectionScanner::sortForDisplay(report.findings);

    const QString crontabPath = options.crontabFile ? absolute(*options.crontabFile) : u"crontab"_s;
    for (const ProtectionFinding& finding : std::as_const(report.findings))
        print(out, findingObject(finding, crontabPath, report.related));
    for (const QString& path : std::as_const(report.unreadable))
        print(out, QJsonObject{{u"unreadable"_s, path}});
    print(out, QJsonObject{{u"summary"_s,
                            QJsonObject{{u"findings"_s, int(report.findings.size())},
                                        {u"trustedCount"_s, report.trustedCount},
                                        {u"checkedStartupItems"_s, report.checkedStartupItems},
                                        {u"checkedCrontab"_s, report.checkedCrontab},
                                        {u"checkedShellFiles"_s, QJsonArray::fromStringList(report.checkedShellFiles)},
                                        {u"checkedHistoryFiles"_s,
                                         QJsonArray::fromStringList(report.checkedHistoryFiles)}}}});
    out.flush();
    return 0;
}
