#include "frontend/frontend_scene.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "core/display.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/rle.h"
#include "support/fonts_writer.h"
#include "support/gumpart_writer.h"
#include "support/hues_writer.h"
#include "support/program_runner.h"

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
    for (int id = 2363; id <= 2371; ++id)
        art(id, 20, 10, 0x0200, 0x03E0); // the shard list's sort buttons
    for (int id = 5507; id <= 5527; ++id)
        art(id, 30, 20, static_cast<uint16_t>(0x0010 + (id - 5507) * 0x0400 % 0x7C00), 0x7FFF); // side buttons
    for (int id : {5530, 5531, 5532, 5533, 5534, 5535})
        art(id, 40, 16, 0x2100, 0x4200); // new and delete
    nine(2600, 8, 0x18C6, 0x56B5);       // boxes and the selection frame
    for (int id = 1150; id <= 1155; ++id)
        art(id, 30, 14, 0x0198, 0x03FF); // box buttons
    nine(3500, 8, 0x0C63, 0x2D6B);       // the shard list's frame
    art(2070, 160, 100, 0x0842, 0x294A); // the yes/no question and its buttons
    for (int id = 2071; id <= 2076; ++id)
        art(id, 20, 12, 0x0400, 0x07E0);
    // The character creation screens.
    art(1417, 70, 70, 0x1CE7, 0x5EF7);   // a profession button
    art(5504, 50, 50, 0x4210, 0x7FFF);   // the custom choice's picture, and pressed
    art(5506, 50, 50, 0x2108, 0x7FFF);
    art(6001, 50, 50, 0x0260, 0x03E0);   // a profession's picture, and pressed
    art(6002, 50, 50, 0x0130, 0x03E0);
    art(1419, 300, 230, 0x0C21, 0x3084); // the picture's background
    art(5545, 50, 50, 0x0000, 0x0000);   // the picture's area
    art(213, 4, 8, 0x2000, 0x4000);      // slider track and thumb
    art(214, 32, 8, 0x2400, 0x4400);
    art(215, 4, 8, 0x2000, 0x4000);
    art(216, 5, 8, 0x7E00, 0x7FE0);
    for (int id : {4506, 4509, 4510})
        art(id, 30, 20, 0x0018, 0x001F); // the up button
    for (int id = 250; id <= 257; ++id)
        art(id, 14, 14, 0x0842, 0x294A); // list arrows, thumb and track
    for (int i = 0; i < 9; ++i)          // the appearance screen's frames; their centre is the
        if (i != 4)                      // menu's background
            art(3600 + i, 8, 8, 0x1CE7, 0x1CE7);
    for (int id = 1800; id <= 1804; ++id)
        art(id, 20, 12, 0x3000, 0x5000); // its ornaments
    for (int id : {1888, 1889})
        art(id, 120, 250, 0x4E73, 0x6318); // bodies
    for (int id : {1890, 1891})
        art(id, 60, 20, 0x0000, 0x4000);   // the face
    for (int id : {1848, 1892})
        art(id, 80, 100, 0x5294, 0x5294);  // pants and skirt, drawn below
    for (int id : {1849, 1812})
        art(id, 90, 80, 0x5AD6, 0x5AD6);   // shirts
    for (int id : {1875, 1847})
        art(id, 60, 30, 0x6B5A, 0x6B5A);   // short hair
    art(1881, 30, 20, 0x739C, 0x739C);     // a goatee
    for (int id = 1805; id <= 1810; ++id)
        art(id, 24, 24, id < 1808 ? 0x7C1F : 0x001F, 0x7FFF); // gender buttons
    art(5528, 380, 400, 0x0940, 0x1A80);   // the map
    art(1209, 6, 6, 0x7C00, 0x7FFF);       // city dots
    art(1210, 6, 6, 0x7FE0, 0x7FFF);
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

void FrontEndScene::PostPress(int x, int y) { Hands::PostPress(x, y); }

void FrontEndScene::PostRelease(int x, int y) { Hands::PostRelease(x, y); }

void FrontEndScene::PostText(const std::string& text) { Hands::PostText(text); }

void FrontEndScene::PostKey(uint32_t virtualKey) { Hands::PostKey(virtualKey); }

void FrontEndScene::AddGumpArt(int id, int width, int height, uint16_t fill)
{
    arts.set(id, GumpArtFromPixels(width, height, Framed(width, height, fill, 0x7FFF)), GumpExtra(width, height));
    cache.setPair(kGumpIndexFile, kGumpDataFile, arts);
}

} // namespace kstest
