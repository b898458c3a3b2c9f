/*
 * Checks a draggable scroll thumb and a labelled check box through mouse input, reading results
 * from the controls' fields, from drawn screen pixels and from what the parent window recorded.
 * Each art has its own colour, so one pixel tells which picture is shown. Windows sit at 10, 10,
 * which is why screen points are the control's position plus 10. A radio group is made by a window
 * that answers its children's change reports.
 */
#include "control_test_util.h"

#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "gumps/toggle.h"

using namespace gtest_controls;

namespace {

constexpr int kThumbArt = 254, kThumbHoverArt = 255;
constexpr int kBox = 210, kBoxChecked = 211, kBoxOff = 212, kBoxOffChecked = 213, kBoxHover = 214,
              kBoxHoverChecked = 215;

class ThumbTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        AddArt(kThumbArt, 6, 10, 0x001F);
        AddArt(kThumbHoverArt, 6, 10, 0x7C00);
        UseArts();
        // The thumb hangs on this window and reports to it: win collects the scroll steps and the
        // scroll ends that the tests compare.
        win = new Window(10, 10, 40, 120);
        // Travel from y 5 to 100 - 10 = 90.
        thumb = new CThumbGump(4, 5, 1, 100, win, kThumbArt);
        thumb->hoverArt = kThumbHoverArt;
        thumb->AddGump(win);
    }
    Window* win = nullptr;
    CThumbGump* thumb = nullptr;
};

TEST_F(ThumbTest, ADraggedThumbStopsAtEachEndOfItsTrackAndReportsTheValue)
{
    EXPECT_EQ(thumb->Extent(), 85);
    // Window origin, thumb position, then 2 right and 3 down inside the 6 x 10 thumb. The grip
    // point is kept while dragging, so moving the pointer 40 down moves y from 5 to 45.
    Press(10 + 4 + 2, 10 + 5 + 3);
    MoveTo(16, 10 + 5 + 3 + 40);
    EXPECT_EQ(thumb->y, 45);
    // The pair is the distance from the top of the track and the whole travel: 45 - 5 = 40 of 85.
    EXPECT_EQ(win->scrolls.back(), (std::pair<int, int>{40, 85}));
    MoveTo(16, 230); // far past the bottom
    EXPECT_EQ(thumb->y, 90);
    EXPECT_EQ(thumb->x, 4); // a vertical thumb keeps its x
    EXPECT_EQ(win->scrolls.back(), (std::pair<int, int>{85, 85}));
    Release(16, 230);
    // Steps are reported during the drag, the end just once, on release. The pointer is far
    // outside the window by then, so the release depends on the mouse capture.
    EXPECT_EQ(win->scrollEnds, (std::vector<std::pair<int, int>>{{85, 85}}));
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);

    Press(16, 10 + 90 + 1);
    MoveTo(16, 0); // past the top
    Release(16, 0);
    EXPECT_EQ(thumb->y, 5);
    EXPECT_EQ(win->scrollEnds.back(), (std::pair<int, int>{0, 85}));
    MoveTo(200, 200); // moves after the release do nothing
    EXPECT_EQ(thumb->y, 5);

    // Hovered it shows its hover art.
    MoveTo(16, 17);
    DrawFrame();
    EXPECT_EQ(Screen(16, 17), 0x7C00);
}

TEST_F(ThumbTest, SetPositionStaysOnTheTrackForAnyIndexAndCount)
{
    struct Case {
        int index, count, y;
    } cases[] = {
        {0, 10, 5}, {9, 10, 5 + 9 * 86 / 10}, {10, 10, 90}, {5, 1, 90}, {-3, 10, 5},
        {3, 0, 90}, // a count of 0 counts as 1
        {0, 0, 5},
    };
    for (const Case& c : cases) {
        thumb->SetPosition(c.index, c.count);
        EXPECT_EQ(thumb->y, c.y) << c.index << " of " << c.count;
    }
}

TEST_F(ThumbTest, AThumbLongerThanItsTrackDoesNotTravel)
{
    // The last place would be 55 - 10 = 45, above the start at 50. The travel then counts as 0,
    // not -5, and the thumb keeps its y.
    auto* stuck = new CThumbGump(20, 50, 1, 55, win, kThumbArt);
    stuck->AddGump(win);
    EXPECT_EQ(stuck->Extent(), 0);
    stuck->SetPosition(3, 4);
    EXPECT_EQ(stuck->y, 50);
}

class ToggleTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        // The order fixes the colours: kBox is 0x0100, kBoxChecked 0x0101, kBoxOff 0x0102 and
        // kBoxHover 0x0104.
        const int arts[] = {kBox, kBoxChecked, kBoxOff, kBoxOffChecked, kBoxHover, kBoxHoverChecked};
        for (int i = 0; i < 6; ++i)
            AddArt(arts[i], 9, 9, static_cast<uint16_t>(0x0100 + i));
        UseArts();
        win = new Window(10, 10, 200, 100);
    }
    CToggleControlGump* Box(int x, int y, const char* label, int checked = 0)
    {
        auto* t = new CToggleControlGump(x, y, win, kBox, kBoxChecked, 1, 0, label, checked, kBoxOff, kBoxOffChecked);
        t->AddGump(win);
        return t;
    }
    Window* win = nullptr;
};

TEST_F(ToggleTest, ACheckBoxFlipsOnEachClickAndTellsItsWindow)
{
    CToggleControlGump* box = Box(5, 5, "Go");
    EXPECT_EQ(box->width, 9 + 2 * kstest::kGlyphWidth + 4 + 1); // made even
    DrawFrame();
    EXPECT_EQ(Screen(15, 15), 0x0100);
    EXPECT_EQ(Screen(15 + 9 + 4, 15 + 4), kstest::kGlyphInk); // the label right of the box
    Click(16, 16);
    EXPECT_EQ(box->checked, 1);
    DrawFrame();
    EXPECT_EQ(Screen(15, 15), 0x0101);
    Click(15 + 9 + 5, 16); // the label is part of it
    EXPECT_EQ(box->checked, 0);
    EXPECT_EQ(win->changed, (std::vector<CGump*>{box, box}));

    box->disabled = 1;
    // Writing the field directly draws nothing by itself, so the picture is asked for again.
    box->Redraw();
    Click(16, 16);
    EXPECT_EQ(box->checked, 0);
    EXPECT_EQ(win->changed.size(), 2u);
    DrawFrame();
    EXPECT_EQ(Screen(15, 15), 0x0102);

    // Hover pictures, when it has them, once the pointer comes onto it.
    MoveTo(150, 90);
    box->disabled = 0;
    box->artHoverUnchecked = kBoxHover;
    box->artHoverChecked = kBoxHoverChecked;
    MoveTo(16, 16);
    DrawFrame();
    EXPECT_EQ(Screen(15, 15), 0x0104);
    MoveTo(150, 90);
    DrawFrame();
    EXPECT_EQ(Screen(15, 15), 0x0100);
}

TEST_F(ToggleTest, AnEmptyLabelLeavesTheBoxAndItsGap)
{
    CToggleControlGump* box = Box(5, 5, "");
    // 9 for the box and 4 for the gap make 13, rounded up to the even 14.
    EXPECT_EQ(box->width, 9 + 4 + 1);
    EXPECT_EQ(box->height, 9);
}

// A window whose check boxes form a radio group.
struct RadioWindow : Window {
    using Window::Window;
    void OnChildChanged(CGump* c) override
    {
        Window::OnChildChanged(c);
        // The cast holds because the children reporting here are all toggles. A click on the
        // chosen box would by itself uncheck it, so this call is what keeps one option checked.
        SelectRadioToggle(static_cast<CToggleControlGump*>(c));
    }
};

TEST_F(ToggleTest, ARadioGroupKeepsOneChoice)
{
    auto* radio = new RadioWindow(10, 10, 200, 100);
    CToggleControlGump* opts[3];
    for (int i = 0; i < 3; ++i) {
        opts[i] = new CToggleControlGump(5, 5 + 20 * i, radio, kBox, kBoxChecked, 1, 0, "x", i == 0, kBoxOff,
                                         kBoxOffChecked);
        opts[i]->AddGump(radio);
    }
    auto checked = [&] {
        std::vector<int> v;
        for (auto* o : opts)
            v.push_back(o->checked);
        return v;
    };
    // The options are 20 apart, so 40 further down is the third one.
    Click(16, 16 + 40);
    EXPECT_EQ(checked(), (std::vector<int>{0, 0, 1}));
    Click(16, 16 + 40); // the chosen one stays chosen
    EXPECT_EQ(checked(), (std::vector<int>{0, 0, 1}));
    Click(16, 16 + 20);
    EXPECT_EQ(checked(), (std::vector<int>{0, 1, 0}));
}

} // namespace
