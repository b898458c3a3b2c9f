// The rotated effect blitter beside a plain run-length blit of the same
// pixels: a 64 x 64 missile art drawn at a quarter-odd angle, at a new angle
// every blit, and unturned, each held against the fastest unturned blit
// (counter x_plain).
#include "render/rle.h"
#include "render/rotate.h"
#include "support/art_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kScreenW = 800, kScreenH = 600;
constexpr int kArt = 64;

// A missile-like picture: a filled disc with a transparent surround.
std::vector<uint8_t> MakeArt()
{
    std::vector<uint16_t> px(kArt * kArt);
    for (int y = 0; y < kArt; ++y)
        for (int x = 0; x < kArt; ++x) {
            const int dx = x - kArt / 2, dy = y - kArt / 2;
            px[y * kArt + x] = dx * dx + dy * dy < (kArt / 2) * (kArt / 2) ? static_cast<uint16_t>(0x1000 + x * 33 + y)
                                                                            : 0;
        }
    return kstest::ItemArtFromPixels(kArt, kArt, px);
}

// angle -1: a new angle every blit (a missile that turns as it flies), so
// the turned picture is made afresh each time.
void Blit(benchmark::State& state, int angle)
{
    static const std::vector<uint8_t> record = MakeArt();
    SkipArtImage img = SkipArtImage::FromBytes(record.data(), static_cast<int>(record.size()));
    std::vector<uint16_t> back(kScreenW * kScreenH, 0x4210);
    SetDrawTarget(Surface::Ring(back.data(), kScreenW, kScreenH, 777));
    Rect locals[256];
    for (int a = 0; a < 256; ++a) {
        locals[a] = Rect{0, 0, kArt, kArt};
        if (a)
            RotateBox(a, &locals[a]);
    }
    const Rect clip{0, 0, kScreenW, kScreenH};
    int turning = 0;
    auto draw = [&](int a) {
        if (a < 0) {
            turning = turning % 255 + 1;
            a = turning;
        }
        if (a)
            DrawRotated(&img, locals[a], 300, 200, a, clip);
        else
            SkipBlitClipped(SpanCopy, &img, clip, 300, 200);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    };
    // The limit: the fastest of many unturned blits of the same art.
    double plain = 1e30;
    for (int round = 0; round < 2000; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        draw(0);
        plain = std::min(plain, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    double best = 1e30;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        draw(angle);
        best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    SetDrawTarget(Surface{});
    state.SetItemsProcessed(state.iterations() * kArt * kArt);
    state.counters["plain_ns"] = plain;
    state.counters["best_ns"] = best;
    state.counters["x_plain"] = best / plain; // both fastest runs
}

void BM_EffectBlitPlain(benchmark::State& s) { Blit(s, 0); }
void BM_EffectBlitRotated(benchmark::State& s) { Blit(s, 37); }
void BM_EffectBlitTurning(benchmark::State& s) { Blit(s, -1); }

} // namespace

BENCHMARK(BM_EffectBlitPlain);
BENCHMARK(BM_EffectBlitRotated);
BENCHMARK(BM_EffectBlitTurning);
