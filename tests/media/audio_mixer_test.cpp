/*
 * Feeds short sounds to the mixer and compares the exact stereo samples that come out. LE turns
 * samples into the little-endian bytes that Play takes, and Mix adds the playing buffers into a
 * zeroed 32-bit accumulator before clamping it to 16 bits. Each call of Mix moves the sounds on,
 * so the order of calls within a test matters.
 */
#include "os/audio.h"
#include "support/mul_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> LE(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    for (int16_t s : samples)
        kstest::PutLE16(out, static_cast<uint16_t>(s));
    return out;
}

// Mixes frames into a fresh accumulator and clamps it.
std::vector<int16_t> Mix(os::AudioMixer& m, int frames)
{
    std::vector<int32_t> acc(static_cast<size_t>(frames) * 2, 0);
    m.MixInto(acc.data(), frames);
    std::vector<int16_t> out(acc.size());
    os::ClampSamples(acc.data(), out.data(), acc.size());
    return out;
}

TEST(AudioMixer, GainsScaleEachSideAndTheRateStepsThroughTheSamples)
{
    os::AudioMixer m(2, 1000);
    const std::vector<uint8_t> s = LE({1000, 2000, -4000});
    // The count is in samples, not bytes. Sample 2000 comes out twice as 2000 * 0.5 = 1000 on the
    // left and 2000 * 0.25 = 500 on the right; the seventh frame is past the end, so it is silent.
    m.Play(0, s.data(), 3, 500, false); // half the output rate: each sample twice
    m.SetGains(0, 0.5f, 0.25f);
    EXPECT_EQ(Mix(m, 7), (std::vector<int16_t>{500, 250, 500, 250, 1000, 500, 1000, 500, -2000, -1000, -2000,
                                               -1000, 0, 0}));
    EXPECT_FALSE(m.IsPlaying(0));
}

TEST(AudioMixer, SumsAreClampedToTheSampleRange)
{
    os::AudioMixer m(2, 1000);
    const std::vector<uint8_t> high = LE({30000, -30000}), more = LE({20000, -20000});
    m.Play(0, high.data(), 2, 1000, false);
    m.Play(1, more.data(), 2, 1000, false);
    // 30000 + 20000 = 50000 does not fit 16 bits and becomes 32767; the negative sum becomes
    // -32768.
    EXPECT_EQ(Mix(m, 2), (std::vector<int16_t>{32767, 32767, -32768, -32768}));
}

TEST(AudioMixer, LoopsRepeatUntilStoppedAndPositionCountsWithinTheSound)
{
    os::AudioMixer m(1, 1000);
    const std::vector<uint8_t> s = LE({1, 2, 3});
    m.Play(0, s.data(), 3, 1000, true);
    EXPECT_EQ(Mix(m, 4), (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 1, 1}));
    // Four frames through three samples wrap once, so the position is 4 - 3 = 1.
    EXPECT_EQ(m.Position(0), 1u);
    EXPECT_TRUE(m.IsPlaying(0));
    EXPECT_EQ(m.PlayingMask(), 1u);
    m.Stop(0);
    EXPECT_EQ(Mix(m, 2), (std::vector<int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(m.PlayingMask(), 0u);
}

TEST(AudioMixer, PausedBuffersKeepTheirPlace)
{
    os::AudioMixer m(1, 1000);
    const std::vector<uint8_t> s = LE({7, 8, 9});
    m.Play(0, s.data(), 3, 1000, false);
    Mix(m, 1);
    m.SetPaused(true);
    EXPECT_EQ(Mix(m, 2), (std::vector<int16_t>{0, 0, 0, 0}));
    m.SetPaused(false);
    EXPECT_EQ(Mix(m, 2), (std::vector<int16_t>{8, 8, 9, 9}));
}

TEST(AudioMixer, BadBufferNumbersAndEmptySoundsChangeNothing)
{
    os::AudioMixer m(1, 1000);
    const std::vector<uint8_t> s = LE({5});
    // The mixer has one buffer, so 0 is its only valid number and both 1 and -1 are refused.
    m.Play(1, s.data(), 1, 1000, false);
    m.Play(-1, s.data(), 1, 1000, false);
    m.Play(0, nullptr, 10, 1000, false);
    EXPECT_EQ(m.PlayingMask(), 0u);
    EXPECT_EQ(Mix(m, 1), (std::vector<int16_t>{0, 0}));
}

} // namespace
