// The one decision whether to draw and how long to rest: asks for a frame
// or an update keep the loop from resting, and the earliest named time ends
// a rest and draws its frame.
#include "core/framedemand.h"

#include <gtest/gtest.h>

namespace {

using FrameDemand::Asked;

class FrameDemandTest : public ::testing::Test {
protected:
    void SetUp() override { FrameDemand::Reset(); }
    void TearDown() override { FrameDemand::Reset(); }
};

TEST_F(FrameDemandTest, NothingAskedRestsUntilTheEarliestTimeNamed)
{
    EXPECT_EQ(FrameDemand::RestMs(1000), FrameDemand::kNoTimeNamed);
    FrameDemand::AskFrameAt(1900);
    FrameDemand::AskFrameAt(1300);
    FrameDemand::AskFrameAt(1600);
    EXPECT_EQ(FrameDemand::RestMs(1000), 300u);
    EXPECT_EQ(FrameDemand::TakeFrame(), Asked::Nothing) << "the time has not come";
    EXPECT_EQ(FrameDemand::RestMs(1300), 0u) << "the next pass draws it";

    FrameDemand::BeginPass(1310);
    EXPECT_EQ(FrameDemand::RestMs(1310), 0u) << "taken by the pass's frame";
    EXPECT_EQ(FrameDemand::TakeFrame(), Asked::TimeCame);
    EXPECT_EQ(FrameDemand::RestMs(1310), FrameDemand::kNoTimeNamed) << "the later times are named again as the sources run";
}

TEST_F(FrameDemandTest, AsksKeepTheLoopFromRestingUntilTheyAreTaken)
{
    const struct {
        const char* what;
        void (*ask)();
        Asked frame; // what the pass's frame is drawn for
    } cases[] = {
        {"a frame", FrameDemand::AskFrame, Asked::Change},
        {"an update", FrameDemand::AskUpdate, Asked::Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameDemand::Reset();
        FrameDemand::AskFrameAt(5000);
        c.ask();
        EXPECT_EQ(FrameDemand::RestMs(1000), 0u);
        FrameDemand::BeginPass(1000);
        EXPECT_EQ(FrameDemand::TakeFrame(), c.frame);
        EXPECT_EQ(FrameDemand::RestMs(1000), FrameDemand::kNoTimeNamed);
    }
    // A frame asked while a frame is drawn is drawn in the next.
    FrameDemand::BeginPass(2000);
    EXPECT_EQ(FrameDemand::TakeFrame(), Asked::Nothing);
    FrameDemand::AskFrame();
    FrameDemand::BeginPass(2076);
    EXPECT_EQ(FrameDemand::TakeFrame(), Asked::Change);
}

TEST_F(FrameDemandTest, NamedTimesAcrossTheTickCountsWrap)
{
    FrameDemand::AskFrameAt(0x00000100u);
    FrameDemand::AskFrameAt(0xFFFFFF00u); // earlier: before the wrap
    EXPECT_EQ(FrameDemand::RestMs(0xFFFFFE00u), 0x100u);
    EXPECT_EQ(FrameDemand::RestMs(0xFFFFFF00u), 0u);
    FrameDemand::BeginPass(0x00000010u);
    EXPECT_EQ(FrameDemand::TakeFrame(), Asked::TimeCame);
}

} // namespace
