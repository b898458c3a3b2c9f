// A flood of every packet id the dispatcher handles, each after a world
// entry, on the game connection from a server on 127.0.0.1 through the
// program's receive path and main loop: what the client holds stays within
// its bounds, a packet costs no more at the end of the stream than at its
// start, and the client still answers its server.
#include "core/app.h"
#include "support/bounds_fill.h"
#include "support/flood_client.h"
#include "support/packet_flood.h"
#include "wire/clientsock.h"
#include "wire/packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using kstest::Bytes;

class EveryPacketFloodTest : public ::testing::TestWithParam<uint8_t> {};

INSTANTIATE_TEST_SUITE_P(, EveryPacketFloodTest, ::testing::ValuesIn(kstest::ProgramPacketIds()),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return "Id" + kstest::PacketIdName(info.param).substr(2);
                         });

TEST_P(EveryPacketFloodTest, HoldsItsBoundsKeepsItsPaceAndAnswers)
{
    const kstest::FloodLimits limits;
    kstest::FloodClient client;
    ASSERT_EQ(client.error(), "");
    const kstest::FloodResult r = client.Flood(GetParam(), limits);
    // The figures, for the test report's XML.
    RecordProperty("growth_mb", std::to_string(r.growthMb));
    RecordProperty("answer_ms", std::to_string(r.answerMs));
    RecordProperty("answer_wall_ms", std::to_string(r.answerWallMs));
    RecordProperty("first_cost_us", std::to_string(r.firstUs));
    RecordProperty("cost_us", std::to_string(r.lastUs));
    RecordProperty("first_frame_us", std::to_string(r.firstFrameUs));
    RecordProperty("frame_us", std::to_string(r.lastFrameUs));
    RecordProperty("stream_ms", std::to_string(r.totalMs));
    RecordProperty("stopped", r.stopped);

    const std::string what = kstest::PacketIdName(r.id) + ": " + std::to_string(r.packets) + " packets of " +
                             std::to_string(r.bytes) + " bytes";
    EXPECT_EQ(r.stopped, "") << what;
    EXPECT_LE(r.growthMb, limits.maxGrowthMb) << what << ": the heap grew by " << r.growthMb << " MB";
    EXPECT_GE(r.answerMs, 0) << what << ": no resync answer";
    EXPECT_LE(r.answerMs, limits.maxAnswerMs) << what << ": answered " << r.answerMs << " ms after the last packet";
    EXPECT_LE(r.lastUs, limits.maxCostRatio * r.firstUs + limits.noiseUs)
        << what << ": a packet cost " << r.firstUs << " us at first and " << r.lastUs << " us at the end (a block's frame "
        << r.firstFrameUs << " and " << r.lastFrameUs << " us)";
}

// Pairs: a packet that makes a window or an object, then one that names it
// again, as a stream of new ones. The pairs a process runs share one client
// (a new one once a stream left the world or the connection): each stream
// makes new objects and windows of its own, and a start-up costs more than
// a pair's stream.
class PairFloodTest : public ::testing::TestWithParam<kstest::FloodPair> {
protected:
    static kstest::FloodClient* Client()
    {
        if (!s_client || !s_client->error().empty() || !CApp::inGame || !CApp::pClientSock)
            s_client.reset(), s_client = std::make_unique<kstest::FloodClient>();
        return s_client.get();
    }
    static void TearDownTestSuite() { s_client.reset(); }
    static inline std::unique_ptr<kstest::FloodClient> s_client;
};

INSTANTIATE_TEST_SUITE_P(, PairFloodTest, ::testing::ValuesIn(kstest::FloodPairs()),
                         [](const ::testing::TestParamInfo<kstest::FloodPair>& info) { return info.param.name; });

TEST_P(PairFloodTest, HoldsItsBoundsKeepsItsPaceAndAnswers)
{
    // A shorter stream than an id's: the pairs are many, and each packet of
    // the stream is two.
    kstest::FloodLimits limits;
    limits.minBytes = 0;
    limits.minPackets = 600;
    limits.measured = 200;
    limits.block = 50;
    kstest::FloodClient* client = Client();
    ASSERT_EQ(client->error(), "");
    kstest::PacketFlood flood(GetParam(), client->world());
    const kstest::FloodResult r = client->Flood(flood, limits);
    const std::string what = GetParam().name + ": " + std::to_string(r.packets) + " pairs";
    EXPECT_EQ(r.stopped, "") << what;
    EXPECT_LE(r.growthMb, limits.maxGrowthMb) << what << ": the heap grew by " << r.growthMb << " MB";
    EXPECT_GE(r.answerMs, 0) << what << ": no resync answer";
    EXPECT_LE(r.answerMs, limits.maxAnswerMs) << what << ": answered " << r.answerMs << " ms after the last packet";
    EXPECT_LE(r.lastUs, limits.maxCostRatio * r.firstUs + limits.noiseUs)
        << what << ": a pair cost " << r.firstUs << " us at first and " << r.lastUs << " us at the end";
}

// Each handled id has a row of its own: a new handler's packets are flooded
// with the default body until its layout is written down.
TEST(FloodTableTest, KnowsEveryIdTheProgramHandles)
{
    for (uint8_t id : kstest::ProgramPacketIds())
        EXPECT_TRUE(kstest::FloodRowKnown(id)) << kstest::PacketIdName(id) << " has no row in the flood table";
}

kstest::FloodWorld AWorld()
{
    kstest::FloodWorld w;
    w.player = 0x1234;
    w.x = 100;
    w.y = 200;
    w.serverAddress = 0x7F000001;
    w.serverPort = 2594;
    w.itemArt = 10;
    w.containerArt = 11;
    w.mapArt = 12;
    w.body = 400;
    return w;
}

// Whether the packet is whole: a fixed id of the table's length, a variable
// one whose length field counts its bytes.
testing::AssertionResult Whole(const Bytes& p)
{
    if (p.empty() || !PacketIdKnown(p[0]))
        return testing::AssertionFailure() << "no id of the table";
    const int length = PacketLengthTable[p[0]].length;
    if (length == kPacketVariable) {
        if (p.size() < 3 || static_cast<size_t>(p[1] << 8 | p[2]) != p.size())
            return testing::AssertionFailure() << kstest::PacketIdName(p[0]) << " of " << p.size()
                                               << " bytes has a length field that does not count them";
    } else if (p.size() != static_cast<size_t>(length)) {
        return testing::AssertionFailure() << kstest::PacketIdName(p[0]) << " of " << p.size() << " bytes, not "
                                           << length;
    }
    return testing::AssertionSuccess();
}

// Every packet of every row, its prelude and what it makes first, is whole.
TEST(FloodTableTest, EveryRowMakesWholePackets)
{
    for (int id = 0; id < kPacketIdCount; ++id) {
        kstest::PacketFlood flood(static_cast<uint8_t>(id), AWorld());
        for (const Bytes& p : flood.Prelude())
            EXPECT_TRUE(Whole(p)) << "prelude of " << kstest::PacketIdName(static_cast<uint8_t>(id));
        std::vector<Bytes> out;
        for (int k = 0; k < 24; ++k) {
            out.clear();
            const size_t length = flood.Next(&out);
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.back()[0], id);
            EXPECT_EQ(out.back().size(), length);
            for (const Bytes& p : out)
                EXPECT_TRUE(Whole(p)) << "stream of " << kstest::PacketIdName(static_cast<uint8_t>(id));
        }
    }
}

// Both packets of every pair are whole, and the second names what the first
// made.
TEST(FloodTableTest, EveryPairMakesWholePacketsAndNamesWhatItMade)
{
    for (const kstest::FloodPair& pair : kstest::FloodPairs()) {
        kstest::PacketFlood flood(pair, AWorld());
        std::vector<Bytes> out;
        for (int k = 0; k < 3; ++k) {
            out.clear();
            flood.Next(&out);
            ASSERT_GE(out.size(), 2u) << pair.name;
            const Bytes& namer = out.back();
            EXPECT_EQ(namer[0], pair.namer) << pair.name;
            for (const Bytes& p : out)
                EXPECT_TRUE(Whole(p)) << pair.name;
            // The object the first made (its serial in the first of its
            // packets: the object made before it, or itself), named by the
            // second.
            const std::string makes = pair.makes;
            bool before = false;
            for (const char* t : {"item+", "container+", "map+", "corpse+", "mobile+"})
                before = before || makes.find(t) != std::string::npos;
            const Bytes& maker = out[before ? 1 : 0];
            EXPECT_EQ(maker[0], pair.maker) << pair.name;
            const Bytes& made = out.front();
            const size_t at = PacketLengthTable[made[0]].length == kPacketVariable ? 3 : 1;
            const Bytes serial(made.begin() + static_cast<std::ptrdiff_t>(at), made.begin() + static_cast<std::ptrdiff_t>(at + 4));
            EXPECT_NE(std::search(namer.begin(), namer.end(), serial.begin(), serial.end()), namer.end())
                << pair.name << ": the second packet does not name what the first made";
        }
    }
}

// The fill of a full client is whole packets, and makes the objects' figure:
// the mobiles, the pile, the containers and what they hold.
TEST(FloodTableTest, TheFillIsWholeAndMakesTheObjectsFigure)
{
    const kstest::BoundsFillFigures figures;
    int objects = 0, mobiles = 0, pile = 0;
    const kstest::FloodWorld w = AWorld();
    for (const Bytes& p : kstest::BoundsFill(w, figures).All()) {
        ASSERT_TRUE(Whole(p));
        if (p[0] == 0x78)
            ++mobiles, ++objects;
        if (p[0] == 0x1A) {
            ++objects;
            // After the length and the serial: art, x, y.
            pile += (p[7] << 8 | p[8]) == w.itemArt && (p[9] << 8 | p[10]) == w.x && (p[11] << 8 | p[12]) == w.y;
        }
        if (p[0] == 0x3C)
            objects += p[3] << 8 | p[4];
    }
    EXPECT_EQ(objects, figures.objects);
    EXPECT_EQ(mobiles, figures.mobiles);
    EXPECT_EQ(pile, figures.cellPile);
}

// A packet that names a new object comes after the packet that makes it.
TEST(FloodTableTest, WhatAPacketNamesIsMadeBeforeIt)
{
    kstest::PacketFlood paperdolls(0x88, AWorld());
    std::set<uint32_t> named;
    std::vector<Bytes> out;
    for (int k = 0; k < 6; ++k) {
        out.clear();
        paperdolls.Next(&out);
        const Bytes& doll = out.back();
        const uint32_t serial = static_cast<uint32_t>(doll[1] << 24 | doll[2] << 16 | doll[3] << 8 | doll[4]);
        if (serial == 0x1234)
            continue; // the player's own
        named.insert(serial);
        ASSERT_EQ(out.size(), 2u);
        const Bytes& mobile = out.front();
        ASSERT_EQ(mobile[0], 0x78);
        EXPECT_EQ(static_cast<uint32_t>(mobile[3] << 24 | mobile[4] << 16 | mobile[5] << 8 | mobile[6]), serial);
        EXPECT_EQ(serial & 0x40000000u, 0u) << "a mobile's serial";
    }
    EXPECT_EQ(named.size(), 3u) << "each paperdoll is a new mobile's";
}

// An id without a row is flooded with its table length, the first four
// bytes of its body counting up as a serial.
TEST(FloodTableTest, AnIdWithoutARowCountsUpASerial)
{
    ASSERT_FALSE(kstest::FloodRowKnown(0x26));
    kstest::PacketFlood flood(0x26, AWorld());
    std::vector<Bytes> out;
    flood.Next(&out);
    flood.Next(&out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 5u);
    EXPECT_EQ(out[1][4], out[0][4] + 1);
    EXPECT_EQ(Bytes(out[0].begin(), out[0].begin() + 4), Bytes(out[1].begin(), out[1].begin() + 4));
}

} // namespace
