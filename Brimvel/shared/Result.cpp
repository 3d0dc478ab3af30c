/*
 * Pairs an errno value with Qt's system text for it.
 */
#include "shared/Result.h"

#include <QtGlobal>

SystemError SystemError::fromErrno(int code)
{
    return SystemError{code, qt_error_string(code)};
}
