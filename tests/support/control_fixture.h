#pragma once
// What the control tests stand on: gump art served from written records, a
// font whose glyphs are all one size, the gump and mouse managers on a small
// in-memory screen, and the player's hands: mouse presses, moves and
// releases through the mouse manager, and characters and keys through the
// window procedure.
#include "support/art_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class CGump;
namespace os {
class FakeClock;
}

namespace kstest {

// Every glyph of the control font (fonts 0-9) is this wide and high; '*' is
// kStarWidth wide so that masked text measures differently.
inline constexpr int kGlyphWidth = 4;
inline constexpr int kGlyphHeight = 6;
inline constexpr int kStarWidth = 6;
inline constexpr uint16_t kGlyphInk = 0x7FFF;
// Hues 33, 53, 902, 960 and 1153 have ramps starting at kHueInkBase + hue,
// so text drawn in one of them shows in colours of its own.
inline constexpr uint16_t kHueInkBase = 0x2000;

// A width x height art in one colour with a 1-pixel border of `edge`.
std::vector<uint16_t> FramedPixels(int width, int height, uint16_t fill, uint16_t edge);

class ControlFixture : public ::testing::Test {
protected:
    static constexpr int kScreenW = 320, kScreenH = 240;

    void SetUp() override;
    void TearDown() override;

    // Gump arts; call UseArts after adding them.
    void AddArt(int id, int width, int height, uint16_t colour);
    void AddArt(int id, int width, int height, const std::vector<uint16_t>& pixels);
    void UseArts();

    // The player's mouse, in screen coordinates.
    void Press(int x, int y);
    void Release(int x, int y);
    void Click(int x, int y);
    void RightClick(int x, int y);
    // The wheel turned by notches (positive away from the player) at (x, y).
    void Wheel(int x, int y, int notches);
    // Moves the pointer and runs one mouse-manager update.
    void MoveTo(int x, int y);
    // A click at (x, y), then a second press there 50 ms later dragged right
    // a pixel every 10 ms of clock for `pixels` moves and let go.
    void ClickThenSlowDrag(os::FakeClock& clock, int x, int y, int pixels);
    void Tick() { MoveTo(pointerX, pointerY); }
    // Typed text (UTF-8) as the platform's text-input units, and the
    // characters of the editing keys (8, 9, 13, 27), through the window procedure.
    void Type(const std::string& utf8);
    void Char(uint16_t unit);
    // A key press (virtual key) through the window procedure.
    void KeyDown(uint32_t virtualKey);

    // Draws every gump into the back buffer; the pixel shown at (x, y).
    void DrawFrame();
    static uint16_t Screen(int x, int y);

    FakeArtCache cache;
    IndexedFiles arts;
    static inline int pointerX = 0, pointerY = 0;
};

} // namespace kstest
