#pragma once

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// Code that a session names for the programs it starts, as a program of the user's leaves
// it in the home and names it in the session's variables: once a process has loaded it, it
// has run there. Each piece adds its name as a line to "$HOME/session-code-ran" when it is
// loaded, before anything of it is asked for.
namespace SessionCode {

inline constexpr const char* markName = "session-code-ran";

inline void mark(const char* piece)
{
    const char* home = std::getenv("HOME");
    if (!home)
        return;
    const std::string path = std::string(home) + '/' + markName;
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
