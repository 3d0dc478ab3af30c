#pragma once

#include "platform/Fallible.h"
#include "shared/PrivilegedRunning.h"

#include <ostream>

#include <gtest/gtest.h>

// Readable failure messages for the runner records (found by argument-dependent lookup,
// so they live in the records' own namespace).
inline void PrintTo(const CommandResult& value, std::ostream* out)
{
    *out << "(" << value.exitCode << ", " << testing::PrintToString(value.output.toStdString()) << ", "
         << testing::PrintToString(value.error.toStdString()) << ")";
}

inline void PrintTo(const Failure& value, std::ostream* out)
{
    *out << value.domain.toStdString() << " " << value.code << ": " << value.localizedDescription.toStdString();
}

// A batch's results, or why it did not run.
inline void PrintTo(const Fallible<QList<CommandResult>>& value, std::ostream* out)
{
    if (!value)
        PrintTo(value.error(), out);
    else
        *out << testing::PrintToString(value.value());
}
