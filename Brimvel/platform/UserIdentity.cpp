#include "platform/UserIdentity.h"

#include <unistd.h>

namespace UserIdentity {

quint32 realUserID()
{
    return quint32(::getuid());
}

} // namespace UserIdentity
