#pragma once

#include "protection/scan/ShellPrograms.h"
#include "protection/scan/Streams.h"

#include <QString>
#include <QStringList>

// The decoders a command line may run (base64, basenc, base32, openssl, xxd): which calls
// decode, what they write for what they read, and the files they write through their own
// options. Pure functions; callable from any thread.
namespace Decoders {

// base64 -d, basenc -d (any of its encodings), base32 -d, openssl's base64 or a cipher
// with -d, xxd -r.
bool isDecoder(const QString& name, const ShellPrograms::Call& call);

// What a decoder writes for its input: decoded bytes, their text where it decodes literal
// text it reads (each reading of it), hidden otherwise.
Streams::Stream decoderOutput(const QString& name, const ShellPrograms::Call& call, const Streams::Stream& input);

// The files a decoder writes through its own options: base64 -o, openssl -out, and the
// second file of xxd -r.
QStringList decoderTargets(const QString& name, const ShellPrograms::Call& call);

} // namespace Decoders
