// The client as a process, headless on the fixture install (no server: it
// stands in its front end). Start-up: exec to the first presented frame
// (limit 150 ms), and the anonymous resident memory a second later. Idle: the
// process's CPU time over all its threads during 10 s in its main loop, as a
// share of one core (limit 1 %). The real window's figures are in
// window_bench.cpp.
#include "process_cpu.h"
#include "support/install_writer.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Client {
    kstest::TempDir tmp;
    std::string log;
    pid_t pid = -1;
    Clock::time_point started; // just before the fork, once the install is written

    explicit Client(bool traces = false)
    {
        const std::string install = kstest::InstallWriter().writeTo(tmp, "install");
        // Traces on: the line before the main loop is one.
        const std::string settings = tmp.write("settings", "ExePath=" + install + "kestrava\nReportTraces=" +
                                                               (traces ? "on" : "off") + "\n");
        const std::string run = (tmp.path() / "run").string(), work = (tmp.path() / "work").string();
        std::filesystem::create_directories(run);
        std::filesystem::create_directories(work);
        log = work + "/KSReport0.log";
        std::vector<std::string> env = {"KS_SETTINGS_FILE=" + settings, "XDG_RUNTIME_DIR=" + run,
                                        "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "KS_HEADLESS=1",
                                        "HOME=" + tmp.path().string()};
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string binary = KS_BINARY_DIR "/kestrava";
        started = Clock::now();
        pid = ::fork();
        if (pid == 0) {
            if (::chdir(work.c_str()) != 0)
                ::_exit(97);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
            ::execve(binary.c_str(), argv, envp.data());
            ::_exit(98);
        }
    }
    ~Client()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool logHas(const std::string& text) const
    {
        std::ifstream f(log);
        std::stringstream s;
        s << f.rdbuf();
        return s.str().find(text) != std::string::npos;
    }
    // Waits for a report line; false when the process ended or 20 s passed.
    bool waitFor(const std::string& text) const
    {
        for (int i = 0; i < 20000; ++i) {
            if (logHas(text))
                return true;
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    double cpuSeconds() const { return ksbench::ProcessCpuSeconds(pid); }
    // Anonymous resident memory in KiB.
    long anonKiB() const
    {
        std::ifstream f("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(f, line))
            if (line.rfind("RssAnon:", 0) == 0)
                return std::stol(line.substr(8));
        return -1;
    }
};

void BM_ClientStartUp(benchmark::State& state)
{
    double anon = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        Client client;
        if (!client.waitFor("PresentFrame: the first frame is shown.")) {
            state.SkipWithError("the client showed no frame");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - client.started).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000.0);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        anon = static_cast<double>(client.anonKiB()) / 1024.0;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["anon_MiB"] = anon;
    state.counters["ms_median"] = ms[ms.size() / 2];
    state.counters["x_limit"] = ms[ms.size() / 2] / 150.0;
}
BENCHMARK(BM_ClientStartUp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ClientIdleCpu(benchmark::State& state)
{
    double share = 0;
    for (auto _ : state) {
        Client client(true);
        if (!client.waitFor("WinMain: just before main program loop.")) {
            state.SkipWithError("the client did not reach its main loop");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double cpu0 = client.cpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        share = (client.cpuSeconds() - cpu0) / wall * 100.0;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent_of_one_core"] = share;
    state.counters["x_limit"] = share / 1.0;
}
BENCHMARK(BM_ClientIdleCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The copy of one 800 x 600 16-bit frame, the unit of the client's presenting.
void BM_MemcpyOfAFrame(benchmark::State& state)
{
    std::vector<uint8_t> a(800 * 600 * 2, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_MemcpyOfAFrame);

} // namespace
