#include "render/rle.h"

#include "render/hue.h"

#include "render_test_util.h"
#include "support/art_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using kstest::ArtRun;
using rtest::RunArt;

namespace {

// A 10 x 4 art: row 0 one run over columns 2..7; row 1 runs at 0..2 and
// 6..9; row 2 empty; row 3 one pixel at column 9.
RunArt SampleArt()
{
    RunArt a;
    a.width = 10;
    a.height = 4;
    a.rows = {
        {{2, {0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106}}},
        {{0, {0x0201, 0x0202, 0x0203}}, {3, {0x0206, 0x0207, 0x0208, 0x0209}}},
        {},
        {{9, {0x0309}}},
    };
    return a;
}

struct Target {
    std::vector<uint16_t> px;
    Surface s;
    Target(int w, int h, uint16_t fill = 0x1111) : px(static_cast<size_t>(w) * h, fill)
    {
        s = Surface::Plain(px.data(), w, h);
    }
};

class RleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetDrawTarget(Surface{});
        HueManager::resetForTesting();
    }
};

TEST_F(RleTest, ProbeFindsRunPixelsAndAnswersZeroElsewhere)
{
    auto bytes = SampleArt().record();
    SkipArtImage img = SkipArtImage::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(img);
    EXPECT_EQ(img.width, 10);
    EXPECT_EQ(img.height, 4);
    struct Case {
        int x, y;
        uint16_t want;
    } cases[] = {
        {0, 0, 0},       {1, 0, 0},      {2, 0, 0x0101},  {7, 0, 0x0106}, {8, 0, 0}, // gap, first, last, past
        {2, 1, 0x0203},  {3, 1, 0},      {5, 1, 0},       {6, 1, 0x0206}, {9, 1, 0x0209},
        {4, 2, 0},       {9, 3, 0x0309}, {8, 3, 0},                                     // empty row, lone pixel
        {-1, 0, 0},      {10, 1, 0},     {0, -1, 0},      {0, 4, 0},                    // outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSkipPixel(&img, c.x, c.y), c.want) << c.x << "," << c.y;
    EXPECT_EQ(GetSkipPixel(nullptr, 2, 0), 0);
    SkipArtImage none;
    EXPECT_EQ(GetSkipPixel(&none, 2, 0), 0);
}

// The clip-edge table: every case is checked pixel for pixel against the
// reference blitter, and the empty cases leave the target untouched.
TEST_F(RleTest, ClippedBlitMatchesReferenceAtClipEdges)
{
    RunArt art = SampleArt();
    auto bytes = art.record();
    SkipArtImage img(ArtRecord{bytes.data(), static_cast<int>(bytes.size())});
    const int x = 5, y = 3; // image covers columns 5..14, rows 3..6
    struct Case {
        const char* what;
        Rect clip;
        bool drawsNothing;
    } cases[] = {
        {"clip larger than the art", {0, 0, 30, 20}, false},
        {"clip equal to the art", {5, 3, 15, 7}, false},
        {"left edge splits runs", {9, 0, 30, 20}, false},
        {"right edge splits runs", {0, 0, 10, 20}, false},
        {"both edges inside one run", {8, 0, 11, 20}, false},
        {"one column", {11, 0, 12, 20}, false},
        {"top and bottom cut rows", {0, 4, 30, 6}, false},
        {"last row only", {0, 6, 30, 7}, false},
        {"clip reaching past the target", {-10, -10, 100, 100}, false},
        {"touching on the left", {15, 0, 30, 20}, true},
        {"touching on the right", {0, 0, 5, 20}, true},
        {"touching above", {0, 7, 30, 20}, true},
        {"touching below", {0, 0, 30, 3}, true},
        {"far away", {20, 10, 30, 20}, true},
        {"zero width", {8, 0, 8, 20}, true},
        {"inverted", {12, 5, 8, 4}, true},
    };
    for (const Case& c : cases) {
        Target got(30, 20), want(30, 20);
        SetDrawTarget(got.s);
        SkipBlitClipped(SpanCopy, &img, c.clip, x, y);
        rtest::ReferenceBlit(SpanCopy, art, want.s, c.clip, x, y);
        EXPECT_EQ(got.px, want.px) << c.what;
        if (c.drawsNothing) {
            EXPECT_EQ(got.px, std::vector<uint16_t>(30 * 20, 0x1111)) << c.what;
        }
    }
}

TEST_F(RleTest, UnclippedBlitEqualsClipLargerThanArt)
{
    RunArt art = SampleArt();
    auto bytes = art.record();
    SkipArtImage img(ArtRecord{bytes.data(), static_cast<int>(bytes.size())});
    Target a(20, 10), b(20, 10);
    SetDrawTarget(a.s);
    SkipBlit(SpanCopyTransparent, &img, 3, 2);
    SetDrawTarget(b.s);
    SkipBlitClipped(SpanCopyTransparent, &img, {-5, -5, 40, 40}, 3, 2);
    EXPECT_EQ(a.px, b.px);
    EXPECT_EQ(a.px[(2 + 3) * 20 + 3 + 9], 0x0309); // the last row is drawn
}

// Random art, random clips and positions, plain and ring targets: the
// run-walking blitter agrees with the one-pixel-at-a-time reference, for the
// routines it walks with inline and for ones it calls through the pointer.
TEST_F(RleTest, RandomBlitsMatchReferenceOnPlainAndRingTargets)
{
    std::mt19937 rng(1234);
    for (int i = 0; i < 32; ++i)
        HueManager::table[0].colours[i] = static_cast<uint16_t>(0x0421 * i + 0x100 + (i & 3));
    spanHue = 0;
    RowCopyFn fns[] = {SpanCopy,          SpanCopyTransparent,       SpanBlend75,
                       SpanHueTransparent, SpanBlend75Transparent, SpanHuePartialTransparent};
    for (int iter = 0; iter < 600; ++iter) {
        RunArt art = rtest::RandomArt(rng);
        auto bytes = art.record();
        SkipArtImage img = SkipArtImage::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_TRUE(img);
        const int w = 37, h = 23;
        auto background = rtest::RandomPixels(rng, w * h);
        std::vector<uint16_t> got = background, want = background;
        bool ring = iter % 2 == 1;
        int ringStart = static_cast<int>(rng() % (w * h));
        Surface gs = ring ? Surface::Ring(got.data(), w, h, ringStart) : Surface::Plain(got.data(), w, h);
        Surface ws = ring ? Surface::Ring(want.data(), w, h, ringStart) : Surface::Plain(want.data(), w, h);
        int x = static_cast<int>(rng() % 60) - 20, y = static_cast<int>(rng() % 40) - 12;
        int l = static_cast<int>(rng() % 50) - 5, t = static_cast<int>(rng() % 30) - 5;
        Rect clip{l, t, l + static_cast<int>(rng() % 45), t + static_cast<int>(rng() % 30)};
        RowCopyFn fn = fns[iter % 6];
        SetDrawTarget(gs);
        SkipBlitClipped(fn, &img, clip, x, y);
        rtest::ReferenceBlit(fn, art, ws, clip, x, y);
        ASSERT_EQ(got, want) << "iteration " << iter;
    }
}

// A record copied to the end of an allocation of its own (at an odd address
// when shifted), so that the sanitizer sees a read past its last byte.
struct RecordAtEnd {
    std::vector<uint8_t> bytes;
    SkipArtImage image;
    RecordAtEnd(const std::vector<uint8_t>& record, bool odd) : bytes(record.size() + (odd ? 1 : 0))
    {
        std::memcpy(bytes.data() + (odd ? 1 : 0), record.data(), record.size());
        image = SkipArtImage::FromBytes(bytes.data() + (odd ? 1 : 0), static_cast<int>(record.size()));
    }
};

// One run of every length from 1 to 72 drawn whole, with a transparent pixel
// at each place, none, or many: as the reference draws it, nothing beside it
// changes, and nothing is reported. The record ends with the run's pixels
// (no terminator) and the run ends at the target's last pixel.
TEST_F(RleTest, EveryRunLengthDrawnWholeMatchesReference)
{
    rtest::ErrorLog log;
    for (int skip : {0, 1, 5})
        for (int count = 1; count <= 72; ++count)
            for (int gap = -2; gap < count; ++gap) { // -2: gaps every 7th and 11th pixel, -1: none
                RunArt art;
                art.width = skip + count;
                art.height = 1;
                kstest::ArtRun run{static_cast<uint16_t>(skip), {}};
                for (int i = 0; i < count; ++i) {
                    const bool zero = gap == -2 ? (i % 7 == 3 || i % 11 == 0) : i == gap;
                    run.pixels.push_back(zero ? 0 : static_cast<uint16_t>(0x4000 + i));
                }
                art.rows = {{run}};
                std::vector<uint8_t> record = art.record();
                record.resize(record.size() - 4);
                RecordAtEnd r(record, gap % 2 != 0);
                ASSERT_TRUE(r.image);
                const int w = art.width + 1, h = 2;
                std::vector<uint16_t> got(static_cast<size_t>(w) * h), want;
                for (size_t i = 0; i < got.size(); ++i)
                    got[i] = static_cast<uint16_t>(0x1000 + i);
                want = got;
                SetDrawTarget(Surface::Plain(got.data(), w, h));
                SkipBlit(SpanCopyTransparent, &r.image, 1, 1);
                rtest::ReferenceBlit(SpanCopyTransparent, art, Surface::Plain(want.data(), w, h), {0, 0, w, h}, 1, 1);
                ASSERT_EQ(got, want) << "skip " << skip << " count " << count << " gap " << gap;
            }
    EXPECT_TRUE(log.errors().empty()) << log.all();
}

// Random art with runs up to 70 pixels, opaque runs and runs with
// transparent pixels, rows ended early by a run without pixels and records
// whose last row ends at the record's end, on plain and ring targets: drawn
// whole, at the target's bottom-right corner, with a clip whose edges cut
// rows and runs, or partly outside the target, every blit agrees with the
// reference and reports nothing.
TEST_F(RleTest, RandomLongRunsMatchReferenceAtEveryEdge)
{
    std::mt19937 rng(98765);
    for (int i = 0; i < 32; ++i)
        HueManager::table[0].colours[i] = static_cast<uint16_t>(0x0421 * i + 0x100 + (i & 3));
    spanHue = 0;
    RowCopyFn fns[] = {SpanCopyTransparent, SpanCopy, SpanHueTransparent, SpanBlend75Transparent, SpanBlend25};
    rtest::ArtShape shape;
    shape.maxWidth = 90;
    shape.maxHeight = 10;
    shape.maxRun = 70;
    shape.opaqueRuns = true;
    shape.emptyRuns = true;
    rtest::ErrorLog log;
    for (int iter = 0; iter < 1000; ++iter) {
        RunArt art = rtest::RandomArt(rng, shape);
        std::vector<uint8_t> record = art.record();
        if (iter % 2 == 1)
            record.resize(record.size() - 4); // the last row's terminator
        RecordAtEnd r(record, iter % 4 == 3);
        ASSERT_TRUE(r.image);
        const int w = 100, h = 14;
        auto background = rtest::RandomPixels(rng, w * h);
        std::vector<uint16_t> got = background, want = background;
        const bool ring = iter % 3 == 1;
        const int ringStart = static_cast<int>(rng() % (w * h));
        Surface gs = ring ? Surface::Ring(got.data(), w, h, ringStart) : Surface::Plain(got.data(), w, h);
        Surface ws = ring ? Surface::Ring(want.data(), w, h, ringStart) : Surface::Plain(want.data(), w, h);
        auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        int x = below(w - art.width + 1), y = below(h - art.height + 1);
        Rect clip{0, 0, w, h};
        const char* where = "whole";
        switch (iter % 5 == 0 ? 4 : below(4)) {
        case 0:
            break;
        case 1:
            where = "bottom-right corner";
            x = w - art.width;
            y = h - art.height;
            break;
        case 2: {
            where = "clip edges inside the art";
            int l = x + below(art.width + 1), r = x + below(art.width + 1);
            int t = y + below(art.height + 1), b = y + below(art.height + 1);
            clip = {std::min(l, r), std::min(t, b), std::max(l, r) + below(2), std::max(t, b) + below(2)};
            break;
        }
        case 3:
            where = "partly outside the target";
            x = below(w + 2 * art.width) - art.width;
            y = below(h + 2 * art.height) - art.height;
            break;
        default:
            where = "clip beside the target";
            clip = {below(w) - 10, below(h) - 5, w + below(20) - 10, h + below(10) - 5};
            break;
        }
        const RowCopyFn fn = fns[iter % 5];
        SetDrawTarget(gs);
        if (clip.left == 0 && clip.top == 0 && clip.right == w && clip.bottom == h && rng() % 2 == 0)
            SkipBlit(fn, &r.image, x, y);
        else
            SkipBlitClipped(fn, &r.image, clip, x, y);
        rtest::ReferenceBlit(fn, art, ws, clip, x, y);
        ASSERT_EQ(got, want) << "iteration " << iter << ", " << where << (ring ? ", ring" : "");
    }
    EXPECT_TRUE(log.errors().empty()) << log.all();
}

// A run crossing the end of the ring is drawn in two pieces, every pixel once.
TEST_F(RleTest, RunAcrossRingEndIsSplit)
{
    RunArt art;
    art.width = 6;
    art.height = 1;
    art.rows = {{{0, {1, 2, 3, 4, 5, 6}}}};
    auto bytes = art.record();
    SkipArtImage img = SkipArtImage::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    std::vector<uint16_t> px(8 * 4, 0);
    // Ring start 30: pixel (0,0) is index 30, (2,0) wraps to index 0.
    SetDrawTarget(Surface::Ring(px.data(), 8, 4, 30));
    SkipBlit(SpanBlend75, &img, 0, 0);
    std::vector<uint16_t> want(32, 0);
    const uint16_t src[] = {1, 2, 3, 4, 5, 6};
    int idx[] = {30, 31, 0, 1, 2, 3};
    for (int i = 0; i < 6; ++i) {
        uint16_t d = 0;
        SpanBlend75(&d, &src[i], 1);
        want[idx[i]] = d;
    }
    EXPECT_EQ(px, want);
}

TEST_F(RleTest, MisalignedRecordDrawsTheSamePixels)
{
    RunArt art = SampleArt();
    auto bytes = art.record();
    std::vector<uint8_t> shifted(bytes.size() + 1);
    std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
    SkipArtImage a = SkipArtImage::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    SkipArtImage b = SkipArtImage::FromBytes(shifted.data() + 1, static_cast<int>(bytes.size()));
    Target ta(12, 6), tb(12, 6);
    SetDrawTarget(ta.s);
    SkipBlit(SpanCopyTransparent, &a, 1, 1);
    SetDrawTarget(tb.s);
    SkipBlit(SpanCopyTransparent, &b, 1, 1);
    EXPECT_EQ(ta.px, tb.px);
    EXPECT_EQ(GetSkipPixel(&b, 6, 1), 0x0206);
}

// Damaged records: header faults refuse the image; run faults cut the run or
// row. Nothing is written outside the image's place, and each is logged.
TEST_F(RleTest, DamagedRecordsAreCutAndLogged)
{
    auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    RunArt art;
    art.width = 4;
    art.height = 2;
    art.rows = {{{1, {7, 7}}}, {{0, {9, 9, 9, 9}}}};
    const auto good = art.record();
    const size_t table = 8 + 2 * 2;
    const size_t row1 = table + 2 * (good[10] | good[11] << 8);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool refused;
    };
    std::vector<Case> cases;
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 6), true});
    {
        auto b = good;
        put16(b, 6, 5000); // height beyond the record
        cases.push_back({"row table past the end", b, true});
    }
    {
        auto b = good;
        put16(b, 4, 0);
        cases.push_back({"zero width", b, true});
    }
    {
        auto b = good;
        put16(b, 8, 0xFFFF); // row 0 starts past the end
        cases.push_back({"row offset past the end", b, false});
    }
    {
        auto b = good;
        put16(b, row1 + 2, 200); // row 1 run longer than the width and the record
        cases.push_back({"run past width and end", b, false});
    }
    {
        auto b = good;
        put16(b, table, 3); // row 0 skip so the run starts at column 3 and runs past the width
        cases.push_back({"run past the width", b, false});
    }
    {
        auto b = good;
        put16(b, table, 60000); // row 0 starts beyond the width
        cases.push_back({"skip past the width", b, false});
    }
    {
        auto b = good;
        b.resize(b.size() - 5); // the last run's pixels and terminator cut off
        cases.push_back({"record cut short", b, false});
    }
    for (Case& c : cases) {
        rtest::ErrorLog log;
        SkipArtImage img = SkipArtImage::FromBytes(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(static_cast<bool>(img), !c.refused) << c.what;
        Target t(12, 8, 0x1111);
        SetDrawTarget(t.s);
        SkipBlit(SpanCopy, &img, 4, 3);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                if (x < 4 || x >= 8 || y < 3 || y >= 5) {
                    EXPECT_EQ(t.px[y * 12 + x], 0x1111) << c.what << " wrote outside at " << x << "," << y;
                }
        for (int y = 0; y < 2; ++y)
            for (int x = -1; x <= 4; ++x)
                (void)GetSkipPixel(&img, x, y);
        EXPECT_FALSE(log.errors().empty()) << c.what;
    }
}

TEST_F(RleTest, GetArtGoesThroughTheSourceAndAnswersMissing)
{
    EXPECT_FALSE(GetArt(0x4001)); // no source installed
    kstest::FakeArtCache cache;
    kstest::IndexedFiles files;
    auto rec = SampleArt().record();
    files.set(0x4001, rec);
    files.reserveEntries(0x4010);
    cache.setPair(kArtIndexFile, kArtDataFile, files);
    ArtRecord r = GetArt(0x4001);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.length, static_cast<int>(rec.size()));
    SkipArtImage img = r;
    EXPECT_EQ(GetSkipPixel(&img, 9, 3), 0x0309);
    EXPECT_FALSE(GetArt(0x4002));
    EXPECT_FALSE(GetArt(-1));
    EXPECT_FALSE(GetArt(0x9999));
}

TEST_F(RleTest, NullImageAndNoTargetDrawNothing)
{
    Target t(4, 4);
    SetDrawTarget(t.s);
    SkipBlit(SpanCopy, nullptr, 0, 0);
    SkipArtImage none;
    SkipBlitClipped(SpanCopy, &none, {0, 0, 4, 4}, 0, 0);
    EXPECT_EQ(t.px, std::vector<uint16_t>(16, 0x1111));
    auto rec = SampleArt().record();
    SkipArtImage img = SkipArtImage::FromBytes(rec.data(), static_cast<int>(rec.size()));
    SetDrawTarget(Surface{});
    SkipBlit(SpanCopy, &img, 0, 0); // no target: nothing, no crash
}

} // namespace
