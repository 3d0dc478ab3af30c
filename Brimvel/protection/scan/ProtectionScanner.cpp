#include "protection/scan/ProtectionScanner.h"

#include "platform/ProcessToolRunner.h"
#include "protection/core/ProtectionRemediator.h"
#include "protection/scan/BraceExpansion.h"
#include "protection/scan/InstallerAllowlist.h"
#include "protection/scan/PrintedText.h"
#include "protection/scan/ProgramGlobs.h"
#include "protection/scan/ProtectionRules.h"
#include "protection/scan/RunPlaces.h"
#include "protection/scan/ShellWords.h"
#include "shared/RootedPaths.h"
#include "shared/Sha256.h"
#include "shared/TextOrder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

using namespace Qt::StringLiterals;

QString lastComponent(const QString& path)
{
    return path.section(u'/', -1);
}

QString sortName(const ProtectionFinding& finding)
{
    const ProtectionSource& source = finding.source();
    if (const auto* launch = source.as<ProtectionSource::LaunchItem>())
        return launch->item.label;
    if (const auto* shell = source.as<ProtectionSource::ShellLine>())
        return lastComponent(shell->path) + u", line "_s + QString::number(shell->line);
    if (const auto* cron = source.as<ProtectionSource::CronLine>())
        return u"crontab, line "_s + QString::number(cron->line);
    if (const auto* history = source.as<ProtectionSource::HistoryCommand>())
        return lastComponent(history->path) + u" history"_s;
    if (const auto* process = source.as<ProtectionSource::Process>())
        return process->executable;
    if (const auto* file = source.as<ProtectionSource::File>())
        return lastComponent(file->path);
    return {};
}

// Display order: dangerous first, then by sort name, then the more recent history
// command, then by id.
bool displaysBefore(const ProtectionFinding& a, const ProtectionFinding& b)
{
    if (a.level() != b.level())
        return a.level() == ProtectionLevel::dangerous;
    const int names = TextOrder::compare(sortName(a), sortName(b));
    if (names != 0)
        return names < 0;
    const auto* historyA = a.source().as<ProtectionSource::HistoryCommand>();
    const auto* historyB = b.source().as<ProtectionSource::HistoryCommand>();
    if (historyA && historyB && historyA->positionFromEnd != historyB->positionFromEnd)
        return historyA->positionFromEnd < historyB->positionFromEnd;
    return TextOrder::compare(a.id(), b.id()) < 0;
}

bool isDanglingLink(const QString& path)
{
    return RootedPaths::isSymbolicLink(path) && !RootedPaths::exists(path);
}

// Contains `word` (lower-case ASCII) at `at`, letters compared without case.
bool hasWordAt(QStringView text, qsizetype at, QStringView word)
{
    if (at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t unit = text[at + i].unicode();
        if (unit >= u'A' && unit <= u'Z')
            unit = char16_t(unit + 32);
        if (unit != word[i].unicode())
            return false;
    }
    return true;
}

// The text in its canonical composed form; a text without a character from U+0300 on
// is in that form already.
QString canonical(const QString& text)
{
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar character) { return character.unicode() < 0x300; });
    return plain ? text : text.normalized(QString::NormalizationForm_C);
}

// Whether braces may spell a history keyword, made once.
const BraceExpansion::NameTest& historyBraceNames()
{
    static const BraceExpansion::NameTest names{u"curl",    u"wget", u"base64",    u"basenc",   u"base32",
                                                u"openssl", u"xxd",  u"osascript", u"security", u"http"};
    return names;
}

// Whether the raw bytes of a command may hold a history keyword once decoded and
// unquoted: the keyword's letters, without case, with only quotes and backslashes
// between them, an escape that may spell one ("$'…'", or the \xHH, \uHHHH and \NNN
// that printf and echo decode), braces that may ("{cu,}rl": a "{" with a "," or ".."
// before its "}") or a pattern ("c?rl", "*"). Decoding makes no ASCII letter of other
// bytes, and unquoting only drops quotes and backslashes, so no command with a keyword is
// refused.
bool mayHaveHistoryKeyword(QByteArrayView raw)
{
    static constexpr const char* words[] = {"curl",      "wget",     "base64", "basenc", "base32",
                                            "openssl",   "xxd",      "osascript", "security", "http"};
    constexpr unsigned dollar = 1u << std::size(words);
    constexpr unsigned backslash = dollar << 1;
    constexpr unsigned brace = backslash << 1;
    constexpr unsigned pattern = brace << 1;
    // For each byte, the keywords that begin with it in either case (one bit each), and
    // whether it is the "$" of "$'…'" or the backslash of an escape: one look-up passes
    // over all other bytes, and a keyword's letter tries only the keywords it begins.
    static constexpr std::array<unsigned, 256> starts = [] {
        std::array<unsigned, 256> table{};
        for (size_t word = 0; word < std::size(words); ++word) {
            const char first = words[word][0];
            table[size_t(uchar(first))] |= 1u << word;
            table[size_t(uchar(first - 32))] |= 1u << word;
        }
        table[size_t('$')] |= dollar;
        table[size_t('\\')] |= backslash;
        table[size_t('{')] |= brace;
        table[size_t('*')] |= pattern;
        table[size_t('?')] |= pattern;
        table[size_t('[')] |= pattern;
        return table;
    }();
    const auto lower = [](char byte) { return byte >= 'A' && byte <= 'Z' ? char(byte + 32) : byte; };
    const auto skippable = [](char byte) { return byte == '"' || byte == '\'' || byte == '\\'; };
    const char* const bytes = raw.data();
    const qsizetype size = raw.size();
    bool braceTried = false;
    for (qsizetype at = 0; at < size; ++at) {
        unsigned candidates = starts[uchar(bytes[at])];
        if (candidates == 0)
            continue;
        // "$'…'" may spell a keyword in escapes the shell decodes, and \xHH, \uHHHH and
        // \NNN in those printf and echo decode.
        if (candidates & dollar) {
            if (at + 1 < size && bytes[at + 1] == '\'')
                return true;
            continue;
        }
        if (candidates & backslash) {
            const char next = at + 1 < size ? bytes[at + 1] : '\0';
            if (next == 'x' || next == 'u' || next == 'U' || (next >= '0' && next <= '7'))
                return true;
            continue;
        }
        if (candidates & pattern) {
            // The word it stands in, as far as blanks and the shell's operators part it.
            const auto endsWord = [](char byte) {
                return byte == ' ' || byte == '\t' || byte == ';' || byte == '&' || byte == '|' || byte == '(' || byte == ')'
                       || byte == '<' || byte == '>' || byte == '`';
            };
            qsizetype start = at;
            while (start > 0 && !endsWord(bytes[start - 1]))
                --start;
            qsizetype end = at;
            while (end < size && !endsWord(bytes[end]))
                ++end;
            if (ProgramGlobs::mayName(QString::fromLatin1(bytes + start, end - start)))
                return true;
            at = end;
            continue;
        }
        if (candidates & brace) {
            // Any "{" after it reaches the same last "}": one look is enough, and the
            // braces are followed only where they may expand.
            if (!braceTried) {
                braceTried = true;
                const QByteArrayView rest = raw.sliced(at + 1);
                const qsizetype close = rest.lastIndexOf('}');
                if (close > 0 && (rest.first(close).contains(',') || rest.first(close).contains(".."))
                    && historyBraceNames().maySpell(raw))
                    return true;
            }
            continue;
        }
        while (candidates != 0) {
            const int word = std::countr_zero(candidates);
            candidates &= candidates - 1;
            qsizetype next = at + 1;
            bool matched = true;
            for (const char* letter = words[word] + 1; *letter && matched; ++letter) {
                while (next < size && skippable(bytes[next]))
                    ++next;
                matched = next < size && lower(bytes[next]) == *letter;
                ++next;
            }
            if (matched)
                return true;
        }
    }
    return false;
}

bool isOverlongDownload(const QString& command)
{
    if (ProtectionRules::utf8Size(command) <= ProtectionRules::examinedBytes)
        return false;
    const QString plain = ProtectionRules::unquoted(command);
    return plain.contains(u"curl"_s, Qt::CaseInsensitive) || plain.contains(u"wget"_s, Qt::CaseInsensitive);
}

// Whether the command, unquoted, names one of the history keywords.
bool mentionsKeyword(QStringView command)
{
    // Quotes and backslashes only ever get in the way of a keyword; without any, the text
    // is its own unquoted form.
    QString plain;
    QStringView text = command;
    if (command.contains(u'"') || command.contains(u'\'') || command.contains(u'\\')) {
        plain = ProtectionRules::unquoted(command.toString());
        text = plain;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text[i].unicode() | 0x20) {
        case u'c':
            if (hasWordAt(text, i, u"curl"))
                return true;
            break;
        case u'w':
            if (hasWordAt(text, i, u"wget"))
                return true;
            break;
        case u'b':
            if (hasWordAt(text, i, u"base64") || hasWordAt(text, i, u"basenc") || hasWordAt(text, i, u"base32"))
                return true;
            break;
        case u'o':
            if (hasWordAt(text, i, u"openssl") || hasWordAt(text, i, u"osascript"))
                return true;
            break;
        case u'x':
            if (hasWordAt(text, i, u"xxd"))
                return true;
            break;
        case u's':
            if (hasWordAt(text, i, u"security"))
                return true;
            break;
        case u'h':
            if (hasWordAt(text, i, u"http"))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}


} // namespace

ProtectionScanner::ProtectionScanner() : ProtectionScanner(PathRoots::current()) {}

ProtectionScanner::ProtectionScanner(const PathRoots& roots_)
    : roots(roots_),
      startupScanner(roots_),
      shellFiles(defaultShellFiles(roots_)),
      readCrontab(&ProtectionScanner::defaultReadCrontab),
      history{ShellHistoryReader::defaultFiles(roots_)},
      creationDate(&ProtectionScanner::defaultCreationDate)
{
}

QStringList ProtectionScanner::systemShellFiles(const PathRoots& roots)
{
    QStringList paths;
    for (const QString& path : RunPlaces::systemShellFileNames())
        paths.append(roots.system(path));
    return paths;
}

QStringList ProtectionScanner::defaultShellFiles(const PathRoots& roots)
{
    QStringList paths;
    for (const QString& name : RunPlaces::shellFileNames())
        paths.append(roots.home + u'/' + name);
    return paths + systemShellFiles(roots);
}

const QStringList& ProtectionScanner::historyKeywords()
{
    static const QStringList words{u"curl"_s,    u"wget"_s, u"base64"_s,    u"basenc"_s,   u"base32"_s,
                                   u"openssl"_s, u"xxd"_s,  u"osascript"_s, u"security"_s, u"http"_s};
    return words;
}

void ProtectionScanner::sortForDisplay(QList<ProtectionFinding>& findings)
{
    std::stable_sort(findings.begin(), findings.end(), displaysBefore);
}

QString ProtectionScanner::sha256(const QByteArray& bytes)
{
    return Sha256::hex(bytes);
}

ProtectionReport ProtectionScanner::scan(const StartupScanner::DisabledMap& disabled, const TrustTest& isTrusted,
                                         const QSet<QString>& trustedHosts, QStringList* programPaths) const
{
    ProtectionReport report;
    QStringList unreadable = unreadableStartupFolders();
    QHash<QString, SignatureKind> signatures;
    QList<ProtectionFinding> findings;

    const QList<StartupItem> items = startupScanner.scan(disabled);
    for (const StartupItem& item : items) {
        if (programPaths && item.programPath && item.programPath->startsWith(u'/'))
            programPaths->append(*item.programPath);
        if (std::optional<ProtectionFinding> found = finding(item, signatures))
            findings.append(std::move(*found));
    }

    const CrontabRead crontab = readCrontab ? readCrontab() : CrontabRead{};
    if (crontab.timedOut)
        unreadable.append(crontabUnreadableEntry());
    findings.append(cronFindings(crontab.bytes.value_or(QByteArray())));
    findings.append(shellFindings(unreadable));
    findings.append(historyFindings(unreadable, trustedHosts));

    for (ProtectionFinding& found : findings) {
        if (isTrusted && isTrusted(found)) {
            ++report.trustedCount;
            continue;
        }
        report.findings.append(std::move(found));
    }
    sortForDisplay(report.findings);

    report.checkedStartupItems = int(items.size());
    report.checkedCrontab = crontab.bytes.has_value();
    for (const QString& path : shellFiles) {
        if (RootedPaths::exists(RootedPaths::insideRoot(path, roots)))
            report.checkedShellFiles.append(path);
    }
    for (const ShellHistoryReader::File& file : history.files) {
        if (RootedPaths::exists(file.path))
            report.checkedHistoryFiles.append(file.path);
    }
    report.unreadable = unreadable;
    report.related = relatedStartupItems(report.findings);
    return report;
}

QStringList ProtectionScanner::unreadableStartupFolders() const
{
    QStringList unreadable;
    for (const StartupScanner::Folder& folder : startupScanner.folders) {
        if (!QFileInfo(folder.path).isDir())
            continue;
        // Opening the listing tells a folder that may not be listed from an empty one.
        std::error_code error;
        const std::filesystem::directory_iterator listing(folder.path.toStdString(), error);
        if (error)
            unreadable.append(folder.path);
    }
    return unreadable;
}

std::optional<ProtectionFinding> ProtectionScanner::finding(const StartupItem& item,
                                                            QHash<QString, SignatureKind>& cache) const
{
    const std::optional<QByteArray> bytes = RootedPaths::readRegularFile(item.plistPath, StartupScanner::maxPlistBytes);
    if (!bytes) {
        const ProtectionRule rule = isDanglingLink(item.plistPath) ? ProtectionRule::danglingLink
                                                                   : ProtectionRule::unreadable;
        return ProtectionFinding(ProtectionSource::LaunchItem{item}, {rule}, sha256(QByteArray()));
    }
    const QString contentHash = sha256(*bytes);
    if (item.isUnreadable)
        return ProtectionFinding(ProtectionSource::LaunchItem{item}, {ProtectionRule::unreadable}, contentHash);

    SignatureKind signature = SignatureKind::unreadable();
    const QString key = item.programPath.value_or(QString());
    if (const auto cached = cache.constFind(key); cached != cache.constEnd()) {
        signature = *cached;
    } else if (item.programPath) {
        signature = startupScanner.signature ? startupScanner.signature(*item.programPath)
                                             : SignatureKind::unreadable();
        cache.insert(key, signature);
    }
    const QList<ProtectionRule> rules =
        ProtectionRules::evaluate(item, signature, ProtectionRules::fileSystemResolver(roots), roots);
    if (rules.isEmpty())
        return std::nullopt;
    return ProtectionFinding(ProtectionSource::LaunchItem{item}, rules, contentHash);
}

QList<ProtectionFinding> ProtectionScanner::cronFindings(const QByteArray& bytes) const
{
    return lineFindings(bytes, true,
                        [](int line, const QString& text) { return ProtectionSource::CronLine{line, text}; });
}

QList<ProtectionFinding> ProtectionScanner::shellFindings(QStringList& unreadable) const
{
    QList<ProtectionFinding> findings;
    for (const QString& path : shellFiles) {
        const QString file = RootedPaths::insideRoot(path, roots);
        if (!RootedPaths::exists(file))
            continue;
        const std::optional<QByteArray> bytes = RootedPaths::readRegularFile(file, maxShellFileBytes);
        if (!bytes) {
            unreadable.append(path);
            continue;
        }
        findings.append(lineFindings(*bytes, false, [&path](int line, const QString& text) {
            return ProtectionSource::ShellLine{path, line, text};
        }));
    }
    return findings;
}

std::optional<QString> ProtectionScanner::crontabCommand(QStringView line)
{
    return RunPlaces::crontabCommand(line);
}

QList<ProtectionScanner::LineSpan> ProtectionScanner::shellCommandSpans(const QStringList& lines)
{
    QList<LineSpan> spans;
    if (lines.isEmpty())
        return spans;
    // The file as one text, and where each line starts in it.
    QList<qsizetype> starts;
    starts.reserve(lines.size());
    qsizetype size = 0;
    for (const QString& line : lines) {
        starts.append(size);
        size += line.size() + 1;
    }
    QString text;
    text.reserve(size);
    for (const QString& line : lines)
        text += line + u'\n';
    const auto lineAt = [&starts](qsizetype offset) {
        return qsizetype(std::upper_bound(starts.cbegin(), starts.cend(), offset) - starts.cbegin()) - 1;
    };
    qsizetype next = 0;  // the first line not yet in a span
    for (const auto& [start, length] : ShellWords::lineRanges(text)) {
        if (length <= 0)
            continue;
        const qsizetype first = std::max(lineAt(start), next);
        const qsizetype last = lineAt(start + length - 1);
        if (last < first)
            continue;
        for (; next < first; ++next)
            spans.append(LineSpan{next, 1});
        if (!spans.isEmpty() && spans.constLast().first + spans.constLast().count > first)
            spans.last().count = last + 1 - spans.constLast().first;  // shares a line with the one before
        else
            spans.append(LineSpan{first, last + 1 - first});
        next = last + 1;
    }
    for (; next < lines.size(); ++next)
        spans.append(LineSpan{next, 1});
    return spans;
}

QByteArray ProtectionScanner::spanBytes(const QList<QByteArray>& lines, const LineSpan& span)
{
    QByteArray bytes;
    for (qsizetype i = span.first; i < span.first + span.count && i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (i > span.first)
            bytes += '\n';
        bytes += line;
    }
    return bytes;
}

QList<ProtectionFinding> ProtectionScanner::lineFindings(
    const QByteArray& bytes, bool crontab,
    const std::function<ProtectionSource(int, const QString&)>& makeSource) const
{
    QList<ProtectionFinding> findings;
    const QList<QByteArray> lines = ProtectionRemediator::splitLines(bytes);
    QStringList texts;
    texts.reserve(lines.size());
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        texts.append(QString::fromUtf8(line));
    }
    // A crontab line is one command; a shell file's command may span several lines, and
    // is judged, and found, whole, at its first line.
    QList<LineSpan> spans;
    if (crontab) {
        spans.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            spans.append(LineSpan{i, 1});
    } else {
        spans = shellCommandSpans(texts);
    }
    for (const LineSpan& span : std::as_const(spans)) {
        const QStringList spanTexts = texts.mid(span.first, span.count);
        if (std::all_of(spanTexts.cbegin(), spanTexts.cend(), [](const QString& line) { return isSkippable(line); }))
            continue;
        const QString text = spanTexts.join(u'\n');
        // A crontab line's command is judged without its schedule (a line that is no
        // valid entry, whole); it may also run a program from a temporary folder. What
        // runs at every shell start or on every tick is judged by the rules alone: an
        // installer's one-liner, whatever its host, downloads and runs code each time.
        const std::optional<QString> command = crontab ? crontabCommand(text) : std::nullopt;
        QList<ProtectionRule> rules = ProtectionRules::evaluate(command.value_or(text));
        if (command && ProtectionRules::runsFromTemporaryFolder(*command, roots))
            rules.append(ProtectionRule::d4);
        if (rules.isEmpty())
            continue;
        findings.append(ProtectionFinding(makeSource(int(span.first + 1), text), rules, sha256(spanBytes(lines, span))));
    }
    return findings;
}

bool ProtectionScanner::isSkippable(QStringView line)
{
    qsizetype start = 0;
    while (start < line.size() && (line[start] == u' ' || line[start] == u'\t'))
        ++start;
    const QStringView rest = line.mid(start);
    return rest.isEmpty() || rest.startsWith(u'#') || rest.startsWith(u": # disabled by Brimvel "_s);
}

bool ProtectionScanner::hasHistoryKeyword(QStringView command)
{
    if (mentionsKeyword(command))
        return true;
    // A name spelt in the escapes printf and echo decode is tested as they decode it.
    if (PrintedText::spellsByCode(command) && mentionsKeyword(PrintedText::echoEscapesDecoded(command)))
        return true;
    // A name spelt by braces ("{cu,}rl") is tested as they expand, one spelt by a pattern
    // ("c?rl") as the names it matches.
    if (BraceExpansion::mayExpand(command) && historyBraceNames().maySpell(command)
        && mentionsKeyword(BraceExpansion::spelledOut(ProtectionRules::unquoted(command.toString()))))
        return true;
    if (ProgramGlobs::mayName(command))
        return true;
    // A name spelt in "$'…'" escapes is tested as the shell decodes it.
    if (!command.contains(u"$'"))
        return false;
    QStringList words;
    ShellWords::forEachCommand(command, [&words](const ShellWords::Command& each) {
        for (const ShellWords::Word& word : each.words)
            words.append(word.text);
        return true;
    });
    return mentionsKeyword(words.join(u' '));
}

QList<ProtectionRule> ProtectionScanner::historyRules(const QString& command, const QSet<QString>& trustedHosts,
                                                      bool longDownloadIsD2)
{
    // An installer's one-liner loses its download rule; an overlong download, which the
    // allowlist never admits, counts as one when asked.
    QList<ProtectionRule> rules = ProtectionRules::evaluate(
        command, [&trustedHosts](const QString& line) { return InstallerAllowlist::allows(line, trustedHosts); });
    if (longDownloadIsD2 && !rules.contains(ProtectionRule::d2) && isOverlongDownload(command))
        rules.prepend(ProtectionRule::d2);
    return rules;
}

QList<ProtectionFinding> ProtectionScanner::historyFindings(QStringList& unreadable,
                                                            const QSet<QString>& trustedHosts) const
{
    const QDateTime now = history.now ? history.now() : QDateTime::currentDateTimeUtc();

    // One group per command of a file, in first-appearance order; the most recent
    // occurrence is the last one read. Commands are grouped by their bytes as they are
    // read (each distinct command is decoded once), then by their text, so bytes that
    // decode to the same text are one command.
    struct Group {
        QString text;
        bool keyword = false;
        int occurrences = 0;
        qsizetype lastIndex = 0;
        std::optional<double> lastEpoch;
    };
    struct FileGroups {
        ShellHistoryReader::File file;
        std::optional<qsizetype> count;
        QList<Group> groups;
    };
    QList<FileGroups> files;
    QList<Group> current;
    QHash<QByteArray, qsizetype> groupOf;  // command bytes -> index in `current`

    history.visit(
        unreadable, mayHaveHistoryKeyword,
        [&](const ShellHistoryReader::File&, qsizetype index, QByteArrayView command, std::optional<double> epoch) {
            auto found = groupOf.constFind(QByteArray::fromRawData(command.data(), command.size()));
            if (found == groupOf.constEnd()) {
                found = groupOf.insert(command.toByteArray(), current.size());
                Group group;
                group.text = QString::fromUtf8(command);
                group.keyword = hasHistoryKeyword(group.text);
                current.append(std::move(group));
            }
            Group& group = current[*found];
            ++group.occurrences;
            group.lastIndex = index;
            group.lastEpoch = epoch;
        },
        [&](const ShellHistoryReader::File& file, std::optional<qsizetype> count) {
            if (count) {
                QList<Group> merged;
                QHash<QString, qsizetype> byText;
                for (Group& group : current) {
                    if (!group.keyword)
                        continue;
                    const QString key = canonical(group.text);
                    const auto same = byText.constFind(key);
                    if (same == byText.constEnd()) {
                        byText.insert(key, merged.size());
                        merged.append(std::move(group));
                        continue;
                    }
                    Group& into = merged[*same];
                    into.occurrences += group.occurrences;
                    if (group.lastIndex > into.lastIndex) {
                        into.lastIndex = group.lastIndex;
                        into.lastEpoch = group.lastEpoch;
                    }
                }
                files.append(FileGroups{file, count, std::move(merged)});
            }
            current.clear();
            groupOf.clear();
        });

    QList<ProtectionFinding> findings;
    for (const FileGroups& file : std::as_const(files)) {
        for (const Group& group : file.groups) {
            const QList<ProtectionRule> rules = historyRules(group.text, trustedHosts, true);
            if (rules.isEmpty())
                continue;
            ProtectionSource::HistoryCommand source;
            source.path = file.file.path;
            source.shell = file.file.shell;
            source.date = ShellHistoryReader::dateOf(group.lastEpoch, now);
            source.positionFromEnd = int(*file.count - group.lastIndex);
            source.text = group.text;
            source.occurrences = group.occurrences;
            findings.append(
                ProtectionFinding(source, rules, ProtectionFinding::historyHash(file.file.path, group.text)));
        }
    }
    return findings;
}

QMap<QString, QStringList> ProtectionScanner::relatedStartupItems(const QList<ProtectionFinding>& findings) const
{
    struct Candidate {
        QString id;
        std::optional<QDateTime> created;
    };
    QList<Candidate> candidates;
    for (const ProtectionFinding& found : findings) {
        if (const auto* launch = found.source().as<ProtectionSource::LaunchItem>())
            candidates.append({found.id(), creationDate ? creationDate(launch->item.plistPath) : std::nullopt});
    }
    QMap<QString, QStringList> related;
    if (candidates.isEmpty())
        return related;
    for (const ProtectionFinding& found : findings) {
        const auto* command = found.source().as<ProtectionSource::HistoryCommand>();
        if (!command || !command->date)
            continue;
        const QDateTime start = *command->date;
        const QDateTime end = start.addSecs(3600);
        QStringList ids;
        for (const Candidate& candidate : std::as_const(candidates)) {
            if (candidate.created && *candidate.created >= start && *candidate.created <= end)
                ids.append(candidate.id);
        }
        if (!ids.isEmpty())
            related.insert(found.id(), ids);
    }
    return related;
}

StartupScanner::DisabledMap ProtectionScanner::readDisabled(
    const std::function<QString(const QString&)>& printDisabled, quint32 uid)
{
    const StartupScanner::LabelStates user =
        StartupScanner::parseDisabled(printDisabled(u"gui/"_s + QString::number(uid)));
    const StartupScanner::LabelStates system = StartupScanner::parseDisabled(printDisabled(u"system"_s));
    return {{StartupGroup::yourAccount, user}, {StartupGroup::allUsers, user}, {StartupGroup::system, system}};
}

CrontabRead ProtectionScanner::crontabFrom(const ToolResult& result)
{
    if (!result.status)
        return CrontabRead{};
    if (*result.status == 0)
        return CrontabRead{result.stdout, false};
    if (result.stderr.contains("no crontab for"))
        return CrontabRead{QByteArray(""), false};
    return CrontabRead{};
}

CrontabRead ProtectionScanner::defaultReadCrontab()
{
    const auto started = std::chrono::steady_clock::now();
    const ToolResult result =
        ProcessToolRunner::runBlocking(u"/usr/bin/crontab"_s, {u"-l"_s}, QByteArray(), crontabTimeLimit);
    CrontabRead read = crontabFrom(result);
    // A run without a status that lasted the whole limit was killed there.
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!result.status && took >= crontabTimeLimit)
        read.timedOut = true;
    return read;
}

std::optional<QDateTime> ProtectionScanner::defaultCreationDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QDateTime date = info.birthTime();
    if (!date.isValid())
        date = info.lastModified();
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}
