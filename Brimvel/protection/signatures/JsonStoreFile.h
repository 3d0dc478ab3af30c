#pragma once

#include "platform/StoreEngine.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class OperationLogger;

// What the small JSON stores of the protection room share (the trusted items and hosts,
// the findings the watch announced, the signature cache): each is a store of the one store
// engine (StoreEngine), whose sentences go to the operation log, and whose file, where its
// content cannot be read, is set aside as "<name>.json.unreadable".
namespace JsonStoreFile {

// The engine's options for the store kept in `path`, naming it `what` ("the trusted items")
// in its sentences, which go to the operation log (`log` null: the shared one).
StoreEngine::Options options(const QString& path, const QString& what, qint64 maxBytes,
                             OperationLogger* log = nullptr);

// "<name>.json.unreadable" beside the file.
QString asidePath(const QString& path);

// Creates the file's folder and replaces the file in one step with the bytes; false on
// any failure (the old file then stays as it was). A failure is written to the operation
// log as a plain sentence naming `what` ("the trusted items"), once until the file is
// written again or fails for another reason. `log` null: the shared operation log.
bool writeAtomically(const QString& path, const QByteArray& bytes, const QString& what, OperationLogger* log = nullptr);

// A change of a store that other processes write too (the signature cache, which saves off
// the window's thread): makes the folder, takes the store's lock (waiting for it at most
// StoreLock's wait: a holder that keeps it longer, or a lock that cannot be taken, is a
// failed save, never an unlocked write; no locks on the file system, no lock) and, under
// it, calls `merged`, which reads the file again and gives the bytes with
// this change made on what it holds (nothing: leave the file as it is); those are written
// as writeAtomically() writes them. False on any failure, which is logged as there.
bool writeMerged(const QString& path, const QString& what, const std::function<std::optional<QByteArray>()>& merged,
                 OperationLogger* log = nullptr);

// Moves the file to the same name with its last extension replaced by
// "json.unreadable" ("signature-cache.json" to "signature-cache.json.unreadable"), never
// over an older file of that name (StoreFiles::setAside). Failures are ignored.
void moveAside(const QString& path);

} // namespace JsonStoreFile
