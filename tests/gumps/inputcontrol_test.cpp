/*
 * Drives the text input control with clicks, characters and keys and checks its text, caret,
 * scroll position, focus and what it reports to its window. Most tests build a field on a
 * recording window, click it to give it the focus, type, and then read the field's state and the
 * window's event lists. Fields made by the same helper lie on top of each other, so a later one
 * covers an earlier one. The last fixture sends the same kind of input as SDL events through a
 * real main window and the message queue, where nothing happens until the queue is drained.
 */
#include "control_test_util.h"

#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "net/mobpackets.h"
#include "os/clock.h"
#include "os/keys.h"
#include "os/messages.h"
#include "os/window.h"
#include "core/config.h"
#include "core/display.h"
#include "app/mainloop.h"
#include "app/winmain.h"
#include "app/wndproc.h"
#include "support/temp_dir.h"
#include "core/app.h"
#include "world/objects.h"

#include <SDL.h>

#include <cstring>

using namespace gtest_controls;
using kstest::kGlyphWidth;

namespace {

// A field at screen (30, 30): 100 x 20, no background.
class InputControlTest : public kstest::ControlFixture {
protected:
    // The window sits at (20, 20) and fields at (10, 10) inside it, which is where the screen
    // position (30, 30) used by ClickAt comes from.
    void SetUp() override
    {
        ControlFixture::SetUp();
        win = new Window(20, 20, 200, 100);
    }
    void TearDown() override
    {
        // The pending pick is a global pointer to a field, so it is cleared before the fixture is
        // torn down.
        pendingNameControl = nullptr;
        ControlFixture::TearDown();
    }
    // Makes a field on the test window; the defaults give a 100 pixel wide, editable one. Options
    // such as password, fixedWidth or mobilePick are set on the returned field afterwards.
    CInputControlGump* Field(int mode, int maximum, int w = 100, int editable = 1)
    {
        auto* f = new CInputControlGump(10, 10, win, InputControlSize{w, 20}, mode, maximum, 1, 902, editable, 0, 0);
        f->AddGump(win);
        return f;
    }
    // Clicks the field at x pixels from its left edge.
    void ClickAt(int x) { Click(30 + x, 35); }
    Window* win = nullptr;
};

TEST_F(InputControlTest, TypingEditsAtTheCaretAndTheEditingKeysMoveIt)
{
    CInputControlGump* f = Field(CInputControlGump::kText, 40);
    ClickAt(50);
    ASSERT_EQ(CGumpManager::GetFocusGump(), f);
    EXPECT_EQ(win->events, (std::vector<std::string>{"clicked"}));
    Type("hello");
    EXPECT_EQ(f->Text(), "hello");
    EXPECT_EQ(f->caret, 5);
    // Character 8 is Backspace. It arrives as a character, while Home, End, Delete and the arrows
    // arrive as key presses.
    Char(8);
    EXPECT_EQ(f->Text(), "hell");
    KeyDown(os::vk::Home);
    EXPECT_EQ(f->caret, 0);
    KeyDown(os::vk::Delete);
    EXPECT_EQ(f->Text(), "ell");
    EXPECT_EQ(f->caret, 0);
    // The count is taken first, so the check below sees only what the next Backspace adds.
    const size_t changes = win->changed.size();
    Char(8); // at the start: nothing goes, the window still hears of it
    EXPECT_EQ(f->Text(), "ell");
    EXPECT_EQ(win->changed.size(), changes + 1);
    KeyDown(os::vk::End);
    EXPECT_EQ(f->caret, 3);
    KeyDown(os::vk::Delete); // at the end: nothing
    EXPECT_EQ(f->Text(), "ell");
    // Left moves the caret from 3 to 2, so the X goes between the two letters l and leaves the
    // caret at 3.
    KeyDown(os::vk::Left);
    Type("X");
    EXPECT_EQ(f->Text(), "elXl");
    KeyDown(os::vk::Right);
    KeyDown(os::vk::Right); // already at the end
    EXPECT_EQ(f->caret, 4);
    Char(13);
    Char(9);
    EXPECT_EQ(win->Count("enter"), 1);
    EXPECT_EQ(win->Count("tab"), 1);

    // A click puts the caret by the characters left of the point.
    ClickAt(1 + 2 * kGlyphWidth + 1);
    EXPECT_EQ(f->caret, 2);
}

TEST_F(InputControlTest, TheLengthLimitRefusesCharactersWithoutTellingTheWindow)
{
    CInputControlGump* f = Field(CInputControlGump::kText, 5);
    ClickAt(1);
    Type("abcdefg");
    EXPECT_EQ(f->Text(), "abcde");
    // Five accepted characters give five reports; the refused f and g give none.
    EXPECT_EQ(win->changed.size(), 5u);
    // A maximum past what the field holds is held to 183.
    CInputControlGump* big = Field(CInputControlGump::kText, 1000);
    EXPECT_EQ(big->maximum, CInputControlGump::kTextCapacity - 1);
}

TEST_F(InputControlTest, APasswordFieldShowsAStarPerCharacterAndPlacesTheCaretByThem)
{
    CInputControlGump* secret = Field(CInputControlGump::kText, 20);
    secret->password = 1;
    ClickAt(1);
    Type("abc");
    EXPECT_EQ(secret->Text(), "abc");
    // Click 12 pixels in: one 6-pixel star fits before the point, three letters would.
    ClickAt(13);
    EXPECT_EQ(secret->caret, 1);
    // Without the focus no caret is drawn, so the password field can be compared pixel by pixel
    // with a plain field holding three stars.
    CGumpManager::KillFocusGump();
    secret->Redraw();
    CInputControlGump* plain = Field(CInputControlGump::kText, 20);
    plain->SetText("***");
    plain->Redraw();
    const WindowBitmap* a = secret->CurrentBitmap();
    const WindowBitmap* b = plain->CurrentBitmap();
    ASSERT_TRUE(a && b);
    // Pixels are 16 bits wide, hence the factor 2 for the byte count.
    EXPECT_EQ(0, std::memcmp(WindowBitmapPixels(a), WindowBitmapPixels(b), size_t(a->width) * a->height * 2));
}

TEST_F(InputControlTest, ANumberFieldTakesDigitsUpToItsMaximum)
{
    CInputControlGump* n = Field(CInputControlGump::kNumber, 100);
    ClickAt(1);
    Type("1000x");
    // The value goes 1, 10, 100. The next 0 would make 1000, past the maximum of 100, and x is no
    // digit, so both are refused.
    EXPECT_EQ(n->number, 100);
    Char(8);
    // Backspace drops the last digit, 100 to 10, which leaves two characters and puts End at 2.
    EXPECT_EQ(n->number, 10);
    KeyDown(os::vk::End);
    EXPECT_EQ(n->caret, 2);
}

TEST_F(InputControlTest, AFixedWidthFieldTakesBackTheCharacterThatWouldNotFit)
{
    // 40 wide: text and "_" must stay under 34 pixels, so 7 characters fit.
    CInputControlGump* f = Field(CInputControlGump::kText, 100, 40);
    f->fixedWidth = 1;
    ClickAt(1);
    Type("abcdefg");
    // Seven 4-pixel letters and the "_" take 32 pixels, under the limit of 34; an eighth letter
    // would make 36.
    EXPECT_EQ(win->changed.size(), 7u);
    Type("h");
    EXPECT_EQ(f->Text(), "abcdefg");
    EXPECT_EQ(win->changed.size(), 8u); // one for the take-back
    // A fixed-width field does not scroll: the text is held to what fits instead.
    EXPECT_EQ(f->firstShown, 0);
}

TEST_F(InputControlTest, ALongTextScrollsToKeepTheCaretInView)
{
    CInputControlGump* f = Field(CInputControlGump::kText, 100, 40);
    ClickAt(1);
    Type("abcdefghijklmnop");
    // Sixteen letters are far wider than the field, so the first shown character moves along, but
    // not past the end of the text.
    EXPECT_GT(f->firstShown, 0);
    EXPECT_LE(f->firstShown, 16);
    KeyDown(os::vk::Home);
    EXPECT_EQ(f->firstShown, 0);
}

TEST_F(InputControlTest, AChoiceFieldTellsItsWindowAndIgnoresTheArrowKeys)
{
    // This choice field is not editable, so a click reports the choice with the field's userValue
    // and leaves the focus unset.
    CInputControlGump* choice = Field(CInputControlGump::kChoice, 20, 100, 0);
    choice->userValue = 4;
    ClickAt(5);
    EXPECT_EQ(win->events, (std::vector<std::string>{"clicked", "choice 4"}));
    EXPECT_EQ(CGumpManager::GetFocusGump(), nullptr);

    // This field covers the first one, and being editable it takes the focus and the typed
    // letters.
    CInputControlGump* editable = Field(CInputControlGump::kChoice, 20, 100, 1);
    ClickAt(1);
    Type("abc");
    ClickAt(1);
    EXPECT_EQ(editable->caret, 0);
    KeyDown(os::vk::Right);
    KeyDown(os::vk::Home);
    EXPECT_EQ(editable->caret, 0);
    KeyDown(os::vk::End);
    EXPECT_EQ(editable->caret, 3);
    KeyDown(os::vk::Left);
    // Left would move the caret to 2 in a plain text field; here it stays at the end.
    EXPECT_EQ(editable->caret, 3);

    choice->locked = 1;
    win->events.clear();
    ClickAt(5);
    EXPECT_EQ(win->events, (std::vector<std::string>{"clicked"}));
}

TEST_F(InputControlTest, TypedUnitsBecomeCodePageCharacters)
{
    CInputControlGump* f = Field(CInputControlGump::kText, 20);
    ClickAt(1);
    Type("\xE2\x82\xAC\xE4\xB8\xAD\xC3\xA9"); // euro sign, a CJK character, e acute
    // The euro sign becomes the single byte 0x80 and the e acute 0xE9, as in Windows code page
    // 1252. The CJK character has no place there and is dropped.
    EXPECT_EQ(f->Text(), "\x80\xE9");
    f->alphanumericOnly = 1;
    Type("a-1");
    // The literal is split because a hex escape takes in every hex digit that follows, and the a
    // and 1 would become part of \xE9.
    EXPECT_EQ(f->Text(), "\x80\xE9" "a1");
}

TEST_F(InputControlTest, ADoubleClickInMobilePickModeRaisesTheTargetCursor)
{
    // The fake clock lets the test set the time between clicks: 100 apart makes a double click.
    os::FakeClock clock(1000);
    static uint32_t asked = 0;
    InputControlLinks links;
    links.sendNameRequest = [](uint32_t serial) { asked = serial; };
    SetInputControlLinks(links);
    CInputControlGump* f = Field(CInputControlGump::kText, 20, 100, 0);
    f->mobilePick = 1;
    ClickAt(5);
    clock.advance(100);
    ClickAt(5);
    EXPECT_EQ(win->Count("double"), 1);
    EXPECT_EQ(CApp::targetCursorUp, 1);
    EXPECT_EQ(pendingNameControl, f);
    EXPECT_EQ(CApp::targetCallback, PickMobileForInputControl);

    CMobile orc(0x2222, 400);
    // Calling the callback stands for the player picking the mobile. The field takes its serial as
    // number, shows a placeholder text, asks for the name and lowers the cursor.
    CApp::targetCallback(&orc);
    EXPECT_EQ(f->number, 0x2222);
    EXPECT_EQ(f->Text(), "(mobile)");
    EXPECT_EQ(asked, 0x2222u);
    EXPECT_EQ(CApp::targetCursorUp, 0);
    EXPECT_EQ(win->changed, std::vector<CGump*>{f});

    // With a target cursor already up a double click is only reported.
    pendingNameControl = nullptr;
    CApp::targetCursorUp = 1;
    // The long wait keeps the next click from pairing with the earlier ones, so the two clicks
    // below make exactly one more double click.
    clock.advance(1000);
    ClickAt(5);
    clock.advance(100);
    ClickAt(5);
    EXPECT_EQ(win->Count("double"), 2);
    EXPECT_EQ(pendingNameControl, nullptr);
    // The links are global, so the test's own name request hook is taken out again.
    SetInputControlLinks({});
}

TEST_F(InputControlTest, LosingTheFocusTakesTheCaretAndTheFocusFrameAway)
{
    CInputControlGump* f = Field(CInputControlGump::kText, 20);
    f->artId = 2444; // the focused field frame
    ClickAt(1);
    Type("ab");
    const WindowBitmap* bmp = f->CurrentBitmap();
    // The pixels are copied because the field redraws into the same bitmap when it loses the
    // focus, and the last check needs both pictures.
    const std::vector<uint16_t> focused(WindowBitmapPixels(bmp), WindowBitmapPixels(bmp) + bmp->width * bmp->height);
    auto* next = new CInputControlGump(10, 50, win, InputControlSize{100, 20}, CInputControlGump::kText, 20, 1, 902, 1,
                                       0, 0);
    next->AddGump(win);
    Click(35, 75); // the next field takes the focus
    EXPECT_EQ(CGumpManager::GetFocusGump(), next);
    EXPECT_EQ(f->artId, 2443);
    CInputControlGump* plain = Field(CInputControlGump::kText, 20);
    plain->SetText("ab");
    plain->Redraw();
    const WindowBitmap* other = plain->CurrentBitmap();
    // After losing the focus the field must look exactly like a new one with the same text.
    EXPECT_EQ(0, std::memcmp(WindowBitmapPixels(bmp), WindowBitmapPixels(other), size_t(bmp->width) * bmp->height * 2));
    EXPECT_NE(0, std::memcmp(WindowBitmapPixels(bmp), focused.data(), focused.size() * 2)); // the caret went
}

TEST_F(InputControlTest, ClosingTheFieldForgetsItsFocusAndPendingPick)
{
    CInputControlGump* f = Field(CInputControlGump::kText, 20);
    ClickAt(1);
    pendingNameControl = f;
    delete win;
    // The field goes with its window; clearing the pointer keeps the deleted window from being
    // used again.
    win = nullptr;
    EXPECT_EQ(CGumpManager::GetFocusGump(), nullptr);
    EXPECT_EQ(pendingNameControl, nullptr);
}

// The whole road: the program's wiring, a real (hidden) main window, and
// the platform's mouse, key and text-input events.
class InputControlWiringTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        MouseManager::SetLinks(MouseLinks{});
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        os::ResetMessagesForTesting();
        configSettings().mouseThread = 0;
        WireModules();
        ASSERT_TRUE(CreateMainWindow(0, 1));
        // Handles the messages that creating the window left in the queue, so the test starts with
        // an empty one.
        int code = -1;
        DrainMessageQueue(&code, nullptr);
        CGumpManager::noBackBuffer = 1;
    }
    void TearDown() override
    {
        if (os::MainWindowExists()) {
            // The flag is up only while the window is destroyed and is lowered at once, so later
            // tests do not see it.
            CWinApp::fullScreenSwitching = 1;
            os::DestroyMainWindow();
            CWinApp::fullScreenSwitching = 0;
        }
        KillCursorTimer();
        ControlFixture::TearDown();
        os::ShutdownVideo();
        os::ResetMessagesForTesting();
        SetArtSource(nullptr);
    }
    // Takes the event by value, so the window id is filled in on a copy and the caller can push
    // the same event again, as Key does.
    void Push(SDL_Event e)
    {
        e.key.windowID = SDL_GetWindowID(os::MainNativeWindow());
        SDL_PushEvent(&e);
    }
    void Button(Uint32 type, int x, int y)
    {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        e.button.windowID = SDL_GetWindowID(os::MainNativeWindow());
        SDL_PushEvent(&e);
    }
    void Text(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // SDL's text field holds 32 bytes with the closing zero, so utf8 may be at most 31 bytes
        // long.
        std::strcpy(e.text.text, utf8);
        SDL_PushEvent(&e);
    }
    void Key(SDL_Scancode code, SDL_Keycode sym)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = sym;
        Push(e);
        e.type = SDL_KEYUP;
        Push(e);
    }
    void Run()
    {
        int code = -1;
        DrainMessageQueue(&code, nullptr);
    }
    kstest::TempDir runtime;
};

TEST_F(InputControlWiringTest, APlayerClicksAFieldAndTypesIntoItOnAnyKeyboard)
{
    auto* win = new Window(20, 20, 200, 100);
    auto* f = new CInputControlGump(10, 10, win, InputControlSize{100, 20}, CInputControlGump::kText, 20, 1, 902, 1,
                                    0, 0);
    f->AddGump(win);
    Button(SDL_MOUSEBUTTONDOWN, 35, 35);
    Button(SDL_MOUSEBUTTONUP, 35, 35);
    Run();
    ASSERT_EQ(CGumpManager::GetFocusGump(), f);
    Text("Gr\xC3\xBC\xC3\x9F"); // composed by the platform's input method
    Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    Key(SDL_SCANCODE_HOME, SDLK_HOME);
    Text("x");
    Run();
    // The four typed characters lose the sharp s to Backspace, Home moves the caret to the front
    // and x goes in there. The u umlaut is stored as the single byte 0xFC.
    EXPECT_EQ(f->Text(), "xGr\xFC");
    // Four characters, one Backspace and the x make six changes; Home changes no text.
    EXPECT_EQ(win->Count("changed"), 6);
}

} // namespace
