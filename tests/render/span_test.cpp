/*
 * Checks the routines that write a row of 16-bit pixels, with 5 bits to a channel: plain and hued
 * copies, fixed blends, table blends and the blood censor. They share one signature, destination,
 * source and count, and take the rest of their input from globals: the current hue, the censor
 * colour and the selected blend table. These must be set before a routine runs, and the fixture
 * puts them back afterwards. Single pixels are compared with fixed values or with the per-channel
 * models below. Longer runs check that block steps and leftovers agree with the rule for one
 * pixel, and that nothing past the count is written.
 */
#include "render/hue.h"
#include "render/rle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The channels are not masked here, so each must lie in 0..31 or it spills into its neighbour.
uint16_t rgb(int r, int g, int b)
{
    return static_cast<uint16_t>(r << 10 | g << 5 | b);
}
// The mask also drops bit 15, which belongs to no channel.
int R(uint16_t p) { return (p >> 10) & 31; }
int G(uint16_t p) { return (p >> 5) & 31; }
int B(uint16_t p) { return p & 31; }

// Per-channel forms of the packed blends, written independently of them.
uint16_t model75(uint16_t s, uint16_t d)
{
    // Averages source and destination, then averages the result with the source, which leaves
    // three quarters source. Low bits are cleared before each halving, so rounding is part of the
    // expected value: 31 over 0 gives (28 / 2 + 30) / 2 = 22, not 23.
    auto ch = [](int sc, int dc) { return (((dc & ~3) + (sc & ~3)) / 2 + (sc & ~1)) / 2; };
    // The lowest bit of blue is always set, so a blended pixel is never 0: white over black is
    // 0x5AD6 | 1 = 0x5AD7, and zero over zero is 1.
    return static_cast<uint16_t>(rgb(ch(R(s), R(d)), ch(G(s), G(d)), ch(B(s), B(d))) | 1);
}
uint16_t model50(uint16_t s, uint16_t d)
{
    // Each side loses its low bit before the halving: 31 over 0 gives 30 / 2 = 15.
    auto ch = [](int sc, int dc) { return ((dc & ~1) + (sc & ~1)) / 2; };
    return static_cast<uint16_t>(rgb(ch(R(s), R(d)), ch(G(s), G(d)), ch(B(s), B(d))) | 1);
}

// Gives each test two known hue ramps and default span settings. The hue table and the span
// settings are globals, so TearDown restores them for whatever test runs next.
class SpanTest : public ::testing::Test {
protected:
    static constexpr int kHue = 7; // spanHue index used by the table
    void SetUp() override
    {
        HueManager::resetForTesting();
        // Entry i of a ramp is its base plus i, so a result shows both which hue was used (0x1000
        // or 0x2000) and which channel value chose the entry.
        for (int i = 0; i < 32; ++i) {
            HueManager::table[kHue].colours[i] = static_cast<uint16_t>(0x1000 + i);
            HueManager::table[0].colours[i] = static_cast<uint16_t>(0x2000 + i);
        }
        spanHue = kHue;
        spanCensorColor = kDefaultCensorColor;
        SelectBlendTable(0);
    }
    void TearDown() override
    {
        HueManager::resetForTesting();
        spanHue = 0;
        spanCensorColor = kDefaultCensorColor;
        SelectBlendTable(0);
    }
    static uint16_t ramp(int i) { return static_cast<uint16_t>(0x1000 + i); }

    // Runs a routine on a single pixel between two guard values, so a write on either side of it
    // fails the test. Returns the resulting destination pixel.
    static uint16_t run(RowCopyFn fn, uint16_t s, uint16_t d)
    {
        uint16_t dst[3] = {0xAAAA, d, 0xBBBB};
        fn(dst + 1, &s, 1);
        EXPECT_EQ(dst[0], 0xAAAA);
        EXPECT_EQ(dst[2], 0xBBBB);
        return dst[1];
    }
};

TEST_F(SpanTest, EachRoutineGivesItsPixel)
{
    // The partial hue routines recolour only pixels whose three channels are equal, so grey9 takes
    // ramp entry 9 while the uneven colour comes out as it went in.
    const uint16_t grey9 = rgb(9, 9, 9), red = 0x7C00, white = 0x7FFF, colour = rgb(20, 3, 7);
    const uint16_t bg = 0x1234;
    // Two rows worth tracing: red through SpanHueBlend75 becomes ramp(31) = 0x101F, channels (4,
    // 0, 31), and over black gives (3, 0, 22) with the low bit set, 0x0C17. The blood censor needs
    // red strictly greater than green plus blue: (15, 1, 1) turns into green 15, while (10, 5, 5)
    // is copied.
    struct Case {
        const char* name;
        RowCopyFn fn;
        uint16_t s, d, want;
    } cases[] = {
        {"SpanCopy zero", SpanCopy, 0, bg, 0},
        {"SpanCopy", SpanCopy, red, bg, red},
        {"SpanCopyTransparent zero", SpanCopyTransparent, 0, bg, bg},
        {"SpanCopyTransparent", SpanCopyTransparent, 5, bg, 5},
        {"SpanHue zero", SpanHue, 0, bg, ramp(0)},
        {"SpanHue red", SpanHue, red, bg, ramp(31)},
        {"SpanHue by red only", SpanHue, 0x03FF, bg, ramp(0)},
        {"SpanHueTransparent zero", SpanHueTransparent, 0, bg, bg},
        {"SpanHueTransparent", SpanHueTransparent, rgb(9, 1, 2), bg, ramp(9)},
        {"SpanHuePartial zero is grey", SpanHuePartial, 0, bg, ramp(0)},
        {"SpanHuePartial grey", SpanHuePartial, grey9, bg, ramp(9)},
        {"SpanHuePartial coloured", SpanHuePartial, colour, bg, colour},
        {"SpanHuePartialTransparent zero", SpanHuePartialTransparent, 0, bg, bg},
        {"SpanHuePartialTransparent grey", SpanHuePartialTransparent, grey9, bg, ramp(9)},
        {"SpanHuePartialTransparent coloured", SpanHuePartialTransparent, colour, bg, colour},
        {"SpanBlend75 zeros give 1", SpanBlend75, 0, 0, 1},
        {"SpanBlend75 white on black", SpanBlend75, white, 0, 0x5AD7},
        {"SpanBlend75", SpanBlend75, colour, bg, model75(colour, bg)},
        {"SpanBlend75Transparent zero", SpanBlend75Transparent, 0, bg, bg},
        {"SpanBlend75Transparent", SpanBlend75Transparent, colour, bg, model75(colour, bg)},
        {"SpanBlend25 zeros give 1", SpanBlend25, 0, 0, 1},
        {"SpanBlend25 white on black", SpanBlend25, white, 0, 0x1CE7},
        {"SpanBlend25", SpanBlend25, colour, bg, model75(bg, colour)},
        {"SpanBlend50Transparent zero", SpanBlend50Transparent, 0, bg, bg},
        {"SpanBlend50Transparent white on black", SpanBlend50Transparent, white, 0, 0x3DEF},
        {"SpanBlend50Transparent", SpanBlend50Transparent, colour, bg, model50(colour, bg)},
        {"SpanHueBlend75", SpanHueBlend75, red, 0, 0x0C17},
        {"SpanHueBlend75 zero hued", SpanHueBlend75, 0, bg, model75(ramp(0), bg)},
        {"SpanHueBlend75Transparent zero", SpanHueBlend75Transparent, 0, bg, bg},
        {"SpanHueBlend75Transparent", SpanHueBlend75Transparent, grey9, bg, model75(ramp(9), bg)},
        {"SpanHuePartialBlend75 grey", SpanHuePartialBlend75, grey9, bg, model75(ramp(9), bg)},
        {"SpanHuePartialBlend75 coloured", SpanHuePartialBlend75, colour, bg, colour},
        {"SpanHuePartialBlend75 zero", SpanHuePartialBlend75, 0, bg, model75(ramp(0), bg)},
        {"SpanHuePartialBlend75Transparent zero", SpanHuePartialBlend75Transparent, 0, bg, bg},
        {"SpanHuePartialBlend75Transparent coloured", SpanHuePartialBlend75Transparent, colour, bg, colour},
        {"SpanHueByGreen green", SpanHueByGreen, 0x03E0, bg, ramp(31)},
        {"SpanHueByGreen red", SpanHueByGreen, red, bg, ramp(0)},
        {"SpanCensorBlood pure red", SpanCensorBlood, red, bg, 0x03E0},
        {"SpanCensorBlood half strength", SpanCensorBlood, rgb(15, 1, 1), bg, rgb(0, 15, 0)},
        {"SpanCensorBlood red equal to green + blue", SpanCensorBlood, rgb(10, 5, 5), bg, rgb(10, 5, 5)},
        {"SpanCensorBlood zero copied", SpanCensorBlood, 0, bg, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.fn, c.s, c.d), c.want) << c.name;
}

TEST_F(SpanTest, BlendTablesHoldTheirFormulas)
{
    // Products are divided by 32: 31 * 31 gives 30, and mode 3 on two tens gives 10 + 10 + 3 = 23.
    // Modes 4 and 5 add that same product, 10 + 3 and 5 + 3. Mode 6 is d minus s and mode 7 is s
    // minus d, both stopping at 0.
    struct Case {
        int mode, d, s, want;
    } cases[] = {
        {1, 31, 31, 30}, {1, 16, 16, 8}, {9, 31, 31, 30}, {15, 16, 16, 8}, // multiply, also for bit 3
        {2, 20, 20, 31}, {2, 3, 4, 7},                                      // add, saturating
        {3, 10, 10, 23}, {3, 20, 20, 31},                                   // add plus multiply
        {4, 10, 10, 13}, {5, 10, 10, 8},                                    // half and quarter sums
        {6, 5, 9, 0},    {6, 9, 5, 4},     {7, 5, 9, 4}, {7, 9, 5, 0},     // differences
        {0x23, 10, 10, 23},                                                 // only the low 4 bits count
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendTableEntry(c.mode, c.d, c.s), c.want) << "mode " << c.mode << " d " << c.d << " s " << c.s;
}

// The 75% blend runs eight pixels at a time: every length, every mix of
// opaque and transparent source pixels, equals the per-channel model.
TEST_F(SpanTest, BlendRunsOfEveryLengthMatchTheModel)
{
    // The seed is fixed and the unsigned arithmetic wraps, so the same pixels come up in every run
    // and a failure can be repeated.
    uint32_t seed = 99;
    auto next = [&] { return static_cast<uint16_t>((seed = seed * 1103515245u + 12345u) >> 16); };
    // Length 41 is five blocks of eight and one pixel over; the short lengths never fill a block.
    for (int n = 0; n <= 41; ++n)
        for (int round = 0; round < 20; ++round) {
            std::vector<uint16_t> src(n), dst(n + 1), want(n + 1);
            for (int i = 0; i < n; ++i)
                src[i] = (next() % 5 == 0) ? 0 : static_cast<uint16_t>(next() & 0x7FFF);
            for (int i = 0; i <= n; ++i)
                dst[i] = want[i] = static_cast<uint16_t>(next() & 0x7FFF);
            // The random branch above can also yield 0, so the expected value depends on the pixel
            // itself and not on which branch made it.
            for (int i = 0; i < n; ++i)
                if (src[i])
                    want[i] = model75(src[i], dst[i]);
            SpanBlend75Transparent(dst.data(), src.data(), n);
            ASSERT_EQ(dst, want) << "length " << n; // the pixel past the run is left alone
        }
}

// The hued copy runs sixteen pixels at a time where the processor allows:
// every length and every mix of opaque and transparent pixels takes the
// ramp entry of its red channel.
TEST_F(SpanTest, HuedRunsOfEveryLengthTakeTheirRampEntries)
{
    // Replaces the fixture's ramp, whose high byte is the same in every entry. Here both bytes
    // change from entry to entry, so a pixel put together from the wrong high or low byte is
    // noticed.
    for (int i = 0; i < 32; ++i)
        HueManager::table[kHue].colours[i] = static_cast<uint16_t>(0x0101 * i + 0x1234 + (i << 9));
    uint32_t seed = 7;
    auto next = [&] { return static_cast<uint16_t>((seed = seed * 1103515245u + 12345u) >> 16); };
    // Length 50 is three blocks of sixteen and two pixels over.
    for (int n = 0; n <= 50; ++n)
        for (int round = 0; round < 20; ++round) {
            std::vector<uint16_t> src(n), dst(n + 1), want(n + 1);
            // Setting the low bit keeps opaque pixels from being 0 by chance. Bit 15 stays random,
            // and the ramp index must ignore it.
            for (int i = 0; i < n; ++i)
                src[i] = (next() % 4 == 0) ? 0 : static_cast<uint16_t>(next() | 1);
            for (int i = 0; i <= n; ++i)
                dst[i] = want[i] = next();
            for (int i = 0; i < n; ++i)
                if (src[i])
                    want[i] = HueManager::table[kHue].colours[(src[i] >> 10) & 31];
            SpanHueTransparent(dst.data(), src.data(), n);
            ASSERT_EQ(dst, want) << "length " << n;
        }
}

TEST_F(SpanTest, SelectBlendTableDrivesTableRoutines)
{
    // The return value is the mode actually selected, with the bits above the low four dropped.
    EXPECT_EQ(SelectBlendTable(0x23), 3);
    EXPECT_EQ(run(SpanBlendTable, rgb(10, 10, 10), rgb(10, 10, 10)), rgb(23, 23, 23));
    EXPECT_EQ(SelectBlendTable(9), 9);
    EXPECT_EQ(run(SpanBlendTable, 0x7FFF, 0x7FFF), 0x7BDE);
    // Mode 6 takes the source from the destination: 31 - 1 = 30 in each channel, which packs to
    // 0x7BDE.
    SelectBlendTable(6);
    EXPECT_EQ(run(SpanBlendTable, 0x0421, 0x7FFF), 0x7BDE);
    SelectBlendTable(2);
    EXPECT_EQ(run(SpanHueByGreenBlend, 0x03E0, 0x0421), rgb(5, 1, 31)); // ramp(31) = (4, 0, 31) added
    // 0x10 has none of its low four bits set and counts as plain; 0x11 has one and does not.
    EXPECT_TRUE(IsPlainRenderMode(0x10));
    EXPECT_FALSE(IsPlainRenderMode(0x11));
}

TEST_F(SpanTest, SpanHueOutsideTableSelectsEntryZero)
{
    // The table's last usable index is 2999. Anything past it, or negative, falls back to entry 0,
    // whose ramp starts at 0x2000.
    for (int bad : {3000, 5000, -1}) {
        spanHue = bad;
        EXPECT_EQ(run(SpanHue, 0x7C00, 0), 0x2000 + 31) << bad;
    }
    spanHue = 2999;
    HueManager::table[2999].colours[31] = 0x3333;
    EXPECT_EQ(run(SpanHue, 0x7C00, 0), 0x3333);
}

TEST_F(SpanTest, RoutinesProcessExactlyCountPixels)
{
    RowCopyFn fns[] = {SpanCopy, SpanCopyTransparent, SpanHue, SpanBlend75, SpanBlendTable, SpanCensorBlood};
    // The pixels after the fifth are not zero, so a routine that ran on would change the
    // destination even if it skips transparent pixels.
    uint16_t src[8] = {1, 2, 3, 0x7C00, 5, 6, 7, 8};
    for (RowCopyFn fn : fns) {
        uint16_t dst[8];
        std::memset(dst, 0x55, sizeof dst);
        fn(dst, src, 0);
        for (uint16_t d : dst)
            EXPECT_EQ(d, 0x5555);
        fn(dst, src, 5);
        for (int i = 5; i < 8; ++i)
            EXPECT_EQ(dst[i], 0x5555);
    }
}

// Every run length from 0 to 40 at odd and even offsets, with many gaps, one
// gap at each place or none (so that steps with and without a transparent
// pixel meet at every point of the run): zero source pixels keep the
// destination, the rest are copied, nothing past the run changes.
TEST(SpanCopyTransparentRuns, EveryLengthKeepsZerosAndStopsAtTheEnd)
{
    for (int offset : {0, 1})
        for (int count = 0; count <= 40; ++count)
            for (int gap = -2; gap < count; ++gap) { // -2: gaps every 7th and 11th pixel, -1: none
                // The longest run ends at index 40, with offset 1 and count 40, so at least seven
                // pixels stay behind it to show an overrun.
                uint16_t src[48], dst[48], want[48];
                for (int i = 0; i < 48; ++i) {
                    const bool zero = gap == -2 ? (i % 7 == 3 || i % 11 == 0) : i == gap;
                    // Source and destination values both carry their index, so a pixel copied from
                    // or to the wrong place differs from the expected one.
                    src[i] = zero ? 0 : static_cast<uint16_t>(0x8000 + i);
                    dst[i] = want[i] = static_cast<uint16_t>(0x1000 + i);
                }
                for (int i = 0; i < count; ++i)
                    if (src[i])
                        want[offset + i] = src[i];
                SpanCopyTransparent(dst + offset, src, count);
                for (int i = 0; i < 48; ++i)
                    ASSERT_EQ(dst[i], want[i])
                        << "offset " << offset << " count " << count << " gap " << gap << " pixel " << i;
            }
}

} // namespace
