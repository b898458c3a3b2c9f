// The presenter's widening of 16-bit frames for a 32-bit window: each
// channel's bits repeated below it, for every pixel value and at every
// length (the eight-pixel steps and the pixels left after them).
#include "os/presenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

uint32_t Expand(uint32_t c, int bits) { return bits == 5 ? (c << 3 | c >> 2) : (c << 2 | c >> 4); }

uint32_t Wide555(uint16_t p) { return Expand(p >> 10 & 31, 5) << 16 | Expand(p >> 5 & 31, 5) << 8 | Expand(p & 31, 5); }
uint32_t Wide565(uint16_t p) { return Expand(p >> 11 & 31, 5) << 16 | Expand(p >> 5 & 63, 6) << 8 | Expand(p & 31, 5); }

TEST(PresenterTest, WideningGivesEachChannelsFullRange)
{
    struct Case {
        uint16_t p;
        uint32_t w555, w565;
    };
    for (const Case c : {Case{0x0000, 0x000000, 0x000000}, Case{0x7FFF, 0xFFFFFF, 0x7BFFFF},
                         Case{0x7C00, 0xFF0000, 0x7B8200}, Case{0x03E0, 0x00FF00, 0x007D00}, Case{0x001F, 0x0000FF, 0x0000FF},
                         Case{0xFFFF, 0xFFFFFF, 0xFFFFFF}, Case{0x4210, 0x848484, 0x424184}}) {
        uint32_t out = 0;
        os::Presenter::Widen555(&c.p, &out, 1);
        EXPECT_EQ(out, c.w555) << std::hex << c.p;
        os::Presenter::Widen565(&c.p, &out, 1);
        EXPECT_EQ(out, c.w565) << std::hex << c.p;
    }
}

TEST(PresenterTest, EveryValueAtEveryLengthWidensAlike)
{
    std::vector<uint16_t> all(65536);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint16_t>(i * 40503u); // every value once, out of order
    std::vector<uint32_t> out(all.size() + 1, 0xDEADBEEF);
    os::Presenter::Widen555(all.data(), out.data(), static_cast<int>(all.size()));
    os::Presenter::Widen565(all.data(), out.data(), 0); // nothing
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(out[i], Wide555(all[i])) << i;
    EXPECT_EQ(out.back(), 0xDEADBEEF);
    for (int n = 0; n <= 19; ++n) {
        std::vector<uint32_t> part(20, 0xDEADBEEF);
        os::Presenter::Widen565(all.data() + 3, part.data(), n);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(part[i], i < n ? Wide565(all[3 + i]) : 0xDEADBEEF) << n << " " << i;
    }
}

} // namespace
