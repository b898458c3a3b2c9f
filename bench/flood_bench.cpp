// What a hostile server's floods cost the program a person runs: the
// `kestrava` binary in a real window enters the demo world, and the shard's
// game connection then sends one flood, and a second after its last byte an
// acknowledgement of a step never asked for (0x22), which the program
// answers with its resync request.
//   answer_ms: from that acknowledgement to the program's answer (limit 1 s).
//   rss_growth_mb: the most the program's resident memory (VmRSS) grew over
//     what it held in the world before the flood, read every 20 ms from the
//     flood's first byte to 2 s after the answer (limit 300 MB).
//   close_ms: from a close of the window (as a window manager's close button
//     asks) to the end of the process (limit 2 s).
//   report_mb: the size of the program's report file at its end;
//   bound_lines: its lines that say a bound was crossed (core/bounds.h), so
//     that a flood that never reached its bound shows.
// BM_Flood/F/R: flood F (its name is the label) on renderer R (0 OpenGL,
// 1 software). Run: build/bench/bench_flood_bench (needs Xvfb).
#include "played_window.h"
#include "support/server_packet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using kstest::ServerPacket;
using ksbench::Pause;

constexpr double kAnswerLimitMs = 1000, kGrowthLimitMb = 300, kCloseLimitMs = 2000;
// Past it the program has not answered at all.
constexpr int kAnswerWaitMs = 20000;

const char* const kRenderers[] = {"opengl", "software"};

Bytes Var(uint8_t id, size_t length, uint8_t fill)
{
    Bytes p(length, fill);
    p[0] = id;
    p[1] = static_cast<uint8_t>(length >> 8);
    p[2] = static_cast<uint8_t>(length);
    return p;
}

Bytes Dialog(uint32_t id, const std::string& layout)
{
    ServerPacket p(0xB0);
    p.u32(0).u32(id).u32(0).u32(0).u16(static_cast<uint32_t>(layout.size()));
    p.raw({layout.begin(), layout.end()});
    p.u16(0);
    return p.bytes();
}

struct Flood {
    const char* name;
    std::function<std::vector<Bytes>()> packets;
};

const std::vector<Flood>& Floods()
{
    static const std::vector<Flood> floods = {
        // A group that fills the 64 KiB decode buffer to its last byte.
        {"group filling the buffer",
         [] {
             std::vector<Bytes> v = {{0x33, 0x01}, Var(0x3F, 65530, 's')};
             v.insert(v.end(), 8, Bytes{0x29});
             v.push_back({0x33, 0x00});
             return v;
         }},
        {"3000 not-sequencing boxes", [] { return std::vector<Bytes>(3000, Bytes{0x7B, 0x01}); }},
        {"256 dialogs of 2048x2048",
         [] {
             std::vector<Bytes> v;
             for (uint32_t id = 1; id <= 256; ++id)
                 v.push_back(Dialog(0x5D000000 + id, "{gumppic 2048 2048 65535}"));
             return v;
         }},
        {"5 dialogs of 2000 sizeless pictures",
         [] {
             std::string stairs;
             for (int i = 1; i <= 2000; ++i)
                 stairs += "{gumppic 2048 " + std::to_string(i) + " 65535}";
             std::vector<Bytes> v;
             for (uint32_t id = 1; id <= 5; ++id)
                 v.push_back(Dialog(0x5E000000 + id, stairs));
             return v;
         }},
        // Empty container contents: a report line each.
        {"250000 empty contents", [] { return std::vector<Bytes>(250000, Bytes{0x3C, 0x00, 0x03}); }},
        {"2000 hue pickers",
         [] {
             std::vector<Bytes> v;
             for (uint32_t serial = 1; serial <= 2000; ++serial)
                 v.push_back(ServerPacket(0x95).u32(0x40100000 + serial).u16(0).u16(0).bytes());
             return v;
         }},
        {"2000 plain art windows",
         [] { return std::vector<Bytes>(2000, ServerPacket(0x24).u32(0xFFFFFFFF).u16(demo::kCourseMapArt).bytes()); }},
        // A map item beside the player and its course map of the largest
        // picture, for one new item after another.
        {"200 map items with course maps",
         [] {
             std::vector<Bytes> v;
             for (uint32_t n = 1; n <= 200; ++n) {
                 const uint32_t serial = 0x40200000 + n;
                 v.push_back(ServerPacket(0x1A)
                                 .u32(serial)
                                 .u16(demo::kMapArt)
                                 .u16(static_cast<uint32_t>(demo::kStart.x + 1))
                                 .u16(static_cast<uint32_t>(demo::kStart.y))
                                 .u8(0)
                                 .bytes());
                 v.push_back(ServerPacket(0x90)
                                 .u32(serial)
                                 .u16(demo::kCourseMapArt)
                                 .u16(demo::kCourseMap.x1)
                                 .u16(demo::kCourseMap.y1)
                                 .u16(demo::kCourseMap.x2)
                                 .u16(demo::kCourseMap.y2)
                                 .u16(2000)
                                 .u16(2000)
                                 .bytes());
             }
             return v;
         }},
        // Numbered texts of a new block each, which no language file holds.
        {"20000 numbered texts of unknown blocks",
         [] {
             std::vector<Bytes> v;
             for (uint32_t n = 0; n < 20000; ++n)
                 v.push_back(ServerPacket(0xC1)
                                 .u32(0xFFFFFFFF)
                                 .u16(0xFFFF)
                                 .u8(6)
                                 .u16(0x3B2)
                                 .u16(3)
                                 .u32(3000000 + n * 1000)
                                 .field("System", 30)
                                 .u16(0)
                                 .bytes());
             return v;
         }},
    };
    return floods;
}

long ResidentKb(pid_t pid)
{
    const std::string status = ksbench::FileText("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

// The program's resync requests (0x22) the shard has got.
size_t Answers(kstest::WindowPlay& play)
{
    size_t n = 0;
    play.WaitForShard(
        [&n](const demo::DemoShard& s) {
            n = static_cast<size_t>(std::count_if(s.received().begin(), s.received().end(),
                                                  [](const Bytes& p) { return !p.empty() && p[0] == 0x22; }));
            return true;
        },
        0);
    return n;
}

// Sends the acknowledgement and waits for the answer: its time in ms, or -1.
double AnswerMs(kstest::WindowPlay& play)
{
    const size_t before = Answers(play);
    const auto t0 = Clock::now();
    bool sent = false;
    play.WithShard([&sent](demo::DemoShard& s) { sent = s.SendAsIs({{0x22, 0xEE, 0x01}}); });
    if (!sent)
        return -1;
    while (Clock::now() - t0 < std::chrono::milliseconds(kAnswerWaitMs)) {
        if (Answers(play) > before)
            return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

void BM_Flood(benchmark::State& state)
{
    const Flood& flood = Floods()[static_cast<size_t>(state.range(0))];
    const std::string renderer = kRenderers[state.range(1)];
    state.SetLabel(std::string(flood.name) + ", " + renderer);
    const std::vector<Bytes> packets = flood.packets();
    double answerMs = -1, closeMs = -1, growthMb = 0, reportMb = 0, inWorldMb = 0, beforeMs = -1, boundLines = 0;
    for (auto _ : state) {
        ksbench::Played p;
        std::string why;
        if (!p.Start(renderer, &why) || !p.EnterTheWorld(&why))
            return state.SkipWithError(why.c_str());
        kstest::WindowPlay& play = *p.play;
        const pid_t pid = play.pid();
        p.play->hands().MoveTo(600, 440); // the pointer rests where nothing is
        beforeMs = AnswerMs(play);
        if (beforeMs < 0)
            return state.SkipWithError("the program does not answer before the flood");
        Pause(2000);
        const long baseKb = ResidentKb(pid);
        inWorldMb = static_cast<double>(baseKb) / 1024.0;

        // The flood in parts of about 64 KB, from a thread of its own, while
        // the memory is read.
        std::atomic<bool> sending{true}, sentAll{true};
        std::thread sender([&] {
            size_t from = 0;
            while (from < packets.size()) {
                size_t to = from, bytes = 0;
                while (to < packets.size() && (to == from || bytes + packets[to].size() <= 65536))
                    bytes += packets[to++].size();
                std::vector<Bytes> part(packets.begin() + static_cast<long>(from), packets.begin() + static_cast<long>(to));
                bool ok = false;
                play.WithShard([&](demo::DemoShard& s) { ok = s.SendAsIs(part); });
                if (!ok) {
                    sentAll = false;
                    break;
                }
                from = to;
            }
            sending = false;
        });
        long peakKb = baseKb;
        auto sample = [&] { peakKb = std::max(peakKb, ResidentKb(pid)); };
        while (sending) {
            sample();
            Pause(20);
        }
        sender.join();
        if (!sentAll)
            return state.SkipWithError("the flood could not be sent");
        for (int i = 0; i < 50; ++i) {
            sample();
            Pause(20);
        }
        std::atomic<bool> answering{true};
        std::thread answer([&] {
            answerMs = AnswerMs(play);
            answering = false;
        });
        while (answering) {
            sample();
            Pause(20);
        }
        answer.join();
        for (int i = 0; i < 100; ++i) {
            sample();
            Pause(20);
        }
        growthMb = static_cast<double>(peakKb - baseKb) / 1024.0;

        const auto c0 = Clock::now();
        play.hands().CloseWindow();
        if (play.WaitForExit(20000) >= 0)
            closeMs = std::chrono::duration<double, std::milli>(Clock::now() - c0).count();
        std::error_code ec;
        reportMb = static_cast<double>(std::filesystem::file_size(play.ReportFile(), ec)) / (1024.0 * 1024.0);
        boundLines = 0;
        for (const std::string& w : play.ReportWarnings())
            boundLines += w.find(": more than ") != std::string::npos ? 1 : 0;
        state.SetIterationTime(1);
    }
    state.counters["in_world_mb"] = inWorldMb;
    state.counters["answer_before_ms"] = beforeMs;
    state.counters["answer_ms"] = answerMs < 0 ? kAnswerWaitMs : answerMs;
    state.counters["rss_growth_mb"] = growthMb;
    state.counters["close_ms"] = closeMs < 0 ? 20000 : closeMs;
    state.counters["report_mb"] = reportMb;
    state.counters["bound_lines"] = boundLines;
    state.counters["answer_x_limit"] = (answerMs < 0 ? kAnswerWaitMs : answerMs) / kAnswerLimitMs;
    state.counters["growth_x_limit"] = growthMb / kGrowthLimitMb;
    state.counters["close_x_limit"] = (closeMs < 0 ? 20000 : closeMs) / kCloseLimitMs;
}

void FloodArgs(benchmark::internal::Benchmark* b)
{
    for (int r = 0; r < 2; ++r)
        for (int f = 0; f < static_cast<int>(Floods().size()); ++f)
            b->Args({f, r});
}
BENCHMARK(BM_Flood)->Apply(FloodArgs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
