/*
 * Turns an errno value into a Failure with the system's text.
 */
#include "platform/Fallible.h"

#include <QtCore/qlogging.h>

Failure Failure::fromErrno(int code)
{
    return Failure{systemDomain(), code, qt_error_string(code)};
}
