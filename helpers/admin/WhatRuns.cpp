#include "WhatRuns.h"

#include "FolderWalk.h"
#include "LoaderPaths.h"
#include "MountTable.h"
#include "Runners.h"
#include "ShellGrammar.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// launchd's search path for a job that names none.
constexpr const char* launchdSearchPath = "/usr/bin:/bin:/usr/sbin:/sbin";
// The C library's, for a program started with no PATH at all (env -i).
constexpr const char* defaultSearchPath = "/usr/bin:/bin";
// The links a way may follow, as the kernel does.
constexpr int maxLinks = 40;
// Programs that run programs, one inside another: deeper than this is not read.
constexpr int maxDepth = 16;
// The bytes of a program's first line read for its interpreter: the Mac's bound (the kernel
// here reads half of it).
constexpr size_t firstLineBytes = 512;
// The largest shell script read.
constexpr unsigned long long maxScriptBytes = 1 << 20;
// The most paths one check follows: far beyond a vendor's daemon, short of what a list made
// to hold the check could ask for.
constexpr size_t maxSteps = 20000;
// The folders where a user may have a disk mounted without an administrator: any user of the
// Mac attaches a disk image in /Volumes; the disk service of a Linux desktop (udisks) mounts
// the disks of the user at the screen in /media and /run/media.
constexpr const char* systemUserMounts[] = {"/Volumes", "/media", "/run/media"};

// What marks a word whose text only the shell knows as it runs: no word of a job holds a NUL,
// so no other word begins with it.
constexpr char unknownMark = '\0';

bool known(const std::string& word)
{
    return word.empty() || word.front() != unknownMark;
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The names of a path, without the empty ones its slashes leave ("." and ".." stay).
std::vector<std::string> namesIn(const std::string& path)
{
    std::vector<std::string> names;
    for (std::string& name : split(path, '/')) {
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

std::string lastNameOf(const std::string& path)
{
    const std::vector<std::string> names = namesIn(path);
    return names.empty() ? std::string() : names.back();
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The path with its doubled slashes made one and its "." names left out (".." stays: past a
// link it leads elsewhere than the name before it).
std::string tidy(const std::string& path)
{
    std::string result;
    for (size_t at = 0; at < path.size(); ++at) {
        const char c = path[at];
        if (c == '/' && !result.empty() && result.back() == '/')
            continue;
        if (c == '.' && (result.empty() || result.back() == '/') && (at + 1 == path.size() || path[at + 1] == '/')
            && !result.empty())
            continue;
        result.push_back(c);
    }
    if (result.size() > 1 && result.back() == '/' && path.back() != '/')
        result.pop_back();
    return result;
}

bool isDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "--name=value" as its name and value.
std::pair<std::string, std::optional<std::string>> longOption(const std::string& word)
{
    const size_t equals = word.find('=');
    if (equals == std::string::npos)
        return {word, std::nullopt};
    return {word.substr(0, equals), word.substr(equals + 1)};
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

// What the job's input is.
struct Input {
    enum Kind { none, file, network } kind = none;
    std::string path;  // a file's, absolute within the job's root

    bool operator==(const Input&) const = default;
};

// Where the job stands: its root, its working folder, its search path and its input.
struct Place {
    std::string root;  // "" for "/"
    std::string workingFolder = "/";
    std::optional<std::string> searchPath = std::string(launchdSearchPath);  // nothing: only the shell knows it
    Input input;

    // The path made absolute within the root.
    std::string absolute(const std::string& path) const
    {
        return tidy(!path.empty() && path.front() == '/' ? path : workingFolder + '/' + path);
    }
    // The path as the job names it: its root, working folder and path joined.
    std::string shown(const std::string& path) const { return tidy(root + '/' + absolute(path)); }

    bool operator==(const Place&) const = default;
};

// The folders of a way from "/" down, each held open as it was reached, with their names. "/"
// is the check's own, held open for all its ways.
class Way {
public:
    explicit Way(int root) : m_fds{root} {}
    Way(const Way&) = delete;
    Way& operator=(const Way&) = delete;
    ~Way() { truncate(1); }

    int top() const { return m_fds.back(); }
    size_t depth() const { return m_fds.size(); }
    void push(int fd, std::string name)
    {
        m_fds.push_back(fd);
        m_names.push_back(std::move(name));
    }
    // Back to the folder at `depth` (1 at least: "/" stays).
    void truncate(size_t depth)
    {
        while (m_fds.size() > std::max<size_t>(depth, 1)) {
            ::close(m_fds.back());
            m_fds.pop_back();
            if (!m_names.empty())
                m_names.pop_back();
        }
    }
    // The path of the way's folders from the one at `depth` down, joined with `name`.
    std::string pathFrom(size_t depth, const std::string& name = {}) const
    {
        std::string path;
        for (size_t index = depth; index < m_fds.size(); ++index)
            path += '/' + m_names[index - 1];
        if (!name.empty())
            path += '/' + name;
        return path.empty() ? std::string("/") : path;
    }

private:
    std::vector<int> m_fds;
    std::vector<std::string> m_names;  // the name of each folder but "/"
};

// Where a way led.
struct Found {
    bool rootsAlone = false;   // every step of it, and what it led to, is root's alone
    bool found = false;        // something stands there
    bool folder = false;       // a folder
    bool othersMayAdd = true;  // a folder in which others than root may put a new name
    bool regular = false;      // a regular file
    bool runnable = false;     // a regular file that may be run (an execute bit)
    bool empty = false;        // the system's empty device (/dev/null)
    std::string lastName;      // its own name, past every link
    std::string path;          // where it led within the job's root, past every link
    unsigned long long size = 0;
};

struct Reached : Found {
    Reached() = default;
    explicit Reached(const Found& found) : Found(found) {}
    Fd file;  // the regular file, open to read, where asked for
};

std::optional<std::string> linkTarget(int fd)
{
    std::string target(4096, '\0');
    const ssize_t length = ::readlinkat(fd, "", target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size())
        return std::nullopt;
    target.resize(static_cast<size_t>(length));
    return target;
}

// The bytes of an open file from its start, `count` at most.
std::string firstBytes(int fd, size_t count)
{
    std::string bytes(count, '\0');
    ssize_t got = -1;
    do {
        got = ::pread(fd, bytes.data(), bytes.size(), 0);
    } while (got < 0 && errno == EINTR);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// The interpreter a program's first line names ("#!"), with the words after it, parted at
// blanks as the Mac parts them (a carriage return is no blank: the kernel looks for a name
// ending in one); nothing where the line is empty or longer than is read.
std::optional<std::vector<std::string>> interpreterOf(const std::string& firstLine)
{
    const size_t end = firstLine.find('\n');
    if (firstLine.compare(0, 2, "#!") != 0 || end == std::string::npos)
        return std::nullopt;
    std::vector<std::string> words;
    std::string word;
    for (size_t at = 2; at <= end; ++at) {
        const char c = at < end ? firstLine[at] : ' ';
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (words.empty())
        return std::nullopt;
    return words;
}

// What a variable of the job names.
enum class Variable {
    plain,      // nothing: a locale's name, a user's, a switch (plain characters only)
    timeZone,   // a time zone's name, within the system's zone folder
    folders,    // a list of folders looked in for code, in order
    folder,     // a folder looked in for code and settings (HOME)
    libraries,  // a list of libraries the loader puts in
    script,     // a file of shell code a shell reads as it starts
};

std::optional<Variable> variableNamed(std::string_view name)
{
    if (isOneOf(name, {"LANG", "LANGUAGE", "LC_ALL", "LC_ADDRESS", "LC_COLLATE", "LC_CTYPE", "LC_IDENTIFICATION",
                       "LC_MEASUREMENT", "LC_MESSAGES", "LC_MONETARY", "LC_NAME", "LC_NUMERIC", "LC_PAPER",
                       "LC_TELEPHONE", "LC_TIME", "USER", "LOGNAME", "TERM", "PYTHONUNBUFFERED",
                       "PYTHONDONTWRITEBYTECODE", "NSUnbufferedIO"}))
        return Variable::plain;
    if (name == "TZ")
        return Variable::timeZone;
    if (isOneOf(name, {"PATH", "DYLD_LIBRARY_PATH", "DYLD_FRAMEWORK_PATH", "DYLD_FALLBACK_LIBRARY_PATH",
                       "DYLD_FALLBACK_FRAMEWORK_PATH", "LD_LIBRARY_PATH"}))
        return Variable::folders;
    if (name == "HOME")
        return Variable::folder;
    if (isOneOf(name, {"DYLD_INSERT_LIBRARIES", "LD_PRELOAD"}))
        return Variable::libraries;
    if (isOneOf(name, {"BASH_ENV", "ENV"}))
        return Variable::script;
    return std::nullopt;
}

// The shell's reserved words and its own commands: none of them is looked up as a program.
constexpr std::string_view reservedWords[] = {
    "if", "then", "else", "elif", "fi", "do", "done", "case", "esac", "while", "until", "for", "select", "in",
    "function", "time", "coproc", "[[", "]]", "!", "{", "}", "repeat", "foreach", "end", "nocorrect", "noglob", "-",
};
// Commands of the shell's own that read no file, run nothing and change nothing a later command
// runs by: their words are not judged.
constexpr std::string_view quietBuiltins[] = {":", "true", "false", "echo", "printf", "test", "["};
// Every other command of the shells' own, but those read below (cd, exec, export, set, umask,
// exit, wait, "." and source): each is refused.
constexpr std::string_view otherBuiltins[] = {
    "alias", "bg", "bind", "break", "builtin", "caller", "command", "compgen", "complete", "compopt", "continue",
    "declare", "dirs", "disown", "enable", "eval", "fc", "fg", "getopts", "hash", "help", "history", "jobs", "kill",
    "let", "local", "logout", "mapfile", "popd", "pushd", "pwd", "read", "readarray", "readonly", "return", "shift",
    "shopt", "suspend", "times", "trap", "type", "typeset", "ulimit", "unalias", "unset", "newgrp", "autoload",
    "bindkey", "bye", "cap", "chdir", "clone", "comparguments", "compcall", "compctl", "compdescribe", "compfiles",
    "compgroups", "compquote", "comptags", "comptry", "compvalues", "disable", "echotc", "echoti", "emulate", "float",
    "functions", "getcap", "getln", "integer", "limit", "log", "print", "private", "pushln", "r", "rehash", "sched",
    "setcap", "setopt", "stat", "strftime", "syserror", "sysopen", "sysread", "sysseek", "syswrite", "unfunction",
    "unhash", "unlimit", "unsetopt", "vared", "whence", "where", "which", "zcompile", "zformat", "zftp", "zle",
    "zmodload", "zparseopts", "zprof", "zpty", "zregexparse", "zselect", "zsocket", "zstyle", "ztcp", "zcurses",
    "zsystem",
};

bool listed(std::string_view word, const auto& list)
{
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

struct Lookup {
    std::optional<std::string> found;  // the place where it was found
    Reached reached;
};

class Judge {
public:
    JobVerdict run(const LaunchJob& job);

private:
    bool done() const { return m_verdict.notRootsAlone.has_value(); }
    void refuse(const char* role, std::string path)
    {
        if (!done())
            m_verdict.notRootsAlone = NotRootsAlone{role, std::move(path)};
    }
    void unread(std::string kind, std::vector<std::string> words = {})
    {
        if (!m_verdict.unchecked)
            m_verdict.unchecked = Unchecked{std::move(kind), std::move(words)};
    }

    void learnMounts();
    bool underUserMount(const std::string& path) const;
    bool isEmptyDevice(const struct stat& info) const
    {
        return S_ISCHR(info.st_mode) && m_emptyDevice && info.st_rdev == *m_emptyDevice;
    }

    std::optional<Reached> follow(Way& way, std::deque<std::string> names, size_t rootDepth, int& links, bool open);
    Reached reach(const Place& place, const std::string& path, bool open);
    Reached reachFromRoot(const Place& place, const std::string& path, bool open);
    Lookup lookUp(const Place& place, const std::vector<std::string>& places, const char* role, bool open, bool program);
    std::vector<std::string> placesOf(const Place& place, const std::string& name, bool here, bool searched);

    void judgeFile(const Place& place, const std::string& path, const char* role);
    void judgeFolder(const Place& place, const std::string& path, const char* role);
    void judgeArgument(const Place& place, const std::string& word);
    void judgeArguments(const Place& place, const std::vector<std::string>& words, size_t from = 0);
    void judgeVariable(Place& place, const std::string& name, const std::string& value, int depth);
    void judgeRun(const Place& place, const std::string& program, const std::vector<std::string>& arguments,
                  bool searched, int depth);
    void judgeLoader(const Place& place, const Reached& program, const LoaderPaths& paths);
    void judgeRunner(const Place& place, const Runner& runner, const std::string& name,
                     const std::vector<std::string>& arguments, int depth);
    void judgeEnv(const Place& place, std::vector<std::string> arguments, int depth);
    void judgeShellScript(const Place& place, const std::string& name, bool searched, int depth);
    void judgeInterpreterScript(const Place& place, const Runner& runner, const std::string& name, bool searched);
    void judgeInput(const Place& place, const Runner& runner, const std::string& name, int depth);
    void judgeCode(const Place& place, std::string_view code, int depth);
    void judgeCommand(const Place& place, const ShellCommand& command, int depth);
    std::optional<Place> placeAfter(const Place& place, const ShellCommand& command);

    JobVerdict m_verdict;
    size_t m_steps = 0;
    std::vector<std::string> m_userMounts;
    std::optional<dev_t> m_emptyDevice;
    std::unordered_map<std::string, Found> m_reached;  // by root and absolute path
    std::unordered_set<std::string> m_loaded;  // the programs whose loading was judged, by place and path
    Fd m_root;  // "/", where root's alone
};

void Judge::learnMounts()
{
    m_userMounts.assign(std::begin(systemUserMounts), std::end(systemUserMounts));
    const int fd = ::open("/etc/fstab", O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return;
    const std::optional<std::string> fstab = fd >= 0 ? readWhole(fd) : std::nullopt;
    if (!fstab)
        return unread("mounts");
    for (const FstabEntry& entry : parseFstab(*fstab)) {
        if (!letsUsersMount(entry))
            continue;
        std::string point = tidy(entry.mountPoint);
        while (point.size() > 1 && point.back() == '/')
            point.pop_back();
        // A mount point that is no absolute path mounts nowhere a path of a job's leads.
        if (!point.empty() && point.front() == '/')
            m_userMounts.push_back(point);
    }
}

// Whether the path names files of the process that opens it (its own folder, its open files,
// its input), which the check, a process of its own, cannot reach as the job would.
bool namesTheProcessItself(const std::string& path)
{
    for (const std::string_view folder : {"/proc", "/dev/fd", "/dev/stdin", "/dev/stdout", "/dev/stderr"}) {
        if (path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/'))
            return true;
    }
    return false;
}

bool Judge::underUserMount(const std::string& path) const
{
    return std::any_of(m_userMounts.begin(), m_userMounts.end(), [&](const std::string& folder) {
        return folder == "/" || path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                                                    && path[folder.size()] == '/');
    });
}

// Follows `names` from the way's last folder, as the kernel would (links followed, an absolute
// one from the way's root at `rootDepth`, ".." never above it), judging each step. Nothing when
// the way stands at a folder once the names are done, a folder judged as it was reached; else
// where it ended.
std::optional<Reached> Judge::follow(Way& way, std::deque<std::string> names, size_t rootDepth, int& links, bool open)
{
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (way.depth() > rootDepth)
                way.truncate(way.depth() - 1);
            continue;
        }
        // A user may mount a file system of theirs there, with whatever it holds; or it is the
        // job's own, whatever it is for the check.
        const std::string onTheMachine = way.pathFrom(1, name);
        if (underUserMount(onTheMachine) || namesTheProcessItself(onTheMachine))
            return Reached{};
        const int fd = openEntry(way.top(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            Reached end;
            // Nothing there: root's alone where no one but root may put a name in the folder, or
            // no file may bear the name. A file system a user mounted (EXDEV), or a step the
            // system would not take, is not.
            if (errno == ENOENT) {
                const std::optional<struct stat> folder = statOf(way.top());
                end.rootsAlone = folder && onlyRootChanges(*folder, Reach::newNames);
            } else if (errno == ENAMETOOLONG) {
                end.rootsAlone = true;
            }
            return end;
        }
        const std::optional<struct stat> info = statOf(fd);
        if (!info || (!onlyRootChanges(*info) && !(names.empty() && isEmptyDevice(*info) && info->st_uid == 0))) {
            ::close(fd);
            return Reached{};
        }
        if (S_ISLNK(info->st_mode)) {
            const std::optional<std::string> target = linkTarget(fd);
            ::close(fd);
            if (!target || ++links > maxLinks)
                return Reached{};
            if (target->front() == '/')
                way.truncate(rootDepth);
            const std::vector<std::string> more = namesIn(*target);
            names.insert(names.begin(), more.begin(), more.end());
            continue;
        }
        if (S_ISDIR(info->st_mode)) {
            way.push(fd, name);
            continue;
        }
        Reached end;
        end.rootsAlone = true;
        // Nothing stands below a file, and only root could change that.
        if (names.empty()) {
            end.found = true;
            end.regular = S_ISREG(info->st_mode);
            end.runnable = end.regular && (info->st_mode & 0111) != 0;
            end.empty = isEmptyDevice(*info);
            end.lastName = name;
            end.path = way.pathFrom(rootDepth, name);
            end.size = static_cast<unsigned long long>(info->st_size);
            if (open && end.regular) {
                end.file = Fd(openEntry(way.top(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
                const std::optional<struct stat> opened = end.file.get() >= 0 ? statOf(end.file.get()) : std::nullopt;
                // What was opened is what was judged.
                if (!opened || opened->st_dev != info->st_dev || opened->st_ino != info->st_ino)
                    end = Reached{};
            }
        }
        ::close(fd);
        return end;
    }
    return std::nullopt;
}

// Where `path` leads from the place, as reachFromRoot() tells; a way followed once in a check
// is not followed again, unless the file is to be read.
Reached Judge::reach(const Place& place, const std::string& path, bool open)
{
    if (open)
        return reachFromRoot(place, path, true);
    const std::string key = place.root + '\n' + place.absolute(path);
    const auto known = m_reached.find(key);
    if (known != m_reached.end())
        return Reached(known->second);
    Reached reached = reachFromRoot(place, path, false);
    m_reached.emplace(key, reached);
    return reached;
}

// Where `path` leads from the place: into its root first, then from its root (an absolute
// path) or its working folder (any other).
Reached Judge::reachFromRoot(const Place& place, const std::string& path, bool open)
{
    if (++m_steps > maxSteps) {
        unread("size");
        Reached neutral;
        neutral.rootsAlone = true;
        return neutral;
    }
    if (m_root.get() < 0)
        return {};
    Way way(m_root.get());
    int links = 0;
    const std::vector<std::string> rootNames = namesIn(place.root);
    if (std::optional<Reached> end = follow(way, {rootNames.begin(), rootNames.end()}, 1, links, false)) {
        // No folder to change the root to: the job does not start, and only root could change that.
        Reached none;
        none.rootsAlone = end->rootsAlone;
        return none;
    }
    const size_t rootDepth = way.depth();
    std::deque<std::string> names;
    if (path.empty() || path.front() != '/') {
        const std::vector<std::string> working = namesIn(place.workingFolder);
        names.insert(names.end(), working.begin(), working.end());
    }
    const std::vector<std::string> own = namesIn(path);
    names.insert(names.end(), own.begin(), own.end());
    if (std::optional<Reached> end = follow(way, std::move(names), rootDepth, links, open))
        return std::move(*end);
    const std::optional<struct stat> info = statOf(way.top());
    Reached atFolder;
    atFolder.rootsAlone = true;
    atFolder.found = true;
    atFolder.folder = true;
    atFolder.othersMayAdd = !info || !onlyRootChanges(*info, Reach::newNames);
    atFolder.path = way.pathFrom(rootDepth);
    return atFolder;
}

// The places a name is looked for, in order: itself (from the working folder where it is
// relative) where it holds a slash or is not `searched` for; else in the working folder first
// where it is looked for `here` too, then in each folder of the search path.
std::vector<std::string> Judge::placesOf(const Place& place, const std::string& name, bool here, bool searched)
{
    if (name.empty() || !known(name))
        return {};  // nothing runs, or what only the shell knows
    if (name.find('/') != std::string::npos || !searched)
        return {name};
    std::vector<std::string> places;
    if (here)
        places.push_back(name);
    if (!place.searchPath) {
        unread("variable", {"PATH"});
        return places;
    }
    for (const std::string& folder : split(*place.searchPath, ':'))
        places.push_back((folder.empty() ? std::string(".") : folder) + '/' + name);
    return places;
}

// The first of the places where something stands (that may be run, for a program), each judged
// on the way there: a place before it where others may put one is what would be found instead.
Lookup Judge::lookUp(const Place& place, const std::vector<std::string>& places, const char* role, bool open, bool program)
{
    for (const std::string& candidate : places) {
        Reached reached = reach(place, candidate, open);
        if (!reached.rootsAlone) {
            refuse(role, place.shown(candidate));
            return {};
        }
        if (reached.found && (!program || reached.runnable))
            return {candidate, std::move(reached)};
    }
    return {};
}

void Judge::judgeFile(const Place& place, const std::string& path, const char* role)
{
    if (done() || !known(path) || path.empty())
        return;
    if (!reach(place, path, false).rootsAlone)
        refuse(role, place.shown(path));
}

// A folder that holds code, or in which a name is looked for: none but root may put a name in it.
void Judge::judgeFolder(const Place& place, const std::string& path, const char* role)
{
    if (done() || !known(path))
        return;
    const std::string folder = path.empty() ? std::string(".") : path;
    const Reached reached = reach(place, folder, false);
    if (!reached.rootsAlone || (reached.folder && reached.othersMayAdd))
        refuse(role, place.shown(folder));
}

// A word a program is handed: each path it may name, the word itself, its pieces between "=",
// ":" and ",", and each from its first "/" ("--config=/etc/x", "-C/etc/x"), relative to the
// working folder where it does not begin with "/".
void Judge::judgeArgument(const Place& place, const std::string& word)
{
    if (word.empty() || !known(word))
        return;
    std::vector<std::string> paths{word};
    size_t start = 0;
    for (size_t at = 0; at <= word.size(); ++at) {
        if (at == word.size() || word[at] == '=' || word[at] == ':' || word[at] == ',') {
            if (at > start && (start > 0 || at < word.size()))
                paths.push_back(word.substr(start, at - start));
            start = at + 1;
        }
    }
    for (size_t index = 0, count = paths.size(); index < count; ++index) {
        const size_t slash = paths[index].find('/');
        if (slash != std::string::npos && slash > 0)
            paths.push_back(paths[index].substr(slash));
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const std::string& path : paths)
        judgeFolder(place, path, "file");
}

void Judge::judgeArguments(const Place& place, const std::vector<std::string>& words, size_t from)
{
    for (size_t index = from; index < words.size() && !done(); ++index)
        judgeArgument(place, words[index]);
}

// A variable the job's program and what it runs are handed: known to name no code, or naming
// paths judged here, and never with what a shell would read as more than its text.
void Judge::judgeVariable(Place& place, const std::string& name, const std::string& value, int depth)
{
    const std::optional<Variable> kind = variableNamed(name);
    if (!kind || value.find_first_of("$`") != std::string::npos)
        return unread("variable", {name});
    const auto entries = [&](std::string list, std::string_view separators) {
        std::replace_if(list.begin(), list.end(), [&](char c) { return separators.find(c) != std::string_view::npos; }, ':');
        return split(list, ':');
    };
    switch (*kind) {
    case Variable::plain:
        if (value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._@:+,=-")
            != std::string::npos)
            unread("variable", {name});
        return;
    case Variable::timeZone:
        if (value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_/+:,.<>-")
                != std::string::npos
            || value.find("..") != std::string::npos || value.compare(0, 1, "/") == 0 || value.compare(0, 2, ":/") == 0)
            unread("variable", {name});
        return;
    case Variable::folder:
        if (value.compare(0, 1, "~") == 0)
            return unread("variable", {name});
        return judgeFolder(place, value, "folder");
    case Variable::script:
        if (value.compare(0, 1, "~") == 0)
            return unread("variable", {name});
        if (!value.empty())
            judgeShellScript(place, value, false, depth + 1);
        return;
    case Variable::folders:
    case Variable::libraries:
        break;
    }
    const bool dyld = name.compare(0, 5, "DYLD_") == 0;
    const bool preload = name == "LD_PRELOAD";
    for (const std::string& entry : entries(value, preload ? " :\t" : name == "LD_LIBRARY_PATH" ? ":;" : ":")) {
        if (done())
            return;
        if (entry.compare(0, 1, "~") == 0 || (dyld && entry.compare(0, 1, "@") == 0))
            return unread("variable", {name});
        if (*kind == Variable::folders) {
            // An empty entry is the working folder.
            judgeFolder(place, entry, name == "PATH" ? "folder" : "library");
        } else if (!entry.empty()) {
            // A library named without a folder is looked for where the loader looks: not judged.
            if (entry.find('/') == std::string::npos)
                return unread("variable", {name});
            judgeFile(place, entry, "library");
        }
    }
    if (name == "PATH")
        place.searchPath = value;
}

void Judge::judgeRun(const Place& place, const std::string& program, const std::vector<std::string>& arguments,
                     bool searched, int depth)
{
    if (done() || !known(program))
        return;  // refused, or only the shell knows it (and said so)
    if (depth > maxDepth)
        return unread("size");
    Lookup lookup = lookUp(place, placesOf(place, program, false, searched), "program", true, true);
    if (done() || !lookup.found)
        return;  // refused, or nothing there to run
    const std::string& found = *lookup.found;
    const Reached& reached = lookup.reached;
    const std::string first = firstBytes(reached.file.get(), firstLineBytes);
    const ProgramFormat format = programFormatOf(first);
    if (format == ProgramFormat::script) {
        const std::optional<std::vector<std::string>> interpreter = interpreterOf(first);
        if (!interpreter)
            return unread("format", {place.shown(found)});
        // The kernel runs the interpreter, handed the line's words, the program and its arguments.
        std::vector<std::string> handed(interpreter->begin() + 1, interpreter->end());
        handed.push_back(found);
        handed.insert(handed.end(), arguments.begin(), arguments.end());
        judgeRun(place, interpreter->front(), handed, false, depth + 1);
    } else if (format == ProgramFormat::elf || format == ProgramFormat::machO) {
        // The same file loads the same, wherever it is run from the same folder.
        if (m_loaded.insert(place.root + '\n' + place.workingFolder + '\n' + reached.path).second) {
            const std::optional<LoaderPaths> paths = loaderPathsOf(reached.file.get(), reached.size, format);
            if (!paths)
                unread("loader", {place.shown(found)});
            else
                judgeLoader(place, reached, *paths);
        }
    } else {
        return unread("format", {place.shown(found)});
    }
    if (done())
        return;
    // A program named as a shell, an interpreter or a wrapper (a script of root's that hands its
    // words on to one, under its name) is judged as one too.
    for (const std::string& name : {lastNameOf(program), reached.lastName}) {
        if (name == "env")
            return judgeEnv(place, arguments, depth);
        if (const Runner* runner = runnerNamed(name))
            return judgeRunner(place, *runner, name, arguments, depth);
        if (runsWhatItIsHanded(name)) {
            unread("program", {name});
            return judgeArguments(place, arguments);
        }
    }
    // Its interpreter was handed its words, and judged them.
    if (format != ProgramFormat::script)
        judgeArguments(place, arguments);
}

// What the loader reads as it starts the program, found at `program` (past every link): the
// loader itself, the folders of the program's own search path and the libraries it needs.
void Judge::judgeLoader(const Place& place, const Reached& program, const LoaderPaths& paths)
{
    const std::string origin = folderOf(program.path);
    const bool machO = paths.format == LoaderPaths::Format::machO;
    const auto unreadLoading = [&] { unread("loader", {place.shown(program.path)}); };
    // A path of the loader's, its folder's names spelled out; nothing for one only the loader knows.
    const auto expanded = [&](std::string path) -> std::optional<std::string> {
        if (machO) {
            for (const std::string_view prefix : {"@executable_path", "@loader_path"}) {
                if (path.compare(0, prefix.size(), prefix) == 0)
                    return origin + path.substr(prefix.size());
            }
            if (path.compare(0, 1, "@") == 0)
                return std::nullopt;
            return path;
        }
        for (const std::string_view token : {"${ORIGIN}", "$ORIGIN"}) {
            for (size_t at = path.find(token); at != std::string::npos; at = path.find(token, at + origin.size()))
                path.replace(at, token.size(), origin);
        }
        if (path.find('$') != std::string::npos)
            return std::nullopt;  // $LIB, $PLATFORM: the loader's own choice
        return path;
    };
    if (paths.more)
        unreadLoading();
    for (const std::string& loader : paths.loaders)
        judgeFile(place, loader, "library");
    std::vector<std::string> folders;
    for (const std::string& folder : paths.folders) {
        const std::optional<std::string> path = expanded(folder);
        if (!path) {
            unreadLoading();
            continue;
        }
        judgeFolder(place, *path, "library");
        folders.push_back(path->empty() ? std::string(".") : *path);
    }
    for (const std::string& library : paths.libraries) {
        if (done())
            return;
        if (machO && library.compare(0, 7, "@rpath/") == 0) {
            for (const std::string& folder : folders)
                judgeFile(place, folder + library.substr(6), "library");
        } else if (machO || library.find('/') != std::string::npos) {
            const std::optional<std::string> path = expanded(library);
            if (!path)
                unreadLoading();
            else
                judgeFile(place, *path, "library");
        } else {
            // A name alone: looked for in the program's own folders first, then where the
            // system's libraries are.
            for (const std::string& folder : folders)
                judgeFile(place, folder + '/' + library, "library");
        }
    }
}

// A program of the table of runners, `name` as it was named: its options, then what it runs.
void Judge::judgeRunner(const Place& place, const Runner& runner, const std::string& name,
                        const std::vector<std::string>& arguments, int depth)
{
    const bool shell = runner.kind == Runner::Kind::shell;
    bool code = false;
    bool codeOperand = false;
    bool fromInput = false;
    bool searching = false;
    std::optional<std::string> script;
    size_t at = 0;
    // What an option does with its value: false where the option is not read.
    const auto take = [&](const OptionRule& rule, const std::string& value) {
        if (!known(value))
            return false;  // only the shell knows it, and said so
        switch (rule.takes) {
        case Takes::nothing:
        case Takes::value:
        case Takes::attached:
            if (!knownValue(rule.values, value)) {
                unread("option", {name, std::string(rule.spelling) + ' ' + value});
                return false;
            }
            return true;
        case Takes::code: code = true; return true;
        case Takes::codeOperand: codeOperand = true; return true;
        case Takes::fromInput: fromInput = true; return true;
        case Takes::searching: searching = true; return true;
        case Takes::script: script = value; return true;
        case Takes::module: unread("option", {name, std::string(rule.spelling)}); return false;
        case Takes::folder: judgeFolder(place, value, "library"); return true;
        case Takes::file: judgeFile(place, value, "script"); return true;
        case Takes::library: judgeFile(place, value, "library"); return true;
        case Takes::written: judgeFile(place, value, "file"); return true;
        case Takes::newFolder:
        case Takes::searchPath: break;
        }
        unread("option", {name, std::string(rule.spelling)});
        return false;
    };
    const auto ruleOf = [&](std::string_view spelling) -> const OptionRule* {
        for (const OptionRule& rule : runner.options) {
            if (rule.spelling == spelling)
                return &rule;
        }
        return nullptr;
    };
    const auto takesValue = [](const OptionRule& rule) {
        return rule.takes != Takes::nothing && rule.takes != Takes::codeOperand && rule.takes != Takes::fromInput
               && rule.takes != Takes::searching;
    };
    bool readsInput = false;
    for (; at < arguments.size() && !script; ++at) {
        const std::string& word = arguments[at];
        if (!known(word))
            return;
        if (word == "--") {
            ++at;
            break;
        }
        if (word == "-") {
            readsInput = !shell;
            ++at;
            break;
        }
        const auto [option, given] = longOption(word);
        if (const OptionRule* rule = option.size() > 2 ? ruleOf(option) : nullptr) {
            std::optional<std::string> value = given;
            if (!value && takesValue(*rule) && rule->takes != Takes::attached)
                value = at + 1 < arguments.size() ? std::optional(arguments[++at]) : std::nullopt;
            if ((value && !takesValue(*rule)) || (!value && takesValue(*rule) && rule->takes != Takes::attached))
                return unread("option", {name, word});
            if (!take(*rule, value.value_or(std::string())))
                return;
            continue;
        }
        const bool minus = word.size() > 1 && word.front() == '-';
        const bool plus = shell && word.size() > 1 && word.front() == '+';
        if (!minus && !plus)
            break;  // its first operand
        if (word.compare(0, 2, "--") == 0)
            return unread("option", {name, option});
        if (runner.numberOption && isDigits(word.substr(1)))
            continue;
        for (size_t letterAt = 1; letterAt < word.size(); ++letterAt) {
            const std::string spelling{'-', word[letterAt]};
            const OptionRule* rule = ruleOf(spelling);
            if (!rule || (plus && rule->takes != Takes::nothing && spelling != "-o"))
                return unread("option", {name, std::string{word.front(), word[letterAt]}});
            if (!takesValue(*rule)) {
                if (!take(*rule, {}))
                    return;
                continue;
            }
            std::optional<std::string> value = word.substr(letterAt + 1);
            if (value->empty() && rule->takes != Takes::attached)
                value = at + 1 < arguments.size() ? std::optional(arguments[++at]) : std::nullopt;
            if (!value)
                return unread("option", {name, spelling});
            if (!take(*rule, *value))
                return;
            break;
        }
    }
    if (done())
        return;
    if (runner.kind == Runner::Kind::wrapper) {
        if (at < arguments.size())
            judgeRun(place, arguments[at], {arguments.begin() + static_cast<long>(at) + 1, arguments.end()}, true, depth + 1);
        return;
    }
    if (shell && codeOperand) {
        if (at < arguments.size()) {
            judgeCode(place, arguments[at], depth + 1);
            judgeArguments(place, arguments, at + 1);
        }
        return;
    }
    if (code) {
        // Code in a language the check does not read: what it runs is not known.
        unread("code", {name});
        judgeArguments(place, arguments, at);
        return;
    }
    if (script) {
        judgeInterpreterScript(place, runner, *script, false);
        judgeArguments(place, arguments, at);
        return;
    }
    if (readsInput || fromInput || at >= arguments.size()) {
        judgeInput(place, runner, name, depth);
        judgeArguments(place, arguments, at);
        return;
    }
    if (shell)
        judgeShellScript(place, arguments[at], true, depth + 1);
    else
        judgeInterpreterScript(place, runner, arguments[at], searching);
    judgeArguments(place, arguments, at + 1);
}

void Judge::judgeEnv(const Place& place, std::vector<std::string> arguments, int depth)
{
    Place here = place;
    size_t at = 0;
    // The words of -S: plain words parted by blanks, in their place. Any other is env's own to read.
    const auto splitIn = [&](const std::optional<std::string>& words) {
        if (!words || words->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                               "_-./:,=+@% \t")
                          != std::string::npos) {
            unread("option", {"env", "-S"});
            return false;
        }
        std::vector<std::string> parts;
        for (const std::string& part : split(*words, ' ')) {
            for (const std::string& piece : split(part, '\t')) {
                if (!piece.empty())
                    parts.push_back(piece);
            }
        }
        arguments.erase(arguments.begin(), arguments.begin() + static_cast<long>(at) + 1);
        arguments.insert(arguments.begin(), parts.begin(), parts.end());
        at = 0;
        return true;
    };
    const auto value = [&](const std::optional<std::string>& inWord) -> std::optional<std::string> {
        if (inWord)
            return inWord;
        return at + 1 < arguments.size() ? std::optional(arguments[++at]) : std::nullopt;
    };
    const auto changeTo = [&](const std::optional<std::string>& folder) {
        if (!folder || !known(*folder))
            return false;
        judgeFolder(here, *folder, "folder");
        here.workingFolder = here.absolute(*folder);
        return true;
    };
    while (at < arguments.size() && !done()) {
        const std::string word = arguments[at];
        if (!known(word))
            return;
        if (word == "--") {
            ++at;
            break;
        }
        if (word == "-") {
            here.searchPath = defaultSearchPath;
            ++at;
            continue;
        }
        if (word.compare(0, 2, "--") == 0) {
            const auto [option, given] = longOption(word);
            if (option == "--ignore-environment" && !given) {
                here.searchPath = defaultSearchPath;
            } else if (isOneOf(option, {"--null", "--debug", "--list-signal-handling"}) && !given) {
            } else if (isOneOf(option, {"--default-signal", "--ignore-signal", "--block-signal"})) {
            } else if (option == "--unset") {
                value(given);
            } else if (option == "--chdir") {
                if (!changeTo(value(given)))
                    return;
            } else if (option == "--split-string") {
                if (!splitIn(value(given)))
                    return;
                continue;
            } else {
                return unread("option", {"env", option});
            }
            ++at;
            continue;
        }
        if (word.size() > 1 && word.front() == '-') {
            bool splitHere = false;
            for (size_t letterAt = 1; letterAt < word.size(); ++letterAt) {
                const char letter = word[letterAt];
                const std::string rest = word.substr(letterAt + 1);
                const std::optional<std::string> inWord = rest.empty() ? std::nullopt : std::optional(rest);
                if (letter == 'i') {
                    here.searchPath = defaultSearchPath;
                } else if (letter == '0' || letter == 'v') {
                } else if (letter == 'u') {
                    value(inWord);
                    break;
                } else if (letter == 'C') {
                    if (!changeTo(value(inWord)))
                        return;
                    break;
                } else if (letter == 'P') {
                    // The folders the program is looked for in.
                    const std::optional<std::string> path = value(inWord);
                    if (!path || !known(*path))
                        return;
                    for (const std::string& folder : split(*path, ':'))
                        judgeFolder(here, folder, "folder");
                    here.searchPath = *path;
                    break;
                } else if (letter == 'S') {
                    if (!splitIn(value(inWord)))
                        return;
                    splitHere = true;
                    break;
                } else {
                    return unread("option", {"env", std::string{'-', letter}});
                }
            }
            if (!splitHere)
                ++at;
            continue;
        }
        const size_t equals = word.find('=');
        if (equals != std::string::npos && equals > 0) {
            judgeVariable(here, word.substr(0, equals), word.substr(equals + 1), depth);
            ++at;
            continue;
        }
        break;
    }
    if (done() || at >= arguments.size())
        return;  // refused, or it prints its environment
    judgeRun(here, arguments[at], {arguments.begin() + static_cast<long>(at) + 1, arguments.end()}, true, depth + 1);
}

// A script a shell reads, as it looks for it: root's alone, and its words in the grammar read.
void Judge::judgeShellScript(const Place& place, const std::string& name, bool searched, int depth)
{
    if (done())
        return;
    if (depth > maxDepth)
        return unread("size");
    const Lookup lookup = lookUp(place, placesOf(place, name, true, searched), "script", true, false);
    if (done() || !lookup.found || lookup.reached.folder || lookup.reached.empty)
        return;  // refused, or nothing the shell can read there
    const Reached& reached = lookup.reached;
    const std::string shown = place.shown(*lookup.found);
    if (!reached.regular || reached.size > maxScriptBytes)
        return unread("script", {shown});
    const std::optional<std::string> text = readWhole(reached.file.get(), maxScriptBytes);
    if (!text || text->find('\0') != std::string::npos)
        return unread("script", {shown});
    judgeCode(place, *text, depth + 1);
}

// A script an interpreter runs: root's alone, in a folder that takes no new name from others
// (an interpreter looks for modules beside its script; node in every folder above it too). A
// folder handed as the script is run by the file it holds (python's __main__.py).
void Judge::judgeInterpreterScript(const Place& place, const Runner& runner, const std::string& name, bool searched)
{
    if (done())
        return;
    const Lookup lookup = lookUp(place, placesOf(place, name, true, searched), "script", false, false);
    if (done() || !lookup.found)
        return;
    const Reached& reached = lookup.reached;
    if (reached.folder) {
        judgeFolder(place, reached.path, "script");
        judgeFile(place, reached.path + "/__main__.py", "script");
    } else {
        for (std::string folder = folderOf(reached.path);; folder = folderOf(folder)) {
            judgeFolder(place, folder, "script");
            if (!runner.looksAbove || folder == "/" || done())
                break;
        }
    }
    // Its words are in a language the check does not read: what they run is not known, even
    // where the script is root's alone.
    unread("script", {place.shown(reached.path)});
}

// What a shell or an interpreter reads as its code from its input.
void Judge::judgeInput(const Place& place, const Runner& runner, const std::string& name, int depth)
{
    switch (place.input.kind) {
    case Input::none:
        return;  // nothing: the job's input is empty
    case Input::network:
        return unread("input", {name});
    case Input::file:
        break;
    }
    Place fromRoot = place;
    fromRoot.workingFolder = "/";
    if (runner.kind == Runner::Kind::shell)
        judgeShellScript(fromRoot, place.input.path, false, depth + 1);
    else
        judgeInterpreterScript(fromRoot, runner, place.input.path, false);
}

void Judge::judgeCode(const Place& place, std::string_view code, int depth)
{
    if (depth > maxDepth)
        return unread("size");
    const ShellCode read = readShellCode(code);
    // A folder the code changes to, or a search path it sets, holds for the commands after it;
    // where a command before failed, the shell stands where it was. Each command is judged from
    // every place it may stand in by then. Code that moves again and again keeps its latest
    // place and the first ones.
    constexpr size_t mostPlaces = 32;
    std::vector<Place> places{place};
    for (const ShellCommand& command : read.commands) {
        for (const Place& here : places) {
            judgeCommand(here, command, depth);
            if (done())
                return;
        }
        std::optional<Place> moved = placeAfter(places.back(), command);
        if (!moved || std::find(places.begin(), places.end(), *moved) != places.end())
            continue;
        if (places.size() == mostPlaces)
            places.back() = std::move(*moved);
        else
            places.push_back(std::move(*moved));
    }
    if (read.unread)
        unread("shell", {*read.unread});
}

// The words of a command as a program is handed them: a word only the shell knows is marked.
std::vector<std::string> textsOf(const std::vector<ShellWord>& words, size_t from)
{
    std::vector<std::string> texts;
    for (size_t index = from; index < words.size(); ++index)
        texts.push_back(words[index].known() ? words[index].text : unknownMark + words[index].text);
    return texts;
}

// One command of code read in the grammar, as a shell runs it.
void Judge::judgeCommand(const Place& place, const ShellCommand& command, int depth)
{
    Place here = place;
    const std::vector<ShellWord>& words = command.words;
    size_t at = 0;
    for (; at < words.size(); ++at) {
        const std::optional<ShellAssignment> assignment = assignmentIn(words[at]);
        if (!assignment)
            break;
        if (!assignment->known) {
            unread("variable", {assignment->name});
            if (assignment->name == "PATH")
                here.searchPath.reset();
            continue;
        }
        judgeVariable(here, assignment->name, assignment->value, depth);
    }
    for (const ShellRedirect& redirect : command.redirects) {
        if (redirect.kind == ShellRedirect::duplicate || !redirect.target.known())
            continue;
        judgeFile(here, redirect.target.text, "file");
        if (redirect.kind == ShellRedirect::input)
            here.input = Input{Input::file, here.absolute(redirect.target.text)};
    }
    if (done() || at >= words.size() || !words[at].known())
        return;
    const std::string& name = words[at].text;
    const auto operandsOk = [&](size_t count, const auto& accepts) {
        if (words.size() - at - 1 > count)
            return false;
        for (size_t index = at + 1; index < words.size(); ++index) {
            if (!words[index].known() || !accepts(words[index].text))
                return false;
        }
        return true;
    };
    if (listed(name, reservedWords))
        return unread("shell", {name});
    if (name == "exec") {
        ++at;
        if (at < words.size() && words[at].known() && words[at].text.compare(0, 1, "-") == 0)
            return unread("shell", {"exec " + words[at].text});
        if (at >= words.size()) {
            // The shell's own input changed: what it reads next is not read here.
            for (const ShellRedirect& redirect : command.redirects) {
                if (redirect.kind == ShellRedirect::input)
                    return unread("shell", {"exec <"});
            }
            return;
        }
        if (!words[at].known())
            return;
    } else if (listed(name, quietBuiltins)) {
        // printf -v sets a variable.
        if (name == "printf" && at + 1 < words.size() && words[at + 1].text.compare(0, 1, "-") == 0)
            return unread("shell", {"printf " + words[at + 1].text});
        return;
    } else if (name == "cd") {
        if (!operandsOk(1, [](const std::string& operand) { return !operand.empty() && operand.front() != '-'; })
            || at + 1 >= words.size())
            return unread("shell", {"cd"});
        return judgeFolder(here, words[at + 1].text, "folder");
    } else if (name == "export") {
        for (size_t index = at + 1; index < words.size() && !done(); ++index) {
            const std::optional<ShellAssignment> assignment = assignmentIn(words[index]);
            if (assignment && assignment->known)
                judgeVariable(here, assignment->name, assignment->value, depth);
            else if (assignment || !words[index].known() || !variableNamed(words[index].text))
                unread("variable", {assignment ? assignment->name : words[index].text});
        }
        return;
    } else if (name == "set") {
        for (size_t index = at + 1; index < words.size(); ++index) {
            const std::string& word = words[index].text;
            const bool flags = words[index].known() && word.size() > 1 && (word.front() == '-' || word.front() == '+');
            if (flags && word.size() == 2 && word[1] == 'o' && index + 1 < words.size()
                && knownValue("errexit nounset xtrace verbose noglob noclobber pipefail allexport noexec",
                              words[index + 1].text)) {
                ++index;
                continue;
            }
            if (!flags || word.find_first_not_of("aefnuvxC", 1) != std::string::npos)
                return unread("shell", {"set " + word});
        }
        return;
    } else if (name == "umask" || name == "exit" || name == "wait") {
        const std::string_view digits = name == "umask" ? "01234567" : "0123456789";
        if (!operandsOk(name == "wait" ? words.size() : 1,
                        [&](const std::string& operand) { return operand.find_first_not_of(digits) == std::string::npos; }))
            return unread("shell", {name});
        return;
    } else if (name == "." || name == "source") {
        if (at + 1 >= words.size() || !words[at + 1].known() || words[at + 1].text.find('/') == std::string::npos)
            return unread("shell", {name});
        judgeShellScript(here, words[at + 1].text, false, depth + 1);
        return judgeArguments(here, textsOf(words, at + 2));
    } else if (listed(name, otherBuiltins)) {
        unread("shell", {name});
        return judgeArguments(here, textsOf(words, at + 1));
    }
    judgeRun(here, words[at].text, textsOf(words, at + 1), true, depth + 1);
}

// Where the shell stands after one command of code, where the command moves it: "cd" to a
// folder the code names, a search path set by a command of assignments alone or by "export".
// Nothing where it stays.
std::optional<Place> Judge::placeAfter(const Place& place, const ShellCommand& command)
{
    const std::vector<ShellWord>& words = command.words;
    if (words.empty())
        return std::nullopt;
    Place moved = place;
    if (words.front().text == "cd" && words.front().known()) {
        if (words.size() != 2 || !words[1].known())
            return std::nullopt;
        moved.workingFolder = moved.absolute(words[1].text);
        return moved;
    }
    const bool exporting = words.front().text == "export" && words.front().known();
    bool changed = false;
    for (size_t at = exporting ? 1 : 0; at < words.size(); ++at) {
        const std::optional<ShellAssignment> assignment = assignmentIn(words[at]);
        if (!assignment) {
            if (exporting)
                continue;
            return std::nullopt;  // a command run with variables of its own
        }
        if (assignment->name == "PATH") {
            moved.searchPath = assignment->known ? std::optional(assignment->value) : std::nullopt;
            changed = true;
        }
    }
    return changed ? std::optional(moved) : std::nullopt;
}

JobVerdict Judge::run(const LaunchJob& job)
{
    m_root = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::optional<struct stat> rootInfo = m_root.get() >= 0 ? statOf(m_root.get()) : std::nullopt;
    if (!rootInfo || !onlyRootChanges(*rootInfo))
        m_root = Fd();
    learnMounts();
    if (const std::optional<struct stat> empty = [] {
            struct stat info {};
            return ::stat("/dev/null", &info) == 0 ? std::optional(info) : std::nullopt;
        }())
        m_emptyDevice = empty->st_rdev;

    Place place;
    if (job.rootDirectory)
        place.root = tidy('/' + *job.rootDirectory);
    while (!place.root.empty() && place.root.back() == '/')
        place.root.pop_back();
    if (job.workingDirectory)
        place.workingFolder = place.absolute(*job.workingDirectory);
    for (const auto& [name, value] : job.environment) {
        if (name == "PATH")
            place.searchPath = value;
    }
    if (job.standardInput)
        place.input = Input{Input::file, *job.standardInput};
    if (job.inputFromNetwork)
        place.input = Input{Input::network, {}};

    // What runs: the program, and all it is handed.
    const std::vector<std::string> rest =
        job.arguments.empty() ? std::vector<std::string>() : std::vector<std::string>(job.arguments.begin() + 1, job.arguments.end());
    // A shell whose name begins with "-" is a login shell, and reads the start-up files of one.
    if (job.program && !job.arguments.empty() && job.arguments.front().compare(0, 1, "-") == 0)
        unread("option", {lastNameOf(*job.program), job.arguments.front()});
    if (job.program)
        judgeRun(place, *job.program, rest, false, 0);
    else if (!job.arguments.empty())
        judgeRun(place, job.arguments.front(), rest, true, 0);

    // Where it runs, what it is handed, and what launchd reads and writes for it. A path of
    // launchd's own is judged both within the job's root and from "/".
    if (job.rootDirectory)
        judgeFolder(Place{}, *job.rootDirectory, "folder");
    judgeFolder(place, place.workingFolder, "folder");
    Place withVariables = place;
    for (const auto& [name, value] : job.environment) {
        if (done())
            break;
        judgeVariable(withVariables, name, value, 0);
    }
    const auto launchdsOwn = [&](const std::string& path, bool folder) {
        for (const Place& where : {place, Place{}}) {
            if (folder)
                judgeFolder(where, path, "folder");
            else
                judgeFile(where, path, "file");
            if (!job.rootDirectory)
                break;
        }
    };
    if (job.standardInput)
        launchdsOwn(*job.standardInput, false);
    for (const std::string& file : job.writtenFiles)
        launchdsOwn(file, false);
    for (const std::string& path : job.watchedPaths)
        launchdsOwn(path, false);
    for (const std::string& folder : job.queueFolders)
        launchdsOwn(folder, true);
    if (m_verdict.notRootsAlone)
        m_verdict.unchecked.reset();
    return std::move(m_verdict);
}

} // namespace

JobVerdict judgeJob(const LaunchJob& job)
{
    return Judge().run(job);
}
