// Every packet id flooded after the client is filled to the figures of
// core/bounds.h (support/bounds_fill.h): a packet costs there within a small
// factor of what it costs in an empty client, and what the client holds over
// its world entry stays within the sum of its bounds.
#include "support/bounds_fill.h"
#include "support/flood_client.h"
#include "support/packet_flood.h"
#include "wire/receive.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A packet's own cost with the client full, at most this many times its
// cost in an empty client, and noiseUs more (the clock's and the
// scheduler's noise in a block's median); a walk of the tens of thousands
// of objects or windows the fill makes costs far more.
constexpr double kFullCostRatio = 3;
constexpr double kFullNoiseUs = 10;
// What the client holds over a world entry, at most.
constexpr double kSumMb = 300;

// The empty client's figure: a short stream of the id.
kstest::FloodLimits EmptyLimits()
{
    kstest::FloodLimits l;
    l.minBytes = 0;
    l.minPackets = 400;
    l.measured = 200;
    return l;
}

kstest::FloodLimits FullLimits()
{
    kstest::FloodLimits l;
    l.minBytes = 0;
    l.minPackets = 1000;
    l.measured = 300;
    // The fill itself holds what the flood's growth is measured over.
    l.maxGrowthMb = kSumMb;
    return l;
}

kstest::BoundsFillFigures Figures()
{
    kstest::BoundsFillFigures f;
    if (const char* t = std::getenv("KS_DEV_TEXT"))
        f.dialogText = f.speechText = std::strtoul(t, nullptr, 10);
    return f;
}

struct FullFlood {
    kstest::FloodResult empty, full;
    double filledMb = 0; // held over the world entry once filled
    std::string error;
};

// The id's stream in an empty client, then in the same client filled to its
// bounds.
// Each client may be changed once it has started (its handlers registered).
FullFlood FloodFull(uint8_t id, void (*started)() = nullptr)
{
    FullFlood f;
    {
        kstest::FloodClient client;
        if (!client.error().empty()) {
            f.error = client.error();
            return f;
        }
        if (started)
            started();
        f.empty = client.Flood(id, EmptyLimits());
    }
    kstest::FloodClient client;
    if (started)
        started();
    if (!client.error().empty() || !client.Send(kstest::BoundsFill(client.world(), Figures()))) {
        f.error = "the fill: " + client.error();
        return f;
    }
    f.filledMb = client.OverEntryMb();
    f.full = client.Flood(id, FullLimits());
    return f;
}

class FullClientFloodTest : public ::testing::TestWithParam<uint8_t> {};

INSTANTIATE_TEST_SUITE_P(, FullClientFloodTest, ::testing::ValuesIn(kstest::ProgramPacketIds()),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return "Id" + kstest::PacketIdName(info.param).substr(2);
                         });

TEST_P(FullClientFloodTest, CostsWhatItCostsEmptyAndHoldsTheSum)
{
    const FullFlood f = FloodFull(GetParam());
    ASSERT_EQ(f.error, "");
    RecordProperty("empty_cost_us", std::to_string(f.empty.firstPacketUs));
    RecordProperty("full_cost_us", std::to_string(f.full.firstPacketUs));
    RecordProperty("full_last_cost_us", std::to_string(f.full.lastPacketUs));
    RecordProperty("filled_mb", std::to_string(f.filledMb));
    RecordProperty("over_entry_mb", std::to_string(f.full.overEntryMb));
    RecordProperty("answer_ms", std::to_string(f.full.answerMs));
    const std::string what = kstest::PacketIdName(GetParam());
    ASSERT_EQ(f.empty.stopped, "") << what << " in an empty client";
    EXPECT_EQ(f.full.stopped, "") << what << " in a full client";
    EXPECT_LE(f.full.firstPacketUs, kFullCostRatio * f.empty.firstPacketUs + kFullNoiseUs)
        << what << ": a packet cost " << f.empty.firstPacketUs << " us in an empty client and " << f.full.firstPacketUs
        << " us in a full one";
    EXPECT_LE(f.full.lastPacketUs, kFullCostRatio * f.empty.firstPacketUs + kFullNoiseUs)
        << what << ": the stream's last packets cost " << f.full.lastPacketUs << " us in a full client";
    EXPECT_LE(f.full.overEntryMb, kSumMb) << what << ": the client held " << f.full.overEntryMb
                                          << " MB over its world entry (" << f.filledMb << " MB once filled)";
    EXPECT_GE(f.full.answerMs, 0) << what << ": no resync answer";
}

// A handler that walks every object it holds at each packet, as the faults
// this test is for did: the test sees it. The status update (0xA1) of the
// player is wrapped in such a walk.
PacketHandler g_planted = nullptr;
volatile int g_walked = 0;

void WalkEveryObjectThenHandle(ReceivedPacket& packet)
{
    int n = 0;
    for (CDynamicObj* o = DynamicListHead(); o; o = o->dynNext)
        n += o->serial & 1;
    g_walked = n;
    g_planted(packet);
}

TEST(FullClientFloodPlantedTest, AWalkOfEveryObjectAPacketFails)
{
    // The program registers its handlers as each client starts (and puts
    // back those before it as it ends): the walk is planted once it has.
    const FullFlood f = FloodFull(0xA1, [] { g_planted = RegisterPacketHandler(0xA1, WalkEveryObjectThenHandle); });
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.full.stopped, "");
    EXPECT_GT(f.full.firstPacketUs, kFullCostRatio * f.empty.firstPacketUs + kFullNoiseUs)
        << "a walk of every object a packet cost " << f.full.firstPacketUs << " us a packet in a full client and "
        << f.empty.firstPacketUs << " us in an empty one";
}

} // namespace
