/*
 * Decides whether the file system under an open descriptor may be a user's doing. onAUsersMount()
 * takes the mount's id from the descriptor's fdinfo, finds that id in the parsed mountinfo table,
 * and passes the mount with the texts of utab and fstab to madeByAUser(), which tries the type,
 * then fstab's entries, then utab's lines. The parsers work on text and the device lookup is a
 * parameter, so the judgement does not depend on this machine's own tables. An answer that cannot
 * be had counts as a user's mount, but an unreadable utab and a missing fstab count as empty.
 */
#include "MountTable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A path of the mount tables, whose spaces, tabs, newlines and backslashes are written as
// octal escapes.
std::string unescaped(const std::string& field)
{
    std::string path;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        // The first digit may be 3 at most, so that the value fits a byte: "\040" gives 0 * 64 + 4
        // * 8 + 0 = 32, a space. A backslash that opens no such escape is copied as it stands.
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3) && field[i + 1] <= '3') {
            path.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            // Steps onto the last digit; the loop's own step then leaves the escape. What was
            // decoded is not looked at again, so an escaped backslash cannot open a new escape.
            i += 3;
        } else {
            path.push_back(field[i]);
        }
    }
    return path;
}

std::vector<std::string> words(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string word; std::getline(stream, word, separator);) {
        // Empty words are dropped, so a run of separators counts as one and does not shift the
        // fields after it.
        if (!word.empty())
            fields.push_back(word);
    }
    return fields;
}

std::optional<unsigned long long> wholeNumber(const std::string& digits)
{
    // Nineteen digits stay below 2^64 (about 1.8e19), so strtoull cannot overflow. Signs and
    // blanks, which it would take, are refused here.
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::strtoull(digits.c_str(), nullptr, 10);
}

// "major:minor" as a device number.
std::optional<dev_t> deviceNumber(const std::string& text)
{
    const size_t colon = text.find(':');
    const std::optional<unsigned long long> major = colon == std::string::npos ? std::nullopt : wholeNumber(text.substr(0, colon));
    // Parsed only when the major number was, so the test of `minor` below covers both before they
    // are dereferenced.
    const std::optional<unsigned long long> minor = major ? wholeNumber(text.substr(colon + 1)) : std::nullopt;
    if (!minor || *major > 0xfffff || *minor > 0xfffff)
        return std::nullopt;
    return makedev(static_cast<unsigned int>(*major), static_cast<unsigned int>(*minor));
}

bool hasOption(const std::vector<std::string>& options, const char* wanted)
{
    for (const std::string& option : options) {
        if (option == wanted)
            return true;
    }
    return false;
}

// The folder of /dev/disk that names devices by the tag fstab's source starts with.
std::optional<std::string> taggedDevicePath(const std::string& source)
{
    static const std::pair<const char*, const char*> tags[] = {
        {"UUID=", "by-uuid"}, {"LABEL=", "by-label"}, {"PARTUUID=", "by-partuuid"}, {"PARTLABEL=", "by-partlabel"}};
    for (const auto& [tag, folder] : tags) {
        const size_t length = std::strlen(tag);
        if (source.compare(0, length, tag) == 0) {
            std::string value = source.substr(length);
            // Quotes go only as a matching pair: LABEL="data" leads to /dev/disk/by-label/data.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            // An empty path means a tag with an unusable value, while nothing means no tag at all;
            // describes() tells the two apart. A slash would let the value name a path outside the
            // tag's folder.
            if (value.empty() || value.find('/') != std::string::npos)
                return std::string();
            return std::string("/dev/disk/") + folder + "/" + value;
        }
    }
    return std::nullopt;
}

// Linux's major number for loop block devices: /dev/loop0 is 7:0.
constexpr unsigned int loopMajor = 7;

// The dot matters: "fuse.sshfs" counts, while "fusectl", the kernel's own control file system,
// does not.
bool isFuse(const std::string& type)
{
    return type == "fuse" || type == "fuseblk" || type.compare(0, 5, "fuse.") == 0;
}

// Whether a line of util-linux's table names the mount and a user who asked for it. Its
// fields are "KEY=value" words ("ID=", "SRC=", "TARGET=", "ROOT=", "OPTS=", ...), escaped as
// the mount table's paths are; the entry is told by the mount's id where it records one,
// else by where it is mounted.
bool recordsAUser(const std::string& line, const Mount& mount)
{
    std::optional<unsigned long long> id;
    std::string target;
    bool user = false;
    for (const std::string& word : words(line, ' ')) {
        // Parted at the first "=" only, so "OPTS=user=NAME" keeps "user=NAME" as its value. The
        // value is unescaped after the line was split, so an escaped space does not break a word.
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = word.substr(0, equals);
        const std::string value = unescaped(word.substr(equals + 1));
        if (key == "ID")
            id = wholeNumber(value);
        else if (key == "TARGET")
            target = value;
        else if (key == "OPTS") {
            for (const std::string& option : words(value, ','))
                user = user || option.compare(0, 5, "user=") == 0;
        }
    }
    // An ID that is no whole number leaves `id` empty, and the mount point decides as if none were
    // recorded.
    return user && (id ? *id == mount.id : target == mount.mountPoint);
}

} // namespace

std::optional<std::string> readText(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // readWhole() closes the descriptor whether it succeeds or fails.
    return readWhole(fd);
}

std::optional<std::string> readWhole(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        // Read until nothing more comes, not by a size asked beforehand: files under /proc report
        // a size of 0.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(fd);
            return got == 0 ? std::optional<std::string>(text) : std::nullopt;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
}

std::vector<Mount> parseMountTable(const std::string& text)
{
    std::vector<Mount> mounts;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = words(line, ' ');
        // id parent device root mount-point options [optional fields...] - type source super-options
        size_t dash = 6;
        // The number of optional fields varies, so the lone "-" is searched for from the seventh
        // field on. In "29 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw" it is at 7, and the type at
        // 8.
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        const std::optional<unsigned long long> id = fields.empty() ? std::nullopt : wholeNumber(fields[0]);
        // Type and source must follow the dash. As `dash` is at least 6, this also proves that
        // fields 2 to 4 exist.
        if (!id || dash + 2 >= fields.size())
            continue;
        // A device that cannot be parsed becomes 0 and the mount is kept, so it can still be found
        // by its id.
        mounts.push_back({*id, deviceNumber(fields[2]).value_or(0), unescaped(fields[3]), unescaped(fields[4]),
                          fields[dash + 1], unescaped(fields[dash + 2]),
                          dash + 3 < fields.size() ? fields[dash + 3] : std::string()});
    }
    return mounts;
}

std::vector<FstabEntry> parseFstab(const std::string& text)
{
    std::vector<FstabEntry> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // words() splits at one character only, so tabs become spaces first.
        for (char& c : line) {
            if (c == '\t')
                c = ' ';
        }
        const std::vector<std::string> fields = words(line, ' ');
        if (fields.size() < 3 || fields[0].front() == '#')
            continue;
        entries.push_back({unescaped(fields[0]), unescaped(fields[1]), fields[2],
                           fields.size() > 3 ? words(unescaped(fields[3]), ',') : std::vector<std::string>()});
    }
    return entries;
}

bool letsUsersMount(const FstabEntry& entry)
{
    // Options are compared whole, so "nouser" is not taken for "user".
    for (const char* option : {"user", "users", "owner", "group"}) {
        if (hasOption(entry.options, option))
            return true;
    }
    return false;
}

std::optional<DeviceFile> systemDeviceFile(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // st_rdev is the number of the device the node stands for; st_dev would be that of the file
    // system holding the node.
    if (S_ISBLK(info.st_mode))
        return DeviceFile {DeviceFile::block, info.st_rdev};
    return DeviceFile {S_ISREG(info.st_mode) ? DeviceFile::regular : DeviceFile::other, 0};
}

bool describes(const FstabEntry& entry, const Mount& mount, const DeviceLookup& deviceFile)
{
    // A bind mount shows the file system of the folder it binds, whatever the entry's type.
    if (hasOption(entry.options, "bind") || hasOption(entry.options, "rbind"))
        return mount.root != "/";
    // NFS mounts its version 4 under a name of its own, whatever the entry says.
    const auto sameType = [&mount](const std::string& type) {
        return type == mount.type || (type == "nfs" && mount.type == "nfs4");
    };
    bool typed = entry.type == "auto";
    for (const std::string& type : words(entry.type, ','))
        typed = typed || sameType(type);
    if (!typed)
        return false;
    // Tested before the sources, as the mount may name /dev/loop0 where the entry names the image.
    if (hasOption(entry.options, "loop") && major(mount.device) == loopMajor)
        return true;
    if (mount.source == entry.source)
        return true;
    const std::optional<std::string> tagged = taggedDevicePath(entry.source);
    // A source that is neither tag nor path, such as "tmpfs", has only its name to match, and that
    // just failed.
    if (!tagged && entry.source.front() != '/')
        return false;
    if (tagged && tagged->empty())
        return false;
    const std::optional<DeviceFile> file = deviceFile(tagged ? *tagged : entry.source);
    if (!file)
        return false;
    // Numbers are compared, not names, so a device matches under whichever path the mount table
    // shows.
    if (file->kind == DeviceFile::block)
        return file->device == mount.device;
    // An image a loop device serves.
    return file->kind == DeviceFile::regular && major(mount.device) == loopMajor;
}

bool madeByAUser(const Mount& mount, const std::string& utab, const std::string& fstab, const DeviceLookup& deviceFile)
{
    if (isFuse(mount.type))
        return true;
    for (const FstabEntry& entry : parseFstab(fstab)) {
        if (letsUsersMount(entry) && describes(entry, mount, deviceFile))
            return true;
    }
    std::istringstream lines(utab);
    for (std::string line; std::getline(lines, line);) {
        if (recordsAUser(line, mount))
            return true;
    }
    return false;
}

bool onAUsersMount(int fd)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    const std::optional<std::string> info = readText(AT_FDCWD, path);
    std::optional<unsigned long long> id;
    if (info) {
        std::istringstream lines(*info);
        for (std::string line; std::getline(lines, line);) {
            // Seven is the length of "mnt_id:"; the blanks before the number are skipped because
            // wholeNumber() takes digits only.
            if (line.compare(0, 7, "mnt_id:") == 0) {
                const size_t digits = line.find_first_not_of(" \t", 7);
                id = digits == std::string::npos ? std::nullopt : wholeNumber(line.substr(digits));
            }
        }
    }
    const std::optional<std::string> table = readText(AT_FDCWD, "/proc/self/mountinfo");
    if (!id || !table)
        return true;
    const std::string utab = readText(AT_FDCWD, "/run/mount/utab").value_or(std::string());
    // The system's table of file systems, wherever a link there leads (only root can change
    // /etc); a system without one lets users mount nothing.
    const int fstabFd = ::open("/etc/fstab", O_RDONLY | O_CLOEXEC);
    // Only a missing fstab may pass for an empty one. After another failure its entries are
    // unknown, so the answer is yes.
    if (fstabFd < 0 && errno != ENOENT)
        return true;
    // Not read through readText(), which would refuse /etc/fstab if it were a link.
    const std::optional<std::string> fstab = fstabFd >= 0 ? readWhole(fstabFd) : std::string();
    if (!fstab)
        return true;
    for (const Mount& mount : parseMountTable(*table)) {
        if (mount.id == *id)
            return madeByAUser(mount, utab, *fstab);
    }
    return true;
}
