#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class OperationLogger;

// The file handling the small JSON stores of the protection room share (the trusted items
// and hosts, the findings the watch announced, the signature cache): whole-file writes
// through FileSave after creating the folder, and moving an unreadable file aside.
namespace JsonStoreFile {

// Creates the file's folder and replaces the file in one step with the bytes; false on
// any failure (the old file then stays as it was). A failure is written to the operation
// log as a plain sentence naming `what` ("the trusted items"), once until the file is
// written again or fails for another reason. `log` null: the shared operation log.
bool writeAtomically(const QString& path, const QByteArray& bytes, const QString& what, OperationLogger* log = nullptr);

// Moves the file to the same name with its last extension replaced by
// "json.unreadable" ("signature-cache.json" to "signature-cache.json.unreadable"),
// replacing an older file of that name. Failures are ignored.
void moveAside(const QString& path);

} // namespace JsonStoreFile
