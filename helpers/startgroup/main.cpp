// brimvel-start-group PROGRAM
//
// Gives a program the application's own group and the set-group-ID bit, so that the kernel
// starts it out of reach of the user's other programs: not dumpable from its exec on, the
// dynamic loader in its secure mode (see Brimvel/platform/ProcessSeal.h, whose startGroup
// names the same group). The group grants nothing: it owns no file but such programs and
// has no member. Run as root, it makes the group (a system group) where it is missing; run
// as another user, it changes nothing (such a program runs no administrator steps when it
// runs as a user, and says how to install it).
//
// Root changes only the program it was asked to: the file is opened without following a
// link (a link put in its place is refused, whatever it points at), and changed through
// that opening, never by its name again, only when it is a regular file of root's with
// one name, that its owner may run. A file of anyone else's is refused: the group and the
// bit on a file its owner may still write would give that owner's code the group. On a
// refusal nothing is changed; the program then ends with status 1 and says why.
//
// A program started so gives its libraries a home of nothing, an empty folder of root's
// (Brimvel/platform/SecureStart.h): /var/empty, as BSD and macOS have it. Run as root, it
// makes that folder where it is missing (root's, 0755); one that is there must be a folder
// of root's that no one else may write, or the program is refused.
//
// The build runs it after each link of such a program (a new link has no bit), the install
// on the installed application.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const group = "_brimvel";
const char* const emptyHome = "/var/empty";

int refuse(const char* program, const char* why)
{
    std::fprintf(stderr, "brimvel-start-group: %s %s; nothing was changed.\n", program, why);
    return 1;
}

// The group's id, made as a system group where it is missing; -1 when it cannot be had.
gid_t groupId()
{
    if (const struct group* found = ::getgrnam(group))
        return found->gr_gid;
    char* const arguments[] = {const_cast<char*>("groupadd"), const_cast<char*>("--system"),
                               const_cast<char*>(group), nullptr};
    char* const environment[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, "/usr/sbin/groupadd", nullptr, nullptr, arguments, environment) != 0)
        return gid_t(-1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return gid_t(-1);
    }
    const struct group* made = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ::getgrnam(group) : nullptr;
    return made ? made->gr_gid : gid_t(-1);
}

// Why the home of nothing cannot serve, made where it is missing; empty when it can.
std::string whyNoEmptyHome()
{
    if (::mkdir(emptyHome, 0755) == 0) {
        // The mode whatever the umask; the owner root's, who made it.
        if (::chmod(emptyHome, 0755) != 0)
            return std::string("could not be opened to every user: ") + std::strerror(errno);
        return {};
    }
    if (errno != EEXIST)
        return std::string("could not be made: ") + std::strerror(errno);
    struct stat info {};
    if (::lstat(emptyHome, &info) != 0)
        return std::string("cannot be looked at: ") + std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "is no folder";
    if (info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)))
        return "is not root's alone";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: brimvel-start-group PROGRAM\n", stderr);
        return 2;
    }
    if (::geteuid() != 0)
        return 0;
    const char* const program = argv[1];
    // Not following a link, and without waiting on a pipe or a device put in its place.
    const int file = ::open(program, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) {
        if (errno == ELOOP)
            return refuse(program, "is a symbolic link");
        return refuse(program, (std::string("cannot be opened: ") + std::strerror(errno)).c_str());
    }
    struct stat info {};
    if (::fstat(file, &info) != 0)
        return refuse(program, "cannot be read");
    if (!S_ISREG(info.st_mode))
        return refuse(program, "is no regular file");
    if (info.st_uid != 0)
        return refuse(program, "is not root's");
    if (info.st_nlink != 1)
        return refuse(program, "has another name (a hard link)");
    if ((info.st_mode & S_IXUSR) == 0)
        return refuse(program, "is no program its owner may run");
    if (const std::string why = whyNoEmptyHome(); !why.empty())
        return refuse(program, ("cannot be given its home of nothing: " + std::string(emptyHome) + " " + why).c_str());
    const gid_t id = groupId();
    if (id == gid_t(-1))
        return refuse(program, "cannot be given the group _brimvel, which could not be made");
    // The group first: a change of group takes a set-ID bit away.
    if (::fchown(file, uid_t(-1), id) != 0)
        return refuse(program, (std::string("could not be given the group _brimvel: ") + std::strerror(errno)).c_str());
    if (::fstat(file, &info) != 0
        || ::fchmod(file, (info.st_mode & 07777 & ~mode_t(S_IWGRP | S_IWOTH)) | S_ISGID) != 0) {
        std::fprintf(stderr, "brimvel-start-group: %s has the group _brimvel but not the set-group-ID bit: %s\n",
                     program, std::strerror(errno));
        return 1;
    }
    ::close(file);
    return 0;
}
