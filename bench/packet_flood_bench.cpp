// A flood of each packet id the dispatcher handles, in this process: the
// program's start-up and main loop headless on the demo install, the world
// entry from a game server on 127.0.0.1, then one id's stream (at least
// 64 KB and 2,000 packets, each naming a new serial, cell or id) through the
// receive path, and an acknowledgement of a step never asked for.
//   growth_mb: the most the heap's live bytes grew over what they were
//     before the stream (limit 64 MB: growth_x_limit).
//   cost_us: the main thread's CPU time a packet of the last 1,000, each
//     block of 100 with the frame after it (the median of the blocks);
//     first_cost_us the same of the first 1,000; cost_x_limit is cost_us
//     over twice first_cost_us (and the noise allowed). frame_us and
//     first_frame_us: the frame after a block, of the last and the first.
//   answer_ms: from the last packet to the resync request the
//     acknowledgement brings (limit 1 s: answer_x_limit); 5,000 when none
//     came.
// A stream stopped early (a bound, its budget, a closed connection) says why
// in its label. BM_PacketFlood/0xID: one id's stream.
// Run: build/bench/bench_packet_flood_bench (headless: no display needed).
#include "support/flood_client.h"
#include "support/packet_flood.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <limits>
#include <string>

namespace {

void BM_PacketFlood(benchmark::State& state, uint8_t id)
{
    const kstest::FloodLimits limits;
    kstest::FloodResult r;
    for (auto _ : state) {
        kstest::FloodClient client;
        if (!client.error().empty()) {
            state.SkipWithError(client.error().c_str());
            return;
        }
        r = client.Flood(id, limits);
        state.SetIterationTime(r.totalMs / 1000.0);
    }
    const double answerMs = r.answerMs < 0 ? limits.answerWaitMs : r.answerMs;
    state.counters["packets"] = r.packets;
    state.counters["stream_kb"] = static_cast<double>(r.bytes) / 1024.0;
    state.counters["growth_mb"] = r.growthMb;
    state.counters["first_cost_us"] = r.firstUs;
    state.counters["cost_us"] = r.lastUs;
    state.counters["frame_us"] = r.lastFrameUs;
    state.counters["first_frame_us"] = r.firstFrameUs;
    state.counters["answer_ms"] = answerMs;
    state.counters["growth_x_limit"] = r.growthMb / limits.maxGrowthMb;
    // A stream stopped before its last packets has no cost of theirs.
    state.counters["cost_x_limit"] = r.stopped.empty() ? r.lastUs / (limits.maxCostRatio * r.firstUs + limits.noiseUs)
                                                       : std::numeric_limits<double>::infinity();
    state.counters["answer_x_limit"] = answerMs / limits.maxAnswerMs;
    if (!r.stopped.empty())
        state.SetLabel(r.stopped);
}

// Headless, as the test command runs the program; the ids are the program's
// own, so that a handler added later is flooded too.
int Register()
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("KS_HEADLESS", "1", 0);
    for (uint8_t id : kstest::ProgramPacketIds())
        benchmark::RegisterBenchmark(("BM_PacketFlood/" + kstest::PacketIdName(id)).c_str(), BM_PacketFlood, id)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return 0;
}
[[maybe_unused]] const int kRegistered = Register();

} // namespace
