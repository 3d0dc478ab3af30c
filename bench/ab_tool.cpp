// brimvel-ab: times two commands in turn, A B A B, and prints the medians of each and
// their ratios, so that a comparison holds while the load of a shared machine drifts.
//
//   brimvel-ab [options] -- COMMAND A [ARG...] --vs COMMAND B [ARG...]
//
// Each command runs as a whole process (no shell), its output thrown away. After
// --warmup runs of each (default 1, not counted), A and B run in turn --runs times each
// (default 5, or $RUNS). For every run the kernel's own figures of the finished process
// are kept (wait4): user and system processor time and peak resident memory, with the
// wall time around it. This program is small and starts each command with fork, so the
// peak memory of a command is its own (a process forked from a large one, a Python
// interpreter say, starts with the parent's pages counted).
//
// It prints the load of the machine (uptime) before and after, the medians, the ratios
// A/B of the medians and, with --entries, the entries each side handled per
// processor-second and its processor time per entry.
//
// With --startup TREE EMPTY, both commands also run in turn with every argument TREE
// replaced by EMPTY (an empty folder), as many times again: what each spends on nothing
// (starting, loading its libraries, exiting). With --entries it then also prints the
// processor time per entry with that fixed cost taken out of both sides, and its ratio.
//
// Options:
//   --label-a TEXT, --label-b TEXT   the names in the table (default A and B)
//   --runs N, --warmup N
//   --entries N                      entries both commands handle (files, folders, ...)
//   --bar-wall X, --bar-cpu X, --bar-mem X
//                                    the ratio A/B of that median must be at most X
//   --pin CPUS                       both run on these processors only ("0,1", "0-3")
//   --startup TREE EMPTY             also time both over an empty folder (see above)
//
// Exit status: 0 when every bar given is met and every run exited 0, 1 otherwise, 2 for
// unusable arguments.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Run {
    double wall = 0;
    double user = 0;
    double system = 0;
    double cpu = 0;
    double peakMiB = 0;
    int status = 0;
};

double seconds(const timeval& value)
{
    return double(value.tv_sec) + double(value.tv_usec) / 1e6;
}

double now()
{
    timespec value{};
    clock_gettime(CLOCK_MONOTONIC, &value);
    return double(value.tv_sec) + double(value.tv_nsec) / 1e9;
}

Run runOnce(const std::vector<char*>& argv, const std::optional<cpu_set_t>& cpus)
{
    Run run;
    const double start = now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("brimvel-ab: fork");
        std::exit(1);
    }
    if (pid == 0) {
        if (cpus && sched_setaffinity(0, sizeof(*cpus), &*cpus) != 0)
            _exit(126);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("brimvel-ab: wait4");
            std::exit(1);
        }
    }
    run.wall = now() - start;
    run.user = seconds(usage.ru_utime);
    run.system = seconds(usage.ru_stime);
    run.cpu = run.user + run.system;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

double median(const std::vector<Run>& runs, double Run::*field)
{
    std::vector<double> values;
    for (const Run& run : runs)
        values.push_back(run.*field);
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printUptime(const char* label)
{
    std::fflush(stdout);
    std::printf("%s", label);
    std::fflush(stdout);
    if (std::system("uptime") != 0)
        std::printf("(uptime not available)\n");
}

int usage()
{
    std::fprintf(stderr, "usage: brimvel-ab [--label-a A] [--label-b B] [--runs N] [--warmup N] [--entries N]\n"
                         "                  [--bar-wall X] [--bar-cpu X] [--bar-mem X] [--pin CPUS]\n"
                         "                  [--startup TREE EMPTY]\n"
                         "                  -- COMMAND A [ARG...] --vs COMMAND B [ARG...]\n");
    return 2;
}

std::optional<cpu_set_t> parseCpus(const std::string& text)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    size_t at = 0;
    while (at < text.size()) {
        const size_t comma = text.find(',', at);
        const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t dash = part.find('-');
        char* end = nullptr;
        const long first = std::strtol(part.c_str(), &end, 10);
        const long last = dash == std::string::npos ? first : std::strtol(part.c_str() + dash + 1, &end, 10);
        if (part.empty() || first < 0 || last < first || last >= CPU_SETSIZE)
            return std::nullopt;
        for (long cpu = first; cpu <= last; ++cpu)
            CPU_SET(int(cpu), &set);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return set;
}

} // namespace

int main(int argc, char** argv)
{
    std::string labels[2] = {"A", "B"};
    int runs = std::getenv("RUNS") ? std::atoi(std::getenv("RUNS")) : 5;
    int warmup = 1;
    double entries = 0;
    std::optional<double> bars[3];  // wall, cpu, memory
    std::optional<cpu_set_t> cpus;
    std::string pinned;
    std::vector<char*> commands[2];
    const char* startupTree = nullptr;
    char* startupEmpty = nullptr;

    int i = 1;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--")
            break;
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        if (option == "--startup") {
            if (i + 1 >= argc)
                return usage();
            startupTree = value;
            startupEmpty = argv[++i];
        } else if (option == "--label-a")
            labels[0] = value;
        else if (option == "--label-b")
            labels[1] = value;
        else if (option == "--runs")
            runs = std::atoi(value);
        else if (option == "--warmup")
            warmup = std::atoi(value);
        else if (option == "--entries")
            entries = std::atof(value);
        else if (option == "--bar-wall")
            bars[0] = std::atof(value);
        else if (option == "--bar-cpu")
            bars[1] = std::atof(value);
        else if (option == "--bar-mem")
            bars[2] = std::atof(value);
        else if (option == "--pin") {
            cpus = parseCpus(value);
            pinned = value;
            if (!cpus)
                return usage();
        } else
            return usage();
    }
    int side = 0;
    for (++i; i < argc; ++i) {
        if (side == 0 && std::strcmp(argv[i], "--vs") == 0) {
            side = 1;
            continue;
        }
        commands[side].push_back(argv[i]);
    }
    if (runs < 1 || warmup < 0 || commands[0].empty() || commands[1].empty())
        return usage();
    commands[0].push_back(nullptr);
    commands[1].push_back(nullptr);
    std::vector<char*> idle[2];
    for (int s = 0; startupTree && s < 2; ++s) {
        for (char* arg : commands[s])
            idle[s].push_back(arg && std::strcmp(arg, startupTree) == 0 ? startupEmpty : arg);
    }

    printUptime("load before: ");
    if (cpus)
        std::printf("both pinned to processors %s\n", pinned.c_str());
    for (int w = 0; w < warmup; ++w) {
        runOnce(commands[0], cpus);
        runOnce(commands[1], cpus);
    }
    std::vector<Run> measured[2];
    std::vector<Run> idleRuns[2];
    for (int r = 0; r < runs; ++r) {
        measured[0].push_back(runOnce(commands[0], cpus));
        measured[1].push_back(runOnce(commands[1], cpus));
        if (startupTree) {
            idleRuns[0].push_back(runOnce(idle[0], cpus));
            idleRuns[1].push_back(runOnce(idle[1], cpus));
        }
    }
    printUptime("load after:  ");

    bool ok = true;
    for (int s = 0; s < 2; ++s) {
        for (const Run& run : measured[s]) {
            if (run.status != 0) {
                std::printf("note: a run of %s ended with status %d\n", labels[s].c_str(), run.status);
                ok = false;
                break;
            }
        }
    }

    const int width = int(std::max<size_t>({labels[0].size(), labels[1].size(), 10}));
    std::printf("medians of %d runs each, alternating A B A B:\n", runs);
    std::printf("  %-*s  %8s  %8s  %8s  %8s  %9s%s\n", width, "", "wall s", "user s", "sys s", "user+sys", "peak MiB",
                entries > 0 ? "  entries/cpu-s" : "");
    for (int s = 0; s < 2; ++s) {
        std::printf("  %-*s  %8.3f  %8.3f  %8.3f  %8.3f  %9.1f", width, labels[s].c_str(), median(measured[s], &Run::wall),
                    median(measured[s], &Run::user), median(measured[s], &Run::system), median(measured[s], &Run::cpu),
                    median(measured[s], &Run::peakMiB));
        const double cpu = median(measured[s], &Run::cpu);
        if (entries > 0)
            std::printf("  %13.0f", cpu > 0 ? entries / cpu : 0.0);
        std::printf("\n");
    }
    const char* names[3] = {"wall time", "user+sys", "peak memory"};
    double Run::*fields[3] = {&Run::wall, &Run::cpu, &Run::peakMiB};
    for (int f = 0; f < 3; ++f) {
        const double b = median(measured[1], fields[f]);
        const double ratio = b > 0 ? median(measured[0], fields[f]) / b : 0;
        std::printf("  ratio %s/%s %-12s %7.3f", labels[0].c_str(), labels[1].c_str(), names[f], ratio);
        if (bars[f]) {
            const bool met = b > 0 && ratio <= *bars[f];
            ok = ok && met;
            std::printf("  (bar: at most %g: %s)", *bars[f], met ? "met" : "MISSED");
        }
        std::printf("\n");
    }
    if (entries > 0)
        std::printf("  processor time per entry: %s %.2f us, %s %.2f us\n", labels[0].c_str(),
                    median(measured[0], &Run::cpu) / entries * 1e6, labels[1].c_str(),
                    median(measured[1], &Run::cpu) / entries * 1e6);
    if (startupTree) {
        std::printf("  over an empty folder (starting and exiting): %s %.3f s, %s %.3f s of processor time\n",
                    labels[0].c_str(), median(idleRuns[0], &Run::cpu), labels[1].c_str(), median(idleRuns[1], &Run::cpu));
        if (entries > 0) {
            const double net[2] = {median(measured[0], &Run::cpu) - median(idleRuns[0], &Run::cpu),
                                   median(measured[1], &Run::cpu) - median(idleRuns[1], &Run::cpu)};
            std::printf("  processor time per entry, that taken out: %s %.2f us, %s %.2f us, ratio %.3f\n",
                        labels[0].c_str(), net[0] / entries * 1e6, labels[1].c_str(), net[1] / entries * 1e6,
                        net[1] > 0 ? net[0] / net[1] : 0.0);
        }
    }
    return ok ? 0 : 1;
}
