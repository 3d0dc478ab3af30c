/*
 * Tells from a file's first eight bytes whether it is a program. read() fetches them and
 * isProgram() judges them without touching the file.
 */
#include "protection/signatures/ProgramHeader.h"

#include "platform/SafeFile.h"

namespace ProgramHeader {

std::optional<QByteArray> read(const QString& path)
{
    std::optional<SafeFile> file = SafeFile::forReadingRegularFileAtPath(path);
    if (!file)
        return std::nullopt;
    return file->read(8);
}

bool isProgram(const QByteArray& header)
{
    if (header.size() < 4)
        return false;
    // Goes through quint8 because a plain char can be signed, and 0xFE would then spread its sign
    // over the higher bits.
    const auto byte = [&](int i) { return static_cast<quint8>(header.at(i)); };
    // The first byte is put highest, so each byte order of a magic number needs its own case.
    const quint32 first = (quint32(byte(0)) << 24) | (quint32(byte(1)) << 16) | (quint32(byte(2)) << 8) | byte(3);
    switch (first) {
    case 0xFEEDFACE:
    case 0xFEEDFACF:
    case 0xCEFAEDFE:
    case 0xCFFAEDFE:
    case 0xBEBAFECA:
    case 0x7F454C46:  // ELF
        return true;
    case 0xCAFEBABE:
    case 0xCAFEBABF: {
        // Java class files share this magic; a universal file has a small architecture count.
        if (header.size() < 8)
            return false;
        const quint32 count =
            (quint32(byte(4)) << 24) | (quint32(byte(5)) << 16) | (quint32(byte(6)) << 8) | byte(7);
        // A universal file for two architectures has 2 here. A Java class file has its version in
        // these bytes, 52 for Java 8, which is above 30.
        return count >= 1 && count <= 30;
    }
    default:
        break;
    }
    if (header.startsWith("#!"))
        return true;
    return header.startsWith("FasdUAS ") || header.startsWith("JsOsaDAS");
}

} // namespace ProgramHeader
