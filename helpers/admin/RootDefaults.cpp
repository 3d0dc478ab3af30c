#include "RootDefaults.h"

#include "MountTable.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr rlim_t unlimited = RLIM_INFINITY;
constexpr rlim_t mebibyte = 1024 * 1024;
// The descriptors a service gets, and the most it may raise them to.
constexpr rlim_t descriptors = 1024;
constexpr rlim_t mostDescriptors = 524288;

// A number the kernel keeps in the file (one of /proc/sys); nothing when it cannot be read.
std::optional<rlim_t> kernelNumber(const char* path)
{
    const std::optional<std::string> text = readText(AT_FDCWD, path);
    if (!text || text->empty() || text->find_first_of("0123456789") != 0)
        return std::nullopt;
    return static_cast<rlim_t>(std::strtoull(text->c_str(), nullptr, 10));
}

// Sets the limit; where the hard limit cannot be raised (a run without root), the soft
// limit goes only as high as the hard one allows.
void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit wanted {soft, hard};
    if (::setrlimit(resource, &wanted) == 0)
        return;
    rlimit now {};
    if (::getrlimit(resource, &now) != 0)
        return;
    const rlimit within {std::min(soft, now.rlim_max), now.rlim_max};
    ::setrlimit(resource, &within);
}

// The scheduler's attributes as sched_setattr takes them (the kernel's own header names
// them too, but with a sched_param of its own that the C library's clashes with).
struct SchedulerAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
    std::uint32_t utilMin;
    std::uint32_t utilMax;
};
constexpr std::uint64_t keepPolicyAndParameters = 0x08 | 0x10;  // SCHED_FLAG_KEEP_POLICY, _PARAMS
constexpr std::uint64_t utilisationClamps = 0x20 | 0x40;        // SCHED_FLAG_UTIL_CLAMP_MIN, _MAX
constexpr std::uint32_t fullUtilisation = 1024;                 // SCHED_CAPACITY_SCALE

void writeText(const char* path, const char* text, size_t size)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    while (::write(fd, text, size) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

} // namespace

void takeRootDefaults()
{
    // Descriptors first: the rest reads files of the kernel's.
    setLimit(RLIMIT_NOFILE, descriptors, mostDescriptors);

    // The kernel's own first process gets half its thread limit for both.
    const rlim_t processes = kernelNumber("/proc/sys/kernel/threads-max").value_or(2 * 65536) / 2;
    // No process may have more descriptors than the kernel's own bound.
    const rlim_t descriptorBound = std::min(mostDescriptors, kernelNumber("/proc/sys/fs/nr_open").value_or(mostDescriptors));
    setLimit(RLIMIT_NOFILE, std::min(descriptors, descriptorBound), descriptorBound);
    setLimit(RLIMIT_STACK, 8 * mebibyte, unlimited);
    setLimit(RLIMIT_CPU, unlimited, unlimited);
    setLimit(RLIMIT_FSIZE, unlimited, unlimited);
    setLimit(RLIMIT_DATA, unlimited, unlimited);
    setLimit(RLIMIT_AS, unlimited, unlimited);
    setLimit(RLIMIT_RSS, unlimited, unlimited);
    setLimit(RLIMIT_LOCKS, unlimited, unlimited);
    setLimit(RLIMIT_RTTIME, unlimited, unlimited);
    setLimit(RLIMIT_CORE, 0, unlimited);
    setLimit(RLIMIT_MEMLOCK, 8 * mebibyte, 8 * mebibyte);
    setLimit(RLIMIT_MSGQUEUE, 819200, 819200);
    setLimit(RLIMIT_NICE, 0, 0);
    setLimit(RLIMIT_RTPRIO, 0, 0);
    setLimit(RLIMIT_NPROC, processes, processes);
    setLimit(RLIMIT_SIGPENDING, processes, processes);

    const sched_param normal {};
    ::sched_setscheduler(0, SCHED_OTHER, &normal);
    ::setpriority(PRIO_PROCESS, 0, 0);
    // Every processor there is: the kernel keeps to those the machine lets this process use.
    const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
    const int processors = static_cast<int>(std::max<long>(configured, CPU_SETSIZE));
    if (cpu_set_t* every = CPU_ALLOC(processors)) {
        const size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, every);
        for (int cpu = 0; cpu < processors; ++cpu)
            CPU_SET_S(cpu, size, every);
        ::sched_setaffinity(0, size, every);
        CPU_FREE(every);
    }
    // The normal I/O priority: the class "none", which follows the nice value.
    ::syscall(SYS_ioprio_set, 1 /* IOPRIO_WHO_PROCESS */, 0, 0);
    ::prctl(PR_SET_TIMERSLACK, 50000UL, 0UL, 0UL, 0UL);
    writeText("/proc/self/oom_score_adj", "0", 1);
    // No utilisation clamp: the whole range a processor offers (a kernel without clamps
    // refuses, and there is none to undo).
    SchedulerAttributes clamps {};
    clamps.size = sizeof clamps;
    clamps.policy = SCHED_OTHER;
    clamps.flags = keepPolicyAndParameters | utilisationClamps;
    clamps.utilMin = 0;
    clamps.utilMax = fullUtilisation;
    ::syscall(SYS_sched_setattr, 0, &clamps, 0U);
    // No signal when the parent ends: pkexec asks for one, so the end of the program that
    // asked for the password (which a program of the user's may end at any moment) would
    // be a word to stop.
    ::prctl(PR_SET_PDEATHSIG, 0UL, 0UL, 0UL, 0UL);

    ::umask(022);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &byDefault, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool leaveCallersSession()
{
    if (::setsid() < 0)
        return false;
    // A new session has an autogroup of its own, with the nice value 0; set it all the same,
    // so that what the scheduler weighs this session by is the system's own.
    writeText("/proc/self/autogroup", "0", 1);
    return true;
}
