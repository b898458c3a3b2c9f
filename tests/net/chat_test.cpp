/*
 * Checks the chat service from text to wire bytes: filling in message templates, turning typed
 * lines into command lines, building the 0xB5 and 0xB3 packets, and reading the 0xB2 packet. The
 * packet tests compare exact bytes, so they pin field order, padding, big-endian numbers and
 * string limits. The last test runs a macro step through the app's static socket and in-game flag
 * and inspects the send buffer, so it sets up and restores that shared state itself.
 */
#include "services/chat.h"

#include "wire/clientsock.h"
#include "wire/packet.h"
#include "support/net_app.h"
#include "core/app.h"
#include "session/macros.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the wire form of UTF-16 text, high byte first and without a terminator, so callers append
// two zero bytes where one is expected. For example, u"Hi" becomes 00 48 00 69.
Bytes Units(const std::u16string& text)
{
    Bytes b;
    for (char16_t c : text) {
        b.push_back(static_cast<uint8_t>(c >> 8));
        b.push_back(static_cast<uint8_t>(c));
    }
    return b;
}

TEST(ChatTextTest, PlaceholdersTakeTheNameAndTheMessage)
{
    struct Case {
        std::u16string text;
        std::u16string want;
        // Inclusive positions of the inserted name in the output: in "<Ann>: Hall" the name fills
        // 1 to 3. Both are -1 when no name was inserted.
        int start, end;
    } cases[] = {
        {u"%1 joined %2.", u"Ann joined Hall.", 0, 2},
        {u"<%1>: %s", u"<Ann>: Hall", 1, 3},
        {u"100%", u"100", -1, -1}, // a "%" at the end consumes nothing more
        {u"no placeholder", u"no placeholder", -1, -1},
    };
    for (const Case& c : cases) {
        std::u16string out;
        int start = -1, end = -1;
        FormatChatTemplate(c.text, &out, u"Ann", u"Hall", &start, &end);
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST(ChatTextTest, TextWithoutACommandWordGoesToTheConferenceUnchanged)
{
    // Without the section "chat" no command word is known.
    EXPECT_EQ(ChatCommandLine(u" hello there"), u"a hello there");
    // Even an empty line keeps the leading "a", so the result is never empty here.
    EXPECT_EQ(ChatCommandLine(u""), u"a");
}

TEST(ChatPacketTest, TheOpenPacketCarriesThirtyUnitsOfTheName)
{
    PacketBuf<64> packet;
    BuildChatOpenPacket(packet, u"Ann");
    ASSERT_EQ(PacketFinish(packet), 64);
    Bytes want(64, 0);
    want[0] = 0xB5;
    want[3] = 'A';
    want[5] = 'n';
    want[7] = 'n';
    EXPECT_EQ(Bytes(packet.data(), packet.data() + 64), want);

    const std::u16string longName(40, u'x'); // cut to 30 units
    PacketBuf<64> cut;
    BuildChatOpenPacket(cut, longName.c_str());
    ASSERT_EQ(PacketFinish(cut), 64);
    // The low byte of unit i sits at 3 + 2 * i, so the thirtieth unit ends at 3 + 58 = 61 and the
    // last two bytes of the packet stay zero.
    EXPECT_EQ(cut.data()[61], 'x');
    EXPECT_EQ(cut.data()[62], 0);
}

TEST(ChatPacketTest, TheTextPacketCarriesTheLanguageAndTheLine)
{
    PacketBuf<64> packet;
    BuildChatTextPacket(packet, "deu", u"aHi");
    const int n = PacketFinish(packet);
    // The length counts the whole packet: 1 id byte, 2 length bytes, 4 for the language, 6 for
    // three units and 2 for the terminator make 15.
    Bytes want = {0xB3, 0, 15, 'd', 'e', 'u', 0};
    const Bytes text = Units(u"aHi");
    want.insert(want.end(), text.begin(), text.end());
    want.push_back(0);
    want.push_back(0);
    ASSERT_EQ(n, 15);
    EXPECT_EQ(Bytes(packet.data(), packet.data() + n), want);
}

TEST(ChatPacketTest, TheLanguageFieldIsThreeLettersAtMostAndA0)
{
    const struct {
        const char* code;
        Bytes field;
    } cases[] = {
        {"enu-US", {'e', 'n', 'u', 0}}, {"de", {'d', 'e', 0, 0}}, {"", {0, 0, 0, 0}}, {nullptr, {0, 0, 0, 0}},
    };
    for (auto& c : cases) {
        PacketBuf<64> packet;
        BuildChatTextPacket(packet, c.code, u"a");
        ASSERT_EQ(PacketFinish(packet), 11);
        EXPECT_EQ(Bytes(packet.data() + 3, packet.data() + 7), c.field) << (c.code ? c.code : "(null)");
    }
}

TEST(ChatPacketTest, ACommandPacketIsReadWithinItsLengthAndItsStringsAreBounded)
{
    auto packetOf = [](const Bytes& body) {
        Bytes p = {0xB2, 0, 0};
        p.insert(p.end(), body.begin(), body.end());
        // The length is written after the body is in place because it includes the three header
        // bytes; a 3-byte body gives 6.
        p[1] = static_cast<uint8_t>(p.size() >> 8);
        p[2] = static_cast<uint8_t>(p.size());
        return p;
    };
    // The command is big-endian: 0x03ED is 1005. The language field follows with its terminator.
    Bytes body = {0x03, 0xED, 'e', 'n', 'u', 0};
    const Bytes first = Units(u"1Ann");
    body.insert(body.end(), first.begin(), first.end());
    body.push_back(0);
    body.push_back(0);
    const Bytes second = Units(std::u16string(1500, u'm')); // longer than its room, no terminator
    body.insert(body.end(), second.begin(), second.end());
    Bytes p = packetOf(body);
    ReceivedPacket r = MakeReceivedPacket(p.data(), static_cast<int>(p.size()));
    ChatCommand c;
    ASSERT_TRUE(ReadChatCommand(r, &c));
    EXPECT_EQ(c.command, 1005);
    EXPECT_STREQ(c.language, "enu");
    EXPECT_EQ(c.first, u"1Ann");
    EXPECT_EQ(c.second.size(), static_cast<size_t>(kChatStringLength));

    // The body ends after one byte of the language field, so the read must fail and leave the
    // packet marked bad.
    Bytes shortBody = packetOf({0x00, 0x25, 'e'});
    ReceivedPacket s = MakeReceivedPacket(shortBody.data(), static_cast<int>(shortBody.size()));
    EXPECT_FALSE(ReadChatCommand(s, &c));
    EXPECT_TRUE(PacketIsBad(s));
}

TEST(ChatPacketTest, TheOpenChatMacroAsksTheServerForTheChatWithAnEmptyName)
{
    kstest::ResetNetworkGlobals();
    CApp::pClientSock = new CClientSock(); // unconnected: the send buffer holds plain bytes
    CApp::inGame = 1;
    MacroRecord macro;
    ASSERT_TRUE(ParseMacroStep("Open Chat", macro.steps[0]));
    macro.stepCount = 1;
    CApp::ExecuteMacroStep(&macro, 0);
    FreeMacroStep(macro.steps[0]);
    const CClientSock* sock = CApp::pClientSock;
    // One complete 64-byte open packet is expected, with everything after the id zero because the
    // macro supplies no name.
    ASSERT_EQ(sock->m_sendCount, 64);
    EXPECT_EQ(sock->m_sendBuf[0], 0xB5);
    EXPECT_EQ(Bytes(sock->m_sendBuf + 1, sock->m_sendBuf + 64), Bytes(63, 0));
    delete CApp::pClientSock;
    CApp::pClientSock = nullptr;
    CApp::inGame = 0;
}

} // namespace
