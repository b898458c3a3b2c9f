/*
 * Plays the options window as a player would, with clicks, drags and keys at fixed points of the
 * window, and checks what it changes and when. The fixture supplies plain coloured arts and an
 * "options" text section, from which the window builds its tabs and items, and opens the window
 * through a macro step. Items and macros are edited as working copies: a click changes the copy,
 * and OK or Apply carries it into the settings, the files and the running client, while Cancel
 * drops it. A few tests build single items or macro rows without the window. Settings, macros and
 * word lists are shared by the whole process, so a test must prepare them before the window opens.
 */
#include "windows/options.h"

#include "gumps/button.h"
#include "gumps/dumbgump.h"
#include "wire/clientsock.h"
#include "os/messages.h"
#include "gumps/gumpmgr.h"
#include "gumps/huegump.h"
#include "gumps/inputcontrol.h"
#include "gumps/listbox.h"
#include "gumps/mouse.h"
#include "gumps/msgbox.h"
#include "gumps/toggle.h"
#include "gumps/unicodeedit.h"
#include "os/keys.h"
#include "core/config.h"
#include "core/language.h"
#include "core/options.h"
#include "unicode/unitext.h"
#include "render/seethrough.h"
#include "render/unifont.h"
#include "support/golden.h"
#include "support/macros_writer.h"
#include "windows/editlist.h"
#include "windows/macroedit.h"
#include "windows/optionitems.h"
#include "windows/tips.h"
#include "windows/windows_fixture.h"
#include "core/app.h"
#include "session/macros.h"
#include "world/speech.h"

#include <algorithm>
#include <cstdio>

#include "os/secret_store.h"

#include <gtest/gtest.h>

namespace {

// Tab arts tell the tabs apart by colour; the rest are plain blocks.
class OptionsWindowTest : public kstest::WindowsFixture {
protected:
    void SetUp() override
    {
        // The base sets up the world first; the arts, the files and the text section are then put
        // in place before the install starts. A test that adds arts of its own has to call UseArts
        // again, as the hue picker and filter page tests do.
        WindowsFixture::SetUp();
        AddArt(202, 25, 10, 0x0001);
        AddArt(203, 25, 10, 0x0001);
        for (int a = 2600; a <= 2608; ++a)
            AddArt(a, 8, 8, kstest::FramedPixels(8, 8, 0x5AD6, 0x294A));
        // Each art gets a colour 0x0421 above the one before it: 217 is 0x0400, 218 is 0x0821. A
        // wrong tab art therefore shows up in the golden pictures.
        for (int a = 217; a <= 237; ++a)
            AddArt(a, 40, 60, kstest::FramedPixels(40, 60, static_cast<uint16_t>(0x0400 + (a - 217) * 0x0421), 0x0C63));
        AddArt(208, 14, 14, kstest::FramedPixels(14, 14, 0x7FFF, 0x0000 | 0x2108));
        AddArt(209, 14, 14, kstest::FramedPixels(14, 14, 0x03E0, 0x2108));
        AddArt(210, 16, 16, kstest::FramedPixels(16, 16, 0x7FFF, 0x2108));
        AddArt(211, 16, 16, kstest::FramedPixels(16, 16, 0x001F, 0x2108));
        std::vector<uint16_t> swatch = kstest::FramedPixels(16, 16, 0, 0x2108);
        AddArt(212, 16, 16, swatch);
        AddArt(213, 10, 8, 0x4210);
        AddArt(214, 30, 8, 0x4A52);
        AddArt(215, 10, 8, 0x4210);
        AddArt(216, 8, 12, 0x7C00);
        for (int a = 238; a <= 249; ++a)
            AddArt(a, 60, 22, kstest::FramedPixels(60, 22, static_cast<uint16_t>(0x1000 + a), 0x0842));
        for (int a = 250; a <= 253; ++a)
            AddArt(a, 14, 14, 0x3DEF);
        AddArt(254, 14, 10, 0x7FE0);
        AddArt(255, 14, 6, 0x294A);
        AddArt(256, 14, 20, 0x318C);
        AddArt(257, 14, 6, 0x294A);
        for (int a = 2460; a <= 2471; ++a)
            AddArt(a, 40, 16, kstest::FramedPixels(40, 16, 0x0200, 0x0842));
        for (int a = 2151; a <= 2154; ++a)
            AddArt(a, 14, 14, kstest::FramedPixels(14, 14, a >= 2153 ? 0x001F : 0x7FFF, 0x0842));
        AddArt(2443, 60, 20, kstest::FramedPixels(60, 20, 0x6318, 0x0842));
        AddArt(2445, 100, 18, kstest::FramedPixels(100, 18, 0x6318, 0x0842));
        AddArt(2446, 150, 18, kstest::FramedPixels(150, 18, 0x6318, 0x0842));
        AddArt(2485, 100, 10, 0x1084);
        for (int i = 1; i <= 3; ++i)
            AddArt(2485 + i, 100, 5, 0x1084);
        AddArt(2489, 100, 4, 0x1084);
        AddArt(2435, 5, 5, 0x03E0);
        // The drop-down arrow test looks for this red in the bitmap of a picker field.
        AddArt(2437, 5, 5, 0x7C00);
        UseArts();
        // A line that no option in the window owns; tests check that saving keeps it and that
        // Cancel leaves the file just so.
        writeHd("ks.cfg", "PlayerName=Bob\r\n");
        // The first text is the restart notice. Then "##" opens a tab, followed by its number,
        // title and description, and pairs of a label and a control line. The part after the first
        // percent sign is the option's key, so the second one in "#HUE%%SpeechHue" belongs to the
        // key.
        writeSection("options", {
                                    u"Restart the client for this to take effect.",
                                    u"##", u"#TAB0", u"General", u"Sound and sight.",
                                    u"Play music", u"#CHECKBOX%Music",
                                    u"Music volume", u"#SLIDER[0-255]%MusicVol",
                                    u"Circle size", u"#SLIDER[2-256]%CircleTransRadius",
                                    u"##", u"#TAB1", u"Chat", u"How speech looks.",
                                    u"Chat font", u"#UNIFONT%ChatFontNumber",
                                    u"Language", u"#RADIO[ENU|DEU|FRA]%Language",
                                    u"Speech colour", u"#HUE%%SpeechHue",
                                    u"##", u"#TAB4", u"Macros", u"Keys that act for you.",
                                    u"Key", u"#DUMMY", u"Alt", u"#DUMMY",
                                    u"#END",
                                });
        startInstall();
    }

    OptionsGump* Open()
    {
        // The macro that opens the configuration window.
        MacroRecord open;
        open.stepCount = 1;
        open.steps[0].action = 8; // Open
        open.steps[0].number = 0; // Configuration
        CApp::inGame = 1;
        CApp::ExecuteMacroStep(&open, 0);
        // Null when the step opened no window, so callers check the result before they use it.
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsOptionsGump())
                return static_cast<OptionsGump*>(g);
        return nullptr;
    }
    // Screen point of a window point.
    static void At(CGump* w, int* px, int* py) { w->GumpToScreenCoords(px, py); }
    // The point is turned into screen coordinates at the moment of the click, so the tests can
    // name places in the window wherever it stands.
    void ClickWindow(CGump* w, int px, int py)
    {
        At(w, &px, &py);
        Click(px, py);
    }
    // The macro tab with a new macro: the step rows it shows (one, empty).
    std::vector<CMacroCmdGump*> NewMacroRows(OptionsGump* w)
    {
        // The tabs on the left are 66 pixels apart from 45 on: tab 0 at 45, tab 1 at 111 and tab
        // 4, the macros, at 45 + 4 * 66 = 309. The 20 is a point inside the tab.
        ClickWindow(w, 20, 309 + 20);     // the macro tab
        ClickWindow(w, 162 + 5, 111 + 5); // New
        return w->stepList->Rows();
    }
    // Opens a step row's action drop-down and picks its last entry, "(NONE)".
    void ChooseNone(CMacroCmdGump* row)
    {
        int fx = 10, fy = 5;
        At(row->actionField, &fx, &fy);
        // Pressed and not released: the list opens under the held button, and the release further
        // down makes the choice.
        Press(fx, fy);
        CListBoxControlGump* list = nullptr;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (CGumpManager::IsLive(g) && dynamic_cast<CListBoxControlGump*>(g))
                list = static_cast<CListBoxControlGump*>(g);
        ASSERT_NE(list, nullptr);
        const int last = list->Count() - 1;
        EXPECT_EQ(std::string(list->ItemText(last)), "(NONE)");
        // The list keeps to the screen and scrolls: the pointer held below
        // it brings the last entry up as its bottom row.
        ScrollToTheEnd(list);
        // The rows start 10 pixels below the list's top and are 14 high; the 7 aims at the middle.
        // The index counts from the first row shown, so the list must have been scrolled before
        // this is worked out.
        const int rowY = list->y + 10 + 14 * (last - list->firstShown) + 7;
        MoveTo(list->x + 20, rowY);
        Release(list->x + 20, rowY);
    }
    void ScrollToTheEnd(CListBoxControlGump* list)
    {
        // The list scrolls when the pointer moves while it is below the list, so the same place is
        // sent again and again. It ends when the last entry shows, or at once for a list that does
        // not scroll; the limit of 100 keeps a stuck list from hanging the test.
        for (int i = 0; i < 100 && list->scrolling && list->firstShown + list->visibleRows < list->Count(); ++i)
            MoveTo(list->x + 20, list->y + list->height + 5);
    }
    // The top of item i of the current tab.
    static int ItemTop(OptionsGump* w, int i)
    {
        // Adds up the heights of the items before i, since wrapped labels and choice rows make
        // items differ in height. An i equal to the item count gives the lower end of the last
        // item. This holds for an unscrolled tab.
        int top = OptionsGump::kFirstRowY;
        const std::vector<OptionItem*> items = w->TabItems(w->currentTab);
        for (int k = 0; k < i; ++k)
            top += items[static_cast<size_t>(k)]->GetHeight();
        return top;
    }
};

// The action list of a step is longer than a 640 x 480 screen: it shows the
// rows that fit, above the screen's bottom, and scrolls to the others.
TEST_F(OptionsWindowTest, TheActionListFitsTheScreenAndScrollsToItsLastEntry)
{
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    std::vector<CMacroCmdGump*> rows = NewMacroRows(w);
    ASSERT_EQ(rows.size(), 1u);
    int fx = 10, fy = 5;
    At(rows[0]->actionField, &fx, &fy);
    Press(fx, fy);
    CListBoxControlGump* list = nullptr;
    // The options window is left out by hand, and the last live list box found is taken.
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g != w && CGumpManager::IsLive(g) && dynamic_cast<CListBoxControlGump*>(g))
            list = static_cast<CListBoxControlGump*>(g);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 36);
    EXPECT_GE(list->y, 0);
    EXPECT_LE(list->y + list->height, 460);
    // The rows that fit above 460: (460 - 14) / 14 is 31 in whole numbers, which makes the list 14
    // + 14 * 31 = 448 pixels high.
    EXPECT_EQ(list->visibleRows, (460 - 10 - 4) / 14);
    EXPECT_EQ(list->height, 10 + 4 + 14 * list->visibleRows);
    ScrollToTheEnd(list);
    // With 36 entries and 31 rows the first one shown is now entry 5.
    EXPECT_EQ(list->firstShown + list->visibleRows, 36);
    // The last row but one, so entry 5 + 29 = 34. Its kind is 36 and not 35, because kinds count
    // from 1 and the list leaves out "Command", kind 30.
    const int rowY = list->y + 10 + 14 * (list->visibleRows - 2) + 7;
    MoveTo(list->x + 20, rowY);
    Release(list->x + 20, rowY);
    // A choice can rebuild the rows, so they are fetched again and the old pointers are not used.
    rows = w->stepList->Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0]->Kind(), 36) << "the last action before (NONE): WresStun";
}

TEST_F(OptionsWindowTest, ClickedOptionsReachKsCfgOnOkAndTheClientUsesThem)
{
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->tabTitles[0], u"General");
    ASSERT_EQ(w->TabItems(0).size(), 3u);
    const int W = SliderOptionItem::BarWidth();

    ClickWindow(w, 75, ItemTop(w, 0) + 4); // "Play music" off
    // The volume slider follows the held mouse: pressed at its left end, dragged to the middle.
    int px = 70, py = ItemTop(w, 1) + 20;
    // At changes px and py in place, so from here on they are screen coordinates, and the drag
    // adds to them directly.
    At(w, &px, &py);
    Press(px, py);
    MoveTo(px + W / 2, py);
    Release(px + W / 2, py);
    // A click on the bar's right end gives the slider's maximum, 256 for the circle.
    ClickWindow(w, 70 + W, ItemTop(w, 2) + 20); // the largest circle

    // Nothing is applied before OK.
    EXPECT_EQ(configSettings().musicVol, 255);
    EXPECT_EQ(configSettings().music, 1);

    ClickWindow(w, 20, 111 + 20); // the "Chat" tab
    EXPECT_EQ(w->currentTab, 1);
    // The font rows take the last 76 pixels of the item, 25 for each row, so they are found from
    // its lower end whatever the label's height. Row 2 starts at 50 and row 1 at 25. The later
    // click wins.
    ClickWindow(w, 75, ItemTop(w, 0) + w->TabItems(1)[0]->GetHeight() - 76 + 50 + 4); // font 2 is its default
    ClickWindow(w, 75, ItemTop(w, 0) + w->TabItems(1)[0]->GetHeight() - 76 + 25 + 4); // font 1

    ClickWindow(w, 453 + 5, 405 + 5); // OK
    EXPECT_FALSE(CGumpManager::IsLive(w));

    // The same whole-number steps as in the slider, in the same order: with a bar of 100 pixels
    // this is 255 * 50 / 100 = 127. Another order of the divisions could differ by rounding.
    const int half = 255 * (W / 2) / W;
    EXPECT_EQ(configSettings().musicVol, half);
    EXPECT_EQ(configSettings().music, 0);
    EXPECT_EQ(configSettings().circleTransRadius, 256);
    // OK reaches the value the drawing code uses as well as the stored setting.
    EXPECT_EQ(CircleTrans::radius, 256);
    EXPECT_EQ(configSettings().chatFontNumber, 1);
    const std::string cfg = readHd("ks.cfg");
    // Saving changes the lines of the options and leaves the foreign line in the file.
    EXPECT_NE(cfg.find("PlayerName=Bob\r\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("Music=off\r\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("MusicVol=" + std::to_string(half) + "\r\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("CircleTransRadius=256\r\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("ChatFontNumber=1\r\n"), std::string::npos) << cfg;
}

TEST_F(OptionsWindowTest, AColourSwatchOpensAHuePickerWhoseChoiceTheItemTakes)
{
    // The fixture has no art for the hue picker's background, and the picker's frame is clicked
    // further down.
    AddArt(CHueGump::kBackgroundArt, 230, 170, 0x1234);
    UseArts();
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    ClickWindow(w, 20, 111 + 20); // the "Chat" tab
    auto* item = static_cast<ColorOptionItem*>(w->TabItems(1)[2]);
    const int top = ItemTop(w, 2);
    // Collects the open pickers afresh at each call, because closing one leaves earlier pointers
    // dangling.
    auto pickers = [] {
        std::vector<CHueGump*> out;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsHueGump())
                out.push_back(static_cast<CHueGump*>(g));
        return out;
    };
    ClickWindow(w, 70 + 4, top + 4); // the swatch
    ASSERT_EQ(pickers().size(), 1u);
    CHueGump* picker = pickers()[0];
    EXPECT_EQ(picker->x, 100);
    EXPECT_EQ(picker->y, 100);
    // A second click opens no second picker, and the first stays above the
    // options window, which the press raised.
    ClickWindow(w, 70 + 4, top + 4);
    EXPECT_EQ(pickers().size(), 1u);
    EXPECT_EQ(CGumpManager::gumpList, picker);

    // Cancelled by a right click: the item keeps its value.
    const int32_t before = item->value;
    int px = 8, py = 8; // the picker's frame
    picker->GumpToScreenCoords(&px, &py);
    // A right click on the frame closes the picker without a choice.
    RightClick(px, py);
    EXPECT_TRUE(pickers().empty());
    EXPECT_EQ(item->value, before);

    // Picked in the grid and closed: the hue item takes the hue number.
    ClickWindow(w, 70 + 4, top + 4);
    ASSERT_EQ(pickers().size(), 1u);
    picker = pickers()[0];
    int gx = CHueGump::kGrid.left + 60, gy = CHueGump::kGrid.top + 30;
    // HueAt takes a point of the picker, so it is asked before the next line turns gx and gy into
    // screen coordinates.
    const int hue = picker->HueAt(gx, gy);
    picker->GumpToScreenCoords(&gx, &gy);
    Click(gx, gy);
    EXPECT_EQ(picker->chosenHue, hue);
    // Deleting the picker is what hands the chosen hue to the waiting item. Both static pointers
    // must be cleared by it, or a later window would find a picker that no longer exists.
    delete picker; // the picker's OK closes it so
    EXPECT_EQ(item->value, hue);
    EXPECT_EQ(OptionsGump::pendingColorItem, nullptr);
    EXPECT_EQ(OptionsGump::openHuePicker, nullptr);
}

TEST_F(OptionsWindowTest, AHuePickerLeftOpenGoesWithItsWindowAndTheNextWindowOpensItsOwn)
{
    AddArt(CHueGump::kBackgroundArt, 230, 170, 0x1234);
    UseArts();
    auto pickers = [] {
        int n = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            n += g->IsHueGump() ? 1 : 0;
        return n;
    };
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    ClickWindow(w, 20, 111 + 20); // the "Chat" tab
    ClickWindow(w, 70 + 4, ItemTop(w, 2) + 4); // the swatch
    ASSERT_EQ(pickers(), 1);
    // The picker is a window of its own in the gump list, so closing the options window has to
    // take it along.
    ClickWindow(w, 164 + 5, 405 + 5); // Cancel
    EXPECT_FALSE(CGumpManager::IsLive(w));
    EXPECT_EQ(pickers(), 0) << "no orphan picker";
    EXPECT_EQ(OptionsGump::openHuePicker, nullptr);

    // The second window has new items. The picker it opens must belong to its own item and not to
    // the deleted one of the first window.
    w = Open();
    ASSERT_NE(w, nullptr);
    ClickWindow(w, 20, 111 + 20);
    auto* item = static_cast<ColorOptionItem*>(w->TabItems(1)[2]);
    ClickWindow(w, 70 + 4, ItemTop(w, 2) + 4);
    ASSERT_EQ(pickers(), 1) << "a colour click in a later window opens a picker";
    EXPECT_EQ(OptionsGump::pendingColorItem, item);
}

TEST_F(OptionsWindowTest, CancelAndARightClickDropTheWorkingValues)
{
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    ClickWindow(w, 75, ItemTop(w, 0) + 4);
    ClickWindow(w, 164 + 5, 405 + 5); // Cancel
    EXPECT_FALSE(CGumpManager::IsLive(w));
    EXPECT_EQ(configSettings().music, 1);
    // The file is compared as a whole: Cancel does not even write the unchanged options.
    EXPECT_EQ(readHd("ks.cfg"), "PlayerName=Bob\r\n");
}

TEST_F(OptionsWindowTest, DefaultsResetTheTabAndApplyKeepsTheWindow)
{
    // Set before the window opens, because the items take their working values from the saved ones
    // at that point.
    SetSavedSliderConfigOption(u"MusicVol", 10);
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(static_cast<SliderOptionItem*>(w->TabItems(0)[1])->value, 10);
    ClickWindow(w, 356 + 5, 405 + 5); // Defaults
    EXPECT_EQ(static_cast<SliderOptionItem*>(w->TabItems(0)[1])->value, 255);
    // Defaults changes the working value alone; the setting still has 10 until Apply.
    EXPECT_EQ(configSettings().musicVol, 10);
    ClickWindow(w, 258 + 5, 405 + 5); // Apply
    EXPECT_TRUE(CGumpManager::IsLive(w));
    EXPECT_EQ(configSettings().musicVol, 255);
}

TEST(OptionItems, RadioChoicesKeepTheSavedCaseUntilAnotherIsPicked)
{
    // This test runs without the fixture, so it clears the shared option state itself, here and at
    // its end.
    ResetOptionsForTesting();
    SetSavedRadioConfigOption(u"Language", u"deu");
    // The two bars in a row enclose an empty choice, which counts: ENU, DEU, an empty one and FRA
    // make four, and FRA keeps index 3.
    RadioOptionItem item(1, u"", u"Language", nullptr, u"#RADIO[ENU|DEU||FRA]%Language");
    ASSERT_EQ(item.choices.size(), 4u);
    EXPECT_EQ(item.choices[2], u"");
    EXPECT_EQ(item.CurrentChoice(), 1);
    // The saved value is matched without regard to case but kept as it was spelled, so an
    // untouched option is not rewritten in another case.
    EXPECT_EQ(item.current, u"deu");
    item.OnClick(0, 1000, 0); // far below: the last choice
    EXPECT_EQ(item.current, u"FRA");
    item.OnClick(0, -5, 0); // above: the first
    EXPECT_EQ(item.current, u"ENU");

    // A saved value that is not among the choices falls back to the first one, and Apply then
    // saves that.
    SetSavedRadioConfigOption(u"Language", u"XYZ");
    RadioOptionItem unknown(1, u"", u"Language", nullptr, u"#RADIO[ENU|DEU]%Language");
    EXPECT_EQ(unknown.current, u"ENU");
    unknown.Apply();
    EXPECT_EQ(GetSavedRadioConfigOption(u"Language"), "ENU");
    ResetOptionsForTesting();
}

TEST_F(OptionsWindowTest, SlidersAndFontRowsClampToTheirEnds)
{
    SliderOptionItem slider(0, u"", u"SoundVol", nullptr, 0, 255);
    // The bar starts at 70, so this is its left end and gives the minimum; the bar's width further
    // right gives the maximum.
    EXPECT_TRUE(slider.OnClick(70, 0, 0));
    EXPECT_EQ(slider.value, 0);
    slider.OnClick(70 + SliderOptionItem::BarWidth(), 0, 0);
    EXPECT_EQ(slider.value, 255);
    UnifontOptionItem font(0, u"", u"ChatFontNumber", nullptr);
    // A press above the rows counts as the first font, and one far below them as the last of the
    // three.
    font.OnClick(0, -30, 0);
    EXPECT_EQ(font.value, 0);
    font.OnClick(0, 500, 0);
    EXPECT_EQ(font.value, 2);
}

TEST_F(OptionsWindowTest, SliderRangesComeFromTheBracketsOfTheirLines)
{
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->TabItems(0).size(), 3u);
    const auto* volume = static_cast<SliderOptionItem*>(w->TabItems(0)[1]);
    const auto* circle = static_cast<SliderOptionItem*>(w->TabItems(0)[2]);
    // The bounds are read from "[0-255]" and "[2-256]" in the text section, so a range whose lower
    // end is not 0 is covered too.
    EXPECT_EQ(volume->minimum, 0);
    EXPECT_EQ(volume->maximum, 255);
    EXPECT_EQ(circle->minimum, 2);
    EXPECT_EQ(circle->maximum, 256);
}

// A malformed range in the text reads as large numbers: the bar still
// gives a value between its ends.
TEST_F(OptionsWindowTest, ASliderOverTheWholeNumberRangeStaysBetweenItsEnds)
{
    const int W = SliderOptionItem::BarWidth();
    SliderOptionItem slider(0, u"", u"SoundVol", nullptr, INT32_MIN, INT32_MAX);
    slider.OnClick(70 + W / 2, 0, 0);
    // The span of this range is UINT32_MAX, and its product with a pixel count needs 64 bits. With
    // a bar of 100 pixels it is 4294967295 * 50 / 100 = 2147483647, added to INT32_MIN gives -1.
    EXPECT_EQ(slider.value, INT32_MIN + int64_t{UINT32_MAX} * (W / 2) / W);
    SliderOptionItem reversed(0, u"", u"SoundVol", nullptr, INT32_MAX, 0);
    reversed.OnClick(70 + W / 2, 0, 0);
    // With the ends the wrong way round the value falls from the left end to the right: a bar of
    // 100 pixels gives 2147483647 - 1073741823 = 1073741824.
    EXPECT_EQ(reversed.value, INT32_MAX - int64_t{INT32_MAX} * (W / 2) / W);
}

// A press measures the label in the window's own style, whatever style is
// current: a long label wraps to more lines in wide spaces, and measured so
// the press would land a row too high.
TEST_F(OptionsWindowTest, ARowPressMeasuresAWrappedLabelInTheWindowsStyle)
{
    std::u16string label;
    // Long enough to wrap at 460 pixels, and full of spaces, so that the space width decides how
    // many lines it takes.
    for (int i = 0; i < 80; ++i)
        label += u"ab ";
    // The text style is shared by the whole process; the values found here are put back at the
    // end.
    const int32_t spaceWidth = UnicodeGetSpaceWidth();
    const uint8_t compact = UnicodeGetCompactSpacing();
    // The window's style: font 0, spaces of 6 pixels, normal spacing.
    UnicodeSetFont(0);
    UnicodeSetSpaceWidth(6);
    UnicodeSetCompactSpacing(0);
    int styledHeight = 0, tw = 0, third = 0;
    // Measured while the window's style is current. This height is what a press has to assume for
    // the label.
    UnicodeCalcInfoWrapped(label.c_str(), 460, &tw, &styledHeight, &third);
    ASSERT_GT(styledHeight, 0);
    // A different style is now current. An item that measured with it would find another label
    // height and so another row.
    UnicodeSetSpaceWidth(20);
    UnicodeSetCompactSpacing(1);
    RadioOptionItem radio(1, label, u"Language", nullptr, u"#RADIO[ENU|DEU|FRA]%Language");
    // The rows are 25 pixels high and start below the label, so one row and 2 pixels down is the
    // second choice, DEU.
    radio.OnClick(0, styledHeight + 25 + 2, 0);
    EXPECT_EQ(radio.current, u"DEU");
    UnifontOptionItem font(0, label, u"ChatFontNumber", nullptr);
    // Two rows and 2 pixels down is the third font, number 2.
    font.OnClick(0, styledHeight + 2 * 25 + 2, 0);
    EXPECT_EQ(font.value, 2);
    EXPECT_EQ(UnicodeGetSpaceWidth(), 20) << "the current style comes back";
    EXPECT_EQ(UnicodeGetCompactSpacing(), 1);
    UnicodeSetSpaceWidth(spaceWidth);
    UnicodeSetCompactSpacing(compact);
}

TEST_F(OptionsWindowTest, AMacroRecordedInTheWindowIsSavedReloadedAndFound)
{
    // The key names have to be in their file before a scan code is looked up by name.
    writeHd("keynames.txt", kstest::ClientKeyNamesText());
    int scan = -1;
    for (int s = 0; s < kMacroKeyNameCount; ++s)
        if (std::string(MacroKeyNameForScanCode(s)) == "F5")
            scan = s;
    ASSERT_GE(scan, 0);

    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    ClickWindow(w, 20, 309 + 20); // the macro tab
    EXPECT_EQ(w->currentTab, 4);
    EXPECT_EQ(w->page, 4);
    // No macro exists yet, so the page opens without a current one, and the tests that need one
    // press New.
    EXPECT_EQ(w->CurrentMacro(), nullptr);
    ClickWindow(w, 162 + 5, 111 + 5); // New
    ASSERT_NE(w->CurrentMacro(), nullptr);

    ClickWindow(w, 143 + 10, 163 + 5); // the key field takes the focus
    ASSERT_EQ(CGumpManager::focusGump, w->keyField);
    // The field names the key by its scan code. The character after it must not be added as text,
    // so the field still reads "F5".
    KeyDownWithScan(MacroVirtualKeyForScanCode(scan), scan);
    Type("x"); // the character that may follow a key
    EXPECT_EQ(w->keyField->Text(), "F5");
    ClickWindow(w, 258 + 3, 186 + 3); // Ctrl

    // The step row's action drop-down: the first entry is "Say".
    std::vector<CMacroCmdGump*> rows = w->stepList->Rows();
    ASSERT_EQ(rows.size(), 1u);
    int fx = 10, fy = 5;
    At(rows[0]->actionField, &fx, &fy);
    ASSERT_EQ(CGumpManager::GetGumpAt(fx, fy), rows[0]->actionField);
    // A plain click would not do: the drop-down makes its choice on the release, which must come
    // over one of its rows.
    Press(fx, fy); // held: the drop-down opens under the pointer and takes the release
    CListBoxControlGump* list = nullptr;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g != w && CGumpManager::IsLive(g) && dynamic_cast<CListBoxControlGump*>(g))
            list = static_cast<CListBoxControlGump*>(g);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 36); // every action but "Command", and "(NONE)"
    EXPECT_EQ(std::string(list->ItemText(0)), "Say");
    // The middle of the first row: 10 pixels of margin and half of a row 14 high.
    MoveTo(list->x + 20, list->y + 10 + 7);
    Release(list->x + 20, list->y + 10 + 7);
    rows = w->stepList->Rows();
    ASSERT_EQ(rows.size(), 2u) << "an empty row follows the chosen one";
    EXPECT_EQ(rows[0]->Kind(), 1);
    // "Say" takes words, so its row gets a text field; an action without an argument has none.
    ASSERT_NE(rows[0]->textField, nullptr);
    int tx = 10, ty = 5;
    At(rows[0]->textField, &tx, &ty);
    Click(tx, ty);
    Type("hail");
    // Two rows are shown but one step is counted: the empty row at the end is an offer and not a
    // step.
    EXPECT_EQ(w->CurrentMacro()->stepCount, 1);

    ClickWindow(w, 453 + 5, 405 + 5); // OK
    // After the key's name come the three modifier flags, Ctrl first, then a line for each step
    // and the closing line of number signs.
    EXPECT_EQ(readHd("macros.txt"), "F5 1 0 0\nSay hail\n########\n");

    // The macros in memory are dropped, so what is found below has come from the file.
    CApp::FreeMacros();
    CApp::LoadMacros();
    ASSERT_EQ(CApp::macroCount, 1);
    // The true is Ctrl, matching the first flag in the file. The result is the macro's index in
    // the list, 0 for the first.
    EXPECT_EQ(FindMacroForKey(CApp::macroList, MacroVirtualKeyForScanCode(scan), true, false, false), 0);
    ASSERT_EQ(CApp::macroList->stepCount, 1);
    EXPECT_STREQ(CApp::macroList->steps[0].text, "hail");

    // Ctrl+F5 in the world says it.
    CClientSock sock;
    // The socket lives on this function's stack, so the pointer is set back to null before the
    // function ends.
    CApp::pClientSock = &sock;
    CApp::inGame = 1;
    KeyDownWithScan(MacroVirtualKeyForScanCode(scan), scan, os::kModCtrl);
    // The key press starts the macro, and its steps are carried out by the updates that follow.
    for (int i = 0; i < 3; ++i)
        CApp::UpdateMacro();
    std::string sent(reinterpret_cast<const char*>(sock.m_sendBuf), static_cast<size_t>(sock.m_sendCount));
    std::string units;
    // Speech may be sent as single bytes or as 16-bit units with the high byte first, 00 68 00 61
    // for "ha"; either form will do.
    for (char c : std::string("hail"))
        units += std::string(1, '\0') + c;
    EXPECT_TRUE(sent.find("hail") != std::string::npos || sent.find(units) != std::string::npos) << sent.size();
    CApp::pClientSock = nullptr;
}

TEST_F(OptionsWindowTest, ChoosingNoneRemovesAStep)
{
    // Allocated with new because CApp::macroList keeps the record after this scope.
    auto* record = new MacroRecord;
    record->stepCount = 2;
    ParseMacroStep("Say one", record->steps[0]);
    ParseMacroStep("Bow", record->steps[1]);
    CApp::macroList = record;
    CApp::macroCount = 1;
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    ClickWindow(w, 20, 309 + 20);
    std::vector<CMacroCmdGump*> rows = w->stepList->Rows();
    // Two steps and the empty row after them.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::string(rows[0]->ArgumentText()), "one");
    EXPECT_EQ(rows[1]->textField, nullptr);
    // The pointers in `rows` are not used after this call, since removing a step changes the rows;
    // they are fetched again.
    ChooseNone(rows[0]);
    rows = w->stepList->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->Kind(), 18); // Bow moved up
    EXPECT_EQ(rows[0]->y, CMacroListGump::kFirstRowY);
    // The window edits its own copy of the macros, so the count drops here while the loaded list
    // still has two steps.
    ASSERT_EQ(w->CurrentMacro()->stepCount, 1);
    EXPECT_EQ(w->CurrentMacro()->steps[0].action, 18);
    EXPECT_EQ(CApp::macroList->stepCount, 2) << "the loaded list waits for Apply";
    delete w;
}

// A step's action and a walk's direction are pickers, and look it: each
// shows its drop-down arrow (art 2437, red here) at its right end.
TEST_F(OptionsWindowTest, TheStepsPickersShowTheirDropDownArrows)
{
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    std::vector<CMacroCmdGump*> rows = NewMacroRows(w);
    ASSERT_EQ(rows.size(), 1u);
    // The choice is set directly and the row told about it, as a short cut past the drop-down.
    // "Walk" brings the second field, for the direction.
    rows[0]->actionField->number = 5; // Walk
    rows[0]->OnChildChanged(rows[0]->actionField);
    rows = w->stepList->Rows();
    ASSERT_FALSE(rows.empty());
    for (CInputControlGump* f : {rows[0]->actionField, rows[0]->choiceField}) {
        ASSERT_NE(f, nullptr);
        const int right = f->artId == 2445 ? 11 : 15;
        const WindowBitmap* bmp = f->CurrentBitmap();
        ASSERT_NE(bmp, nullptr);
        // The point lies 2 pixels inside the 5 x 5 arrow on both axes, in the coordinates of the
        // field's bitmap, so small shifts of the arrow do not matter. The right margin depends on
        // the field's art.
        const int ax = f->width - f->leftMargin - right + 2, ay = f->topMargin + 2 + 2;
        EXPECT_EQ(WindowBitmapPixels(bmp)[ay * bmp->width + ax], 0x7C00) << "art " << f->artId;
    }
    delete w;
}

TEST_F(OptionsWindowTest, GoldenPagesGeneralAndMacros)
{
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(kstest::MatchesGolden("options_general", w->CurrentBitmap()));
    ClickWindow(w, 20, 309 + 20);
    // The macro page's controls are children: the picture is the window as the player sees it.
    w->x = w->y = 0;
    // With the window at the origin, a screen pixel and a window pixel have the same coordinates,
    // and the copy below needs no offset.
    CGumpManager::DrawAllGumps({0, 0, 640, 480}, 0);
    std::vector<uint16_t> screen(static_cast<size_t>(w->width) * w->height);
    for (int yy = 0; yy < w->height; ++yy)
        for (int xx = 0; xx < w->width; ++xx)
            screen[static_cast<size_t>(yy) * w->width + xx] = Screen(xx, yy);
    EXPECT_TRUE(kstest::MatchesGolden("options_macros", screen.data(), w->width, w->height));
}

} // namespace

namespace {

TEST_F(OptionsWindowTest, TheCloseMacroClosesTheOptionsWindow)
{
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    MacroRecord close;
    close.stepCount = 1;
    // The counterpart of the step in Open: the same window number with action 9 in place of 8.
    close.steps[0].action = 9; // Close
    close.steps[0].number = 0; // Configuration
    CApp::ExecuteMacroStep(&close, 0);
    EXPECT_FALSE(CGumpManager::IsLive(w));
}

} // namespace

namespace {

TEST_F(OptionsWindowTest, MacrosOfUnknownKeysAndACutFileSurviveASave)
{
    // The names are listed by scan code, so codes 1 and 2 are "Esc" and "1", and "NoSuchKey" has
    // no code.
    writeHd("keynames.txt", kstest::KeyNamesText({"", "Esc", "1"}));
    // The last macro lacks its closing line, as in a file cut short, and must still be read.
    writeHd("macros.txt", "Esc 0 0 0\nBow\n########\nNoSuchKey 0 1 0\nSay kept\n########\n1 0 0 1\nSalute\n");
    CApp::LoadMacros();
    // The macro for the unknown key is not counted, yet it is remembered and written back by the
    // save.
    ASSERT_EQ(CApp::macroCount, 2);
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    ClickWindow(w, 453 + 5, 405 + 5); // OK
    // The macros with known keys come first, and the unknown one follows at the end. A step
    // without an argument is written with a space after its name.
    EXPECT_EQ(readHd("macros.txt"),
              "Esc 0 0 0\nBow \n########\n1 0 0 1\nSalute \n########\nNoSuchKey 0 1 0\nSay kept\n########\n");
}

} // namespace

namespace {

// Adds the arts that the filter page draws and a password for its lock, which is off unless a test
// turns it on.
class FilterPageTest : public OptionsWindowTest {
protected:
    void SetUp() override
    {
        OptionsWindowTest::SetUp();
        AddArt(2440, 100, 20, kstest::FramedPixels(100, 20, 0x6318, 0x0842));
        for (int a : {2450, 2451, 2452, 2453, 2454, 2455, 2472, 2473, 2474})
            AddArt(a, 30, 16, kstest::FramedPixels(30, 16, 0x0200, 0x0842));
        AddArt(2431, 160, 90, 0x4210); // the profanity list ends above the lock's row at 242
        AddArt(2432, 160, 90, 0x4631);
        AddArt(2433, 160, 200, 0x4210);
        AddArt(2434, 160, 200, 0x4631);
        UseArts();
        std::snprintf(CApp::filterPassword, sizeof CApp::filterPassword, "%s", "secret");
    }
    void TearDown() override
    {
        // The password and its switch are shared state; left set, they would put the prompt before
        // the filter page in later tests.
        CApp::filterPassword[0] = 0;
        CApp::filterPasswordOn = 0;
        OptionsWindowTest::TearDown();
    }
    // Tab 9 stands in the right column level with tab 4, so its x is counted from the window's
    // right edge.
    void SelectFilterTab(OptionsGump* w) { ClickWindow(w, w->width - 57 + 5, 309 + 20); }
    // The window on its filter page with Bob, Al and Cy ignored.
    OptionsGump* OpenWithThreeIgnored()
    {
        // The names are entered before the window opens, since the page shows the list as it was
        // then, with a "(new)" row after the three.
        ClearUserWordLists();
        AddIgnoredSpeaker("Bob", 5);
        AddIgnoredSpeaker("Al", 6);
        AddIgnoredSpeaker("Cy", 7);
        OptionsGump* w = Open();
        if (w)
            SelectFilterTab(w);
        return w;
    }
};

TEST_F(FilterPageTest, ThePasswordPromptGuardsTheFilterPage)
{
    // With the lock on, choosing the tab makes it current, but the page shown is the prompt, 60,
    // until the password is right.
    CApp::filterPasswordOn = 1;
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    SelectFilterTab(w);
    EXPECT_EQ(w->currentTab, 9);
    EXPECT_EQ(w->page, 60);
    ClickWindow(w, 210 + 10, 171 + 5);
    Type("guess");
    ClickWindow(w, 272 + 5, 203 + 5);
    EXPECT_EQ(w->page, 60) << "a wrong password keeps the prompt";
    ASSERT_NE(CGumpManager::modalGump, nullptr) << "\"Password incorrect!\"";
    // The message is modal and would take the next click, so it is removed before the prompt is
    // used again.
    delete CGumpManager::modalGump;
    // SetText replaces the wrong guess that is still in the field.
    w->passwordPrompt->SetText("secret");
    ClickWindow(w, 272 + 5, 203 + 5);
    EXPECT_EQ(w->page, 9);
    // A right password opens the page for this visit alone; leaving the tab locks it again.
    ClickWindow(w, 20, 45 + 20); // away and back: the prompt again
    SelectFilterTab(w);
    EXPECT_EQ(w->page, 60);
    delete w;
}

// The lock's box lies below the profanity list: a click on it ticks it and
// leaves the list shut.
TEST_F(FilterPageTest, ThePasswordLockBoxBelowTheProfanityListTakesItsClick)
{
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    SelectFilterTab(w);
    ClickWindow(w, 128 + 3, 242 + 3);
    EXPECT_EQ(w->passwordToggle->checked, 1);
    // Page 99 stands for the shut list. When shown, the list takes the page number of its tab, 9.
    EXPECT_EQ(w->profanityList->page, 99);
    ClickWindow(w, 122 + 20, 141 + 40); // the list's own place still opens it
    EXPECT_EQ(w->profanityList->page, 9);
    delete w;
}

// A password set on the page is typed without a click, kept through a
// restart in the protected store, never in the settings files, and asked
// for by the lock, whose field takes the keys at once. So it is too while
// the account login has locked the saving of the account's password (as it
// does at every start with RememberAcctPW off) and in the world, where the
// character's copy of the settings takes the line.
TEST_F(FilterPageTest, AFilterPasswordSetOnThePageLocksThePageAfterARestart)
{
    struct Case {
        const char* name;
        uint8_t accountPasswordLocked;
        bool inWorld;
    } cases[] = {{"account password may be saved", 0, false},
                 {"account password locked", 1, false},
                 {"account password locked, in the world", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the fixture's password and what the case before left, so the page has to set one
        // itself.
        CApp::filterPassword[0] = 0;
        CApp::filterPasswordOn = 0;
        CApp::dontSavePassword = c.accountPasswordLocked;
        if (c.inWorld) {
            // In the world, the account, the shard and the player name make up the folder of the
            // character's settings, which is read further down as Desktop/acct/Brim/Bob.
            std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "acct");
            std::snprintf(CApp::shardName, sizeof CApp::shardName, "%s", "Brim");
        }
        OptionsGump* w = Open();
        ASSERT_NE(w, nullptr);
        SelectFilterTab(w);
        ClickWindow(w, 300 + 5, 242 + 5); // Change password
        // Page 50 asks for the new password twice. Its first field has the focus when it opens, so
        // typing needs no click; the second field is clicked.
        ASSERT_EQ(w->page, 50);
        Type("lock1");
        EXPECT_EQ(std::string(w->newPassword->Text()), "lock1");
        ClickWindow(w, 212 + 10, 193 + 5);
        Type("lock1");
        ClickWindow(w, 305 + 5, 226 + 5); // accept
        EXPECT_EQ(w->page, 9);
        ClickWindow(w, 128 + 3, 242 + 3); // the lock on
        ClickWindow(w, 453 + 5, 405 + 5); // OK
        EXPECT_EQ(CApp::filterPasswordOn, 1);
        const std::string cfg = readHd(c.inWorld ? "Desktop/acct/Brim/Bob/ks.cfg" : "ks.cfg");
        // The settings file has a line for the password but must not contain its text, which is
        // kept in the password store.
        EXPECT_EQ(cfg.find("lock1"), std::string::npos);
        EXPECT_NE(cfg.find("FilterPassword="), std::string::npos);
        EXPECT_NE(cfg.find("FilterPWOn=on"), std::string::npos);
        // In the world the character's copy takes the line, so the common file is checked as well.
        EXPECT_EQ(readHd("ks.cfg").find("lock1"), std::string::npos);

        // The next start opens the store again and reads the settings.
        CApp::filterPassword[0] = 0;
        CApp::filterPasswordOn = 0;
        // Memory was wiped above, so the password read back can have come from the store alone,
        // and the lock's switch from the settings file.
        InstallPasswordStore(os::SecretStore::DefaultDirectory());
        CApp::readConfig("ks.cfg", true);
        EXPECT_STREQ(CApp::filterPassword, "lock1");
        ASSERT_EQ(CApp::filterPasswordOn, 1);
        w = Open();
        ASSERT_NE(w, nullptr);
        SelectFilterTab(w);
        ASSERT_EQ(w->page, 60);
        // An empty field counts as a wrong password and not as a cancel: the message appears and
        // the prompt stays.
        ClickWindow(w, 272 + 5, 203 + 5); // OK with the field empty
        EXPECT_EQ(w->page, 60);
        ASSERT_NE(CGumpManager::modalGump, nullptr) << "\"Password incorrect!\"";
        delete CGumpManager::modalGump;
        // Typed without a click, so the prompt's field must have the focus again once the message
        // is gone.
        Type("lock1");
        ClickWindow(w, 272 + 5, 203 + 5);
        EXPECT_EQ(w->page, 9);
        delete w;
        saveConfigDirective(ConfigDirectiveId::FilterPassword, ""); // out of the store again
        CApp::dontSavePassword = 0;
        CApp::acctID[0] = 0;
        CApp::shardName[0] = 0;
    }
}

TEST_F(FilterPageTest, AProfanityTypedAndTheFilterToggleAreSavedOnOk)
{
    CApp::obscenityFilter = 1;
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    SelectFilterTab(w);
    EXPECT_EQ(w->page, 9);
    ClickWindow(w, 128 + 3, 110 + 3); // the obscenity filter off
    ClickWindow(w, 122 + 20, 141 + 40); // the hot spot shows the list
    EXPECT_EQ(w->profanityList->page, 9);
    ASSERT_NE(w->profanityList->firstRow, nullptr);
    int rx = 5, ry = 5;
    // The row's control knows its own place on the screen, so rx and ry start as a point inside it
    // and are converted in place.
    w->profanityList->firstRow->control->GumpToScreenCoords(&rx, &ry);
    Click(rx, ry);
    Type("darn");
    EXPECT_EQ(w->profanityList->firstRow->control->Text(), u"darn");
    ClickWindow(w, 453 + 5, 405 + 5); // OK
    EXPECT_EQ(CApp::obscenityFilter, 0);
    ASSERT_EQ(userWordLists().obsceneCount, 1);
    // The word reaches the running client's list as well as the file.
    EXPECT_EQ(std::u16string(userWordLists().obscene[0]), u"darn");
    const std::string saved = readHd("ksobscene.lst");
    // Five units of two bytes: the four letters of "darn" and the line end. The first byte is the
    // letter d moved up by 3, which is g.
    ASSERT_EQ(saved.size(), 10u); // four units and the line end, shifted
    EXPECT_EQ(saved[0], 'd' + 3);
    EXPECT_NE(readHd("ks.cfg").find("ObscenityFilter=off\r\n"), std::string::npos);
}

} // namespace

namespace {

TEST_F(OptionsWindowTest, TheScrollArrowsStepThroughTheItemsAndStopAtTheLast)
{
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->scrollBar, nullptr);
    // The offset is the index of the top item, so a tab of three items scrolls to 2 at most, with
    // the last item on top.
    EXPECT_EQ(w->maxScrollOffset, 2);
    auto* bar = static_cast<OptScrollBar*>(w->scrollBar);
    int dx = 5, dy = 5;
    bar->down->GumpToScreenCoords(&dx, &dy);
    // One click more than there are steps, to show that the arrow stops at the end.
    for (int i = 0; i < 3; ++i)
        Click(dx, dy);
    EXPECT_EQ(w->scrollOffset, 2);
    int ux = 5, uy = 5;
    bar->up->GumpToScreenCoords(&ux, &uy);
    Click(ux, uy);
    EXPECT_EQ(w->scrollOffset, 1);
    delete w;
}

TEST_F(OptionsWindowTest, TenStepsFillTheStepListWhichScrollsARowAtATime)
{
    auto* record = new MacroRecord;
    record->stepCount = 10;
    for (int i = 0; i < 10; ++i)
        ParseMacroStep("Bow", record->steps[i]);
    CApp::macroList = record;
    CApp::macroCount = 1;
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    ClickWindow(w, 20, 309 + 20);
    CMacroListGump* list = w->stepList;
    std::vector<CMacroCmdGump*> rows = list->Rows();
    // Ten steps are the limit of a macro here, so the empty row that otherwise follows the steps
    // is left out.
    ASSERT_EQ(rows.size(), 10u) << "ten steps and no empty row";
    for (CMacroCmdGump* r : rows)
        EXPECT_EQ(r->Kind(), 18);
    // Lists the indexes of the visible rows. It refers to `rows` itself, so it sees the vector as
    // it is at each call.
    auto shown = [&] {
        std::vector<int> v;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->visible)
                v.push_back(static_cast<int>(i));
        return v;
    };
    EXPECT_EQ(shown(), (std::vector<int>{0, 1})) << "two rows fit";
    EXPECT_FALSE(list->upButton->visible);
    ASSERT_TRUE(list->downButton->visible);
    auto press = [&](CGump* button) {
        int bx = 2, by = 2;
        At(button, &bx, &by);
        Click(bx, by);
    };
    press(list->downButton);
    EXPECT_EQ(rows[1]->y, CMacroListGump::kFirstRowY);
    EXPECT_EQ(shown(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(list->upButton->visible);
    // The loop presses while the arrow is visible: a click on a hidden arrow would land on
    // whatever lies there. Eight presses lead from row 1 to row 9 on top, so ten tries are enough.
    for (int i = 0; i < 10; ++i)
        if (list->downButton->visible)
            press(list->downButton);
    EXPECT_EQ(shown(), (std::vector<int>{9})) << "down to the last row on top, no further";
    EXPECT_FALSE(list->downButton->visible);
    for (int i = 0; i < 10; ++i)
        if (list->upButton->visible)
            press(list->upButton);
    EXPECT_EQ(rows[0]->y, CMacroListGump::kFirstRowY);
    EXPECT_EQ(shown(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(list->upButton->visible);

    // A press on the list beside the rows drags the window once it moved more than 4 pixels.
    const int wx = w->x, wy = w->y;
    int px = 295, py = 30;
    At(list, &px, &py);
    Press(px, py);
    // The first move, 3 pixels, stays within the threshold. Once it is passed, the window moves by
    // the full distance from the press, 20 and 10, so the pixels before the threshold are not
    // lost.
    MoveTo(px + 3, py);
    MoveTo(px + 20, py + 10);
    Release(px + 20, py + 10);
    EXPECT_EQ(w->x, wx + 20);
    EXPECT_EQ(w->y, wy + 10);
    EXPECT_EQ(list->click.clickState, 0) << "a drag is no click";

    // "(NONE)" on a step of the full list takes it away and brings an empty row back.
    ChooseNone(rows[0]);
    rows = list->Rows();
    ASSERT_EQ(rows.size(), 10u);
    // Nine steps remain, at 0 to 8, and index 9 is the empty row that fills the place set free.
    EXPECT_EQ(rows[8]->Kind(), 18);
    EXPECT_EQ(rows[9]->Kind(), 0) << "the empty row at the end";
    EXPECT_EQ(w->CurrentMacro()->stepCount, 9);
    delete w;
}

TEST_F(OptionsWindowTest, APressHeldOnTheScrollTrackStepsTowardItUntilTheRelease)
{
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    auto* bar = static_cast<OptScrollBar*>(w->scrollBar);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(w->maxScrollOffset, 2);
    // Below the thumb: one step at once, then the held arrow repeats.
    int px = 5, py = bar->height - bar->down->height - 20;
    bar->GumpToScreenCoords(&px, &py);
    Press(px, py);
    EXPECT_EQ(w->scrollOffset, 1) << "the first step comes with the press";
    // Enough ticks for the held press to repeat well past the one step left; the offset still
    // stops at 2.
    for (int i = 0; i < 60; ++i)
        Tick();
    Release(px, py);
    EXPECT_EQ(w->scrollOffset, 2);
    // The bar captured the mouse for the held press and has to let go of it, or later clicks would
    // still go to the bar.
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    for (int i = 0; i < 60; ++i)
        Tick();
    EXPECT_EQ(w->scrollOffset, 2) << "released: no more steps";
    // Above the thumb, now at the bottom: back toward the top.
    int ux = 5, uy = bar->up->height + 2;
    bar->GumpToScreenCoords(&ux, &uy);
    // The thumb is now at the bottom, so the point just below the upper arrow is above it, and the
    // held press steps back to 0.
    Press(ux, uy);
    for (int i = 0; i < 60; ++i)
        Tick();
    Release(ux, uy);
    EXPECT_EQ(w->scrollOffset, 0);
    delete w;
}

// The window's texts keep their own spacing whatever style was current, and
// the style comes back afterwards.
TEST_F(OptionsWindowTest, ThePagesDrawInTheirOwnTextStyleAndRestoreTheCurrentOne)
{
    // A style unlike the window's own, which must show neither in the window's picture nor be lost
    // when the window has drawn.
    UnicodeSetSpaceWidth(12);
    UnicodeSetCompactSpacing(1);
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(UnicodeGetSpaceWidth(), 12);
    EXPECT_EQ(UnicodeGetCompactSpacing(), 1);
    const WindowBitmap* styled = w->CurrentBitmap();
    ASSERT_NE(styled, nullptr);
    // The pixels are copied because the bitmap belongs to the window, which is deleted before the
    // comparison.
    const std::vector<uint16_t> seen(WindowBitmapPixels(styled),
                                     WindowBitmapPixels(styled) + static_cast<size_t>(styled->width) * styled->height);
    delete w;
    UnicodeSetSpaceWidth(6);
    UnicodeSetCompactSpacing(0);
    w = Open();
    ASSERT_NE(w, nullptr);
    const WindowBitmap* plain = w->CurrentBitmap();
    // Equal pixels under two different current styles show that the window did not draw with
    // either by accident.
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), WindowBitmapPixels(plain)));
    UnicodeSetSpaceWidth(8);
    delete w;
}

} // namespace

namespace {

// Layouts read anew for each case.
// Opened before any text of the run was drawn, with the Unicode fonts still
// in their files: the filter page shows its four labels.
TEST_F(FilterPageTest, AWindowOpenedFreshLabelsItsFilterPage)
{
    // The texts were read when the fixture started the install, so the manager is restarted around
    // the new section to have it read.
    LanguageManager::shutdown();
    // The four pairs with "#DUMMY" give labels without an option behind them; the page's own
    // controls stand beside them.
    writeSection("options", {u"Restart.", u"##", u"#TAB9", u"Filter", u"Words kept out.", u"Filter obscenity",
                             u"#DUMMY", u"Ignored speakers", u"#DUMMY", u"Password lock", u"#DUMMY",
                             u"Change password", u"#DUMMY"});
    LanguageManager::startup();
    const std::string font(unifontBytes.begin(), unifontBytes.end());
    for (const char* name : {"unifont.mul", "unifont1.mul", "unifont2.mul"})
        writeHd(name, font);
    // Drops the fonts already loaded, so that opening the window is what first reads the files
    // written above.
    UnicodeResetFontsForTesting();
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    SelectFilterTab(w);
    int labels = 0;
    for (CGump* c = w->firstChild; c; c = c->next)
        if (c->page == 9 && c != w->profanityHint && std::string(c->name) == "dumb gump")
            ++labels;
    EXPECT_EQ(labels, 4);
    delete w;
}

// Opens the window over a text section of the test's own, so each case can show how the reader
// takes a different layout.
class OptionsLayoutTest : public OptionsWindowTest {
protected:
    OptionsGump* OpenWith(const std::vector<std::u16string>& texts)
    {
        // The manager is shut before the section is replaced and started after it, since the
        // window takes its texts from the manager.
        LanguageManager::shutdown();
        writeSection("options", texts);
        LanguageManager::startup();
        return Open();
    }
};

TEST_F(OptionsLayoutTest, ReadingStopsAtTheFirstBadEntryAndKeepsWhatCameBefore)
{
    // `items` counts the items of the whole window. In the second case the item before the bad tab
    // stays. In the last, the unknown option is passed over, the hue item is kept, and the unknown
    // keyword ends the reading, so the sound item after it is not reached.
    struct Case {
        std::vector<std::u16string> texts;
        size_t items;
        const char* why;
    } cases[] = {
        {{u"", u"#end", u"##", u"#TAB0", u"T", u"D", u"a", u"#CHECKBOX%Sound"}, 0, "#END in any case"},
        {{u"", u"##", u"#TAB0", u"T", u"D", u"a", u"#CHECKBOX%Sound", u"##", u"#TABx", u"T", u"D", u"b",
          u"#CHECKBOX%Music"},
         1, "a tab letter stops"},
        {{u"", u"a", u"#CHECKBOX%Sound"}, 0, "an item before any tab"},
        {{u"", u"##", u"#TAB1", u"T", u"D", u"a", u"#CHECKBOX%NoSuchOption", u"b", u"#HUE%%SpeechHue", u"c",
          u"#BOGUS%Sound", u"d", u"#CHECKBOX%Sound"},
         1, "an unknown key is skipped, an unknown keyword stops"},
    };
    for (const Case& c : cases) {
        OptionsGump* w = OpenWith(c.texts);
        ASSERT_NE(w, nullptr) << c.why;
        EXPECT_EQ(w->items.size(), c.items) << c.why;
        delete w;
    }
    OptionsGump* w = OpenWith(cases[3].texts);
    ASSERT_EQ(w->items.size(), 1u);
    // The key keeps the second percent sign of its line, since the first one alone divides the
    // keyword from the key.
    EXPECT_EQ(w->items[0]->key, u"%SpeechHue");
    EXPECT_EQ(w->tabTitles[1], u"T");
    delete w;
}

// A new window size asks for a restart in a notice; Esc closes it as its OK does.
TEST_F(OptionsLayoutTest, EscClosesTheDisplayNoticeAsItsOkDoes)
{
    OptionsGump* w = OpenWith({u"Restart the client for this to take effect.", u"##", u"#TAB0", u"Display",
                               u"The screen.", u"Window size", u"#RADIO[640x480|800x600]%GamePlayWindowSize"});
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->TabItems(w->currentTab).size(), 1u);
    // With one item in the tab, ItemTop(w, 1) is that item's lower end, so 4 pixels above it lies
    // in the last choice whatever the label's height.
    ClickWindow(w, 75, ItemTop(w, 1) - 4); // the last choice: 800x600
    ClickWindow(w, 453 + 5, 405 + 5);      // OK
    EXPECT_FALSE(CGumpManager::IsLive(w));
    // The notice belongs to no page of the options window: that window is already closed and the
    // notice stands alone as the modal one.
    CGump* notice = CGumpManager::GetModalGump();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->IsWaitingGump());
    EXPECT_STREQ(static_cast<CWaitingGump*>(notice)->Text(), "Restart the client for this to take effect.");
    // A real Esc arrives as a key and then as character 27, so both are sent. The second comes
    // after the key may have closed the notice and must do no harm.
    KeyDown(os::vk::Escape);
    Char(27);
    EXPECT_FALSE(CGumpManager::IsLive(notice));
    EXPECT_EQ(CGumpManager::GetModalGump(), nullptr);
}

} // namespace

namespace {

TEST_F(OptionsWindowTest, WindowChoicesOfferOnlyMinimizableWindowsToMinimizeAndMaximize)
{
    struct Case {
        // Kinds 8 and 9, opening and closing, offer 12 windows; 10 and 11, minimizing and
        // maximizing, offer 10 of them. Kind 5, Walk, has its 8 directions, and kind 24 has 2
        // choices.
        int kind, count;
    } cases[] = {{8, 12}, {9, 12}, {10, 10}, {11, 10}, {5, 8}, {24, 2}};
    for (const Case& c : cases) {
        auto* row = new CMacroCmdGump(0, 0, c.kind, 0, nullptr);
        row->AddGump(nullptr);
        ASSERT_NE(row->choiceField, nullptr) << c.kind;
        row->OnChoiceFieldClicked(1);
        // The new drop-down is put on top of the gump list, so the head of the list is the one to
        // look at.
        auto* list = dynamic_cast<CListBoxControlGump*>(CGumpManager::gumpList);
        ASSERT_NE(list, nullptr) << c.kind;
        EXPECT_EQ(list->Count(), c.count) << c.kind;
        // The capture is dropped before the list is deleted, so that the mouse is not left
        // pointing at a gump that is gone.
        MouseManager::SetCapture(nullptr);
        delete list;
        delete row;
    }
    // A loaded "Command" step, which the action list never offers, still has its text.
    CMacroCmdGump command(0, 0, 30, 0, "where");
    ASSERT_NE(command.textField, nullptr);
    EXPECT_EQ(command.textField->Text(), "where");
}

} // namespace

namespace {

TEST_F(FilterPageTest, AnIgnoredPlayerIsSelectedAndDeleted)
{
    OptionsGump* w = OpenWithThreeIgnored();
    ASSERT_NE(w, nullptr);
    const std::vector<CInputControlGump*>& rows = w->ignoreList->Rows();
    // The three names and the "(new)" row that stands at the end.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3]->Text(), "(new)");
    EXPECT_EQ(rows[1]->y, 20);
    // The rows are 18 pixels apart: 20 for the second and 38 for the third.
    EXPECT_EQ(rows[2]->y, 38) << "the third row sits at 38";
    int rx = 60, ry = 5; // right of the profanity hot spot, which overlaps the list's left edge
    rows[0]->GumpToScreenCoords(&rx, &ry);
    Click(rx, ry);
    EXPECT_EQ(rows[0]->hue, CEditListGump::kSelectedHue);
    // Delete acts on the selected row, so the click and the check of its colour come first.
    KeyDown(os::vk::Delete);
    ASSERT_EQ(w->ignoreList->Rows().size(), 3u);
    EXPECT_EQ(w->ignoreList->Rows()[0]->Text(), "Al");
    ClickWindow(w, 453 + 5, 405 + 5); // OK
    // The client's list has followed the page just now, on OK: Bob is gone, and Cy with serial 7
    // has moved to index 1.
    ASSERT_EQ(userWordLists().ignoreCount, 2);
    EXPECT_STREQ(userWordLists().ignored[0].name, "Al");
    EXPECT_EQ(userWordLists().ignored[1].serial, 7u);
    // The file has a fixed 34 bytes for each name, so the two that are left take 68.
    EXPECT_EQ(readHd("ignore.lst").size(), 2u * 34u);
    ClearUserWordLists();
}

// The ignore list's rows take the focus by Tab; a row emptied hands it to the
// row above and goes.
TEST_F(FilterPageTest, TabMovesThroughTheIgnoreListAndAnEmptiedRowHandsTheFocusUp)
{
    OptionsGump* w = OpenWithThreeIgnored();
    ASSERT_NE(w, nullptr);
    CEditListGump* list = w->ignoreList;
    std::vector<CInputControlGump*> rows = list->Rows();
    ASSERT_EQ(rows.size(), 4u);
    // The focus is set directly, without a click, so no row is selected and the keys go to the
    // row's text.
    CGumpManager::SetFocusGump(rows[0]);
    Char(9);
    ASSERT_EQ(CGumpManager::GetFocusGump(), rows[1]);
    // Backspace removes the character before the caret, so the caret has to stand at the end for
    // two of them to empty "Al".
    rows[1]->caret = rows[1]->TextLength();
    Char(8);
    Char(8); // "Al" is gone
    // The emptied row is gone, so the copy of the row pointers taken above is replaced before it
    // is used.
    rows = list->Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->Text(), "Bob");
    EXPECT_EQ(rows[1]->Text(), "Cy");
    EXPECT_EQ(CGumpManager::GetFocusGump(), rows[0]) << "the row above has the focus";
    Char(9);
    EXPECT_EQ(CGumpManager::GetFocusGump(), rows[1]);
    Char(9);
    // The Tab before this one reached row 2, the "(new)" row. This one finds no row after it and
    // leaves the focus there.
    Char(9); // the last row keeps it
    EXPECT_EQ(CGumpManager::GetFocusGump(), rows[2]);
    CGumpManager::KillFocusGump();
    delete w;
    ClearUserWordLists();
}

TEST_F(FilterPageTest, ASelectedIgnoredPlayerIsLetGoWhenTheFocusGoesElsewhere)
{
    ClearUserWordLists();
    AddIgnoredSpeaker("Bob", 5);
    AddIgnoredSpeaker("Al", 6);
    OptionsGump* w = Open();
    ASSERT_NE(w, nullptr);
    SelectFilterTab(w);
    const std::vector<CInputControlGump*>& rows = w->ignoreList->Rows();
    ASSERT_EQ(rows.size(), 3u);
    int rx = 60, ry = 5;
    rows[1]->GumpToScreenCoords(&rx, &ry);
    Click(rx, ry);
    ASSERT_EQ(rows[1]->hue, CEditListGump::kSelectedHue);
    // Selecting a name gives the focus to the list and not to the row, which is how the list
    // receives Delete and learns that the focus has left.
    ASSERT_EQ(CGumpManager::focusGump, w->ignoreList);

    // A press on another window takes the focus from the list.
    OpenTipsWindow(0, 0, {"a notice"}, 0);
    // The window opened last is on top, so it is the head of the gump list.
    CGump* notice = CGumpManager::gumpList;
    ASSERT_TRUE(notice && notice != w);
    Click(notice->x + 2, notice->y + 100);
    EXPECT_EQ(rows[1]->hue, CEditListGump::kRowHue) << "the row shows unselected";
    // The pointer has to be cleared along with the colour: Delete below would otherwise still have
    // a row to remove.
    EXPECT_EQ(w->ignoreList->selected, nullptr);
    KeyDown(os::vk::Delete);
    EXPECT_EQ(w->ignoreList->Rows().size(), 3u) << "nothing is selected to delete";
    delete notice;
    ClearUserWordLists();
}

} // namespace
