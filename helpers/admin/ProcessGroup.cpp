#include "ProcessGroup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::optional<std::string> readText(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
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

std::optional<std::string> readFile(const char* path)
{
    return readText(AT_FDCWD, path);
}

// A path of the mount table, whose spaces, tabs, newlines and backslashes are written as
// octal escapes.
std::string unescaped(const std::string& field)
{
    std::string path;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3) && field[i + 1] <= '3') {
            path.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            path.push_back(field[i]);
        }
    }
    return path;
}

// Where this program's own group lies on this machine: the unified hierarchy's mount
// point (from this program's mount table, wherever the system put it) joined with the
// group's path in it.
std::optional<std::string> ownGroupFolder()
{
    const std::optional<std::string> groups = readFile("/proc/self/cgroup");
    if (!groups)
        return std::nullopt;
    std::optional<std::string> own;
    std::istringstream groupLines(*groups);
    for (std::string line; std::getline(groupLines, line);) {
        if (line.compare(0, 3, "0::") == 0)
            own = line.substr(3);
    }
    const std::optional<std::string> mounts = readFile("/proc/self/mountinfo");
    if (!own || own->empty() || own->front() != '/' || !mounts)
        return std::nullopt;
    std::istringstream mountLines(*mounts);
    for (std::string line; std::getline(mountLines, line);) {
        std::vector<std::string> fields;
        std::istringstream words(line);
        for (std::string word; words >> word;)
            fields.push_back(word);
        // id parent device root mount-point options [optional fields...] - type source ...
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (dash + 1 >= fields.size() || fields[dash + 1] != "cgroup2")
            continue;
        const std::string root = unescaped(fields[3]);
        const std::string mountPoint = unescaped(fields[4]);
        // The group's path is told from the same root as the mount's.
        std::string below;
        if (root == "/")
            below = *own;
        else if (own->compare(0, root.size(), root) == 0 && (own->size() == root.size() || (*own)[root.size()] == '/'))
            below = own->substr(root.size());
        else
            continue;
        return mountPoint + below;
    }
    return std::nullopt;
}

constexpr char namePrefix[] = "brimvel-batch-";
constexpr size_t nameDigits = 16;

bool isGroupName(const char* name)
{
    const size_t prefix = sizeof namePrefix - 1;
    return std::strncmp(name, namePrefix, prefix) == 0 && std::strlen(name) == prefix + nameDigits
           && std::strspn(name + prefix, "0123456789abcdef") == nameDigits;
}

// Removes the empty groups that batches killed before they could remove their own left in
// the folder. The system removes a group only when it is empty, so a group a running batch
// holds stays (one made this instant and still empty goes: that batch then does without).
void removeEmptyGroups(int parent)
{
    const int listing = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries)) {
        if (entry->d_type == DT_DIR && isGroupName(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    for (const std::string& name : names)
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

} // namespace

bool ProcessGroup::create()
{
    const std::optional<std::string> parent = ownGroupFolder();
    if (!parent)
        return false;
    m_parent = ::open(parent->c_str(), folderFlags);
    if (m_parent < 0)
        return false;
    removeEmptyGroups(m_parent);
    for (int attempt = 0; attempt < 4 && m_folder < 0; ++attempt) {
        unsigned char random[8];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            break;
        char name[64];
        std::snprintf(name, sizeof name, "%s%02x%02x%02x%02x%02x%02x%02x%02x", namePrefix, random[0], random[1],
                      random[2], random[3], random[4], random[5], random[6], random[7]);
        if (::mkdirat(m_parent, name, 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        m_name = name;
        m_folder = ::openat(m_parent, name, folderFlags);
        if (m_folder < 0) {
            ::unlinkat(m_parent, name, AT_REMOVEDIR);
            m_name.clear();
            break;
        }
    }
    // A kernel that cannot kill a group at once gives no group.
    if (m_folder >= 0 && ::faccessat(m_folder, "cgroup.kill", W_OK, 0) != 0)
        remove();
    if (m_folder < 0 && m_parent >= 0) {
        ::close(m_parent);
        m_parent = -1;
    }
    return m_folder >= 0;
}

void ProcessGroup::killAll() const
{
    if (m_folder < 0)
        return;
    const int fd = ::openat(m_folder, "cgroup.kill", O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    while (::write(fd, "1", 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

bool ProcessGroup::populated() const
{
    if (m_folder < 0)
        return false;
    const std::optional<std::string> events = readText(m_folder, "cgroup.events");
    return events && events->find("populated 1") != std::string::npos;
}

void ProcessGroup::remove()
{
    if (m_folder >= 0) {
        ::close(m_folder);
        m_folder = -1;
        ::unlinkat(m_parent, m_name.c_str(), AT_REMOVEDIR);
        m_name.clear();
    }
    if (m_parent >= 0) {
        ::close(m_parent);
        m_parent = -1;
    }
}
