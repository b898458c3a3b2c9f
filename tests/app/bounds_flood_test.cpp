// Every packet id flooded after the client is filled to the figures of
// core/bounds.h (support/bounds_fill.h): a packet costs there within a small
// factor of what it costs in an empty client, and what the client holds over
// its world entry stays within the sum of its bounds.
//
// A fill costs seconds, so the ids a process runs share one: first each id's
// short stream in one client just entered (its figure in an empty client),
// then one full client, which floods each id in turn and is filled anew when
// a stream left it less than full (a new world entry, a windows' flood that
// let the dialogs go).
#include "core/app.h"
#include "core/bounds.h"
#include "gumps/serverwindows.h"
#include "support/bounds_fill.h"
#include "support/flood_client.h"
#include "support/packet_flood.h"
#include "wire/receive.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A packet's own cost with the client full, at most this many times its
// cost in an empty client, and kFullNoiseUs more: the clock's and the
// scheduler's noise in a block's median, and what a full view costs a
// move of the player (the objects of the rows the view's square takes in
// and lets go, a few dozen cells); a walk of the tens of thousands of
// objects or windows the fill makes costs far more (over 500 us a packet).
constexpr double kFullCostRatio = 3;
constexpr double kFullNoiseUs = 20;
// What the client holds over a world entry, at most.
constexpr double kSumMb = 300;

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
    // What the flood may add to a full client: it holds its bounds.
    l.maxGrowthMb = kSumMb;
    return l;
}

// Whether the client still holds what the fill made: its objects and a
// dialog.
bool Full()
{
    return CApp::inGame && DynamicObjectCount() >= bounds::kWorldObjects * 9 / 10 &&
           ServerWindows::Open(bounds::kDialogs) > 0;
}

// Fills the client: the dialogs one at a time while the budget of windows'
// bytes holds one more, then the objects with the container windows (a
// container whose window goes lets go of what it holds, so they come after
// the dialogs, which the budget then lets go first), then the other windows.
bool Fill(kstest::FloodClient& client, double* filledMb)
{
    const kstest::BoundsFillPackets fill = kstest::BoundsFill(client.world());
    for (const kstest::Bytes& dialog : fill.dialogs) {
        const int before = ServerWindows::Open(bounds::kDialogs);
        if (!client.Send({dialog}))
            return false;
        // One went: the budget of windows' bytes is reached (a budget that
        // counts less than the dialogs hold keeps them all, past the sum).
        if (ServerWindows::Open(bounds::kDialogs) <= before)
            break;
    }
    if (!client.Send(fill.objects) || !client.Send(fill.windows))
        return false;
    *filledMb = client.OverEntryMb();
    if (!Full())
        std::fprintf(stderr, "the fill left %d objects and %d dialogs\n", DynamicObjectCount(),
                     ServerWindows::Open(bounds::kDialogs));
    return Full();
}

bool OverTheLimit(const kstest::FloodResult& full, const kstest::FloodResult& empty)
{
    const double most = kFullCostRatio * empty.firstPacketUs + kFullNoiseUs;
    return full.firstPacketUs > most || full.lastPacketUs > most;
}

// The id flooded in the full client that `client` gives (nullptr: none).
// Past the limit it is flooded again, up to kFullRetries times: a burst of
// the machine's other work may slow a stream, a cost that grows slows each.
// The cheapest costs count; what else is checked holds for every stream
// (the first stop, the most held, the slowest answer).
constexpr int kFullRetries = 2;

kstest::FloodResult FullFlood(uint8_t id, const kstest::FloodResult& empty,
                              const std::function<kstest::FloodClient*()>& client)
{
    kstest::FloodClient* c = client();
    if (!c) {
        kstest::FloodResult none;
        none.stopped = "no full client";
        return none;
    }
    kstest::FloodResult r = c->Flood(id, FullLimits());
    for (int again = 0; again < kFullRetries && r.stopped.empty() && OverTheLimit(r, empty); ++again) {
        if (!(c = client()))
            break;
        const kstest::FloodResult more = c->Flood(id, FullLimits());
        r.firstPacketUs = std::min(r.firstPacketUs, more.firstPacketUs);
        r.lastPacketUs = std::min(r.lastPacketUs, more.lastPacketUs);
        r.overEntryMb = std::max(r.overEntryMb, more.overEntryMb);
        if (more.answerMs < 0 || (r.answerMs >= 0 && more.answerMs > r.answerMs))
            r.answerMs = more.answerMs;
        if (r.stopped.empty())
            r.stopped = more.stopped;
    }
    return r;
}

// The ids this process runs (the test names' "/IdXX").
std::vector<uint8_t> SelectedIds()
{
    std::vector<uint8_t> ids;
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    for (int i = 0; suite && i < suite->total_test_count(); ++i) {
        const ::testing::TestInfo* t = suite->GetTestInfo(i);
        const std::string name = t->name();
        const size_t at = name.rfind("/Id");
        if (t->should_run() && at != std::string::npos)
            ids.push_back(static_cast<uint8_t>(std::strtoul(name.c_str() + at + 3, nullptr, 16)));
    }
    return ids;
}

class FullClientFloodTest : public ::testing::TestWithParam<uint8_t> {
protected:
    static void SetUpTestSuite()
    {
        kstest::FloodClient client;
        s_error = client.error();
        for (uint8_t id : SelectedIds())
            if (s_error.empty())
                s_empty[id] = client.Flood(id, EmptyLimits());
    }
    static void TearDownTestSuite()
    {
        s_full.reset();
        s_empty.clear();
    }

    // The full client, filled anew when it is not.
    static kstest::FloodClient* FullClient(bool* filled)
    {
        *filled = false;
        if (s_full && s_full->error().empty() && Full())
            return s_full.get();
        s_full.reset();
        s_full = std::make_unique<kstest::FloodClient>();
        *filled = true;
        if (!s_full->error().empty() || !Fill(*s_full, &s_filledMb))
            return nullptr;
        return s_full.get();
    }

    static inline std::string s_error;
    static inline std::map<uint8_t, kstest::FloodResult> s_empty;
    static inline std::unique_ptr<kstest::FloodClient> s_full;
    static inline double s_filledMb = 0;
};

INSTANTIATE_TEST_SUITE_P(, FullClientFloodTest, ::testing::ValuesIn(kstest::ProgramPacketIds()),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return "Id" + kstest::PacketIdName(info.param).substr(2);
                         });

TEST_P(FullClientFloodTest, CostsWhatItCostsEmptyAndHoldsTheSum)
{
    const uint8_t id = GetParam();
    const std::string what = kstest::PacketIdName(id);
    ASSERT_EQ(s_error, "");
    const kstest::FloodResult& empty = s_empty[id];
    ASSERT_EQ(empty.stopped, "") << what << " in an empty client";
    bool filled = false;
    ASSERT_NE(FullClient(&filled), nullptr) << "the fill: " << (s_full ? s_full->error() : std::string());
    const kstest::FloodResult full = FullFlood(id, empty, [] {
        bool refilled = false;
        return FullClient(&refilled);
    });
    RecordProperty("empty_cost_us", std::to_string(empty.firstPacketUs));
    RecordProperty("full_cost_us", std::to_string(full.firstPacketUs));
    RecordProperty("full_last_cost_us", std::to_string(full.lastPacketUs));
    RecordProperty("filled_mb", std::to_string(s_filledMb));
    RecordProperty("over_entry_mb", std::to_string(full.overEntryMb));
    RecordProperty("answer_ms", std::to_string(full.answerMs));
    RecordProperty("filled_for_it", filled);
    EXPECT_EQ(full.stopped, "") << what << " in a full client";
    EXPECT_FALSE(OverTheLimit(full, empty))
        << what << ": a packet cost " << empty.firstPacketUs << " us in an empty client and " << full.firstPacketUs
        << " us in a full one (" << full.lastPacketUs << " us at the stream's end)";
    EXPECT_LE(full.overEntryMb, kSumMb) << what << ": the client held " << full.overEntryMb
                                        << " MB over its world entry (" << s_filledMb << " MB once filled)";
    EXPECT_GE(full.answerMs, 0) << what << ": no resync answer";
}

// A handler that walks every object held at each packet, as the faults this
// test is for did: the test sees it. The status update (0xA1) is wrapped in
// such a walk.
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

// The program registers its handlers as each client starts (and puts back
// those before it as it ends): the walk is planted once it has.
void PlantTheWalk() { g_planted = RegisterPacketHandler(0xA1, WalkEveryObjectThenHandle); }

TEST(FullClientFloodPlantedTest, AWalkOfEveryObjectAPacketFails)
{
    kstest::FloodResult empty, full;
    {
        kstest::FloodClient client;
        ASSERT_EQ(client.error(), "");
        PlantTheWalk();
        empty = client.Flood(0xA1, EmptyLimits());
    }
    kstest::FloodClient client;
    ASSERT_EQ(client.error(), "");
    double filledMb = 0;
    ASSERT_TRUE(Fill(client, &filledMb)) << client.error();
    PlantTheWalk();
    ASSERT_EQ(empty.stopped, "");
    full = FullFlood(0xA1, empty, [&client] { return Full() ? &client : nullptr; });
    ASSERT_EQ(full.stopped, "");
    EXPECT_GT(full.firstPacketUs, kFullCostRatio * empty.firstPacketUs + kFullNoiseUs)
        << "a walk of every object a packet cost " << full.firstPacketUs << " us a packet in a full client and "
        << empty.firstPacketUs << " us in an empty one";
}

} // namespace
