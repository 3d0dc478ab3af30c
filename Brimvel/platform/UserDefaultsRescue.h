#pragma once

// What the settings' key-value side (UserDefaults.cpp) and their reading of the file with the
// rescue of one that cannot be read (UserDefaultsRescue.cpp: the set-aside record, the last
// good copy and their notices' words) share. Only those two include it.

#include "platform/FileIdentity.h"
#include "platform/FileSave.h"
#include "platform/StoreFiles.h"
#include "platform/StoreLock.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace SettingsRescue {

// The record of a set-aside settings file beside it, until the user dismisses it:
// "<file>.set-aside".
QString notePath(const QString& filePath);
// The record as read: not there, the record, or why it could not be read now. What names
// no file and where it went, or is no regular file or too large, is no record this program
// wrote: none.
ReadAnswer<UserDefaults::SetAside> readNote(const QString& filePath);
// Whether the record is gone (or was not there).
bool removeNote(const QString& filePath);

// Writes the settings' bytes, or says why not: a file larger than a reader takes is not
// written either.
Fallible<FileSave::Staged> stageSettings(const QString& path, const QByteArray& bytes);

// Takes what a reading found into `into` (left empty when the file is not there); why it
// could not be read now, when it could not.
template <typename Value>
std::optional<QString> takeInto(const ReadAnswer<Value>& read, std::optional<Value>& into)
{
    return read.answer([](FileMissing) -> std::optional<QString> { return std::nullopt; },
                       [&into](const Value& found) -> std::optional<QString> {
                           into = found;
                           return std::nullopt;
                       },
                       [](const FileUnreadable& unread) -> std::optional<QString> { return unread.why; });
}

} // namespace SettingsRescue

// The lock every read and write of the file is made under: the stores' lock on
// "<file>.lock" (StoreLock), waited for up to the time given. On the window's thread it is
// not taken at all (nothing is written there): a save on the stores' threads takes it.
// What stood at the lock file's name and was no regular file was set aside and a new one
// made; that is said in the settings' words.
class UserDefaults::SettingsLock {
public:
    // `wait` empty: not taken.
    SettingsLock(const QString& filePath, const Notice& notice, std::optional<std::chrono::milliseconds> wait);

    // Not taken: the reading writes nothing, and leaves what it would write to a save.
    bool deferred() const { return !m_lock; }
    // Another process held the lock all the time it was waited for.
    bool busy() const { return m_lock && m_lock->busy(); }
    // The file system has no locks (ENOLCK): the settings are written without.
    bool noLocks() const { return m_lock && m_lock->noLocks(); }
    // Why the lock could not be taken (out of descriptors, a folder that cannot be
    // written), which is a failed save, never an unlocked write.
    std::optional<QString> failure() const;
    // Whether the file may be set aside and written now.
    bool usable() const { return m_lock && (m_lock->held() || m_lock->noLocks()); }
    // Why changes cannot be saved under it: a lock that failed or another program held;
    // nothing where it may be written, or where it was not taken.
    std::optional<QString> unwritable() const;

private:
    std::optional<StoreLock> m_lock;
};

struct UserDefaults::Loaded {
    QVariantMap values;
    bool writable = true;
    bool read = true;                // the file was read (found missing, or set aside): loaded()
    bool readNow = true;             // this load read it (false: what was read before stands in)
    std::optional<SetAside> setAside;
    bool dismissed = false;          // the user dismissed setAside already
    bool dismissalUnsaved = false;   // dismissed, but its record could not go yet
    std::optional<FileIdentity> brokenFile;  // the broken file setAside is about, still in place
    std::optional<QString> unsaved;  // why the settings read cannot be saved now
    std::optional<QString> refused;  // why a change was refused and undone
    bool told = false;               // the notice function was told why (or had been)
    // Read without the lock on the window's thread, it left the file to be set aside,
    // written anew or its copy renewed: a save does it.
    bool repair = false;
    // A save's reading under the lock that did what such a reading left.
    bool repaired = false;
    // A reading without the lock: adopted only while no save or reading under the lock
    // was adopted, and no save put changes on disk, since it began (their count then).
    std::optional<quint64> unlessLoadedSince;
    // A save's own, once its changes were on disk: their count then. A reading adopted
    // since read the file it put in place or a newer one (a hand edit made meanwhile), so
    // the values that reading took stand, not those this save wrote.
    std::optional<quint64> placedAt;
    // The shell choice kept from a broken file: what the settings chose apart from it.
    std::optional<bool> shellBeforeRescue;
};
