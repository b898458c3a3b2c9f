#include "demo/creation_art.h"

#include "demo/glyphs.h"
#include "demo/gump_paint.h"
#include "demo/texts.h"
#include "demo/world.h"

#include <cmath>
#include <functional>

namespace demo {

namespace {

using kstest::IndexedFiles;

const uint16_t kInk = Rgb(28, 25, 18), kEdge = Rgb(24, 19, 6), kDark = Rgb(8, 5, 1);
// Skin as drawn unhued; its red level picks the ramp's entry when hued.
const uint16_t kSkin = Rgb(28, 20, 15), kSkinShade = Rgb(22, 15, 11);

// Greys for the pieces the player colours: the red level is the ramp entry.
uint16_t Grey(int level) { return Rgb(level, level, level); }

// The size of the preview's pieces, all drawn at one place.
constexpr int kPreviewW = 236, kPreviewH = 300;
constexpr double kCx = kPreviewW / 2.0;

bool Label(const std::string& font, int size, const std::string& text, uint16_t ink, Picture& p, int x, int y, int w,
           int h, std::string* error)
{
    return DrawLabelIn(font, size, text, ink, p.w, p.h, LabelBox{x, y, w, h, true}, &p.px, error);
}

// ---- the preview ----

// Rows of the figure (head to feet, in pixels of the preview).
constexpr int kHeadTop = 20, kHeadBottom = 62, kShoulder = 70, kHip = 160, kFoot = 290;

Picture Body(bool woman)
{
    Picture p(kPreviewW, kPreviewH);
    p.ellipse(kCx, (kHeadTop + kHeadBottom) / 2.0, 17, (kHeadBottom - kHeadTop) / 2.0, kSkin); // head
    p.rect(static_cast<int>(kCx) - 6, kHeadBottom - 2, 12, 10, kSkin);                          // neck
    const int half = woman ? 26 : 32;
    for (int y = kShoulder; y < kHip; ++y) {
        const int waist = woman && y > 110 && y < 140 ? 4 : 0;
        p.rect(static_cast<int>(kCx) - half + waist, y, 2 * (half - waist), 1, kSkin);
    }
    for (int side : {-1, 1}) {
        // Arms hanging at the sides, hands at the hips.
        const int ax = static_cast<int>(kCx) + side * (half + 7);
        for (int y = kShoulder + 4; y < kHip + 12; ++y)
            p.rect(ax - 6, y, 12, 1, y > kHip - 4 ? kSkin : kSkinShade);
        // Legs.
        const int lx = static_cast<int>(kCx) + side * 13;
        p.rect(lx - 11, kHip, 22, kFoot - kHip, kSkinShade);
    }
    // Eyes and mouth.
    p.rect(static_cast<int>(kCx) - 8, 38, 4, 3, kDark), p.rect(static_cast<int>(kCx) + 4, 38, 4, 3, kDark);
    p.rect(static_cast<int>(kCx) - 5, 52, 10, 2, Rgb(18, 8, 7));
    return p;
}

// What everybody wears under the rest: shoes (and a belt for a man).
Picture Underwear(bool woman)
{
    Picture p(kPreviewW, kPreviewH);
    for (int side : {-1, 1}) {
        const int lx = static_cast<int>(kCx) + side * 13;
        p.rect(lx - 12, kFoot - 12, 24, 12, Rgb(5, 4, 3));
    }
    if (!woman)
        p.rect(static_cast<int>(kCx) - 32, kHip - 8, 64, 6, Rgb(24, 20, 6));
    return p;
}

Picture Legs(bool woman)
{
    Picture p(kPreviewW, kPreviewH);
    if (woman) {
        // A skirt to the ankles, widening downward.
        for (int y = kHip - 6; y < kFoot - 14; ++y) {
            const int half = 28 + (y - kHip) / 4;
            p.rect(static_cast<int>(kCx) - half, y, 2 * half, 1, Grey(y % 9 == 0 ? 20 : 24));
        }
        return p;
    }
    for (int side : {-1, 1}) {
        const int lx = static_cast<int>(kCx) + side * 13;
        p.rect(lx - 12, kHip - 2, 24, kFoot - 14 - kHip + 2, Grey(22));
        p.rect(lx - 12 + (side < 0 ? 22 : 0), kHip, 2, kFoot - 14 - kHip, Grey(16)); // the seams
    }
    p.rect(static_cast<int>(kCx) - 25, kHip - 2, 50, 14, Grey(22));
    return p;
}

Picture Shirt(bool woman)
{
    Picture p(kPreviewW, kPreviewH);
    const int half = woman ? 27 : 33;
    for (int y = kShoulder - 2; y < kHip - 6; ++y)
        p.rect(static_cast<int>(kCx) - half, y, 2 * half, 1, Grey(y < kShoulder + 6 ? 20 : 25));
    for (int side : {-1, 1}) {
        const int ax = static_cast<int>(kCx) + side * (half + 6);
        p.rect(ax - 7, kShoulder, 14, 60, Grey(23)); // sleeves to the elbows
    }
    p.rect(static_cast<int>(kCx) - 7, kShoulder - 2, 14, 8, kSkin); // the open neck
    return p;
}

// A hair style over the head: the shape by its number, drawn in brown.
Picture Hair(int style, bool woman)
{
    Picture p(kPreviewW, kPreviewH);
    const uint16_t hair = Rgb(15, 8, 3), light = Rgb(19, 11, 4);
    const double top = kHeadTop;
    auto cap = [&](double depth) {
        for (int y = kHeadTop - 6; y < kHeadTop + depth; ++y)
            for (int x = static_cast<int>(kCx) - 20; x <= static_cast<int>(kCx) + 20; ++x) {
                const double dx = (x - kCx) / 20.0, dy = (y - (top + 18)) / 24.0;
                if (dx * dx + dy * dy <= 1.0)
                    p.dot(x, y, (x + y) % 5 ? hair : light);
            }
    };
    switch (style % 11) {
    case 0: cap(10); break;                                                                      // short
    case 1: cap(14), p.rect(static_cast<int>(kCx) - 21, 30, 8, 60, hair), p.rect(static_cast<int>(kCx) + 13, 30, 8, 60, hair); break; // long
    case 2: cap(12), p.rect(static_cast<int>(kCx) + 14, 28, 7, 48, hair); break;              // pony tail
    case 3: p.rect(static_cast<int>(kCx) - 3, kHeadTop - 14, 6, 26, hair); break;              // mohawk
    case 4: cap(22); break;                                                                      // pageboy
    case 5: cap(8), p.ellipse(kCx, kHeadTop - 10, 8, 7, hair); break;                           // topknot
    case 6: cap(12); for (int i = -18; i <= 18; i += 6) p.ellipse(kCx + i, kHeadTop + 4, 4, 4, light); break; // curly
    case 7: cap(4); break;                                                                        // receding
    case 8: cap(12), p.rect(static_cast<int>(kCx) - 24, 36, 6, 36, hair), p.rect(static_cast<int>(kCx) + 18, 36, 6, 36, hair); break; // two tails
    case 9: cap(12), p.ellipse(kCx - 22, 30, 7, 7, hair), p.ellipse(kCx + 22, 30, 7, 7, hair); break; // buns
    default: cap(16); break;
    }
    (void)woman;
    return p;
}

Picture Beard(int style)
{
    Picture p(kPreviewW, kPreviewH);
    const uint16_t hair = Rgb(15, 8, 3);
    const int cx = static_cast<int>(kCx);
    const bool moustache = style == 0x2041 || style == 0x204B || style == 0x204C || style == 0x204D;
    if (moustache)
        p.rect(cx - 9, 47, 18, 3, hair);
    switch (style) {
    case 0x2040: p.rect(cx - 5, 54, 10, 10, hair); break;             // goatee
    case 0x203E: case 0x204C: p.ellipse(kCx, 64, 15, 14, hair); break; // long
    case 0x203F: case 0x204B: p.ellipse(kCx, 57, 15, 7, hair); break;  // short
    case 0x204D: p.rect(cx - 4, 54, 8, 12, hair); break;              // vandyke
    default: break;
    }
    return p;
}

// ---- the city map ----

Picture CityMap()
{
    constexpr int w = 390, h = 390;
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A land of meadows and woods in a sea, like an old map.
            const double dx = (x - w / 2.0) / (w * 0.47), dy = (y - h / 2.0) / (h * 0.47);
            const double wobble = 0.08 * std::sin(x / 17.0) + 0.06 * std::cos(y / 13.0);
            const bool land = dx * dx + dy * dy < 1.0 + wobble;
            // Darkish land, so that the cities' light names stand out.
            uint16_t c = land ? Rgb(7 + Noise(x / 6, y / 6, 3), 11 + Noise(x / 6, y / 6, 3), 4)
                              : Rgb(3, 6, 14 + ((x + 2 * y) % 23 == 0 ? 6 : 0));
            if (land && Noise(x / 12, y / 12, 7) == 0)
                c = Rgb(3, 7, 2); // woods
            p.dot(x, y, c);
        }
    // Roads between the cities' places (in the map's own coordinates).
    const int spots[][2] = {{44, 94}, {190, 47}, {116, 154}, {278, 111}, {143, 258},
                            {278, 203}, {104, 347}, {42, 198}, {220, 84}};
    for (int i = 1; i < 9; ++i) {
        const int* a = spots[(i * 5) % 9];
        const int* b = spots[i == 2 ? 0 : 2];
        for (int t = 0; t <= 100; ++t)
            p.rect(a[0] + (b[0] - a[0]) * t / 100, a[1] + (b[1] - a[1]) * t / 100, 2, 2, Rgb(16, 12, 6));
    }
    p.frame(0, 0, w, h, kEdge, 3);
    p.frame(5, 5, w - 10, h - 10, kDark);
    return p;
}

} // namespace

bool DrawCreationGumps(IndexedFiles& gumps, const std::string& font, std::string* error)
{
    auto put = [&](int id, const Picture& p) { PutGump(gumps, id, p.w, p.h, p.px); };

    // The profession screen: the banner, the picture's frame and area, the
    // custom choice's picture and the up button.
    {
        Picture banner(330, 40);
        banner.px = Panel(330, 40, Rgb(12, 9, 5), kEdge);
        // Its middle lies under the picture's frame.
        if (!Label(font, 15, "Choose a", kInk, banner, 4, 0, 70, 40, error) ||
            !Label(font, 15, "Profession", kInk, banner, 200, 0, 126, 40, error))
            return false;
        put(1419, banner);
    }
    put(5545, Picture(102, 48));
    const struct {
        int id;
        const char* label;
        uint16_t colour;
    } pictures[] = {{5504, "Your Own Way", Rgb(10, 8, 16)}, {5550, "Warrior", Rgb(16, 6, 5)},
                    {5552, "Healer", Rgb(20, 20, 22)},      {5554, "Fisher", Rgb(5, 10, 18)},
                    {5556, "Alchemist", Rgb(8, 14, 6)},     {5558, "Swordsman", Rgb(14, 14, 16)},
                    {5560, "Archer", Rgb(8, 12, 4)},        {5562, "Craftsman", Rgb(18, 12, 6)}};
    for (const auto& pic : pictures)
        for (int pressed = 0; pressed < 2; ++pressed) {
            Picture p(102, 48);
            p.px = Panel(102, 48, pressed ? Rgb(4, 3, 2) : pic.colour, pressed ? kInk : kEdge);
            if (!Label(font, 13, pic.label, pressed ? kEdge : kInk, p, 2, 2, 98, 44, error))
                return false;
            // The custom choice's pressed look is two further on.
            put(pic.id == 5504 ? 5504 + 2 * pressed : pic.id + pressed, p);
        }
    for (int id : {4506, 4509, 4510}) {
        Picture p(24, 24, id == 4506 ? Rgb(20, 15, 6) : id == 4509 ? Rgb(27, 21, 9) : Rgb(13, 9, 3));
        p.frame(0, 0, 24, 24, kDark);
        p.arrow(5, 5, 14, 0, Rgb(31, 29, 22));
        put(id, p);
    }

    // The appearance screen: the panels' frame, the name field, the preview.
    NinePieceSet(gumps, 3600, Rgb(9, 7, 4), kEdge);
    {
        Picture backdrop(kPreviewW, kPreviewH);
        for (int y = 0; y < kPreviewH; ++y)
            for (int x = 0; x < kPreviewW; ++x)
                backdrop.dot(x, y, Rgb(4 + y / 60, 5 + y / 50, 9 + y / 40));
        backdrop.frame(0, 0, kPreviewW, kPreviewH, kEdge, 2);
        put(1800, backdrop);
        Picture title(150, 18);
        if (!Label(font, 13, "Character Name", kInk, title, 0, 0, 150, 18, error))
            return false;
        put(1801, title);
        // The name is typed from 10 pixels above these pieces down to about 8
        // into them, its descenders lower: it stands clear of the rule below
        // it, with a cap at each end.
        Picture left(7, 22), middle(216, 22), right(7, 22);
        left.rect(0, 0, 3, 14, kEdge), left.rect(0, 11, 7, 2, kEdge);
        right.rect(4, 0, 3, 14, kEdge), right.rect(0, 11, 7, 2, kEdge);
        middle.rect(0, 11, 216, 2, kEdge);
        put(1802, left), put(1803, middle), put(1804, right);
    }
    for (bool woman : {false, true}) {
        put(woman ? 1888 : 1889, Body(woman));
        put(woman ? 1891 : 1890, Underwear(woman));
        put(woman ? 1892 : 1848, Legs(woman));
        put(woman ? 1812 : 1849, Shirt(woman));
    }
    // Hair arts in the order of the hair items 0x203B, 0x203C, 0x203D, 0x2044,
    // 0x2045, 0x2047, 0x2048, 0x2049, 0x204A (man, woman), and 0x2046 (both).
    const int maleHair[] = {1875, 1876, 1879, 1877, 1871, 1873, 1880, 1870, 1874};
    const int femaleHair[] = {1847, 1842, 1845, 1843, 1844, 1839, 1846, 1836, 1840};
    const int shape[] = {0, 1, 2, 3, 4, 6, 7, 8, 5};
    for (int i = 0; i < 9; ++i) {
        put(maleHair[i], Hair(shape[i], false));
        put(femaleHair[i], Hair(shape[i], true));
    }
    put(1841, Hair(9, true));
    const struct {
        int art, item;
    } beards[] = {{1883, 0x203E}, {1885, 0x203F}, {1881, 0x2040}, {1884, 0x2041},
                  {1886, 0x204B}, {1882, 0x204C}, {1887, 0x204D}};
    for (const auto& b : beards)
        put(b.art, Beard(b.item));
    // The gender button shows the gender chosen.
    if (!ButtonSet(gumps, font, 1808, 1810, 1809, 80, 24, "Male", error) ||
        !ButtonSet(gumps, font, 1805, 1807, 1806, 80, 24, "Female", error))
        return false;

    // The start-city map and its dots.
    put(5528, CityMap());
    for (int id : {1209, 1210}) {
        Picture dot(9, 9);
        dot.ellipse(4.5, 4.5, 4.5, 4.5, kDark);
        dot.ellipse(4.5, 4.5, 3.2, 3.2, id == 1210 ? Rgb(31, 27, 6) : Rgb(26, 6, 4));
        put(id, dot);
    }

    // The credits' background: a night sky.
    Picture sky(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            sky.dot(x, y, Noise(x, y, 97) == 0 ? Rgb(26, 26, 28) : Rgb(1, 2, 5 + y / 60));
    put(1280, sky);
    return true;
}

} // namespace demo
