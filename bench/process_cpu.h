#pragma once
// The CPU time of a running process, as the benchmarks of whole programs
// read it.
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ksbench {

// User + system CPU seconds of a /proc stat file (0 when it cannot be read).
inline double StatCpuSeconds(const std::string& statPath)
{
    std::ifstream f(statPath);
    std::string line;
    std::getline(f, line);
    const size_t paren = line.rfind(')');
    if (paren == std::string::npos || paren + 2 > line.size())
        return 0;
    std::istringstream in(line.substr(paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// User + system CPU seconds of the process over all its threads, those
// that ended included: to the nanosecond from its CPU clock, else in the
// clock ticks of its stat file.
inline double ProcessCpuSeconds(pid_t pid)
{
    clockid_t clock;
    timespec t{};
    if (::clock_getcpuclockid(pid, &clock) == 0 && ::clock_gettime(clock, &t) == 0)
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

// CPU seconds of one thread's /proc task folder: to the nanosecond from its
// schedstat file (time on a CPU), else from its stat file.
inline double TaskCpuSeconds(const std::filesystem::path& task)
{
    std::ifstream f(task / "schedstat");
    unsigned long long ns = 0;
    if (f >> ns)
        return static_cast<double>(ns) * 1e-9;
    return StatCpuSeconds((task / "stat").string());
}

// The same of its running threads whose names begin with `prefix`.
inline double ThreadsCpuSeconds(pid_t pid, const std::string& prefix)
{
    double seconds = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.compare(0, prefix.size(), prefix) == 0)
            seconds += TaskCpuSeconds(task.path());
    }
    return seconds;
}

// The same of its main thread.
inline double MainThreadCpuSeconds(pid_t pid)
{
    return TaskCpuSeconds("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid));
}

} // namespace ksbench
