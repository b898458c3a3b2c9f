// The help queue's staff menu as the program shows it: a right press on the
// page box opens the program's own pop-up menu at the pointer; the staff
// member moves onto an entry and clicks it, or closes the menu with a press
// outside it or Esc. Every event goes through the message queue as the main
// loop takes it, and the menu is the one WireModules installs.
#include "services/helpqueue.h"

#include "app/mainloop.h"
#include "app/wndproc.h"
#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "gumps/popupmenu.h"
#include "os/keys.h"
#include "os/messages.h"
#include "support/golden.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "windows/windows_fixture.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Long(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(v >> s));
}

// A page of the call for customer 0x1234 at (1500, 1600, -5) on the second map.
Bytes PagePacket(uint32_t callId = 9)
{
    Bytes b = {0xC3, 0, 0};
    Long(b, 0);
    Long(b, callId);
    Long(b, 3);
    Long(b, 44);
    Long(b, 0x1234);
    const std::string name = "Ann", shard = "Lakeshard";
    b.push_back(static_cast<uint8_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), {0, 0});
    b.push_back(static_cast<uint8_t>(shard.size()));
    b.insert(b.end(), shard.begin(), shard.end());
    Long(b, 30);
    b.insert(b.end(), {0, 1});
    Long(b, 1500);
    Long(b, 1600);
    Long(b, static_cast<uint32_t>(-5));
    Long(b, 7);
    Long(b, 2);
    Long(b, 0);
    Long(b, 0);
    b.push_back(1); // no shard check
    b.insert(b.end(), {'E', 'N', 'U', 0, 1, 'x', 0});
    b[1] = static_cast<uint8_t>(b.size() >> 8);
    b[2] = static_cast<uint8_t>(b.size());
    return b;
}

// The menu's entries, top down.
enum Entry { kFind, kGoto, kTransfer, kJail, kValidCall, kHarassment, kEscalate = 17, kClose = 18, kEntries };

class HelpQueueMenuTest : public kstest::WindowsFixture {
protected:
    static constexpr int kPressX = 20, kPressY = 20;

    void SetUp() override
    {
        WindowsFixture::SetUp();
        os::SetWindowProc(MainWndProc); // as the program's window has it
        CApp::pClientSock = new CClientSock(); // unconnected: sent bytes stay in its buffer
        const Bytes page = PagePacket();
        ReceivedPacket r = MakeReceivedPacket(page.data(), static_cast<int>(page.size()));
        HandleHelpQueuePage(r);
        ASSERT_NE(helpQueueBox, nullptr);
        ASSERT_EQ(HelpQueueCustomer(), 0x1234u);
        // The rows as the menu lays them out.
        CPopupMenuGump probe(kPressX, kPressY, {{"x", 1}});
        menuLeft = probe.x;
        menuTop = probe.y;
        rowHeight = probe.rowHeight;
    }
    void TearDown() override
    {
        delete helpQueueBox;
        helpQueueCustomerSerial = -1;
        delete CApp::pClientSock;
        CApp::pClientSock = nullptr;
        os::SetWindowProc(nullptr);
        WindowsFixture::TearDown();
    }
    static void Post(uint32_t id, int x, int y, uint32_t wParam = 0)
    {
        os::Message m;
        m.id = id;
        m.wParam = wParam;
        m.lParam = os::MakeLParam(x, y);
        os::PostMessage(m);
    }
    // The middle of an entry's row on the screen.
    int EntryX() const { return menuLeft + 12; }
    int EntryY(int entry) const { return menuTop + 1 + entry * rowHeight + rowHeight / 2; }
    // A right press on the page box and its release, then the given events,
    // all taken from the queue as the main loop takes them.
    void RightPressThen(const std::function<void()>& events)
    {
        pointerX = kPressX;
        pointerY = kPressY;
        Post(os::msg::RButtonDown, kPressX, kPressY);
        Post(os::msg::RButtonUp, kPressX, kPressY);
        events();
        ASSERT_TRUE(DrainMessageQueue(nullptr, nullptr));
    }
    // Moves onto the entry and clicks it.
    void Choose(int entry)
    {
        RightPressThen([&] {
            Post(os::msg::MouseMove, EntryX(), EntryY(entry));
            Post(os::msg::LButtonDown, EntryX(), EntryY(entry));
            Post(os::msg::LButtonUp, EntryX(), EntryY(entry));
        });
    }
    std::string Sent() const
    {
        return std::string(reinterpret_cast<const char*>(CApp::pClientSock->m_sendBuf),
                           static_cast<size_t>(CApp::pClientSock->m_sendCount));
    }
    static bool MenuOpen()
    {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (dynamic_cast<CPopupMenuGump*>(g))
                return true;
        return false;
    }

    int menuLeft = 0, menuTop = 0, rowHeight = 0;
};

// The page opens at its place and marks the customer; the next page of the
// queue takes the same box, whose menu then acts on the call shown.
TEST_F(HelpQueueMenuTest, TheNextPageTakesTheSameBoxAndItsMenuActsOnIt)
{
    HTMLBox* box = helpQueueBox;
    EXPECT_EQ(box->x, 10);
    EXPECT_EQ(box->width, 300);
    const Bytes page = PagePacket(10);
    ReceivedPacket r = MakeReceivedPacket(page.data(), static_cast<int>(page.size()));
    HandleHelpQueuePage(r);
    EXPECT_EQ(helpQueueBox, box);
    EXPECT_EQ(helpQueueEntry.callId, 10u);

    Choose(kFind);
    EXPECT_NE(Sent().find("=go #4660"), std::string::npos);
    EXPECT_EQ(helpQueueBox, box);
    Choose(kHarassment);
    EXPECT_EQ(helpQueueBox, nullptr);
    EXPECT_EQ(HelpQueueCustomer(), 0u);
    const std::string sent = Sent();
    EXPECT_NE(sent.find("vislist 0"), std::string::npos);
    EXPECT_LT(sent.find("vislist 0"), sent.rfind('1'));
}

TEST_F(HelpQueueMenuTest, ThePlayerEntriesSpeakTheStaffCommandsAndKeepThePage)
{
    const std::pair<int, std::string> cases[] = {{kFind, "=go #4660"},
                                                 {kGoto, "=tp (1500 1600 4294967291) t"},
                                                 {kTransfer, "=tr #4660"},
                                                 {kJail, "=ip #4660"}};
    for (const auto& [entry, command] : cases) {
        CApp::pClientSock->m_sendCount = 0;
        Choose(entry);
        EXPECT_NE(Sent().find(command), std::string::npos) << command;
        EXPECT_NE(helpQueueBox, nullptr) << command;
        EXPECT_EQ(HelpQueueCustomer(), 0x1234u) << command;
        EXPECT_FALSE(MenuOpen());
    }
}

TEST_F(HelpQueueMenuTest, AReasonClosesTheCallAndThePage)
{
    for (const auto& [entry, reason] : {std::pair{kHarassment, "1"}, {kEscalate, "14"}, {kValidCall, "0"}}) {
        CApp::pClientSock->m_sendCount = 0;
        Choose(entry);
        const std::string sent = Sent();
        const size_t vislist = sent.find("vislist 0");
        ASSERT_NE(vislist, std::string::npos) << reason;
        EXPECT_NE(sent.find(reason, vislist + 9), std::string::npos) << reason;
        EXPECT_EQ(helpQueueBox, nullptr) << reason;
        EXPECT_EQ(HelpQueueCustomer(), 0u) << reason;
        EXPECT_FALSE(MenuOpen());
        // The next page opens the box again.
        const Bytes page = PagePacket();
        ReceivedPacket r = MakeReceivedPacket(page.data(), static_cast<int>(page.size()));
        HandleHelpQueuePage(r);
        ASSERT_NE(helpQueueBox, nullptr);
    }
}

TEST_F(HelpQueueMenuTest, CloseShutsThePageAndSendsNothing)
{
    Choose(kClose);
    EXPECT_EQ(helpQueueBox, nullptr);
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        EXPECT_TRUE(CGumpManager::IsLive(g));
    EXPECT_EQ(CGumpManager::GetGumpAt(50, 50), nullptr) << "the page is gone from the screen";
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(HelpQueueCustomer(), 0x1234u) << "the customer stays marked";
}

// A press outside the menu, Esc, or a release on the menu's edge choose
// nothing; the page stays and nothing is sent.
TEST_F(HelpQueueMenuTest, APressOutsideOrEscClosesTheMenuWithNoChoice)
{
    const std::function<void()> ways[] = {
        [&] {
            Post(os::msg::MouseMove, EntryX(), EntryY(kFind));
            Post(os::msg::LButtonDown, 600, 400);
            Post(os::msg::LButtonUp, 600, 400);
        },
        [&] {
            Post(os::msg::MouseMove, EntryX(), EntryY(kJail));
            Post(os::msg::KeyDown, 0, 0, os::vk::Escape);
        },
        [&] { Post(os::msg::RButtonDown, 600, 400); },
    };
    for (const auto& way : ways) {
        RightPressThen(way);
        EXPECT_FALSE(MenuOpen());
        EXPECT_NE(helpQueueBox, nullptr);
        EXPECT_EQ(Sent(), "");
    }
    // The click outside was the menu's: it reached no window.
    EXPECT_EQ(helpQueueBox->x, 10);
}

// The menu at the pointer, the row under the pointer lit.
TEST_F(HelpQueueMenuTest, GoldenMenu)
{
    delete helpQueueBox;
    auto* menu = new CPopupMenuGump(kPressX, kPressY,
                                    {{"Player: &Find Player", 20}, {"Player: Goto Scene", 21}, {"&Close", 1, false}});
    menu->AddGump(nullptr);
    menu->Hover(menu->x + 12, menu->y + 1 + menu->rowHeight + 2);
    EXPECT_EQ(menu->lit, 1);
    EXPECT_EQ(menu->labels[0], "Player: Find Player");
    EXPECT_EQ(menu->CommandAt(menu->x + 12, menu->y + 1 + 2 * menu->rowHeight + 2), 0) << "a disabled entry";
    EXPECT_EQ(menu->CommandAt(menu->x + 12, menu->y + 2), 20);
    CGumpManager::DrawAllGumps({0, 0, CApp::screenWidth, CApp::screenHeight}, 0);
    std::vector<uint16_t> shot;
    for (int yy = menu->y; yy < menu->y + menu->height; ++yy)
        for (int xx = menu->x; xx < menu->x + menu->width; ++xx)
            shot.push_back(Screen(xx, yy));
    EXPECT_TRUE(kstest::MatchesGolden("popup_menu", shot.data(), menu->width, menu->height));
    delete menu;
}

} // namespace
