/*
 * Renders an operation as one shell line, unwrapping an "sh -c" script instead of quoting it
 * again.
 */
#include "shared/OptimizeOperation.h"

#include "shared/ShellQuote.h"

QString OptimizeOperation::shellCommand() const
{
    if (command == QLatin1StringView("/bin/sh") && arguments.size() >= 2
        && arguments.constFirst() == QLatin1StringView("-c"))
        return arguments.at(1);
    if (arguments.isEmpty())
        return command;
    return command + u' ' + ShellQuote::join(arguments);
}
