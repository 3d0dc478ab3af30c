#pragma once

#include "platform/Fallible.h"
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// What reading a store's file gave. Only `read` bytes can be judged unreadable; a file
// that could not be opened or read now (out of descriptors, an input-output error) is a
// failed read, which is said and tried again, never taken for a broken file.
struct StoreRead {
    enum Kind {
        missing,   // nothing at the path
        read,      // the bytes, read whole
        unusable,  // something that cannot hold the store: no regular file, or too large to read
        failed,    // it could not be opened or read now
    };
    Kind kind = missing;
    QByteArray bytes;
    QString why;                          // unusable, failed: the reason
    bool notRegular = false;              // unusable: it is no regular file (rather than too large)
    std::optional<FileIdentity> identity;  // read: the file read
};

// The file steps every store makes (the settings, the history, the protection stores, the
// signature cache): the one reader, the one way to set something aside, and the side names
// beside a store's file ("<file>.lock", "<file>.unsaved"), which are only ever plain files.
namespace StoreFiles {

// Reads the file without waiting on it (opened non-blocking, read only when a regular
// file of at most `maxBytes`); a link is followed, and a link to nothing is missing.
StoreRead read(const QString& path, qint64 maxBytes);

// The file at the path as StoreRead::identity gives it (a link followed); nothing when
// there is none.
std::optional<FileIdentity> identity(const QString& path);

// "<path>.unreadable-<UTC time>": where something at a name that cannot serve is set aside.
QString asideStem(const QString& path);

// Renames the item at `path` (whatever it is: a file, a pipe, a folder, a link) to
// `aside`, or, where something is there already (an earlier set-aside copy), to
// "<aside>-2", "<aside>-3", …: never over anything. `before`, when given, is called with
// the name the item is about to get, and the item is renamed only when it succeeds (a
// record of the new name is written first). The name it got.
Fallible<QString> setAside(const QString& path, const QString& aside,
                           const std::function<Fallible<>(const QString& name)>& before = {});

// Renames what was set aside as `aside` back to `path`, unless something is there again.
bool putBack(const QString& aside, const QString& path);

// Removes the file at the path; true when it is gone (or was not there).
bool remove(const QString& path);

// Why something at a side name is in the way: it is no regular file ("it is not a
// regular file"); nothing when the name is free or holds a regular file.
std::optional<QString> inTheWay(const QString& path);

// Sets aside what stands at a side name and is no regular file (a folder, a pipe, a link,
// a socket), so that a plain file can be made there. The name it got; nothing when the
// name was free, held a regular file, or what was there could not be moved (`failure`
// then says why).
std::optional<QString> clearSideName(const QString& path, std::optional<Failure>* failure = nullptr);

} // namespace StoreFiles
