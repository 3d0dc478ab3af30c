#include "platform/PathBytes.h"

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at` (1 to 4), or 0 when there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
qsizetype validSequence(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    const qsizetype left = bytes.size() - at;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && isContinuation(byte(at + 1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !isContinuation(byte(at + 1)) || !isContinuation(byte(at + 2)))
            return 0;
        if (lead == 0xE0 && byte(at + 1) < 0xA0)
            return 0;  // overlong
        if (lead == 0xED && byte(at + 1) >= 0xA0)
            return 0;  // a surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !isContinuation(byte(at + 1)) || !isContinuation(byte(at + 2)) || !isContinuation(byte(at + 3)))
            return 0;
        if (lead == 0xF0 && byte(at + 1) < 0x90)
            return 0;  // overlong
        if (lead == 0xF4 && byte(at + 1) >= 0x90)
            return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

bool isEscape(char16_t unit)
{
    return unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF;
}

} // namespace

QString PathBytes::text(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = validSequence(bytes, at);
        if (length == 0) {
            text.append(QChar(char16_t(escapeBase + static_cast<unsigned char>(bytes[at]))));
            ++at;
            continue;
        }
        text.append(QString::fromUtf8(bytes.sliced(at, length)));
        at += length;
    }
    return text;
}

QByteArray PathBytes::bytes(QStringView text)
{
    // A lone low surrogate is one not preceded by a high surrogate.
    const auto loneEscape = [&](qsizetype i) {
        return isEscape(text[i].unicode()) && (i == 0 || !text[i - 1].isHighSurrogate());
    };
    qsizetype first = 0;
    while (first < text.size() && !loneEscape(first))
        ++first;
    if (first == text.size())
        return text.toUtf8();
    QByteArray bytes = text.first(first).toUtf8();
    qsizetype runStart = first;
    for (qsizetype i = first; i < text.size(); ++i) {
        if (!loneEscape(i))
            continue;
        bytes.append(text.sliced(runStart, i - runStart).toUtf8());
        bytes.append(char(text[i].unicode() - escapeBase));
        runStart = i + 1;
    }
    bytes.append(text.sliced(runStart).toUtf8());
    return bytes;
}
