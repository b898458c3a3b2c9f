// Every window with a resize handle: pressing the handle opens the outline,
// the outline follows the pointer while the button is held, and letting go
// gives the window the outline's size and takes the outline away.
#include "gumps/chattext.h"
#include "gumps/gmchat.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/resizehandle.h"
#include "services/chatgump.h"
#include "services/messagelist.h"
#include "windows/pages_fixture.h"
#include "windows/partychat.h"
#include "windows/textgump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One row of the test table. The handle is found by a function because the windows keep it in
// different places: some in a member, others only reachable here through the child list.
struct Resizable {
    const char* name;
    std::function<CGump*()> open;
    std::function<CGump*(CGump*)> handle;
    bool widthFollows; // false: the outline keeps the window's width
};

CGump* ChildHandle(CGump* w)
{
    for (CGump* c = w->firstChild; c; c = c->next)
        if (std::string(c->name) == "resize handle gump")
            return c;
    return nullptr;
}

// Matches by picture instead of by name, so the name check in the test still has something to
// prove for a window found this way.
CGump* ChildWithArt(CGump* w, int art)
{
    for (CGump* c = w->firstChild; c; c = c->next)
        if (c->artId == art)
            return c;
    return nullptr;
}

// The outline is a top-level gump, so the manager's list is searched and not the window's
// children. Null is the expected answer once the button is up.
CGump* FindOutline()
{
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (std::string(g->name) == "resize gump")
            return g;
    return nullptr;
}

class ResizeHandleTest : public kstest::PagesWorld, public ::testing::WithParamInterface<Resizable> {
protected:
    void TearDown() override
    {
        // Deleting a gump takes it out of the list, so the head is read again each time; following
        // g->next would read freed memory.
        for (CGump* g = CGumpManager::gumpList; g; g = CGumpManager::gumpList)
            delete g;
        PagesWorld::TearDown();
    }
};

TEST_P(ResizeHandleTest, TheHandleDragsTheWindowToANewSize)
{
    const Resizable& row = GetParam();
    CGump* w = row.open();
    ASSERT_NE(w, nullptr);
    CGump* handle = row.handle(w);
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(handle->name, "resize handle gump") << "a push button does nothing until it is let go";
    int hx = handle->width / 2, hy = 1; // its upper rows lie on every window
    handle->GumpToScreenCoords(&hx, &hy);
    // The window's own origin in screen coordinates, from which the expected size is measured.
    int wx = 0, wy = 0;
    w->GumpToScreenCoords(&wx, &wy);
    const int oldWidth = w->width;

    Move(hx, hy);
    Frame(10);
    Press(hx, hy);
    EXPECT_NE(FindOutline(), nullptr) << "the press opens the outline";
    // Two different stops before the release: a size taken from the first would be 20 short both
    // ways.
    Move(hx + 20, hy + 40);
    Frame(30);
    Move(hx + 40, hy + 60);
    Frame(30);
    Release(hx + 40, hy + 60);
    Frame(10);

    EXPECT_EQ(FindOutline(), nullptr) << "the outline goes with the release";
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    EXPECT_EQ(w->height, hy + 60 - wy);
    // Rounds an odd width up and leaves an even one: 301 gives 302 & ~1 = 302, 300 gives 301 & ~1
    // = 300.
    const int followed = (hx + 40 - wx + 1) & ~1; // the outline keeps even widths
    EXPECT_EQ(w->width, row.widthFollows ? followed : oldWidth);
}

// The row's name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores, and no duplicates.
INSTANTIATE_TEST_SUITE_P(
    EveryResizableWindow, ResizeHandleTest,
    ::testing::Values(
        Resizable{"journal", [] { return CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0); }, ChildHandle, false},
        Resizable{"chat",
                  [] { return static_cast<CGump*>(new ChatGump(20, 20, 300, 200, u"Ann")); },
                  [](CGump* w) { return static_cast<CGump*>(static_cast<ChatGump*>(w)->resizeHandle); }, true},
        Resizable{"party_chat",
                  [] {
                      auto* g = new PartyChatGump(20, 20, 300, 200);
                      g->AddGump(nullptr);
                      return static_cast<CGump*>(g);
                  },
                  [](CGump* w) { return static_cast<CGump*>(static_cast<PartyChatGump*>(w)->resizeHandle); }, true},
        Resizable{"gm_chat",
                  [] { return static_cast<CGump*>(new GMChatGump(20, 20, 300, 200, 7, u"GM")); },
                  [](CGump* w) { return ChildWithArt(w, GMChatGump::kResizeArt); }, true},
        Resizable{"html_page",
                  [] { return static_cast<CGump*>(new MessageListGump(20, 20, 300, 220)); },
                  [](CGump* w) {
                      return static_cast<CGump*>(static_cast<MessageListGump*>(w)->buttons[HTMLGump::kResize]);
                  },
                  true}),
    [](const ::testing::TestParamInfo<Resizable>& info) { return std::string(info.param.name); });

} // namespace
