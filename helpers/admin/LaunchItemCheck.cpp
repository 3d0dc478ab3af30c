#include "LaunchItemCheck.h"

#include "Digest.h"
#include "FolderWalk.h"
#include "WhatRuns.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Status {
    rootsAlone = 0,
    failed = 1,
    usage = 2,
    unreadable = 3,
    notRoots = 12,
};

// The most bytes of a list that is read.
constexpr off_t maxListBytes = 16 << 20;

int report(Status status, const std::string& detail = {})
{
    const char* word = "";
    switch (status) {
    case rootsAlone: word = "brimvel-roots-alone"; break;
    case failed: word = "brimvel-failed"; break;
    case usage: break;
    case unreadable: word = "brimvel-unreadable"; break;
    case notRoots: word = "brimvel-not-roots"; break;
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

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

// A text of the list; nothing for any other kind, or a text holding a NUL (launchd would cut
// it there: what it names is not what the list spells).
std::optional<std::string> textOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text)
        return std::string();
    std::string value(text, static_cast<size_t>(length));
    if (value.find('\0') != std::string::npos)
        return std::nullopt;
    return value;
}

// The keys of the list that say what launchd runs; nothing where one of them is not what
// launchd takes it for.
std::optional<LaunchJob> jobOf(plist_t list)
{
    if (!list || plist_get_node_type(list) != PLIST_DICT)
        return std::nullopt;
    LaunchJob job;
    const auto optionalText = [&](const char* key, std::optional<std::string>& into) {
        const plist_t node = plist_dict_get_item(list, key);
        if (!node)
            return true;
        into = textOf(node);
        return into.has_value();
    };
    if (!optionalText("Program", job.program) || !optionalText("WorkingDirectory", job.workingDirectory)
        || !optionalText("RootDirectory", job.rootDirectory))
        return std::nullopt;
    if (const plist_t arguments = plist_dict_get_item(list, "ProgramArguments")) {
        if (plist_get_node_type(arguments) != PLIST_ARRAY)
            return std::nullopt;
        const uint32_t count = plist_array_get_size(arguments);
        for (uint32_t index = 0; index < count; ++index) {
            const std::optional<std::string> word = textOf(plist_array_get_item(arguments, index));
            if (!word)
                return std::nullopt;
            job.arguments.push_back(*word);
        }
    }
    if (const plist_t variables = plist_dict_get_item(list, "EnvironmentVariables")) {
        if (plist_get_node_type(variables) != PLIST_DICT)
            return std::nullopt;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(variables, &iterator);
        if (!iterator)
            return std::nullopt;
        bool whole = true;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(variables, iterator, &key, &value);
            if (!key || !value) {
                std::free(key);
                break;
            }
            const std::string name = key;
            std::free(key);
            const std::optional<std::string> text = textOf(value);
            if (!text) {
                whole = false;
                break;
            }
            job.environment.emplace_back(name, *text);
        }
        std::free(iterator);
        if (!whole)
            return std::nullopt;
    }
    return job;
}

// The list's bytes, read whole from the open file; nothing when it cannot be read or is too large.
std::optional<std::string> readList(int fd, const struct stat& info)
{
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
    const std::vector<std::string> folders(names->begin(), names->end() - 1);
    const std::string& name = names->back();

    FolderChain chain;
    if (const WalkFailure failure = chain.open("/", folders); failure.blocked != Blocked::none)
        return reportBlocked(failure);
    if (!chain.onlyRootChangesAll())
        return report(notRoots, "plist");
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
    if (!onlyRootChanges(*info))
        return report(notRoots, "plist");

    // Read only once it is root's alone: no one else chose these bytes.
    const std::optional<std::string> bytes = readList(fd, *info);
    if (!bytes || bytes->empty() || bytes->size() > UINT32_MAX)
        return report(unreadable, "plist");
    plist_t parsed = nullptr;
    const auto length = static_cast<uint32_t>(bytes->size());
    if (plist_is_binary(bytes->data(), length))
        plist_from_bin(bytes->data(), length, &parsed);
    else
        plist_from_xml(bytes->data(), length, &parsed);
    const PlistHandle list(parsed);
    const std::optional<LaunchJob> job = jobOf(parsed);
    if (!job)
        return report(unreadable, "plist");

    if (const std::optional<NotRootsAlone> refused = notRootsAloneIn(*job))
        return report(notRoots, refused->role + ' ' + hexOf(refused->path));
    return report(rootsAlone);
}
