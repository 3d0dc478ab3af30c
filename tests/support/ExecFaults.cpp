// A library preloaded into a child process (LD_PRELOAD) in which starting one program
// fails as it does when the system is out of memory: execve() of the program named by
// $BRIMVEL_EXEC_FAULT_PROGRAM gives ENOMEM as long as the file named by
// $BRIMVEL_EXEC_FAULT_WHILE exists. Every other program starts as usual. The processes
// the child starts inherit the library with the environment, so a shell's children are
// reached too.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failsNow(const char* path)
{
    const char* program = std::getenv("BRIMVEL_EXEC_FAULT_PROGRAM");
    const char* flag = std::getenv("BRIMVEL_EXEC_FAULT_WHILE");
    struct stat info {};
    return path && program && flag && std::strcmp(path, program) == 0 && ::stat(flag, &info) == 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int execve(const char* path, char* const argv[], char* const envp[])
{
    if (failsNow(path)) {
        errno = ENOMEM;
        return -1;
    }
    using Execve = int (*)(const char*, char* const[], char* const[]);
    static const auto real = reinterpret_cast<Execve>(::dlsym(RTLD_NEXT, "execve"));
    return real(path, argv, envp);
}

} // extern "C"
