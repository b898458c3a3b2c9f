/*
 * Plays the mouse and keyboard against a yes/no dialog lying over a plain window, and checks that
 * it stays modal, follows a drag and cuts its text. The two callbacks record the answer in
 * g_answer and delete the dialog, so once a button is clicked the old pointer serves only as a key
 * for IsLive. SetUp clears the answer, so no test sees the one before it.
 */
#include "control_test_util.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/yesno.h"

using namespace gtest_controls;

namespace {

int g_answer = 0;
void Yes(CGump* dialog)
{
    g_answer = 1;
    delete dialog;
}
void No(CGump* dialog)
{
    g_answer = 2;
    delete dialog;
}

class YesNoTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        g_answer = 0;
        AddArt(CYesNoGump::kArt, 160, 100, 0x0842);
        for (int a = 2071; a <= 2076; ++a)
            AddArt(a, 20, 12, static_cast<uint16_t>(0x0400 + a));
        UseArts();
        under = new Window(0, 0, 320, 240);
    }
    CYesNoGump* Ask(const char* text)
    {
        auto* d = new CYesNoGump(text, Yes, No, 42);
        d->AddGump(nullptr);
        return d;
    }
    Window* under = nullptr;
};

TEST_F(YesNoTest, TheDialogIsModalUntilAButtonClosesIt)
{
    CYesNoGump* d = Ask("Sure?");
    // A dialog of 160 by 100 centred in 320 by 240 starts at (320 - 160) / 2 = 80 and (240 - 100)
    // / 2 = 70.
    EXPECT_EQ(d->x, 80);
    EXPECT_EQ(d->y, 70);
    EXPECT_EQ(CGumpManager::GetModalGump(), d);
    Click(10, 10); // outside: nothing is hit, nothing keeps the mouse
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    EXPECT_TRUE(under->events.empty());
    Char(13);
    Char(27);
    EXPECT_TRUE(CGumpManager::IsLive(d));

    // 100, 75 is the button's place in the dialog, and the added 5 lands inside its 20 by 12 art.
    Click(80 + 100 + 5, 70 + 75 + 5);
    EXPECT_EQ(g_answer, 1);
    EXPECT_FALSE(CGumpManager::IsLive(d));
    EXPECT_EQ(CGumpManager::GetModalGump(), nullptr);

    d = Ask("Again?");
    EXPECT_EQ(d->value, 42);
    Click(80 + 37 + 5, 70 + 75 + 5);
    EXPECT_EQ(g_answer, 2);
    EXPECT_EQ(CGumpManager::GetModalGump(), nullptr);
}

TEST_F(YesNoTest, TheDialogFollowsADragOfItsFrame)
{
    CYesNoGump* d = Ask("Move me");
    // The press is 5 pixels inside the corner and that distance is kept, so the pointer at (100,
    // 65) leaves the dialog at (95, 60).
    Press(85, 75);
    MoveTo(95, 60);
    MoveTo(100, 65);
    Release(100, 65);
    EXPECT_EQ(d->x, 95);
    EXPECT_EQ(d->y, 60);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    MoveTo(150, 150);
    EXPECT_EQ(d->x, 95);
}

TEST_F(YesNoTest, ALongMessageIsCutAtItsBox)
{
    CYesNoGump* d = Ask("a very long question that goes on and on well past what two lines of the box can hold");
    const WindowBitmap* bmp = d->CurrentBitmap();
    ASSERT_NE(bmp, nullptr);
    int inside = 0, outside = 0;
    for (int y = 0; y < bmp->height; ++y)
        for (int x = 0; x < bmp->width; ++x)
            if (WindowBitmapPixels(bmp)[y * bmp->width + x] != 0x0842) // text over the art
                (x >= 33 && x < 148 && y >= 30 && y < 63 ? inside : outside)++;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

} // namespace
