#pragma once

#include "platform/StoreEngine.h"

#include <QString>

class OperationLogger;

// What the small JSON stores of the protection room share (the trusted items and hosts,
// the findings the watch announced, the signature cache): each is a store of the one store
// engine (StoreEngine), whose sentences go to the operation log, whose saves and retries run
// on the stores' threads (StoreEngine::inBackground) when asked for on the window's thread,
// and whose file, where its content cannot be read, is set aside as "<name>.json.unreadable".
namespace JsonStoreFile {

// The engine's options for the store kept in `path`, naming it `what` ("the trusted items")
// in its sentences, which go to the operation log (`log` null: the shared one); `own`: what it
// holds is the program's own (StoreEngine::Options::own).
StoreEngine::Options options(const QString& path, const QString& what, qint64 maxBytes,
                             OperationLogger* log = nullptr, bool own = false);

// "<name>.json.unreadable" beside the file.
QString asidePath(const QString& path);

} // namespace JsonStoreFile
