/*
 * Checks the Vexa video decoder against floating-point references built from the definition of the
 * transform and the JFIF colour equations. The movie writer packs test macroblocks into a payload,
 * Frames decodes it into caller buffers, and the 5-6-5 pixels are compared with those worked out
 * from the same levels. The references go from levels to coefficients, samples and pixels, and the
 * prescale, transform and quantisers are also tested on their own. Frames does not swap the
 * surfaces after decoding, so a test that needs a previous frame has to swap them itself.
 */
#include "media/videodct.h"

#include "media/movie.h"
#include "support/movie_writer.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using kstest::Bytes;
using kstest::Kind3Macroblock;

// The scale of one transform axis, which the prescale divides out. For (7, 7) both factors are
// 0.2759, and 8192 / 0.07612 gives the 107619 expected below.
double S(int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16); }

// The 8x8 inverse DCT from its definition: f(x, y) = 1/4 sum C(u) C(v)
// F(u, v) cos((2y + 1) u pi / 16) cos((2x + 1) v pi / 16), u vertical.
void ReferenceIdct(const double F[64], double out[64])
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Sums the 64 terms directly, so it shares no shortcut with the decoder's transform.
            // With F[0] = 8 alone the sum is 8 / 2, and the sample is 4 / 4 = 1.
            double sum = 0;
            for (int u = 0; u < 8; ++u)
                for (int v = 0; v < 8; ++v)
                    sum += (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) * F[u * 8 + v] *
                           std::cos((2 * y + 1) * u * M_PI / 16) * std::cos((2 * x + 1) * v * M_PI / 16);
            out[y * 8 + x] = sum / 4;
        }
}

// The transform takes coefficients carrying the factor 8 / (s_u s_v) of
// the prescale, and gives samples in units of 2^17.
void ReferenceTransform(const int32_t in[64], double out[64])
{
    double F[64];
    for (int i = 0; i < 64; ++i)
        F[i] = 8.0 * in[i] / (S(i / 8) * S(i % 8));
    ReferenceIdct(F, out);
    // Rounds down and not towards zero, so -0.25 becomes -1.
    for (int i = 0; i < 64; ++i)
        out[i] = std::floor(out[i] / 131072.0);
}

TEST(VexaDct, PrescaleTable)
{
    EXPECT_EQ(VexaPrescale(0, 0), 8192);
    EXPECT_EQ(VexaPrescale(7, 7), 107619);
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v)
            EXPECT_EQ(VexaPrescale(u, v), std::lround(8192 / (S(u) * S(v))));
}

TEST(VexaDct, InverseTransformMatchesTheDefinition)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        int32_t block[64] = {};
        const int terms = round % 10 == 0 ? 1 : 1 + static_cast<int>(rng() % 12);
        for (int t = 0; t < terms; ++t) {
            const int pos = t == 0 ? 0 : static_cast<int>(rng() % 64);
            // A level from -30 to 30, scaled by the prescale and a fixed step of 12. A position
            // drawn twice keeps its last value, so a block may hold fewer terms than were drawn.
            block[pos] = (static_cast<int>(rng() % 61) - 30) * VexaPrescale(pos / 8, pos % 8) * 12;
        }
        double want[64];
        // The reference has to run first, because VexaInverseTransform works in place and
        // overwrites the coefficients.
        ReferenceTransform(block, want);
        VexaInverseTransform(block);
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR(block[i], want[i], 1.0) << "round " << round << " at " << i;
    }
}

// Entries worked by hand: base = 8 + 22 (100 - Q) div 100, step = 10 +
// 50 (100 - Q) div 100 - base, entry = A[r][c] (base + (r + c) step div 14).
TEST(VexaDct, Kind3Quantiser)
{
    struct Entry {
        int quality, row, column;
        int32_t value;
    };
    // At quality 75 the base is 8 + 550 div 100 = 13 and the step 10 + 1250 div 100 - 13 = 9. Row
    // 1, column 1 adds 2 * 9 div 14 = 1, so its factor is 14, while (0, 1) adds 9 div 14 = 0 and
    // stays at 13.
    const Entry entries[] = {
        {100, 0, 0, 8192 * 8},   {100, 3, 4, 6967 * 9},  {100, 7, 7, 107619 * 10}, // base 8, step 2
        {75, 0, 1, 5906 * 13},   {75, 1, 1, 4258 * 14},  {75, 7, 7, 107619 * 22},  // base 13, step 9
        {30, 2, 3, 5332 * 30},   {30, 7, 7, 107619 * 45},                          // base 23, step 22
        {0, 0, 0, 8192 * 30},    {0, 1, 0, 5906 * 32},   {0, 7, 7, 107619 * 60},   // base 30, step 30
        {120, 7, 7, 107619 * 10}, {-5, 7, 7, 107619 * 60},                         // kept to 0-100
    };
    for (const Entry& e : entries) {
        int32_t q[64];
        VexaKind3Quantiser(e.quality, q);
        EXPECT_EQ(q[e.row * 8 + e.column], e.value) << "quality " << e.quality << " at " << e.row << "," << e.column;
    }
}

TEST(VexaDct, Kind4QuantiserAtFullQualityIgnoresTheMatrix)
{
    int32_t q[64];
    VexaKind4Quantiser(100, q);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(q[i], VexaPrescale(i / 8, i % 8) * 8);
    // q[0] is the same as at quality 100, so f does not reach the DC entry. q[1] takes both the 16
    // and f: 5906 * 16 * 4 = 377984.
    VexaKind4Quantiser(43, q); // f = 4
    EXPECT_EQ(q[0], 65536);
    EXPECT_EQ(q[1], VexaPrescale(0, 1) * 16 * 4);
}

// The JFIF equations on the samples, each channel rounded to its level.
uint16_t ReferencePixel(int ty, int tcb, int tcr)
{
    // Turns a 7-bit sample into an odd signed byte, wrapping outside -64 to 63: 0 gives 1, 4 gives
    // 9, -20 gives -39 and 64 gives -127. Sample 0 is therefore Y = 129, not 128.
    auto w = [](int t) { return static_cast<int8_t>(static_cast<uint8_t>(2 * (t & 0x7F) + 1)); };
    const double Y = 128 + w(ty), cb = w(tcb), cr = w(tcr);
    const double r = Y + 1.402 * cr, g = Y - 0.34414 * cb - 0.71414 * cr, b = Y + 1.772 * cb;
    // Rounds to the nearest level. The upper clamp is needed even for 255, since 255 / 8 + 0.5
    // would give level 32 in a 5-bit channel.
    auto level = [](double v, int bits) {
        const int max = (1 << bits) - 1;
        return std::clamp(static_cast<int>(std::floor(v / (1 << (8 - bits)) + 0.5)), 0, max);
    };
    return static_cast<uint16_t>(level(r, 5) << 11 | level(g, 6) << 5 | level(b, 5));
}

// Channel-wise distance of two 5-6-5 pixels.
int Distance(uint16_t a, uint16_t b)
{
    // Measures in steps of each channel, because in the packed number a single step of red would
    // count as 2048.
    return std::max({std::abs((a >> 11) - (b >> 11)), std::abs(((a >> 5) & 63) - ((b >> 5) & 63)),
                     std::abs((a & 31) - (b & 31))});
}

// The buffers start as zeros, so a pixel that was not drawn reads 0. The state keeps a pointer to
// params, so the object must stay where it was built.
struct Frames {
    Frames()
    {
        params.flags = movieflag::CallerBuffers;
        for (auto& b : buffers)
            b.assign(64 * 64 * 2, 0);
        params.callerFrames[0] = buffers[0].data();
        params.callerFrames[1] = buffers[1].data();
        params.callerFrameBytes = buffers[0].size() * 2;
        state->params = &params;
        VexaInitDecoder(state.get());
    }
    bool decode(int kind, const Bytes& payload)
    {
        MovieVideoSlot slot{payload.data(), 0, 0, kind, static_cast<int>(payload.size())};
        return VexaDecodeFrame(state.get(), slot);
    }
    uint16_t at(int x, int y) const
    {
        const MovieSurface& s = params.surfaces[0];
        return reinterpret_cast<const uint16_t*>(s.pixels + static_cast<size_t>(y) * s.pitch)[x];
    }
    MovieParams params;
    std::unique_ptr<MovieState> state = std::make_unique<MovieState>();
    std::vector<uint16_t> buffers[2];
};

// The sample a flat block gets from its coded value. The division by 65536 and the shift together
// divide by 2^17, the transform's unit. At quality 100 the base is 8, so 8 gives 4 and -25 gives
// -13, as the shift rounds down.
int FillSample(int v, int quality)
{
    const int base = 8 + 22 * (100 - quality) / 100;
    return static_cast<int>(std::lround(v * 8192.0 * base / 65536.0)) >> 1;
}

TEST(VexaKind3, FillMacroblocks)
{
    Kind3Macroblock grey; // b = 3, (0, 0, 0)
    Kind3Macroblock bright;
    bright.values[0] = 8;
    Kind3Macroblock quarters;
    quarters.mode = Kind3Macroblock::Flat6;
    // Four luma values in reading order, then Cb and Cr. The first, -40, becomes sample -20 and so
    // Y = 89.
    const int8_t v6[6] = {-40, 20, 60, -100, 30, -25};
    std::copy(v6, v6 + 6, quarters.values);
    Kind3Macroblock wide = quarters;
    wide.mode = Kind3Macroblock::Flat12;
    Kind3Macroblock skip;
    skip.mode = Kind3Macroblock::Skip;
    skip.skipBytes = 5;

    // The frame is 4 by 2 macroblocks, so the first four fill the top row and the skipped one
    // opens the second.
    Frames f;
    ASSERT_TRUE(f.decode(3, kstest::Kind3FramePayload(64, 32, 100, {grey, bright, quarters, wide, skip, grey, grey, grey})));
    EXPECT_EQ(f.at(3, 3), 0x8410); // mid-grey
    EXPECT_EQ(f.at(20, 5), ReferencePixel(4, 0, 0));
    EXPECT_EQ(FillSample(8, 100), 4);
    for (int mb : {2, 3})
        for (int q = 0; q < 4; ++q) {
            const int x = mb * 16 + (q & 1) * 8 + 3, y = (q >> 1) * 8 + 5;
            EXPECT_LE(Distance(f.at(x, y), ReferencePixel(FillSample(v6[q], 100), FillSample(v6[4], 100),
                                                          FillSample(v6[5], 100))),
                      1)
                << mb << " " << q;
        }
    EXPECT_EQ(f.at(21, 20), 0x8410); // second row: after the skipped one
    EXPECT_EQ(f.at(0, 16), 0); // the skipped macroblock draws nothing
}

TEST(VexaKind3, DctMacroblocksMatchTheReferenceTransform)
{
    std::mt19937 rng(5);
    const int quality = 70;
    Kind3Macroblock mb;
    mb.mode = Kind3Macroblock::Dct;
    for (auto& block : mb.levels) {
        block[0] = static_cast<int>(rng() % 21) - 10;
        for (int k = 1; k < 64; ++k) {
            const int r = static_cast<int>(rng() % 40);
            block[k] = r < 3 ? static_cast<int>(rng() % 5) - 2 : r == 3 ? -128 : r == 4 ? 90 : r == 5 ? -33 : 0;
        }
    }
    // Reference: dequantise from the quantiser's formula, then the
    // definition of the transform.
    int32_t quant[64];
    VexaKind3Quantiser(quality, quant);
    double samples[6][64];
    for (int b = 0; b < 6; ++b) {
        int32_t coeff[64] = {};
        for (int k = 0; k < 64; ++k) {
            // Levels are in zigzag order and go to their place in the block. Swapping row and
            // column for the quantiser entry changes nothing here, as the prescale and r + c are
            // the same either way round.
            const int pos = kVexaZigzag[k];
            coeff[pos] = mb.levels[b][k] * quant[(pos % 8) * 8 + pos / 8];
        }
        ReferenceTransform(coeff, samples[b]);
    }
    Frames f;
    ASSERT_TRUE(f.decode(3, kstest::Kind3FramePayload(16, 16, quality, {mb})));
    int far = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Pixel (10, 3) takes entry 26 of luma block 1 and entry 13 of both chroma blocks,
            // since a chroma sample covers 2 by 2 pixels.
            const int luma = static_cast<int>(samples[(y / 8) * 2 + x / 8][(y % 8) * 8 + x % 8]);
            const int c = (y / 2) * 8 + x / 2;
            far += Distance(f.at(x, y), ReferencePixel(luma, static_cast<int>(samples[4][c]),
                                                       static_cast<int>(samples[5][c]))) > 1;
        }
    EXPECT_EQ(far, 0);
}

TEST(VexaKind3, CutAndDamagedFramesAreRefused)
{
    Kind3Macroblock mb;
    mb.mode = Kind3Macroblock::Dct;
    mb.levels[0][5] = 3;
    // The three bad payloads are made from this one, and it is decoded at the end to show that the
    // refusals come from the damage.
    const Bytes good = kstest::Kind3FramePayload(32, 16, 50, {mb, mb});
    Bytes cut(good.begin(), good.end() - 4);
    Bytes lengthPast = good;
    lengthPast[8] = 250; // the first macroblock's length runs past the payload
    for (const Bytes& payload : {cut, lengthPast, Bytes(good.begin(), good.begin() + 6)}) {
        Frames f;
        kstest::ReportCapture reports;
        EXPECT_FALSE(f.decode(3, payload));
        EXPECT_EQ(reports.count(KSReport::Warning, "Vexa"), 1);
    }
    Frames f;
    EXPECT_TRUE(f.decode(3, good));
}

} // namespace

namespace {

TEST(VexaKind4, TheCoefficientCodesArePrefixFree)
{
    for (int i = 0; i < kVexaCoefficientCodeCount; ++i)
        for (int j = 0; j < kVexaCoefficientCodeCount; ++j) {
            if (i == j)
                continue;
            const VexaCoefficientCode &a = kVexaCoefficientCodes[i], &b = kVexaCoefficientCodes[j];
            // Cuts the longer code to the length of the shorter: 101 cut to two bits is 10, which
            // would clash with a code 10. At equal lengths nothing is cut, and the two codes
            // simply have to differ.
            if (a.bits <= b.bits) {
                ASSERT_NE(b.code >> (b.bits - a.bits), a.code) << i << " is a prefix of " << j;
            }
        }
    EXPECT_EQ(kVexaCoefficientCodeCount, 113);
}

// Reference pixels of one intra macroblock at quality 100 (entries A x 8).
std::vector<uint16_t> ReferenceKind4(const kstest::Kind4Macroblock& mb)
{
    double samples[6][64];
    for (int b = 0; b < 6; ++b) {
        int32_t coeff[64] = {};
        for (int k = 0; k < 64; ++k) {
            const int pos = kVexaZigzag[k];
            coeff[pos] = mb.levels[b][k] * VexaPrescale(pos % 8, pos / 8) * 8;
        }
        ReferenceTransform(coeff, samples[b]);
    }
    std::vector<uint16_t> out;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int c = (y / 2) * 8 + x / 2;
            out.push_back(ReferencePixel(static_cast<int>(samples[(y / 8) * 2 + x / 8][(y % 8) * 8 + x % 8]),
                                         static_cast<int>(samples[4][c]), static_cast<int>(samples[5][c])));
        }
    return out;
}

// Small levels keep every sample inside its 7 bits, so the reference and
// the decoder cannot land on opposite sides of the wrap; big ones use the
// long escape forms.
kstest::Kind4Macroblock RandomIntra(std::mt19937& rng, bool big = false)
{
    kstest::Kind4Macroblock mb;
    for (auto& block : mb.levels) {
        block[0] = static_cast<int>(rng() % 41) - 20;
        for (int k = 1; k < 64; ++k) {
            const int r = static_cast<int>(rng() % 30);
            // Small blocks hold -3 to 3 up to k = 11 and nothing from 12 to 40, so a 1 after that
            // follows at least 29 zeros.
            if (big)
                block[k] = r == 3 ? 200 : r == 4 ? -150 : r == 5 ? 130 : r < 2 ? 1 : 0;
            else if (k < 12)
                block[k] = r < 8 ? static_cast<int>(rng() % 7) - 3 : 0;
            else if (k > 40 && r == 0)
                block[k] = 1; // a long run: escaped
        }
    }
    return mb;
}

TEST(VexaKind4, IntraMacroblocksMatchTheReferenceAndCarryTheirPredictors)
{
    std::mt19937 rng(3);
    std::vector<kstest::Kind4Macroblock> mbs;
    // The first macroblock has the big levels. Its pixels are not compared, but the later ones
    // come out right only if its codes were read to the exact bit.
    for (int i = 0; i < 4; ++i)
        mbs.push_back(RandomIntra(rng, i == 0));
    for (bool noMotion : {true, false}) {
        Frames f;
        ASSERT_TRUE(f.decode(4, kstest::Kind4FramePayload(32, 32, 100, noMotion, false, mbs))) << noMotion;
        for (int m = 1; m < 4; ++m) { // after the first, the stream must still be in step
            const std::vector<uint16_t> want = ReferenceKind4(mbs[static_cast<size_t>(m)]);
            int far = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    far += Distance(f.at((m % 2) * 16 + x, (m / 2) * 16 + y), want[static_cast<size_t>(y) * 16 + x]) > 1;
            EXPECT_EQ(far, 0) << "macroblock " << m;
        }
    }
}

TEST(VexaKind4, MotionBlocksCopyThePreviousFrame)
{
    std::mt19937 rng(8);
    std::vector<kstest::Kind4Macroblock> first;
    for (int i = 0; i < 4; ++i)
        first.push_back(RandomIntra(rng));
    Frames f;
    ASSERT_TRUE(f.decode(4, kstest::Kind4FramePayload(32, 32, 100, true, false, first)));
    // Read before the swap, because at() looks at surface 0.
    std::vector<uint16_t> before;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            before.push_back(f.at(x, y));
    VexaSwapSurfaces(f.state.get());
    kstest::Kind4Macroblock same, moved, far;
    same.copy = moved.copy = far.copy = true;
    moved.mx = 7;
    moved.my = -8; // from 7 pixels left and 8 below
    far.mx = -8;
    far.my = -8; // reaches past the frame's edge: kept inside
    // The source is the position minus the vector: moved, at (16, 0), reads from (9, 8), and far,
    // at (16, 16), asks for (24, 24), from where a 16 by 16 block would leave the frame. The intra
    // macroblock is not compared here.
    ASSERT_TRUE(f.decode(4, kstest::Kind4FramePayload(32, 32, 100, false, false, {same, moved, RandomIntra(rng), far})));
    auto prev = [&](int x, int y) { return before[static_cast<size_t>(y) * 32 + x]; };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(f.at(x, y), prev(x, y));
            ASSERT_EQ(f.at(16 + x, y), prev(16 - 7 + x, 8 + y));
            ASSERT_EQ(f.at(16 + x, 16 + y), prev(16 + x, 16 + y)); // (24, 24) clamped to (16, 16)
        }
}

TEST(VexaKind4, StudioRangeVariantAndDamagedStreams)
{
    kstest::Kind4Macroblock flat; // all zero: every sample 0, so Y = 129, Cb = Cr = 129
    Frames f;
    ASSERT_TRUE(f.decode(4, kstest::Kind4FramePayload(16, 16, 100, true, true, {flat})));
    // 113 * 1.164 is 131.5, and the chroma offsets of 1 turn it into 133, 130 and 134, which are
    // levels 16, 32 and 16.
    const double y = (129 - 16) * 1.164;
    // Rounds to 8 bits and then cuts to the channel's width, where ReferencePixel rounds to the
    // nearest level.
    auto level = [](double v, int bits) { return static_cast<int>(std::lround(v)) >> (8 - bits); };
    EXPECT_EQ(f.at(4, 4), level(y + 1.596, 5) << 11 | level(y - 0.813 - 0.391, 6) << 5 | level(y + 2.018, 5));

    Bytes cut = kstest::Kind4FramePayload(32, 32, 90, true, false, {flat, flat, flat, flat});
    cut.resize(12);
    Bytes garbage = cut;
    garbage.insert(garbage.end(), 16, 0x00); // no DC size code is all zeros this long
    for (const Bytes& payload : {cut, garbage}) {
        Frames g;
        kstest::ReportCapture reports;
        EXPECT_FALSE(g.decode(4, payload));
        EXPECT_EQ(reports.count(KSReport::Warning, "Vexa"), 1);
    }
}

} // namespace
