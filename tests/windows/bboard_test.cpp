// A bulletin board as a player reads and writes it: the server opens the
// board (0x71 action 0) and sends its lines (action 1), a double click asks
// for a message, which opens (action 2); its reply button opens a compose
// form whose post button sends the new message (action 5).
#include "windows/bboard.h"
#include "core/bounds.h"
#include "windows/paperdoll.h"
#include "windows/status.h"

#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "net/boardpackets.h"
#include "os/keys.h"
#include "support/golden.h"
#include "support/report_capture.h"
#include "support/gumpart_writer.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "windows/freed_memory.h"
#include "windows/window_fixture.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kstest::ServerPacket;
using kstest::U32;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBoard = 0x40000801, kFirst = 0x40000802, kReply = 0x40000803;
constexpr int kReplyArt = 2180; // the message window's Reply button

class BoardTest : public kstest::WindowWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        // The compose form's heading and the message window's dividers.
        world.gumps.set(2179, kstest::GumpArtFromPixels(60, 12, std::vector<uint16_t>(60 * 12, 0x4A52)),
                        kstest::GumpExtra(60, 12));
        world.gumps.set(2091, kstest::GumpArtFromPixels(200, 3, std::vector<uint16_t>(200 * 3, 0x2108)),
                        kstest::GumpExtra(200, 3));
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterBoardPacketHandler();
        CBBGump::requestPending = 0;
        MakeBoard();
        std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", "tam");
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        if (CObj* o = CObjectManager::FindObject(kBoard))
            o->Release();
        CBBGump::requestPending = 0;
        CApp::playerName[0] = 0;
        WindowWorld::TearDown();
    }
    // The board item beside the player, holding two messages.
    void MakeBoard()
    {
        board = new CContainerObj(kBoard, kBag, 0);
        board->AddToWorld(player->locX, player->locY, 0);
        for (uint32_t s : {kFirst, kReply})
            NewDynamicObj(s, kGem, 0)->InsertIntoContainer(board, 0, 0, 0);
    }
    static ServerPacket& Text(ServerPacket& p, const std::string& t)
    {
        p.u8(static_cast<uint32_t>(t.size() + 1));
        for (char c : t)
            p.u8(static_cast<uint8_t>(c));
        return p.u8(0);
    }
    static ServerPacket Line(uint32_t message, uint32_t parent, const std::string& subject,
                             const std::string& author = "bren")
    {
        ServerPacket p(0x71);
        p.u8(1).u32(kBoard).u32(message).u32(parent);
        Text(p, author);
        Text(p, subject);
        return Text(p, "today");
    }
    static ServerPacket Message(uint32_t message, std::vector<std::string> lines, const std::string& author = "bren")
    {
        ServerPacket p(0x71);
        p.u8(2).u32(kBoard).u32(message);
        Text(p, author);
        Text(p, "hello");
        Text(p, "today");
        p.u16(0).u16(0).u8(0).u8(static_cast<uint32_t>(lines.size()));
        for (const std::string& l : lines)
            Text(p, l);
        return p;
    }
    // The board's line at a place in its list, or null.
    static CBBLineGump* LineAt(const CBBGump* bb, size_t i)
    {
        return i < bb->lines.size() ? *std::next(bb->lines.begin(), static_cast<std::ptrdiff_t>(i)) : nullptr;
    }
    template <class T>
    T* Find()
    {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (dynamic_cast<T*>(g))
                return static_cast<T*>(g);
        return nullptr;
    }
    void ClickAt(int sx, int sy)
    {
        Move(sx, sy);
        Frame(10);
        Press(sx, sy);
        Release(sx, sy);
        Frame(600);
    }
    void DoubleClickAt(int sx, int sy)
    {
        Move(sx, sy);
        Frame(10);
        Press(sx, sy);
        Release(sx, sy);
        Frame(50);
        Press(sx, sy);
        Release(sx, sy);
        Frame(10);
    }
    static void Type(const std::string& text)
    {
        for (unsigned char c : text) {
            os::Message m;
            m.id = os::msg::Char;
            m.wParam = c;
            m.lParam = 1;
            MainWndProc(m);
        }
    }

    CBBGump* OpenBoard()
    {
        ServerPacket open(0x71);
        open.u8(0).u32(kBoard).field("notes", 30);
        Receive(open);
        return Find<CBBGump>();
    }
    static Bytes BoardRequest(int action, uint32_t message)
    {
        Bytes b{0x71, 0x00, 0x0C, static_cast<uint8_t>(action)};
        for (uint32_t s : {kBoard, message})
            for (uint8_t x : U32(s))
                b.push_back(x);
        return b;
    }
    // Whether the window's child under its point (x, y) is that gump.
    static bool ChildAt(CGump* w, int px, int py, CGump* child)
    {
        return CGumpManager::GetGumpAt(w->x + px, w->y + py) == child;
    }

    // Another's message on the board, asked for with a double click.
    CBBMsgGump* ReadTheirMessage(CBBGump* bb)
    {
        Receive(Line(kFirst, 0, "theirs"));
        DoubleClickAt(bb->x + LineAt(bb, 0)->x + 60, bb->y + LineAt(bb, 0)->y + 8);
        Receive(Message(kFirst, {"hi"}));
        return Find<CBBMsgGump>();
    }
    // The player's own message on the board, asked for with a double click;
    // the board window closed before it arrives when closeBoard.
    CBBMsgGump* ReadOwnMessage(CBBGump* bb, bool closeBoard)
    {
        Receive(Line(kFirst, 0, "mine", "tam"));
        DoubleClickAt(bb->x + LineAt(bb, 0)->x + 60, bb->y + LineAt(bb, 0)->y + 8);
        if (closeBoard)
            RightClick(bb->x + 20, bb->y + 20);
        Receive(Message(kFirst, {"sell a sword"}, "tam"));
        return Find<CBBMsgGump>();
    }
    static void Key(uint32_t vk)
    {
        os::Message key;
        key.id = os::msg::KeyDown;
        key.lParam = 1;
        key.wParam = vk;
        MainWndProc(key);
    }
    // An empty compose form from the board's post area, its body clicked.
    CBBMsgGump* ComposeForm()
    {
        CBBGump* bb = OpenBoard();
        if (!bb)
            return nullptr;
        ClickAt(bb->x + 50, bb->y + 200);
        CBBMsgGump* form = Find<CBBMsgGump>();
        if (form)
            ClickAt(form->x + 40, form->y + 125);
        return form;
    }
    // The form's post button, and the body lines of the post it sends.
    std::vector<std::string> PostedLines(CBBMsgGump* form)
    {
        ClearSent();
        ClickAt(form->x + 30 + 4, form->y + form->height - 40 + 4);
        const Bytes sent = Sent();
        std::vector<std::string> lines;
        if (sent.size() < 13 || sent[0] != 0x71 || sent[3] != 5) {
            ADD_FAILURE() << "no post was sent";
            return lines;
        }
        size_t at = 12 + sent[12] + 1; // past the subject
        const size_t count = at < sent.size() ? sent[at++] : 0;
        for (size_t i = 0; i < count && at < sent.size(); ++i) {
            const size_t n = sent[at++];
            if (n == 0 || at + n > sent.size() || sent[at + n - 1] != 0) {
                ADD_FAILURE() << "line " << i << " is not a counted text";
                return lines;
            }
            lines.emplace_back(sent.begin() + static_cast<long>(at), sent.begin() + static_cast<long>(at + n - 1));
            at += n;
        }
        EXPECT_EQ(at, sent.size()) << "the post ends after its lines";
        EXPECT_EQ(sent[1] << 8 | sent[2], static_cast<int>(sent.size()));
        return lines;
    }

    CContainerObj* board = nullptr;
};

// Letters of font 9 are 4 pixels wide, a space 3, a slash 1; the body is 215 wide.
const std::string A26(26, 'a'), B26(26, 'b'), C26(26, 'c'), D26(26, 'd');

// A board open as a plain container window opens no board window over it:
// the container keeps the one window that goes with it.
TEST_F(BoardTest, ABoardOpenInAContainerWindowKeepsThatOneWindow)
{
    CGump* window = CGumpManager::OpenGump(board, 60, nullptr, 1, 0);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(board->containerWindow, window);
    EXPECT_EQ(OpenBoard(), nullptr);
    EXPECT_EQ(board->containerWindow, window);
    EXPECT_EQ(GumpsOwnedBy(board), std::vector<CGump*>{window});
}

TEST_F(BoardTest, TheBoardShowsItsLinesOpensAMessageAndPostsAReply)
{
    ServerPacket open(0x71);
    open.u8(0).u32(kBoard).field("notes", 30);
    Receive(open);
    CBBGump* bb = Find<CBBGump>();
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(bb->boardName, "notes");
    Receive(Line(kFirst, 0, "hello"));
    Receive(Line(kReply, kFirst, "re hello"));
    Frame(10); // the board lays its lines out at the frame
    ASSERT_EQ(bb->lines.size(), 2u);
    CBBLineGump* first = LineAt(bb, 0);
    EXPECT_EQ(first->text, "bren - hello [today]");
    EXPECT_TRUE(first->shown);
    EXPECT_FALSE(LineAt(bb, 1)->shown) << "a reply starts folded under its parent";

    // A click on the fold icon unfolds the thread.
    ClickAt(bb->x + first->x + 4, bb->y + first->y + 4);
    EXPECT_EQ(first->fold, 1);
    EXPECT_TRUE(LineAt(bb, 1)->shown);

    ClearSent();
    DoubleClickAt(bb->x + first->x + 60, bb->y + first->y + 8);
    Bytes request{0x71, 0x00, 0x0C, 0x03};
    for (uint32_t s : {kBoard, kFirst})
        for (uint8_t b : U32(s))
            request.push_back(b);
    EXPECT_EQ(Sent(), request);

    Receive(Message(kFirst, {"the river", "is high"}));
    CBBMsgGump* msg = Find<CBBMsgGump>();
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->compose, 0);
    EXPECT_EQ(msg->body, (std::vector<std::string>{"the river", "is high"}));

    ClickAt(msg->x + 30 + 4, msg->y + msg->height - 40 + 4); // reply
    CBBMsgGump* form = nullptr;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g->IsBBMsgGump() && static_cast<CBBMsgGump*>(g)->compose)
            form = static_cast<CBBMsgGump*>(g);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Subject(), "RE: hello");
    EXPECT_EQ(form->replyTo, kFirst);
    ClickAt(form->x + 40, form->y + 125);
    Type("ok");
    ClearSent();
    ClickAt(form->x + 30 + 4, form->y + form->height - 40 + 4); // post
    Bytes post{0x71, 0x00, 0x00, 0x05};
    for (uint32_t s : {kBoard, kFirst})
        for (uint8_t b : U32(s))
            post.push_back(b);
    const std::string subject = "RE: hello";
    post.push_back(static_cast<uint8_t>(subject.size() + 1));
    post.insert(post.end(), subject.begin(), subject.end());
    post.push_back(0);
    post.insert(post.end(), {1, 3, 'o', 'k', 0});
    post[2] = static_cast<uint8_t>(post.size());
    EXPECT_EQ(Sent(), post);
}

// A press on the post area that drags the board moves it and opens no form;
// a form dragged slowly, a pixel a frame, follows once past 4 pixels.
TEST_F(BoardTest, ADragFromThePostAreaMovesTheBoardAndASlowDragMovesTheForm)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    const int left = bb->x;
    Drag(bb->x + 50, bb->y + 200, bb->x + 90, bb->y + 200);
    EXPECT_EQ(bb->x, left + 40);
    EXPECT_EQ(Find<CBBMsgGump>(), nullptr) << "a drag is no press on the post";

    ClickAt(bb->x + 50, bb->y + 200);
    CBBMsgGump* form = Find<CBBMsgGump>();
    ASSERT_NE(form, nullptr);
    const int formLeft = form->x;
    ClickThenSlowDrag(form->x + 100, form->y + 20, 10);
    EXPECT_EQ(form->x, formLeft + 10);
}

TEST_F(BoardTest, LinesForNoBoardOrCutShortAreDropped)
{
    Receive(Line(kFirst, 0, "hello")); // no board window
    EXPECT_EQ(Find<CBBGump>(), nullptr);
    ServerPacket open(0x71);
    open.u8(0).u32(kBoard).field("notes", 30);
    Receive(open);
    ServerPacket cut(0x71);
    cut.u8(1).u32(kBoard).u32(kFirst).u32(0).u8(40).u8('x');
    kstest::ReportCapture reports;
    Receive(cut);
    ASSERT_NE(Find<CBBGump>(), nullptr);
    EXPECT_TRUE(Find<CBBGump>()->lines.empty());
    EXPECT_TRUE(reports.contains(KSReport::Warning, "HandleBulletinBoardPacket: packet 0x71 of "));
    EXPECT_TRUE(reports.contains(KSReport::Warning, " bytes is shorter than its fields; dropped.\n"));
}

TEST_F(BoardTest, ARepeatedSummaryKeepsOneLineThatGoesWithItsMessage)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    Receive(Line(kFirst, 0, "hello"));
    Receive(Line(kFirst, 0, "hello again")); // the board used again while open
    ASSERT_EQ(bb->lines.size(), 1u);
    EXPECT_EQ(LineAt(bb, 0)->text, "bren - hello again [today]");
    ServerPacket gone(0x1D);
    gone.u32(kFirst);
    Receive(gone);
    EXPECT_TRUE(bb->lines.empty()) << "no line is left with the message gone";
}

TEST_F(BoardTest, RepliesOfAMessageThatGoesStayAsTopLevelLines)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    Receive(Line(kFirst, 0, "hello"));
    Receive(Line(kReply, kFirst, "re hello"));
    ServerPacket gone(0x1D);
    gone.u32(kFirst);
    Receive(gone);
    Frame(10);
    ASSERT_EQ(bb->lines.size(), 1u);
    CBBLineGump* reply = LineAt(bb, 0);
    EXPECT_EQ(reply->parentSerial, 0u);
    EXPECT_EQ(reply->x, CBBGump::kList.left);
    EXPECT_TRUE(reply->shown);
    // Its double click asks for it as a top-level message.
    ClearSent();
    DoubleClickAt(bb->x + reply->x + 60, bb->y + reply->y + 8);
    EXPECT_EQ(Sent(), BoardRequest(3, kReply));
    EXPECT_EQ(CBBGump::requestParent, 0u);
}

// The parent goes inside another container, so nothing closes its line; a
// new item takes its place in memory before the reply is asked for.
TEST_F(BoardTest, AReplyWhoseParentWentWithItsBagIsAskedForUnderTheParentsSerial)
{
    constexpr uint32_t kBagX = 0x40000810, kInBag = 0x40000811, kNew = 0x40000812;
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    Receive(ServerPacket(0x1A).u32(kBagX).u16(kBag).u16(player->locX + 1).u16(player->locY).u8(0));
    Receive(ServerPacket(0x25).u32(kInBag).u16(kGem).u8(0).u16(1).u16(10).u16(10).u32(kBagX).u16(0));
    Receive(Line(kInBag, 0, "hello"));
    Receive(Line(kReply, kInBag, "re hello"));
    ASSERT_EQ(bb->lines.size(), 2u);
    ClickAt(bb->x + LineAt(bb, 0)->x + 4, bb->y + LineAt(bb, 0)->y + 4); // unfolds the thread
    ASSERT_TRUE(LineAt(bb, 1)->shown);
    Receive(ServerPacket(0x1D).u32(kBagX));
    ASSERT_EQ(CObjectManager::FindObject(kInBag), nullptr);
    Receive(ServerPacket(0x1A).u32(kNew).u16(kGem).u16(player->locX + 2).u16(player->locY).u8(0));
    ASSERT_EQ(bb->lines.size(), 2u);
    CBBLineGump* reply = LineAt(bb, 1);
    ClearSent();
    DoubleClickAt(bb->x + reply->x + 60, bb->y + reply->y + 8);
    EXPECT_EQ(Sent(), BoardRequest(3, kReply));
    EXPECT_EQ(CBBGump::requestParent, kInBag);
    Receive(ServerPacket(0x1D).u32(kNew));
}

// A second board listing the same message takes it over: the first board's
// line goes, so none is left pointing at the message once it is deleted and
// a new item takes its place in memory.
TEST_F(BoardTest, AMessageListedOnASecondBoardLeavesNoLineOnTheFirstOnceItGoes)
{
    constexpr uint32_t kBoard2 = 0x40000820, kNew = 0x40000821;
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    auto* board2 = new CContainerObj(kBoard2, kBag, 0);
    board2->AddToWorld(player->locX + 1, player->locY, 0);
    Receive(ServerPacket(0x71).u8(0).u32(kBoard2).field("other", 30));
    CBBGump* bb2 = static_cast<CBBGump*>(board2->containerWindow);
    ASSERT_TRUE(bb2 && CGumpManager::IsLive(bb2) && bb2 != bb);
    Receive(Line(kFirst, 0, "hello"));
    ServerPacket second(0x71);
    second.u8(1).u32(kBoard2).u32(kFirst).u32(0);
    Text(Text(Text(second, "bren"), "hello"), "today");
    Receive(second);
    ASSERT_EQ(bb2->lines.size(), 1u);
    EXPECT_TRUE(bb->lines.empty()) << "the message keeps the one line, on the board that listed it last";
    Receive(ServerPacket(0x1D).u32(kFirst));
    EXPECT_TRUE(bb2->lines.empty());
    Receive(ServerPacket(0x1A).u32(kNew).u16(kGem).u16(player->locX + 2).u16(player->locY).u8(0));
    for (CBBLineGump* l : bb->lines) {
        ClearSent();
        DoubleClickAt(bb->x + l->x + 60, bb->y + l->y + 8);
        EXPECT_NE(Sent(), BoardRequest(3, kNew)) << "a line asks for an item it never listed";
    }
    Receive(ServerPacket(0x1D).u32(kNew));
    CGumpManager::CloseAllGumps();
    board2->Release();
}

// A compose form is owned by the board item: as the item goes the form,
// open on its own, no longer names it, whether the board window is still
// open or was closed first.
TEST_F(BoardTest, AComposeFormForgetsItsBoardItemAsItGoes)
{
    for (const bool closeBoardFirst : {false, true}) {
        SCOPED_TRACE(closeBoardFirst ? "board window closed first" : "board window open");
        CBBMsgGump* form = ComposeForm();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->compose, 1);
        ASSERT_EQ(form->owner, board);
        if (closeBoardFirst) {
            CBBGump* bb = Find<CBBGump>();
            ASSERT_NE(bb, nullptr);
            RightClick(bb->x + 20, bb->y + 20);
            ASSERT_EQ(Find<CBBGump>(), nullptr);
            ASSERT_TRUE(CGumpManager::IsLive(form));
        }
        Receive(ServerPacket(0x1D).u32(kBoard));
        ASSERT_EQ(CObjectManager::FindObject(kBoard), nullptr);
        ASSERT_TRUE(CGumpManager::IsLive(form));
        EXPECT_EQ(form->owner, nullptr) << "the form still names the board that went";
        delete form;
        MakeBoard();
    }
}

TEST_F(BoardTest, TheOwnUnansweredMessageCanBeRemovedAndGoesWhenTheServerTakesIt)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    CBBMsgGump* msg = ReadOwnMessage(bb, false);
    ASSERT_NE(msg, nullptr);
    ASSERT_NE(msg->removeButton, nullptr);

    ClearSent();
    ClickAt(msg->x + 160 + 4, msg->y + msg->height - 40 + 4);
    EXPECT_EQ(Sent(), BoardRequest(6, kFirst));
    // The server takes the message away: its line and its window go with it.
    ServerPacket gone(0x1D);
    gone.u32(kFirst);
    Receive(gone);
    EXPECT_TRUE(bb->lines.empty());
    EXPECT_EQ(Find<CBBMsgGump>(), nullptr);
}

TEST_F(BoardTest, AMessageArrivingAfterItsBoardClosedIsRemovedFromThatBoard)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    CBBMsgGump* msg = ReadOwnMessage(bb, true);
    ASSERT_EQ(Find<CBBGump>(), nullptr);
    ASSERT_NE(msg, nullptr);
    ASSERT_NE(msg->removeButton, nullptr);
    ClearSent();
    ClickAt(msg->x + 160 + 4, msg->y + msg->height - 40 + 4);
    EXPECT_EQ(Sent(), BoardRequest(6, kFirst));
}

// A message packet names any object the server likes as its message: the
// windows the object already shows (the player's status window and
// paperdoll here) stay open, and the message window opens beside them.
TEST_F(BoardTest, AMessageNamingAnObjectWithWindowsClosesNone)
{
    auto* status = new CStatusGump(player, 0);
    status->AddGump(nullptr);
    Receive(ServerPacket(0x88).u32(player->serial).field("tam", 60).u8(0));
    CGump* doll = Find<CPaperdollGump>();
    ASSERT_NE(doll, nullptr);
    ASSERT_EQ(player->attachedWindows[0], status);
    ASSERT_EQ(player->attachedWindows[1], doll);
    Receive(Message(player->serial, {"mischief"}));
    EXPECT_TRUE(CGumpManager::IsLive(doll));
    EXPECT_TRUE(CGumpManager::IsLive(status));
    EXPECT_EQ(player->attachedWindows[1], doll);
    CBBMsgGump* msg = Find<CBBMsgGump>();
    ASSERT_NE(msg, nullptr);
    delete msg;
    EXPECT_EQ(player->attachedWindows[1], doll) << "the message window leaves the slot it never had";

    // A real message's second window takes the place of the first.
    Receive(Message(kFirst, {"one"}));
    CBBMsgGump* first = Find<CBBMsgGump>();
    ASSERT_NE(first, nullptr);
    Receive(Message(kFirst, {"two"}));
    CBBMsgGump* second = Find<CBBMsgGump>();
    EXPECT_NE(second, first);
    EXPECT_FALSE(CGumpManager::IsLive(first));
    EXPECT_EQ(static_cast<CDynamicObj*>(CObjectManager::FindObject(kFirst))->attachedWindows[1], second);
}

TEST_F(BoardTest, OnlyTheAuthorsMessageWithoutRepliesOffersRemoval)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    CBBMsgGump* msg = ReadTheirMessage(bb);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->removeButton, nullptr) << "another's message";
    RightClick(msg->x + 100, msg->y + 100);

    Receive(Line(kReply, 0, "mine", "tam"));
    DoubleClickAt(bb->x + LineAt(bb, 1)->x + 60, bb->y + LineAt(bb, 1)->y + 8);
    Receive(Message(kReply, {"hi"}, "tam"));
    msg = Find<CBBMsgGump>();
    ASSERT_NE(msg, nullptr);
    ASSERT_NE(msg->removeButton, nullptr);
    // A reply to it arrives while it is open: it can no longer go.
    CDynamicObj* answer = NewDynamicObj(0x40000804, kGem, 0);
    answer->InsertIntoContainer(board, 0, 0, 0);
    Receive(Line(0x40000804, kReply, "re mine"));
    EXPECT_EQ(msg->removeButton, nullptr);
    ClearSent();
    ClickAt(msg->x + 160 + 4, msg->y + msg->height - 40 + 4);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(BoardTest, TheUpAndDownAreasAndTheThumbScrollTheList)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    for (uint32_t i = 0; i < 12; ++i) {
        CDynamicObj* m = NewDynamicObj(0x40000900 + i, kGem, 0);
        m->InsertIntoContainer(board, 0, 0, 0);
        Receive(Line(0x40000900 + i, 0, "post " + std::to_string(i)));
    }
    Frame(10);
    ASSERT_EQ(bb->lines.size(), 12u);
    EXPECT_TRUE(LineAt(bb, 8)->shown);
    EXPECT_FALSE(LineAt(bb, 9)->shown) << "nine lines fit the list";
    const int thumbTop = bb->thumb->y;

    ClickAt(bb->x + 360, bb->y + 325); // the down area
    EXPECT_EQ(bb->firstShown, 1);
    EXPECT_FALSE(LineAt(bb, 0)->shown);
    EXPECT_EQ(LineAt(bb, 1)->y, CBBGump::kList.top);
    EXPECT_TRUE(LineAt(bb, 9)->shown);
    EXPECT_GT(bb->thumb->y, thumbTop);
    ClickAt(bb->x + 360, bb->y + 150); // the up area
    EXPECT_EQ(bb->firstShown, 0);
    EXPECT_EQ(bb->thumb->y, thumbTop);
    ClickAt(bb->x + 360, bb->y + 150);
    EXPECT_EQ(bb->firstShown, 0) << "not above the first line";

    // The thumb dragged to the end of its track shows the last line first.
    Drag(bb->x + bb->thumb->x + 4, bb->y + bb->thumb->y + 4, bb->x + bb->thumb->x + 4, bb->y + 400);
    EXPECT_EQ(bb->firstShown, 11);
    EXPECT_EQ(LineAt(bb, 11)->y, CBBGump::kList.top);
    // The first shown line goes: the list moves up one.
    ServerPacket gone(0x1D);
    gone.u32(0x40000900 + 11);
    Receive(gone);
    Frame(10);
    EXPECT_EQ(bb->firstShown, 10);
    EXPECT_TRUE(LineAt(bb, 10)->shown);
    for (uint32_t i = 0; i < 12; ++i)
        if (CObj* m = CObjectManager::FindObject(0x40000900 + i))
            m->Release();
}

TEST_F(BoardTest, AMessageWindowScrollsItsBodyAndGrowsWithItsResizeHandle)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    Receive(Line(kFirst, 0, "long"));
    DoubleClickAt(bb->x + LineAt(bb, 0)->x + 60, bb->y + LineAt(bb, 0)->y + 8);
    std::vector<std::string> body;
    for (int i = 0; i < 30; ++i)
        body.push_back("line " + std::to_string(i));
    Receive(Message(kFirst, body));
    CBBMsgGump* msg = Find<CBBMsgGump>();
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(msg->body.size(), 30u);

    ClickAt(msg->x + 246 + 4, msg->y + msg->bodyBottom + 2 + 4); // down
    EXPECT_EQ(msg->firstLine, 1);
    const int thumbAfterOne = msg->thumb->y;
    EXPECT_GT(thumbAfterOne, 120);
    ClickAt(msg->x + 246 + 4, msg->y + 106 + 4); // up
    ClickAt(msg->x + 246 + 4, msg->y + 106 + 4);
    EXPECT_EQ(msg->firstLine, 0) << "not above the first line";
    Drag(msg->x + 254 + 4, msg->y + 120 + 4, msg->x + 254 + 4, msg->y + 280);
    EXPECT_EQ(msg->firstLine, 29) << "the thumb's end shows the last line";

    // The handle at the bottom: the window follows the pointer down by 40.
    const int handleY = msg->height - 10 - 3 + 5;
    CGump* reply = CGumpManager::GetGumpAt(msg->x + 30 + 4, msg->y + msg->height - 40 + 4);
    ASSERT_NE(reply, nullptr);
    Drag(msg->x + 139 + 5, msg->y + handleY, msg->x + 139 + 5, msg->y + handleY + 40);
    EXPECT_EQ(msg->height, handleY + 40);
    EXPECT_EQ(msg->bodyBottom, msg->height - 10 - 50);
    EXPECT_TRUE(ChildAt(msg, 30 + 4, msg->height - 40 + 4, reply)) << "the reply button moved with the bottom";
    EXPECT_EQ(msg->thumb->highY, msg->bodyBottom - 14);
    ASSERT_NE(msg->CurrentBitmap(), nullptr);
    EXPECT_EQ(msg->CurrentBitmap()->height, msg->height);
}

TEST_F(BoardTest, TheComposeBodyFollowsItsCaretAndPageKeysGoToTheFirstAndLastLines)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    ClickAt(bb->x + 50, bb->y + 200); // the post area
    CBBMsgGump* form = Find<CBBMsgGump>();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->compose, 1);
    ClickAt(form->x + 40, form->y + 125);
    for (int i = 0; i < 30; ++i)
        Type("\r");
    ASSERT_EQ(form->caretLine, 30);
    const int followed = form->firstLine;
    EXPECT_GT(followed, 0) << "the body scrolled to keep the caret in view";
    const int thumbLow = form->thumb->y;
    EXPECT_GT(thumbLow, 120);

    os::Message key;
    key.id = os::msg::KeyDown;
    key.lParam = 1;
    key.wParam = os::vk::Prior;
    MainWndProc(key);
    EXPECT_EQ(form->caretLine, 0);
    EXPECT_EQ(form->firstLine, 0);
    EXPECT_EQ(form->thumb->y, 120);
    key.wParam = os::vk::Next;
    MainWndProc(key);
    EXPECT_EQ(form->caretLine, 30);
    EXPECT_EQ(form->firstLine, followed);
    // Left at a line's start goes to the end of the line above.
    Type("ab");
    key.wParam = os::vk::Up;
    MainWndProc(key);
    key.wParam = os::vk::End;
    MainWndProc(key);
    key.wParam = os::vk::Right;
    MainWndProc(key);
    EXPECT_EQ(form->caretLine, 30);
    EXPECT_EQ(form->caretColumn, 0);
    key.wParam = os::vk::Left;
    MainWndProc(key);
    EXPECT_EQ(form->caretLine, 29);
}

struct TypingCase {
    const char* name;
    std::string typed; // "\r" Enter, "\b" Backspace
    std::vector<std::string> posted;
    friend void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }
};

class BoardTypingTest : public BoardTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(BoardTypingTest, TheBodyTypedIsTheBodyPosted)
{
    CBBMsgGump* form = ComposeForm();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->compose, 1);
    Type(GetParam().typed);
    EXPECT_EQ(PostedLines(form), GetParam().posted);
}

INSTANTIATE_TEST_SUITE_P(
    Typing, BoardTypingTest,
    ::testing::Values(
        TypingCase{"AWordThatNoLongerFitsGoesToTheNextLine", std::string(53, 'a') + " bb",
                   {std::string(53, 'a') + " ", "bb"}},
        TypingCase{"AWordWithoutSpacesBreaksAfterItsLastFittingLetter", std::string(60, 'a'),
                   {std::string(53, 'a'), std::string(7, 'a')}},
        TypingCase{"ASpaceAmongTheFirstTwoCharactersIsNoBreak", "a " + std::string(60, 'a'),
                   {"a " + std::string(52, 'a'), std::string(8, 'a')}},
        TypingCase{"ALineHoldsEightyCharacters", std::string(81, '/'), {std::string(80, '/'), "/"}},
        TypingCase{"EmptyLinesBetweenAreSent", "hi\r\ryo", {"hi", "", "yo"}},
        TypingCase{"AnEmptiedSingleLineLeavesNoLines", "a\b", {}},
        TypingCase{"BackspaceAtALineStartJoinsItToTheLineAbove", "ab\rcd\b\b\b", {"ab"}},
        TypingCase{"NothingTypedPostsNoLines", "", {}}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

TEST_F(BoardTest, TypingAtALinesStartFlowsItsLastWordOnThroughTheFollowingLines)
{
    CBBMsgGump* form = ComposeForm();
    ASSERT_NE(form, nullptr);
    Type(A26 + " " + B26 + "\r" + C26 + " " + D26);
    ASSERT_EQ(form->TextLines(), 2);
    Key(os::vk::Prior);
    Key(os::vk::Home);
    Type("xx");
    // Line 0 lets its last word go; in front of line 1 it pushes that line's
    // last word onto a new third line.
    EXPECT_EQ(form->body, (std::vector<std::string>{"xx" + A26 + " ", B26 + C26 + " ", D26, ""}));
    EXPECT_EQ(form->caretLine, 0) << "the caret stays after what was typed";
    EXPECT_EQ(form->caretColumn, 2);

    // Typed at the end of the last line, the caret follows its letters onto a new line.
    Key(os::vk::Next);
    Key(os::vk::Up);
    Key(os::vk::End);
    Type(std::string(28, 'e'));
    EXPECT_EQ(form->body[2], D26 + std::string(27, 'e'));
    EXPECT_EQ(form->body[3], "e");
    EXPECT_EQ(form->caretLine, 3);
    EXPECT_EQ(form->caretColumn, 1);
    EXPECT_EQ(PostedLines(form),
              (std::vector<std::string>{"xx" + A26 + " ", B26 + C26 + " ", D26 + std::string(27, 'e'), "e"}));
}

TEST_F(BoardTest, BackspaceAndDeleteJoinLinesAndTheJoinedLineFlowsOn)
{
    CBBMsgGump* form = ComposeForm();
    ASSERT_NE(form, nullptr);
    Type(A26 + " " + B26 + "\r" + C26);
    ASSERT_EQ(form->caretLine, 1);
    Key(os::vk::Home);
    Type("\b");
    // The joined line is too wide: its last word and the joined text go on.
    EXPECT_EQ(form->body, (std::vector<std::string>{A26 + " ", B26 + C26, ""}));
    EXPECT_EQ(form->caretLine, 1) << "the caret stands at the join point";
    EXPECT_EQ(form->caretColumn, 26);

    // Delete at a line's end takes the next line up.
    Key(os::vk::End);
    Type(std::string(26, '\b'));
    Key(os::vk::Prior);
    Key(os::vk::End);
    Key(os::vk::Delete);
    EXPECT_EQ(form->body, (std::vector<std::string>{A26 + " " + B26, ""}));
    EXPECT_EQ(form->caretLine, 0);
    EXPECT_EQ(form->caretColumn, 27);
    // At the very end Delete has nothing to take.
    Key(os::vk::Next);
    ASSERT_EQ(form->caretLine, 1);
    Key(os::vk::Delete);
    EXPECT_EQ(form->body, (std::vector<std::string>{A26 + " " + B26, ""}));
    // Backspace on the empty line after the last only goes back to the last line's end.
    Type("\b");
    EXPECT_EQ(form->caretLine, 0);
    EXPECT_EQ(form->caretColumn, 53);
    EXPECT_EQ(form->TextLines(), 1);
}

TEST_F(BoardTest, TheSeventyNinthLineIsCutWhereItWouldNeedAnEightieth)
{
    CBBMsgGump* form = ComposeForm();
    ASSERT_NE(form, nullptr);
    Type(std::string(78, '\r') + A26 + " " + B26);
    ASSERT_EQ(form->TextLines(), 79);
    ASSERT_EQ(form->caretLine, 78);
    Type(" c");
    EXPECT_EQ(form->body[78], A26 + " " + B26 + " ") << "what lay beyond the break is dropped";
    EXPECT_EQ(form->TextLines(), 79);
    EXPECT_EQ(form->body.back(), "");
    EXPECT_EQ(form->caretLine, 78);
    EXPECT_EQ(form->caretColumn, 54) << "the caret goes back to the cut line's end";

    // A letter at the start: the line's last word goes, the caret stays after the letter.
    Key(os::vk::Home);
    Type("x");
    EXPECT_EQ(form->body[78], "x" + A26 + " ");
    EXPECT_EQ(form->caretColumn, 1);
    // Neither Enter nor typing on the empty line after the last makes an 80th line.
    Type("\r");
    EXPECT_EQ(form->TextLines(), 79);
    Key(os::vk::Down);
    ASSERT_EQ(form->caretLine, 79);
    Type("z");
    EXPECT_EQ(form->TextLines(), 79);
    EXPECT_EQ(form->body.back(), "");
    const std::vector<std::string> posted = PostedLines(form);
    ASSERT_EQ(posted.size(), 79u);
    EXPECT_EQ(posted[78], "x" + A26 + " ");
}

TEST_F(BoardTest, TheComposeFormTypesIntoItsSubjectUntilTheBodyIsClicked)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    ClickAt(bb->x + 50, bb->y + 200);
    CBBMsgGump* form = Find<CBBMsgGump>();
    ASSERT_NE(form, nullptr);
    Type("sale");
    EXPECT_EQ(form->Subject(), "sale");
    EXPECT_EQ(form->TextLines(), 0);
    Type(std::string(70, 'x'));
    EXPECT_EQ(form->Subject(), "sale" + std::string(56, 'x')) << "the subject holds 60 characters";
    Type(std::string(56, '\b'));
    ClickAt(form->x + 40, form->y + 125);
    Type("a sword " + std::string(50, 'b'));
    EXPECT_EQ(form->Subject(), "sale");
    EXPECT_EQ(form->body, (std::vector<std::string>{"a sword ", std::string(50, 'b'), ""}));
    const std::vector<uint16_t> shot = Shot(form);
    EXPECT_TRUE(kstest::MatchesGolden("bboard_compose", shot.data(), form->width, form->height));

    // Back in the subject, the body loses its caret.
    ClickAt(form->x + 100, form->y + 72);
    Type("s");
    EXPECT_EQ(form->Subject(), "sales");
    EXPECT_NE(Shot(form), shot);
}

} // namespace


// A thread's line is pressed at one x and let go at another (within the
// double-click time): whether it unfolds at once, or once that time is over.
struct FoldCase {
    const char* name;
    int pressX, releaseX;
    bool atRelease, afterTime;
    friend void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }
};

class BoardFoldTest : public BoardTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(BoardFoldTest, TheReleaseColumnFoldsAtOnceAPressOnTheIconAfterTheDoubleClickTime)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    Receive(Line(kFirst, 0, "hello"));
    Receive(Line(kReply, kFirst, "re hello"));
    CBBLineGump* first = LineAt(bb, 0);
    ASSERT_EQ(first->fold, 0);
    const int bx = bb->x, by = bb->y;
    const int sy = by + first->y + 8;
    ClearSent();
    Move(bx + first->x + GetParam().pressX, sy);
    Frame(10);
    Press(bx + first->x + GetParam().pressX, sy);
    Move(bx + first->x + GetParam().releaseX, sy);
    Frame(10);
    Release(bx + first->x + GetParam().releaseX, sy);
    EXPECT_EQ(first->fold, GetParam().atRelease ? 1 : 0) << "when let go";
    EXPECT_EQ(LineAt(bb, 1)->shown, GetParam().atRelease ? 1 : 0);
    Frame(600);
    EXPECT_EQ(first->fold, GetParam().afterTime ? 1 : 0) << "after the double-click time";
    EXPECT_EQ(LineAt(bb, 1)->shown, GetParam().afterTime ? 1 : 0);
    EXPECT_EQ(bb->x, bx) << "a quick press and release does not move the board";
    EXPECT_EQ(bb->y, by);
    EXPECT_TRUE(Sent().empty()) << "a single click asks for no message";
}

// The icon (art 55) is 14 pixels wide; the fold column is 22.
INSTANTIATE_TEST_SUITE_P(
    Fold, BoardFoldTest,
    ::testing::Values(FoldCase{"PressedAndLetGoOnTheIcon", 4, 4, true, true},
                      FoldCase{"LetGoInTheColumnAfterAPressOnTheText", 60, 12, true, true},
                      FoldCase{"PressedOnTheIconLetGoOnTheText", 4, 60, false, true},
                      FoldCase{"PressedInTheColumnBesideTheIconLetGoOnTheText", 18, 60, false, false},
                      FoldCase{"PressedAndLetGoOnTheText", 60, 60, false, false}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

TEST_F(BoardTest, ALineHeldPastTheDoubleClickTimeDragsTheBoardAndNeitherFoldsNorAsks)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    Receive(Line(kFirst, 0, "hello"));
    Receive(Line(kReply, kFirst, "re hello"));
    CBBLineGump* first = LineAt(bb, 0);
    const int bx = bb->x, by = bb->y;
    const int sx = bx + first->x + 4, sy = by + first->y + 8; // on the fold icon
    ClearSent();
    Move(sx, sy);
    Frame(10);
    Press(sx, sy);
    Move(sx + 30, sy + 20);
    Frame(10);
    Frame(10);
    EXPECT_EQ(bb->x, bx) << "moving before the double-click time is over does not drag";
    EXPECT_EQ(bb->y, by);
    Frame(600); // still held
    Move(sx + 40, sy + 25);
    Frame(10);
    EXPECT_EQ(bb->x, bx + 40) << "the board follows the pointer";
    EXPECT_EQ(bb->y, by + 25);
    Release(sx + 40, sy + 25);
    Frame(600);
    EXPECT_EQ(first->fold, 0) << "a drag is no click";
    EXPECT_TRUE(Sent().empty());
    // The next click on the icon unfolds as usual.
    ClickAt(bb->x + first->x + 4, bb->y + first->y + 8);
    EXPECT_EQ(first->fold, 1);
}

// A message read from a board whose window then closes, and at once the
// server opens another board's window in the memory the first one left: the
// message's reply opens no compose form (it would have been the other
// board's).
TEST_F(BoardTest, AReplyFromAMessageWhoseBoardClosedOpensNoForm)
{
    constexpr uint32_t kOtherBoard = 0x40000811;
    auto* other = new CContainerObj(kOtherBoard, kBag, 0);
    other->AddToWorld(player->locX + 1, player->locY, 0);
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    CBBMsgGump* msg = ReadTheirMessage(bb);
    ASSERT_NE(msg, nullptr);
    const void* firstMemory = bb;
    {
        const kstest::FreedMemoryReuse reuse(sizeof(CBBGump));
        RightClick(bb->x + 20, bb->y + 20);
        ServerPacket open(0x71);
        open.u8(0).u32(kOtherBoard).field("other", 30);
        Receive(open);
    }
    CBBGump* second = Find<CBBGump>();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(static_cast<const void*>(second), firstMemory) << "the other board took the first one's memory";
    ASSERT_EQ(second->owner, other);
    ASSERT_TRUE(CGumpManager::IsLive(msg)) << "the message stays open when its board closes";
    msg->BringToFront(0); // the message comes up over the new board, as a click on it brings it
    const int replyX = msg->x + 30 + 4, replyY = msg->y + msg->height - 40 + 4;
    CGump* reply = CGumpManager::GetGumpAt(replyX, replyY);
    ASSERT_TRUE(reply && reply->parent == msg && reply->IsButtonGump() &&
                static_cast<CButtonGump*>(reply)->artDown == kReplyArt)
        << "the click is on the message's Reply button";
    ClickAt(replyX, replyY);
    int messages = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        messages += g->IsBBMsgGump();
    EXPECT_EQ(messages, 1) << "no compose form for the other board";
    CGumpManager::CloseAllGumps();
    other->Release();
}

// A message window's resize handle held while the server takes the message
// away and opens another message in the memory the first window left: the
// release resizes nothing (it would have resized the other message).
TEST_F(BoardTest, AnOutlineWhoseWindowClosedWhileHeldResizesNoWindowInItsMemory)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    CBBMsgGump* msg = ReadTheirMessage(bb);
    ASSERT_NE(msg, nullptr);
    const void* firstMemory = msg;
    const int hx = msg->x + 139 + 5, hy = msg->y + msg->height - 10 - 3 + 5; // the resize handle
    Move(hx, hy);
    Frame(10);
    Press(hx, hy);
    Move(hx, hy + 40);
    Frame(30);
    {
        const kstest::FreedMemoryReuse reuse(sizeof(CBBMsgGump));
        ServerPacket gone(0x1D);
        gone.u32(kFirst);
        Receive(gone);
        Receive(Message(kReply, {"another"}));
    }
    CBBMsgGump* second = Find<CBBMsgGump>();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(static_cast<const void*>(second), firstMemory) << "the second window took the first one's memory";
    Release(hx, hy + 40);
    Frame(10);
    EXPECT_EQ(second->height, 300) << "the outline's size is not the second window's";
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        EXPECT_STRNE(g->name, "resize gump") << "the outline went with the release";
}

// Replies by the thousand to one message, between two frames: each goes
// into the list where it belongs without a layout, the frame lays the board
// out once, and a line that never shows is never painted. Past the bound a
// new line is refused, with one report line for the run.
TEST_F(BoardTest, RepliesByTheThousandLayTheBoardOutOnceAFrameUpToTheBound)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    Receive(Line(kFirst, 0, "sale"));
    Frame(10);
    const int laidOut = bb->layouts;
    constexpr uint32_t kFirstReply = 0x40010000;
    const uint32_t replies = bounds::kBoardLines - 1;
    for (uint32_t i = 0; i < replies + 5; ++i)
        NewDynamicObj(kFirstReply + i, kGem, 0)->InsertIntoContainer(board, 0, 0, 0);
    for (uint32_t i = 0; i < replies; ++i)
        Receive(Line(kFirstReply + i, kFirst, "re " + std::to_string(i)));
    EXPECT_EQ(bb->layouts, laidOut) << "a line is listed without laying the board out";
    Frame(10);
    EXPECT_EQ(bb->layouts, laidOut + 1) << "the frame lays it out once";
    Frame(10);
    EXPECT_EQ(bb->layouts, laidOut + 1) << "and the next frame has nothing to do";
    ASSERT_EQ(bb->lines.size(), static_cast<size_t>(bounds::kBoardLines));
    EXPECT_EQ(LineAt(bb, 1)->text, "bren - re 0 [today]") << "the replies follow their parent in the order they came";
    EXPECT_EQ(LineAt(bb, replies)->text, "bren - re " + std::to_string(replies - 1) + " [today]");
    EXPECT_EQ(LineAt(bb, 0)->fold, 0);
    EXPECT_FALSE(LineAt(bb, 1)->shown) << "folded under their parent";

    ClickAt(bb->x + LineAt(bb, 0)->x + 4, bb->y + LineAt(bb, 0)->y + 4); // unfolds the thread
    EXPECT_TRUE(LineAt(bb, 8)->shown);
    EXPECT_FALSE(LineAt(bb, 9)->shown) << "nine lines fit the list";
    Shot(bb);
    EXPECT_NE(LineAt(bb, 8)->CurrentBitmap(), nullptr) << "a shown line is painted as it is drawn";
    EXPECT_EQ(LineAt(bb, 9)->CurrentBitmap(), nullptr) << "a line never shown is never painted";

    kstest::ReportCapture reports;
    for (uint32_t i = replies; i < replies + 5; ++i)
        Receive(Line(kFirstReply + i, kFirst, "late"));
    EXPECT_EQ(bb->lines.size(), static_cast<size_t>(bounds::kBoardLines)) << "past the bound new lines are refused";
    EXPECT_EQ(reports.count(KSReport::Warning, "lines on one board"), 1);
    Receive(ServerPacket(0x1D).u32(kFirstReply));
    Receive(Line(kFirstReply + replies, kFirst, "in time"));
    EXPECT_EQ(reports.count(KSReport::Warning, "5 lines on one board were refused"), 1);
    EXPECT_EQ(LineAt(bb, replies)->text, "bren - in time [today]");
    for (uint32_t i = 0; i < replies + 5; ++i)
        if (CObj* m = CObjectManager::FindObject(kFirstReply + i))
            m->Release();
}

// The server opens message after message: past the bound the oldest window
// goes, with one report line, and each message keeps one window.
TEST_F(BoardTest, MessageWindowsPastTheBoundCloseTheOldest)
{
    CBBGump* bb = OpenBoard();
    ASSERT_NE(bb, nullptr);
    constexpr uint32_t kMessage = 0x40020000;
    const int count = bounds::kBoardMessages + 3;
    for (int i = 0; i < count; ++i)
        NewDynamicObj(kMessage + static_cast<uint32_t>(i), kGem, 0)->InsertIntoContainer(board, 0, 0, 0);
    kstest::ReportCapture reports;
    for (int i = 0; i < count; ++i)
        Receive(Message(kMessage + static_cast<uint32_t>(i), {"message " + std::to_string(i)}));
    Receive(Message(kMessage + count - 1, {"again"}));
    std::vector<std::string> open;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g->IsBBMsgGump())
            open.push_back(static_cast<CBBMsgGump*>(g)->body.at(0));
    ASSERT_EQ(open.size(), static_cast<size_t>(bounds::kBoardMessages));
    EXPECT_EQ(open.front(), "again") << "the message's second window took its first one's place";
    EXPECT_EQ(open.back(), "message 3") << "the three oldest went";
    EXPECT_EQ(reports.count(KSReport::Warning, "board messages open"), 2);
    EXPECT_EQ(reports.count(KSReport::Warning,
                            "more than " + std::to_string(bounds::kBoardMessages) + " board messages open; the oldest ones go"), 1);
    EXPECT_EQ(reports.count(KSReport::Warning, "3 board messages open went for newer ones"), 1)
        << "the run ends as the message's second window takes its first one's place";
    CGumpManager::CloseAllGumps();
    for (int i = 0; i < count; ++i)
        if (CObj* m = CObjectManager::FindObject(kMessage + static_cast<uint32_t>(i)))
            m->Release();
}
