/*
 * Drives sliders and a simple button with simulated mouse input and checks the values, thumb
 * places and notify codes that follow. The fixture registers plain arts, lays one panel under the
 * controls and ties three sliders to a group that reports to a recording listener. A drag passes
 * from the mouse to the thumb, from there to its slider and on to the group, which shifts the
 * other sliders to hold the total.
 */
#include "gumps/simplebutton.h"
#include "gumps/sliders.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "support/control_fixture.h"

#include <vector>

namespace {

struct Listener : CSliderListener {
    void OnNotify(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

// Adds itself in its constructor, so creating one is enough to put it on screen. The fill is
// skipped when AllocFrame gives no bitmap.
struct Panel : CGump {
    Panel() : CGump(0, 0, nullptr, nullptr, 1, 320, 240)
    {
        if (WindowBitmap* b = AllocFrame(0, 320, 240))
            for (int i = 0; i < 320 * 240; ++i)
                WindowBitmapPixels(b)[i] = 0x0421;
        AddGump(nullptr);
    }
};

class SliderTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        AddArt(213, 4, 8, 0x0100);
        AddArt(214, 32, 8, 0x0200);
        AddArt(215, 4, 8, 0x0300);
        AddArt(CSliderThumbGump::kArt, 5, 8, 0x7C00);
        AddArt(900, 30, 20, 0x0011);
        AddArt(901, 30, 20, 0x0022);
        AddArt(902, 30, 20, 0x0033);
        UseArts();
        panel = new Panel;
    }
    // The stat sliders of the profession screen: 10..45, keeping 65.
    void Stats(int strength, int dexterity, int intelligence, int total = 65)
    {
        // The group has to exist before the sliders, whose constructors take its pointer. SetRange
        // comes before SetValue because values are held within the range: 60 in a range of 10 to
        // 45 becomes 45.
        group = std::make_unique<CSliderGroup>(total, total, 77, &screen);
        const int values[3] = {strength, dexterity, intelligence};
        for (int i = 0; i < 3; ++i) {
            s[i] = new CSliderGump(10, 10 + 20 * i, i + 1, group.get());
            s[i]->SetRange(10, 45);
            s[i]->SetValue(values[i]);
            s[i]->AddGump(panel);
            group->Add(s[i]);
        }
    }
    // Drags slider i's thumb by dx through the mouse.
    void Drag(int i, int dx)
    {
        // Presses 2 right and 4 down inside the 5 x 8 thumb. The panel lies at 0, 0, so slider
        // positions are screen positions too.
        const int x = 10 + s[i]->thumb->x + 2, y = 10 + 20 * i + 4;
        Press(x, y);
        MoveTo(x + dx, y);
        Release(x + dx, y);
    }
    std::vector<int> Values() const { return {s[0]->value, s[1]->value, s[2]->value}; }
    Panel* panel = nullptr;
    Listener screen;
    // Declared after the listener it points to, and therefore destroyed before it.
    std::unique_ptr<CSliderGroup> group;
    CSliderGump* s[3] = {};
};

TEST_F(SliderTest, AGroupKeepsItsTotalWhileOneSliderIsDragged)
{
    Stats(44, 11, 10);
    EXPECT_EQ(s[0]->width, 104);
    Drag(0, 200); // past the end of the track
    // Slider 0 gains one point, and only slider 1 can give it up, since slider 2 already stands at
    // its minimum of 10.
    EXPECT_EQ(Values(), (std::vector<int>{45, 10, 10}));
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    Drag(0, -300);
    EXPECT_EQ(s[0]->value, 10);
    EXPECT_EQ(group->Sum(), 65);
    EXPECT_EQ(s[0]->thumb->x, 0);
    Drag(1, 40);
    EXPECT_EQ(group->Sum(), 65);
    EXPECT_EQ(group->lastId, 2);
    EXPECT_FALSE(screen.codes.empty());
    for (int code : screen.codes)
        EXPECT_EQ(code, 77);
    // The others' thumbs stand where their new values put them; the dragged
    // one stays under the pointer.
    for (CSliderGump* slider : {s[0], s[2]})
        EXPECT_EQ(slider->thumb->x, slider->ThumbXFor(slider->value));
}

TEST_F(SliderTest, AValueSetFromOutsideReadsBackFromItsThumb)
{
    Stats(11, 44, 10);
    struct Case {
        // The numbers fit 96 pixels for 35 values, rounded down both ways. Value 30 gives 20 * 96
        // / 35 = 54, and 54 * 35 / 96 = 19 reads back as 29, so a round trip may lose one.
        int value, thumbX, readBack;
    } cases[] = {{10, 0, 10}, {11, 2, 10}, {45, 96, 45}, {30, 54, 29}, {60, 96, 45}, {0, 0, 10}};
    for (const Case& c : cases) {
        s[0]->SetValue(c.value);
        EXPECT_EQ(s[0]->thumb->x, c.thumbX) << c.value;
        s[0]->group = nullptr; // read back without balancing
        s[0]->OnNotify(s[0]->thumb->x);
        EXPECT_EQ(s[0]->value, c.readBack) << c.value;
        s[0]->group = group.get();
    }
}

TEST_F(SliderTest, ASliderWithoutRangeAndATotalThatCannotBeMetStayPut)
{
    auto* flat = new CSliderGump(10, 100, 9, nullptr);
    // With equal limits there is no ratio between pixels and values: 50 is held to 20 and the
    // thumb stays at 0.
    flat->SetRange(20, 20);
    flat->AddGump(panel);
    flat->SetValue(50);
    EXPECT_EQ(flat->value, 20);
    EXPECT_EQ(flat->thumb->x, 0);
    flat->OnNotify(60);
    EXPECT_EQ(flat->value, 20);

    // Three sliders of at most 45 cannot make 200: the others go to their
    // maximum and the sum stays short.
    Stats(10, 10, 10, 200);
    Drag(0, 50);
    EXPECT_EQ(s[1]->value, 45);
    EXPECT_EQ(s[2]->value, 45);
    EXPECT_LT(group->Sum(), 200);
    // The drag made a single move, and it brings a single report even though the group changed two
    // more sliders.
    EXPECT_EQ(screen.codes.size(), 1u);

    // A group of one slider has nobody to balance against.
    CSliderGroup alone(65, 65, 5, &screen);
    alone.Add(flat);
    // 9 is the id flat was created with, so the group hears that its only member moved.
    alone.OnNotify(9);
    EXPECT_EQ(flat->value, 20);
}

TEST_F(SliderTest, ASimpleButtonReportsOnlyOnARelease)
{
    auto* b = new CSimpleButton(900, 901, 902, &screen, 31);
    b->x = 100;
    b->y = 100;
    b->AddGump(panel);
    MoveTo(110, 110);
    Press(110, 110);
    EXPECT_TRUE(screen.codes.empty());
    EXPECT_EQ(b->pressed, 1);
    Release(110, 110);
    EXPECT_EQ(screen.codes, std::vector<int>{31});
    EXPECT_EQ(b->pressed, 0);
    Press(110, 110);
    MoveTo(200, 200);
    Release(200, 200); // away from it: taken back
    EXPECT_EQ(screen.codes, std::vector<int>{31});
    EXPECT_EQ(CGumpManager::GetGumpAt(100, 105), panel); // its edge is not part of it
}

} // namespace
