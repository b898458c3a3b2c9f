// The journal window as a player uses it: lines arrive at the bottom; the
// arrows, the thumb and presses in the scroll column move through older
// lines and hold the view; releasing the hold returns to the newest.
#include "windows/textgump.h"

#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/thumb.h"
#include "support/golden.h"
#include "windows/window_fixture.h"
#include "world/journal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class JournalWindowTest : public kstest::WindowWorld {
protected:
    void SetUp() override
    {
        WindowWorld::SetUp();
        TextManager::startup();
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        TextManager::shutdown();
        WindowWorld::TearDown();
    }
    CTextGump* Open()
    {
        CGump* g = CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0);
        return g && g->IsTextGump() ? static_cast<CTextGump*>(g) : nullptr;
    }
    static void Lines(int from, int to)
    {
        for (int i = from; i < to; ++i)
            TextManager::AddText(("line " + std::string(1, char('a' + i % 26))).c_str(), 0);
    }
    static int IndexOf(const JournalLine* wanted)
    {
        int i = 0;
        for (JournalLine* l = TextManager::lineList; l; l = l->next, ++i)
            if (l == wanted)
                return i;
        return -1;
    }
    // A click on a child of the window, at its middle.
    void ClickChild(CTextGump* w, CGump* child)
    {
        const int x = w->x + child->x + child->width / 2, y = w->y + child->y + child->height / 2;
        Move(x, y);
        Frame(10);
        Press(x, y);
        Release(x, y);
        Frame(600);
    }
    CButtonGump* Arrow(CTextGump* w, int art)
    {
        for (CGump* c = w->firstChild; c; c = c->next)
            if (c->IsButtonGump() && c->artId == art)
                return static_cast<CButtonGump*>(c);
        return nullptr;
    }
};

TEST_F(JournalWindowTest, TheNewestLinesFillTheWindowFromTheBottom)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->firstShown, nullptr) << "an empty journal shows nothing";
    EXPECT_EQ(w->thumb->y, w->thumb->lowY);
    Lines(0, 60);
    ASSERT_NE(w->firstShown, nullptr);
    EXPECT_GT(IndexOf(w->firstShown), 0) << "the oldest lines are above the view";
    // The lines from the first shown to the newest end 4 pixels above the text bottom.
    int y = w->textTop - w->offset;
    for (JournalLine* l = w->firstShown; l; l = l->next)
        y += w->LineHeight(*l);
    EXPECT_EQ(y, w->textBottom - 4 + 1);
    EXPECT_GT(w->thumb->y, w->thumb->lowY) << "the thumb shows the view near the end";
}

TEST_F(JournalWindowTest, TheUpArrowHoldsTheViewAndReleasingTheHoldReturnsToTheNewest)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    Lines(0, 60);
    JournalLine* bottomView = w->firstShown;
    const int bottomOffset = w->offset;
    CButtonGump* up = Arrow(w, 2084);
    ASSERT_NE(up, nullptr);
    for (int i = 0; i < 5; ++i)
        ClickChild(w, up);
    EXPECT_TRUE(w->Held());
    EXPECT_TRUE(IndexOf(w->firstShown) < IndexOf(bottomView) ||
                (w->firstShown == bottomView && w->offset < bottomOffset));
    JournalLine* held = w->firstShown;
    const int heldOffset = w->offset;
    const int thumbBefore = w->thumb->y;
    Lines(60, 70);
    EXPECT_EQ(w->firstShown, held) << "held: the view stays";
    EXPECT_EQ(w->offset, heldOffset);
    EXPECT_LE(w->thumb->y, thumbBefore) << "the journal grew below the view";

    ClickChild(w, w->holdButton); // the toggle comes up
    EXPECT_FALSE(w->Held());
    JournalLine* last = TextManager::lastLine;
    int y = w->textTop - w->offset;
    for (JournalLine* l = w->firstShown; l != last->next; l = l->next)
        y += w->LineHeight(*l);
    EXPECT_EQ(y, w->textBottom - 4 + 1) << "back at the newest lines";
}

// Where the newest line's top is drawn, from the view's first line down.
int NewestLineTop(const CTextGump* w)
{
    int y = w->textTop - w->offset;
    for (const JournalLine* l = w->firstShown; l && l != TextManager::lastLine; l = l->next)
        y += w->LineHeight(*l);
    return y;
}

TEST_F(JournalWindowTest, EachArrowClickMovesTheLinesSixPixels)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    // Speech lines and system lines, drawn in different fonts.
    for (int i = 0; i < 30; ++i) {
        if (i % 2)
            TextManager::AddUnicodeText(u"Aldric: a line of speech", 0x22);
        else
            TextManager::AddText("a system line", 0);
    }
    CButtonGump* up = Arrow(w, 2084);
    CButtonGump* down = Arrow(w, 2085);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    for (int i = 0; i < 12; ++i) {
        const int before = NewestLineTop(w);
        ClickChild(w, up);
        ASSERT_EQ(NewestLineTop(w), before + CTextGump::kStep) << "up click " << i;
        ASSERT_LT(w->offset, w->LineHeight(*w->firstShown)) << "the first line shows";
    }
    for (int i = 0; i < 12; ++i) {
        const int before = NewestLineTop(w);
        ClickChild(w, down);
        ASSERT_EQ(NewestLineTop(w), before - CTextGump::kStep) << "down click " << i;
        ASSERT_LT(w->offset, w->LineHeight(*w->firstShown)) << "the first line shows";
    }
}

TEST_F(JournalWindowTest, TheDownArrowStopsAtTheEndOfTheNewestLine)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    Lines(0, 3);
    CButtonGump* down = Arrow(w, 2085);
    ASSERT_NE(down, nullptr);
    for (int i = 0; i < 20; ++i)
        ClickChild(w, down);
    EXPECT_EQ(w->firstShown, TextManager::lastLine);
    EXPECT_EQ(w->offset, w->LineHeight(*TextManager::lastLine) - 1);
}

TEST_F(JournalWindowTest, DraggingTheThumbToTheEndsShowsTheOldestAndTheNewest)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    Lines(0, 60);
    CThumbGump* t = w->thumb;
    int x = w->x + t->x + 4, y = w->y + t->y + 4;
    Move(x, y);
    Frame(10);
    Press(x, y);
    Move(x, y - 400);
    Frame(30);
    Release(x, y - 400);
    Frame(10);
    EXPECT_EQ(w->firstShown, TextManager::lineList);
    EXPECT_EQ(w->offset, 0);
    EXPECT_TRUE(w->Held());

    y = w->y + t->y + 4;
    Move(x, y);
    Frame(10);
    Press(x, y);
    Move(x, y + 400);
    Frame(30);
    Release(x, y + 400);
    Frame(10);
    EXPECT_EQ(w->firstShown, TextManager::lastLine);
    EXPECT_EQ(w->offset, w->LineHeight(*TextManager::lastLine) - 1);
}

TEST_F(JournalWindowTest, AHeldPressInTheScrollColumnMovesTenLinesTowardIt)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    Lines(0, 60);
    // To the top first, then press below the thumb.
    w->OnScroll(0, 100, w->thumb);
    ASSERT_EQ(w->firstShown, TextManager::lineList);
    const int x = w->x + w->width - 30, y = w->y + w->textBottom - 2;
    Move(x, y);
    Frame(10);
    Press(x, y);
    Frame(20);
    Frame(20); // every second tick steps
    Release(x, y);
    const int moved = IndexOf(w->firstShown);
    EXPECT_EQ(moved % 10, 0);
    EXPECT_GE(moved, 10);
    EXPECT_LE(w->thumb->y, y - w->y - 8) << "never past the press point";
}

TEST_F(JournalWindowTest, TheArrowsDoNothingOnAnEmptyJournal)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    ClickChild(w, Arrow(w, 2084));
    ClickChild(w, Arrow(w, 2085));
    EXPECT_EQ(w->firstShown, nullptr);
    EXPECT_EQ(w->thumb->y, w->thumb->lowY);
}

TEST_F(JournalWindowTest, ATallerWindowKeepsItsControlsAtTheBottomAndRefills)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    Lines(0, 60);
    CButtonGump* down = Arrow(w, 2085);
    const int downY = down->y, holdY = w->holdButton->y, high = w->thumb->highY;
    JournalLine* before = w->firstShown;
    w->OnResize(w->width, 400, 0);
    EXPECT_EQ(w->height, 400);
    EXPECT_EQ(down->y, downY + 100);
    EXPECT_EQ(w->holdButton->y, holdY + 100);
    EXPECT_EQ(w->thumb->highY, high + 100);
    EXPECT_LT(IndexOf(w->firstShown), IndexOf(before)) << "more of the older lines show";
    w->OnResize(w->width, 100, 0);
    EXPECT_EQ(w->height, CTextGump::kMinimumHeight);
}

TEST_F(JournalWindowTest, DraggingTheResizeHandleMakesTheWindowTaller)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    CButtonGump* handle = Arrow(w, 2094);
    ASSERT_NE(handle, nullptr);
    const int before = w->height;
    // The handle's upper rows lie on the parchment.
    const int x = w->x + handle->x + handle->width / 2, y = w->y + handle->y + 1;
    EXPECT_EQ(CGumpManager::GetGumpAt(x, y), handle);
    Move(x, y);
    Frame(10);
    Press(x, y);
    Move(x, y + 60);
    Frame(30);
    Release(x, y + 60);
    Frame(10);
    // The bottom edge follows the pointer.
    EXPECT_EQ(w->y + w->height, y + 60);
    EXPECT_GT(w->height, before);
}

TEST_F(JournalWindowTest, TheTitleAndTheRulesFrameTheLines)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    Lines(0, 30);
    const WindowBitmap* bmp = w->CurrentBitmap();
    ASSERT_NE(bmp, nullptr);
    auto at = [bmp](int px, int py) { return WindowBitmapPixels(bmp)[static_cast<size_t>(py) * bmp->width + px]; };
    const int top = 10; // the minimise button's height
    EXPECT_EQ(at(111 + 25, top + 10 + 6), 0x7C00) << "the title";
    EXPECT_EQ(at(30 + 100, top + 34), 0x001F) << "the rule above the lines";
    EXPECT_EQ(at(31 + 100, w->height - 10 - 48), 0x001F) << "the rule below them";
    EXPECT_TRUE(kstest::MatchesGolden("journal_window", bmp));
}

// The minimised journal comes back on a double click; a press that moved more
// than 4 pixels, or was held past the double-click time, was a drag and is no
// first click.
TEST_F(JournalWindowTest, ADoubleClickRestoresTheMinimisedJournalButADragIsNoClick)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    w->Minimize();
    ASSERT_TRUE(w->minimized);
    auto click = [this](int x, int y) {
        Move(x, y);
        Frame(10);
        Press(x, y);
        Release(x, y);
        Frame(10);
    };

    // Dragged by 10 pixels: the picture follows, and the next click is a first one.
    int x = w->x + 10, y = w->y + 10;
    Drag(x, y, x + 10, y);
    EXPECT_EQ(w->x + 10, x + 10) << "the minimised picture follows the pointer";
    click(x + 10, y);
    EXPECT_TRUE(w->minimized) << "a drag and a click are no double click";

    // Held past the double-click time, then clicked at once: still no double click.
    Frame(1000);
    x = w->x + 10;
    Move(x, y);
    Frame(10);
    Press(x, y);
    Frame(MouseManager::kDoubleClickMs + 100);
    Release(x, y);
    click(x, y);
    EXPECT_TRUE(w->minimized);

    // A move of 4 pixels is still a click.
    Frame(1000);
    Move(x, y);
    Frame(10);
    Press(x, y);
    Move(x + 4, y);
    Release(x + 4, y);
    click(x + 4, y);
    EXPECT_FALSE(w->minimized);
}

} // namespace

namespace {

// The button at the top shrinks the journal to its small picture.
TEST_F(JournalWindowTest, TheTopButtonMinimizesTheWindow)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    CButtonGump* minimize = Arrow(w, 2093);
    ASSERT_NE(minimize, nullptr);
    ClickChild(w, minimize);
    EXPECT_EQ(w->minimized, 1);
}

// A slow drag, a pixel a frame, moves the window as far: it counts as a drag
// on the screen, and its release ends no double click.
TEST_F(JournalWindowTest, ASlowDragOfTheMinimisedJournalIsNoDoubleClick)
{
    CTextGump* w = Open();
    ASSERT_NE(w, nullptr);
    w->Minimize();
    ASSERT_TRUE(w->minimized);
    const int left = w->x;
    ClickThenSlowDrag(w->x + 10, w->y + 10, 10);
    EXPECT_EQ(w->x, left + 10) << "the picture followed the pointer";
    EXPECT_TRUE(w->minimized) << "a drag is no double click";
}

} // namespace
