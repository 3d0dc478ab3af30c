#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class OperationLogger;

// The file handling the small JSON stores of the protection room share (the trusted items
// and hosts, the findings the watch announced, the signature cache): whole-file writes
// through FileSave after creating the folder, and moving an unreadable file aside. Two
// copies of the program (and the driver) write the same stores: every change is made under
// the store's lock (StoreLock) on what the file holds then (writeMerged).
namespace JsonStoreFile {

// Creates the file's folder and replaces the file in one step with the bytes; false on
// any failure (the old file then stays as it was). A failure is written to the operation
// log as a plain sentence naming `what` ("the trusted items"), once until the file is
// written again or fails for another reason. `log` null: the shared operation log.
bool writeAtomically(const QString& path, const QByteArray& bytes, const QString& what, OperationLogger* log = nullptr);

// A change of a store that other processes write too: makes the folder, takes the store's
// lock and, under it, calls `merged`, which reads the file again and gives the bytes with
// this change made on what it holds (nothing: leave the file as it is); those are written
// as writeAtomically() writes them. False on any failure, which is logged as there.
bool writeMerged(const QString& path, const QString& what, const std::function<std::optional<QByteArray>()>& merged,
                 OperationLogger* log = nullptr);

// Moves the file to the same name with its last extension replaced by
// "json.unreadable" ("signature-cache.json" to "signature-cache.json.unreadable"),
// replacing an older file of that name. Failures are ignored.
void moveAside(const QString& path);

} // namespace JsonStoreFile
