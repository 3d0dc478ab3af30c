#include "WhatRuns.h"

#include "FolderWalk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string_view>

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
// Programs that run programs, one inside another: deeper than this is not judged, and refused.
constexpr int maxDepth = 16;
// The bytes of a program's first line the kernel reads for its interpreter.
constexpr size_t firstLineBytes = 256;

// What marks a word whose text only the shell knows as it runs (a variable's value, a pattern's
// files): no word of a job holds a NUL, so no other word begins with it.
constexpr char unknownMark = '\0';

bool known(const std::string& word)
{
    return word.find(unknownMark) == std::string::npos;
}

bool contains(std::string_view letters, char letter)
{
    return letter != '\0' && letters.find(letter) != std::string_view::npos;
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Whether the word is one of the words of `list`, which a space parts.
bool listed(std::string_view list, std::string_view word)
{
    while (!list.empty()) {
        const size_t space = list.find(' ');
        if (list.substr(0, space) == word)
            return true;
        list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
    }
    return false;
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

// Where the job stands: its root, its working folder and its search path.
struct Place {
    std::string root;  // "" for "/"
    std::string workingFolder = "/";
    std::string searchPath = launchdSearchPath;

    // The path made absolute, as the job names it: its root, working folder and path joined.
    std::string shown(const std::string& path) const
    {
        std::string absolute = !path.empty() && path.front() == '/' ? path : workingFolder + '/' + path;
        std::string joined = root + '/' + absolute;
        std::string tidy;
        for (const char c : joined) {
            if (c != '/' || tidy.empty() || tidy.back() != '/')
                tidy.push_back(c);
        }
        return tidy;
    }

    bool operator==(const Place&) const = default;
};

// The folders of a way from "/" down, each held open as it was reached.
class Way {
public:
    Way() = default;
    Way(const Way&) = delete;
    Way& operator=(const Way&) = delete;
    ~Way() { truncate(0); }

    // Opens "/", which must be root's alone itself.
    bool start()
    {
        const int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        const std::optional<struct stat> info = fd >= 0 ? statOf(fd) : std::nullopt;
        if (!info || !onlyRootChanges(*info)) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        m_fds.push_back(fd);
        return true;
    }
    int top() const { return m_fds.back(); }
    size_t depth() const { return m_fds.size(); }
    void push(int fd) { m_fds.push_back(fd); }
    void truncate(size_t depth)
    {
        while (m_fds.size() > depth) {
            ::close(m_fds.back());
            m_fds.pop_back();
        }
    }

private:
    std::vector<int> m_fds;
};

// Where a way led.
struct Reached {
    bool rootsAlone = false;  // every step of it, and what it led to, is root's alone
    bool found = false;       // something stands there
    bool folder = false;      // a folder
    bool othersMayAdd = true; // a folder in which others than root may put a new name
    bool runnable = false;    // a regular file that may be run (an execute bit)
    std::string lastName;     // its own name, past every link
    std::string firstLine;    // the first bytes of a runnable file, where asked for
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

std::string firstBytes(int folder, const std::string& name)
{
    const int fd = openEntry(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string bytes(firstLineBytes, '\0');
    ssize_t got = -1;
    do {
        got = ::pread(fd, bytes.data(), bytes.size(), 0);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// Follows `names` from the way's last folder, as the kernel would (links followed, an absolute
// one from the way's root at `rootDepth`, ".." never above it), judging each step. Nothing when
// the way stands at a folder once the names are done, a folder judged as it was reached; else
// where it ended.
std::optional<Reached> follow(Way& way, std::deque<std::string> names, size_t rootDepth, int& links, bool readFirstLine)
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
        const int fd = openEntry(way.top(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            Reached end;
            // Nothing there: root's alone where no one but root may put a name in the folder. A
            // file system a user mounted (EXDEV), or a step the system would not take, is not.
            if (errno == ENOENT) {
                const std::optional<struct stat> folder = statOf(way.top());
                end.rootsAlone = folder && onlyRootChanges(*folder, Reach::newNames);
            }
            return end;
        }
        const std::optional<struct stat> info = statOf(fd);
        if (!info || !onlyRootChanges(*info)) {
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
            way.push(fd);
            continue;
        }
        Reached end;
        end.rootsAlone = true;
        // Nothing stands below a file, and only root could change that.
        if (names.empty()) {
            end.found = true;
            end.runnable = S_ISREG(info->st_mode) && (info->st_mode & 0111) != 0;
            end.lastName = name;
            if (readFirstLine && end.runnable)
                end.firstLine = firstBytes(way.top(), name);
        }
        ::close(fd);
        return end;
    }
    return std::nullopt;
}

// Where `path` leads from the place: into its root first, then from its root (an absolute
// path) or its working folder (any other).
Reached reach(const Place& place, const std::string& path, bool readFirstLine)
{
    Way way;
    if (!way.start())
        return {};
    int links = 0;
    const std::vector<std::string> rootNames = namesIn(place.root);
    if (std::optional<Reached> end = follow(way, {rootNames.begin(), rootNames.end()}, 1, links, false)) {
        // No folder to change the root to: the job does not start, and only root could change that.
        end->found = false;
        end->runnable = false;
        return *end;
    }
    const size_t rootDepth = way.depth();
    std::deque<std::string> names;
    if (path.empty() || path.front() != '/') {
        const std::vector<std::string> working = namesIn(place.workingFolder);
        names.insert(names.end(), working.begin(), working.end());
    }
    const std::vector<std::string> own = namesIn(path);
    names.insert(names.end(), own.begin(), own.end());
    if (std::optional<Reached> end = follow(way, std::move(names), rootDepth, links, readFirstLine))
        return *end;
    const std::optional<struct stat> info = statOf(way.top());
    Reached atFolder;
    atFolder.rootsAlone = true;
    atFolder.found = true;
    atFolder.folder = true;
    atFolder.othersMayAdd = !info || !onlyRootChanges(*info, Reach::newNames);
    return atFolder;
}

// The places a name is looked for, in order: itself (from the working folder where it is
// relative) where it holds a slash or is not `searched` for; else in the working folder first
// where it is looked for `here` too, then in each folder of the search path.
std::vector<std::string> placesOf(const Place& place, const std::string& name, bool here, bool searched)
{
    if (name.empty() || !known(name))
        return {};  // nothing runs, or what only the shell knows
    if (name.find('/') != std::string::npos || !searched)
        return {name};
    std::vector<std::string> places;
    if (here)
        places.push_back(name);
    if (!known(place.searchPath))
        return places;  // a search path only the shell knows
    for (const std::string& folder : split(place.searchPath, ':'))
        places.push_back((folder.empty() ? std::string(".") : folder) + '/' + name);
    return places;
}

struct Lookup {
    std::optional<NotRootsAlone> refused;
    std::optional<std::string> found;  // the place where it was found
    Reached reached;
};

// The first of the places where something stands (that may be run, for a program), each judged
// on the way there: a place before it where others may put one is what would be found instead.
Lookup lookUp(const Place& place, const std::vector<std::string>& places, const char* role, bool program)
{
    for (const std::string& candidate : places) {
        Reached reached = reach(place, candidate, program);
        if (!reached.rootsAlone)
            return {NotRootsAlone{role, place.shown(candidate)}, std::nullopt, {}};
        if (reached.found && (!program || reached.runnable))
            return {std::nullopt, candidate, std::move(reached)};
    }
    return {};
}

std::optional<NotRootsAlone> judgeFile(const Place& place, const std::string& name, const char* role, bool searched)
{
    return lookUp(place, placesOf(place, name, true, searched), role, false).refused;
}

std::optional<NotRootsAlone> judgeRun(const Place& place, const std::string& program,
                                      const std::vector<std::string>& arguments, bool searched, int depth);
std::optional<NotRootsAlone> judgeCode(const Place& place, const std::string& code, int depth);

// A job variable that has the loader or a shell read code: the libraries it names (`files`), the
// folders it has the loader look in first (`folders`), the file a shell reads as it starts.
std::optional<NotRootsAlone> judgeVariable(const Place& place, const std::string& name, const std::string& value)
{
    const bool libraries = isOneOf(name, {"DYLD_INSERT_LIBRARIES", "LD_PRELOAD"});
    const bool folders = isOneOf(name, {"DYLD_LIBRARY_PATH", "DYLD_FRAMEWORK_PATH", "DYLD_FALLBACK_LIBRARY_PATH",
                                        "DYLD_FALLBACK_FRAMEWORK_PATH", "LD_LIBRARY_PATH"});
    if (isOneOf(name, {"BASH_ENV", "ENV"}))
        return judgeFile(place, value, "script", false);
    if ((!libraries && !folders) || !known(value))
        return std::nullopt;  // no code, or a value only the shell knows
    std::string list = value;
    if (name == "LD_PRELOAD")
        std::replace(list.begin(), list.end(), ' ', ':');
    for (const std::string& entry : split(list, ':')) {
        if (libraries) {
            if (entry.empty())
                continue;
            if (std::optional<NotRootsAlone> refused = judgeFile(place, entry, "library", false))
                return refused;
            continue;
        }
        // An empty entry is the working folder. A folder counts only where others may not put a
        // library in it either.
        const std::string folder = entry.empty() ? std::string(".") : entry;
        const Reached reached = reach(place, folder, false);
        if (!reached.rootsAlone || (reached.folder && reached.othersMayAdd))
            return NotRootsAlone{"library", place.shown(folder)};
    }
    return std::nullopt;
}

// A program that runs a script, or code, it is handed: how its options read.
struct Runner {
    std::string_view name;
    bool versioned;                   // its name may end in a version: python3.11, perl5.36
    bool shell;                       // "-" ends its options, "+o" is one, a script is looked for in the search path too
    std::string_view code;            // letters that take code as their value: no file runs
    std::string_view codeOperand;     // letters after which its first operand is code (sh -c)
    std::string_view fromInput;       // letters after which it reads its commands from its input
    std::string_view searching;       // letters after which its script is looked for in the search path
    std::string_view script;          // letters whose value is the script, its operands arguments (php -f)
    std::string_view file;            // letters whose value is a file it runs besides
    std::string_view valued;          // letters that take a value: the rest of the word, else the next word
    std::string_view wholeWord;       // letters whose value, where there is one, is the rest of the word
    std::string_view longCode;        // words (a space parts them) that take code as their value
    std::string_view longFile;        // words whose value is a file it runs besides
    std::string_view longValued;      // words that take a value: after "=", else the next word
};

const Runner runners[] = {
    // name, versioned, shell, code, codeOperand, fromInput, searching, script, file, valued, wholeWord,
    // longCode, longFile, longValued
    {"sh", false, true, "", "c", "s", "", "", "", "oO", "", "", "--rcfile --init-file", ""},
    {"bash", false, true, "", "c", "s", "", "", "", "oO", "", "", "--rcfile --init-file", ""},
    {"dash", false, true, "", "c", "s", "", "", "", "o", "", "", "", ""},
    {"ash", false, true, "", "c", "s", "", "", "", "o", "", "", "", ""},
    {"zsh", false, true, "", "c", "s", "", "", "", "oO", "", "", "", ""},
    {"ksh", true, true, "", "c", "s", "", "", "", "oO", "", "", "", ""},
    {"mksh", false, true, "", "c", "s", "", "", "", "oT", "", "", "", ""},
    {"pdksh", false, true, "", "c", "s", "", "", "", "o", "", "", "", ""},
    {"yash", false, true, "", "c", "s", "", "", "", "o", "", "", "--rcfile --profile", ""},
    {"posh", false, true, "", "c", "s", "", "", "", "o", "", "", "", ""},
    {"csh", false, true, "", "c", "s", "", "", "", "", "", "", "", ""},
    {"tcsh", false, true, "", "c", "s", "", "", "", "", "", "", "", ""},
    {"fish", false, true, "c", "", "", "", "", "", "CdDl", "", "--command", "", "--init-command --debug --features"},
    {"python", true, false, "cm", "", "", "", "", "", "WXQ", "", "", "", ""},
    {"pypy", true, false, "cm", "", "", "", "", "", "WXQ", "", "", "", ""},
    {"perl", true, false, "eE", "", "", "S", "", "", "IMm", "ixDV", "", "", ""},
    {"ruby", true, false, "e", "", "", "S", "", "r", "ICEF", "xKTW0", "", "--require", ""},
    {"node", false, false, "ep", "", "", "", "", "r", "", "", "--eval --print",
     "--require --import --loader --experimental-loader", "--title --inspect-port"},
    {"nodejs", false, false, "ep", "", "", "", "", "r", "", "", "--eval --print",
     "--require --import --loader --experimental-loader", "--title --inspect-port"},
    {"php", true, false, "rBRE", "", "", "", "fF", "z", "cdt", "", "", "", ""},
    {"osascript", false, false, "e", "", "", "", "", "", "ls", "", "", "", ""},
    {"tclsh", true, false, "", "", "", "", "", "", "", "", "", "", "-encoding"},
    {"wish", true, false, "", "", "", "", "", "", "", "", "", "", "-encoding"},
    {"lua", true, false, "e", "", "", "", "", "", "l", "", "", "", ""},
    {"luajit", false, false, "e", "", "", "", "", "", "lbj", "O", "", "", ""},
};

// A program that runs the program among its words: the letters and words that take a value.
struct Wrapper {
    std::string_view name;
    std::string_view valued;
    std::string_view longValued;  // words (a space parts them) that take a value
};

const Wrapper wrappers[] = {
    {"nohup", "", ""},
    {"nice", "n", "--adjustment"},
    {"caffeinate", "tw", ""},
    {"time", "of", "--output --format"},
};

// Whether `name` is `base`, or `base` and a version ("3", "3.11", "5.36") where it may have one.
bool named(const std::string& name, std::string_view base, bool versioned)
{
    if (name.compare(0, base.size(), base) != 0)
        return false;
    const std::string rest = name.substr(base.size());
    return rest.empty() || (versioned && rest.find_first_not_of("0123456789.") == std::string::npos);
}

const Runner* runnerNamed(const std::string& name)
{
    for (const Runner& runner : runners) {
        if (named(name, runner.name, runner.versioned))
            return &runner;
    }
    return nullptr;
}

const Wrapper* wrapperNamed(const std::string& name)
{
    for (const Wrapper& wrapper : wrappers) {
        if (name == wrapper.name)
            return &wrapper;
    }
    return nullptr;
}

// "--name=value" as its name and value.
std::pair<std::string, std::optional<std::string>> longOption(const std::string& word)
{
    const size_t equals = word.find('=');
    if (equals == std::string::npos)
        return {word, std::nullopt};
    return {word.substr(0, equals), word.substr(equals + 1)};
}

std::optional<NotRootsAlone> judgeRunner(const Place& place, const Runner& runner,
                                         const std::vector<std::string>& arguments, int depth)
{
    bool codeOperand = false;
    bool fromInput = false;
    bool searching = false;
    size_t at = 0;
    // The value of the option at `at`: what is given after "=", else the next word.
    const auto nextWord = [&](const std::optional<std::string>& given) -> std::optional<std::string> {
        if (given)
            return given;
        if (at + 1 < arguments.size())
            return arguments[++at];
        return std::nullopt;
    };
    for (; at < arguments.size(); ++at) {
        const std::string& word = arguments[at];
        if (word == "--") {
            ++at;
            break;
        }
        if (word == "-") {
            if (!runner.shell)
                return std::nullopt;  // its commands come from its input
            ++at;
            break;
        }
        const auto [option, given] = longOption(word);
        if (listed(runner.longCode, option))
            return std::nullopt;
        if (listed(runner.longFile, option)) {
            if (const std::optional<std::string> file = nextWord(given)) {
                if (std::optional<NotRootsAlone> refused = judgeFile(place, *file, "script", false))
                    return refused;
            }
            continue;
        }
        if (listed(runner.longValued, option)) {
            nextWord(given);
            continue;
        }
        if (word.compare(0, 2, "--") == 0)
            continue;  // a switch of its own
        const bool minus = word.size() > 1 && word.front() == '-';
        const bool plus = word.size() > 1 && word.front() == '+' && runner.shell;
        if (!minus && !plus)
            break;  // its first operand
        for (size_t letterAt = 1; letterAt < word.size(); ++letterAt) {
            const char letter = word[letterAt];
            const std::string rest = word.substr(letterAt + 1);
            const auto value = [&]() { return nextWord(rest.empty() ? std::nullopt : std::optional(rest)); };
            if (minus && contains(runner.code, letter))
                return std::nullopt;  // handed code, not a file
            if (minus && contains(runner.codeOperand, letter)) {
                codeOperand = true;
                continue;
            }
            if (minus && contains(runner.fromInput, letter)) {
                fromInput = true;
                continue;
            }
            if (minus && contains(runner.searching, letter)) {
                searching = true;
                continue;
            }
            if (minus && contains(runner.script, letter)) {
                const std::optional<std::string> script = value();
                return script ? judgeFile(place, *script, "script", false) : std::nullopt;
            }
            if (minus && contains(runner.file, letter)) {
                if (const std::optional<std::string> file = value()) {
                    if (std::optional<NotRootsAlone> refused = judgeFile(place, *file, "script", false))
                        return refused;
                }
                break;
            }
            if (contains(runner.valued, letter)) {
                value();
                break;
            }
            if (contains(runner.wholeWord, letter))
                break;
        }
    }
    if (at >= arguments.size())
        return std::nullopt;  // its input
    if (codeOperand)
        return judgeCode(place, arguments[at], depth + 1);
    if (fromInput)
        return std::nullopt;  // its operands are its arguments
    return judgeFile(place, arguments[at], "script", runner.shell || searching);
}

std::optional<NotRootsAlone> judgeWrapper(const Place& place, const Wrapper& wrapper,
                                          const std::vector<std::string>& arguments, int depth)
{
    size_t at = 0;
    for (; at < arguments.size(); ++at) {
        const std::string& word = arguments[at];
        if (word == "--") {
            ++at;
            break;
        }
        if (word.size() < 2 || word.front() != '-')
            break;
        const auto [option, given] = longOption(word);
        if (word.compare(0, 2, "--") == 0) {
            if (listed(wrapper.longValued, option) && !given)
                ++at;
            continue;
        }
        for (size_t letterAt = 1; letterAt < word.size(); ++letterAt) {
            if (contains(wrapper.valued, word[letterAt])) {
                if (letterAt + 1 == word.size())
                    ++at;
                break;
            }
        }
    }
    if (at >= arguments.size())
        return std::nullopt;
    return judgeRun(place, arguments[at], {arguments.begin() + static_cast<long>(at) + 1, arguments.end()}, true, depth + 1);
}

// The length of a simple expansion at `at` ("$name", "$1", "$@", "${name}"), where the text has
// one; 0 for any other "$" (a substitution, arithmetic, an expansion with more in it).
size_t expansionAt(const std::string& text, size_t at)
{
    if (at + 1 >= text.size())
        return 0;
    const char next = text[at + 1];
    const auto nameCharacter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    if (std::isdigit(static_cast<unsigned char>(next)) || std::string_view("@*#?$!-").find(next) != std::string_view::npos)
        return 2;
    if (std::isalpha(static_cast<unsigned char>(next)) || next == '_') {
        size_t end = at + 1;
        while (end < text.size() && nameCharacter(text[end]))
            ++end;
        return end - at;
    }
    if (next == '{') {
        size_t end = at + 2;
        while (end < text.size() && nameCharacter(text[end]))
            ++end;
        return end > at + 2 && end < text.size() && text[end] == '}' ? end + 1 - at : 0;
    }
    return 0;
}

// The commands of shell code, each as its words, where the shell would part them plainly: words
// of letters, digits and "_-./:,=+@%^!", quoted ('…', or "…" where a backslash escapes only what
// it does there), with characters after a backslash, or with simple expansions ("$name",
// "${name}"), patterns ("*", "?", "[…]", braces) or a leading "~", whose text only the shell knows
// (such a word is marked unknown); redirections ("2>&1", ">>log", "<in"), whose files are no
// words of the command; comments; commands parted by ";", "&", "|" and line ends (and so "&&"
// and "||"). Nothing where the code holds anything else: substitutions, arithmetic, subshells,
// here-documents, which only the shell reads as it means them.
std::optional<std::vector<std::vector<std::string>>> commandsOf(const std::string& code)
{
    static constexpr std::string_view plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              "_-./:,=+@%^!";
    static constexpr std::string_view patterns = "*?[]{}";
    std::vector<std::vector<std::string>> commands(1);
    std::string word;
    bool inWord = false;
    bool unknown = false;
    bool target = false;  // the next word is a redirection's file
    const auto endWord = [&] {
        if (inWord) {
            if (target)
                target = false;
            else
                commands.back().push_back(unknown ? unknownMark + word : word);
        }
        word.clear();
        inWord = false;
        unknown = false;
    };
    for (size_t at = 0; at < code.size(); ++at) {
        const char c = code[at];
        if (c == '\'') {
            const size_t end = code.find('\'', at + 1);
            if (end == std::string::npos)
                return std::nullopt;
            word += code.substr(at + 1, end - at - 1);
            inWord = true;
            at = end;
        } else if (c == '"') {
            size_t end = at + 1;
            for (; end < code.size() && code[end] != '"'; ++end) {
                if (code[end] == '`')
                    return std::nullopt;
                if (code[end] == '$') {
                    const size_t length = expansionAt(code, end);
                    if (length == 0)
                        return std::nullopt;
                    unknown = true;
                    end += length - 1;
                } else if (code[end] == '\\' && end + 1 < code.size()
                           && std::string_view("$`\"\\\n").find(code[end + 1]) != std::string_view::npos) {
                    word.push_back(code[++end]);
                } else {
                    word.push_back(code[end]);
                }
            }
            if (end >= code.size())
                return std::nullopt;
            inWord = true;
            at = end;
        } else if (c == '\\') {
            if (at + 1 >= code.size())
                return std::nullopt;
            if (code[at + 1] != '\n') {
                word.push_back(code[at + 1]);
                inWord = true;
            }
            ++at;
        } else if (c == '$') {
            const size_t length = expansionAt(code, at);
            if (length == 0)
                return std::nullopt;
            unknown = true;
            inWord = true;
            at += length - 1;
        } else if (c == '#' && !inWord) {
            while (at + 1 < code.size() && code[at + 1] != '\n')
                ++at;
        } else if (c == '#' || c == '~') {
            // Within a word, as it is; a leading "~" is a home only the shell knows.
            unknown = unknown || !inWord;
            word.push_back(c);
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            endWord();
        } else if (c == '>' || c == '<' || (c == '&' && at + 1 < code.size() && code[at + 1] == '>')) {
            // A descriptor's number before it is the redirection's, not a word.
            if (inWord && !target && !unknown && word.find_first_not_of("0123456789") == std::string::npos) {
                word.clear();
                inWord = false;
            }
            endWord();
            if (target || (at + 1 < code.size() && (code[at + 1] == '<' || code[at + 1] == '(')))
                return std::nullopt;  // a redirection with no file, a here-document or a substitution
            while (at + 1 < code.size() && (code[at + 1] == '>' || code[at + 1] == '&' || code[at + 1] == '|'))
                ++at;
            target = true;
        } else if (c == ';' || c == '&' || c == '|' || c == '\n') {
            endWord();
            if (target)
                return std::nullopt;
            if (!commands.back().empty())
                commands.emplace_back();
        } else if (plain.find(c) != std::string_view::npos) {
            word.push_back(c);
            inWord = true;
        } else if (patterns.find(c) != std::string_view::npos) {
            // A group's brace stands alone; any other is a pattern the shell fills in.
            word.push_back(c);
            unknown = unknown || !((c == '{' || c == '}') && !inWord
                                   && (at + 1 >= code.size() || code[at + 1] == ' ' || code[at + 1] == '\t'
                                       || code[at + 1] == '\n' || code[at + 1] == ';'));
            inWord = true;
        } else {
            return std::nullopt;
        }
    }
    endWord();
    if (target)
        return std::nullopt;
    return commands;
}

// A word that sets a variable for the command ("NAME=value"): its name and value, the value
// unknown where the word is.
std::optional<std::pair<std::string, std::string>> assignmentIn(const std::string& word)
{
    const bool unknown = !word.empty() && word.front() == unknownMark;
    const std::string text = unknown ? word.substr(1) : word;
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || std::isdigit(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    if (!std::all_of(text.begin(), text.begin() + static_cast<long>(equals),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }))
        return std::nullopt;
    const std::string value = text.substr(equals + 1);
    return std::pair(text.substr(0, equals), unknown ? unknownMark + value : value);
}

// A shell's own commands, which run no file: what they are handed is not a program.
bool isBuiltin(const std::string& word)
{
    return isOneOf(word, {":", "true", "false", "echo", "printf", "cd", "pwd", "set", "unset", "export", "readonly",
                          "local", "declare", "typeset", "shift", "exit", "return", "break", "continue", "trap",
                          "wait", "read", "test", "[", "umask", "ulimit", "times", "alias", "unalias", "getopts",
                          "hash", "type", "jobs", "fg", "bg", "kill", "let", "shopt", "disown", "suspend", "logout",
                          "history", "fc", "dirs", "pushd", "popd", "caller", "help", "mapfile", "readarray",
                          "enable", "complete", "compgen", "compopt", "bind"});
}

// One command of plain code, as a shell runs it.
std::optional<NotRootsAlone> judgeCommand(const Place& place, const std::vector<std::string>& words, int depth)
{
    Place here = place;
    size_t at = 0;
    for (; at < words.size(); ++at) {
        const std::string& word = words[at];
        if (isOneOf(word, {"if", "then", "else", "elif", "do", "while", "until", "!", "{"}))
            continue;
        if (isOneOf(word, {"for", "select", "fi", "done", "esac", "}"}))
            return std::nullopt;  // no program: a loop's words, or the end of a group
        if (const auto assignment = assignmentIn(word)) {
            const auto& [name, value] = *assignment;
            if (name == "PATH")
                here.searchPath = value;
            if (std::optional<NotRootsAlone> refused = judgeVariable(here, name, value))
                return refused;
            continue;
        }
        if (isOneOf(word, {"exec", "command", "builtin", "time"})) {
            // The program after them, and their own options.
            while (at + 1 < words.size() && words[at + 1].size() > 1 && words[at + 1].front() == '-') {
                ++at;
                if (words[at] == "--")
                    break;
                if (words[at] == "-v" || words[at] == "-V")
                    return std::nullopt;  // only says what the name is
                if (words[at] == "-a")
                    ++at;
            }
            continue;
        }
        break;
    }
    if (at >= words.size())
        return std::nullopt;
    const std::string& program = words[at];
    const std::vector<std::string> rest(words.begin() + static_cast<long>(at) + 1, words.end());
    if (program == "." || program == "source")
        return rest.empty() ? std::nullopt : judgeFile(here, rest.front(), "script", true);
    if (program == "eval") {
        std::string code;
        for (const std::string& word : rest)
            code += word + ' ';
        return judgeCode(here, code, depth + 1);
    }
    if (isOneOf(program, {"export", "readonly", "declare", "typeset", "local"})) {
        // The variables they set reach the programs run after them.
        for (const std::string& word : rest) {
            if (const auto assignment = assignmentIn(word)) {
                if (std::optional<NotRootsAlone> refused = judgeVariable(here, assignment->first, assignment->second))
                    return refused;
            }
        }
        return std::nullopt;
    }
    if (isBuiltin(program))
        return std::nullopt;
    return judgeRun(here, program, rest, true, depth + 1);
}

// Where the shell stands after one command of plain code, where the command moves it: "cd" or
// "pushd" to a folder the code names, a search path set by a command of assignments alone or
// by "export" and its kin. Nothing where it stays, or goes where only the shell knows.
std::optional<Place> placeAfter(const Place& place, const std::vector<std::string>& words)
{
    size_t at = 0;
    while (at < words.size() && isOneOf(words[at], {"if", "then", "else", "elif", "do", "while", "until", "!", "{"}))
        ++at;
    if (at >= words.size())
        return std::nullopt;
    Place moved = place;
    if (isOneOf(words[at], {"cd", "pushd"})) {
        ++at;
        while (at < words.size() && words[at].size() > 1 && words[at].front() == '-' && words[at] != "--")
            ++at;
        if (at < words.size() && words[at] == "--")
            ++at;
        if (at >= words.size() || words[at] == "-" || !known(words[at]))
            return std::nullopt;
        moved.workingFolder = moved.shown(words[at]).substr(moved.root.size());
        return moved;
    }
    if (isOneOf(words[at], {"export", "readonly", "declare", "typeset", "local"}))
        ++at;
    else if (!assignmentIn(words[at]))
        return std::nullopt;
    bool changed = false;
    for (; at < words.size(); ++at) {
        const auto assignment = assignmentIn(words[at]);
        if (!assignment) {
            if (!words[at].empty() && words[at].front() == '-')
                continue;  // an option of export's kin
            return std::nullopt;  // a command run with the variables of its own
        }
        if (assignment->first == "PATH") {
            moved.searchPath = assignment->second;
            changed = true;
        }
    }
    return changed ? std::optional(moved) : std::nullopt;
}

std::optional<NotRootsAlone> judgeCode(const Place& place, const std::string& code, int depth)
{
    const std::optional<std::vector<std::vector<std::string>>> commands = commandsOf(code);
    if (!commands)
        return std::nullopt;  // the shell's own to read
    // A folder the code changes to, or a search path it sets, holds for the commands after it;
    // where a branch not taken or a pipe's own shell held the move, the shell stands where it
    // was. Each command is judged from every place it may stand in by then.
    // Code that moves again and again keeps its latest place and the first ones.
    constexpr size_t mostPlaces = 32;
    std::vector<Place> places{place};
    for (const std::vector<std::string>& command : *commands) {
        for (const Place& here : places) {
            if (std::optional<NotRootsAlone> refused = judgeCommand(here, command, depth))
                return refused;
        }
        std::optional<Place> moved = placeAfter(places.back(), command);
        if (!moved || std::find(places.begin(), places.end(), *moved) != places.end())
            continue;
        if (places.size() == mostPlaces)
            places.back() = std::move(*moved);
        else
            places.push_back(std::move(*moved));
    }
    return std::nullopt;
}

std::optional<NotRootsAlone> judgeEnv(const Place& place, std::vector<std::string> arguments, int depth)
{
    Place here = place;
    size_t at = 0;
    // A word of -S split into the words it holds, in its place, as plain shell words; any other
    // is env's own to read.
    const auto splitIn = [&](const std::string& words) {
        const std::optional<std::vector<std::vector<std::string>>> commands = commandsOf(words);
        if (!commands || commands->size() != 1)
            return false;
        const std::vector<std::string>& parts = commands->front();
        arguments.erase(arguments.begin(), arguments.begin() + static_cast<long>(at) + 1);
        arguments.insert(arguments.begin(), parts.begin(), parts.end());
        at = 0;
        return true;
    };
    while (at < arguments.size()) {
        const std::string word = arguments[at];
        if (word == "--") {
            ++at;
            break;
        }
        if (word == "-") {
            here.searchPath = defaultSearchPath;
            ++at;
            continue;
        }
        if (word.size() > 1 && word.front() == '-') {
            const auto [option, given] = longOption(word);
            const auto value = [&](const std::optional<std::string>& inWord) -> std::optional<std::string> {
                if (inWord)
                    return inWord;
                return at + 1 < arguments.size() ? std::optional(arguments[++at]) : std::nullopt;
            };
            if (word.compare(0, 2, "--") == 0) {
                if (option == "--ignore-environment")
                    here.searchPath = defaultSearchPath;
                else if (option == "--unset")
                    value(given);
                else if (option == "--chdir") {
                    if (const std::optional<std::string> folder = value(given))
                        here.workingFolder = here.shown(*folder).substr(here.root.size());
                } else if (option == "--split-string") {
                    const std::optional<std::string> words = value(given);
                    if (!words || !splitIn(*words))
                        return std::nullopt;
                    continue;
                }
                ++at;
                continue;
            }
            bool splitHere = false;
            for (size_t letterAt = 1; letterAt < word.size(); ++letterAt) {
                const char letter = word[letterAt];
                const std::string rest = word.substr(letterAt + 1);
                const std::optional<std::string> inWord = rest.empty() ? std::nullopt : std::optional(rest);
                if (letter == 'i') {
                    here.searchPath = defaultSearchPath;
                } else if (letter == 'P') {
                    if (const std::optional<std::string> path = value(inWord))
                        here.searchPath = *path;
                    break;
                } else if (letter == 'C') {
                    if (const std::optional<std::string> folder = value(inWord))
                        here.workingFolder = here.shown(*folder).substr(here.root.size());
                    break;
                } else if (letter == 'S') {
                    const std::optional<std::string> words = value(inWord);
                    if (!words || !splitIn(*words))
                        return std::nullopt;
                    splitHere = true;
                    break;
                } else if (letter == 'u' || letter == 'L' || letter == 'U') {
                    value(inWord);
                    break;
                }
            }
            if (!splitHere)
                ++at;
            continue;
        }
        if (const auto assignment = assignmentIn(word)) {
            const auto& [name, value] = *assignment;
            if (name == "PATH")
                here.searchPath = value;
            if (std::optional<NotRootsAlone> refused = judgeVariable(here, name, value))
                return refused;
            ++at;
            continue;
        }
        break;
    }
    if (at >= arguments.size())
        return std::nullopt;  // it prints its environment
    return judgeRun(here, arguments[at], {arguments.begin() + static_cast<long>(at) + 1, arguments.end()}, true,
                    depth + 1);
}

// The interpreter a program's first line names ("#!"), with the word after it, if any.
std::optional<std::pair<std::string, std::string>> interpreterOf(const std::string& firstLine)
{
    if (firstLine.compare(0, 2, "#!") != 0)
        return std::nullopt;
    std::string line = firstLine.substr(2, firstLine.find('\n') == std::string::npos ? std::string::npos
                                                                                     : firstLine.find('\n') - 2);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && blank(line.front()))
        line.erase(line.begin());
    while (!line.empty() && (blank(line.back()) || line.back() == '\r'))
        line.pop_back();
    if (line.empty())
        return std::nullopt;
    const size_t end = std::find_if(line.begin(), line.end(), blank) - line.begin();
    std::string word = end < line.size() ? line.substr(end) : std::string();
    while (!word.empty() && blank(word.front()))
        word.erase(word.begin());
    return std::pair(line.substr(0, end), word);
}

std::optional<NotRootsAlone> judgeRun(const Place& place, const std::string& program,
                                      const std::vector<std::string>& arguments, bool searched, int depth)
{
    if (!known(program))
        return std::nullopt;  // only the shell knows it
    if (depth > maxDepth)
        return NotRootsAlone{"program", place.shown(program)};
    const Lookup lookup = lookUp(place, placesOf(place, program, false, searched), "program", true);
    if (lookup.refused || !lookup.found)
        return lookup.refused;  // refused, or nothing there to run
    if (const auto interpreter = interpreterOf(lookup.reached.firstLine)) {
        // The kernel runs the interpreter, handed the line's word, the program and its arguments.
        std::vector<std::string> handed;
        if (!interpreter->second.empty())
            handed.push_back(interpreter->second);
        handed.push_back(*lookup.found);
        handed.insert(handed.end(), arguments.begin(), arguments.end());
        if (std::optional<NotRootsAlone> refused = judgeRun(place, interpreter->first, handed, false, depth + 1))
            return refused;
        // A script of root's named as a shell or an interpreter (a wrapper that hands its words on
        // to one) is judged as one too.
    }
    for (const std::string& name : {lastNameOf(program), lookup.reached.lastName}) {
        if (name == "env")
            return judgeEnv(place, arguments, depth);
        if (const Wrapper* wrapper = wrapperNamed(name))
            return judgeWrapper(place, *wrapper, arguments, depth);
        if (const Runner* runner = runnerNamed(name))
            return judgeRunner(place, *runner, arguments, depth);
    }
    return std::nullopt;
}

} // namespace

std::optional<NotRootsAlone> notRootsAloneIn(const LaunchJob& job)
{
    Place place;
    if (job.rootDirectory)
        place.root = job.rootDirectory->empty() || job.rootDirectory->front() != '/' ? '/' + *job.rootDirectory
                                                                                     : *job.rootDirectory;
    while (!place.root.empty() && place.root.back() == '/')
        place.root.pop_back();
    if (job.workingDirectory)
        place.workingFolder = *job.workingDirectory;
    for (const auto& [name, value] : job.environment) {
        if (name == "PATH")
            place.searchPath = value;
    }
    for (const auto& [name, value] : job.environment) {
        if (std::optional<NotRootsAlone> refused = judgeVariable(place, name, value))
            return refused;
    }
    const std::vector<std::string> rest =
        job.arguments.empty() ? std::vector<std::string>() : std::vector<std::string>(job.arguments.begin() + 1, job.arguments.end());
    if (job.program)
        return judgeRun(place, *job.program, rest, false, 0);
    if (!job.arguments.empty())
        return judgeRun(place, job.arguments.front(), rest, true, 0);
    return std::nullopt;
}
