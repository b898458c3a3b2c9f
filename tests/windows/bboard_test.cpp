// A bulletin board as a player reads and writes it: the server opens the
// board (0x71 action 0) and sends its lines (action 1), a double click asks
// for a message, which opens (action 2); its reply button opens a compose
// form whose post button sends the new message (action 5).
#include "windows/bboard.h"

#include "net/boardpackets.h"
#include "os/messages.h"
#include "platform/wndproc.h"
#include "windows/window_fixture.h"
#include "world/app.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using kstest::ServerPacket;
using kstest::U32;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBoard = 0x40000801, kFirst = 0x40000802, kReply = 0x40000803;

class BoardTest : public kstest::WindowWorld {
protected:
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterBoardPacketHandler();
        CBBGump::requestPending = 0;
        board = new CContainerObj(kBoard, kBag, 0);
        board->AddToWorld(player->locX, player->locY, 0);
        for (uint32_t s : {kFirst, kReply})
            NewDynamicObj(s, kGem, 0)->InsertIntoContainer(board, 0, 0, 0);
        std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", "tam");
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        board->Release();
        CBBGump::requestPending = 0;
        CApp::playerName[0] = 0;
        WindowWorld::TearDown();
    }
    static ServerPacket& Text(ServerPacket& p, const std::string& t)
    {
        p.u8(static_cast<uint32_t>(t.size() + 1));
        for (char c : t)
            p.u8(static_cast<uint8_t>(c));
        return p.u8(0);
    }
    static ServerPacket Line(uint32_t message, uint32_t parent, const std::string& subject)
    {
        ServerPacket p(0x71);
        p.u8(1).u32(kBoard).u32(message).u32(parent);
        Text(p, "bren");
        Text(p, subject);
        return Text(p, "today");
    }
    static ServerPacket Message(uint32_t message, std::initializer_list<std::string> lines)
    {
        ServerPacket p(0x71);
        p.u8(2).u32(kBoard).u32(message);
        Text(p, "bren");
        Text(p, "hello");
        Text(p, "today");
        p.u16(0).u16(0).u8(0).u8(static_cast<uint32_t>(lines.size()));
        for (const std::string& l : lines)
            Text(p, l);
        return p;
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

    CContainerObj* board = nullptr;
};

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
    ASSERT_EQ(bb->lines.size(), 2u);
    CBBLineGump* first = bb->lines[0];
    EXPECT_EQ(first->text, "bren - hello [today]");
    EXPECT_TRUE(first->shown);
    EXPECT_FALSE(bb->lines[1]->shown) << "a reply starts folded under its parent";

    // A click on the fold icon unfolds the thread.
    ClickAt(bb->x + first->x + 4, bb->y + first->y + 4);
    EXPECT_EQ(first->fold, 1);
    EXPECT_TRUE(bb->lines[1]->shown);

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

TEST_F(BoardTest, LinesForNoBoardOrCutShortAreDropped)
{
    Receive(Line(kFirst, 0, "hello")); // no board window
    EXPECT_EQ(Find<CBBGump>(), nullptr);
    ServerPacket open(0x71);
    open.u8(0).u32(kBoard).field("notes", 30);
    Receive(open);
    ServerPacket cut(0x71);
    cut.u8(1).u32(kBoard).u32(kFirst).u32(0).u8(40).u8('x');
    Receive(cut);
    ASSERT_NE(Find<CBBGump>(), nullptr);
    EXPECT_TRUE(Find<CBBGump>()->lines.empty());
}

} // namespace
