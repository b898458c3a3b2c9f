// Server questions as the player answers them: menus (0x7C), text queries
// (0xAB) and tips (0xA6) arrive through the handlers the client registers,
// the player clicks and types through the gump manager, and the answers'
// bytes are checked.
#include "session/desktop.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "gumps/toggle.h"
#include "wire/clientsock.h"
#include "net/dialogpackets.h"
#include "net/gumppackets.h"
#include "wire/receive.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "render/unifont.h"
#include "support/control_fixture.h"
#include "support/golden.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "support/net_app.h"
#include "support/temp_dir.h"
#include "core/config.h"
#include "core/configfiles.h"
#include "files/filemgr.h"
#include "support/wired_program.h"
#include "windows/servermenus.h"
#include "windows/tips.h"
#include "core/app.h"

#include "os/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <string>
#include <vector>

namespace {

// Stands in for the server and the player. Feed hands a packet to its registered handler, the base
// fixture's clicks and keys drive the window that opens, and the answer collects in sock, where
// Sent reads it. Answers add up in that buffer, so a test that checks a second one sets
// m_sendCount to 0 first.
class ServerMenusTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        for (int a = 0; a < 9; ++a)
            AddArt(5100 + a, 10, 10, 0x4210);
        AddArt(5002, 12, 12, 0x0010);
        AddArt(5003, 12, 12, 0x03E0);
        // The colour is derived from the art number, so neighbouring pieces differ in a picture:
        // 5200 is 0x1450 and gets 0x2450.
        for (int a : {5200, 5201, 5042, 5043})
            AddArt(a, 40, 20, static_cast<uint16_t>(0x1000 + a));
        AddArt(CStringQueryGump::kArt, 300, 230, 0x2108);
        // Arts 1141 to 1143 are 180 by 20, the remaining six 30 by 16.
        for (int a = 1141; a <= 1149; ++a)
            AddArt(a, a <= 1143 ? 180 : 30, a <= 1143 ? 20 : 16, static_cast<uint16_t>(0x0800 + a));
        AddArt(CObjPickerGump::kArt, 290, 130, 0x2108);
        AddArt(CTipsGump::kArt, 270, 60, 0x5294);
        AddArt(CTipsGump::kArt + 1, 250, 40, 0x4A52); // the parchment's middle and bottom pieces
        AddArt(CTipsGump::kArt + 2, 250, 40, 0x4631);
        AddArt(CTipsGump::kArt + 3, 270, 40, 0x5294);
        for (int a : {2093, 2094, 2095, 2084, 2085, 2091, 2506, 2507, 2514, 2515, 31})
            AddArt(a, 12, 12, static_cast<uint16_t>(0x0100 + a));
        for (int a : {2508, 2509})
            AddArt(a, 20, 14, static_cast<uint16_t>(0x0100 + a));
        AddArt(2510, 10, 10, 0x0421);
        AddArt(2511, 10, 10, 0x7FFF);
        // Comes after the AddArt calls; a test that adds art of its own calls it again.
        UseArts();
        SetArtSource(&kstest::FakeArtCache::Lookup);
        RegisterDialogPacketHandlers();
        // Answers leave through this pointer. The socket is a member of the fixture, so TearDown
        // clears the pointer before the socket is destroyed.
        CApp::pClientSock = &sock;
        CApp::showTips = 1;
        // -1 is below every number the tests send, so the first notice counts as new unless a test
        // sets another value.
        CApp::lastTip = CApp::currentVer = -1;
    }
    void TearDown() override
    {
        // Windows a test left open go first, while the socket and the art are still in place. The
        // head is read again after each delete because the gump removes itself from the list.
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        CApp::pClientSock = nullptr;
        // The handler table outlives the fixture, so its entries are emptied here, including 0x8B
        // and 0x24, which the sign and picture test uses.
        for (uint8_t id : {0x7C, 0x9A, 0xC2, 0xA6, 0xAB, 0xB0, 0xB7, 0xB9, 0xBB, 0x8B, 0x90, 0x56, 0x24, 0x88})
            RegisterPacketHandler(id, nullptr);
        ControlFixture::TearDown();
        // These are statics of CApp: without the reset, a test that ticks "don't show again" would
        // leave tips switched off for the next one.
        CApp::showTips = 1;
        CApp::lastTip = CApp::currentVer = -1;
    }
    // The packet's first byte is its id and picks the handler, so a missing registration shows up
    // in the tests as well.
    void Feed(const kstest::ServerPacket& p)
    {
        ReceivedPacket r = p.received();
        GetPacketHandler(p.bytes()[0])(r);
    }
    // Builds a menu with serial 0x4455, id 7 and the title "Pick!"; serial and id come back in the
    // 0x7D answer as 0, 0, 0x44, 0x55, 0, 7. An entry with art 0 is plain text. One with art also
    // carries 33, which the picture menu returns in its answer's last two bytes.
    static kstest::ServerPacket Menu(std::vector<std::pair<uint16_t, std::string>> entries)
    {
        kstest::ServerPacket p(0x7C);
        p.u32(0x4455).u16(7).u8(5).raw({'P', 'i', 'c', 'k', '!'}).u8(static_cast<uint32_t>(entries.size()));
        for (auto& [art, text] : entries) {
            p.u16(art).u16(art ? 33 : 0).u8(static_cast<uint32_t>(text.size()));
            p.raw({text.begin(), text.end()});
        }
        return p;
    }
    // Returns the first window of type T from the head of the list, or null. The pointer is dead
    // once the window closes, so tests check IsLive or call Find again.
    template <typename T>
    T* Find()
    {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (auto* t = dynamic_cast<T*>(g))
                return t;
        return nullptr;
    }
    // Copies only the first m_sendCount bytes, so setting that count to 0 is enough to empty the
    // result.
    std::vector<uint8_t> Sent() const { return {sock.m_sendBuf, sock.m_sendBuf + sock.m_sendCount}; }
    // A notice of 60 lines, at 20,20.
    CTipsGump* OpenSixtyLineNotice();

    kstest::WiredProgram wired;
    CClientSock sock;
};

TEST_F(ServerMenusTest, ATextMenuNeedsAChoiceAndAnswersWithIt)
{
    Feed(Menu({{0, "Red"}, {0x0EED, "Blue"}, {0, "Green"}}));
    auto* menu = Find<CStringPickerGump>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CGumpManager::GetModalGump(), menu);
    ASSERT_EQ(menu->boxes.size(), 3u);
    // Five pixels inside the accept button, whose place is counted up from the window's bottom
    // edge.
    const int ax = menu->x + 160 + 5, ay = menu->y + menu->height - 44 + 5;
    Click(ax, ay); // accept with nothing ticked
    EXPECT_TRUE(CGumpManager::IsLive(menu));
    EXPECT_TRUE(Sent().empty());
    CGump* message = CGumpManager::GetModalGump(); // "Must choose one to continue."
    ASSERT_NE(message, menu);
    ASSERT_TRUE(message && message->IsWaitingGump());
    delete message;
    // The message had taken over as the modal window. Since the test deletes it directly, it also
    // hands the modal role back, so that the next clicks reach the menu.
    CGumpManager::modalGump = menu;

    // A box's y is relative to the menu, so the menu's own y is added to get a screen position.
    Click(menu->x + 25, menu->boxes[0]->y + menu->y + 3);
    Click(menu->x + 25, menu->boxes[1]->y + menu->y + 3); // the boxes act as radio buttons
    EXPECT_EQ(menu->boxes[0]->checked, 0);
    Click(ax, ay);
    EXPECT_FALSE(CGumpManager::IsLive(menu));
    EXPECT_EQ(CGumpManager::GetModalGump(), nullptr);
    // The choice counts from one, so the second entry is 2, followed by its art 0x0EED. The last
    // two bytes stay 0 here although the entry was sent with 33.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x7D, 0, 0, 0x44, 0x55, 0, 7, 0, 2, 0x0E, 0xED, 0, 0}));
}

// A press on the text menu's frame, away from its boxes and buttons, holds
// the mouse only until its release: the boxes and the accept button answer
// after it.
TEST_F(ServerMenusTest, APressOnTheTextMenusFrameLeavesItsBoxesAndButtonsAnswering)
{
    Feed(Menu({{0, "Red"}, {0x0EED, "Blue"}}));
    auto* menu = Find<CStringPickerGump>();
    ASSERT_NE(menu, nullptr);
    const int fx = menu->x + 380, fy = menu->y + 8; // the frame's right edge, by the title
    // The point must hit the menu itself. If a child lay there, the presses below would not test
    // the frame at all.
    ASSERT_EQ(CGumpManager::GetGumpAt(fx, fy, nullptr, 1), menu);
    Click(fx, fy);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    Press(fx, fy);
    MoveTo(fx - 30, fy + 5); // a press moved before its release, too
    Release(fx - 30, fy + 5);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    // Positions are worked out from the menu again, so it does not matter whether the drag above
    // moved it.
    Click(menu->x + 25, menu->boxes[1]->y + menu->y + 3);
    EXPECT_EQ(menu->boxes[1]->checked, 1);
    Click(menu->x + 160 + 5, menu->y + menu->height - 44 + 5);
    EXPECT_FALSE(CGumpManager::IsLive(menu));
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x7D, 0, 0, 0x44, 0x55, 0, 7, 0, 2, 0x0E, 0xED, 0, 0}));
}

TEST_F(ServerMenusTest, MenusCancelledAnswerZero)
{
    Feed(Menu({{0, "Red"}}));
    auto* menu = Find<CStringPickerGump>();
    ASSERT_NE(menu, nullptr);
    // A right press and release on the window cancels it: the answer keeps serial and id, with
    // zeros for choice and art.
    MouseManager::OnRButtonDown(menu->x + 5, menu->y + 5);
    MouseManager::OnRButtonUp(menu->x + 5, menu->y + 5);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x7D, 0, 0, 0x44, 0x55, 0, 7, 0, 0, 0, 0, 0, 0}));

    // Empties the send buffer; otherwise the first menu's answer would stand in front of the
    // second's.
    sock.m_sendCount = 0;
    Feed(Menu({{0x0E75, "bag"}, {0x0E76, "box"}}));
    auto* objects = Find<CObjPickerGump>();
    ASSERT_NE(objects, nullptr);
    MouseManager::OnRButtonDown(objects->x + 5, objects->y + 5);
    MouseManager::OnRButtonUp(objects->x + 5, objects->y + 5);
    EXPECT_EQ(Find<CObjPickerGump>(), nullptr);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x7D, 0, 0, 0x44, 0x55, 0, 7, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ServerMenusTest, ADoubleClickOnAPictureChoosesIt)
{
    Feed(Menu({{0x0E75, "bag"}, {0x0E76, "box"}}));
    auto* objects = Find<CObjPickerGump>();
    ASSERT_NE(objects, nullptr);
    // In the world the pointer comes over it showing another cursor (the
    // world view's target cursor): over the picker it is the normal arrow.
    CApp::inGame = 1;
    MouseManager::SetCursorKind(MouseManager::kTarget);
    ASSERT_EQ(MouseManager::GetCursorKind(), MouseManager::kTarget);
    MoveTo(objects->x + 40 + 50, objects->y + 60); // the second picture (44 wide without art)
    EXPECT_EQ(MouseManager::GetCursorKind(), MouseManager::kNormal);
    CApp::inGame = 0;
    // The hovered index counts from zero while the answer counts from one: the same picture is 1
    // here and 2 in the bytes at the end.
    EXPECT_EQ(objects->hovered, 1);
    EXPECT_EQ(std::string(objects->nameField->Text()), "box");
    {
        // The fake clock lives only inside this block; the double click after it runs without it.
        os::FakeClock clock{1000};
        // On the second picture, wherever the window is.
        const auto px = [&] { return objects->x + 90; };
        const auto py = [&] { return objects->y + 60; };
        // Gestures that come close to a double click. Each must leave the picker open and send
        // nothing.
        const std::pair<const char*, std::function<void()>> nonChoices[] = {
            {"two clicks the double-click time apart",
             [&] {
                 Click(px(), py());
                 clock.advance(600);
                 Tick();
                 Click(px(), py());
             }},
            {"a second press dragged off its point moves the window",
             [&] {
                 Click(px(), py());
                 Press(px(), py());
                 MoveTo(px() + 6, py());
                 // px() is evaluated again here: if the drag moved the window 6 to the right, this
                 // is the point where the pointer already stands.
                 Release(px(), py());
             }},
        };
        for (const auto& [name, gesture] : nonChoices) {
            gesture();
            // An assert and not an expect, because the next gesture reads objects and would use a
            // deleted window if this one had closed it.
            ASSERT_EQ(Find<CObjPickerGump>(), objects) << name;
            EXPECT_TRUE(Sent().empty()) << name;
            // Lets the double-click time run out, so the last click of one gesture cannot pair
            // with the first click of the next.
            clock.advance(600);
            Tick();
        }
    }
    Click(objects->x + 90, objects->y + 60);
    Click(objects->x + 90, objects->y + 60);
    EXPECT_EQ(Find<CObjPickerGump>(), nullptr);
    // Choice 2, its art 0x0E76, then the 33 that Menu sent with the entry.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x7D, 0, 0, 0x44, 0x55, 0, 7, 0, 2, 0x0E, 0x76, 0, 33}));
}

TEST_F(ServerMenusTest, PickerPicturesAreConvertedTo565)
{
    kstest::IndexedFiles items;
    // Pure red and pure green in 5-5-5. A skipped conversion would show: 0x7C00 read as 5-6-5 is
    // red 15 with green 32, not full red.
    std::vector<uint16_t> bag(20 * 24, 0x7C00), box(30 * 24, 0x03E0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 6; ++x)
            bag[static_cast<size_t>(y * 20 + x)] = 0; // a gap shows the strip's fill
    // Item art starts 0x4000 entries into the index, so item 0x0E75 is entry 0x4E75.
    items.set(0x4000 + 0x0E75, kstest::ItemArtFromPixels(20, 24, bag));
    items.set(0x4000 + 0x0E76, kstest::ItemArtFromPixels(30, 24, box));
    items.reserveEntries(0x10000);
    cache.setPair(kArtIndexFile, kArtDataFile, items);
    // Must be set before the menu arrives: the test reads the picker's bitmap straight after Feed,
    // with no frame drawn in between.
    GraphicManager::use565 = 1;
    // Built by hand because it differs from Menu, which sends 33 after each art that is not 0;
    // here that field is 0 for both pictures.
    kstest::ServerPacket menu(0x7C);
    menu.u32(0x4455).u16(7).u8(5).raw({'P', 'i', 'c', 'k', '!'}).u8(2);
    menu.u16(0x0E75).u16(0).u8(3).raw({'b', 'a', 'g'});
    menu.u16(0x0E76).u16(0).u8(3).raw({'b', 'o', 'x'});
    Feed(menu);
    auto* picker = Find<CObjPickerGump>();
    ASSERT_NE(picker, nullptr);
    const WindowBitmap* bmp = picker->frames[0].pBMP;
    const uint16_t* px = WindowBitmapPixels(bmp);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * bmp->width + x]; };
    // Pictures are centred in the strip's height: in a strip 60 high, one of 24 starts (60 - 24) /
    // 2 = 18 below its top.
    const int top = picker->strip.top + (picker->strip.bottom - picker->strip.top - 24) / 2;
    EXPECT_EQ(at(picker->strip.left + 2, top + 2), 0x0841) << "the fill, already 5-6-5";
    // Columns 0 to 5 of the bag are the gap and 6 to 19 its red, so 10 is red; the box follows
    // from column 20, so 25 is green.
    EXPECT_EQ(at(picker->strip.left + 10, top + 2), To565(0x7C00));
    EXPECT_EQ(at(picker->strip.left + 25, top + 2), To565(0x03E0));
    EXPECT_TRUE(kstest::MatchesGolden565("objpicker_565", px, bmp->width, bmp->height));
    // The window goes before the flag is switched back, since its bitmap was made in 5-6-5.
    delete picker;
    GraphicManager::use565 = 0;
}

TEST_F(ServerMenusTest, ThePickerTitleStandsOnItsBaseLine)
{
    Feed(Menu({{0x0E75, "bag"}}));
    auto* picker = Find<CObjPickerGump>();
    ASSERT_NE(picker, nullptr);
    // The first row of the title's pixels, in the picker and drawn at y 18 alone.
    auto topRow = [](const uint16_t* px, int width, int rows, uint16_t background) {
        // Looks through columns 39 to 78, where the title starts, for the first row holding a
        // pixel that is not background, and gives -1 if there is none.
        for (int y = 0; y < rows; ++y)
            for (int x = 39; x < 39 + 40; ++x)
                if (px[static_cast<size_t>(y) * width + x] != background)
                    return y;
        return -1;
    };
    const WindowBitmap* bmp = picker->frames[0].pBMP;
    // A blank strip as wide as the picker, with 0 for background, where the picker's own art is
    // filled with 0x2108.
    std::vector<uint16_t> alone(static_cast<size_t>(bmp->width) * 47, 0);
    FontManager::DrawString(39, 18, 1, 902, "Pick!", Surface::Plain(alone.data(), bmp->width, 47),
                            Rect{0, 0, bmp->width, 47});
    int base = 0;
    FontManager::CalcInfo(1, "Pick!", nullptr, nullptr, &base);
    // Also rules out an empty pass: if neither bitmap showed a title, both rows would be -1, and
    // -1 cannot equal -1 plus a positive base.
    ASSERT_GT(base, 0);
    // The picker's text sits lower by the font's base. If the lone title first marks row 20 and
    // base is 9, the picker's must start at row 29.
    EXPECT_EQ(topRow(WindowBitmapPixels(bmp), bmp->width, 47, 0x2108), topRow(alone.data(), bmp->width, 47, 0) + base);
    delete picker;
}

TEST_F(ServerMenusTest, AMenuCutShortOpensNothing)
{
    kstest::ReportCapture reports;
    kstest::ServerPacket p(0x7C);
    // Announces a title of 40 bytes and supplies one, so the handler must give up before it makes
    // a window.
    p.u32(1).u16(2).u8(40).raw({'x'});
    Feed(p);
    EXPECT_EQ(CGumpManager::gumpList, nullptr);
    EXPECT_TRUE(reports.contains("shorter than its fields"));
}

// Builds a text query with serial 0x99 and id 3. The tests send style 1 for text and 2 for
// numbers, and the meaning of maximum goes with it: a value limit for numbers, not a count of
// characters.
kstest::ServerPacket Query(int cancel, int style, int maximum)
{
    kstest::ServerPacket p(0xAB);
    const std::string text = "Your name?";
    p.u32(0x99).u16(3).u16(static_cast<uint32_t>(text.size())).raw({text.begin(), text.end()});
    p.u8(static_cast<uint32_t>(cancel)).u8(static_cast<uint32_t>(style)).u32(static_cast<uint32_t>(maximum));
    p.u16(4).text("name");
    return p;
}

TEST_F(ServerMenusTest, ATextQueryIsAnsweredWithWhatWasTypedOrCancelled)
{
    Feed(Query(1, 1, 20));
    auto* q = Find<CStringQueryGump>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(CGumpManager::GetModalGump(), q);
    Type("hello");
    Char(13);
    EXPECT_FALSE(CGumpManager::IsLive(q));
    // The second and third bytes are the whole packet's length, 18. The 1 after the id means
    // accepted, and the text length 6 counts "hello" and its closing zero.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0xAC, 0, 18, 0, 0, 0, 0x99, 0, 3, 1, 0, 6, 'h', 'e', 'l', 'l', 'o', 0}));

    sock.m_sendCount = 0;
    Feed(Query(1, 1, 20));
    Type("x");
    // The window procedure turns Esc into Tab; the field hands Escape on as a key.
    Find<CStringQueryGump>()->field->HandleKey(27);
    EXPECT_EQ(Find<CStringQueryGump>(), nullptr);
    // A cancelled answer carries 0 in place of the 1 but still brings what was typed: "x" and its
    // zero are 2 bytes, 14 in all.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0xAC, 0, 14, 0, 0, 0, 0x99, 0, 3, 0, 0, 2, 'x', 0}));
}

TEST_F(ServerMenusTest, ANumberQueryWithoutCancelIgnoresEscape)
{
    Feed(Query(0, 2, 100));
    auto* q = Find<CStringQueryGump>();
    ASSERT_NE(q, nullptr);
    // The query was sent with cancel 0, so Escape must leave the window open and its field usable.
    q->field->HandleKey(27);
    EXPECT_TRUE(CGumpManager::IsLive(q));
    Type("42");
    Click(q->x + 161 + 5, q->y + 190 + 5); // the one OK button
    EXPECT_FALSE(CGumpManager::IsLive(q));
    // A number travels as its digits in text, here "42" and a zero, 3 bytes.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0xAC, 0, 15, 0, 0, 0, 0x99, 0, 3, 1, 0, 3, '4', '2', 0}));
}

TEST_F(ServerMenusTest, ANumberQueryTakesValuesUpToItsMaximumNotATextLength)
{
    Feed(Query(0, 2, 5000));
    auto* q = Find<CStringQueryGump>();
    ASSERT_NE(q, nullptr);
    // Four digits give 4999, which is within 5000. A fifth would make 49999, so it is refused and
    // the value stays as it was; it is not raised to the maximum.
    Type("49999");
    EXPECT_EQ(q->field->number, 4999) << "the last digit would pass 5000";
    Char(13);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0xAC, 0, 17, 0, 0, 0, 0x99, 0, 3, 1, 0, 5, '4', '9', '9', '9', 0}));
}

// Type 0 is a tip and 1 a notice; a carriage return in the text starts a new line.
kstest::ServerPacket Tip(int type, int number, const std::string& text)
{
    kstest::ServerPacket p(0xA6);
    p.u8(static_cast<uint32_t>(type)).u32(static_cast<uint32_t>(number)).u16(static_cast<uint32_t>(text.size()));
    p.raw({text.begin(), text.end()});
    return p;
}

TEST_F(ServerMenusTest, ATipAsksForTheNextAndRemembersDontShowAgain)
{
    kstest::TempDir dir;
    // Gives the client an empty directory to work in, so the settings this test changes do not
    // touch a real installation.
    kstest::UseEmptyInstall(dir);
    Feed(Tip(0, 12, "Line one\rLine two"));
    auto* tips = Find<CTipsGump>();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->lines, (std::vector<std::string>{"Line one", "Line two"}));
    EXPECT_EQ(CApp::lastTip, 12);
    ASSERT_NE(tips->checkBox, nullptr);
    Click(tips->x + 96 + 3, tips->y + tips->checkBox->y + 3);
    EXPECT_EQ(tips->checkBox->checked, 1);
    // The button stands 24 above a margin of 12 in a window 300 high, so its top is 264 and the
    // click lands at 267.
    Click(tips->x + 251 + 3, tips->y + 300 - 12 - 24 + 3); // next
    EXPECT_EQ(Find<CTipsGump>(), nullptr);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0xA7, 0, 12, 1}));
    EXPECT_EQ(CApp::showTips, 0);
    std::string value;
    // Read back through the settings as well as from CApp, since the choice has to hold beyond the
    // running client.
    ASSERT_TRUE(getKSCfgDirective(ConfigDirectiveId::ShowTips, value));
    EXPECT_EQ(value, "no");
    ASSERT_TRUE(getKSCfgDirective(ConfigDirectiveId::LastTip, value));
    EXPECT_EQ(value, "12");
    kstest::DropEmptyInstall();
}

// A press on a window the server opened that has no control of its own (a
// sign, a plain picture) holds the mouse only until its release: a tip's
// check box beside it answers after it.
TEST_F(ServerMenusTest, APressOnASignOrAPictureLeavesTheOtherWindowsAnswering)
{
    kstest::TempDir dir;
    kstest::UseEmptyInstall(dir);
    AddArt(2140, 40, 30, 0x3333);
    UseArts();
    RegisterGumpPacketHandlers();
    struct Case {
        const char* what;
        kstest::ServerPacket open;
    } const cases[] = {
        {"a sign", kstest::ServerPacket(0x8B).u32(0).u16(2140).u16(5).text("Shop").u16(0).text("")},
        {"a plain picture", kstest::ServerPacket(0x24).u32(0xFFFFFFFF).u16(2140)},
    };
    Feed(Tip(0, 12, "Line one"));
    auto* tips = Find<CTipsGump>();
    ASSERT_NE(tips, nullptr);
    ASSERT_NE(tips->checkBox, nullptr);
    const int bx = tips->x + 96 + 3, by = tips->y + tips->checkBox->y + 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed(c.open);
        // A newly opened window comes to the head of the list, so this is the one the packet just
        // opened.
        CGump* window = CGumpManager::gumpList;
        ASSERT_NE(window, tips);
        EXPECT_TRUE(window->IsSignGump() || window->artId == 2140);
        ASSERT_EQ(CGumpManager::GetGumpAt(window->x + 5, window->y + 5, nullptr, 1), window);
        // The new window must not cover the check box; otherwise the second click would not reach
        // it.
        ASSERT_EQ(CGumpManager::GetGumpAt(bx, by, nullptr, 1), tips->checkBox);
        // The box is toggled once per case and keeps its state between them, so the test compares
        // with the state before the click, not with a fixed value.
        const int checked = tips->checkBox->checked;
        Click(window->x + 5, window->y + 5);
        EXPECT_EQ(MouseManager::GetCapture(), nullptr);
        Click(bx, by);
        EXPECT_NE(tips->checkBox->checked, checked) << "the check box answers";
        EXPECT_TRUE(CGumpManager::IsLive(window));
        delete window;
    }
    kstest::DropEmptyInstall();
}

// A server that floods notices and tips: each marks the settings file, and
// the frame writes it once, a few seconds on, with the last numbers.
TEST_F(ServerMenusTest, AFloodOfNoticesWritesTheSettingsFileOnce)
{
    kstest::TempDir dir;
    kstest::UseEmptyInstall(dir);
    os::FakeClock clock(70000);
    dir.write("hd/ks.cfg", "AcctID=me\r\nCurrentVer=9000\r\n");
    CApp::currentVer = 9000;
    static int renames = 0;
    // The initialiser of a static runs once per process, so the count is cleared here for repeated
    // runs. It is static because the hook below is a lambda without captures.
    renames = 0;
    // Counts only renames that end at ks.cfg, then does the real rename, so the file can be read
    // afterwards.
    FileManager::setRenameForTesting([](const char* from, const char* to) {
        renames += std::filesystem::path(to).filename() == "ks.cfg";
        return std::rename(from, to);
    });
    // The steady clock and not the fake one, because the limit below is about real time spent.
    const auto started = std::chrono::steady_clock::now();
    // The numbers fall, so each notice differs from the one before and changes the setting. Tips
    // come at 3000, 2000 and 1000, which is why LastTip ends as 1000 and CurrentVer as 1.
    for (int n = 3000; n >= 1; --n) {
        Feed(Tip(1, n, "Notice"));
        if (n % 1000 == 0) { // now and then a tip, which opens its window
            Feed(Tip(0, n, "A tip"));
            while (CTipsGump* tips = Find<CTipsGump>()) // closed: it keeps its check box's "show tips"
                delete tips;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(CApp::currentVer, 1);
    EXPECT_EQ(renames, 0) << "the handler writes nothing";
    EXPECT_LT(seconds, 2.0) << "3000 notices without a write each";

    // The fake clock stood still during the flood, so moving it by exactly the delay makes the
    // save due.
    clock.advance(configfiles::kSaveDelayMs);
    SaveConfigIfDue(); // the frame's step
    EXPECT_EQ(renames, 1);
    std::ifstream in(dir.file("hd/ks.cfg"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // AcctID is untouched, CurrentVer changes in its place, and the two new settings follow at the
    // end.
    EXPECT_EQ(text.str(), "AcctID=me\r\nCurrentVer=1\r\nLastTip=1000\r\nShowTips=yes\r\n");
    // With nothing changed since the save, another full delay must not write again.
    clock.advance(configfiles::kSaveDelayMs);
    SaveConfigIfDue();
    EXPECT_EQ(renames, 1);
    FileManager::setRenameForTesting(nullptr);
    kstest::DropEmptyInstall();
}

TEST_F(ServerMenusTest, ATipStandsBesideTheGameWindowAfterADesktopOnALargeScreen)
{
    kstest::TempDir dir;
    kstest::UseEmptyInstall(dir);
    // A default desktop that reopens the backpack: a container record.
    std::vector<uint8_t> desktop = {0, 0, 0, 1, 3};
    // Thirteen zero bytes fill the record that the 3 opens. The bytes before it match the header
    // of the empty desktop used near the end.
    for (int i = 0; i < 13; ++i)
        desktop.push_back(0);
    const int savedW = CApp::screenWidth, savedH = CApp::screenHeight;
    // x and y are the expected position. Where x is 450, y is 500 held to the screen's height less
    // the window's 300: 768 gives 468 and 600 gives 300. The rows without a desktop, or with a
    // screen under 600 high, expect 200, 100.
    struct Case {
        bool loaded;
        int screenW, screenH;
        int gameW, gameH;
        int x, y;
    };
    // Below the game area is nearer for a tip opened at (450, 500); the
    // window, 300 high (its art is the parchment's top alone), stays whole
    // on the screen.
    for (const Case& c : {Case{false, 800, 600, 640, 480, 200, 100}, Case{true, 640, 480, 640, 480, 200, 100},
                          Case{true, 800, 560, 640, 480, 200, 100}, Case{true, 800, 600, 640, 480, 450, 300},
                          Case{true, 1024, 768, 640, 480, 450, 468}, Case{true, 800, 600, 800, 600, 450, 300}}) {
        SCOPED_TRACE(std::to_string(c.loaded) + " " + std::to_string(c.screenW) + "x" + std::to_string(c.screenH) +
                     " game area " + std::to_string(c.gameW));
        // Clears what the previous row loaded; the flag checked below would otherwise carry over.
        Desktop::Reset();
        if (c.loaded) {
            ASSERT_TRUE(Desktop::LoadFromBytes(desktop.data(), desktop.size(), true));
        }
        EXPECT_EQ(CGumpManager::desktopLoaded, c.loaded ? 1 : 0);
        CApp::screenWidth = c.screenW;
        CApp::screenHeight = c.screenH;
        GraphicManager::setGameplayWindowPixelWidthAndHeight(c.gameW, c.gameH);
        Feed(Tip(0, 4, "A tip"));
        auto* tips = Find<CTipsGump>();
        ASSERT_NE(tips, nullptr);
        EXPECT_EQ(tips->height, 300);
        EXPECT_EQ(tips->x, c.x);
        EXPECT_EQ(tips->y, c.y);
        delete tips;
    }
    GraphicManager::setGameplayWindowPixelWidthAndHeight(640, 480);
    // A desktop with nothing to reopen leaves the flag clear.
    const std::vector<uint8_t> empty = {0, 0, 0, 1};
    ASSERT_TRUE(Desktop::LoadFromBytes(empty.data(), empty.size(), true));
    EXPECT_EQ(CGumpManager::desktopLoaded, 0);
    Desktop::Reset();
    CApp::screenWidth = savedW;
    CApp::screenHeight = savedH;
    kstest::DropEmptyInstall();
}

TEST_F(ServerMenusTest, ATipWindowShowsItsLinesButtonsAndCheckBox)
{
    kstest::TempDir dir;
    kstest::UseEmptyInstall(dir);
    Feed(Tip(0, 3, "First line\rSecond line\rThird"));
    auto* tips = Find<CTipsGump>();
    ASSERT_NE(tips, nullptr);
    tips->x = 0;
    tips->y = -60; // the window is taller than the test screen: its lower 240 rows
    DrawFrame();
    std::vector<uint16_t> shot;
    // With the window at x 0, screen columns are window columns; at y -60 the 240 rows are the
    // window's rows 60 to 299.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < tips->width; ++x)
            shot.push_back(Screen(x, y));
    EXPECT_TRUE(kstest::MatchesGolden("tips_window", shot.data(), tips->width, 240));
    delete tips;
    kstest::DropEmptyInstall();
}

// A tip and a notice each show a tooltip of their own kind over their
// parchment, not the journal's, whose parchment they share.
TEST_F(ServerMenusTest, ATipsWindowsTooltipIsItsOwnNotTheJournals)
{
    // The first number is the packet's type, the second the tooltip expected for it: 2507 for a
    // tip, 2515 for a notice.
    for (const auto& [tip, number] : {std::pair{0, 2507}, {1, 2515}}) {
        SCOPED_TRACE(tip);
        Feed(Tip(tip, 12, "Line one"));
        auto* tips = Find<CTipsGump>();
        ASSERT_NE(tips, nullptr);
        const int px = tips->x + 120, py = tips->y + 150;
        // Makes sure the point is on the parchment and not on a control, which could answer with a
        // tooltip of its own.
        ASSERT_EQ(CGumpManager::GetGumpAt(px, py), tips);
        EXPECT_EQ(tips->GetTooltipAt(px, py), number);
        delete tips;
    }
}

CTipsGump* ServerMenusTest::OpenSixtyLineNotice()
{
    std::string text;
    // No carriage return after the last entry, so the text is exactly the 60 lines L0 to L59.
    for (int i = 0; i < 60; ++i)
        text += "L" + std::to_string(i) + (i < 59 ? "\r" : "");
    Feed(Tip(1, 7, text));
    return Find<CTipsGump>();
}

TEST_F(ServerMenusTest, APressHeldInTheTipsScrollColumnScrollsTowardItAndStopsThere)
{
    kstest::TempDir dir;
    kstest::UseEmptyInstall(dir);
    CTipsGump* tips = OpenSixtyLineNotice();
    ASSERT_NE(tips, nullptr);
    ASSERT_EQ(tips->lines.size(), 60u);
    const int sx = tips->x + tips->width - 36, sy = tips->y + 200;
    Press(sx, sy);
    // A move to the same point is enough: each such call while the button is held scrolls one
    // step.
    MoveTo(sx, sy);
    EXPECT_EQ(tips->firstShown, 10) << "ten lines toward the press";
    // Ten more steps of ten lines would run past the end of 60 lines, so the thumb has to stop by
    // itself.
    for (int i = 0; i < 10; ++i)
        MoveTo(sx, sy);
    // The thumb stopped at the press point (window y 200, less 8); the view follows it.
    EXPECT_EQ(tips->thumb->y, 192);
    // The first line is the thumb's share of its travel times 60, rounded down. With a travel from
    // 50 to 250 it would be 142 * 60 / 200 = 42.
    EXPECT_EQ(tips->firstShown, (192 - tips->thumb->lowY) * 60 / (tips->thumb->highY - tips->thumb->lowY));
    EXPECT_EQ(tips->x, 20) << "a press in the column does not drag";
    Release(sx, sy);
    delete tips;
    kstest::DropEmptyInstall();
}

TEST_F(ServerMenusTest, ATallerTipsWindowGivesItsThumbTheLongerTravel)
{
    kstest::TempDir dir;
    kstest::UseEmptyInstall(dir);
    CTipsGump* tips = OpenSixtyLineNotice();
    ASSERT_NE(tips, nullptr);
    CThumbGump* thumb = tips->thumb;
    // Taken before the resize, which changes them in place.
    const int highY = thumb->highY, lowX = thumb->lowX, highX = thumb->highX, x = thumb->x;
    // Wider by 16 and taller by 100: the thumb's column moves right by the first, and its lowest
    // position drops by the second.
    tips->OnResize(tips->width + 16, tips->height + 100, 0);
    EXPECT_EQ(thumb->highY, highY + 100);
    EXPECT_EQ(thumb->x, x + 16);
    EXPECT_EQ(thumb->lowX, lowX + 16);
    EXPECT_EQ(thumb->highX, highX + 16);
    // Position 59 of 60 is the last one, so the thumb goes near the end of its travel, beyond
    // where the old range stopped.
    thumb->SetPosition(59, 60);
    EXPECT_GT(thumb->y, highY) << "the thumb reaches the new bottom";
    delete tips;
    kstest::DropEmptyInstall();
}

TEST_F(ServerMenusTest, ANoticeStandsAtTheCornerAndAnOldOneStaysClosed)
{
    kstest::TempDir dir;
    kstest::UseEmptyInstall(dir);
    Feed(Tip(1, 5, "News"));
    auto* notice = Find<CTipsGump>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->x, 20);
    EXPECT_EQ(notice->y, 20);
    EXPECT_EQ(notice->checkBox, nullptr);
    EXPECT_EQ(CApp::currentVer, 5);
    delete notice;
    // The number equals the one just stored in currentVer, so the notice is not new and no window
    // opens.
    Feed(Tip(1, 5, "News again"));
    EXPECT_EQ(Find<CTipsGump>(), nullptr);
    // A notice has no check box, so closing it must leave the tips setting alone.
    EXPECT_EQ(CApp::showTips, 1);
    kstest::DropEmptyInstall();
}

TEST_F(ServerMenusTest, DialogPacketsShorterThanTheirFieldsAreDropped)
{
    kstest::ReportCapture reports;
    std::vector<kstest::ServerPacket> cut;
    cut.emplace_back(0xAB);
    // Claims 50 bytes of text and brings two.
    cut.back().u32(1).u16(2).u16(50).raw({'a', 'b'});
    cut.emplace_back(0xAB);
    cut.back().u32(1).u16(2).u16(0).u8(1); // no style, maximum or second text
    cut.emplace_back(0xA6);
    cut.back().u8(0).u32(3).u16(900).raw({'t'});
    cut.emplace_back(0x9A);
    cut.back().u32(1).u32(2);
    cut.emplace_back(0xC2);
    cut.back().u32(1);
    cut.emplace_back(0xB7);
    cut.back().u16(1);
    cut.emplace_back(0xBB);
    cut.back().u32(1); // one serial of two
    for (const kstest::ServerPacket& p : cut)
        Feed(p);
    EXPECT_EQ(CGumpManager::gumpList, nullptr);
    EXPECT_EQ(CApp::promptActive, 0);
    // One warning for each packet, seven in all, so a packet dropped without a report fails here.
    EXPECT_EQ(reports.count(KSReport::Warning, "shorter than its fields"), static_cast<int>(cut.size()));
}

TEST_F(ServerMenusTest, TheFeatureFlagsSwitchTheChatButton)
{
    // The flag is not among the values the fixture resets, so the test puts it back itself.
    const int before = GetChatFeatureFlag();
    kstest::ServerPacket on(0xB9);
    // 0x8001 and 0x8000 differ only in the lowest bit, so that bit alone decides; the high bit
    // must not switch the button on.
    on.u16(0x8001);
    Feed(on);
    EXPECT_EQ(GetChatFeatureFlag(), 1);
    kstest::ServerPacket off(0xB9);
    off.u16(0x8000);
    Feed(off);
    EXPECT_EQ(GetChatFeatureFlag(), 0);
    SetChatFeatureFlag(before);
}

TEST(TipText, LinesWrapAndAreBounded)
{
    // 100 letters without a space are cut at 79, which leaves 21 for the next line; the carriage
    // return then starts the third.
    const std::vector<std::string> lines = WrapTipText(std::string(100, 'a') + "\r" + std::string(3, 'b'));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 79u);
    EXPECT_EQ(lines[1].size(), 21u);
    EXPECT_EQ(lines[2], "bbb");
    std::string many;
    // 150 short lines, of which only the first 100 may remain.
    for (int i = 0; i < 150; ++i)
        many += "x\r";
    EXPECT_EQ(WrapTipText(many).size(), 100u);
}

} // namespace
