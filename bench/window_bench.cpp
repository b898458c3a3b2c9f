// The program a person runs, in a real window: the `kestrava` binary on a
// fresh demo install in an X server of the benchmark's own (Xvfb), as the
// window tests run it, on the OpenGL and the software renderer.
//   BM_WindowStartUp: exec to the first presented frame (the main menu), wall
//     time and CPU time over all threads; limits 300 ms and 250 ms.
//   BM_WindowIdleCpu: CPU over all threads, as a share of one core, over
//     10 s at the main menu and 10 s standing in the demo world with its
//     wanderers walking and the paperdoll open; limit 1 %. The main
//     thread's, the audio thread's (the mixer, the music's synthesiser) and
//     the other threads' shares (the GL driver's) are given apart.
//   BM_WindowWalking: 30 s of walking in the demo world: the drawn frames'
//     update times (median, 99th percentile; limit 8 ms) and the CPU share.
//   BM_WindowPacketLatency: standing in the demo world, the shard moves a
//     mobile after 3 to 4.5 s of rest, again and again: the time from the
//     move's packet to the window's changed picture around the mobile
//     (median, worst; limit one update interval and one frame, 126 ms).
// Each prints its figures' ratios to their limits (counters *_x_limit).
// Run: build/bench/bench_window_bench (needs Xvfb; the machine quiet).
#include "played_window.h"
#include "process_cpu.h"
#include "demo/world.h"
#include "support/golden.h"
#include "support/net_keys.h"
#include "support/temp_dir.h"
#include "support/window_play.h"
#include "support/x_server.h"
#include "support/server_packet.h"
#include "support/x_session.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kStartWallLimitMs = 300, kStartCpuLimitMs = 250;
constexpr double kIdleLimitPercent = 1;
constexpr double kFrameP99LimitMs = 8;
constexpr double kLatencyLimitMs = 76 + 50;
constexpr int kLatencySamples = 24;

const char* const kRenderers[] = {"opengl", "software"};

using ksbench::FileText;
using ksbench::OwnDisplay;
using ksbench::Pause;
using ksbench::Played;

// The process's CPU over `seconds` as a share of one core: all its threads,
// and apart its main thread (the game: input, packets, drawing, the
// presentation's calls), its audio thread (the mixer, the music's
// synthesiser) and the rest (on OpenGL in Xvfb, the GL driver's own
// rasterising threads).
struct CpuShare {
    double all = 0, main = 0, audio = 0;
    double others() const { return std::max(0.0, all - main - audio); }
};
CpuShare CpuPercentOver(pid_t pid, int seconds)
{
    const double cpu0 = ksbench::ProcessCpuSeconds(pid), main0 = ksbench::MainThreadCpuSeconds(pid),
                 audio0 = ksbench::ThreadsCpuSeconds(pid, "SDLAudio");
    const auto t0 = Clock::now();
    Pause(seconds * 1000);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return {(ksbench::ProcessCpuSeconds(pid) - cpu0) / wall * 100.0,
            (ksbench::MainThreadCpuSeconds(pid) - main0) / wall * 100.0,
            (ksbench::ThreadsCpuSeconds(pid, "SDLAudio") - audio0) / wall * 100.0};
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size()))) - 1);
    return v[at];
}

// Where the window shows a mobile on the cell (x, y) and on the cell east
// of it, with its figure and shadow, seen by the player standing on the
// start cell (whose ground is drawn around (320, 254) of the 640x480 view);
// only what changes there is the mobile's step (the player and the other
// mobiles play idle moves of their own).
struct ScreenBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
ScreenBox AroundCell(int x, int y)
{
    const int dx = x - demo::kStart.x, dy = y - demo::kStart.y;
    const int cx = 320 + (dx - dy) * 22, cy = 254 + (dx + dy) * 22;
    return {std::max(cx - 60, 0), std::max(cy - 110, 0), std::min(cx + 22 + 70, 640), std::min(cy + 22 + 30, 480)};
}
bool ChangedWithin(const kstest::ScreenPicture& a, const kstest::ScreenPicture& b, const ScreenBox& r)
{
    if (a.width != b.width || a.height != b.height)
        return true;
    for (int y = r.y0; y < std::min(r.y1, a.height); ++y)
        for (int x = r.x0; x < std::min(r.x1, a.width); ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x);
            if (a.pixels[at] != b.pixels[at])
                return true;
        }
    return false;
}

// One start of the program on a fresh copy of the demo install, without a
// shard (the main menu needs none).
struct Start {
    double wallMs = 0, cpuMs = 0;
    int menuPixelsOff = -1; // of the first frame, against the main menu's golden
};

bool RunOneStart(const std::string& display, const std::string& renderer, const std::string& install, Start* out,
                 std::string* why)
{
    kstest::TempDir dir;
    const std::string copy = dir.file("install");
    std::filesystem::copy(install, copy, std::filesystem::copy_options::recursive);
    const std::string home = dir.file("home"), runtime = dir.file("runtime"), run = dir.file("run");
    dir.write("home/.config/kestrava/settings", "ExePath=" + copy + "/\n");
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(run);
    ::chmod(runtime.c_str(), 0700);
    const std::string log = run + "/KSReport0.log";
    std::vector<std::string> env = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "DISPLAY=" + display,
                                    "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=" + renderer};
    if (const char* path = std::getenv("PATH"))
        env.push_back(std::string("PATH=") + path);
    const auto start = Clock::now();
    const pid_t pid = kstest::SpawnClient(run, std::move(env), true);
    if (pid < 0)
        return *why = "cannot fork", false;
    bool shown = false;
    while (Clock::now() - start < std::chrono::seconds(30)) {
        if (FileText(log).find("PresentFrame: the first frame is shown.") != std::string::npos) {
            shown = true;
            break;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return *why = "the program ended before its first frame", false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Stopped there, so that its CPU time stops with it, while its window is read.
    ::kill(pid, SIGSTOP);
    out->wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (shown) {
        kstest::XSession eyes(display);
        kstest::ScreenPicture picture;
        if (eyes.FindWindow(pid, 2000) && eyes.Grab(&picture))
            out->menuPixelsOff =
                kstest::GoldenDifference("window/login", picture.pixels.data(), picture.width, picture.height);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    rusage use{};
    ::wait4(pid, &status, 0, &use);
    out->cpuMs = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    if (!shown)
        return *why = "the program showed no frame within 30 s", false;
    return true;
}

void BM_WindowStartUp(benchmark::State& state)
{
    OwnDisplay x;
    if (!x.ok())
        return state.SkipWithError("no X server (Xvfb) could be started");
    kstest::TempDir dir;
    const std::string install = dir.file("install");
    demo::InstallOptions io;
    io.keysText = kstest::KeyFileText(kstest::MakeTestKeys(51));
    std::vector<std::string> written;
    std::string why;
    if (!demo::WriteInstall(install + "/", io, &written, &why))
        return state.SkipWithError(("the demo install: " + why).c_str());
    const std::string renderer = kRenderers[state.range(0)];
    state.SetLabel(renderer);
    std::vector<double> wall, cpu;
    int worstOff = 0;
    for (auto _ : state) {
        Start s;
        if (!RunOneStart(x.display, renderer, install, &s, &why))
            return state.SkipWithError(why.c_str());
        wall.push_back(s.wallMs);
        cpu.push_back(s.cpuMs);
        worstOff = s.menuPixelsOff < 0 ? -1 : worstOff < 0 ? worstOff : std::max(worstOff, s.menuPixelsOff);
        state.SetIterationTime(s.wallMs / 1000.0);
    }
    const double w = Percentile(wall, 50), c = Percentile(cpu, 50);
    state.counters["wall_ms_median"] = w;
    state.counters["cpu_ms_median"] = c;
    state.counters["wall_x_limit"] = w / kStartWallLimitMs;
    state.counters["cpu_x_limit"] = c / kStartCpuLimitMs;
    // 0: the first frame was the main menu's picture (-1: not the menu's size).
    state.counters["menu_pixels_off"] = worstOff;
}
BENCHMARK(BM_WindowStartUp)->Arg(0)->Arg(1)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WindowIdleCpu(benchmark::State& state)
{
    const std::string renderer = kRenderers[state.range(0)];
    state.SetLabel(renderer);
    CpuShare menu, world;
    for (auto _ : state) {
        Played p;
        std::string why;
        if (!p.Start(renderer, &why))
            return state.SkipWithError(why.c_str());
        if (auto shown = p.play->Shows("login"); !shown)
            return state.SkipWithError(shown.message());
        Pause(2000);
        menu = CpuPercentOver(p.play->pid(), 10);
        if (!p.EnterTheWorld(&why))
            return state.SkipWithError(why.c_str());
        p.play->hands().DoubleClick(320, 210); // the player's paperdoll opens
        p.play->hands().MoveTo(600, 440); // the pointer rests where nothing is
        Pause(1000);
        world = CpuPercentOver(p.play->pid(), 10);
        state.SetIterationTime(20);
    }
    state.counters["menu_cpu_percent"] = menu.all;
    state.counters["world_cpu_percent"] = world.all;
    state.counters["menu_main_cpu_percent"] = menu.main;
    state.counters["world_main_cpu_percent"] = world.main;
    state.counters["menu_audio_cpu_percent"] = menu.audio;
    state.counters["world_audio_cpu_percent"] = world.audio;
    state.counters["menu_other_cpu_percent"] = menu.others();
    state.counters["world_other_cpu_percent"] = world.others();
    state.counters["menu_x_limit"] = menu.all / kIdleLimitPercent;
    state.counters["world_x_limit"] = world.all / kIdleLimitPercent;
}
BENCHMARK(BM_WindowIdleCpu)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_WindowWalking(benchmark::State& state)
{
    const std::string renderer = kRenderers[state.range(0)];
    state.SetLabel(renderer);
    std::vector<double> ms;
    double cpu = 0;
    for (auto _ : state) {
        Played p;
        std::string why;
        if (!p.Start(renderer, &why))
            return state.SkipWithError(why.c_str());
        if (!p.EnterTheWorld(&why))
            return state.SkipWithError(why.c_str());
        const size_t from = p.FrameBytes();
        const double cpu0 = ksbench::ProcessCpuSeconds(p.play->pid());
        const auto t0 = Clock::now();
        // The right button held, the pointer round the four sides of the
        // player every 3 s: a square walk that stays near the start.
        const int around[4][2] = {{420, 300}, {320, 360}, {220, 300}, {320, 160}};
        kstest::XSession& hands = p.play->hands();
        hands.MoveTo(around[0][0], around[0][1]);
        hands.Press(3);
        for (int leg = 0; leg < 10; ++leg) {
            hands.MoveTo(around[leg % 4][0], around[leg % 4][1]);
            Pause(3000);
        }
        hands.Release(3);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        cpu = (ksbench::ProcessCpuSeconds(p.play->pid()) - cpu0) / wall * 100.0;
        ms = p.FrameMs(from);
        bool moved = false;
        p.play->WaitForShard([&moved](const demo::DemoShard& s) { return moved = s.moves() >= 20; }, 1);
        if (!moved)
            return state.SkipWithError("the player did not walk");
        state.SetIterationTime(wall);
    }
    const double median = Percentile(ms, 50), p99 = Percentile(ms, 99);
    state.counters["frames"] = static_cast<double>(ms.size());
    state.counters["frame_ms_median"] = median;
    state.counters["frame_ms_p99"] = p99;
    state.counters["frame_ms_max"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["cpu_percent"] = cpu;
    state.counters["p99_x_limit"] = p99 / kFrameP99LimitMs;
}
BENCHMARK(BM_WindowWalking)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_WindowPacketLatency(benchmark::State& state)
{
    const std::string renderer = kRenderers[state.range(0)];
    state.SetLabel(renderer);
    std::vector<double> ms;
    for (auto _ : state) {
        Played p;
        std::string why;
        if (!p.Start(renderer, &why, 0))
            return state.SkipWithError(why.c_str());
        if (!p.EnterTheWorld(&why))
            return state.SkipWithError(why.c_str());
        kstest::XSession& eyes = p.play->hands();
        eyes.MoveTo(600, 440); // the pointer rests where nothing is
        demo::DemoShard::Mobile mobile;
        p.play->WithShard([&mobile](demo::DemoShard& s) { mobile = s.wanderers().front(); });
        const ScreenBox around = AroundCell(mobile.x, mobile.y);
        if (around.x1 <= around.x0 || around.y1 <= around.y0)
            return state.SkipWithError("the mobile is not in the view");
        std::mt19937 random(7);
        std::uniform_int_distribution<int> rest(3000, 4500);
        for (int i = 0; i < kLatencySamples; ++i) {
            Pause(rest(random));
            kstest::ScreenPicture before, now;
            if (!eyes.Grab(&before))
                return state.SkipWithError("the window cannot be read");
            // One cell east and back: the mobile's step shows at once.
            const int x = mobile.x + (i % 2 == 0 ? 1 : 0);
            kstest::ServerPacket move(0x77);
            move.u32(mobile.serial).u16(mobile.body).u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(mobile.y));
            move.u8(static_cast<uint8_t>(mobile.z)).u8(i % 2 == 0 ? 2 : 6).u16(mobile.hue).u8(0).u8(1);
            bool sent = false;
            Clock::time_point t0;
            p.play->WithShard([&](demo::DemoShard& s) {
                t0 = Clock::now();
                sent = s.SendToClient(move.bytes());
            });
            if (!sent)
                return state.SkipWithError("the shard could not send the move");
            bool changed = false;
            while (Clock::now() - t0 < std::chrono::seconds(3)) {
                if (eyes.Grab(&now) && ChangedWithin(before, now, around)) {
                    changed = true;
                    break;
                }
            }
            if (!changed)
                return state.SkipWithError("the move never showed");
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        state.SetIterationTime(1);
    }
    const double median = Percentile(ms, 50), worst = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["samples"] = static_cast<double>(ms.size());
    state.counters["latency_ms_median"] = median;
    state.counters["latency_ms_max"] = worst;
    state.counters["max_x_limit"] = worst / kLatencyLimitMs;
}
BENCHMARK(BM_WindowPacketLatency)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
