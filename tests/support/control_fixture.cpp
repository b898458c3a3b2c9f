/*
 * Puts the client's global state, mouse and gump managers, hues and fonts into a known small setup
 * before each test and takes them down after it. The mouse helpers record the pointer in static
 * fields, which the mouse manager reads through a link, then send a message to the window
 * procedure or, for moves, update the mouse manager directly. A test adds its arts, calls UseArts,
 * acts, and can then draw a frame and read single pixels back.
 */
#include "support/control_fixture.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/clock.h"
#include "os/codepage.h"
#include "os/messages.h"
#include "core/config.h"
#include "core/configfiles.h"
#include "core/display.h"
#include "app/wndproc.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/rle.h"
#include "support/fonts_writer.h"
#include "support/gumpart_writer.h"
#include "support/hues_writer.h"
#include "core/app.h"

namespace kstest {

std::vector<uint16_t> FramedPixels(int width, int height, uint16_t fill, uint16_t edge)
{
    std::vector<uint16_t> px(static_cast<size_t>(width) * height, fill);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                px[static_cast<size_t>(y) * width + x] = edge;
    return px;
}

void ControlFixture::SetUp()
{
    CApp::screenWidth = kScreenW;
    CApp::screenHeight = kScreenH;
    CApp::gameAreaX = CApp::gameAreaY = 0;
    CApp::quitting = 0;
    CApp::inGame = 0;
    CApp::unicodeSpeech = 1;
    CApp::targetCursorUp = 0;
    CApp::promptActive = 0;
    CApp::macroList = nullptr;
    GraphicManager::use565 = false;
    configSettings() = ConfigSettings{};
    configSettings().useToolTips = 0;
    MouseManager::startup();
    CGumpManager::startup();
    CGumpManager::RecreateMemoryDC();
    CGumpManager::noBackBuffer = 1;
    MouseLinks links;
    // The lambda captures nothing and reads the static pointer fields, so a test's own moves stand
    // in for the real pointer.
    links.pointerPos = [](int* x, int* y) {
        *x = pointerX;
        *y = pointerY;
    };
    MouseManager::SetLinks(links);
    pointerX = pointerY = 0;

    FontSpec font;
    // With fixed widths a text's size follows from its characters: "ab*" has glyphs 4, 4 and 6
    // wide.
    for (int c = 32; c <= 255; ++c)
        font.glyphs[c] = SolidGlyph(c == '*' ? kStarWidth : kGlyphWidth, kGlyphHeight, 0, kGlyphInk);
    // The hues the controls use, each a ramp of its own.
    std::map<int, HueRecord> hues;
    // Records are keyed from zero, so hue 33 is stored at 32, with its ramp starting at 0x2021.
    for (int hue : {33, 53, 902, 960, 1153})
        hues[hue - 1] = HueWithRamp(static_cast<uint16_t>(kHueInkBase + hue));
    const std::vector<uint8_t> hueBytes = HuesFileBytes(hues);
    HueManager::LoadFromBytes(hueBytes.data(), hueBytes.size());
    const std::vector<uint8_t> fonts = FontsFileBytes(std::vector<FontSpec>(10, font));
    FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
}

void ControlFixture::TearDown()
{
    configfiles::ResetForTesting(); // settings a test changed go with its install
    CGumpManager::shutdown();
    MouseManager::shutdown();
    MouseManager::SetLinks(MouseLinks{});
    FontManager::shutdown();
    HueManager::resetForTesting();
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
    CApp::targetCursorUp = 0;
}

void ControlFixture::AddArt(int id, int width, int height, uint16_t colour)
{
    AddArt(id, width, height, std::vector<uint16_t>(static_cast<size_t>(width) * height, colour));
}

void ControlFixture::AddArt(int id, int width, int height, const std::vector<uint16_t>& pixels)
{
    arts.set(id, GumpArtFromPixels(width, height, pixels), GumpExtra(width, height));
}

void ControlFixture::UseArts() { cache.setPair(kGumpIndexFile, kGumpDataFile, arts); }

// The pointer moves first, so code that asks for its position while handling the message finds the
// same place as lParam.
void ControlFixture::Press(int x, int y)
{
    pointerX = x;
    pointerY = y;
    os::Message m;
    m.id = os::msg::LButtonDown;
    m.lParam = os::MakeLParam(x, y);
    MainWndProc(m);
}

void ControlFixture::Wheel(int x, int y, int notches)
{
    pointerX = x;
    pointerY = y;
    os::Message m;
    m.id = os::msg::MouseWheel;
    // A turn toward the player is negative and wraps here: -1 travels as 0xFFFFFFFF.
    m.wParam = static_cast<uint32_t>(notches);
    m.lParam = os::MakeLParam(x, y);
    MainWndProc(m);
}

void ControlFixture::Release(int x, int y)
{
    pointerX = x;
    pointerY = y;
    os::Message m;
    m.id = os::msg::LButtonUp;
    m.lParam = os::MakeLParam(x, y);
    MainWndProc(m);
}

void ControlFixture::Click(int x, int y)
{
    Press(x, y);
    Release(x, y);
}

// Time moves only through the fake clock: with 3 pixels the second press comes 50 ms after the
// click, the last move 30 ms later, and the release falls at x + 3.
void ControlFixture::ClickThenSlowDrag(os::FakeClock& clock, int x, int y, int pixels)
{
    Click(x, y);
    clock.advance(50);
    Press(x, y);
    for (int i = 1; i <= pixels; ++i) {
        clock.advance(10);
        MoveTo(x + i, y);
    }
    Release(x + pixels, y);
}

void ControlFixture::RightClick(int x, int y)
{
    pointerX = x;
    pointerY = y;
    for (const uint32_t id : {os::msg::RButtonDown, os::msg::RButtonUp}) {
        os::Message m;
        m.id = id;
        m.lParam = os::MakeLParam(x, y);
        MainWndProc(m);
    }
}

void ControlFixture::MoveTo(int x, int y)
{
    pointerX = x;
    pointerY = y;
    MouseManager::SetCursorPos(x, y);
    MouseManager::Update();
}

void ControlFixture::Char(uint16_t unit)
{
    os::Message m;
    m.id = os::msg::Char;
    m.wParam = unit;
    m.lParam = 1;
    MainWndProc(m);
}

// Sends one message per UTF-16 unit, so a character beyond 0xFFFF arrives as two, a surrogate
// pair.
void ControlFixture::Type(const std::string& utf8)
{
    for (char16_t unit : os::Utf8ToUtf16(utf8))
        Char(static_cast<uint16_t>(unit));
}

void ControlFixture::KeyDown(uint32_t virtualKey)
{
    os::Message m;
    m.id = os::msg::KeyDown;
    m.wParam = virtualKey;
    m.lParam = 1;
    MainWndProc(m);
}

void ControlFixture::DrawFrame() { CGumpManager::DrawAllGumps({0, 0, kScreenW, kScreenH}, 0); }

// Reads the back buffer as it stands, so DrawFrame has to run first for changes to show.
uint16_t ControlFixture::Screen(int x, int y)
{
    const Surface s = CGumpManager::BackBufferSurface();
    return s.pixels[s.indexOf(x, y)];
}

} // namespace kstest
