#pragma once

#include <QDateTime>
#include <QStringList>

#include <optional>

// The settings the junk-cleaning core reads and writes, so that the core runs against
// any settings store: the protected paths and whether removals wait for them, the last
// scan's junk total and date, whether the first scan has happened, and whether to empty
// the Trash after cleaning.
class CleanSettings {
public:
    virtual ~CleanSettings() = default;

    virtual QStringList whitelist() const = 0;
    // The protected paths as the store holds them now, read again, so that a removal
    // honours a path another instance protected since they were last read; nothing when
    // the store could not be read just then, or when that reading holds removals (another
    // instance set the file aside: protectedRemovalHold() says so now), and the removal holds.
    virtual std::optional<QStringList> protectedPathsNow() { return whitelist(); }
    // While the protected paths may lack some the user had set (the settings file could
    // not be read, and the user has not dismissed the notice yet): the sentence a held
    // removal shows. Removals wait until then.
    virtual std::optional<QString> protectedRemovalHold() const = 0;

    virtual quint64 lastScanJunkBytes() const = 0;
    // Stored as a signed integer; values beyond its range are stored as its largest.
    virtual void setLastScanJunkBytes(quint64 bytes) = 0;

    virtual std::optional<QDateTime> lastScanDate() const = 0;
    // No date removes the stored one.
    virtual void setLastScanDate(const std::optional<QDateTime>& date) = 0;

    virtual bool didFirstScan() const = 0;
    virtual void setDidFirstScan(bool done) = 0;

    virtual bool emptyTrashAfterClean() const = 0;
};
