/*
 * Types into the text input window through the window procedure and checks the gump that shows the
 * typed line: its size, place, pixels and lifetime. Each test types first, fetches the gump with
 * InputLineGump(), and then looks at its fields or at a whole frame drawn into memory. Most
 * expected sizes follow from the test fonts, where a letter is 4 pixels wide and a space 3. The
 * fonts, the game state and the managers are global, so the fixture sets them up before it makes
 * the input window and deletes that window first.
 */
#include "gumps/inputgump.h"

#include "gumps/gumpmgr.h"
#include "gumps/inputwin.h"
#include "gumps/mouse.h"
#include "os/messages.h"
#include "core/config.h"
#include "core/display.h"
#include "app/wndproc.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/unifont.h"
#include "support/fonts_writer.h"
#include "support/frame_picture.h"
#include "support/golden.h"
#include "support/unifont_writer.h"
#include "support/wired_program.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kInputgumpW = 640, kInputgumpH = 480;

// The letter font as font 3 (the speech font), in white.
std::vector<uint8_t> InputgumpLetterFont()
{
    const kstest::FontSpec none;
    // The place in the list is the font number: three empty fonts come first, so the letters
    // become font 3.
    return kstest::FontsFileBytes({none, none, none, kstest::LetterFont(0x7FFF)});
}

// The typed line as the player makes it: characters through the window
// procedure into the text input window, and the frame's input-line step.
class TypedLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GraphicManager::setGameplayWindowPixelWidthAndHeight(kInputgumpW, kInputgumpH);
        CApp::screenWidth = kInputgumpW;
        CApp::screenHeight = kInputgumpH;
        CApp::gameAreaX = CApp::gameAreaY = 0;
        MouseManager::startup();
        CGumpManager::startup();
        CGumpManager::RecreateMemoryDC();
        fonts = InputgumpLetterFont();
        FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
        // Only the two characters the Unicode test shows, the letter h and the caret, have glyphs.
        unifont = kstest::UnifontFileBytes({{u'h', kstest::UniBlock(3, 6, 0, 5)}, {u'_', kstest::UniBlock(4, 1, 0, 12)}});
        UnicodeSetFontBytes(0, unifont.data(), unifont.size());
        saved = configSettings();
        configSettings().barkFontNumber = 0;
        configSettings().frameCounter = 0;
        CApp::inGame = 1;
        CApp::unicodeSpeech = 0;
        CApp::speechHue = 0; // the glyphs' own colour
        CApp::speechFont = 3;
        CApp::emoteHue = 0;
        CApp::emoteFont = 3;
        CApp::promptActive = 0;
        CApp::targetCursorUp = 0;
        // The window comes last, when the managers, fonts and settings it works with are in place.
        line = new CInputWindow;
    }
    void TearDown() override
    {
        delete line;
        CGumpManager::shutdown();
        MouseManager::shutdown();
        FontManager::shutdown();
        UnicodeResetFontsForTesting();
        // The settings are copied back whole, which undoes the two fields SetUp changed.
        configSettings() = saved;
        CApp::inGame = 0;
        CApp::unicodeSpeech = 0;
        CApp::speechHue = 995;
    }
    static void Type(const std::string& text)
    {
        // Going through unsigned char keeps bytes from 128 up positive when they become a wParam.
        for (unsigned char c : text) {
            os::Message m;
            m.id = os::msg::Char;
            m.wParam = c;
            m.lParam = 1;
            MainWndProc(m);
        }
    }
    static std::vector<uint16_t> Frame()
    {
        std::vector<uint16_t> pixels = kstest::GumpFramePicture();
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kInputgumpW) * kInputgumpH);
        // A picture of the wrong size is reported by the check above; the resize then keeps Crop
        // and the pixel loops within bounds.
        pixels.resize(static_cast<size_t>(kInputgumpW) * kInputgumpH);
        return pixels;
    }
    // Copies a box row by row into a tightly packed picture. The box must lie inside the frame,
    // since nothing is clipped.
    static std::vector<uint16_t> Crop(const std::vector<uint16_t>& frame, int left, int top, int w, int h)
    {
        std::vector<uint16_t> out;
        for (int y = top; y < top + h; ++y)
            out.insert(out.end(), frame.begin() + y * kInputgumpW + left, frame.begin() + y * kInputgumpW + left + w);
        return out;
    }

    kstest::WiredProgram wired;
    // Members, so the bytes outlast the font managers that were given them, which TearDown shuts
    // down.
    std::vector<uint8_t> fonts, unifont;
    ConfigSettings saved;
    CInputWindow* line = nullptr;
};

TEST_F(TypedLineTest, WhatThePlayerTypesIsShownAtTheBottomOfTheGameWindow)
{
    Type("hello");
    CInputGump* gump = InputLineGump();
    ASSERT_NE(gump, nullptr);
    EXPECT_TRUE(CGumpManager::IsLive(gump));
    EXPECT_EQ(gump->IsInputGump(), 1);
    EXPECT_EQ(gump->width, 6 * 4); // "hello_"
    EXPECT_EQ(gump->x, 0);
    // The line rests on the bottom edge whatever its height is.
    EXPECT_EQ(gump->y + gump->height, kInputgumpH);
    EXPECT_TRUE(kstest::MatchesGolden("typed_line", Crop(Frame(), 0, kInputgumpH - 12, 64, 12).data(), 64, 12));

    // An emote keeps its prefix; the line is one gump that grows and shrinks.
    Type("\b\b\b\b\b: hi there");
    EXPECT_EQ(InputLineGump(), gump);
    EXPECT_EQ(line->DisplayText(), u"Emote: hi there_");
    // "Emote: hi there_" has 14 visible characters and 2 spaces: 56 + 6 = 62 pixels, which is also
    // the right edge of the line's box below.
    EXPECT_EQ(gump->width, 14 * 4 + 2 * 3); // two 3-pixel spaces
    EXPECT_TRUE(kstest::MatchesGolden("typed_line_emote", Crop(Frame(), 0, kInputgumpH - 12, 80, 12).data(), 80, 12));
    EXPECT_EQ(InputLineBox().right, 62);

    // Closing every gump leaves the line; outside the world it is not drawn.
    CGumpManager::CloseAllGumps();
    EXPECT_TRUE(CGumpManager::IsLive(gump));
    CApp::inGame = 0;
    Frame(); // its line step hides the line: the frame after shows it gone
    const std::vector<uint16_t> empty = Frame();
    for (uint16_t p : empty)
        ASSERT_EQ(p, 0);
}

TEST_F(TypedLineTest, AUnicodeLineIsOutlinedInTheBubbleFont)
{
    CApp::unicodeSpeech = 1;
    Type("h");
    CInputGump* gump = InputLineGump();
    ASSERT_NE(gump, nullptr);
    int w = 0, h = 0, third = 0;
    UnicodeSetFont(0);
    UnicodeCalcInfo(u"h_", &w, &h, &third);
    // The outline adds one pixel on each side, so both measures grow by 2 over the bare text.
    EXPECT_EQ(gump->width, w + 2);
    EXPECT_EQ(gump->height, h + 2);
    WindowBitmap* bmp = gump->CurrentBitmap();
    ASSERT_NE(bmp, nullptr);
    int ring = 0;
    // Pixel value 1 is the colour of the outline; the test only asks that some of it is there, not
    // its shape.
    for (int i = 0; i < bmp->width * bmp->height; ++i)
        ring += WindowBitmapPixels(bmp)[i] == 1;
    EXPECT_GT(ring, 0);
}

TEST_F(TypedLineTest, ALineInAFontThatIsNotLoadedKeepsItsSize)
{
    Type("hi");
    CInputGump* gump = InputLineGump();
    ASSERT_NE(gump, nullptr);
    // The size is noted before the redraw. The new text is much longer, so a redraw that measured
    // it with any usable font would change the width.
    const int w = gump->width, h = gump->height;
    gump->Redraw("hello there", 0, 7); // font 7 is empty
    EXPECT_EQ(gump->width, w);
    EXPECT_EQ(gump->height, h);
}

} // namespace
