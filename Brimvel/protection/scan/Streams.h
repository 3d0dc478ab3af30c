#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>

// What a command writes, as the reading of a shell text follows it through pipes, files
// and substitutions: downloaded bytes, decoded bytes, and the text it writes. Pure values
// and functions; callable from any thread.
namespace Streams {

// How many readings of one written text are kept: echo's text with and without its
// escapes decoded, and the readings of code with printed text pasted into it.
constexpr qsizetype maxReadings = 4;

// What a command writes: downloaded bytes, decoded bytes, and text that is code to
// whatever runs it (a printed command line, a here-document).
struct Stream {
    bool download = false;
    bool decoded = false;
    // Some of the decoded bytes it writes are not known (what was decoded was no literal
    // text, or could not be decoded): `code` is not all it writes.
    bool hiddenDecoded = false;
    // Its text went through a program that changes text in ways this reading does not
    // follow (tr, a decompressor, …): `code` is only near what it writes.
    bool altered = false;
    // The whole text written, once for each way it may read.
    QStringList code;

    // Whether all it writes is known text: `code`.
    bool knownText() const { return !code.isEmpty() && !hiddenDecoded; }

    // What is written after this: its text follows this one's, reading by reading.
    void add(const Stream& other)
    {
        download = download || other.download;
        decoded = decoded || other.decoded;
        hiddenDecoded = hiddenDecoded || other.hiddenDecoded;
        altered = altered || other.altered;
        if (other.code.isEmpty())
            return;
        if (code.isEmpty()) {
            code = other.code.first(std::min(other.code.size(), maxReadings));
            return;
        }
        const qsizetype readings = std::min(std::max(code.size(), other.code.size()), maxReadings);
        while (code.size() < readings)
            code.append(code.constLast());
        for (qsizetype i = 0; i < readings; ++i)
            code[i] += other.code.at(std::min(i, other.code.size() - 1));
    }
    // Another reading of the same writing.
    void either(const Stream& other)
    {
        download = download || other.download;
        decoded = decoded || other.decoded;
        hiddenDecoded = hiddenDecoded || other.hiddenDecoded;
        altered = altered || other.altered;
        for (const QString& text : other.code) {
            if (code.size() < maxReadings && !code.contains(text))
                code.append(text);
        }
    }
    bool isEmpty() const { return !download && !decoded && code.isEmpty(); }
};

// Whether decoded bytes are text a shell, cron or launchd reads as written: no character
// that is no text (a control character other than a blank, a line end or the escape of
// a terminal's colours, or a byte that was no UTF-8).
bool isText(const QString& decoded);

// What a filter that changes text (tr, a decompressor, …) makes of a stream: text near
// it, and decoded bytes that are no longer known.
Stream changed(Stream stream);

} // namespace Streams
