#include "control_test_util.h"

#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/listbox.h"
#include "gumps/mouse.h"

#include <string>

using namespace gtest_controls;

namespace {

constexpr int kListArt = 300;

class ListBoxTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        AddArt(kListArt, 60, 10, kstest::FramedPixels(60, 10, 0x1084, 0x4210));
        for (int i = 1; i <= 3; ++i)
            AddArt(kListArt + i, 60, 5, static_cast<uint16_t>(0x1000 + i));
        AddArt(kListArt + 4, 60, 4, 0x2108);
        AddArt(5109, 3, 14, 0x7FFF);
        AddArt(5110, 3, 14, 0x7FFF);
        AddArt(2435, 5, 5, 0x03E0);
        AddArt(2437, 5, 5, 0x7C00);
        AddArt(3000, 8, 8, 0x0010); // nine pieces of the framed list
        for (int i = 1; i < 9; ++i)
            AddArt(3000 + i, 8, 8, 0x0010);
        UseArts();
        win = new Window(0, 0, 300, 200);
        field = new CInputControlGump(10, 150, win, InputControlSize{80, 20}, CInputControlGump::kChoice, 40, 1, 902,
                                      0, 1, 0);
        field->AddGump(win);
    }
    // A list opened as a choice field's window does: shown, with the capture.
    template <class List>
    List* Open(List* list)
    {
        list->inputControl = field;
        list->AddGump(nullptr);
        list->visible = 1;
        list->Redraw(-1);
        MouseManager::SetCapture(list);
        return list;
    }
    // Screen y of the middle of row r (rows start below the top piece).
    int RowY(CListBoxControlGump* l, int r) const { return l->y + 10 + 14 * r + 7; }
    Window* win = nullptr;
    CInputControlGump* field = nullptr;
};

TEST_F(ListBoxTest, AListIsOpenedScrolledAndChosenFrom)
{
    auto* list = new CListBoxControlGump(20, 20, kListArt, 0, 0, 1, 902, 3);
    for (int i = 0; i < 5; ++i)
        list->AddItem(100 + i, ("item " + std::to_string(i)).c_str());
    EXPECT_EQ(list->height, 14 + 3 * 14); // grows only to the visible rows
    Open(list);
    EXPECT_EQ(CGumpManager::GetGumpAt(30, RowY(list, 0)), list);

    MoveTo(30, RowY(list, 1));
    EXPECT_EQ(list->hotRow, 1);
    // Held below the list it scrolls one row a tick, until the last row shows.
    for (int i = 0; i < 5; ++i)
        MoveTo(30, list->y + list->height + 5);
    EXPECT_EQ(list->firstShown, 2);
    EXPECT_EQ(list->hotRow, -1);
    MoveTo(30, list->y - 5); // and back up above it
    EXPECT_EQ(list->firstShown, 1);
    MoveTo(30, RowY(list, 2));
    EXPECT_EQ(list->hotRow, 3);
    Release(30, RowY(list, 2));
    EXPECT_FALSE(CGumpManager::IsLive(list));
    EXPECT_EQ(field->number, 103);
    EXPECT_EQ(field->Text(), "item 3");
    EXPECT_EQ(win->changed, std::vector<CGump*>{field});
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
}

TEST_F(ListBoxTest, ReleasingOutsideClosesWithoutAChoice)
{
    auto* list = Open(new CListBoxControlGump(20, 20, kListArt, 0, 0, 1, 902, 0));
    list->AddItem(1, "one");
    MoveTo(250, 180);
    Release(250, 180);
    EXPECT_FALSE(CGumpManager::IsLive(list));
    EXPECT_EQ(field->Text(), "");
    EXPECT_TRUE(win->changed.empty());
}

// A release that comes before the mouse update of its position chooses
// the row it is over, not the row hovered last.
TEST_F(ListBoxTest, TheRowUnderTheReleaseIsChosenWithoutAnUpdateThere)
{
    auto* list = Open(new CListBoxControlGump(20, 20, kListArt, 0, 0, 1, 902, 0));
    for (int i = 0; i < 4; ++i)
        list->AddItem(100 + i, ("item " + std::to_string(i)).c_str());
    MoveTo(30, RowY(list, 0));
    ASSERT_EQ(list->hotRow, 0);
    Release(30, RowY(list, 2));
    EXPECT_FALSE(CGumpManager::IsLive(list));
    EXPECT_EQ(field->number, 102);
    EXPECT_EQ(field->Text(), "item 2");
}

TEST_F(ListBoxTest, ItemsAreCountedAndKeptOnTheScreen)
{
    auto* list = new CListBoxControlGump(100, 470, kListArt, 0, 0, 1, 902, 0);
    const std::string forty(40, 'w');
    for (int i = 0; i < 101; ++i)
        list->AddItem(i, i == 0 ? (forty + "cut").c_str() : "x");
    EXPECT_EQ(list->Count(), 100);
    EXPECT_EQ(std::string(list->ItemText(0)), forty);
    EXPECT_EQ(list->y, 0); // 100 rows are taller than the screen: the top stays at 0
    // Wider text widens the list around its middle.
    EXPECT_EQ(list->width, 40 * kstest::kGlyphWidth + 12);
    EXPECT_EQ(list->x, 100 - (list->width - 60) / 2);

    auto* scrolling = new CListBoxControlGump(0, 450, kListArt, 0, 0, 1, 902, 4);
    for (int i = 0; i < 10; ++i)
        scrolling->AddItem(i, "x");
    EXPECT_EQ(scrolling->height, 14 + 4 * 14);
    EXPECT_EQ(scrolling->y + scrolling->height, 460);
    delete list;
    delete scrolling;
}

TEST_F(ListBoxTest, AFramedListChoosesOnThePressOnlyWhatDiffers)
{
    auto* list = Open(new CFramedListBoxControlGump(20, 20, 3000, 80, 42, 0, 1, 902, 0));
    list->AddItem(7, "seven");
    list->AddItem(8, "eight");
    list->AddItem(9, "nine");
    list->Redraw(-1);
    MoveTo(30, 20 + 14 + 3);
    EXPECT_EQ(list->hotRow, 1);
    MoveTo(30, 20 + 41); // the last pixel row still shows the last item
    EXPECT_EQ(list->hotRow, 2);
    MoveTo(30, 20 + 14 + 3);
    Press(30, 20 + 14 + 3);
    EXPECT_FALSE(CGumpManager::IsLive(list));
    EXPECT_EQ(field->number, 8);
    EXPECT_EQ(field->Text(), "eight");
    EXPECT_EQ(win->changed.size(), 1u);
    Release(30, 20 + 14 + 3);

    // The same key again changes nothing.
    list = Open(new CFramedListBoxControlGump(20, 20, 3000, 80, 42, 0, 1, 902, 0));
    list->AddItem(8, "other eight");
    MoveTo(30, 23);
    Press(30, 23);
    EXPECT_FALSE(CGumpManager::IsLive(list));
    EXPECT_EQ(field->Text(), "eight");
    EXPECT_EQ(win->changed.size(), 1u);
}

} // namespace
