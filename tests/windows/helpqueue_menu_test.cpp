// The help queue's staff menu as the program shows it: a right press on the
// page box opens the program's own pop-up menu at the pointer; the staff
// member moves onto an entry and clicks it, or closes the menu with a press
// outside it or Esc. Every event goes through the message queue as the main
// loop takes it, and the menu is the one WireModules installs.
#include "services/helpqueue.h"

#include "app/mainloop.h"
#include "app/update.h"
#include "app/wndproc.h"
#include "core/config.h"
#include "core/display.h"
#include "core/mainwindow.h"
#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "gumps/popupmenu.h"
#include "os/keys.h"
#include "os/messages.h"
#include "os/window.h"
#include "support/golden.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "windows/freed_memory.h"
#include "windows/windows_fixture.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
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

// A staff member's hands on the menu. The program draws a pass at every turn
// of the open menu's loop; at each pass the next step acts once the screen
// shows what it needs (an entry with its label, in whichever menu holds it).
// A step that cannot act for many passes ends the menu with Esc and fails.
using Step = std::function<bool()>;
std::deque<Step> g_steps;
bool g_stalled = false;

std::vector<CPopupMenuGump*> OpenMenus() // the first one shown first
{
    std::vector<CPopupMenuGump*> menus;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (auto* m = dynamic_cast<CPopupMenuGump*>(g))
            menus.insert(menus.begin(), m);
    return menus;
}

// The middle of the row labelled so in the open menus.
bool RowOf(const std::string& label, int* x, int* y)
{
    for (CPopupMenuGump* m : OpenMenus())
        for (int i = 0; i < m->Count(); ++i)
            if (m->labels[static_cast<size_t>(i)] == label && !m->Item(i).separator) {
                const Rect r = m->RowBox(i);
                *x = r.left + 12;
                *y = (r.top + r.bottom) / 2;
                return true;
            }
    return false;
}

void Post(uint32_t id, int x, int y, uint32_t wParam = 0)
{
    os::Message m;
    m.id = id;
    m.wParam = wParam;
    m.lParam = os::MakeLParam(x, y);
    os::PostMessage(m);
}

Step HoverOn(const std::string& label)
{
    return [label] {
        int x, y;
        if (!RowOf(label, &x, &y))
            return false;
        Post(os::msg::MouseMove, x, y);
        return true;
    };
}
Step ClickOn(const std::string& label)
{
    return [label] {
        int x, y;
        if (!RowOf(label, &x, &y))
            return false;
        Post(os::msg::MouseMove, x, y);
        Post(os::msg::LButtonDown, x, y);
        Post(os::msg::LButtonUp, x, y);
        return true;
    };
}
Step KeyOn(uint32_t vk)
{
    return [vk] {
        Post(os::msg::KeyDown, 0, 0, vk);
        return true;
    };
}
Step PressOut(uint32_t down, uint32_t up, int x, int y)
{
    return [=] {
        Post(down, x, y);
        if (up)
            Post(up, x, y);
        return true;
    };
}
// Looks at the open menus without acting.
Step Look(std::function<void()> look)
{
    return [look] {
        look();
        return true;
    };
}

void DrawPass()
{
    static int stalled = 0;
    if (g_steps.empty())
        return;
    if (g_steps.front()()) {
        g_steps.pop_front();
        stalled = 0;
    } else if (++stalled > 200) {
        g_stalled = true;
        g_steps.clear();
        stalled = 0;
        for (int i = 0; i < 3; ++i)
            Post(os::msg::KeyDown, 0, 0, os::vk::Escape);
    }
}

class HelpQueueMenuTest : public kstest::WindowsFixture {
protected:
    static constexpr int kPressX = 20, kPressY = 20;

    void SetUp() override
    {
        WindowsFixture::SetUp();
        os::SetWindowProc(MainWndProc); // as the program's window has it
        FrameSteps steps = CurrentFrameSteps();
        steps.drawGameFrame = DrawPass; // the passes the open menu draws
        SetFrameSteps(steps);
        g_steps.clear();
        g_stalled = false;
        CApp::pClientSock = new CClientSock(); // unconnected: sent bytes stay in its buffer
        const Bytes page = PagePacket();
        ReceivedPacket r = MakeReceivedPacket(page.data(), static_cast<int>(page.size()));
        HandleHelpQueuePage(r);
        ASSERT_NE(helpQueueBox, nullptr);
        ASSERT_EQ(HelpQueueCustomer(), 0x1234u);
    }
    void TearDown() override
    {
        delete helpQueueBox;
        helpQueueCustomerSerial = -1;
        delete CApp::pClientSock;
        CApp::pClientSock = nullptr;
        os::SetWindowProc(nullptr);
        g_steps.clear();
        WindowsFixture::TearDown();
    }
    // A right press on the page box and its release, then the steps, all
    // taken from the queue as the main loop takes them.
    void RightPressThen(std::vector<Step> steps)
    {
        pointerX = kPressX;
        pointerY = kPressY;
        Post(os::msg::RButtonDown, kPressX, kPressY);
        Post(os::msg::RButtonUp, kPressX, kPressY);
        g_steps.assign(steps.begin(), steps.end());
        ASSERT_TRUE(DrainMessageQueue(nullptr, nullptr));
        EXPECT_FALSE(g_stalled) << "a step found nothing to act on";
        EXPECT_TRUE(g_steps.empty()) << "steps left when the menu closed";
        EXPECT_FALSE(MenuOpen());
    }
    // Opens the menu of the first label and clicks the second.
    void Choose(const std::string& menu, const std::string& entry) { RightPressThen({HoverOn(menu), ClickOn(entry)}); }
    std::string Sent() const
    {
        return std::string(reinterpret_cast<const char*>(CApp::pClientSock->m_sendBuf),
                           static_cast<size_t>(CApp::pClientSock->m_sendCount));
    }
    static bool MenuOpen() { return !OpenMenus().empty(); }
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

    Choose("Player", "Find Player");
    EXPECT_NE(Sent().find("=go #4660"), std::string::npos);
    EXPECT_EQ(helpQueueBox, box);
    Choose("Done", "Harassment");
    EXPECT_EQ(helpQueueBox, nullptr);
    EXPECT_EQ(HelpQueueCustomer(), 0u);
    const std::string sent = Sent();
    EXPECT_NE(sent.find("vislist 0"), std::string::npos);
    EXPECT_LT(sent.find("vislist 0"), sent.rfind('1'));
}

// The menu bar of the page: "Player" and "Done" open menus of their own
// beside them, lines part the three, and "Escalate" stands apart from the
// reasons.
TEST_F(HelpQueueMenuTest, PlayerAndDoneOpenMenusOfTheirOwnBesideThem)
{
    std::vector<std::string> top, player, done;
    bool beside = false;
    RightPressThen({Look([&] { top = OpenMenus()[0]->labels; }), HoverOn("Player"),
                    Look([&] {
                        const std::vector<CPopupMenuGump*> menus = OpenMenus();
                        ASSERT_EQ(menus.size(), 2u);
                        player = menus[1]->labels;
                        beside = menus[1]->x >= menus[0]->x + menus[0]->width - 1;
                    }),
                    HoverOn("Done"),
                    Look([&] {
                        const std::vector<CPopupMenuGump*> menus = OpenMenus();
                        ASSERT_EQ(menus.size(), 2u) << "Player's menu closed as Done's opened";
                        done = menus[1]->labels;
                    }),
                    KeyOn(os::vk::Escape), KeyOn(os::vk::Escape)});
    EXPECT_EQ(top, (std::vector<std::string>{"Player", "", "Done", "", "Close"}));
    EXPECT_EQ(player, (std::vector<std::string>{"Find Player", "Goto Scene", "Transfer", "Jail"}));
    EXPECT_TRUE(beside);
    ASSERT_EQ(done.size(), 15u);
    EXPECT_EQ(done.front(), "Valid Counselor Call");
    EXPECT_EQ(done[12], "Unreachable Corpse");
    EXPECT_EQ(done[13], "") << "a line before Escalate";
    EXPECT_EQ(done[14], "Escalate");
    EXPECT_EQ(Sent(), "");
    EXPECT_NE(helpQueueBox, nullptr);
}

TEST_F(HelpQueueMenuTest, ThePlayerEntriesSpeakTheStaffCommandsAndKeepThePage)
{
    const std::pair<std::string, std::string> cases[] = {{"Find Player", "=go #4660"},
                                                         {"Goto Scene", "=tp (1500 1600 -5) t"},
                                                         {"Transfer", "=tr #4660"},
                                                         {"Jail", "=ip #4660"}};
    for (const auto& [entry, command] : cases) {
        CApp::pClientSock->m_sendCount = 0;
        Choose("Player", entry);
        EXPECT_NE(Sent().find(command), std::string::npos) << command << " in " << Sent();
        EXPECT_NE(helpQueueBox, nullptr) << command;
        EXPECT_EQ(HelpQueueCustomer(), 0x1234u) << command;
    }
}

TEST_F(HelpQueueMenuTest, AReasonClosesTheCallAndThePage)
{
    for (const auto& [entry, reason] :
         {std::pair{"Harassment", "1"}, {"Escalate", "14"}, {"Valid Counselor Call", "0"}, {"Unreachable Corpse", "12"}}) {
        CApp::pClientSock->m_sendCount = 0;
        Choose("Done", entry);
        const std::string sent = Sent();
        const size_t vislist = sent.find("vislist 0");
        ASSERT_NE(vislist, std::string::npos) << reason;
        EXPECT_NE(sent.find(reason, vislist + 9), std::string::npos) << reason;
        EXPECT_EQ(helpQueueBox, nullptr) << reason;
        EXPECT_EQ(HelpQueueCustomer(), 0u) << reason;
        // The next page opens the box again.
        const Bytes page = PagePacket();
        ReceivedPacket r = MakeReceivedPacket(page.data(), static_cast<int>(page.size()));
        HandleHelpQueuePage(r);
        ASSERT_NE(helpQueueBox, nullptr);
    }
}

// The letters marked with '&' act as the menus show them: P opens Player's
// menu, J there jails; D then E escalates; C closes the page. Up, Down and
// Enter work the lit entry.
TEST_F(HelpQueueMenuTest, TheMarkedLettersAndTheArrowsChooseFromTheKeyboard)
{
    RightPressThen({KeyOn('P'), KeyOn('J')});
    EXPECT_NE(Sent().find("=ip #4660"), std::string::npos);
    CApp::pClientSock->m_sendCount = 0;
    RightPressThen({KeyOn('P'), KeyOn(os::vk::Down), KeyOn(os::vk::Return)}); // the second entry: Goto Scene
    EXPECT_NE(Sent().find("=tp (1500 1600 -5) t"), std::string::npos) << Sent();
    CApp::pClientSock->m_sendCount = 0;
    RightPressThen({KeyOn('D'), KeyOn('E')});
    const std::string sent = Sent();
    EXPECT_NE(sent.find("vislist 0"), std::string::npos);
    EXPECT_NE(sent.find("14"), std::string::npos);
    EXPECT_EQ(helpQueueBox, nullptr);

    const Bytes page = PagePacket();
    ReceivedPacket r = MakeReceivedPacket(page.data(), static_cast<int>(page.size()));
    HandleHelpQueuePage(r);
    ASSERT_NE(helpQueueBox, nullptr);
    CApp::pClientSock->m_sendCount = 0;
    RightPressThen({KeyOn('X'), KeyOn('C')}); // a letter no entry has does nothing
    EXPECT_EQ(helpQueueBox, nullptr);
    EXPECT_EQ(Sent(), "");
}

TEST_F(HelpQueueMenuTest, CloseShutsThePageAndSendsNothing)
{
    RightPressThen({ClickOn("Close")});
    EXPECT_EQ(helpQueueBox, nullptr);
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        EXPECT_TRUE(CGumpManager::IsLive(g));
    EXPECT_EQ(CGumpManager::GetGumpAt(50, 50), nullptr) << "the page is gone from the screen";
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(HelpQueueCustomer(), 0x1234u) << "the customer stays marked";
}

// A press outside the menus, Esc (once for each menu open), or a press on a
// line choose nothing; the page stays and nothing is sent.
TEST_F(HelpQueueMenuTest, APressOutsideOrEscClosesTheMenuWithNoChoice)
{
    const std::vector<Step> ways[] = {
        {HoverOn("Player"), HoverOn("Find Player"), PressOut(os::msg::LButtonDown, os::msg::LButtonUp, 600, 400)},
        {HoverOn("Player"), KeyOn(os::vk::Escape),
         Look([] { EXPECT_EQ(OpenMenus().size(), 1u) << "Esc closes the menu opened last"; }), KeyOn(os::vk::Escape)},
        {PressOut(os::msg::RButtonDown, 0, 600, 400)},
    };
    for (const auto& way : ways) {
        RightPressThen(way);
        EXPECT_NE(helpQueueBox, nullptr);
        EXPECT_EQ(Sent(), "");
    }
    // The click outside was the menu's: it reached no window.
    EXPECT_EQ(helpQueueBox->x, 10);
}

// A window closes the menu opened beside "Player" while the menus are open,
// and a window opened then takes that menu's memory: the menus end at once,
// and the new window stays open.
TEST_F(HelpQueueMenuTest, AWindowInTheMemoryOfAClosedMenuIsNotTakenForIt)
{
    // A plain window the size of a menu.
    struct MenuSized : CGump {
        char room[sizeof(CPopupMenuGump) - sizeof(CGump)] = {};
    };
    static_assert(sizeof(MenuSized) == sizeof(CPopupMenuGump));
    GumpRef<> other;
    const void* memory = nullptr;
    RightPressThen({HoverOn("Player"), Look([&] {
                        // Esc for each menu open, for a loop that does not see the change.
                        Post(os::msg::KeyDown, 0, 0, os::vk::Escape);
                        Post(os::msg::KeyDown, 0, 0, os::vk::Escape);
                        const std::vector<CPopupMenuGump*> menus = OpenMenus();
                        ASSERT_EQ(menus.size(), 2u);
                        memory = menus[1];
                        {
                            const kstest::FreedMemoryReuse reuse(sizeof(CPopupMenuGump));
                            delete menus[1];
                            auto* g = new MenuSized();
                            g->AddGump(nullptr);
                            other = g;
                        }
                    })});
    CGump* g = other.Get();
    ASSERT_NE(g, nullptr) << "the menus left the new window open";
    EXPECT_EQ(static_cast<const void*>(g), memory) << "the new window took the closed menu's memory";
    delete g;
    EXPECT_NE(helpQueueBox, nullptr);
    EXPECT_EQ(Sent(), "");
}

// The right press that opened the menu took the window's pointer capture;
// its release, read by the open menu, ends it, as does the click that
// chooses: after the menu the pointer is free again.
TEST_F(HelpQueueMenuTest, ThePointerCaptureEndsWithTheMenu)
{
    kstest::TempDir runtime;
    kstest::ScopedEnv runtimeDir{"XDG_RUNTIME_DIR"};
    runtimeDir.Set(runtime.path().string());
    configSettings().mouseThread = 0;
    ASSERT_TRUE(CreateMainWindow(0, 1));
    DrainMessageQueue(nullptr, nullptr);
    RightPressThen({Look([] { EXPECT_TRUE(os::HasMouseCapture()) << "the press captured the pointer"; }),
                    HoverOn("Player"), Look([] { EXPECT_FALSE(os::HasMouseCapture()) << "its release let go"; }),
                    ClickOn("Find Player")});
    EXPECT_FALSE(os::HasMouseCapture());
    EXPECT_NE(Sent().find("=go #4660"), std::string::npos);
    CWinApp::fullScreenSwitching = 1; // leave without quitting
    os::DestroyMainWindow();
    CWinApp::fullScreenSwitching = 0;
    KillCursorTimer();
    os::ShutdownVideo();
    configSettings().mouseThread = 1;
}

// The menu at the pointer, the row under the pointer lit, a line between
// entries and the mark of an entry that opens a menu.
TEST_F(HelpQueueMenuTest, GoldenMenu)
{
    delete helpQueueBox;
    auto* menu = new CPopupMenuGump(kPressX, kPressY,
                                    {os::PopupSubmenu("&Player", {{"&Find Player", 20}}),
                                     {"Goto Scene", 21},
                                     os::PopupSeparator(),
                                     {"&Close", 1, false}});
    menu->AddGump(nullptr);
    const Rect second = menu->RowBox(1);
    menu->Hover(second.left + 11, second.top + 2);
    EXPECT_EQ(menu->lit, 1);
    EXPECT_EQ(menu->labels[0], "Player");
    EXPECT_EQ(menu->RowBox(2).bottom - menu->RowBox(2).top, CPopupMenuGump::kSeparatorHeight);
    const Rect last = menu->RowBox(3);
    EXPECT_EQ(menu->CommandAt(last.left + 11, last.top + 2), 0) << "a disabled entry";
    EXPECT_EQ(menu->CommandAt(menu->RowBox(0).left + 11, menu->RowBox(0).top + 2), 0) << "an entry that opens a menu";
    EXPECT_EQ(menu->CommandAt(second.left + 11, second.top + 2), 21);
    EXPECT_EQ(menu->EntryAt(menu->RowBox(2).left + 11, menu->RowBox(2).top + 3), -1) << "a line is no entry";
    CGumpManager::DrawAllGumps({0, 0, CApp::screenWidth, CApp::screenHeight}, 0);
    std::vector<uint16_t> shot;
    for (int yy = menu->y; yy < menu->y + menu->height; ++yy)
        for (int xx = menu->x; xx < menu->x + menu->width; ++xx)
            shot.push_back(Screen(xx, yy));
    EXPECT_TRUE(kstest::MatchesGolden("popup_menu", shot.data(), menu->width, menu->height));
    delete menu;
}

} // namespace
