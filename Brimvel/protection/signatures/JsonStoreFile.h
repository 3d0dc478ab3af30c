#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The file handling the small JSON stores of the signature engine share: whole-file
// atomic writes after creating the folder, and moving an unreadable file aside.
namespace JsonStoreFile {

// Creates the file's folder and replaces the file atomically with the bytes; false on
// any failure (the old file then stays as it was).
bool writeAtomically(const QString& path, const QByteArray& bytes);

// Moves the file to the same name with its last extension replaced by
// "json.unreadable" ("signature-cache.json" to "signature-cache.json.unreadable"),
// replacing an older file of that name. Failures are ignored.
void moveAside(const QString& path);

} // namespace JsonStoreFile
