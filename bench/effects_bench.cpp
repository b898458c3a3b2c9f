// The rotated effect blitter beside a plain run-length blit of the same
// pixels: a 64 x 64 missile art drawn at a quarter-odd angle and unturned.
#include "render/rle.h"
#include "render/rotate.h"
#include "support/art_writer.h"

#include <benchmark/benchmark.h>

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

void Blit(benchmark::State& state, int angle)
{
    static const std::vector<uint8_t> record = MakeArt();
    SkipArtImage img = SkipArtImage::FromBytes(record.data(), static_cast<int>(record.size()));
    std::vector<uint16_t> back(kScreenW * kScreenH, 0x4210);
    SetDrawTarget(Surface::Ring(back.data(), kScreenW, kScreenH, 777));
    Rect local{0, 0, kArt, kArt};
    if (angle)
        RotateBox(angle, &local);
    const Rect clip{0, 0, kScreenW, kScreenH};
    for (auto _ : state) {
        if (angle)
            DrawRotated(&img, local, 300, 200, angle, clip);
        else
            SkipBlitClipped(SpanCopy, &img, clip, 300, 200);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    SetDrawTarget(Surface{});
    state.SetItemsProcessed(state.iterations() * kArt * kArt);
}

void BM_EffectBlitPlain(benchmark::State& s) { Blit(s, 0); }
void BM_EffectBlitRotated(benchmark::State& s) { Blit(s, 37); }

} // namespace

BENCHMARK(BM_EffectBlitPlain);
BENCHMARK(BM_EffectBlitRotated);
