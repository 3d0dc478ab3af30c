/*
 * Reads up to eight bytes of a file and matches them against known magic numbers and text
 * prefixes, so a file's kind rests on its content and not on its name or mode.
 */
#include "protection/signatures/ExecutableSniffer.h"

#include "platform/SafeFile.h"

namespace ExecutableSniffer {

std::optional<QByteArray> header(const QString& path)
{
    std::optional<SafeFile> file = SafeFile::forReadingRegularFileAtPath(path);
    if (!file)
        return std::nullopt;
    // A shorter file may give fewer bytes, so kind() checks the length itself.
    return file->read(8);
}

std::optional<ExecutableKind> kind(const QByteArray& header)
{
    if (header.size() < 4)
        return std::nullopt;
    const auto byte = [&](int i) { return static_cast<quint8>(header.at(i)); };
    // Joined with the first byte highest, so the constants below read in file order; the cast
    // keeps bytes above 0x7F from being sign-extended.
    const quint32 first = (quint32(byte(0)) << 24) | (quint32(byte(1)) << 16) | (quint32(byte(2)) << 8) | byte(3);
    switch (first) {
    case 0xFEEDFACE:
    case 0xFEEDFACF:
    case 0xCEFAEDFE:
    case 0xCFFAEDFE:
    case 0x7F454C46:  // ELF: this machine's own program images stand where Mach-O images do
        return ExecutableKind::machO;
    case 0xBEBAFECA:
        return ExecutableKind::universal;
    case 0xCAFEBABE:
    case 0xCAFEBABF: {
        // Java class files share this magic; a universal file has a small architecture count.
        if (header.size() < 8)
            return std::nullopt;
        const quint32 count =
            (quint32(byte(4)) << 24) | (quint32(byte(5)) << 16) | (quint32(byte(6)) << 8) | byte(7);
        // A count of 2 passes. A Java class file with 00 00 00 34 here reads as 52 and is refused.
        if (count >= 1 && count <= 30)
            return ExecutableKind::universal;
        return std::nullopt;
    }
    default:
        break;
    }
    if (header.startsWith("#!"))
        return ExecutableKind::script;
    if (header.startsWith("FasdUAS ") || header.startsWith("JsOsaDAS"))
        return ExecutableKind::compiledScript;
    return std::nullopt;
}

} // namespace ExecutableSniffer
