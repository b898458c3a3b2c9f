/*
 * Tests the unpacking of byte-coded data, the bit readers and the decoding of palette pictures to
 * 16-bit pixels, with payloads from the movie writer and some built by hand. A key frame, kind 1,
 * carries a palette and a whole picture; a block frame, kind 2, builds on the frame before it and
 * so has to follow a key frame in the same decoder. Decoder swaps the surfaces after a success,
 * which makes the finished picture the source for the next frame. A damaged frame must fail, log
 * one warning and leave the last picture on show.
 */
#include "media/videodecoder.h"

#include "media/movie.h"
#include "support/movie_writer.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using kstest::Bytes;
using kstest::MoviePicture;
using kstest::Pixel565;
using kstest::Rgb;

std::vector<Rgb> TestPalette()
{
    // The channels run differently, so that swapped ones show: entry 37 is (37, 218, 3), its blue
    // having wrapped from 259.
    std::vector<Rgb> p;
    for (int i = 0; i < 256; ++i)
        p.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
    return p;
}


// A picture with some structure: stripes, a gradient and a few noisy blocks.
MoviePicture Pattern(int w, int h, int seed)
{
    MoviePicture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    // The generator starts from the seed, so equal arguments give the same picture. With seed 1,
    // (3, 0) lies on a stripe and takes 3 + 1 = 4, while (9, 0) takes its row's value, 1.
    std::mt19937 rng(static_cast<unsigned>(seed));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.indices[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>((x / 8 + y / 4) % 3 == 0 ? (x + seed) & 0xFF : (y * 5 + seed) & 0xFF);
    for (int k = 0; k < 6; ++k)
        p.indices[rng() % p.indices.size()] = static_cast<uint8_t>(rng());
    return p;
}

// Decoding into the two caller buffers, 5-6-5.
struct Decoder {
    explicit Decoder(uint32_t extraFlags = 0, int brightness = 100)
    {
        params.flags = movieflag::CallerBuffers | extraFlags;
        params.brightness = brightness;
        for (auto& b : buffers) {
            b.assign(1024 * 768 * 2, 0);
        }
        params.callerFrames[0] = buffers[0].data();
        params.callerFrames[1] = buffers[1].data();
        params.callerFrameBytes = buffers[0].size() * 2;
        state->params = &params;
        VexaInitDecoder(state.get());
    }
    ~Decoder() { VexaFreeDecoder(state.get()); }

    bool decode(int kind, const Bytes& payload)
    {
        MovieVideoSlot slot;
        slot.data = payload.data();
        slot.size = static_cast<int>(payload.size());
        slot.kind = kind;
        const bool ok = VexaDecodeFrame(state.get(), slot);
        // No swap follows a refused frame, so at() still shows the last good picture; the test of
        // damaged frames relies on this.
        if (ok)
            VexaSwapSurfaces(state.get());
        return ok;
    }
    // The last decoded frame (the previous surface after the swap).
    uint16_t at(int x, int y) const
    {
        const MovieSurface& s = params.surfaces[1];
        return reinterpret_cast<const uint16_t*>(s.pixels + static_cast<size_t>(y) * s.pitch)[x];
    }
    void expectShows(const MoviePicture& pic, const std::vector<Rgb>& palette, int xScale = 1)
    {
        // Counts the mismatches, to report one number instead of one failure per pixel. With
        // xScale 2, columns 6 and 7 are both checked against picture column 3; rows are not
        // doubled.
        int wrong = 0;
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width * xScale; ++x)
                wrong += at(x, y) != Pixel565(palette[pic.at(x / xScale, y)]);
        EXPECT_EQ(wrong, 0);
    }

    MovieParams params;
    std::unique_ptr<MovieState> state = std::make_unique<MovieState>();
    std::vector<uint16_t> buffers[2];
};

TEST(LzByteCode, CommandsByTheTable)
{
    // In the second case 0x01 takes the literal 9 and copies three bytes from distance 1. Source
    // and target overlap there, so the copy has to go byte by byte. In the third, 5 and 6 are
    // repeated over four bytes, and 0xFF ends the data with three more literals.
    struct Case {
        const char* what;
        Bytes in;
        Bytes out;
    } cases[] = {
        {"0xE0 copies 4 literals, 0xFC ends without any", {0x10, 0xFB, 0, 0, 4, 0xE0, 1, 2, 3, 4, 0xFC}, {1, 2, 3, 4}},
        {"distance 1 repeats the last byte", {0x10, 0xFB, 0, 0, 6, 0x01, 0x00, 9, 0xFC}, {9, 9, 9, 9}},
        {"3-byte form: literals in b1", {0x10, 0, 0, 0, 7, 0x80, 0x80, 0x01, 5, 6, 0xFF, 7, 8, 9},
         {5, 6, 5, 6, 5, 6, 7, 8, 9}},
        {"4-byte form, length from b3", {0x10, 0, 0, 0, 6, 0xC1, 0x00, 0x00, 0x00, 4, 0xFC}, {4, 4, 4, 4, 4, 4}},
        {"long header skips three bytes", {0x11, 0xFB, 7, 7, 7, 0, 0, 2, 0xFE, 1, 2}, {1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(64, 0xEE);
        const long n = LzByteCodeUnpack(c.in.data(), c.in.size(), out.data(), out.size());
        EXPECT_GE(n, 0) << c.what;
        out.resize(c.out.size());
        EXPECT_EQ(out, c.out) << c.what;
    }
}

TEST(LzByteCode, DamagedDataStopsInsideItsBuffers)
{
    // In the first case the byte 5 means a distance of 6 when one byte has been written. In the
    // last, the length taken from 255 goes far past the 16 bytes of output.
    const Bytes cases[] = {
        {0x10, 0xFB, 0, 0, 4, 0x01, 0x05, 9, 0xFC},  // copies from before the output's start
        {0x10, 0xFB, 0, 0, 4, 0xE0, 1, 2},           // literals cut short
        {0x10, 0xFB, 0, 0, 4, 0x80},                  // command cut short
        {0x10, 0xFB, 0, 0, 4, 0xE0, 1, 2, 3, 4},      // no end command
        {0x10, 0xFB},                                 // header cut short
        {0x10, 0xFB, 0, 0, 9, 0xE0, 1, 2, 3, 4, 0xC0, 0, 0, 255, 0xFC}, // runs past the buffer
    };
    for (const Bytes& in : cases) {
        std::vector<uint8_t> out(16);
        EXPECT_EQ(LzByteCodeUnpack(in.data(), in.size(), out.data(), out.size()), -1);
    }
}

TEST(LzByteCode, WhatTheWriterPacksUnpacksAgain)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        Bytes data;
        for (int i = 0; i < 1200; ++i) {
            const int pick = static_cast<int>(rng() % 10);
            if (pick < 3 || data.size() < 5)
                data.push_back(static_cast<uint8_t>(rng()));
            else {
                // Starts 1 to 40 or 1 to 2000 bytes back. The check for 5 bytes above keeps the
                // divisor at 4 or more.
                const size_t from = data.size() - 1 - rng() % std::min<size_t>(data.size() - 1, pick < 8 ? 40 : 2000);
                const size_t len = 3 + rng() % (pick == 9 ? 300 : 20);
                // The source may run into bytes this loop has just added: from one byte back, a
                // length of 5 writes the last byte five times.
                for (size_t k = 0; k < len; ++k)
                    data.push_back(data[from + k]);
            }
        }
        const Bytes packed = kstest::LzByteCodePack(data, round % 2 == 1);
        std::vector<uint8_t> out(data.size());
        // Without an output buffer the call only measures and returns the unpacked length.
        EXPECT_EQ(LzByteCodeUnpack(packed.data(), packed.size(), nullptr, 0), static_cast<long>(data.size()));
        ASSERT_EQ(LzByteCodeUnpack(packed.data(), packed.size(), out.data(), out.size()),
                  static_cast<long>(data.size()));
        EXPECT_EQ(out, data);
    }
}

TEST(VexaBits, FieldsAndReaders)
{
    const Bytes in{0xB5, 0x3C, 0xF0, 0x0F, 0x81};
    uint32_t out[4];
    // Fields are filled from the low bits up. The second is the top six bits of 0x3C, which is 15,
    // with the low four bits of 0xF0 above them. Four fields of 10 bits use up the 5 bytes, and a
    // fifth would need 50 bits.
    ASSERT_TRUE(VexaUnpackBitFields(in.data(), in.size(), 10, 4, out));
    EXPECT_EQ(out[0], 0x0B5u);
    EXPECT_EQ(out[1], (0x3Cu >> 2) | (0xF0u & 0x0F) << 6);
    EXPECT_FALSE(VexaUnpackBitFields(in.data(), in.size(), 10, 5, out));

    VexaBitReader lsb;
    lsb.StartLsb(in.data(), 2);
    EXPECT_EQ(lsb.Read(3), 5u);
    EXPECT_EQ(lsb.Read(8), 0x96u); // 10110 then 100 from the next byte
    EXPECT_EQ(lsb.Read(5), 0x07u);
    EXPECT_FALSE(lsb.overrun());
    // The 16 bits are used up exactly, which is not yet an overrun; reading on gives zeros and
    // sets the flag.
    EXPECT_EQ(lsb.Read(4), 0u);
    EXPECT_TRUE(lsb.overrun());

    const Bytes words{0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x80};
    VexaBitReader msb;
    // Words are stored low byte first and read from the top bit, so these are 0x12345678 and
    // 0x80000000.
    msb.StartWordsMsb(words.data(), words.size());
    EXPECT_EQ(msb.Read(8), 0x12u);
    EXPECT_EQ(msb.Read(24), 0x345678u);
    EXPECT_EQ(msb.Read(1), 1u);
}

TEST(VexaKeyFrame, DecodesToThePalettesPixels)
{
    const auto palette = TestPalette();
    const MoviePicture pic = Pattern(64, 32, 1);
    for (uint32_t flags : {0u, movieflag::DoublePixels}) {
        Decoder d(flags);
        ASSERT_TRUE(d.decode(1, kstest::KeyFramePayload(pic, palette, flags != 0)));
        EXPECT_EQ(d.params.frameWidth, 64);
        EXPECT_EQ(d.params.frameHeight, 32);
        d.expectShows(pic, palette, flags ? 2 : 1);
    }
}

TEST(VexaKeyFrame, BrightnessAndPixelFormats)
{
    const MoviePicture pic{4, 4, std::vector<uint8_t>(16, 0)};
    // At 50 percent 101 becomes 50, the half being dropped. At 150 percent 200 would become 300
    // and is held at 255.
    struct Case {
        int brightness;
        Rgb colour;
        bool is565;
        uint16_t pixel;
    } cases[] = {
        {100, {255, 255, 255}, true, 0xFFFF},
        {100, {255, 255, 255}, false, 0x7FFF},
        {50, {200, 101, 64}, true, static_cast<uint16_t>((100 >> 3) << 11 | (50 >> 2) << 5 | 32 >> 3)},
        {150, {200, 40, 8}, true, static_cast<uint16_t>((255 >> 3) << 11 | (60 >> 2) << 5 | 12 >> 3)},
    };
    for (const Case& c : cases) {
        Decoder d(movieflag::Brightness, c.brightness);
        if (!c.is565) {
            // The constructor has already set the decoder up for 5-6-5, so it is set up again
            // after the change to 5-5-5.
            d.params.greenBits = 5;
            d.params.redShift = 10;
            VexaInitDecoder(d.state.get());
        }
        ASSERT_TRUE(d.decode(1, kstest::KeyFramePayload(pic, {c.colour})));
        EXPECT_EQ(d.at(0, 0), c.pixel) << c.brightness;
    }
}

TEST(VexaBlockFrame, RebuildsTheEncodedPictureFromVectorsAndBlocks)
{
    const auto palette = TestPalette();
    const MoviePicture first = Pattern(64, 48, 2);
    // The next pictures: moved by a pixel, parts replaced by few-colour and
    // noisy blocks.
    MoviePicture second = first;
    // A shift by one pixel is something a vector can express; column 0 keeps its old values. The
    // checkerboard after it has two colours and suits a packed block.
    for (int y = 0; y < 48; ++y)
        for (int x = 63; x > 0; --x)
            second.indices[static_cast<size_t>(y) * 64 + x] = first.at(x - 1, y);
    for (int y = 8; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            second.indices[static_cast<size_t>(y) * 64 + x] = static_cast<uint8_t>((x ^ y) & 1 ? 200 : 3);
    MoviePicture third = Pattern(64, 48, 9);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 64; ++x)
            third.indices[static_cast<size_t>(y) * 64 + x] = second.at(x, y);

    Decoder d;
    ASSERT_TRUE(d.decode(1, kstest::KeyFramePayload(first, palette)));
    kstest::BlockFrameStats stats;
    // A block frame is encoded against the picture the decoder holds, so the frames must be
    // decoded in the order they were built.
    ASSERT_TRUE(d.decode(2, kstest::BlockFramePayload(first, second, &stats)));
    d.expectShows(second, palette);
    EXPECT_GT(stats.vectorBlocks, 0);
    EXPECT_GT(stats.packedBlocks, 0);
    ASSERT_TRUE(d.decode(2, kstest::BlockFramePayload(second, third, &stats)));
    d.expectShows(third, palette);
    EXPECT_GT(stats.rawBlocks, 0);
}

// A block frame by hand: one vector, codes given.
Bytes HandBlockFrame(int dx, int dy, std::vector<uint32_t> codes, int rawBlocks = 0)
{
    Bytes b{1, 0, static_cast<uint8_t>(rawBlocks), 0, 0, 0, 4, 0, 0, 0, 0, 0};
    // dx sits in the low 10 bits and dy in the next 10, as two's complement: (300, -500) becomes
    // 300 | 524 << 10 = 0x8312C, stored low byte first.
    const uint32_t v = (static_cast<uint32_t>(dx) & 0x3FF) | (static_cast<uint32_t>(dy) & 0x3FF) << 10;
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    for (int i = 0; i < rawBlocks * 16; ++i)
        b.push_back(7);
    for (size_t i = 0; i < codes.size(); i += 2)
        b.push_back(static_cast<uint8_t>(codes[i] | (i + 1 < codes.size() ? codes[i + 1] << 4 : 0)));
    while (b.size() % 4)
        b.push_back(0);
    return b;
}

TEST(VexaBlockFrame, VectorsOutsideThePictureAreClamped)
{
    const auto palette = TestPalette();
    const MoviePicture first = Pattern(8, 8, 3);
    Decoder d;
    ASSERT_TRUE(d.decode(1, kstest::KeyFramePayload(first, palette)));
    // Four blocks, all from 300 pixels right and 500 up: the top-right block.
    ASSERT_TRUE(d.decode(2, HandBlockFrame(300, -500, {0, 0, 0, 0})));
    // x is held at 4 and y at 0, the furthest a 4 by 4 block can go to the right and up in this
    // picture.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(d.at(x, y), Pixel565(palette[first.at(4 + x % 4, y % 4)]));
}

TEST(VexaFrames, DamagedFramesAreSkippedWithOneLogLine)
{
    const auto palette = TestPalette();
    const MoviePicture pic = Pattern(16, 8, 4);
    Bytes key = kstest::KeyFramePayload(pic, palette);
    Bytes badCount = key;
    // 0x0101 reads as 257 in either byte order.
    badCount[6] = 0x01;
    badCount[7] = 0x01; // 257 palette entries
    Bytes cutKey(key.begin(), key.end() - 5);
    Bytes oddSize = kstest::KeyFramePayload(Pattern(6, 8, 4), palette);
    Bytes manyRaw = HandBlockFrame(0, 0, {0, 0, 0, 0, 0, 0, 0, 0});
    // 200 raw blocks of 16 bytes would need 3200 bytes.
    manyRaw[2] = 200;
    // With one vector and no raw blocks, the code 5 has nothing to refer to.
    struct Case {
        const char* what;
        int kind;
        Bytes payload;
        bool afterKey;
    } cases[] = {
        {"block frame before any key frame", 2, HandBlockFrame(0, 0, {0, 0, 0, 0, 0, 0, 0, 0}), false},
        {"palette count over 256", 1, badCount, false},
        {"picture cut short", 1, cutKey, false},
        {"width not a multiple of 4", 1, oddSize, false},
        {"code past the tables", 2, HandBlockFrame(0, 0, {0, 0, 5, 0, 0, 0, 0, 0}), true},
        {"block counts past the payload", 2, manyRaw, true},
        {"header cut short", 2, Bytes{1, 0, 0}, true},
        {"a different frame size", 1, kstest::KeyFramePayload(Pattern(32, 8, 4), palette), true},
        {"unknown kind", 9, key, true},
    };
    for (const Case& c : cases) {
        Decoder d;
        if (c.afterKey) {
            ASSERT_TRUE(d.decode(1, key)) << c.what;
        }
        kstest::ReportCapture reports;
        EXPECT_FALSE(d.decode(c.kind, c.payload)) << c.what;
        EXPECT_EQ(reports.count(KSReport::Warning, "Vexa"), 1) << c.what;
        if (c.afterKey)
            d.expectShows(pic, palette);
    }
}

} // namespace
