/*
 * Builds the list of maintenance operations as plain data: a program, its arguments and whether it
 * needs administrator rights; nothing is run here. Two operations share one DNS shell line, and
 * another gets a line built from the home folder. The tool lookup recognises the DNS line by
 * comparing text with the same constant the list uses, so both must keep using it.
 */
#include "maintenance/SystemOptimizer.h"

#include "platform/PathRoots.h"
#include "platform/UserIdentity.h"
#include "shared/ShellQuote.h"

#include <QCoreApplication>

namespace SystemOptimizer {

namespace {

const QString shell = QStringLiteral("/bin/sh");
// The semicolon lets killall run whatever dscacheutil returned, so the exit status of the whole
// line is that of killall. A program added here must also be added to requiredTools().
const QString flushDNSLine = QStringLiteral("dscacheutil -flushcache; killall -HUP mDNSResponder");
const QString lsregister = QStringLiteral(
    "/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/LaunchServices.framework/Versions/A/"
    "Support/lsregister");

QString tr(const char* text)
{
    return QCoreApplication::translate("SystemOptimizer", text);
}

OptimizeOperation operation(const QString& name, const QString& description, const QString& command,
                            const QStringList& arguments, bool requiresAuth)
{
    OptimizeOperation entry;
    // A new id on each call means that entries from two calls never share one, even for the same
    // operation; the name is what stays the same between lists.
    entry.id = QUuid::createUuid();
    entry.name = name;
    entry.description = description;
    entry.command = command;
    entry.arguments = arguments;
    entry.requiresAuth = requiresAuth;
    entry.isSelected = false;
    entry.status = OperationStatus::idle();
    return entry;
}

} // namespace

QList<OptimizeOperation> availableOperations()
{
    return availableOperations(PathRoots::current().home, UserIdentity::realUserID());
}

// When no index file matches, sh hands the pattern on unchanged and rm -f ignores the missing
// file, so the mail line still succeeds. The backslash keeps "Envelope Index" one word, and the
// final star also takes names that go on after it, such as "Envelope Index-wal".
QList<OptimizeOperation> availableOperations(const QString& homePath, quint32 uid)
{
    // The home folder enters the shell line quoted, so a blank, a quote or "$(…)" in
    // it stays part of the path; the glob stays outside the quotes for the shell.
    const QString mailLine = QStringLiteral("rm -f ") + ShellQuote::quote(homePath)
                             + QStringLiteral("/Library/Mail/V*/MailData/Envelope\\ Index*");
    // Names are left untranslated because operations are picked by name, while descriptions are
    // translated for display. Outside the shell lines each argument is a list entry of its own and
    // needs no quoting; the user id is passed as decimal text, 501 as "501".
    return {
        operation(QStringLiteral("Flush DNS Cache"), tr("Clear the local DNS resolver cache to fix stale lookups"),
                  shell, {QStringLiteral("-c"), flushDNSLine}, true),
        operation(QStringLiteral("Free Purgeable Memory"), tr("Force the system to reclaim inactive memory pages"),
                  QStringLiteral("/usr/sbin/purge"), {}, true),
        operation(QStringLiteral("Clear Font Cache"), tr("Remove cached font data to fix rendering issues"),
                  QStringLiteral("/usr/bin/atsutil"), {QStringLiteral("databases"), QStringLiteral("-remove")}, true),
        operation(QStringLiteral("Rebuild Spotlight Index"), tr("Re-index the root volume for faster search results"),
                  QStringLiteral("/usr/bin/mdutil"), {QStringLiteral("-E"), QStringLiteral("/")}, true),
        operation(QStringLiteral("Rebuild Launch Services DB"),
                  tr("Fix duplicate \"Open With\" entries and broken app associations"), lsregister,
                  {QStringLiteral("-kill"), QStringLiteral("-r"), QStringLiteral("-domain"), QStringLiteral("local"),
                   QStringLiteral("-domain"), QStringLiteral("system"), QStringLiteral("-domain"),
                   QStringLiteral("user")},
                  false),
        operation(QStringLiteral("Rebuild Mail Index"), tr("Delete and rebuild Mail.app envelope index for faster search"),
                  shell, {QStringLiteral("-c"), mailLine}, false),
        operation(QStringLiteral("Repair Disk Permissions"), tr("Reset home folder permissions and ACLs on the boot volume"),
                  QStringLiteral("/usr/sbin/diskutil"),
                  {QStringLiteral("resetUserPermissions"), QStringLiteral("/"), QString::number(uid)}, true),
        operation(QStringLiteral("Reset Network Settings"),
                  tr("Flush DNS and restart mDNSResponder. Does not forget Wi-Fi networks"), shell,
                  {QStringLiteral("-c"), flushDNSLine}, true),
    };
}

QStringList requiredTools(const OptimizeOperation& operation)
{
    // An operation that starts its program directly needs just that program, so "Free Purgeable
    // Memory" gives /usr/sbin/purge.
    if (operation.command != shell)
        return {operation.command};
    // The size test guards at(1), where the line after "-c" sits. Both DNS operations match and
    // give two tools; the mail line does not and falls through to the shell itself.
    if (operation.arguments.size() >= 2 && operation.arguments.at(1) == flushDNSLine)
        return {QStringLiteral("/usr/bin/dscacheutil"), QStringLiteral("/usr/bin/killall")};
    return {shell};
}

} // namespace SystemOptimizer
