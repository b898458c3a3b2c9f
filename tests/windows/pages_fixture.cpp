/*
 * Prepares and drives the world the page tests run in. Plain coloured rectangles serve as gump art
 * and solid blocks as Unicode glyphs, so pages can be laid out and clicked. Lines the pages send
 * are collected in a static list, emptied at both ends of a test. Clicks on a child are turned
 * into screen coordinates and played through the pointer.
 */
#include "windows/pages_fixture.h"

#include "render/unifont.h"
#include "support/gumpart_writer.h"
#include "support/unifont_writer.h"

#include <map>

namespace kstest {

void PagesWorld::buildMap(MapWriter& map)
{
    WindowWorld::buildMap(map);
    // With edged set, the top and bottom rows get half the colour value: 0x4210 becomes 0x2108.
    // The sides stay plain.
    auto set = [&](int art, int w, int h, uint16_t colour, bool edged = true) {
        std::vector<uint16_t> px(static_cast<size_t>(w * h), colour);
        for (int x = 0; edged && x < w; ++x)
            px[static_cast<size_t>(x)] = px[static_cast<size_t>((h - 1) * w + x)] = static_cast<uint16_t>(colour / 2);
        world.gumps.set(art, GumpArtFromPixels(w, h, px), GumpExtra(w, h));
    };
    set(2700, 8, 4, 0x4210); // chat-style borders and the scroll bar
    set(2701, 4, 8, 0x4210);
    for (int a = 250; a <= 253; ++a)
        set(a, 10, 10, 0x03E0);
    set(254, 10, 8, 0x7C00);
    set(256, 10, 16, 0x2108);
    // The page frame: 40-pixel top and bottom rows, 16-pixel side pieces.
    for (int a = 2600; a <= 2608; ++a)
        set(a, 16, a >= 2603 && a <= 2605 ? 16 : 40, a == 2604 ? 0x6F7B : 0x3A10, false);
    set(2703, 10, 10, 0x7C00); // resize handle
    set(2708, 12, 12, 0x001F); // close
    set(2709, 12, 12, 0x0010);
    set(2710, 12, 12, 0x03E0); // minimise
    set(2711, 12, 12, 0x0200);
    // Each number gets its own colour, from 0x1000 at 4002 to 0x4BD0 at 4031.
    for (int a = 4002; a <= 4031; ++a)
        set(a, 30, 14, static_cast<uint16_t>(0x1000 + (a - 4002) * 0x210));
    set(4000, 40, 30, 0x7C00); // minimised: unread mail
    set(4001, 40, 30, 0x03E0); // minimised
    set(210, 12, 12, 0x7FE0);  // the quote toggle
    set(211, 12, 12, 0x3DE0);
    for (int a = 3500; a <= 3508; ++a)
        set(a, 4, 4, a == 3504 ? 0x7FFF : 0x5294, false); // the HTML box frame
}

void PagesWorld::SetUp()
{
    WindowWorld::SetUp();
    // The second and last arguments add up to 12 in every group (6+6, 8+4, 7+5, 2+10), so blocks
    // of different heights end on one baseline.
    std::map<char16_t, UniGlyph> glyphs;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        glyphs[c] = UniBlock(3, 6, 0, 6);
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        glyphs[c] = UniBlock(4, 8, 0, 4);
    for (char16_t c = u'0'; c <= u'9'; ++c)
        glyphs[c] = UniBlock(3, 7, 0, 5);
    for (char16_t c : std::u16string(u".,:/?!()<>@\"'-["))
        glyphs[c] = UniBlock(1, 2, 0, 10);
    unifont = UnifontFileBytes(glyphs);
    for (int f = 0; f < 3; ++f)
        UnicodeSetFontBytes(f, unifont.data(), unifont.size());
    lines.clear();
    // The lambda captures nothing: lines is static.
    if (recordLines)
        gmsPageLinks().sendLine = [](int kind, const char16_t* text) { lines.emplace_back(kind, text); };
}

void PagesWorld::TearDown()
{
    lines.clear();
    WindowWorld::TearDown();
    UnicodeResetFontsForTesting();
}

// The long last frame keeps two calls in a row from counting as a double click.
void PagesWorld::ClickAt(int x, int y)
{
    Move(x, y);
    Frame(10);
    Press(x, y);
    Frame(10);
    Release(x, y);
    Frame(600); // past the double-click time
}

void PagesWorld::ClickChild(CGump* child)
{
    // The point is worked out before the click, which may close the window and take the child with
    // it.
    int x = child->width / 2, y = child->height / 2;
    child->GumpToScreenCoords(&x, &y);
    ClickAt(x, y);
}

} // namespace kstest
