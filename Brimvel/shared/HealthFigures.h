#pragma once

#include <QtGlobal>

// What a room that removes things reads for the health score it records, and tells after a
// removal: the start-up volume's free share and the safe junk of the last home scan. The
// Home room's junk core gives both; the window hands it to the rooms it builds.
class HealthFigures {
public:
    virtual ~HealthFigures() = default;

    // The start-up volume's free share, in percent (0 before the disk is read).
    virtual double diskFreePercent() const = 0;
    // The safe pile of the last home scan, in bytes, each file counted once.
    virtual quint64 safeJunkBytes() const = 0;
    // Reads the start-up volume's used and free bytes again.
    virtual void refreshDisk() = 0;
};
