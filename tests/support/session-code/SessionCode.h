#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// Code that a session names for the programs it starts, as a program of the user's leaves
// it in the home and names it in the session's variables: once a process has loaded it, it
// has run there. Each piece adds its name as a line to "$HOME/session-code-ran" when it is
// loaded, before anything of it is asked for: the HOME the process was started with, as the
// kernel keeps its environment where it put it at the exec (/proc/self/stat says where,
// to the process itself also when it is not dumpable, when /proc/self/environ is root's),
// whatever the process made of its environment since.
namespace SessionCode {

inline constexpr const char* markName = "session-code-ran";

// The value of HOME in the environment the process was started with; empty for none.
inline std::string startingHome()
{
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0)
        return {};
    const std::string stat(buffer, std::size_t(got));
    // The fields after the program's name, which may hold anything but ends at the last
    // ')': the state is the third field, env_start and env_end the 50th and 51st.
    std::size_t at = stat.rfind(')');
    unsigned long long start = 0;
    unsigned long long end = 0;
    for (int field = 2; at != std::string::npos && field < 51; ++field) {
        at = stat.find(' ', at + 1);
        if (at == std::string::npos)
            break;
        if (field + 1 == 50)
            start = std::strtoull(stat.c_str() + at + 1, nullptr, 10);
        if (field + 1 == 51)
            end = std::strtoull(stat.c_str() + at + 1, nullptr, 10);
    }
    if (start == 0 || end <= start)
        return {};
    const std::string environment(reinterpret_cast<const char*>(start), std::size_t(end - start));
    for (std::size_t entry = 0; entry < environment.size();) {
        const std::size_t stop = std::min(environment.find('\0', entry), environment.size());
        if (environment.compare(entry, 5, "HOME=") == 0)
            return environment.substr(entry + 5, stop - entry - 5);
        entry = stop + 1;
    }
    return {};
}

inline void mark(const char* piece)
{
    const std::string home = startingHome();
    if (home.empty())
        return;
    const std::string path = home + '/' + markName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string line = std::string(piece) + '\n';
    if (::write(fd, line.data(), line.size()) < 0) {
        // Nothing to say it to: the test finds no mark.
    }
    ::close(fd);
}

// Marks that `piece` ran when the library that holds it is loaded: a library's global objects
// are made as it is loaded, before anything of it is asked for.
struct MarkOnLoad {
    explicit MarkOnLoad(const char* piece) { mark(piece); }
};

} // namespace SessionCode
