/*
 * Turns a startup item into launchctl argument lists, joins those into shell text, and reads back
 * the marker lines that root's checks print. disable() and enable() fix the order of the commands;
 * shellLine() quotes and joins them, and rootLine() and turningOnLine() put a check before the
 * result. After such a line has run, notRootsAlone() and notCheckedWhole() search its output for
 * their markers. No function here keeps state or starts a process.
 */
#include "shared/StartupCommands.h"

#include "platform/PathBytes.h"
#include "shared/PrivilegedBatch.h"
#include "shared/ShellQuote.h"
#include "shared/StartupItem.h"

#include <QCoreApplication>

namespace StartupCommands {

QString domain(StartupGroup group, quint32 uid)
{
    // The uid is ignored here: there is one system domain, while each logged-in user has a gui
    // domain.
    if (group == StartupGroup::system)
        return QStringLiteral("system");
    return QStringLiteral("gui/") + QString::number(uid);
}

QStringList bootout(const StartupItem& item, quint32 uid)
{
    return {QStringLiteral("bootout"), domain(item.group, uid), item.plistPath};
}

QList<QStringList> disable(const StartupItem& item, quint32 uid)
{
    // bootout affects only the running session, while disable is remembered across logins and
    // restarts, so both are needed. Callers counting a tolerant index find bootout at 0 and
    // disable at 1.
    return {
        bootout(item, uid),
        {QStringLiteral("disable"), domain(item.group, uid) + u'/' + item.label},
    };
}

QList<QStringList> enable(const StartupItem& item, quint32 uid)
{
    const QString target = domain(item.group, uid);
    // enable has to come first: launchd refuses to bootstrap a service that is still marked
    // disabled.
    return {
        {QStringLiteral("enable"), target + u'/' + item.label},
        {QStringLiteral("bootstrap"), target, item.plistPath},
    };
}

QString shellLine(const QList<QStringList>& commands, qsizetype tolerantIndex)
{
    QStringList lines;
    lines.reserve(commands.size());
    for (qsizetype index = 0; index < commands.size(); ++index) {
        // " || true" is added after quoting, so the shell sees an operator and not two more
        // arguments. With tolerantIndex 0, a disable() list becomes: '/bin/launchctl' 'bootout'
        // 'gui/501' '/a.plist' || true; '/bin/launchctl' 'disable' 'gui/501/a'.
        QString line = ShellQuote::join(QStringList{launchctl} + commands.at(index));
        if (index == tolerantIndex)
            line += QStringLiteral(" || true");
        lines.append(line);
    }
    return lines.join(QStringLiteral("; "));
}

QString rootLine(const QList<QStringList>& commands, qsizetype tolerantIndex, const QString& plistPath)
{
    // The braces make the check govern every command. In "check && a; b" the shell would still run
    // b after a failed check. An empty list would give "{ ; }", a syntax error, hence the rule of
    // one command at least.
    return PrivilegedBatch::rootsAloneCheck(plistPath, PrivilegedBatch::notRootsMarker()) + QStringLiteral(" && { ")
           + shellLine(commands, tolerantIndex) + QStringLiteral("; }");
}

QString turningOnLine(const QString& helper, const QList<QStringList>& commands, qsizetype tolerantIndex,
                      const QString& plistPath)
{
    // Grouped in braces for the same reason as in rootLine(): no command may slip past a failed
    // check.
    return PrivilegedBatch::trustedHelperLine(helper, {QStringLiteral("check-launch-item"), QStringLiteral("--plist"),
                                                       plistPath})
           + QStringLiteral(" && { ") + shellLine(commands, tolerantIndex) + QStringLiteral("; }");
}

std::optional<QString> notRootsAlone(const QString& output)
{
    const QString marker = PrivilegedBatch::notRootsMarker();
    for (const QString& line : output.split(u'\n')) {
        if (!line.startsWith(marker))
            continue;
        // "brimvel-not-roots", "brimvel-not-roots plist" or "brimvel-not-roots <role> <hex>".
        const QStringList words = line.mid(marker.size()).split(u' ', Qt::SkipEmptyParts);
        // A bare marker leaves no words and "plist" leaves one; both mean the property list
        // itself. The result is then present but empty, so callers must test the optional, not the
        // text.
        if (words.size() < 2)
            return QString();
        // The path travels as hex, so blanks or line ends in it cannot upset the splitting:
        // "2f62696e" becomes "/bin".
        return PathBytes::text(QByteArray::fromHex(words.at(1).toLatin1()));
    }
    return std::nullopt;
}

QString unreadableMarker()
{
    return QStringLiteral("brimvel-unreadable");
}

std::optional<QString> notCheckedWhole(const QString& output)
{
    // Each kind of part the helper names, with the number of its words (paths and names, in bytes).
    struct Part {
        const char* kind;
        qsizetype words;
        const char* text;
    };
    // QT_TRANSLATE_NOOP only marks the sentences for translation; the look-up happens at each
    // call, so a static table does not freeze the language.
    static const Part parts[] = {
        {"key", 1, QT_TRANSLATE_NOOP("StartupCommands", "the key “%1” of its property list")},
        {"variable", 1, QT_TRANSLATE_NOOP("StartupCommands", "the variable %1")},
        {"shell", 1, QT_TRANSLATE_NOOP("StartupCommands", "“%1” in its shell code")},
        {"option", 2, QT_TRANSLATE_NOOP("StartupCommands", "the option %2 of %1")},
        {"program", 1, QT_TRANSLATE_NOOP("StartupCommands", "what %1 runs")},
        {"loader", 1, QT_TRANSLATE_NOOP("StartupCommands", "the libraries %1 loads")},
        {"format", 1, QT_TRANSLATE_NOOP("StartupCommands", "%1, a kind of program it does not read")},
        {"input", 1, QT_TRANSLATE_NOOP("StartupCommands", "the code %1 reads from its input")},
        {"script", 1, QT_TRANSLATE_NOOP("StartupCommands", "the words of %1")},
        {"code", 1, QT_TRANSLATE_NOOP("StartupCommands", "the code handed to %1")},
        {"mounts", 0, QT_TRANSLATE_NOOP("StartupCommands", "the folders where users may mount disks")},
        {"size", 0, QT_TRANSLATE_NOOP("StartupCommands", "more than it reads of one item")},
    };
    const QString marker = QStringLiteral("brimvel-unchecked ");
    for (const QString& line : output.split(u'\n')) {
        if (!line.startsWith(marker))
            continue;
        QStringList words = line.mid(marker.size()).split(u' ', Qt::SkipEmptyParts);
        const QString kind = words.isEmpty() ? QString() : words.takeFirst();
        for (const Part& part : parts) {
            // The word count must match too, which keeps word(0) and word(1) within the list. An
            // "option" with one word falls through to the general sentence below.
            if (kind != QLatin1StringView(part.kind) || words.size() != part.words)
                continue;
            const QString text = QCoreApplication::translate("StartupCommands", part.text);
            // Example: "option 2f62696e2f7368 2d63" decodes to "/bin/sh" and "-c" and reads "the
            // option -c of /bin/sh".
            const auto word = [&words](qsizetype index) { return PathBytes::text(QByteArray::fromHex(words.at(index).toLatin1())); };
            // Both words at once: neither is read for the other's place holder.
            return words.isEmpty() ? text : words.size() == 1 ? text.arg(word(0)) : text.arg(word(0), word(1));
        }
        // A marker that fits no table row must still give a result, since an absent one would tell
        // the caller that nothing was left unchecked.
        return QCoreApplication::translate("StartupCommands", "a part it does not read");
    }
    return std::nullopt;
}

QString cancelledText()
{
    return QCoreApplication::translate("StartupCommands", "Cancelled");
}

QString launchctlMissingText()
{
    return QCoreApplication::translate("StartupCommands",
                                       "launchctl isn't available on this computer, so nothing was changed.");
}

} // namespace StartupCommands
