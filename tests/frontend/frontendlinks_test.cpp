/*
 * Checks the front end's outgoing calls in two states: with no links registered, and with the
 * program's own wiring in place. Both tests share an unconnected socket, installed as the
 * program's global one, so a request can be read back as bytes from its send buffer. Without
 * wiring, the calls must leave that buffer empty and report what is unavailable. With a
 * WiredProgram alive, the same calls must produce the expected packets.
 */
#include "frontend/frontendlinks.h"

#include "app/linkregistry.h"
#include "core/app.h"
#include "core/unavailable.h"
#include "frontend/charchoices.h"
#include "support/report_capture.h"
#include "support/wired_program.h"
#include "wire/clientsock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class FrontEndLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinks();
        ResetUnavailableReports();
        std::memset(CApp::characterNames, 0, sizeof CApp::characterNames);
        sock = new CClientSock(); // not connected: what goes out stays in its buffer
        CApp::pClientSock = sock;
    }
    void TearDown() override
    {
        // The global lets go of the socket before the delete, so it does not point at freed
        // memory.
        CApp::pClientSock = nullptr;
        delete sock;
        std::memset(CApp::characterNames, 0, sizeof CApp::characterNames);
        ResetLinks();
        ResetUnavailableReports();
    }
    std::vector<uint8_t> sent() const { return {sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount}; }

    CClientSock* sock = nullptr;
};

TEST_F(FrontEndLinksTest, UnwiredCallsReportOnceAndDoNothing)
{
    kstest::ReportCapture reports;
    // Slot 1 gets a name so that the refused delete comes from the absent link; an empty slot
    // would be refused as well.
    std::strcpy(CApp::characterNames[1], "Hero");
    for (int round = 0; round < 2; ++round) {
        frontend::SelectServer(5);
        EXPECT_FALSE(frontend::DeleteCharacter(1));
        frontend::SwitchToWindowed();
        frontend::SwitchToFullScreen();
        EXPECT_EQ(frontend::Connect(), 0);
        frontend::LoginAccount("player", "pw", 1);
        frontend::PlayCharacter("Hero", "pw", 1);
        frontend::CreateCharacter(CharacterCreation{});
    }
    EXPECT_TRUE(sent().empty());
    // Eight calls a round, made twice, leave six reports: related calls share one, and the second
    // round adds none.
    EXPECT_EQ(reports.count("is not available yet"), 6);
    EXPECT_EQ(reports.count("The login connection"), 1);
    EXPECT_EQ(reports.count("The login requests"), 1);
    EXPECT_EQ(reports.count("The server choice request"), 1);
    EXPECT_EQ(reports.count("The character delete request"), 1);
}

TEST_F(FrontEndLinksTest, TheProgramsWiringSendsTheServerChoiceAndTheDelete)
{
    kstest::WiredProgram wired;
    frontend::SelectServer(0x0102);
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0xA0, 0x01, 0x02}));

    // Setting the count to zero empties the buffer as sent() sees it, so the next packet is looked
    // at alone.
    sock->m_sendCount = 0;
    EXPECT_FALSE(frontend::DeleteCharacter(1)); // an empty slot
    EXPECT_TRUE(sent().empty());
    std::strcpy(CApp::characterNames[1], "Hero");
    EXPECT_TRUE(frontend::DeleteCharacter(1));
    ASSERT_EQ(sent().size(), 39u);
    EXPECT_EQ(sent()[0], 0x83);
    EXPECT_EQ(sent()[34], 1); // the slot, after the 30-byte password field

    sock->m_sendCount = 0;
    frontend::LoginAccount("player", "pw", 7);
    const std::vector<uint8_t> login = sent();
    ASSERT_EQ(login.size(), 62u);
    EXPECT_EQ(login[0], 0x80);
    EXPECT_STREQ(reinterpret_cast<const char*>(&login[1]), "player");
    EXPECT_EQ(login[61], 7);
}

} // namespace
