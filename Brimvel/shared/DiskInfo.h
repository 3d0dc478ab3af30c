#pragma once

#include <QtGlobal>

// The start-up volume's capacity, in bytes.
struct DiskInfo {
    quint64 total = 0;
    quint64 free = 0;  // available for important use, as the system reports it

    bool operator==(const DiskInfo&) const = default;
};
