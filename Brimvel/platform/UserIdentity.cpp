/*
 * Answers for the real user, not the effective one: both functions start from getuid, so they
 * describe the same user.
 */
#include "platform/UserIdentity.h"

#include <pwd.h>
#include <unistd.h>

namespace UserIdentity {

quint32 realUserID()
{
    return quint32(::getuid());
}

QString loginShellPath()
{
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_shell == nullptr)
        return QString();
    return QString::fromLocal8Bit(entry->pw_shell);
}

} // namespace UserIdentity
