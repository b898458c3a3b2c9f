// Blitter throughput: item art covering 800 x 600 through the plain, hued and
// blended span routines, each held against a memcpy of the same pixels
// (counter x_copy; the plain blit is held to 4 copies, counter x_limit), the
// plain one also into a target that stays in the cache, and a full-screen
// gump beside a memcpy of the screen.
#include "copy_limit.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/gumpart_writer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kScreenW = 800, kScreenH = 600;
constexpr int kArtW = 80, kArtH = 60; // 10 x 10 tiles cover the screen

// Item art typical of walls and furniture: long runs with a few gaps.
std::vector<uint8_t> MakeItemArt()
{
    std::mt19937 rng(5);
    std::vector<uint16_t> px(kArtW * kArtH);
    for (int y = 0; y < kArtH; ++y)
        for (int x = 0; x < kArtW; ++x)
            px[y * kArtW + x] = (x % 23 == 0) ? 0 : static_cast<uint16_t>(1 + (rng() & 0x7FFE));
    return kstest::ItemArtFromPixels(kArtW, kArtH, px);
}

void BlitScreen(benchmark::State& state, RowCopyFn fn, double copies = 0)
{
    static const std::vector<uint8_t> record = MakeItemArt();
    SkipArtImage img = SkipArtImage::FromBytes(record.data(), static_cast<int>(record.size()));
    std::vector<uint16_t> back(kScreenW * kScreenH, 0x4210);
    SetDrawTarget(Surface::Ring(back.data(), kScreenW, kScreenH, 12345));
    for (int i = 0; i < 32; ++i)
        HueManager::table[0].colours[i] = static_cast<uint16_t>(i * 0x421 + 1);
    spanHue = 0;
    ksbench::RunAgainstCopy(state, size_t{kScreenW} * kScreenH * 2, [&] {
        for (int ty = 0; ty < kScreenH; ty += kArtH)
            for (int tx = 0; tx < kScreenW; tx += kArtW)
                SkipBlit(fn, &img, tx, ty);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }, copies);
    SetDrawTarget(Surface{});
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}

constexpr double kPlainBlitCopies = 4;
void BM_SkipBlitPlain(benchmark::State& s) { BlitScreen(s, SpanCopyTransparent, kPlainBlitCopies); }

// The plain blit's hundred tiles drawn into one 80 x 60 target, which stays
// in the nearest cache: beside BM_SkipBlitPlain it tells the cost of walking
// and copying the runs from the cost of reaching a screen-sized target.
void BM_SkipBlitPlainCachedTarget(benchmark::State& state)
{
    static const std::vector<uint8_t> record = MakeItemArt();
    SkipArtImage img = SkipArtImage::FromBytes(record.data(), static_cast<int>(record.size()));
    std::vector<uint16_t> back(kArtW * kArtH, 0x4210);
    SetDrawTarget(Surface::Plain(back.data(), kArtW, kArtH));
    ksbench::RunAgainstCopy(state, size_t{kScreenW} * kScreenH * 2, [&] {
        for (int tile = 0; tile < (kScreenW / kArtW) * (kScreenH / kArtH); ++tile)
            SkipBlit(SpanCopyTransparent, &img, 0, 0);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    });
    SetDrawTarget(Surface{});
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}
void BM_SkipBlitHued(benchmark::State& s) { BlitScreen(s, SpanHueTransparent); }
void BM_SkipBlitBlended(benchmark::State& s) { BlitScreen(s, SpanBlend75Transparent); }

void BM_DrawGumpFullScreen(benchmark::State& state)
{
    // A window background: bands of a few colours, as gump art usually is.
    const int w = kGumpRowBufferPixels > kScreenW ? kScreenW : kGumpRowBufferPixels;
    std::vector<uint16_t> px(static_cast<size_t>(w) * kScreenH);
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = static_cast<uint16_t>(0x2000 + (x / 16) + (y / 8));
    std::vector<uint8_t> record = kstest::GumpArtFromPixels(w, kScreenH, px);
    GumpArtImage img = GumpArtImage::FromRecord(record.data(), static_cast<int>(record.size()),
                                                kstest::GumpExtra(w, kScreenH));
    std::vector<uint16_t> dest(kScreenW * kScreenH, 0);
    Surface s = Surface::Plain(dest.data(), kScreenW, kScreenH);
    for (auto _ : state) {
        DrawGump(SpanCopyTransparent, img, 0, 0, s);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}

void BM_MemcpyScreen(benchmark::State& state)
{
    std::vector<uint16_t> src(kScreenW * kScreenH, 0x1111), dst(kScreenW * kScreenH, 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 2);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}

} // namespace

BENCHMARK(BM_MemcpyScreen);
BENCHMARK(BM_SkipBlitPlain);
BENCHMARK(BM_SkipBlitPlainCachedTarget);
BENCHMARK(BM_SkipBlitHued);
BENCHMARK(BM_SkipBlitBlended);
BENCHMARK(BM_DrawGumpFullScreen);
