/*
 * Classifies a file by its leading bytes: header() reads them and kind() compares them with known
 * signatures. The two are separate, so kind() needs no file and accepts a header of any length.
 */
#include "protection/scan/ExecutableSniffer.h"

#include "platform/SafeFile.h"

#include <algorithm>

namespace {

bool startsWith(const QByteArray& bytes, const char* prefix, qsizetype length)
{
    return bytes.size() >= length && std::equal(prefix, prefix + length, bytes.constData());
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    // The caller must make sure four bytes exist from this offset. The quint8 casts stop bytes
    // above 0x7F from being sign-extended.
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16)
           | (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

} // namespace

std::optional<QByteArray> ExecutableSniffer::header(const QString& path)
{
    std::optional<SafeFile> file = SafeFile::forReadingRegularFileAtPath(path);
    if (!file)
        return std::nullopt;
    return file->read(headerSize);
}

std::optional<ExecutableKind> ExecutableSniffer::kind(const QByteArray& header)
{
    if (header.size() < 4)
        return std::nullopt;
    if (startsWith(header, "\xCF\xFA\xED\xFE", 4) || startsWith(header, "\xCE\xFA\xED\xFE", 4)
        || startsWith(header, "\xFE\xED\xFA\xCF", 4) || startsWith(header, "\xFE\xED\xFA\xCE", 4))
        return ExecutableKind::machO;
    if (startsWith(header, "\xBE\xBA\xFE\xCA", 4))
        return ExecutableKind::universal;
    if (startsWith(header, "\xCA\xFE\xBA\xBE", 4) || startsWith(header, "\xCA\xFE\xBA\xBF", 4)) {
        // The same magic starts a Java class file; a fat header counts its architectures.
        if (header.size() < 8)
            return std::nullopt;
        // Two architectures give 2, while a Java 8 class file holds version 52 in these bytes and
        // falls outside the range.
        const quint32 count = bigEndian32(header, 4);
        if (count >= 1 && count <= 30)
            return ExecutableKind::universal;
        return std::nullopt;
    }
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7F escape.
    if (startsWith(header, "\x7F" "ELF", 4))
        return ExecutableKind::elf;
    if (startsWith(header, "#!", 2))
        return ExecutableKind::script;
    if (startsWith(header, "FasdUAS ", 8) || startsWith(header, "JsOsaDAS", 8))
        return ExecutableKind::compiledScript;
    return std::nullopt;
}
