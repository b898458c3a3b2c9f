/*
 * Runs the server ping against UDP responders on loopback addresses and checks the time charged to
 * each server. Serve builds the responders and the matching server list, then PingServers sends
 * the probes and leaves one total per list entry in CApp::serverPing. A probe without a valid
 * answer adds kPingMissedMs to that total. Messages are read back through a ReportCapture, which
 * has to exist before the ping starts.
 */
#include "wire/serverping.h"

#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "net/loginsrv.h"
#include "app/linkregistry.h"
#include "app/wiring_motion.h"
#include "support/report_capture.h"
#include "support/udp_echo.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kstest::UdpEcho;

constexpr uint32_t kLoop = 0x7F000000;

class ServerPingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MouseManager::startup();
        CGumpManager::startup();
        WireConnectionAndMotionLinks();
        settings.localPort = 0;
        settings.replyWindowMs = 600;
    }
    void TearDown() override
    {
        // The loop ends only because deleting a gump takes it off the list, so it must run while
        // the gump manager is still up.
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        CGumpManager::modalGump = nullptr;
        CGumpManager::shutdown();
        MouseManager::shutdown();
        CApp::FreeServerList();
        ResetLoginServerForTesting();
        ResetLinks();
    }
    // Responders on 127.0.0.2, .3, ... sharing one port, listed in order.
    void Serve(const std::vector<UdpEcho::Mode>& modes, int delayMs = 0)
    {
        ASSERT_TRUE(ReplaceServerList(static_cast<int>(modes.size())));
        uint16_t port = 0;
        for (size_t i = 0; i < modes.size(); ++i) {
            const uint32_t address = kLoop + 2 + static_cast<uint32_t>(i);
            servers.push_back(std::make_unique<UdpEcho>(address, port, modes[i], delayMs));
            ASSERT_TRUE(servers.back()->ok());
            // The first responder asks for port 0 and gets a free one from the system; the later
            // ones reuse that number, since PingSettings holds one server port for the whole list.
            port = servers.back()->port();
            SetServerListEntry(static_cast<int>(i), static_cast<uint16_t>(i), "Shard", 0, 0, address);
        }
        settings.serverPort = port;
    }

    PingSettings settings;
    std::vector<std::unique_ptr<UdpEcho>> servers;
};

TEST_F(ServerPingTest, AnswersAreSummedAndLateSilentAndWrongPortOnesCountAsMissed)
{
    Serve({UdpEcho::Mode::Echo, UdpEcho::Mode::Late, UdpEcho::Mode::Silent, UdpEcho::Mode::WrongPort}, 60);
    kstest::ReportCapture reports;
    PingServers(settings);

    // Every server got its twenty probes.
    for (const auto& s : servers)
        EXPECT_EQ(s->received(), kPingProbes);
    EXPECT_GE(CApp::serverPing[0], kPingProbes); // at least 1 ms a probe
    EXPECT_LT(CApp::serverPing[0], 1000);
    // Twenty answers at 60 ms each come to at least 1200 ms, and a total below twenty misses shows
    // that late answers were still timed.
    EXPECT_GE(CApp::serverPing[1], kPingProbes * 60);
    EXPECT_LT(CApp::serverPing[1], kPingProbes * kPingMissedMs);
    EXPECT_EQ(CApp::serverPing[2], kPingProbes * kPingMissedMs);
    EXPECT_EQ(CApp::serverPing[3], kPingProbes * kPingMissedMs);
    EXPECT_TRUE(reports.contains("not pinged was dropped"));
    EXPECT_FALSE(reports.contains("Bogus return ping"));
    EXPECT_EQ(MouseManager::WaitCount(), 0);
}

TEST_F(ServerPingTest, AReplyNamingAnotherServerIsBogusOnceAndCountsAsMissed)
{
    Serve({UdpEcho::Mode::BadIndex, UdpEcho::Mode::Echo});
    kstest::ReportCapture reports;
    PingServers(settings);
    EXPECT_EQ(CApp::serverPing[0], kPingProbes * kPingMissedMs);
    EXPECT_LT(CApp::serverPing[1], 1000);
    // Each probe to the first server comes back with a wrong index, yet the message box may appear
    // just once.
    EXPECT_EQ(reports.count("ShowMessageGump: Bogus return ping"), 1);
}

TEST_F(ServerPingTest, ABindThatFailsSaysSoAndLeavesEveryServerMissed)
{
    Serve({UdpEcho::Mode::Echo});
    // The local port is taken by the responder itself, on any address.
    UdpEcho taken(0, 0, UdpEcho::Mode::Silent);
    ASSERT_TRUE(taken.ok());
    settings.localPort = taken.port();
    kstest::ReportCapture reports;
    PingServers(settings);
    EXPECT_TRUE(reports.contains("ShowMessageGump: Bind Failed"));
    EXPECT_EQ(CApp::serverPing[0], kPingProbes * kPingMissedMs);
    EXPECT_EQ(servers[0]->received(), 0);
}

} // namespace
