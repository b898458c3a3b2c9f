/*
 * Checks decoding, drawing, hit testing and caching of palette-indexed animation frames, using
 * records built in memory and a 64 x 64 pixel buffer as the draw target. The fixtures reset the
 * view offsets, hue table, fault reports and cache that tests share, so one test does not affect
 * the next. Simple cases decode a record directly, then check chosen pixels and the number
 * changed. Cache cases fetch frames by animation and frame number from a fake source, then compare
 * them with a reference blitter or count source lookups. Run positions are relative to the anchor,
 * with negative rows above it.
 */
#include "render/animframes.h"

#include "render/drawmgr.h"
#include "render/hue.h"
#include "render/rle.h"
#include "render/shade.h"
#include "support/anim_writer.h"
#include "support/art_writer.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using kstest::AnimFrameSpec;
using kstest::AnimRun;

constexpr int kW = 64, kH = 64;
constexpr uint16_t kBack = 0x7FFF;
constexpr uint16_t kRed = 0x7C00, kGreen = 0x03E0, kGrey = 0x4210, kBlack = 0x0000;

std::vector<uint16_t> Palette()
{
    // The 256 colours of 16 bits fill the first 512 bytes of a record, which the offsets in the
    // damage tests rely on.
    std::vector<uint16_t> p(256, 0);
    p[1] = kRed;
    p[2] = kGreen;
    p[3] = kGrey;
    p[4] = kBlack;
    return p;
}

// A 4 x 2 frame with its anchor 2 right of its left edge, on its bottom row:
// row -2 is red, green from column -2; row -1 is green, green from column 0.
AnimFrameSpec SmallFrame()
{
    AnimFrameSpec f;
    f.centreX = 2;
    f.centreY = 0;
    f.width = 4;
    f.height = 2;
    f.runs = {AnimRun{-2, -2, {1, 2}}, AnimRun{0, -1, {2, 2}}};
    return f;
}

class AnimFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DrawManager::viewOffsetX = 0;
        DrawManager::viewOffsetY = 0;
        // The buffer gets its full size before its address goes to the draw target. Later assigns
        // in the tests use the same size, so they do not reallocate and the target stays valid.
        buffer.assign(kW * kH, kBack);
        SetDrawTarget(Surface::Plain(buffer.data(), kW, kH));
        ResetAnimFaultReports();
        HueManager::resetForTesting();
    }
    void TearDown() override
    {
        // The target is detached here because the buffer it points at is freed with the fixture.
        SetDrawTarget(Surface{});
        HueManager::resetForTesting();
    }
    AnimFrame frameOf(const AnimFrameSpec& spec)
    {
        // The record is kept in the fixture so that its bytes outlive this call. A second call
        // replaces them, so use one decoded frame at a time.
        entry = kstest::AnimEntry(Palette(), {spec});
        return DecodeAnimFrame(entry.data(), static_cast<int>(entry.size()), 0);
    }
    uint16_t at(int x, int y) const { return buffer[y * kW + x]; }
    int changed() const
    {
        int n = 0;
        // A pixel drawn in the background colour is not counted, so test frames need other
        // colours.
        for (uint16_t p : buffer)
            n += p != kBack;
        return n;
    }
    std::vector<uint16_t> buffer;
    std::vector<uint8_t> entry;
    const Rect all{0, 0, kW, kH};
};

TEST_F(AnimFrameTest, PlainAndMirroredPlacement)
{
    const AnimFrame f = frameOf(SmallFrame());
    ASSERT_TRUE(f);
    DrawAnimFrame(false, 0, 10, 10, all, f);
    EXPECT_EQ(at(8, 8), kRed);
    EXPECT_EQ(at(9, 8), kGreen);
    EXPECT_EQ(at(10, 9), kGreen);
    EXPECT_EQ(at(11, 9), kGreen);
    EXPECT_EQ(changed(), 4);

    buffer.assign(kW * kH, kBack);
    // Mirrored, column c lands at anchor - c - 1. The red pixel in column -2 goes to 10 + 2 - 1 =
    // 11, and column 1 goes to 10 - 1 - 1 = 8.
    DrawAnimFrame(true, 0, 10, 10, all, f); // flipped around the anchor column
    EXPECT_EQ(at(10, 8), kGreen);
    EXPECT_EQ(at(11, 8), kRed);
    EXPECT_EQ(at(8, 9), kGreen);
    EXPECT_EQ(at(9, 9), kGreen);
    EXPECT_EQ(changed(), 4);

    // Right and bottom are exclusive: the last drawn column is 11 and the last row is 9.
    const Rect box = AnimFrameBox(f, false, 10, 10);
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(box.right, 12);
    EXPECT_EQ(box.top, 8);
    EXPECT_EQ(box.bottom, 10);
}

TEST_F(AnimFrameTest, OnePixelRunMirroredLandsLeftOfTheAnchor)
{
    AnimFrameSpec s;
    s.centreX = 0;
    s.width = 4;
    s.height = 1;
    s.runs = {AnimRun{3, -1, {1}}};
    const AnimFrame f = frameOf(s);
    ASSERT_TRUE(f);
    DrawAnimFrame(true, 0, 20, 20, all, f);
    // Column 3 lands at 20 - 3 - 1 = 16 when mirrored and at 20 + 3 = 23 otherwise. The hit tests
    // below must agree with the drawing to the pixel.
    EXPECT_EQ(at(16, 19), kRed);
    EXPECT_EQ(changed(), 1);
    EXPECT_TRUE(HitTestAnimFrame(16, 19, true, 20, 20, f));
    EXPECT_FALSE(HitTestAnimFrame(17, 19, true, 20, 20, f));
    EXPECT_TRUE(HitTestAnimFrame(23, 19, false, 20, 20, f));
    EXPECT_FALSE(HitTestAnimFrame(23, 18, false, 20, 20, f));
}

TEST_F(AnimFrameTest, ViewOffsetsAndClipping)
{
    const AnimFrame f = frameOf(SmallFrame());
    // The offsets are subtracted from the anchor, so 110, 210 draws at 10, 10. The clip is already
    // in target coordinates and is not shifted.
    DrawManager::viewOffsetX = 100;
    DrawManager::viewOffsetY = 200;
    // Only the lower row lies in the clip; the upper row is skipped.
    DrawAnimFrame(false, 0, 110, 210, Rect{0, 9, kW, kH}, f);
    EXPECT_EQ(at(8, 8), kBack);
    EXPECT_EQ(at(10, 9), kGreen);
    EXPECT_EQ(changed(), 2);
    // Everything above the clip: nothing; a clip cutting columns keeps the rest.
    buffer.assign(kW * kH, kBack);
    DrawAnimFrame(false, 0, 110, 210, Rect{0, 10, kW, kH}, f);
    EXPECT_EQ(changed(), 0);
    // Columns 9 and 10 remain, so each row loses one of its two pixels: the red one at 8 and the
    // green one at 11.
    DrawAnimFrame(false, 0, 110, 210, Rect{9, 0, 11, kH}, f);
    EXPECT_EQ(at(9, 8), kGreen);
    EXPECT_EQ(at(10, 9), kGreen);
    EXPECT_EQ(changed(), 2);
    // Partly outside the target: cut at its edges.
    buffer.assign(kW * kH, kBack);
    // The anchor becomes 0, 1. The upper row falls at y = -1 and is cut, while the lower one lands
    // on y = 0.
    DrawAnimFrame(false, 0, 100, 201, all, f);
    EXPECT_EQ(at(0, 0), kGreen);
    EXPECT_EQ(at(1, 0), kGreen);
    EXPECT_EQ(changed(), 2);
}

TEST_F(AnimFrameTest, HueModes)
{
    for (int k = 0; k < 32; ++k)
        HueManager::table[4].colours[k] = static_cast<uint16_t>(0x1000 + k);
    AnimFrameSpec s;
    s.centreX = 0;
    s.width = 3;
    s.height = 1;
    s.runs = {AnimRun{0, -1, {1, 2, 3}}}; // red, green, grey
    const AnimFrame f = frameOf(s);
    ASSERT_TRUE(f);
    struct Case {
        uint16_t hueWord;
        uint16_t red, green, grey;
    };
    // Hue number n uses table entry n - 1, so 5 reads entry 4, filled above. The colour index is
    // the pixel's 5-bit red: red gives 31, green 0 and grey 16. For darkening, the expected values
    // fit a level of 23 - red, clamped at 0. Green then darkens white at level 23 to 8 in each
    // channel, grey at level 7 to 24, and red leaves the screen unchanged.
    const Case cases[] = {
        {0, kRed, kGreen, kGrey},
        {0x8000, kRed, kGreen, kGrey},            // no hue number: modes ignored
        {0x4000, kRed, kGreen, kGrey},
        {5, 0x101F, 0x1000, 0x1010},              // colour number red >> 10
        {0x8005, kRed, kGreen, 0x1010},           // partial: only grey takes the hue
        {0x4005, kBack, 0x2108, 0x6318},  // darkens the screen
        {0xC005, kRed, kGreen, 0x6318},                        // grey darkens
    };
    for (const Case& c : cases) {
        // Darkening reads what is already on the target, so each case must start from the same
        // white background.
        buffer.assign(kW * kH, kBack);
        DrawAnimFrame(false, c.hueWord, 5, 5, all, f);
        EXPECT_EQ(at(5, 4), c.red) << std::hex << c.hueWord;
        EXPECT_EQ(at(6, 4), c.green) << std::hex << c.hueWord;
        EXPECT_EQ(at(7, 4), c.grey) << std::hex << c.hueWord;
    }
}

TEST(ShadeTable, RampRowsClampTheirArguments)
{
    EXPECT_EQ(ShadeChannel(0, 31), 31);
    EXPECT_EQ(ShadeChannel(31, 31), 0);
    EXPECT_EQ(ShadeChannel(16, 31), 15);
    EXPECT_EQ(ShadeChannel(23, 31), 8);
    // A level below 0 counts as 0 and a channel above 31 as 31. Level 99 counts as 31, which gives
    // black.
    EXPECT_EQ(ShadeChannel(-4, 40), 31);
    EXPECT_EQ(ShadeChannel(99, 31), 0);
    // The top bit of 0xFFFF is ignored and each 5-bit channel goes from 31 to 15.
    EXPECT_EQ(ShadePixel555(0xFFFF, 16), 15 << 10 | 15 << 5 | 15);
}

TEST_F(AnimFrameTest, ShadowIsHalfHeightAndLeansRight)
{
    AnimFrameSpec s;
    s.centreX = 0;
    s.width = 2;
    s.height = 40;
    s.runs = {AnimRun{0, -40, {1, 1}}, AnimRun{0, -39, {1}}, AnimRun{1, -2, {2}}};
    const AnimFrame f = frameOf(s);
    ASSERT_TRUE(f);
    DrawAnimFrameShadow(false, 10, 50, all, f);
    // Shifting right halves the three channels at once. The mask clears the bit that each channel
    // would otherwise pass to its lower neighbour, so white becomes 15 in each channel.
    const uint16_t halved = (kBack >> 1) & 0x3def;
    EXPECT_EQ(at(30, 30), halved); // 20 rows up, 20 columns right
    EXPECT_EQ(at(31, 30), halved);
    EXPECT_EQ(at(12, 49), halved); // row -2: 1 up, 1 right
    EXPECT_EQ(changed(), 3);       // the odd row is skipped
}

TEST_F(AnimFrameTest, MissingFramesAreQuiet)
{
    kstest::ReportCapture log;
    entry = kstest::AnimEntry(Palette(), {std::nullopt, SmallFrame()});
    const int n = static_cast<int>(entry.size());
    EXPECT_EQ(AnimFrameCount(entry.data(), n), 2);
    EXPECT_FALSE(DecodeAnimFrame(entry.data(), n, 0));
    EXPECT_TRUE(DecodeAnimFrame(entry.data(), n, 1));
    // The entry holds frames 0 and 1, so 2 is just past the end. An empty slot, an index out of
    // range and a null entry give an empty frame without an error report, unlike damaged data.
    EXPECT_FALSE(DecodeAnimFrame(entry.data(), n, 2));
    EXPECT_FALSE(DecodeAnimFrame(entry.data(), n, -1));
    EXPECT_FALSE(DecodeAnimFrame(nullptr, 0, 0));
    EXPECT_EQ(log.count(KSReport::Error), 0);
}

// Bytes of a one-frame entry, then a change that damages it.
struct Damage {
    const char* name;
    // The change may also shorten the vector, so the size must be read again after it is applied.
    void (*apply)(std::vector<uint8_t>& e);
};

void put32(std::vector<uint8_t>& e, size_t at, uint32_t v)
{
    // The low byte goes first: 5000, or 0x1388, is stored as 88 13 00 00. The four bytes must
    // already exist, since the vector is not grown.
    for (int b = 0; b < 4; ++b)
        e[at + b] = static_cast<uint8_t>(v >> (8 * b));
}
void put16(std::vector<uint8_t>& e, size_t at, uint16_t v)
{
    e[at] = static_cast<uint8_t>(v);
    e[at + 1] = static_cast<uint8_t>(v >> 8);
}
// The palette takes 512 bytes, then come a 4-byte frame count and one 4-byte offset, so the frame
// starts at 520. Its 8-byte header puts the first run at 528.
constexpr size_t kFrame = 512 + 4 + 4; // the one frame's first byte
constexpr size_t kFirstRun = kFrame + 8;

TEST_F(AnimFrameTest, DamagedFramesAreRefusedAndLogged)
{
    // A run word holds a 10-bit column, a 10-bit row and a 12-bit length, so 0x3FE stands for -2.
    // Five pixels from column -2 reach column 2, one past the frame's last column, 1. Row 0 lies
    // below the last row, -1. The second run starts 6 bytes after the first: 4 for its word and 2
    // for its pixels.
    const Damage cases[] = {
        {"short record", [](std::vector<uint8_t>& e) { e.resize(515); }},
        {"count past the table", [](std::vector<uint8_t>& e) { put32(e, 512, 5000); }},
        {"offset past the record", [](std::vector<uint8_t>& e) { put32(e, 516, 0x7FFFFFF0); }},
        {"header cut", [](std::vector<uint8_t>& e) { e.resize(kFrame + 6); }},
        {"negative width", [](std::vector<uint8_t>& e) { put16(e, kFrame + 4, 0xFFFF); }},
        {"huge height", [](std::vector<uint8_t>& e) { put16(e, kFrame + 6, 5000); }},
        {"run count past the record", [](std::vector<uint8_t>& e) { put32(e, kFirstRun, (0x3FEu << 22) | (0x3FEu << 12) | 0xFFF); }},
        {"run outside the width", [](std::vector<uint8_t>& e) { put32(e, kFirstRun, (0x3FEu << 22) | (0x3FEu << 12) | 5); }},
        {"run below the frame", [](std::vector<uint8_t>& e) { put32(e, kFirstRun, (0x3FEu << 22) | (0x000u << 12) | 2); }},
        {"no terminator", [](std::vector<uint8_t>& e) { e.resize(e.size() - 4); }},
        {"rows out of order",
         [](std::vector<uint8_t>& e) {
             put32(e, kFirstRun, (0x3FEu << 22) | (0x3FFu << 12) | 2);
             put32(e, kFirstRun + 6, (0x000u << 22) | (0x3FEu << 12) | 2);
         }},
    };
    for (const Damage& d : cases) {
        kstest::ReportCapture log;
        // Reports are limited in number, so the count is reset for each case; otherwise earlier
        // cases could silence later ones.
        ResetAnimFaultReports();
        std::vector<uint8_t> e = kstest::AnimEntry(Palette(), {SmallFrame()});
        // Decoding the undamaged bytes first proves that the refusal below comes from the damage
        // alone.
        ASSERT_TRUE(DecodeAnimFrame(e.data(), static_cast<int>(e.size()), 0));
        d.apply(e);
        EXPECT_FALSE(DecodeAnimFrame(e.data(), static_cast<int>(e.size()), 0)) << d.name;
        EXPECT_EQ(log.count(KSReport::Error, "AnimFrame: damaged frame 0"), 1) << d.name;
    }
}

TEST_F(AnimFrameTest, FaultReportsAreLimited)
{
    kstest::ReportCapture log;
    std::vector<uint8_t> e(515, 0);
    for (int i = 0; i < kMaxAnimFaultReports + 10; ++i)
        DecodeAnimFrame(e.data(), static_cast<int>(e.size()), 0);
    // The extra report is the closing notice that further faults are not reported. The remaining
    // attempts add nothing.
    EXPECT_EQ(log.count(KSReport::Error), kMaxAnimFaultReports + 1);
    EXPECT_TRUE(log.contains("no further ones are reported"));
}

} // namespace

// ---- The frame cache and drawing from its colours ---------------------------

constexpr int kAnimHue = 7; // hue number; table entry 6

// Colours for every branch of the hue modes: red, green, a dark and a light
// grey (red 24: the darkening level clamps at 0), a bluish colour.
std::vector<uint16_t> ModePalette()
{
    std::vector<uint16_t> p(256, 0);
    p[1] = kRed;
    p[2] = kGreen;
    p[3] = kGrey;
    p[4] = 0x6318;
    // Red and green are both 7 but blue is 0, so this colour exposes a grey test that compares
    // just two channels.
    p[5] = 0x1CE0;
    p[6] = 0x0001;
    return p;
}

// A frame of random rows of runs, up to 40 x 30, reaching below its anchor
// when centreY is negative.
AnimFrameSpec RandomFrame(std::mt19937& rng)
{
    const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 30);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    for (uint8_t& p : px)
        p = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(1 + rng() % 6);
    AnimFrameSpec f = kstest::AnimFrameFromPixels(w, h, static_cast<int>(rng() % (w + 1)), px);
    return f;
}

class AnimFrameCacheTest : public AnimFrameTest {
protected:
    void SetUp() override
    {
        // The base set-up resets the hue table, so it must run before the colours are filled in
        // below.
        AnimFrameTest::SetUp();
        ClearAnimFrameCache();
        for (int k = 0; k < 32; ++k)
            HueManager::table[kAnimHue - 1].colours[k] = static_cast<uint16_t>(0x0842 * (k % 15) + 0x0421 + k);
    }
    void TearDown() override
    {
        // The limit outlives a test, so it goes back to its default for the tests that follow.
        SetAnimFrameCacheLimit(kAnimFrameCacheBytes);
        ClearAnimFrameCache();
        AnimFrameTest::TearDown();
    }
    // Animation i of the art source holds frames[i].
    void serve(const std::vector<std::vector<std::optional<AnimFrameSpec>>>& anims,
               const std::vector<uint16_t>& palette = ModePalette())
    {
        kstest::IndexedFiles files;
        // Records from an earlier call are dropped here, so frames decoded directly from them must
        // not be used after serving again.
        entries.clear();
        for (size_t i = 0; i < anims.size(); ++i) {
            entries.push_back(kstest::AnimEntry(palette, anims[i]));
            files.set(static_cast<int>(i), entries.back());
        }
        source.setPair(kAnimIndexFile, kAnimDataFile, files);
    }
    kstest::FakeArtCache source;
    std::vector<std::vector<uint8_t>> entries;
};

// Frames from the cache are drawn from their colours run by run; on plain and
// ring targets, mirrored or not, in every hue mode and through clips that cut
// every side, they give the reference blitter's pixels.
TEST_F(AnimFrameCacheTest, CachedFramesDrawAsTheReferenceInEveryModeClipAndTarget)
{
    // The fixed seed makes a failing frame and round repeat on the next run.
    std::mt19937 rng(48);
    std::vector<std::optional<AnimFrameSpec>> frames;
    for (int i = 0; i < 24; ++i)
        frames.push_back(RandomFrame(rng));
    serve({frames});
    const uint16_t hueWords[] = {0,
                                 kAnimPartial,
                                 kAnimHue,
                                 kAnimHue | kAnimPartial,
                                 kAnimHue | kAnimDarken,
                                 kAnimHue | kAnimDarken | kAnimPartial};
    std::vector<uint16_t> want(kW * kH);
    int drawn = 0;
    for (int k = 0; k < 24; ++k) {
        int count = 0;
        const AnimFrame cached = GetAnimFrame(0, k, &count);
        ASSERT_EQ(count, 24);
        // Having colours shows that the frame came through the cache; without them the test would
        // not reach the drawing path it is meant to compare.
        ASSERT_TRUE(cached.colours) << "frame " << k;
        const AnimFrame plain = DecodeAnimFrame(entries[0].data(), static_cast<int>(entries[0].size()), k);
        for (int round = 0; round < 12; ++round) {
            // The two low bits of the round choose mirroring and the ring target, so the 12 rounds
            // cover each of the four pairs three times.
            const bool mirror = round & 1;
            const bool ring = round & 2;
            const uint16_t hue = hueWords[rng() % 6];
            const int ringStart = static_cast<int>(rng() % (kW * kH));
            // Anchors run from -3 to 66 across and from 3 to 72 down, so frames also cross the
            // target's edges. Clips start between -3 and 40 and are 5 to 68 pixels wide and high.
            const int ax = static_cast<int>(rng() % 70) - 3, ay = static_cast<int>(rng() % 70) + 3;
            const int l = static_cast<int>(rng() % 44) - 3, t = static_cast<int>(rng() % 44) - 3;
            const Rect clip{l, t, l + 5 + static_cast<int>(rng() % 64), t + 5 + static_cast<int>(rng() % 64)};
            std::vector<uint16_t> got(kW * kH);
            // Both buffers start from the same random pixels because darkening depends on them.
            // Any stray write by either blitter then shows in the comparison.
            for (size_t i = 0; i < got.size(); ++i)
                got[i] = want[i] = static_cast<uint16_t>(rng() & 0x7FFF);
            const std::vector<uint16_t> background = got;
            auto target = [&](std::vector<uint16_t>& px) {
                // Both surfaces use the same ring start, so equal pictures also have equal storage
                // and the vectors can be compared directly.
                return ring ? Surface::Ring(px.data(), kW, kH, ringStart) : Surface::Plain(px.data(), kW, kH);
            };
            SetDrawTarget(target(want));
            DrawAnimFrameReference(mirror, hue, ax, ay, clip, plain);
            SetDrawTarget(target(got));
            DrawAnimFrame(mirror, hue, ax, ay, clip, cached);
            ASSERT_EQ(got, want) << "frame " << k << " round " << round << " hue " << std::hex << hue;
            drawn += got != background;
        }
    }
    EXPECT_GT(drawn, 24 * 12 / 4); // many rounds put pixels on the target
}

// A frame is looked up in the art source once and then served from the
// cache, until the source's files change: then the new frame is drawn.
TEST_F(AnimFrameCacheTest, AFrameIsLookedUpOnceUntilTheSourceChanges)
{
    serve({{SmallFrame()}});
    const int before = source.lookups();
    DrawAnimFrame(false, 0, 10, 10, all, GetAnimFrame(0, 0));
    EXPECT_EQ(at(8, 8), kRed);
    EXPECT_EQ(source.lookups(), before + 1);
    int count = 0;
    DrawAnimFrame(false, 0, 10, 10, all, GetAnimFrame(0, 0, &count));
    EXPECT_EQ(source.lookups(), before + 1);
    // The frame count is filled in on a cache hit too, not just after a lookup.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(GetAnimFrameCacheStats().frames, 1);

    std::vector<uint16_t> other = ModePalette();
    other[1] = 0x0155;
    // The animation and frame numbers stay the same and just a palette colour differs, so a stale
    // cached frame would still draw red at 8, 8.
    serve({{SmallFrame()}}, other);
    buffer.assign(kW * kH, kBack);
    DrawAnimFrame(false, 0, 10, 10, all, GetAnimFrame(0, 0));
    EXPECT_EQ(at(8, 8), 0x0155);
    EXPECT_EQ(source.lookups(), before + 2);
}

// Past its limit the cache lets the least recently used frame go, and a
// frame larger than the whole limit is drawn from its record, not kept.
TEST_F(AnimFrameCacheTest, TheLimitDropsTheLeastRecentlyUsedFrame)
{
    serve({{SmallFrame()}, {SmallFrame()}, {SmallFrame()}});
    ASSERT_TRUE(GetAnimFrame(0, 0).colours);
    // The three frames are alike, so the size of one sets limits in whole frames without relying
    // on the cache's own overhead.
    const size_t one = GetAnimFrameCacheStats().bytes;
    ASSERT_GT(one, 0u);
    ClearAnimFrameCache();
    SetAnimFrameCacheLimit(2 * one);
    GetAnimFrame(0, 0);
    GetAnimFrame(1, 0);
    GetAnimFrame(0, 0); // 1 is now the least recently used
    GetAnimFrame(2, 0);
    EXPECT_EQ(GetAnimFrameCacheStats().frames, 2);
    EXPECT_LE(GetAnimFrameCacheStats().bytes, 2 * one);
    int looked = source.lookups();
    // Frames 0 and 2 are asked for before 1, because fetching 1 again exceeds the limit and pushes
    // one of them out.
    GetAnimFrame(0, 0);
    GetAnimFrame(2, 0);
    EXPECT_EQ(source.lookups(), looked);
    GetAnimFrame(1, 0);
    EXPECT_EQ(source.lookups(), looked + 1);

    // One byte less than a frame needs: lowering the limit empties the cache at once, and the next
    // frame is returned usable but without colours.
    SetAnimFrameCacheLimit(one - 1);
    EXPECT_EQ(GetAnimFrameCacheStats().frames, 0);
    const AnimFrame f = GetAnimFrame(0, 0);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f.colours);
    EXPECT_EQ(GetAnimFrameCacheStats().frames, 0);
    DrawAnimFrame(false, 0, 10, 10, all, f);
    EXPECT_EQ(at(8, 8), kRed);
    EXPECT_EQ(changed(), 4);
}
