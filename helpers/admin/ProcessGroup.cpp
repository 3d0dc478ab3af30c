#include "ProcessGroup.h"

#include "FolderWalk.h"
#include "MountTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Where this program's own group lies on this machine: the unified hierarchy's mount
// point (from this program's mount table, wherever the system put it) and the names of the
// folders from there down to the group. `hierarchy`: whether the mount table holds a
// unified hierarchy at all (false also when the table cannot be read).
struct GroupPlace {
    bool hierarchy = false;
    bool found = false;
    std::string mountPoint;
    std::vector<std::string> names;
};

GroupPlace ownGroupPlace()
{
    GroupPlace place;
    const std::optional<std::string> mounts = readText(AT_FDCWD, "/proc/self/mountinfo");
    if (!mounts) {
        place.hierarchy = true;  // not known: taken as there
        return place;
    }
    const std::vector<Mount> table = parseMountTable(*mounts);
    place.hierarchy = std::any_of(table.begin(), table.end(), [](const Mount& mount) { return mount.type == "cgroup2"; });
    const std::optional<std::string> groups = place.hierarchy ? readText(AT_FDCWD, "/proc/self/cgroup") : std::nullopt;
    if (!groups)
        return place;
    std::optional<std::string> own;
    std::istringstream groupLines(*groups);
    for (std::string line; std::getline(groupLines, line);) {
        if (line.compare(0, 3, "0::") == 0)
            own = line.substr(3);
    }
    if (!own || own->empty() || own->front() != '/')
        return place;
    for (const Mount& mount : table) {
        if (mount.type != "cgroup2")
            continue;
        // The group's path is told from the same root as the mount's.
        const std::string& root = mount.root;
        std::string below;
        if (root == "/")
            below = *own;
        else if (own->compare(0, root.size(), root) == 0 && (own->size() == root.size() || (*own)[root.size()] == '/'))
            below = own->substr(root.size());
        else
            continue;
        place.mountPoint = mount.mountPoint;
        std::istringstream names(below);
        for (std::string name; std::getline(names, name, '/');) {
            if (name == "." || name == "..")
                return place;
            if (!name.empty())
                place.names.push_back(name);
        }
        place.found = true;
        return place;
    }
    return place;
}

// Root's alone, to its new names: no other user may make a group below a folder either.
bool rootOnly(const struct stat& info)
{
    return onlyRootChanges(info, Reach::newNames);
}

// The entries of the open folder with their kinds (readdir's d_type); nothing when it
// cannot be listed.
std::optional<std::vector<std::pair<std::string, unsigned char>>> entriesOf(int folder)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return std::nullopt;
    }
    std::vector<std::pair<std::string, unsigned char>> found;
    while (const dirent* entry = ::readdir(entries))
        found.emplace_back(entry->d_name, entry->d_type);
    ::closedir(entries);
    return found;
}

// Whether only root may write the group at `folder` and each of its control files: no
// other user can freeze, kill or move what it holds, nor limit it.
bool onlyRootWrites(int folder)
{
    struct stat info {};
    const auto entries = ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && rootOnly(info)
                             ? entriesOf(folder)
                             : std::nullopt;
    if (!entries)
        return false;
    for (const auto& [name, type] : *entries) {
        if (type == DT_DIR)
            continue;  // a group below, or the folder itself: not a control file of this one
        struct stat file {};
        if (::fstatat(folder, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !rootOnly(file))
            return false;
    }
    return true;
}

// Whether a process is in the group at `folder` or in one below it; `unknown` when its
// events cannot be read.
bool populatedAt(int folder, bool unknown)
{
    const std::optional<std::string> events = readText(folder, "cgroup.events");
    if (!events)
        return unknown;
    return events->find("populated 1") != std::string::npos;
}

// Moves this process into the group at `folder`.
bool moveInto(int folder)
{
    const int fd = ::openat(folder, "cgroup.procs", O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t written = -1;
    do {
        written = ::write(fd, "0", 1);
    } while (written < 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    errno = error;
    return written == 1;
}

constexpr char helperPrefix[] = "brimvel-admin-";
constexpr char batchPrefix[] = "brimvel-batch-";
constexpr size_t nameDigits = 16;

template <size_t size>
bool isGroupName(const char* name, const char (&prefix)[size])
{
    const size_t length = size - 1;
    return std::strncmp(name, prefix, length) == 0 && std::strlen(name) == length + nameDigits
           && std::strspn(name + length, "0123456789abcdef") == nameDigits;
}

// The prefix and 16 random hexadecimal digits; empty when no random bytes could be had.
std::string randomName(const char* prefix)
{
    unsigned char random[nameDigits / 2];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string name = prefix;
    for (const unsigned char byte : random) {
        name.push_back(digits[byte >> 4]);
        name.push_back(digits[byte & 0x0f]);
    }
    return name;
}

// Makes a new group in the folder `parent`, named with the prefix and random digits; its
// name, or nothing (errno set) when none could be made.
std::optional<std::string> makeGroup(int parent, const char* prefix, mode_t mode)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string name = randomName(prefix);
        if (name.empty())
            return std::nullopt;
        if (::mkdirat(parent, name.c_str(), mode) == 0)
            return name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

// The names of the folders in `folder` that `wanted` takes.
std::vector<std::string> groupsIn(int folder, bool (*wanted)(const char* name))
{
    std::vector<std::string> names;
    for (const auto& [name, type] : entriesOf(folder).value_or(std::vector<std::pair<std::string, unsigned char>>())) {
        if (type == DT_DIR && wanted(name.c_str()))
            names.push_back(name);
    }
    return names;
}

// Removes the groups that helpers killed before they could remove their own left at the
// place, with the batch groups in them, once nothing in them runs any more. A helper's
// group holds the helper itself for as long as it runs; one made this instant and not yet
// entered may go, and that helper then makes another.
void removeLeftGroups(int place)
{
    for (const std::string& name : groupsIn(place, [](const char* entry) { return isGroupName(entry, helperPrefix); })) {
        const int group = ::openat(place, name.c_str(), folderFlags);
        if (group < 0)
            continue;
        if (!populatedAt(group, true)) {
            for (const std::string& batch :
                 groupsIn(group, [](const char* entry) { return isGroupName(entry, batchPrefix); }))
                ::unlinkat(group, batch.c_str(), AT_REMOVEDIR);
            ::unlinkat(place, name.c_str(), AT_REMOVEDIR);
        }
        ::close(group);
    }
}

void closeIfOpen(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

SupervisorGroup::Entry SupervisorGroup::enter()
{
    const GroupPlace own = ownGroupPlace();
    if (!own.hierarchy)
        return Entry::noHierarchy;
    if (!own.found)
        return Entry::none;
    // From the hierarchy's root down towards this process's group, to the deepest folder
    // that only root writes with every one above it. The user may nest its own groups as
    // deep as it likes below: only the folder reached and the one below it are held open.
    m_place = ::open(own.mountPoint.c_str(), folderFlags);
    struct statfs system {};
    if (m_place < 0 || ::fstatfs(m_place, &system) != 0 || system.f_type != CGROUP2_SUPER_MAGIC
        || !onlyRootWrites(m_place)) {
        closeIfOpen(m_place);
        return Entry::none;
    }
    for (const std::string& name : own.names) {
        const int next = ::openat(m_place, name.c_str(), folderFlags);
        if (next < 0)
            break;
        if (!onlyRootWrites(next)) {
            ::close(next);
            break;
        }
        ::close(m_place);
        m_place = next;
    }

    removeLeftGroups(m_place);
    for (int attempt = 0; attempt < 4 && m_folder < 0; ++attempt) {
        const std::optional<std::string> made = makeGroup(m_place, helperPrefix, 0755);
        if (!made)
            break;
        const std::string& name = *made;
        const int group = ::openat(m_place, name.c_str(), folderFlags);
        struct stat info {};
        const bool ours = group >= 0 && ::fchmod(group, 0755) == 0 && ::fstat(group, &info) == 0 && rootOnly(info);
        if (ours && moveInto(group)) {
            m_folder = group;
            m_name = name;
            break;
        }
        // Removed meanwhile by another helper's clean-up (it was empty): another try.
        const bool removed = errno == ENOENT || errno == ENODEV;
        if (group >= 0)
            ::close(group);
        ::unlinkat(m_place, name.c_str(), AT_REMOVEDIR);
        if (!removed)
            break;
    }
    if (m_folder < 0)
        closeIfOpen(m_place);
    return m_folder >= 0 ? Entry::entered : Entry::none;
}

void SupervisorGroup::leave()
{
    if (m_folder >= 0) {
        // Only into the place, root's as every group above it. Where it takes no process,
        // this one stays in its own group to its end: the next helper removes the group.
        const bool moved = moveInto(m_place);
        closeIfOpen(m_folder);
        if (moved)
            ::unlinkat(m_place, m_name.c_str(), AT_REMOVEDIR);
        m_name.clear();
    }
    closeIfOpen(m_place);
}

bool ProcessGroup::create(int parent)
{
    if (parent < 0)
        return false;
    m_parent = parent;
    if (const std::optional<std::string> made = makeGroup(m_parent, batchPrefix, 0700)) {
        m_folder = ::openat(m_parent, made->c_str(), folderFlags);
        if (m_folder >= 0)
            m_name = *made;
        else
            ::unlinkat(m_parent, made->c_str(), AT_REMOVEDIR);
    }
    // A kernel that cannot kill a group at once gives no group.
    if (m_folder >= 0 && ::faccessat(m_folder, "cgroup.kill", W_OK, 0) != 0)
        remove();
    if (m_folder < 0)
        m_parent = -1;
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

void ProcessGroup::freeze(bool frozen) const
{
    if (m_folder < 0)
        return;
    const int fd = ::openat(m_folder, "cgroup.freeze", O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    while (::write(fd, frozen ? "1" : "0", 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

std::vector<int> ProcessGroup::processes() const
{
    std::vector<int> pids;
    if (m_folder < 0)
        return pids;
    std::istringstream lines(readText(m_folder, "cgroup.procs").value_or(std::string()));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.size() < 10 && line.find_first_not_of("0123456789") == std::string::npos)
            pids.push_back(std::stoi(line));
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool ProcessGroup::populated() const
{
    return m_folder >= 0 && populatedAt(m_folder, false);
}

void ProcessGroup::remove()
{
    if (m_folder >= 0) {
        closeIfOpen(m_folder);
        ::unlinkat(m_parent, m_name.c_str(), AT_REMOVEDIR);
        m_name.clear();
    }
    m_parent = -1;
}
