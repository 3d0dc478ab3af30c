/*
 * Decides whether a launchd property list, and what launchd would run or touch because of it, can
 * be changed by root alone, and prints the verdict. checkLaunchItem() walks to the list from "/",
 * checks the folders and the file, and only then reads the bytes and has libplist parse them.
 * ListReader fills a LaunchJob with the paths, words and environment it finds and stops at a key
 * it does not know or a value of the wrong kind. judgeJob() then judges the filled job, so it has
 * to come after a complete reading.
 */
#include "LaunchItemCheck.h"

#include "Digest.h"
#include "FolderWalk.h"
#include "WhatRuns.h"

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// checkLaunchItem() returns these numbers. notRoots says that something was found that others may
// change, or that a link or a user's mount stands on the way to the list; unchecked says that the
// list holds something that could not be judged, which is no approval.
enum Status {
    rootsAlone = 0,
    failed = 1,
    usage = 2,
    unreadable = 3,
    notRoots = 12,
    unchecked = 13,
};

// The most bytes of a list that is read.
constexpr off_t maxListBytes = 16 << 20;

// Prints one line, the word and then the detail after a space, and returns the status so that a
// caller can report and return in one statement. Names taken from the list come in as hexOf()
// digits, so a space or line feed in one cannot split the line: "/a b" is told as 2f612062.
int report(Status status, const std::string& detail = {})
{
    const char* word = "";
    switch (status) {
    case rootsAlone: word = "brimvel-roots-alone"; break;
    case failed: word = "brimvel-failed"; break;
    case usage: break;
    case unreadable: word = "brimvel-unreadable"; break;
    case notRoots: word = "brimvel-not-roots"; break;
    case unchecked: word = "brimvel-unchecked"; break;
    }
    if (detail.empty())
        std::printf("%s\n", word);
    else
        std::printf("%s %s\n", word, detail.c_str());
    std::fflush(stdout);
    return status;
}

// The word for a walk to the list that did not get through.
int reportBlocked(const WalkFailure& failure)
{
    // A link or a user's mount on the way counts as not root's alone, while a missing entry or a
    // file of another kind only means that there is no list to read. Callers come here after a
    // failure, so none is listed just to make the switch complete.
    switch (failure.blocked) {
    case Blocked::link:
    case Blocked::userMount:
        return report(notRoots, "plist");
    case Blocked::missing:
    case Blocked::notAFolder:
        return report(unreadable, "plist");
    case Blocked::none:
    case Blocked::other:
        break;
    }
    return report(failed, std::string("open the property list: ") + std::strerror(failure.error));
}

// Frees the whole parsed tree, whichever way checkLaunchItem() returns. The nodes the readers
// below receive belong to that tree and must not be freed one by one.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Whether the bytes are UTF-8 as launchd reads a list's texts: no NUL (launchd would cut a text
// there), nothing overlong, no surrogate, nothing past U+10FFFF.
bool isPlainUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == 0)
            return false;
        if (byte < 0x80) {
            ++at;
            continue;
        }
        // The first byte tells the length. What gets 0 here is 0x80 to 0xbf, which may only
        // continue a character, and 0xc0 and 0xc1, which could only begin an overlong form.
        const size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
        if (length == 0 || byte > 0xf4 || at + length > text.size())
            return false;
        // Keeps the value bits of the first byte, and each later byte adds six more. For e2 82 ac
        // the mask is 0x0f, so the point goes from 0x2 to 0x82 and then to 0x20ac.
        uint32_t point = byte & (0x7f >> length);
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xc0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3f);
        }
        // Without the lower bounds one character could be spelled in several ways: e0 80 af would
        // decode to 0x2f, a slash that a search for the byte '/' does not find. Two bytes need no
        // such test, as a first byte of 0xc2 already starts at 0x80.
        if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10ffff))
            || (point >= 0xd800 && point <= 0xdfff))
            return false;
        at += length;
    }
    return true;
}

// A text of the list; nothing for any other kind, or a text launchd would not read as these
// bytes.
std::optional<std::string> textOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    // The pointer leads into the node itself, so the bytes are copied. The length comes from the
    // library and not from a search for the end, so that a NUL inside the text reaches
    // isPlainUtf8() and is refused there.
    const char* text = plist_get_string_ptr(node, &length);
    if (!text)
        return std::string();
    std::string value(text, static_cast<size_t>(length));
    if (!isPlainUtf8(value))
        return std::nullopt;
    return value;
}

bool isKind(plist_t node, plist_type type)
{
    return node && plist_get_node_type(node) == type;
}

// Each item of a dictionary, by its name, until `take` says no; false then, or where a name is
// not a text launchd reads.
bool eachItem(plist_t dictionary, const std::function<bool(const std::string& name, plist_t value)>& take)
{
    // libplist allocates the iterator and each key for the caller, so both are freed here; the
    // values stay part of the tree.
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dictionary, &iterator);
    if (!iterator)
        return false;
    bool whole = true;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dictionary, iterator, &key, &value);
        // A null key or value marks the end, with `whole` still true, so an empty dictionary
        // counts as read.
        if (!key || !value) {
            std::free(key);
            break;
        }
        const std::string name = key;
        std::free(key);
        if (!isPlainUtf8(name) || !take(name, value)) {
            whole = false;
            break;
        }
    }
    std::free(iterator);
    return whole;
}

// Each item of an array, until `take` says no; false then.
bool eachElement(plist_t array, const std::function<bool(plist_t value)>& take)
{
    const uint32_t count = plist_array_get_size(array);
    for (uint32_t index = 0; index < count; ++index) {
        if (!take(plist_array_get_item(array, index)))
            return false;
    }
    return true;
}

// The texts of an array, an absolute path each where `paths`.
std::optional<std::vector<std::string>> textsOf(plist_t node, bool paths)
{
    // One element of the wrong kind, or a path that is empty or relative, drops the whole array,
    // so a caller never works with part of it. An empty array gives an empty vector, which is not
    // a failure.
    if (!isKind(node, PLIST_ARRAY))
        return std::nullopt;
    std::vector<std::string> texts;
    const bool whole = eachElement(node, [&](plist_t element) {
        std::optional<std::string> text = textOf(element);
        if (!text || (paths && (text->empty() || text->front() != '/')))
            return false;
        texts.push_back(std::move(*text));
        return true;
    });
    return whole ? std::optional(std::move(texts)) : std::nullopt;
}

// Reads a dictionary whose every item must have a name of `names` ("" for any name) and be what
// `read` takes: nothing where each is; else the name of the first that is not, or "" where the
// node is no dictionary.
std::optional<std::string> readDictionary(plist_t node, std::initializer_list<std::string_view> names,
                                          const std::function<bool(const std::string& name, plist_t value)>& read)
{
    // The result reads the other way round from the bool the other readers give: a value in it
    // means refusal, even when that value is an empty string. Callers therefore negate it or hand
    // it to inner().
    if (!isKind(node, PLIST_DICT))
        return std::string();
    std::optional<std::string> refused;
    eachItem(node, [&](const std::string& name, plist_t value) {
        const bool anyName = names.size() == 1 && names.begin()->empty();
        if ((!anyName && std::find(names.begin(), names.end(), name) == names.end()) || !read(name, value)) {
            refused = name;
            return false;
        }
        return true;
    });
    return refused;
}

// These have the shape readDictionary() wants for `read` and look at the value's kind alone,
// whatever the item's name.
const auto isBoolean = [](const std::string&, plist_t value) { return isKind(value, PLIST_BOOLEAN); };
const auto isInteger = [](const std::string&, plist_t value) { return isKind(value, PLIST_UINT); };
const auto isText = [](const std::string&, plist_t value) { return textOf(value).has_value(); };
const auto isTexts = [](const std::string&, plist_t value) { return textOf(value) || textsOf(value, false); };

// What launchd reads of a list to find and start what it runs, and what only schedules, names,
// limits or describes the job: every key of the list must be one of these, of its kind, else
// the list is not read whole. `refused` is the key that is not ("KeepAlive/Crashed" within one).
class ListReader {
public:
    // The job belongs to the caller and must outlive the reader. After a refusal it holds only
    // what was read up to that key, so it must not be judged then.
    explicit ListReader(LaunchJob& job) : m_job(job) {}

    // False where a key is not read; `refused` then names it.
    bool read(plist_t list)
    {
        return eachItem(list, [&](const std::string& name, plist_t value) {
            if (readKey(name, value))
                return true;
            // The name is put together from the inside out: inner() has stored "Crashed", and this
            // line makes it "KeepAlive/Crashed". A key refused for its own value left nothing
            // stored and is named alone.
            m_refused = m_refused.empty() ? name : name + '/' + m_refused;
            return false;
        });
    }
    const std::string& refused() const { return m_refused; }

private:
    bool inner(std::optional<std::string> refused)
    {
        if (!refused)
            return true;
        // Replaces whatever a deeper level stored. For a refused socket the entry's name in
        // Sockets therefore takes the place of the key that readSocket() had stored.
        m_refused = *refused;
        return false;
    }

    // Keys that name what launchd runs, opens, writes or watches go into the job; the others are
    // only checked for their kind. A name that matches nothing reaches the last line and is
    // refused, so a key unknown here makes the list unchecked instead of passing unseen. A new key
    // therefore needs a decision whether it belongs in the job.
    bool readKey(const std::string& name, plist_t value)
    {
        // Takes any text, even an empty or relative one, and leaves it in the job as written; only
        // `path` and `paths` below insist on a leading slash.
        const auto text = [&](std::optional<std::string>& into) { return (into = textOf(value)).has_value(); };
        const auto path = [&](std::vector<std::string>& into) {
            std::optional<std::string> file = textOf(value);
            if (!file || file->empty() || file->front() != '/')
                return false;
            // Adds to the vector instead of replacing it, since the output file, the error output
            // file and the socket files share writtenFiles.
            into.push_back(std::move(*file));
            return true;
        };
        const auto paths = [&](std::vector<std::string>& into) {
            std::optional<std::vector<std::string>> list = textsOf(value, true);
            if (list)
                into.insert(into.end(), list->begin(), list->end());
            return list.has_value();
        };
        if (name == "Program")
            return text(m_job.program);
        if (name == "ProgramArguments") {
            std::optional<std::vector<std::string>> words = textsOf(value, false);
            if (words)
                m_job.arguments = std::move(*words);
            return words.has_value();
        }
        if (name == "WorkingDirectory")
            return text(m_job.workingDirectory);
        if (name == "RootDirectory")
            return text(m_job.rootDirectory);
        if (name == "StandardInPath") {
            // Goes through a vector of its own only to use the same check as the other paths, as
            // the job keeps a single standard input.
            std::vector<std::string> input;
            if (!path(input))
                return false;
            m_job.standardInput = input.front();
            return true;
        }
        if (name == "StandardOutPath" || name == "StandardErrorPath")
            return path(m_job.writtenFiles);
        if (name == "WatchPaths")
            return paths(m_job.watchedPaths);
        if (name == "QueueDirectories")
            return paths(m_job.queueFolders);
        if (name == "EnvironmentVariables") {
            // The variables keep the list's order and are not judged here; a value that is not a
            // text ends the reading.
            return inner(readDictionary(value, {""}, [&](const std::string& variable, plist_t item) {
                std::optional<std::string> content = textOf(item);
                if (content)
                    m_job.environment.emplace_back(variable, std::move(*content));
                return content.has_value();
            }));
        }
        // Globbing has launchd read the words as patterns, whose files only it knows.
        if (name == "EnableGlobbing") {
            uint8_t on = 0;
            if (isKind(value, PLIST_BOOLEAN))
                plist_get_bool_val(value, &on);
            // The key set to false is the same as no key and passes; true, or a value of another
            // kind, is refused.
            return isKind(value, PLIST_BOOLEAN) && !on;
        }
        if (name == "inetdCompatibility") {
            // Set by the presence of the key, whatever Wait says, because such a job is handed its
            // connection as standard input.
            m_job.inputFromNetwork = true;
            return inner(readDictionary(value, {"Wait"}, isBoolean));
        }
        if (name == "Sockets")
            return inner(readDictionary(value, {""}, [&](const std::string&, plist_t sockets) {
                // An entry may be one socket or an array of them, and each one passes through
                // readSocket(), so that no socket file is left out of the job.
                if (isKind(sockets, PLIST_ARRAY))
                    return eachElement(sockets, [&](plist_t socket) { return readSocket(socket); });
                return readSocket(sockets);
            }));
        if (name == "KeepAlive") {
            if (isKind(value, PLIST_BOOLEAN))
                return true;
            return inner(readDictionary(value, {"SuccessfulExit", "Crashed", "NetworkState", "AfterInitialDemand",
                                                "PathState", "OtherJobEnabled", "OtherJobActive"},
                                        [](const std::string& condition, plist_t state) {
                                            // A boolean serves for each condition. A dictionary of
                                            // booleans serves only for the four names not excluded
                                            // below: PathState holding {"/x": true} passes, while
                                            // Crashed holding a dictionary is refused as
                                            // "KeepAlive/Crashed".
                                            if (isKind(state, PLIST_BOOLEAN))
                                                return true;
                                            return condition != "SuccessfulExit" && condition != "Crashed"
                                                   && condition != "NetworkState"
                                                   && !readDictionary(state, {""}, isBoolean);
                                        }));
        }
        if (name == "StartCalendarInterval") {
            // One interval or an array of them is accepted. A bad field does not go through
            // inner(), so the refusal names StartCalendarInterval alone.
            const auto interval = [](plist_t entry) {
                return !readDictionary(entry, {"Minute", "Hour", "Day", "Weekday", "Month"}, isInteger);
            };
            return isKind(value, PLIST_ARRAY) ? eachElement(value, interval) : interval(value);
        }
        if (name == "SoftResourceLimits" || name == "HardResourceLimits")
            return inner(readDictionary(value, {"Core", "CPU", "Data", "FileSize", "MemoryLock", "NumberOfFiles",
                                                "NumberOfProcesses", "ResidentSetSize", "Stack"},
                                        isInteger));
        if (name == "MachServices")
            return inner(readDictionary(value, {""}, [](const std::string&, plist_t service) {
                return isKind(service, PLIST_BOOLEAN) || !readDictionary(service, {"ResetAtClose", "HideUntilCheckIn"}, isBoolean);
            }));
        // What the job waits for: no path of it is read, opened or run.
        if (name == "LaunchEvents")
            return isKind(value, PLIST_DICT);
        // From here on nothing is copied into the job; a value of the right kind is all that is
        // asked.
        if (isOneOf(name, {"Label", "UserName", "GroupName", "ProcessType", "ServiceDescription"}))
            return textOf(value).has_value();
        if (isOneOf(name, {"LimitLoadToSessionType", "AssociatedBundleIdentifiers", "LimitLoadToHosts",
                           "LimitLoadFromHosts"}))
            return isTexts(name, value);
        if (isOneOf(name, {"Disabled", "RunAtLoad", "OnDemand", "StartOnMount", "InitGroups", "AbandonProcessGroup",
                           "EnableTransactions", "EnablePressuredExit", "LowPriorityIO", "LowPriorityBackgroundIO",
                           "LegacyTimers", "Debug", "WaitForDebugger", "SessionCreate", "ServiceIPC",
                           "MaterializeDatalessFiles"}))
            return isKind(value, PLIST_BOOLEAN);
        if (isOneOf(name, {"Umask", "StartInterval", "ThrottleInterval", "TimeOut", "ExitTimeOut", "Nice"}))
            return isKind(value, PLIST_UINT);
        return false;
    }

    // A socket launchd makes for the job: the file it makes for one of the system's own kind is
    // written as root.
    bool readSocket(plist_t socket)
    {
        // Fields outside this set are refused by readDictionary() before the function below sees
        // them, so its last line, which asks for a text, only meets the listed fields that have no
        // case of their own, such as SockType or SockFamily.
        return inner(readDictionary(socket, {"SockType", "SockPassive", "SockNodeName", "SockServiceName", "SockFamily",
                                             "SockProtocol", "SockPathName", "SockPathOwner", "SockPathGroup",
                                             "SockPathMode", "Bonjour", "MulticastGroup"},
                                    [&](const std::string& key, plist_t value) {
                                        if (key == "SockPassive")
                                            return isKind(value, PLIST_BOOLEAN);
                                        if (key == "SockPathOwner" || key == "SockPathGroup" || key == "SockPathMode")
                                            return isKind(value, PLIST_UINT);
                                        // The service may be given by name or as a port number,
                                        // "ssh" or 22.
                                        if (key == "SockServiceName")
                                            return isText(key, value) || isKind(value, PLIST_UINT);
                                        if (key == "Bonjour")
                                            return isKind(value, PLIST_BOOLEAN) || isTexts(key, value);
                                        if (key == "SockPathName") {
                                            const std::optional<std::string> file = textOf(value);
                                            if (!file || file->empty() || file->front() != '/')
                                                return false;
                                            m_job.writtenFiles.push_back(*file);
                                            return true;
                                        }
                                        return isText(key, value);
                                    }));
    }

    LaunchJob& m_job;
    std::string m_refused;
};

// The list's bytes, read whole from the open file; nothing when it cannot be read or is too large.
std::optional<std::string> readList(int fd, const struct stat& info)
{
    // Turns away a file too large by its stated size before reading a byte; readWhole() keeps the
    // same bound while reading, as the file may have grown since. A list of exactly 16777216 bytes
    // still passes here.
    if (info.st_size > maxListBytes)
        return std::nullopt;
    return readWhole(fd, maxListBytes);
}

} // namespace

int checkLaunchItem(const Options& options)
{
    const std::optional<std::string> path = options.value("plist");
    const std::optional<std::vector<std::string>> names = path ? absoluteNames(*path) : std::nullopt;
    if (!names || names->empty()) {
        std::fprintf(stderr, "brimvel-admin check-launch-item: --plist must name a file by an absolute path\n");
        return usage;
    }
    // "/Library/LaunchDaemons/a.plist" gives the folders Library and LaunchDaemons and the name
    // a.plist. The path "/" has no names and was refused above, without which end() - 1 and back()
    // would not be valid.
    const std::vector<std::string> folders(names->begin(), names->end() - 1);
    const std::string& name = names->back();

    FolderChain chain;
    if (const WalkFailure failure = chain.open("/", folders); failure.blocked != Blocked::none)
        return reportBlocked(failure);
    // Whoever may write a folder on the way could put another list in place of this one, so the
    // folders are judged before the file. The chain stays open until the function returns, and the
    // file is opened relative to the folder just judged, not by its path again.
    if (!chain.onlyRootChangesAll())
        return report(notRoots, "plist");
    // O_NONBLOCK keeps the open from waiting for a writer when a pipe stands there, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. What was really opened is asked of the
    // descriptor afterwards.
    const int fd = openEntry(chain.parent(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return reportBlocked(blockedBy(chain.parent(), name, errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};
    const std::optional<struct stat> info = statOf(fd);
    if (!info || !S_ISREG(info->st_mode))
        return report(unreadable, "plist");
    // Owner and mode come from the descriptor that is read below, so they belong to the very file
    // whose bytes are judged, even if the name leads to another by then.
    if (!onlyRootChanges(*info))
        return report(notRoots, "plist");

    // Read only once it is root's alone: no one else chose these bytes.
    const std::optional<std::string> bytes = readList(fd, *info);
    // The length must fit the 32 bits that libplist takes, or the cast below would cut it. An
    // empty file holds no list.
    if (!bytes || bytes->empty() || bytes->size() > UINT32_MAX)
        return report(unreadable, "plist");
    plist_t parsed = nullptr;
    const auto length = static_cast<uint32_t>(bytes->size());
    if (plist_is_binary(bytes->data(), length))
        plist_from_bin(bytes->data(), length, &parsed);
    else
        plist_from_xml(bytes->data(), length, &parsed);
    // The parsers' return values are not looked at: `parsed` starts as null, and isKind() refuses
    // null as it refuses a list whose top is an array or a text.
    const PlistHandle list(parsed);
    if (!isKind(parsed, PLIST_DICT))
        return report(unreadable, "plist");
    LaunchJob job;
    ListReader reader(job);
    // A refused key ends the check before anything is judged, since a verdict on part of a list
    // would say nothing about the rest. The whole name is turned into digits, slash included; none
    // follow when eachItem() stopped at a name that is not readable text.
    if (!reader.read(parsed))
        return report(unchecked, "key " + hexOf(reader.refused()));

    const JobVerdict verdict = judgeJob(job);
    // A path that is known not to be root's alone is told first, even where the verdict also holds
    // something unchecked.
    if (verdict.notRootsAlone)
        return report(notRoots, verdict.notRootsAlone->role + ' ' + hexOf(verdict.notRootsAlone->path));
    if (verdict.unchecked) {
        std::string detail = verdict.unchecked->kind;
        // The kind stays plain and each word follows as digits of its own, so the words can be
        // told apart again: "sh" and "-c" become 7368 2d63.
        for (const std::string& word : verdict.unchecked->words)
            detail += ' ' + hexOf(word);
        return report(unchecked, detail);
    }
    return report(rootsAlone);
}
