/*
 * Detects whether zsh or bash saves each command to history at once, and if not, appends a setting
 * to a start-up file. Detection splits the decoded text into trimmed lines and tests each by
 * shell; writing works on the raw bytes, so text that is not valid UTF-8 survives. turnOn runs in
 * a fixed order: choose the file, resolve a link, read, check it can be written, back up, read
 * again, replace. Each early exit before the replacement leaves the start-up file as it was, and
 * the backup holds exactly the bytes that get replaced.
 */
#include "protection/scan/InstantHistory.h"

#include "platform/FileReplacement.h"
#include "platform/PathRoots.h"
#include "platform/SafeRemoval.h"
#include "protection/core/ProtectionRemediator.h"
#include "shared/Regex.h"
#include "shared/RootedPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <utility>

namespace {

using namespace Qt::StringLiterals;

// The largest start-up file that is read or rewritten.
constexpr qint64 maxFileBytes = 16 << 20;

const QString comment = u"# Added by Brimvel: save each command to history right away"_s;

QStringList readNames(LoginShell shell)
{
    if (shell == LoginShell::zsh)
        return {u".zshenv"_s, u".zprofile"_s, u".zshrc"_s, u".zlogin"_s};
    return {u".bash_profile"_s, u".bashrc"_s, u".bash_login"_s, u".profile"_s};
}

// Candidates in the order a bash login shell looks for them. It reads only the first that exists,
// so turnOn must take that one: creating .bash_profile beside an existing .profile would stop
// .profile from being read.
QStringList writeNames(LoginShell shell)
{
    if (shell == LoginShell::zsh)
        return {u".zshrc"_s};
    return {u".bash_profile"_s, u".bash_login"_s, u".profile"_s};
}

bool isNewline(QChar character)
{
    // Covers LF, VT, FF and CR as one range, then NEL and the Unicode line and paragraph
    // separators. CRLF counts as two ends; linesOf drops the empty run between them.
    const char16_t unit = character.unicode();
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

QString trimmedBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start).toString();
}

// Non-empty lines, each trimmed of blanks.
QStringList linesOf(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the last character so that a final line without a newline is still added.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isNewline(text[i])) {
            if (i > start)
                lines.append(trimmedBlanks(QStringView(text).mid(start, i - start)));
            start = i + 1;
        }
    }
    return lines;
}

// Splits the line at ; & and | so that a setopt after another command is found: "true && setopt
// SHARE_HISTORY" gives "true", an empty piece that is skipped, and the setopt. Quotes are not
// interpreted.
bool zshLineTurnsOn(const QString& line)
{
    static const QSet<QString> options{u"incappendhistory"_s, u"incappendhistorytime"_s, u"sharehistory"_s};
    QString command;
    QStringList commands;
    for (const QChar character : line) {
        if (character == u';' || character == u'&' || character == u'|')
            commands.append(std::exchange(command, QString()));
        else
            command += character;
    }
    commands.append(command);
    for (const QString& text : std::as_const(commands)) {
        const QStringList words = text.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        if (words.constFirst() == u"setopt"_s) {
            for (qsizetype i = 1; i < words.size(); ++i) {
                // A word starting with # begins a trailing comment, so option names after it don't
                // count.
                if (words.at(i).startsWith(u'#'))
                    break;
                // zsh ignores case and underscores in option names: INC_APPEND_HISTORY becomes
                // incappendhistory and matches, while NO_SHARE_HISTORY becomes nosharehistory and
                // does not.
                if (options.contains(words.at(i).toLower().remove(u'_')))
                    return true;
            }
        } else if (words.constFirst() == u"source"_s || words.constFirst() == u"."_s) {
            if (text.contains(u"oh-my-zsh.sh"_s))
                return true;
        }
    }
    return false;
}

// Must keep matching the bash line settingLine makes, or isOn would miss the block turnOn added.
// The closing word boundary accepts "history -a$" but not "history -an".
bool bashLineTurnsOn(const QString& line)
{
    static const Regex pattern(uR"re(^(export\s+|declare\s+-x\s+)?PROMPT_COMMAND\+?=.*history\s+-a\b)re"_s);
    return pattern.contains(line);
}

} // namespace

QString InstantHistoryError::description() const
{
    switch (kind) {
    case Case::backupFailed:
        return u"Brimvel couldn't copy "_s + name + u" to the Trash first; nothing was added"_s;
    case Case::unreadable:
        return name + u" exists but Brimvel can't read it; nothing was added"_s;
    case Case::readOnly:
        return name + u" or its folder is read-only; nothing was added"_s;
    case Case::danglingLink:
        return name + u" is a link to a file that doesn't exist; nothing was added"_s;
    case Case::changedWhileWorking:
        return name + u" changed while Brimvel was working; nothing was added"_s;
    case Case::writeFailed:
        return u"Brimvel couldn't write "_s + name + u"; nothing was added"_s;
    }
    // The switch has no default, so a Case added without a message of its own ends here with an
    // empty text.
    return {};
}

LoginShell InstantHistory::shell(const QString& shellPath)
{
    const QString name = shellPath.section(u'/', -1);
    if (name == u"zsh"_s)
        return LoginShell::zsh;
    if (name == u"bash"_s)
        return LoginShell::bash;
    return LoginShell::other;
}

QString InstantHistory::settingLine(LoginShell shell)
{
    if (shell == LoginShell::zsh)
        return u"setopt INC_APPEND_HISTORY"_s;
    // Keeps a command that was already set: with PROMPT_COMMAND holding "foo" the result is
    // "history -a; foo", and with it unset or empty just "history -a", with no stray semicolon.
    if (shell == LoginShell::bash)
        return u"PROMPT_COMMAND=\"history -a${PROMPT_COMMAND:+; $PROMPT_COMMAND}\""_s;
    return {};
}

std::optional<QString> InstantHistory::readFile(const QString& path)
{
    const std::optional<QByteArray> bytes = RootedPaths::readRegularFile(path, maxFileBytes);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

bool InstantHistory::isOn(LoginShell shell, const QString& home, const Reader& read)
{
    // Reported as on because there is no setting to add for such a shell.
    if (shell == LoginShell::other)
        return true;
    for (const QString& name : readNames(shell)) {
        const std::optional<QString> text = read(home + u'/' + name);
        if (!text)
            continue;
        for (const QString& line : linesOf(*text)) {
            if (line.startsWith(u'#'))
                continue;
            if (shell == LoginShell::zsh ? zshLineTurnsOn(line) : bashLineTurnsOn(line))
                return true;
        }
    }
    return false;
}

std::optional<InstantHistoryError> InstantHistory::turnOn(LoginShell shell, const QString& home,
                                                          const QDateTime& now, const QTimeZone& timeZone,
                                                          const Backup& backup)
{
    using Case = InstantHistoryError::Case;
    if (shell == LoginShell::other || isOn(shell, home, readFile))
        return std::nullopt;

    const QStringList names = writeNames(shell);
    QString name = names.constFirst();
    for (const QString& candidate : names) {
        const QString path = home + u'/' + candidate;
        // The link test also selects a link whose target is gone, so that it is reported as
        // danglingLink below.
        if (RootedPaths::exists(path) || RootedPaths::isSymbolicLink(path)) {
            name = candidate;
            break;
        }
    }
    const auto failed = [&name](Case kind) { return InstantHistoryError{kind, name}; };

    const QByteArray block = (comment + u'\n' + settingLine(shell) + u'\n').toUtf8();
    const QString path = home + u'/' + name;
    const bool isLink = RootedPaths::isSymbolicLink(path);
    QString resolved = path;
    if (isLink) {
        // Work goes to the link's target so the link itself stays in place; the result is empty
        // when the target doesn't exist.
        resolved = QFileInfo(path).canonicalFilePath();
        if (resolved.isEmpty())
            return failed(Case::danglingLink);
    }

    if (!RootedPaths::exists(resolved)) {
        if (!FileReplacement::isWritable(QFileInfo(resolved).path()))
            return failed(Case::readOnly);
        QFile file(resolved);
        // NewOnly makes the open fail if the file has appeared since the check above, so its
        // content is not overwritten. It also means the removal below only concerns a file created
        // here.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return failed(Case::writeFailed);
        const bool ok = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther)
                        && file.write(block) == block.size() && file.flush();
        file.close();
        if (!ok) {
            QFile::remove(resolved);
            return failed(Case::writeFailed);
        }
        return std::nullopt;
    }

    const std::optional<QByteArray> original = RootedPaths::readRegularFile(resolved, maxFileBytes);
    if (!original)
        return failed(Case::unreadable);
    const QString setting = settingLine(shell);
    // isOn recognises this line too, so a match here means it arrived after that check; stopping
    // avoids a second block.
    for (const QString& line : linesOf(QString::fromUtf8(*original))) {
        if (line == setting)
            return std::nullopt;
    }
    // Comes before the backup so that a read-only file doesn't leave a needless copy in the Trash.
    if (!ProtectionRemediator::ensureWritable(resolved, path))
        return failed(Case::readOnly);
    // Drops the leading dot, so the copy of ".zshrc" is named "zshrc (Brimvel backup …)" and isn't
    // hidden.
    const QString backupName =
        name.mid(1) + u" (Brimvel backup "_s + ProtectionRemediator::stamp(now, timeZone) + u')';
    if (!backup || !backup(*original, backupName))
        return failed(Case::backupFailed);
    // The file may have changed during the backup. Going on only when the bytes are equal keeps
    // the backup a true copy of what is replaced, and this second reading is what replaceContents
    // is given to compare with.
    const std::optional<FileReplacement::Content> again = FileReplacement::read(resolved, maxFileBytes);
    if (!again || again->bytes != *original)
        return failed(Case::changedWhileWorking);
    QByteArray content = *original;
    // Without this, a last line lacking its newline would run into the block's comment. An empty
    // file needs none.
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    content += block;
    // Only while the file is still what was read: a line appended meanwhile stays.
    const Removal<FileReplacement::Outcome> replaced =
        ProtectionRemediator::replaceContents(resolved, content, *again, path);
    if (!replaced)
        return failed(Case::writeFailed);
    if (replaced.value() == FileReplacement::Outcome::changed)
        return failed(Case::changedWhileWorking);
    return std::nullopt;
}

InstantHistory::Backup InstantHistory::defaultBackup()
{
    // The start-up files of the history setting are the home folder's: a restore from the
    // Trash puts the backup there.
    return [](const QByteArray& bytes, const QString& name) {
        // Reduces the result to success or failure; turnOn reports false as backupFailed and
        // leaves the file alone.
        return bool(ProtectionRemediator::backUp(bytes, name, SystemSafeRemover::shared(),
                                                 ProtectionRemediator::defaultStagingParent(),
                                                 PathRoots::current().home));
    };
}
