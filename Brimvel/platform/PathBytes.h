#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// A file-system path's bytes carried in a QString without loss. File names are bytes,
// and not every name is UTF-8: decoded the usual way, each bad byte becomes U+FFFD, so
// "a\xFF" and "a\xFE" (and a real "a\u{FFFD}") would read alike and lead to one file.
// Here valid UTF-8 reads as itself, and each byte of a sequence that is not valid UTF-8
// becomes a lone low surrogate, U+DC00 + the byte (U+DC80 to U+DCFF), which no valid
// UTF-8 decodes to; bytes() gives the very bytes back. A text made this way shows the
// bad bytes as unknown characters, and is passed to the file system through bytes().
namespace PathBytes {

// The bytes as text, as above.
QString text(QByteArrayView bytes);

// The bytes a text stands for: UTF-8, with each lone low surrogate from U+DC80 to
// U+DCFF as the one byte it stands for. For text that holds none, the text's UTF-8.
QByteArray bytes(QStringView text);

} // namespace PathBytes
