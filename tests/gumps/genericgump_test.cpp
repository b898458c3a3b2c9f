// Server-described gumps: the layout parser on a table of layouts, and the
// dialog as the player meets it: opened by packet 0xB0 through the handler
// the client registers, used with the mouse and the keyboard, and answered
// with the bytes of 0xB1.
#include "gumps/genericgump.h"

#include "core/bounds.h"
#include "gumps/gumplayout.h"
#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "gumps/inputwin.h"
#include "gumps/mouse.h"
#include "wire/clientsock.h"
#include "net/dialogpackets.h"
#include "wire/receive.h"
#include "core/unavailable.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "support/control_fixture.h"
#include "support/fake_browser.h"
#include "support/golden.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "support/unifont_writer.h"
#include "support/wired_program.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

// ---- the layout parser ----

std::string Describe(const std::vector<std::unique_ptr<GenericGumpElement>>& list)
{
    // Fields that are 0 are left out, so a table row names just what a command set. A button of
    // kind 5 at 1,2 with value 7 and flag 1 becomes "5@1,2 v7 f1".
    std::string s;
    for (const auto& e : list) {
        if (!s.empty())
            s += " ";
        s += std::to_string(static_cast<int>(e->kind)) + "@" + std::to_string(e->x) + "," + std::to_string(e->y);
        if (e->page)
            s += " p" + std::to_string(e->page);
        // A group prints its number even when it is 0, because "{group 0}" makes a group element
        // of its own.
        if (e->kind == GumpElementKind::Group)
            s += " g" + std::to_string(e->group);
        if (e->value)
            s += " v" + std::to_string(e->value);
        if (e->flags)
            s += " f" + std::to_string(e->flags);
        if (e->state)
            s += " s" + std::to_string(e->state);
        // Each UTF-16 unit is narrowed to one char, which keeps the text intact for the ASCII
        // lines used here.
        if (!e->Text().empty())
            s += " '" + std::string(e->Text().begin(), e->Text().end()) + "'";
        // Children are described by the same function inside brackets, so nesting in the string is
        // nesting in the tree.
        if (!e->children.empty())
            s += " [" + Describe(e->children) + "]";
    }
    return s;
}

// Fixed sizes in place of art and fonts: a picture is 10 by 10 and a text 4 pixels per character,
// so the parser tests need no fixture.
gumplayout::Measures TenByTen()
{
    gumplayout::Measures m;
    m.gumpSize = [](int, int* w, int* h) { *w = *h = 10; };
    m.textWidth = [](const std::u16string& t) { return static_cast<int>(t.size()) * 4; };
    return m;
}

// One row of the table. The dropped number is checked twice: against the parser's own count and
// against the warnings it logged.
struct LayoutCase {
    const char* layout;
    const char* tree;
    int dropped;
};

TEST(GumpLayout, EachCommandAndEachBadNumberMakeTheTreeTheyShould)
{
    // Text arguments are indexes into this list, counted from 0: "{text 5 6 0 1}" shows "name",
    // while index 3 or -1 is refused.
    const Lines lines = {u"hi", u"name"};
    const LayoutCase cases[] = {
        {"", "", 0},
        {"no braces at all", "", 0},
        {"{  GUMPPIC 1 2 300  }", "1@1,2", 0},
        {"{tilepic 3 4 5}", "2@3,4", 0},
        {"{resizepic 0 0 3000 40 30}", "3@0,0", 0},
        {"{text 5 6 0 1}", "4@5,6 'name'", 0},
        {"{croppedtext 1 1 30 18 0 0}", "9@1,1 'hi'", 0},
        {"{textentry 1 1 30 18 0 9 1}", "8@1,1 v9 'name'", 0},
        {"{button 1 2 100 101 1 0 7}", "5@1,2 v7 f1", 0},
        {"{button 1 2 100 101 0 3 0}", "5@1,2 f2", 0},
        {"{checkbox 0 0 110 111 1 44}", "6@0,0 v44 s1", 0},
        {"{radio 0 0 120 121 0 45}", "7@0,0 v45", 0},
        {"{htmlgump 0 0 50 40 0 1 1}", "10@0,0 'hi'", 0},
        {"{page 2}{gumppic 0 0 1}{page 0}{gumppic 1 1 1}", "1@0,0 p2 1@1,1", 0},
        {"{group 1}{gumppic 0 0 1}{group 2}{gumppic 1 1 1}{group 0}{gumppic 2 2 1}",
         "0@0,0 g1 [1@0,0 0@0,0 g2 [1@1,1 0@0,0 g0]] 1@2,2", 0},
        // Bad numbers, missing arguments, lines past the list.
        {"{text 0 0 5 3}", "", 1},
        {"{text 0 0 5 -1}", "", 1},
        {"{textentry 0 0 30 18 0 9 5}", "8@0,0 v9", 1},
        {"{gumppic 0 0}", "", 1},
        {"{gumppic 0 0 70000}", "", 1},
        {"{gumppic 0 99999 1}", "", 1},
        {"{gumppic 0 0 x1}", "", 1},
        {"{gumppic 0 0 99999999999}", "", 1},
        {"{resizepic 0 0 3000 2000 2000}", "", 1},
        {"{croppedtext 0 0 -5 18 0 0}", "", 1},
        {"{page 300}{gumppic 0 0 1}", "1@0,0", 1},
        {"{page}", "", 1},
        {"{frobnicate 1 2}{gumppic 0 0 1}", "1@0,0", 1},
        // Cut short: an unclosed brace makes a command of the rest.
        {"{gumppic 0 0 1}{gumppic 4 4 1", "1@0,0 1@4,4", 0},
        {"{gumppic 0 0 1}{butt", "1@0,0", 1},
        // Elements of a group no element has are not made.
        {"{group 5}{gumppic 0 0 1}", "0@0,0 g5 [1@0,0]", 0},
    };
    for (const LayoutCase& c : cases) {
        // A new capture for each row, so the warnings of one layout are not counted for the next.
        kstest::ReportCapture reports;
        const GumpLayout l = gumplayout::Parse(c.layout, static_cast<int>(std::strlen(c.layout)), lines, TenByTen());
        EXPECT_EQ(Describe(l.elements), c.tree) << c.layout;
        EXPECT_EQ(l.droppedCommands, c.dropped) << c.layout;
        EXPECT_EQ(reports.count(KSReport::Warning, "GenericGump:"), c.dropped) << c.layout << reports.all();
    }
}

TEST(GumpLayout, FlagsLimitsAndTheEndOfTheBuffer)
{
    // The commands take 8, 9 and 11 characters, and the length 29 also covers the literal's
    // closing 0 byte. The upper-case NOCLOSE shows that command names match in either case.
    const GumpLayout flags = gumplayout::Parse("{nomove}{NOCLOSE}{nodispose}", 29, {}, TenByTen());
    EXPECT_FALSE(flags.movable);
    EXPECT_FALSE(flags.rightClickCloses);
    EXPECT_FALSE(flags.closesWithAll);

    // The parser stops at the given length even without a 0 byte.
    const char raw[] = {'{', 'g', 'u', 'm', 'p', 'p', 'i', 'c', ' ', '1', ' ', '1', ' ', '1', '}', '{', 'x'};
    // 15 is the length up to and including the first closing brace, so the "{x" behind it lies
    // outside the layout.
    EXPECT_EQ(Describe(gumplayout::Parse(raw, 15, {}, TenByTen()).elements), "1@1,1");

    // Stays in place for the three oversized layouts below, so the last check counts their
    // warnings together.
    kstest::ReportCapture reports;
    std::string many;
    for (int i = 0; i < 2100; ++i)
        many += "{gumppic 0 0 1}";
    const GumpLayout capped = gumplayout::Parse(many.c_str(), static_cast<int>(many.size()), {}, TenByTen());
    // The 2100 commands are well formed; what stops the count is the limit alone.
    EXPECT_EQ(capped.elementCount, gumplayout::kMaxElements);

    std::string deep;
    // Each group opens inside the one before, which would give a chain of 40 levels without a
    // limit.
    for (int g = 1; g <= 40; ++g)
        deep += "{group " + std::to_string(g) + "}";
    deep += "{gumppic 0 0 1}";
    const GumpLayout nested = gumplayout::Parse(deep.c_str(), static_cast<int>(deep.size()), {}, TenByTen());
    int depth = 0;
    // Follows the last child of each level, since the next group is added behind whatever its
    // parent already holds.
    for (const GenericGumpElement* e = nested.elements.empty() ? nullptr : nested.elements[0].get(); e;
         e = e->children.empty() ? nullptr : e->children.back().get())
        ++depth;
    EXPECT_EQ(depth, gumplayout::kMaxGroupDepth);

    // A single command of more than 1100 characters has to disappear whole; cutting it short could
    // leave a valid number and a wrong picture.
    const std::string longCommand = "{gumppic 0 0 " + std::string(1100, '1') + "}";
    EXPECT_TRUE(gumplayout::Parse(longCommand.c_str(), static_cast<int>(longCommand.size()), {}, TenByTen())
                    .elements.empty());
    // However many commands are refused, the log stays bounded and a bad layout cannot flood it.
    EXPECT_LE(reports.count(KSReport::Warning), gumplayout::kMaxLoggedProblems + 3);
}

// ---- the dialog as the player uses it ----

constexpr uint32_t kSerial = 0x01020304;
// Both ids are made of different bytes, so a swapped byte order or two swapped fields would show
// in the reply.
constexpr uint32_t kGumpId = 0x0A0B0C0D;
// Where the dialog opens. Tests add these to layout positions: an element at 10,30 is clicked at
// kGx + 12, kGy + 32, two pixels inside it.
constexpr int kGx = 40, kGy = 30;

// Opens dialogs through the registered packet handler and reads the answers from the send buffer
// of its own socket. The handlers, the socket pointer, the font and the prompt flags are global,
// so TearDown has to put them back for the next test.
class GenericGumpTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        std::map<char16_t, kstest::UniGlyph> glyphs;
        for (char16_t c = u'!'; c <= u'~'; ++c)
            glyphs[c] = kstest::UniBlock(3, 6, 0, 5);
        glyphs[u'_'] = kstest::UniBlock(4, 1, 0, 12);
        // The one glyph outside ASCII; the form test types this letter and expects it to be
        // accepted.
        glyphs[u'\u00e9'] = kstest::UniBlock(3, 8, 0, 3);
        unifont = kstest::UnifontFileBytes(glyphs);
        UnicodeSetFontBytes(0, unifont.data(), unifont.size());
        // Sizes matter to the tests: buttons are 20 by 10, checkboxes 10 by 10 and radio buttons 8
        // by 8, with one picture for each of the two states.
        AddArt(100, 20, 10, 0x001F);
        AddArt(101, 20, 10, 0x7C00);
        AddArt(110, 10, 10, kstest::FramedPixels(10, 10, 0x4210, 0x7FFF));
        AddArt(111, 10, 10, 0x03E0);
        AddArt(120, 8, 8, 0x5294);
        AddArt(121, 8, 8, 0x7FE0);
        // A resizable frame takes nine consecutive pictures. The fifth, the middle one, has its
        // own colour so that the golden pictures tell border from filling.
        for (int a = 0; a < 9; ++a)
            AddArt(3000 + a, 8, 8, a == 4 ? 0x6F7B : 0x4631);
        for (int a = 0; a < 9; ++a)
            AddArt(3100 + a, 8, 8, a == 4 ? 0x1CE7 : 0x3DEF);
        AddArt(250, 10, 10, 0x6318); // the scroll bar's arrows, thumb and track
        AddArt(251, 10, 10, 0x6318);
        AddArt(252, 10, 10, 0x6318);
        AddArt(253, 10, 10, 0x6318);
        AddArt(254, 10, 8, 0x3DEF);
        AddArt(256, 10, 10, 0x1084);
        UseArts();
        // The member that does the wiring is constructed before SetUp runs, so this call comes
        // later and wins.
        SetArtSource(&kstest::FakeArtCache::Lookup); // the wiring installed the data cache
        // Read before the registration below replaces it, or TearDown would restore the wrong
        // handler.
        saved = GetPacketHandler(0xB0);
        RegisterDialogPacketHandlers();
        CApp::pClientSock = &sock;
        ResetUnavailableReports();
    }
    void TearDown() override
    {
        // The socket is a member and goes away with the fixture, so the global pointer must not
        // outlive it.
        CApp::pClientSock = nullptr;
        // A prompt test that stops halfway would otherwise leave its prompt open for the next
        // test.
        CApp::promptActive = 0;
        CApp::promptUnicode = 0;
        for (uint8_t id : {0x7C, 0x9A, 0xC2, 0xA6, 0xAB, 0xB7, 0xB9, 0xBB})
            RegisterPacketHandler(id, nullptr);
        RegisterPacketHandler(0xB0, saved);
        ControlFixture::TearDown();
        UnicodeResetFontsForTesting();
    }
    // 0xB0 as a server sends it, through the registered handler.
    void Open(const std::string& layout, const Lines& lines, uint32_t serial = kSerial)
    {
        // Fields in wire order: serial, gump id, position, layout length and bytes, line count,
        // then each line with its own length. Lengths are 16 bits wide and count bytes for the
        // layout but UTF-16 units for the lines.
        kstest::ServerPacket p(0xB0);
        p.u32(serial).u32(kGumpId).u32(kGx).u32(kGy).u16(static_cast<uint32_t>(layout.size()));
        p.raw({layout.begin(), layout.end()});
        p.u16(static_cast<uint32_t>(lines.size()));
        for (const std::u16string& l : lines) {
            p.u16(static_cast<uint32_t>(l.size()));
            for (char16_t c : l)
                p.u16(c);
        }
        ReceivedPacket r = p.received();
        GetPacketHandler(0xB0)(r);
    }
    // The first server gump in the list, or null when none is open; tests also use it to see that
    // a dialog has closed.
    GenericGump* Open1()
    {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsGenericGump())
                return static_cast<GenericGump*>(g);
        return nullptr;
    }
    // A copy of the bytes queued so far, so it keeps its contents when more is sent or the count
    // is reset.
    std::vector<uint8_t> Sent() const { return {sock.m_sendBuf, sock.m_sendBuf + sock.m_sendCount}; }
    static uint32_t Long(const std::vector<uint8_t>& b, size_t at)
    {
        // Highest byte first, as 01 02 03 04 gives 0x01020304. The at() calls throw on a short
        // packet, which fails the test instead of reading past the end.
        return static_cast<uint32_t>(b.at(at) << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3));
    }
    static uint16_t Short(const std::vector<uint8_t>& b, size_t at)
    {
        return static_cast<uint16_t>(b.at(at) << 8 | b.at(at + 1));
    }

    kstest::WiredProgram wired;
    std::vector<uint8_t> unifont;
    CClientSock sock;
    PacketHandler saved = nullptr;
};

const char* const kForm = "{resizepic 0 0 3000 120 80}"
                          "{text 10 6 0 0}"
                          "{checkbox 10 30 110 111 0 21}"
                          "{checkbox 30 30 110 111 1 22}"
                          "{textentry 10 50 60 16 0 5 1}"
                          "{button 90 60 100 101 1 0 9}";

TEST_F(GenericGumpTest, APlayerTicksTypesAndPressesAndTheReplyCarriesItAll)
{
    Open(kForm, {u"Name?", u"Bo"});
    GenericGump* g = Open1();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->x, kGx);
    EXPECT_EQ(g->width, 120);
    EXPECT_EQ(g->height, 80);

    Click(kGx + 12, kGy + 32); // ticks switch 21
    Click(kGx + 32, kGy + 32); // unticks switch 22
    Click(kGx + 12, kGy + 52); // the entry takes the keys
    EXPECT_EQ(CGumpManager::GetFocusGump(), g);
    // The entry starts as "Bo". Backspace takes the z away again, and the accented letter makes it
    // four characters.
    Type("bz");
    Char(8);
    Type("\xc3\xa9"); // an accented letter the font has
    Char(13);        // Enter ends typing
    EXPECT_EQ(g->FocusedEntry(), nullptr);
    // Ticking, typing and Enter change only the dialog; nothing goes to the server before the
    // button is used.
    EXPECT_TRUE(Sent().empty());

    Press(kGx + 95, kGy + 65);
    // The press alone must not answer. After the release the pointer is good only for IsLive, as
    // the dialog is gone.
    EXPECT_TRUE(CGumpManager::IsLive(g));
    Release(kGx + 95, kGy + 65);
    EXPECT_FALSE(CGumpManager::IsLive(g));

    const std::vector<uint8_t> b = Sent();
    ASSERT_GE(b.size(), 19u);
    EXPECT_EQ(b[0], 0xB1);
    EXPECT_EQ(Short(b, 1), b.size());
    EXPECT_EQ(Long(b, 3), kSerial);
    EXPECT_EQ(Long(b, 7), kGumpId);
    EXPECT_EQ(Long(b, 11), 9u);
    EXPECT_EQ(Long(b, 15), 1u); // one switch ticked
    EXPECT_EQ(Long(b, 19), 21u);
    EXPECT_EQ(Long(b, 23), 1u); // one entry
    EXPECT_EQ(Short(b, 27), 5);
    EXPECT_EQ(Short(b, 29), 4);
    EXPECT_EQ(Short(b, 31), u'B');
    EXPECT_EQ(Short(b, 33), u'o');
    EXPECT_EQ(Short(b, 35), u'b');
    EXPECT_EQ(Short(b, 37), 0x00E9);
    // 3 bytes of command and length, 12 of ids and button, 4 + 4 for the switches, 4 for the entry
    // count, 2 + 2 + 8 for the entry: 39.
    EXPECT_EQ(b.size(), 39u);
}

TEST_F(GenericGumpTest, AButtonActsOnlyWhenPressAndReleaseFallOnIt)
{
    // The picture sits below the button, so a release at 5,25 is still on the dialog but off the
    // button.
    Open("{button 0 0 100 101 1 0 3}{gumppic 0 20 110}", {});
    GenericGump* g = Open1();
    Press(kGx + 5, kGy + 5);
    MoveTo(kGx + 5, kGy + 25);
    Release(kGx + 5, kGy + 25);
    EXPECT_TRUE(CGumpManager::IsLive(g));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(g->x, kGx); // a press on a button does not drag the dialog

    // A press on a picture drags it.
    Press(kGx + 5, kGy + 25);
    MoveTo(kGx + 15, kGy + 35);
    Release(kGx + 15, kGy + 35);
    EXPECT_EQ(g->x, kGx + 10);
    EXPECT_EQ(g->y, kGy + 10);
}

TEST_F(GenericGumpTest, RadioButtonsArePagesAndRightClicksFollowTheLayout)
{
    Open("{noclose}{radio 0 0 120 121 1 1}{radio 10 0 120 121 0 2}"
         "{button 0 20 100 101 0 2 0}{page 2}{checkbox 0 40 110 111 1 7}",
         {});
    GenericGump* g = Open1();
    EXPECT_EQ(g->height, 30); // page 2 is not part of the size
    // Ticks radio 2, which clears radio 1: the reply at the end lists 2 and not 1.
    Click(kGx + 12, kGy + 2);
    Click(kGx + 12, kGy + 2); // a ticked radio stays ticked
    Click(kGx + 5, kGy + 45); // nothing on page 1 there
    Click(kGx + 5, kGy + 25); // the page button
    EXPECT_EQ(g->currentPage, 2);
    // The button ends at 20 + 10 = 30, and the checkbox of page 2 at 40 + 10 = 50, so the dialog
    // grows with the page.
    EXPECT_EQ(g->height, 50);
    Click(kGx + 5, kGy + 45); // unticks switch 7
    Click(kGx + 5, kGy + 45); // ticks it again

    MouseManager::OnRButtonDown(kGx + 5, kGy + 5);
    MouseManager::OnRButtonUp(kGx + 5, kGy + 5);
    EXPECT_TRUE(CGumpManager::IsLive(g)); // "noclose"
    EXPECT_TRUE(Sent().empty());

    // The server closes it with a button of its choosing.
    CGumpManager::CloseGenericGumpById(kGumpId + 1, 4);
    EXPECT_TRUE(CGumpManager::IsLive(g));
    CGumpManager::CloseGenericGumpById(kGumpId, 4);
    EXPECT_FALSE(CGumpManager::IsLive(g));
    const std::vector<uint8_t> b = Sent();
    // 15 bytes up to the button, 4 for the count, 2 switches of 4 bytes and 4 for the entry count.
    // Switches on page 0 and page 2 are both reported.
    ASSERT_EQ(b.size(), 31u);
    EXPECT_EQ(Long(b, 11), 4u);
    EXPECT_EQ(Long(b, 15), 2u);
    EXPECT_EQ(Long(b, 19), 2u);
    EXPECT_EQ(Long(b, 23), 7u);
    EXPECT_EQ(Long(b, 27), 0u);
}

TEST_F(GenericGumpTest, ARightClickAnswersZeroAndSerialZeroAnswersNothing)
{
    Open("{gumppic 0 0 110}", {});
    MouseManager::OnRButtonDown(kGx + 5, kGy + 5);
    MouseManager::OnRButtonUp(kGx + 5, kGy + 5);
    EXPECT_EQ(Open1(), nullptr);
    const std::vector<uint8_t> b = Sent();
    // Both counts are written even when nothing is ticked or typed: 15 + 4 + 4.
    ASSERT_EQ(b.size(), 23u);
    EXPECT_EQ(Long(b, 11), 0u);

    // Empties the buffer, so whatever the second dialog sent would be seen on its own.
    sock.m_sendCount = 0;
    Open("{button 0 0 100 101 1 0 3}", {}, 0);
    Click(kGx + 5, kGy + 5);
    EXPECT_EQ(Open1(), nullptr);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GenericGumpTest, AnEntryStopsAt239CharactersAndTheReplyNeverCarriesMore)
{
    Open("{textentry 0 0 100 16 0 1 0}{button 0 30 100 101 1 0 1}", {std::u16string(300, u'x')});
    Click(kGx + 5, kGy + 5);
    // The entry already holds 239 characters, so the y is refused. Backspace then removes an x and
    // the z takes the last place, index 238. Had the y gone in, the z would have fallen past the
    // limit.
    Type("y");
    Char(8);
    Type("z");
    Click(kGx + 5, kGy + 35);
    const std::vector<uint8_t> b = Sent();
    // With no switches the entry count is at 19, the entry id at 23, its length at 25 and its text
    // from 27.
    ASSERT_EQ(Short(b, 25), 239);
    EXPECT_EQ(Short(b, 27 + 2 * 238), u'z');
    EXPECT_EQ(b.size(), 27u + 2 * 239);
}

TEST_F(GenericGumpTest, PacketsShorterThanTheirFieldsOpenNothing)
{
    kstest::ReportCapture reports;
    kstest::ServerPacket cut(0xB0);
    // Promises 500 bytes of layout and carries two.
    cut.u32(kSerial).u32(kGumpId).u32(0).u32(0).u16(500).raw({'{', 'g'});
    ReceivedPacket r = cut.received();
    GetPacketHandler(0xB0)(r);
    kstest::ServerPacket lines(0xB0);
    // An empty layout and three promised lines, the first claiming 50 characters and carrying one.
    lines.u32(kSerial).u32(kGumpId).u32(0).u32(0).u16(0).u16(3).u16(50).u16('a');
    ReceivedPacket r2 = lines.received();
    GetPacketHandler(0xB0)(r2);
    EXPECT_EQ(Open1(), nullptr);
    EXPECT_EQ(reports.count(KSReport::Warning, "shorter than its fields"), 2);
}

TEST_F(GenericGumpTest, AHugeLayoutIsDrawnOnlyUpToItsPixelBudget)
{
    EndBoundRuns(); // each bound's first crossing is the one reported
    kstest::ReportCapture reports;
    std::string layout;
    for (int i = 0; i < 1500; ++i)
        layout += "{croppedtext 0 0 2040 2040 0 0}";
    Open(layout, {std::u16string(5000, u'w')});
    GenericGump* g = Open1();
    ASSERT_NE(g, nullptr);
    // The budget limits drawing, not the tree: all the elements are still made.
    EXPECT_EQ(g->Elements().size(), 1500u);
    EXPECT_EQ(reports.count(KSReport::Warning, "the rest is not drawn"), 1);
    EXPECT_LE(g->width, 2048);

    // The second half counts the warnings of the HTML boxes alone.
    reports.clear();
    std::string boxes;
    for (int i = 0; i < 40; ++i)
        boxes += "{htmlgump 0 0 2048 2048 0 0 0}";
    Open(boxes, {u"x"});
    EXPECT_EQ(reports.count(KSReport::Warning, "the rest are not made"), 1);
}

TEST_F(GenericGumpTest, TheFormLooksAsTheServerDescribedIt)
{
    Open(std::string(kForm) + "{croppedtext 10 18 40 14 0 2}{radio 60 30 120 121 1 3}",
         {u"Name?", u"Bo", u"A text too long to fit"});
    GenericGump* g = Open1();
    // Gives the entry the keyboard, so the golden picture shows the form while it is being filled
    // in.
    Click(kGx + 12, kGy + 52);
    EXPECT_TRUE(kstest::MatchesGolden("server_gump_form", g->CurrentBitmap()));
}

TEST_F(GenericGumpTest, AnHtmlBoxShowsTheServersTextInItsFrame)
{
    Open("{resizepic 0 0 3100 120 90}{text 8 4 901 0}{htmlgump 8 22 104 46 1 1 1}"
         "{htmlgump 8 68 100 18 2 0 0}{button 96 4 100 101 1 0 1}",
         {u"Title", u"<b>Bold</b> and <u>plain</u><br><center>mid</center>", u"<basefont color=#ffff00>gold"});
    GenericGump* g = Open1();
    ASSERT_NE(g, nullptr);
    DrawFrame();
    std::vector<uint16_t> shot;
    // Read from the screen after a full frame, row by row, in the order the 120 by 90 golden
    // picture is compared.
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            shot.push_back(Screen(kGx + x, kGy + y));
    EXPECT_TRUE(kstest::MatchesGolden("server_gump_html", shot.data(), 120, 90));
}

TEST_F(GenericGumpTest, HtmlBoxesFollowThePageAndTheirLinksReachNoShell)
{
    kstest::ReportCapture reports;
    Open("{page 1}{button 0 0 100 101 0 2 0}{page 2}{htmlgump 0 20 100 40 0 0 0}",
         {u"<a href=\"http://example.invalid/;rm -rf\">link</a>"});
    GenericGump* g = Open1();
    ASSERT_EQ(g->Elements().size(), 2u);
    // The page commands make no elements, so the button is 0 and the box 1. The box exists from
    // the start and is merely hidden until its page is shown.
    HTMLBox* box = g->Elements()[1]->box;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->visible, 0);
    Click(kGx + 5, kGy + 5);
    EXPECT_EQ(box->visible, 1);
    DrawFrame();
    // Takes the place of the real browser, so the test can tell whether one would have been
    // started.
    kstest::FakeBrowser browser;
    Click(kGx + 3, kGy + 25); // the link: refused whole, never split at the space
    EXPECT_EQ(reports.count(KSReport::Warning, "OpenUrlInBrowser: refused an address"), 1);
    EXPECT_FALSE(browser.Ran());
    EXPECT_TRUE(CGumpManager::IsLive(g));
}

// ---- text prompts answered through the input line ----

class PromptTest : public GenericGumpTest {};

TEST_F(PromptTest, APromptIsAnsweredByTheNextLineInEightBitAndInUnicode)
{
    // Both packets run through the same steps; they differ in the extra language field and in how
    // the text is encoded.
    for (const bool unicode : {false, true}) {
        // The socket is shared by both rounds, so the first answer must not be read as the second.
        sock.m_sendCount = 0;
        kstest::ServerPacket p(unicode ? 0xC2 : 0x9A);
        p.u32(0x11).u32(0x22).u32(0);
        if (unicode)
            p.u32(0).u16(u'?');
        else
            p.text("Say?");
        ReceivedPacket r = p.received();
        GetPacketHandler(p.bytes()[0])(r);
        ASSERT_EQ(CApp::promptActive, 1);
        CApp::inGame = 1;
        auto* line = new CInputWindow;
        Type("ok");
        Char(13);
        delete line;
        // A global flag, set just for the typing and cleared by hand.
        CApp::inGame = 0;
        EXPECT_EQ(CApp::promptActive, 0);
        const std::vector<uint8_t> b = Sent();
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(b[0], unicode ? 0xC2 : 0x9A);
        EXPECT_EQ(Long(b, 3), 0x11u);
        EXPECT_EQ(Long(b, 7), 0x22u);
        EXPECT_EQ(Long(b, 11), 1u);
        if (unicode) {
            // 15 bytes, 4 of language and 2 per character, with no closing 0. The text has its low
            // byte first, unlike the numbers before it.
            ASSERT_EQ(b.size(), 23u);
            EXPECT_EQ(b[19], 'o');
            EXPECT_EQ(b[20], 0);
            EXPECT_EQ(b[21], 'k');
        } else {
            ASSERT_EQ(b.size(), 18u);
            // The explicit length 3 keeps the closing 0 byte in the expected string.
            EXPECT_EQ(std::string(b.begin() + 15, b.end()), std::string("ok\0", 3));
        }
    }
}

TEST_F(PromptTest, EscapeCancelsThePromptWithTypeZero)
{
    kstest::ServerPacket p(0x9A);
    p.u32(0x11).u32(0x22).u32(0).text("Say?");
    ReceivedPacket r = p.received();
    GetPacketHandler(0x9A)(r);
    CApp::inGame = 1;
    auto* line = new CInputWindow;
    Char(27);
    delete line;
    CApp::inGame = 0;
    EXPECT_EQ(CApp::promptActive, 0);
    const std::vector<uint8_t> b = Sent();
    // A cancelled prompt still sends an answer: 15 bytes with type 0, then an empty text that is
    // just its 0 byte.
    ASSERT_EQ(b.size(), 16u);
    EXPECT_EQ(Long(b, 11), 0u);
    EXPECT_EQ(b[15], 0);
}

} // namespace
