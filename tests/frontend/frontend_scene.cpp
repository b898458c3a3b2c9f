#include "frontend/frontend_scene.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/codepage.h"
#include "os/messages.h"
#include "platform/display.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/rle.h"
#include "support/fonts_writer.h"
#include "support/gumpart_writer.h"
#include "support/hues_writer.h"

#include <map>
#include <vector>

namespace kstest {

namespace {

std::vector<uint16_t> Framed(int w, int h, uint16_t fill, uint16_t edge)
{
    std::vector<uint16_t> px(static_cast<size_t>(w) * h, fill);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                px[static_cast<size_t>(y) * w + x] = edge;
    return px;
}

} // namespace

FrontEndScene::FrontEndScene()
{
    auto art = [&](int id, int w, int h, uint16_t fill, uint16_t edge) {
        arts.set(id, GumpArtFromPixels(w, h, Framed(w, h, fill, edge)), GumpExtra(w, h));
    };
    auto nine = [&](int first, int size, uint16_t fill, uint16_t edge) {
        for (int i = 0; i < 9; ++i)
            art(first + i, size, size, i == 4 ? fill : edge, i == 4 ? fill : edge);
    };
    art(3604, 32, 32, 0x0006, 0x0008);   // the menu's tiled background
    art(5500, 640, 40, 0x1084, 0x2108);  // the banner
    art(5536, 200, 16, 0x2529, 0x3DEF);  // the banner's title
    nine(5054, 8, 0x14A5, 0x4A52);       // the login panel's frame
    art(1418, 68, 40, 0x5280, 0x7FE0);   // the logo
    nine(3000, 6, 0x0842, 0x318C);       // framed text fields
    art(210, 14, 14, 0x0421, 0x6318);    // the save-password box
    art(211, 14, 14, 0x03E0, 0x6318);
    for (int id : {5540, 5541, 5542, 5608, 5609, 5610})
        art(id, 24, 24, id == 5541 ? 0x03F0 : 0x0200, 0x03E0); // next, login, play
    for (int id : {5537, 5538, 5539})
        art(id, 20, 20, 0x4000, 0x7C00); // back
    for (int id = 5507; id <= 5527; ++id)
        art(id, 30, 20, static_cast<uint16_t>(0x0010 + (id - 5507) * 0x0400 % 0x7C00), 0x7FFF); // side buttons
    for (int id : {5530, 5531, 5532, 5533, 5534, 5535})
        art(id, 40, 16, 0x2100, 0x4200); // new and delete
    nine(2600, 8, 0x18C6, 0x56B5);       // boxes and the selection frame
    for (int id = 1150; id <= 1155; ++id)
        art(id, 30, 14, 0x0198, 0x03FF); // box buttons
    nine(3500, 8, 0x0C63, 0x2D6B);       // the shard list's frame
    arts.reserveEntries(6000);
    cache.setPair(kGumpIndexFile, kGumpDataFile, arts);

    FontSpec font;
    for (int c = 32; c <= 255; ++c)
        font.glyphs[c] = SolidGlyph(c == ' ' ? 3 : 5, 7, 0, 0x7FFF);
    const std::vector<uint8_t> fonts = FontsFileBytes(std::vector<FontSpec>(10, font));
    FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
    std::map<int, HueRecord> hues;
    for (int hue : {35, 53, 696, 846, 847, 902, 995, 1153})
        hues[hue - 1] = HueWithRamp(static_cast<uint16_t>(0x1000 + hue * 7));
    const std::vector<uint8_t> hueBytes = HuesFileBytes(hues);
    HueManager::LoadFromBytes(hueBytes.data(), hueBytes.size());
    GraphicManager::use565 = 0;
}

FrontEndScene::~FrontEndScene()
{
    FontManager::shutdown();
    HueManager::resetForTesting();
}

void FrontEndScene::PostPress(int x, int y) { os::PostMessage(os::msg::LButtonDown, 0, os::MakeLParam(x, y)); }

void FrontEndScene::PostRelease(int x, int y) { os::PostMessage(os::msg::LButtonUp, 0, os::MakeLParam(x, y)); }

void FrontEndScene::PostText(const std::string& text)
{
    for (char16_t unit : os::Utf8ToUtf16(text))
        os::PostMessage(os::msg::Char, unit, 1);
}

void FrontEndScene::PostKey(uint32_t virtualKey) { os::PostMessage(os::msg::KeyDown, virtualKey, 1); }

} // namespace kstest
