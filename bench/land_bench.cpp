// Full redraw of an 800 x 600 view of generated land (flat and stretched
// tiles) and the same with one static per cell, each held against a memcpy
// of the frame (counter x_copy), which also runs on its own.
#include "copy_limit.h"
#include "render/drawmgr.h"
#include "support/fixture_world.h"
#include "world/map.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int W = 800, H = 600;

void Redraw(benchmark::State& state, bool statics)
{
    kstest::WorldFixture world(W, H);
    kstest::BuildFixtureWorld(world, statics);
    MapManager::SetCenter(32, 32, 0, 0);
    DrawManager::viewOffsetX = (32 - 32 + MapManager::kMapWidth) * 22 - W / 2;
    DrawManager::viewOffsetY = 64 * 22 - H / 2;
    ksbench::RunAgainstCopy(state, size_t{W} * H * 2, [] {
        DrawManager::ForceInvalidateScreen();
        DrawManager::RedrawDirtyRects();
        benchmark::ClobberMemory();
    });
}

void BM_LandFullRedraw(benchmark::State& state) { Redraw(state, false); }
void BM_LandWithStaticsFullRedraw(benchmark::State& state) { Redraw(state, true); }

void BM_FrameCopy(benchmark::State& state)
{
    std::vector<uint16_t> a(W * H, 0x1234), b(W * H);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 2);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_FrameCopy);
BENCHMARK(BM_LandFullRedraw);
BENCHMARK(BM_LandWithStaticsFullRedraw);
