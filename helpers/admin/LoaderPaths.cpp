/*
 * Reads out of an ELF or Mach-O program, without running it, the loaders, libraries and library
 * folders its own headers name. programFormatOf() sorts a file by its first bytes, and
 * loaderPathsOf() hands the open file to the reader for that format. Both readers fetch through
 * bytesAt(), which checks ranges against the caller's `size`, then decode with numberAt() and
 * textAt(). A structure that is cut short, out of range or over a bound gives no result instead of
 * a partial list. Paths are returned as the file spells them, with nothing expanded or looked up.
 */
#include "LoaderPaths.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <unistd.h>

namespace {

// Bounds on what is read of a program: far beyond any real one's, short of what a file made to
// hold the check could ask for.
constexpr uint64_t maxHeaders = 4096;          // program headers, dynamic entries, fat slices
// Also the bound on an ELF file's dynamic string table in elfPaths().
constexpr uint64_t maxCommandBytes = 16 << 20;  // a Mach-O file's load commands
constexpr uint64_t maxNameBytes = 4096;         // one path the loader is handed

// The bytes of the file from `offset`, `length` of them, where the file holds them all.
std::optional<std::string> bytesAt(int fd, uint64_t size, uint64_t offset, uint64_t length)
{
    // Testing the offset first keeps `size - offset` from wrapping, and no sum is formed that
    // could overflow. With size 100 and offset 90, a length of 10 passes and 11 is refused.
    if (offset > size || length > size - offset)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(length), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        // pread() may return fewer bytes than asked, hence the loop; it leaves the descriptor's
        // file position alone.
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ends before `size` says, as when it shrank after it was measured.
        if (got <= 0)
            return std::nullopt;
        done += static_cast<size_t>(got);
    }
    return bytes;
}

// A whole number of `width` bytes at `at` of `bytes`, in the file's order.
uint64_t numberAt(const std::string& bytes, size_t at, size_t width, bool bigEndian)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        // The most significant byte is taken first in either order. Little-endian bytes 34 12 with
        // width 2 are read as 0x12, then 0x34, giving 0x1234. No bound is checked here: the caller
        // must hold `width` bytes from `at`.
        const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : width - 1 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

// The text from `at` to its NUL, within `bytes`; nothing where no NUL ends it there.
std::optional<std::string> textAt(const std::string& bytes, uint64_t at)
{
    if (at >= bytes.size())
        return std::nullopt;
    const size_t end = bytes.find('\0', static_cast<size_t>(at));
    if (end == std::string::npos || end - at > maxNameBytes)
        return std::nullopt;
    return bytes.substr(static_cast<size_t>(at), end - static_cast<size_t>(at));
}

// Splits at each colon and keeps empty entries: "a::b" adds "a", "" and "b", and an empty list
// adds one empty folder.
void addFolders(LoaderPaths& paths, const std::string& list)
{
    size_t start = 0;
    for (;;) {
        const size_t colon = list.find(':', start);
        paths.folders.push_back(list.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            return;
        start = colon + 1;
    }
}

// Works in two steps, since the dynamic entries give names as offsets into a string table whose
// own entry may come later: first collect tags and offsets, then find the table and read the
// names.
std::optional<LoaderPaths> elfPaths(int fd, uint64_t size)
{
    constexpr int ptLoad = 1, ptDynamic = 2, ptInterp = 3;
    constexpr uint64_t dtNull = 0, dtNeeded = 1, dtStrtab = 5, dtStrsz = 10, dtRpath = 15, dtRunpath = 29;
    // 64 bytes is the whole 64-bit ELF header and more than the 32-bit one, so the fixed offsets
    // read below lie inside it.
    const std::optional<std::string> identity = bytesAt(fd, size, 0, 64);
    if (!identity)
        return std::nullopt;
    const bool wide = (*identity)[4] == 2;
    const bool bigEndian = (*identity)[5] == 2;
    if (((*identity)[4] != 1 && !wide) || ((*identity)[5] != 1 && !bigEndian))
        return std::nullopt;
    const auto number = [bigEndian](const std::string& bytes, size_t at, size_t width) {
        return numberAt(bytes, at, width, bigEndian);
    };
    const size_t word = wide ? 8 : 4;
    const uint64_t headersAt = number(*identity, wide ? 0x20 : 0x1c, word);
    const uint64_t headerSize = number(*identity, wide ? 0x36 : 0x2a, 2);
    const uint64_t headerCount = number(*identity, wide ? 0x38 : 0x2c, 2);
    // The least size covers the fields read from each header below, while a larger one is honoured
    // as the stride. A 16-bit size times at most 4096 headers cannot overflow.
    if (headerCount >= 0xffff || headerCount > maxHeaders || headerSize < (wide ? 56u : 32u))
        return std::nullopt;
    const std::optional<std::string> headers = bytesAt(fd, size, headersAt, headerSize * headerCount);
    if (!headers)
        return std::nullopt;

    struct Segment {
        uint64_t type, offset, address, fileSize;
    };
    std::vector<Segment> segments;
    for (uint64_t index = 0; index < headerCount; ++index) {
        const size_t at = static_cast<size_t>(index * headerSize);
        // The two layouts differ in more than width: the 64-bit header has its flags right after
        // the type, so the file offset is at 8 there and at 4 in the 32-bit one.
        segments.push_back(wide ? Segment{number(*headers, at, 4), number(*headers, at + 8, 8), number(*headers, at + 16, 8),
                                          number(*headers, at + 32, 8)}
                                : Segment{number(*headers, at, 4), number(*headers, at + 4, 4), number(*headers, at + 8, 4),
                                          number(*headers, at + 16, 4)});
    }

    LoaderPaths paths;
    paths.format = LoaderPaths::Format::elf;
    std::optional<Segment> dynamic;
    for (const Segment& segment : segments) {
        if (segment.type == ptInterp) {
            const std::optional<std::string> text = bytesAt(fd, size, segment.offset, segment.fileSize);
            const std::optional<std::string> loader = text && segment.fileSize <= maxNameBytes ? textAt(*text, 0) : std::nullopt;
            if (!loader)
                return std::nullopt;
            paths.loaders.push_back(*loader);
        } else if (segment.type == ptDynamic) {
            // A second dynamic segment is refused, as nothing here could tell which one counts.
            if (dynamic)
                return std::nullopt;
            dynamic = segment;
        }
    }
    if (!dynamic)
        return paths;  // linked statically: it needs no library

    const uint64_t entrySize = 2 * word;
    if (dynamic->fileSize / entrySize > maxHeaders)
        return std::nullopt;
    // A trailing part of an entry is dropped: 100 bytes of 16-byte entries are read as 96.
    const std::optional<std::string> entries = bytesAt(fd, size, dynamic->offset, dynamic->fileSize - dynamic->fileSize % entrySize);
    if (!entries)
        return std::nullopt;
    std::optional<uint64_t> tableAddress;
    std::optional<uint64_t> tableSize;
    std::vector<std::pair<uint64_t, uint64_t>> named;  // (tag, offset in the table)
    bool ended = false;
    for (size_t at = 0; at + entrySize <= entries->size(); at += static_cast<size_t>(entrySize)) {
        const uint64_t tag = number(*entries, at, word);
        const uint64_t value = number(*entries, at + word, word);
        if (tag == dtNull) {
            ended = true;
            break;
        }
        if (tag == dtStrtab)
            tableAddress = value;
        else if (tag == dtStrsz)
            tableSize = value;
        else if (tag == dtNeeded || tag == dtRpath || tag == dtRunpath)
            named.emplace_back(tag, value);
    }
    // Without the closing null entry, the end of the list is unknown, so what was collected is not
    // used.
    if (!ended)
        return std::nullopt;
    // The string table is required only when some entry names a text in it.
    if (named.empty())
        return paths;
    if (!tableAddress || !tableSize || *tableSize > maxCommandBytes)
        return std::nullopt;
    // The table as the file holds it: the loaded segment its address lies in.
    std::optional<uint64_t> tableOffset;
    for (const Segment& segment : segments) {
        // The whole table must lie in the segment's file bytes. For a segment at address 0x401000,
        // file offset 0x1000 and size 0x500, a table at 0x401200 of 0x100 bytes is 0x200 in, fits
        // the 0x300 left, and is read from 0x1200. Comparing the address first keeps the
        // subtraction from wrapping.
        if (segment.type == ptLoad && *tableAddress >= segment.address && *tableAddress - segment.address < segment.fileSize
            && *tableSize <= segment.fileSize - (*tableAddress - segment.address))
            tableOffset = segment.offset + (*tableAddress - segment.address);
    }
    const std::optional<std::string> table = tableOffset ? bytesAt(fd, size, *tableOffset, *tableSize) : std::nullopt;
    if (!table)
        return std::nullopt;
    for (const auto& [tag, offset] : named) {
        const std::optional<std::string> text = textAt(*table, offset);
        if (!text)
            return std::nullopt;
        // Both kinds of folder list go into `folders` in the order of their entries; which kind a
        // folder came from is not kept.
        if (tag == dtNeeded)
            paths.libraries.push_back(*text);
        else
            addFolders(paths, *text);
    }
    return paths;
}

// One architecture's Mach-O file, `length` bytes from `offset`.
bool addMachO(int fd, uint64_t size, uint64_t offset, uint64_t length, LoaderPaths& paths)
{
    constexpr uint32_t loadDylinker = 0xe, loadDylib = 0xc, loadWeakDylib = 0x80000018, reexportDylib = 0x8000001f,
                       lazyLoadDylib = 0x20, loadUpwardDylib = 0x80000023, rpath = 0x8000001c, dyldEnvironment = 0x27;
    if (offset > size || length > size - offset)
        return false;
    const std::optional<std::string> header = bytesAt(fd, size, offset, 32);
    if (!header)
        return false;
    // The magic is read as big-endian whatever the file's order, so its value also tells that
    // order: bytes cf fa ed fe give 0xcffaedfe, a little-endian 64-bit file.
    const uint64_t magic = numberAt(*header, 0, 4, true);
    const bool bigEndian = magic == 0xfeedface || magic == 0xfeedfacf;
    const bool wide = magic == 0xfeedfacf || magic == 0xcffaedfe;
    if (!bigEndian && magic != 0xcefaedfe && magic != 0xcffaedfe)
        return false;
    const uint64_t count = numberAt(*header, 16, 4, bigEndian);
    const uint64_t commandBytes = numberAt(*header, 20, 4, bigEndian);
    const uint64_t headerSize = wide ? 32 : 28;
    // A command takes at least 8 bytes, which bounds the count. The std::min() makes the room left
    // zero, not a wrapped huge number, when the slice is shorter than its header.
    if (count > maxCommandBytes / 8 || commandBytes > maxCommandBytes || commandBytes > length - std::min(length, headerSize))
        return false;
    const std::optional<std::string> commands = bytesAt(fd, size, offset + headerSize, commandBytes);
    if (!commands)
        return false;
    size_t at = 0;
    for (uint64_t index = 0; index < count; ++index) {
        if (at + 8 > commands->size())
            return false;
        const uint64_t command = numberAt(*commands, at, 4, bigEndian);
        const uint64_t commandSize = numberAt(*commands, at + 4, 4, bigEndian);
        // The minimum of 8 makes each turn move forward; the upper limit keeps `at` within the
        // commands, so the subtraction cannot wrap.
        if (commandSize < 8 || commandSize > commands->size() - at)
            return false;
        const std::string body = commands->substr(at, static_cast<size_t>(commandSize));
        const auto name = [&]() -> std::optional<std::string> {
            // The number at 8 is the text's offset from the start of the command, so the text is
            // sought in this command's bytes alone and cannot run into the next.
            return body.size() < 12 ? std::nullopt : textAt(body, numberAt(body, 8, 4, bigEndian));
        };
        if (command == dyldEnvironment) {
            // The command's text is not read; the flag alone records that it was there.
            paths.more = true;
        } else if (command == loadDylinker || command == loadDylib || command == loadWeakDylib || command == reexportDylib
                   || command == lazyLoadDylib || command == loadUpwardDylib || command == rpath) {
            const std::optional<std::string> text = name();
            if (!text)
                return false;
            if (command == loadDylinker)
                paths.loaders.push_back(*text);
            else if (command == rpath)
                paths.folders.push_back(*text);
            else
                paths.libraries.push_back(*text);
        }
        at += static_cast<size_t>(commandSize);
    }
    return true;
}

// Results of all slices gather in one LoaderPaths, so a library named by two architectures is
// listed twice. One unreadable slice refuses the whole file.
std::optional<LoaderPaths> machOPaths(int fd, uint64_t size)
{
    const std::optional<std::string> header = bytesAt(fd, size, 0, 8);
    if (!header)
        return std::nullopt;
    LoaderPaths paths;
    paths.format = LoaderPaths::Format::machO;
    const uint64_t magic = numberAt(*header, 0, 4, true);
    if (magic != 0xcafebabe && magic != 0xcafebabf) {
        if (!addMachO(fd, size, 0, size, paths))
            return std::nullopt;
        return paths;
    }
    // A fat file: every architecture's file, whichever the system picks.
    const bool wide = magic == 0xcafebabf;
    // The fat header and its entries are big-endian even when the slices are little-endian.
    const uint64_t count = numberAt(*header, 4, 4, true);
    const uint64_t entrySize = wide ? 32 : 20;
    if (count == 0 || count > maxHeaders)
        return std::nullopt;
    const std::optional<std::string> entries = bytesAt(fd, size, 8, count * entrySize);
    if (!entries)
        return std::nullopt;
    for (uint64_t index = 0; index < count; ++index) {
        const size_t at = static_cast<size_t>(index * entrySize);
        const uint64_t offset = numberAt(*entries, at + 8, wide ? 8 : 4, true);
        const uint64_t length = numberAt(*entries, at + (wide ? 16 : 12), wide ? 8 : 4, true);
        // Slice offsets count from the start of the fat file. addMachO() does not accept a fat
        // magic, so fat files cannot nest.
        if (!addMachO(fd, size, offset, length, paths))
            return std::nullopt;
    }
    return paths;
}

} // namespace

// Fewer bytes than a magic needs simply fail to match, so an empty or very short file is `other`.
// A match says nothing of the rest: Java class files also begin with 0xcafebabe.
ProgramFormat programFormatOf(const std::string& firstBytes)
{
    if (firstBytes.compare(0, 2, "#!") == 0)
        return ProgramFormat::script;
    // The literal is split because E is a hex digit and would otherwise be taken into the \x
    // escape.
    if (firstBytes.compare(0, 4, "\x7f" "ELF") == 0)
        return ProgramFormat::elf;
    if (firstBytes.size() >= 4) {
        const uint64_t magic = numberAt(firstBytes, 0, 4, true);
        if (magic == 0xfeedface || magic == 0xfeedfacf || magic == 0xcefaedfe || magic == 0xcffaedfe || magic == 0xcafebabe
            || magic == 0xcafebabf)
            return ProgramFormat::machO;
    }
    return ProgramFormat::other;
}

// No result for a script or another format; a statically linked ELF program gives a result with no
// libraries, which is a different answer.
std::optional<LoaderPaths> loaderPathsOf(int fd, unsigned long long size, ProgramFormat format)
{
    if (format == ProgramFormat::elf)
        return elfPaths(fd, size);
    if (format == ProgramFormat::machO)
        return machOPaths(fd, size);
    return std::nullopt;
}
