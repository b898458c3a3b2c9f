// The world view of a dense scene at 800 x 600, started as the client starts
// it on a fixture install: land, a static on every cell, 50 mobiles with five
// worn layers each, 10 lights, night. A full redraw and the redraw after a
// one-cell scroll, each held against a memcpy of the bytes it changes
// (counter x_copy), and the light pass alone.
#include "copy_limit.h"
#include "core/config.h"
#include "render/drawmgr.h"
#include "render/lights.h"
#include "support/scene_client.h"
#include "support/world_install.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 800, kH = 600;
constexpr int kCx = 24, kCy = 24;

std::unique_ptr<kstest::SceneClient> DenseScene()
{
    kstest::WorldInstall install;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 40; ++x)
            install.map.addStatic(x, y, 0, kstest::kPostArt);
    // Five wearables (shoes, trousers, shirt, helm, gloves) drawn with the
    // figure's own frames.
    for (int i = 0; i < 5; ++i)
        install.tiles.item(500 + i, {0, 0, static_cast<uint8_t>(i + 3), 0, 400, 0, 0, 1, "cloth"});
    auto client = std::make_unique<kstest::SceneClient>(install, kW, kH);
    client->enter(1, kCx, kCy, 0);
    uint32_t serial = 0x40001000;
    for (int m = 0; m < 50; ++m) {
        std::vector<kstest::SceneClient::Worn> worn;
        for (int i = 0; i < 5; ++i)
            worn.push_back({serial++, static_cast<uint16_t>(500 + i), static_cast<uint8_t>(i + 3)});
        client->feed(kstest::SceneClient::Mobile(0x1000 + m, 400, kCx - 7 + m % 10 * 2, kCy - 5 + m / 10 * 2, 0,
                                                 m % 8, 0, 1, worn));
    }
    for (int l = 0; l < 10; ++l)
        client->feed(kstest::SceneClient::Item(serial++, kstest::kTorchArt, 0, kCx - 8 + l * 2, kCy + 3, 0, 0, 1));
    client->feed(kstest::ServerPacket(0x4F).u8(26));
    client->redraw();
    return client;
}

// Anonymous resident memory of this process in MiB.
double AnonMiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stod(line.substr(8)) / 1024.0;
    return -1;
}

void BM_DenseSceneFullRedraw(benchmark::State& state)
{
    const double before = AnonMiB();
    auto client = DenseScene();
    state.counters["world_anon_MiB"] = AnonMiB() - before;
    state.counters["process_anon_MiB"] = AnonMiB();
    ksbench::RunAgainstCopy(state, size_t{kW} * kH * 2, [] {
        DrawManager::ForceInvalidateScreen();
        DrawManager::RedrawDirtyRects();
        benchmark::ClobberMemory();
    });
    state.SetBytesProcessed(state.iterations() * kW * kH * 2);
}
BENCHMARK(BM_DenseSceneFullRedraw)->Unit(benchmark::kMillisecond);

void BM_DenseSceneOneCellScroll(benchmark::State& state)
{
    auto client = DenseScene();
    int sign = 1;
    ksbench::RunAgainstCopy(state, size_t{22 * kH + 22 * (kW - 22)} * 2, [&sign] {
        // One cell east and back: the view moves 22 pixels right and down.
        DrawManager::viewOffsetX += 22 * sign;
        DrawManager::viewOffsetY += 22 * sign;
        DrawManager::ScrollView(-22 * sign, -22 * sign);
        DrawManager::RedrawDirtyRects();
        sign = -sign;
        benchmark::ClobberMemory();
    });
    // The strips redrawn: 22 columns and 22 rows of the view.
    state.SetBytesProcessed(state.iterations() * (22 * kH + 22 * (kW - 22)) * 2);
}
BENCHMARK(BM_DenseSceneOneCellScroll)->Unit(benchmark::kMillisecond);

// The night's light pass alone over the whole view: plain (0), coloured (1).
void BM_DenseSceneLightPass(benchmark::State& state)
{
    auto client = DenseScene();
    const uint8_t colored = configSettings().coloredLighting;
    configSettings().coloredLighting = static_cast<uint8_t>(state.range(0));
    ksbench::RunAgainstCopy(state, size_t{kW} * kH * 2, [] {
        ApplyLightingPass(Rect{0, 0, kW, kH});
        benchmark::ClobberMemory();
    });
    configSettings().coloredLighting = colored;
    state.SetBytesProcessed(state.iterations() * kW * kH * 2);
}
BENCHMARK(BM_DenseSceneLightPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemcpyOfTheView(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
// The full view, and the scrolled strips.
BENCHMARK(BM_MemcpyOfTheView)->Arg(kW * kH * 2)->Arg((22 * kH + 22 * (kW - 22)) * 2)->Unit(benchmark::kMillisecond);

} // namespace
