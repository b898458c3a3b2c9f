/*
 * Checks the help-queue page box from the packet that brings an entry to the box the player drags
 * and clicks. Test pages are built byte by byte and given straight to the handler, and what
 * follows is read from globals: the box, the remembered place and size, and the client socket's
 * send buffer. Mouse and key input goes through the message queue into the window procedure.
 * Because that state outlives a single test, the fixture and some tests put it back before they
 * end.
 */
#include "services/helpqueue.h"

#include "control_test_util.h"

#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "net/target.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "support/unicode_fonts.h"
#include "support/wired_program.h"
#include "core/app.h"
#include "world/objects.h"

#include <algorithm>
#include <optional>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the value with its high byte first: 0x1234 becomes 00 00 12 34.
void Long(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(v >> s));
}

// Builds one complete page packet. The name and shard counts take a single byte each, so strings
// above 255 characters would get a wrong count, while the text count takes two bytes and counts
// characters, not bytes.
Bytes PagePacket(uint32_t callId, uint32_t customer, const std::string& name, const std::string& shard,
                 uint32_t seconds, uint32_t type, uint8_t sameShard, const std::u16string& text)
{
    // The two zeros hold the place of the packet length, which is known only once everything has
    // been appended.
    Bytes b = {0xC3, 0, 0};
    Long(b, 0);
    Long(b, callId);
    Long(b, 3);
    Long(b, 44);
    Long(b, customer);
    b.push_back(static_cast<uint8_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(shard.size()));
    b.insert(b.end(), shard.begin(), shard.end());
    Long(b, seconds);
    b.push_back(0);
    b.push_back(1); // the second map
    Long(b, 1500);
    Long(b, 1600);
    // The cast wraps the negative height to 0xFFFFFFFB, the bytes a signed 32-bit read turns back
    // into -5.
    Long(b, static_cast<uint32_t>(-5));
    Long(b, 7);  // volume
    Long(b, 2);  // rank
    Long(b, 0);
    Long(b, type);
    b.push_back(sameShard);
    b.push_back('E');
    b.push_back('N');
    b.push_back('U');
    b.push_back(static_cast<uint8_t>(text.size() >> 8));
    b.push_back(static_cast<uint8_t>(text.size()));
    for (char16_t c : text) {
        // The character's bytes go out in the order the host keeps them, so on a little-endian
        // machine the low byte comes first, unlike the count just before.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&c);
        b.push_back(p[0]);
        b.push_back(p[1]);
    }
    // The length is big-endian and covers the whole packet, its own three leading bytes included.
    b[1] = static_cast<uint8_t>(b.size() >> 8);
    b[2] = static_cast<uint8_t>(b.size());
    return b;
}

class HelpQueueTest : public kstest::ControlFixture {
protected:
    // Optional, so that the fonts can be made after the base set-up has run and released before
    // the base tear-down.
    std::optional<kstest::TestUnicodeFonts> fonts;
    void SetUp() override
    {
        ControlFixture::SetUp();
        fonts.emplace(); // the description and help boxes draw in the Unicode fonts
        CApp::pClientSock = new CClientSock(); // unconnected: sent bytes stay in its buffer
    }
    void TearDown() override
    {
        fonts.reset();
        // Tests may already have deleted the box; its deletion leaves the global null, which makes
        // this second delete harmless.
        delete helpQueueBox;
        helpQueueCustomerSerial = -1;
        delete CApp::pClientSock;
        CApp::pClientSock = nullptr;
        ControlFixture::TearDown();
    }
    // Calls the handler directly, so no dispatch by packet id and no socket read takes part.
    void Receive(const Bytes& p)
    {
        ReceivedPacket r = MakeReceivedPacket(p.data(), static_cast<int>(p.size()));
        HandleHelpQueuePage(r);
    }
    // A press or a release with the keyboard's modifiers, taken from the
    // message queue as the main loop takes it.
    static void Button(uint32_t id, int x, int y, uint32_t mods)
    {
        // The pointer globals are set along with the message's own coordinates, so code reading
        // either one sees the same position.
        pointerX = x;
        pointerY = y;
        os::Message m;
        m.id = id;
        m.lParam = os::MakeLParam(x, y);
        m.mods = mods;
        os::PostMessage(m);
        os::Message taken;
        ASSERT_TRUE(os::PeekMessage(taken));
        MainWndProc(taken);
    }
    // Shift let go: a key release without modifiers.
    static void ShiftUp()
    {
        os::Message m;
        m.id = os::msg::KeyUp;
        m.wParam = 0x10;
        m.lParam = 1;
        os::PostMessage(m);
        os::Message taken;
        ASSERT_TRUE(os::PeekMessage(taken));
        MainWndProc(taken);
    }
    std::string Sent() const
    {
        // Built from pointer and count, because the sent bytes contain zeros that would end a C
        // string early.
        return std::string(reinterpret_cast<const char*>(CApp::pClientSock->m_sendBuf),
                           static_cast<size_t>(CApp::pClientSock->m_sendCount));
    }
};

TEST(HelpQueueTextTest, CallTimesShowHoursAndMinutesOnlyAboveTheirSize)
{
    // A unit appears only when the rest is strictly above it: 3600 is not above an hour and stays
    // 60m 0s, and 7260 gives 2h with 60 left, which stays 60s.
    const std::pair<uint32_t, const char*> cases[] = {
        {3600, "60m 0s"}, {61, "1m 1s"}, {60, "60s"}, {3661, "1h 1m 1s"}, {0, "0s"}, {7260, "2h 60s"}};
    for (const auto& [seconds, want] : cases)
        EXPECT_EQ(HelpQueueCallTime(seconds), want) << seconds;
}

TEST(HelpQueueTextTest, ThePageNamesTheCustomerTheSceneAndTheCall)
{
    HelpQueueEntry e;
    e.callId = 9;
    e.shownInParentheses = 3;
    e.shownAfterName = 44;
    e.customerName = "Ann";
    e.shardName = "Lakeshard";
    e.seconds = 61;
    e.mapFlag = 1;
    e.x = 1500;
    e.y = 1600;
    e.z = -5;
    e.volume = 7;
    e.rank = 2;
    e.callType = 5;
    // Four bytes, so the terminator is copied along with the three letters.
    std::memcpy(e.code, "ENU", 4);
    e.text = u"help me";
    const std::u16string want = u"Customer: Ann 44 (3) Offline<BR>Coords: Lakeshard (1500,1600,-5) map Ombrevale<BR>"
                                u"ID: 9  Rank: 2  Volume: 7<BR>Type: UNKNOWN<BR>Call Time: 1m 1s<BR><BR>[ENU] help me";
    EXPECT_EQ(HelpQueuePageText(e), want);
}

TEST_F(HelpQueueTest, AnEntryOfAShardNotConnectedMarksNobodyAndABadLengthIsDropped)
{
    ConnectionRecord here;
    here.shardName = "Lakeshard";
    CApp::currentConnection = &here;
    Receive(PagePacket(9, 0x1234, "Ann", "Farshard", 30, 0, 0, u"x"));
    EXPECT_EQ(HelpQueueCustomer(), 0u);
    // The record lives on this test's stack, so the global must let go of it before the test
    // returns.
    CApp::currentConnection = nullptr;

    // Starts without a box, so that a null pointer after the next packets proves they were
    // dropped.
    delete helpQueueBox;
    Bytes bad = PagePacket(9, 0x1234, "Ann", "Lakeshard", 30, 0, 1, u"x");
    // Offset 23 is the name length: three leading bytes and five longs of four bytes come before
    // it.
    bad[23] = 0x80; // a negative name length
    Receive(bad);
    EXPECT_EQ(helpQueueBox, nullptr);
    Bytes cut = PagePacket(9, 0x1234, "Ann", "Lakeshard", 30, 0, 1, u"long text");
    // Takes away two characters. The packet length is then rewritten to match, so the only thing
    // wrong is the text count, which still says 9 where 7 remain.
    cut.resize(cut.size() - 4);
    cut[1] = static_cast<uint8_t>(cut.size() >> 8);
    cut[2] = static_cast<uint8_t>(cut.size());
    Receive(cut);
    EXPECT_EQ(helpQueueBox, nullptr);
}

// The page box grows with a Shift-drag of its corner (never below 30), moves
// when Shift is let go, and the next page box opens where the last one was
// left and at its size.
TEST_F(HelpQueueTest, ThePageBoxResizesWithShiftHeldMovesWithoutAndTheNextOpensThere)
{
    Receive(PagePacket(9, 0x1234, "Ann", "Lakeshard", 30, 0, 1, u"stuck"));
    ASSERT_NE(helpQueueBox, nullptr);
    HTMLBox* box = helpQueueBox;
    ASSERT_EQ(box->width, 300);
    ASSERT_EQ(box->height, 170);

    Button(os::msg::LButtonDown, 100, 100, os::kModShift);
    MoveTo(120, 130);
    EXPECT_EQ(box->width, 320);
    EXPECT_EQ(box->height, 200);
    EXPECT_EQ(box->x, 10) << "a resize keeps the box's place";
    EXPECT_EQ(HTMLBox::lastSize.width, 320);
    EXPECT_EQ(HTMLBox::lastSize.height, 200);
    // 300 to the left of the last point would make the width 320 - 300 = 20.
    MoveTo(120 - 300, 130);
    EXPECT_EQ(box->width, 320) << "below 30 pixels the resize is refused";
    // The refused step did not move the drag's reference point: back at 100,110 the size is 300 by
    // 180, whereas counting from -180 would have widened the box.
    MoveTo(100, 110);
    EXPECT_EQ(box->width, 300);
    EXPECT_EQ(box->height, 180);

    ShiftUp();
    // The move counts from the last drag point, 100,110, not from the press: 30 each way takes the
    // box from 10,10 to 40,40.
    MoveTo(130, 140); // the drag goes on as a move
    EXPECT_EQ(box->width, 300);
    EXPECT_EQ(box->x, 40);
    EXPECT_EQ(box->y, 40);
    Button(os::msg::LButtonUp, 130, 140, 0);
    EXPECT_EQ(HTMLBox::lastPosition.x, 40);
    EXPECT_EQ(HTMLBox::lastPosition.y, 40);

    delete helpQueueBox;
    Receive(PagePacket(10, 0x1234, "Ann", "Lakeshard", 30, 0, 1, u"again"));
    ASSERT_NE(helpQueueBox, nullptr);
    EXPECT_EQ(helpQueueBox->x, 40);
    EXPECT_EQ(helpQueueBox->y, 40);
    EXPECT_EQ(helpQueueBox->width, 300);
    EXPECT_EQ(helpQueueBox->height, 180);
    delete helpQueueBox;
    Receive(PagePacket(10, 0x1234, "Ann", "Lakeshard", 30, 0, 1, u"again"));
    // The remembered place and size are statics that outlast this test, so the box goes back to
    // 10,10 and 300 by 170. MoveGump is given distances, here 10 - 40 = -30 each way.
    helpQueueBox->MoveGump(10 - helpQueueBox->x, 10 - helpQueueBox->y);
    helpQueueBox->Resize(HTMLBoxPlace{10, 10, 300, 170});
}

// The page box lays its text out for its next picture, not in the handler:
// a burst of pages costs the layout of the last one, at the frame.
TEST_F(HelpQueueTest, ABurstOfPagesIsLaidOutAtTheNextFrameAsTheLastPageAlone)
{
    // Each page differs in length and call time, and every seventh word uses characters beyond
    // Latin-1, so a picture left from an earlier page would not match the last.
    auto page = [](int i) {
        std::u16string text;
        for (int w = 0; w < 40 + i; ++w)
            text += w % 7 ? u"help " : u"\u0101\u0102\u0103 ";
        return PagePacket(100, 0x1234, "Ann", "Lakeshard", 30 + i, 0, 1, text);
    };
    // Copies the pixels, since the burst's picture is compared after its box is deleted. Without a
    // box or bitmap the result is empty.
    auto picture = [] {
        WindowBitmap* b = helpQueueBox ? helpQueueBox->CurrentBitmap() : nullptr;
        return b ? std::vector<uint16_t>(WindowBitmapPixels(b), WindowBitmapPixels(b) + b->width * b->height)
                 : std::vector<uint16_t>();
    };
    for (int i = 0; i < 16; ++i)
        Receive(page(i));
    ASSERT_NE(helpQueueBox, nullptr);
    const std::vector<uint16_t> handled = picture();
    ASSERT_FALSE(handled.empty());
    EXPECT_EQ(std::count(handled.begin(), handled.end(), 0), static_cast<long>(handled.size()))
        << "the handlers painted the box";
    DrawFrame();
    const std::vector<uint16_t> burst = picture();
    // Shows that the frame did paint, so the comparison below is not between two blank pictures.
    EXPECT_NE(burst, handled);

    delete helpQueueBox;
    Receive(page(15));
    DrawFrame();
    EXPECT_EQ(picture(), burst) << "the last page alone paints what the burst painted";
}

// With the server's target cursor up, a press on the page box answers it
// with the caller of the entry shown, when the caller is in the world.
TEST_F(HelpQueueTest, APressOnThePageBoxAnswersTheTargetCursorWithTheCaller)
{
    std::optional<kstest::WiredProgram> wired;
    wired.emplace();
    // Has the serial the first case's page names, which makes that caller the one found in the
    // world.
    auto* caller = new CMobile(0x1234, 400);
    Receive(PagePacket(9, 0x1234, "Ann", "Lakeshard", 30, 0, 1, u"stuck"));
    ASSERT_NE(helpQueueBox, nullptr);
    struct Case {
        const char* name;
        uint32_t customer;
        bool answered;
    } cases[] = {
        {"the caller in the world", 0x1234, true},
        {"an offline caller", 0xFFFFFFFFu, false},
        {"a caller not in the world", 0x777, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receive(PagePacket(9, c.customer, "Ann", "Lakeshard", 30, 0, 1, u"stuck"));
        const Bytes request = {0x6C, 0, 0, 0, 0, 42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        ReceivedPacket r = MakeReceivedPacket(request.data(), static_cast<int>(request.size()));
        HandleTargetCursorPacket(r);
        ASSERT_TRUE(CApp::targetCursorUp);
        // Drops what was queued so far, so that Sent returns only what the click causes.
        CApp::pClientSock->m_sendCount = 0;
        Click(100, 100);
        const std::string sent = Sent();
        if (c.answered) {
            // The answer (after the caller's status query for the target bar).
            const size_t at = sent.find('\x6C');
            ASSERT_NE(at, std::string::npos);
            // The answer is the last thing sent and is 19 bytes long, like the request.
            ASSERT_EQ(sent.size() - at, 19u);
            // The serial stands big-endian at bytes 7 to 10. The expected string needs its
            // explicit length because it begins with zeros.
            EXPECT_EQ(sent.substr(at + 7, 4), std::string("\0\0\x12\x34", 4));
            EXPECT_FALSE(CApp::targetCursorUp);
        } else {
            EXPECT_EQ(sent.find('\x6C'), std::string::npos);
            EXPECT_TRUE(CApp::targetCursorUp);
            // An unanswered press leaves the cursor up, so it is taken down here before the next
            // case or the end of the test.
            CApp::ClearTargetCursor();
        }
    }
    delete caller;
    wired.reset();
}

} // namespace
