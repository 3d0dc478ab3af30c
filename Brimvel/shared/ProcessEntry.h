#pragma once

#include <QString>

// One row of the top-processes list, identified by `id` (the process id). Equality
// covers all four fields, so a new reading of the same process is a different value.
struct ProcessEntry {
    qint32 id = 0;
    QString name;        // the command name
    double cpu = 0.0;    // percent, as the process table reports it
    quint64 memory = 0;  // resident bytes

    bool operator==(const ProcessEntry&) const = default;
};
