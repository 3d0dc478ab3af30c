/*
 * Tests decoded text character by character, and downgrades a stream once a filter has changed it.
 */
#include "protection/scan/Streams.h"

using Streams::Stream;

bool Streams::isText(const QString& decoded)
{
    return std::all_of(decoded.cbegin(), decoded.cend(), [](QChar c) {
        const char16_t unit = c.unicode();
        if (unit < 0x20)
            return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == 0x1b;
        return unit != 0x7f && c != QChar::ReplacementCharacter;
    });
}

Stream Streams::changed(Stream stream)
{
    stream.altered = true;
    if (stream.decoded) {
        // An empty list also keeps add() and either() from passing the old text on.
        stream.code.clear();
        stream.hiddenDecoded = true;
    }
    return stream;
}
