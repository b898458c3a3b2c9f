#include "demo/world.h"

#include "demo/creation_art.h"
#include "demo/glyphs.h"
#include "demo/gump_paint.h"
#include "demo/texts.h"
#include "demo/window_art.h"
#include "media/music.h"
#include "render/mobdraw.h"
#include "support/anim_writer.h"
#include "support/animdata_writer.h"
#include "support/animinfo_writer.h"
#include "support/overview_writer.h"
#include "support/art_writer.h"
#include "support/cliloc_writer.h"
#include "support/config_writer.h"
#include "support/gumpart_writer.h"
#include "support/hues_writer.h"
#include "support/langcode_writer.h"
#include "support/light_writer.h"
#include "support/macros_writer.h"
#include "support/chardata_writer.h"
#include "support/map_writer.h"
#include "support/midi_writer.h"
#include "support/multi_writer.h"
#include "support/net_keys.h"
#include "support/palette_writer.h"
#include "support/section_writer.h"
#include "support/sound_writer.h"
#include "support/texmap_writer.h"
#include "support/tiledata_writer.h"
#include "support/verdata_writer.h"
#include "windows/radar.h"
#include "world/map.h"
#include "world/tiledata.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

namespace demo {

namespace {

using kstest::IndexedFiles;

bool InPond(int x, int y)
{
    const double dx = (x - 18) / 5.0, dy = (y - 17) / 4.0;
    return dx * dx + dy * dy <= 1.0;
}
bool InYard(int x, int y) { return x >= 38 && x <= 47 && y >= 20 && y <= 29; }
// The house: walls round x 40-44, y 22-26, a door gap at (42, 26).
bool HouseWall(int x, int y)
{
    if (x < 40 || x > 44 || y < 22 || y > 26)
        return false;
    if (x == 42 && y == 26)
        return false;
    return x == 40 || x == 44 || y == 22 || y == 26;
}
const Spot kTrees[] = {{12, 40}, {14, 44}, {9, 46}, {50, 44}, {53, 40}, {26, 12}, {30, 10}, {48, 12}, {24, 24}};

bool Tree(int x, int y)
{
    for (const Spot& t : kTrees)
        if (t.x == x && t.y == y)
            return true;
    return false;
}

// ---- land and item art ----

// An art's record and its colour on the radar.
struct DrawnArt {
    std::vector<uint8_t> record;
    uint16_t radarColour;
};

DrawnArt Land(const std::function<uint16_t(int x, int y)>& colour)
{
    Pixels px;
    px.reserve(kstest::kLandArtPixels);
    for (int row = 0; row < 44; ++row) {
        const int w = row < 22 ? 2 * (row + 1) : 2 * (44 - row);
        for (int i = 0; i < w; ++i)
            px.push_back(colour(22 - w / 2 + i, row));
    }
    return {kstest::LandArtRecord(px), MeanColour(px)};
}

DrawnArt Item(int w, int h, const std::function<uint16_t(int x, int y)>& colour)
{
    Pixels px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] = colour(x, y);
    return {kstest::ItemArtFromPixels(w, h, px), MeanColour(px)};
}

// Every art and, at the same entry of *radar (the radar colour table: land
// tiles first, items from 0x4000), the mean colour of its pixels.
void DrawArt(IndexedFiles& art, kstest::TileDataWriter& tiles, std::vector<uint16_t>* radar)
{
    auto put = [&](int id, const DrawnArt& drawn) {
        art.set(id, drawn.record);
        (*radar)[static_cast<size_t>(id)] = drawn.radarColour;
    };
    tiles.land(kGrass, {0, 0, "grass"});
    tiles.land(kDirt, {0, 0, "dirt"});
    tiles.land(kWater, {0x80 /* wet */ | 0x40, 0, "water"});
    tiles.land(kStone, {0, 0, "cobblestones"});
    put(0, Land([](int x, int y) { return Rgb(2, 2, 2 + 0 * (x + y)); }));
    put(kGrass, Land([](int x, int y) {
                const int n = Noise(x, y, 9);
                return n == 0 ? Rgb(10, 22, 4) : Rgb(3 + n / 3, 15 + n / 2, 3);
            }));
    put(kDirt, Land([](int x, int y) {
                const int n = Noise(x, y, 7);
                return Rgb(17 + n / 2, 12 + n / 3, 6);
            }));
    put(kWater, Land([](int x, int y) {
                const bool crest = ((x + 2 * y) % 11) == 0;
                return crest ? Rgb(18, 24, 31) : Rgb(3, 8 + Noise(x, y, 3), 22);
            }));
    put(kStone, Land([](int x, int y) {
                // Cobbles: a grid of grey stones with dark joints.
                const int u = x + y, v = x - y + 44;
                if (u % 11 == 0 || v % 11 == 0)
                    return Rgb(7, 7, 7);
                return Rgb(17 + Noise(u / 11, v / 11, 5), 17 + Noise(u / 11, v / 11, 5), 16);
            }));

    // Walls: a stone block, a diamond top over a front face 44 wide.
    tiles.item(kWallArt, {TileFlag::BlocksSight | 0x40000000u, 0, 0, 0, 0, 0, 0, 20, "wall"});
    put(0x4000 + kWallArt, Item(44, 64, [](int x, int y) {
                const int top = std::abs(x - 22) / 2;
                if (y < top || y > 63 - std::abs(x - 22) / 2)
                    return uint16_t{0};
                if (y < 22 - top)
                    return Rgb(22, 21, 19); // top face
                const bool joint = (y % 9) == 0 || ((x + (y / 9) * 7) % 14) == 0;
                const int shade = x < 22 ? 0 : -4;
                return joint ? Rgb(8, 7, 6) : Rgb(18 + shade, 16 + shade, 13 + shade);
            }));
    tiles.item(kRoofArt, {0x10000000u, 0, 0, 0, 0, 0, 0, 4, "roof"});
    put(0x4000 + kRoofArt, Item(44, 44, [](int x, int y) {
                const int d = std::abs(x - 22) + std::abs(y - 22);
                if (d > 22)
                    return uint16_t{0};
                return (y % 5 == 0) ? Rgb(12, 3, 2) : Rgb(24 - (x > 22 ? 4 : 0), 7, 4);
            }));
    tiles.item(kTreeArt, {TileFlag::BlocksSight | TileFlag::Foliage, 0, 0, 0, 0, 0, 0, 20, "tree"});
    put(0x4000 + kTreeArt, Item(44, 90, [](int x, int y) {
                const double dx = (x - 22) / 21.0, dy = (y - 30) / 29.0;
                if (dx * dx + dy * dy <= 1.0) {
                    const int n = Noise(x / 3, y / 3, 6);
                    return Rgb(2 + n, 12 + n * 2 - (x > 26 ? 3 : 0), 2);
                }
                if (y >= 50 && x >= 18 && x <= 25)
                    return Rgb(11 - (x > 21 ? 3 : 0), 7, 3); // trunk
                return uint16_t{0};
            }));
    tiles.item(kChestArt, {TileFlag::Container, 25, 0, 0, 0, 0, 0, 6, "wooden chest"});
    put(0x4000 + kChestArt, Item(30, 24, [](int x, int y) {
                if (x == 0 || x == 29 || y == 0 || y == 23 || y == 9)
                    return Rgb(6, 3, 1); // edges and the lid's seam
                if (x >= 13 && x <= 16 && y >= 7 && y <= 12)
                    return Rgb(30, 25, 4); // the lock
                if (x == 5 || x == 24)
                    return Rgb(14, 14, 15); // iron bands
                return Rgb(17, 10, 4 + (y % 4 == 0));
            }));
    tiles.item(kBackpackArt, {TileFlag::Container, 3, 21, 0, kBackpackAnimation, 0, 0, 4, "backpack"});
    put(0x4000 + kBackpackArt, Item(22, 24, [](int x, int y) {
                const double dx = (x - 11) / 10.5, dy = (y - 14) / 10.0;
                if (dx * dx + dy * dy > 1.0 && y > 4)
                    return uint16_t{0};
                if (y <= 4)
                    return (x >= 7 && x <= 14 && (y == 0 || x == 7 || x == 14)) ? Rgb(9, 6, 2) : uint16_t{0};
                return y == 10 ? Rgb(8, 5, 2) : Rgb(19, 13, 6);
            }));
    for (int i = 0; i < 3; ++i) {
        tiles.item(kCoinArt + i, {TileFlag::Stackable, 0, 0, 0, 0, 0, 0, 1, "gold coin"});
        // A heap of coins standing on edge, each row set off from the next;
        // where one coin meets the next a darker rim, no gap to see through
        // (a press anywhere on the heap is a press on it).
        put(0x4000 + kCoinArt + i, Item(10 + 6 * i, 6 + 3 * i, [w = 10 + 6 * i, h = 6 + 3 * i](int x, int y) {
                    if (y * w < (h - 1 - y) * std::abs(2 * x - w))
                        return uint16_t{0};
                    const bool rim = ((x + (y / 3) * 2) % 4) == 3;
                    return rim ? Rgb(20, 14, 1) : Rgb(30, 24, 2 + (x + y) % 6);
                }));
    }
    constexpr uint32_t kWearable = 0x400000;
    tiles.item(kShirtArt, {kWearable, 1, kShirtLayer, 0, kShirtAnimation, 0, 0, 1, "shirt"});
    put(0x4000 + kShirtArt, Item(20, 18, [](int x, int y) {
                const bool body = (y >= 3 && x >= 5 && x <= 14) || (y >= 3 && y <= 8 && (x < 5 || x > 14));
                return body ? (x == 10 && y < 7 ? Rgb(3, 6, 14) : Rgb(6, 12, 26)) : uint16_t{0};
            }));
    tiles.item(kTrousersArt, {kWearable, 1, kTrousersLayer, 0, kTrousersAnimation, 0, 0, 1, "trousers"});
    put(0x4000 + kTrousersArt, Item(16, 22, [](int x, int y) {
                const bool leg = y < 5 || x <= 6 || x >= 9;
                return leg ? Rgb(12, 9, 5) : uint16_t{0};
            }));
    tiles.item(kSkirtArt, {kWearable, 1, kTrousersLayer, 0, kSkirtAnimation, 0, 0, 1, "skirt"});
    put(0x4000 + kSkirtArt, Item(18, 20, [](int x, int y) {
                return std::abs(2 * x - 17) <= 9 + y / 2 ? Rgb(19, 3, 4) : uint16_t{0};
            }));
    // Hair and facial hair: worn, never lying about, so no art of their own.
    for (uint16_t hair = 0x203B; hair <= 0x204D; ++hair) {
        const bool beard = BeardItem(hair);
        tiles.item(hair, {kWearable, 0, static_cast<uint8_t>(beard ? 16 : 11), 0,
                          beard ? kBeardAnimation : HairAnimation(hair), 0, 0, 0, beard ? "facial hair" : "hair"});
    }
    tiles.item(kAppleArt, {0, 1, 0, 0, 0, 0, 0, 1, "apple"});
    put(0x4000 + kAppleArt, Item(10, 11, [](int x, int y) {
                if (y < 2)
                    return x == 5 ? Rgb(8, 5, 1) : uint16_t{0};
                const double dx = (x - 4.5) / 4.6, dy = (y - 6.5) / 4.6;
                return dx * dx + dy * dy <= 1.0 ? Rgb(28, 4 + (x < 4 && y < 5) * 12, 3) : uint16_t{0};
            }));
    tiles.item(kMapArt, {TileFlag::MapItem, 1, 0, 0, 0, 0, 0, 1, "map"});
    put(0x4000 + kMapArt, Item(20, 12, [](int x, int y) {
                if (x < 2 || x > 17)
                    return (y >= 1 && y <= 10) ? Rgb(20, 15, 8) : uint16_t{0}; // the rolled ends
                if (y < 2 || y > 9)
                    return uint16_t{0};
                return (x + y) % 7 == 0 ? Rgb(12, 8, 4) : Rgb(29, 26, 18); // parchment with a few lines
            }));
    tiles.item(kGemArt, {TileFlag::Stackable, 0, 0, 0, 0, 0, 0, 1, "sapphire"});
    put(0x4000 + kGemArt, Item(9, 9, [](int x, int y) {
                return std::abs(x - 4) + std::abs(y - 4) <= 4 ? Rgb(4 + 3 * (x < 4), 8 + 2 * (y < 4), 30) : uint16_t{0};
            }));
}

// ---- the human body ----

// Animation palette: 1 skin, 2 shirt, 3 trousers or skirt, 4 hair, 5 boots,
// 6 eyes, 7 belt. A hue takes a pixel's red level as the step of its ramp:
// the skin, clothes and hair have the levels of the creation preview's.
std::vector<uint16_t> BodyPalette()
{
    std::vector<uint16_t> p(256, 0);
    p[1] = Rgb(28, 20, 15);
    p[2] = Rgb(24, 24, 24);
    p[3] = Rgb(22, 22, 22);
    p[4] = Rgb(15, 8, 3);
    p[5] = Rgb(5, 4, 3);
    p[6] = Rgb(2, 2, 4);
    p[7] = Rgb(12, 12, 12);
    return p;
}

// The pieces of a person's frames, by palette colour: the body is the whole
// figure in skin with its eyes, each worn animation its own part over it.
struct FramePart {
    int animation;
    bool woman;
    std::vector<uint8_t> colours;
};

enum class Stance { Stand, Walk, Run, War, WarWalk, Lying };
constexpr int kStandingW = 24, kStandingH = 60, kLyingW = 56, kLyingH = 14;

// A person 24 x 60 anchored at the feet. facing: 0 away from the viewer,
// 1 to the side (right), 2 towards the viewer. frame moves legs and arms.
// A person's frame as palette colours, 24 x 60 (lying: 56 x 14) anchored at
// the feet. facing: 0 away from the viewer, 1 to the side (right), 2 towards
// the viewer. frame moves legs and arms.
std::vector<uint8_t> PersonPixels(Stance stance, int facing, int frame, bool woman, bool longHair)
{
    if (stance == Stance::Lying) {
        std::vector<uint8_t> px(kLyingW * kLyingH, 0);
        constexpr int w = kLyingW;
        for (int y = 2; y < 12; ++y)
            for (int x = 0; x < w; ++x)
                px[y * w + x] = x < 10 ? 1 : x < 28 ? 2 : x < 48 ? 3 : 5;
        return px;
    }
    constexpr int w = kStandingW, h = kStandingH;
    std::vector<uint8_t> px(w * h, 0);
    auto put = [&](int x, int y, uint8_t c) {
        if (x >= 0 && x < w && y >= 0 && y < h)
            px[y * w + x] = c;
    };
    // A step's legs and arms swing out and back over ten frames (a run's further).
    const bool moving = stance == Stance::Walk || stance == Stance::Run || stance == Stance::WarWalk;
    const int reach = stance == Stance::Run ? 5 : 3;
    const int swing = moving ? static_cast<int>(std::lround(reach * std::sin(frame * 2 * M_PI / 10))) : 0;
    const bool war = stance == Stance::War || stance == Stance::WarWalk;
    // Head and hair.
    for (int y = 0; y < 12; ++y)
        for (int x = 7; x <= 16; ++x) {
            const double dx = (x - 11.5) / 5.0, dy = (y - 6) / 6.0;
            if (dx * dx + dy * dy > 1.0)
                continue;
            uint8_t c = 1;
            if (y < 3 || facing == 0 || (facing == 1 && x < 10))
                c = 4;
            put(x, y, c);
        }
    if (facing == 2) {
        put(9, 6, 6), put(14, 6, 6);
    } else if (facing == 1) {
        put(15, 6, 6);
    }
    // Neck, torso, belt.
    for (int y = 12; y < 14; ++y)
        for (int x = 10; x <= 13; ++x)
            put(x, y, 1);
    for (int y = 14; y < 34; ++y)
        for (int x = 5; x <= 18; ++x)
            put(x, y, y == 32 || y == 33 ? 7 : 2);
    // Arms, swinging against the legs; in war both are raised, fists up.
    for (int y = 15; y < 34; ++y) {
        if (war) {
            if (y > 26)
                break;
            const int t = (y - 15) / 2;
            for (int x = 2; x <= 4; ++x)
                put(x + t, y, y > 23 ? 1 : 2);
            for (int x = 19; x <= 21; ++x)
                put(x - t, y, y > 23 ? 1 : 2);
            continue;
        }
        const int t = (y - 15) * swing / 18;
        for (int x = 2; x <= 4; ++x)
            put(x + t, y, y > 30 ? 1 : 2);
        for (int x = 19; x <= 21; ++x)
            put(x - t, y, y > 30 ? 1 : 2);
    }
    if (longHair)
        // Long hair over the shoulders (facing away: over the back).
        for (int y = 6; y < 20; ++y)
            for (int x = 6; x <= 17; ++x)
                if ((facing == 0 && y >= 12) || x <= 7 || x >= 16)
                    put(x, y, 4);
    if (woman) {
        // A skirt to the boots.
        for (int y = 34; y < 56; ++y) {
            const int spread = (y - 34) / 5;
            for (int x = 5 - spread; x <= 18 + spread; ++x)
                put(x, y, 3);
        }
        for (int y = 56; y < 60; ++y)
            for (int x : {8, 9, 10, 13, 14, 15})
                put(x + (x < 12 ? -swing / 2 : swing / 2), y, 5);
        return px;
    }
    // Legs and boots.
    for (int y = 34; y < 60; ++y) {
        const int t = (y - 34) * swing / 25;
        const uint8_t c = y >= 54 ? 5 : 3;
        for (int x = 6; x <= 10; ++x)
            put(x - t, y, c);
        for (int x = 13; x <= 17; ++x)
            put(x + t, y, c);
    }
    return px;
}

// One part's frame: the pixels of its colours; the beard is the chin's skin
// in the hair's colour, towards the viewer or to the side.
kstest::AnimFrameSpec PersonPart(Stance stance, int facing, int frame, const FramePart& part)
{
    const bool lying = stance == Stance::Lying;
    const int w = lying ? kLyingW : kStandingW, h = lying ? kLyingH : kStandingH;
    const bool longHair = part.animation == kLongHairAnimation;
    std::vector<uint8_t> px = PersonPixels(stance, facing, frame, part.woman, longHair);
    const bool beard = part.animation == kBeardAnimation;
    const bool body = std::find(part.colours.begin(), part.colours.end(), 1) != part.colours.end();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t& c = px[static_cast<size_t>(y * w + x)];
            if (body && c != 0 && c != 6)
                c = 1; // the whole figure in skin under what it wears (and its shadow)
            if (beard)
                c = !lying && facing != 0 && c == 1 && y >= 8 && y < 12 ? 4 : 0;
            else if (std::find(part.colours.begin(), part.colours.end(), c) == part.colours.end())
                c = 0;
        }
    return kstest::AnimFrameFromPixels(w, h, w / 2, px);
}

void AddPartAction(IndexedFiles& anim, const FramePart& part, int action, Stance stance, int frames)
{
    for (int dir = 0; dir < 8; ++dir) {
        bool mirror = false;
        const int index = AnimIndex(part.animation, action, dir, &mirror);
        if (index < 0 || mirror)
            continue;
        // Directions 0-1 face away, 2 to the side, 3-4 towards the viewer.
        const int facing = dir <= 1 ? 0 : dir == 2 ? 1 : 2;
        std::vector<std::optional<kstest::AnimFrameSpec>> list;
        for (int f = 0; f < frames; ++f)
            list.push_back(PersonPart(stance, facing, f, part));
        anim.set(index, kstest::AnimEntry(BodyPalette(), list));
    }
}

// ---- gump art ----

bool DrawGumps(IndexedFiles& gumps, const std::string& font, std::string* error)
{
    // The main menu: a sky over hills, the title band, the logo.
    Pixels sky(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int hill = 300 + static_cast<int>(30 * std::sin(x / 60.0) + 15 * std::cos(x / 23.0));
            sky[static_cast<size_t>(y) * 640 + x] =
                y < hill ? Rgb(6 + y / 40, 10 + y / 30, 24) : Rgb(3, 12 + Noise(x / 4, y / 4, 4), 3);
        }
    PutGump(gumps, 5500, 640, 480, sky);
    PutGump(gumps, 5536, 640, 40, Panel(640, 40, Rgb(10, 6, 2), Rgb(24, 19, 6)));
    PutGump(gumps, 1418, 70, 70, [] {
        Pixels px(70 * 70, 0);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 70; ++x)
                if (std::abs(x - 35) + std::abs(y - 35) <= 34)
                    px[y * 70 + x] = (std::abs(x - 35) + std::abs(y - 35) > 30) ? Rgb(30, 25, 5) : Rgb(6, 10, 22);
        return px;
    }());
    PutGump(gumps, 3604, 32, 32, Panel(32, 32, Rgb(5, 5, 6), Rgb(5, 5, 6)));
    for (int first : {5054, 2600, 3500, 3604})
        NinePieceSet(gumps, first, Rgb(12, 9, 5), Rgb(24, 19, 6));
    {
        // A message box lays its text out from its frame's corner piece, 44 by
        // 44 as the boxes expect, and stands its button two button heights
        // above its bottom, below the text.
        Pixels corner(44 * 44, Rgb(12, 9, 5));
        for (int y = 0; y < 44; ++y)
            for (int x = 0; x < 44; ++x)
                if (x < 3 || y < 3)
                    corner[static_cast<size_t>(y) * 44 + x] = Rgb(24, 19, 6);
        PutGump(gumps, 2600, 44, 44, corner);
    }
    // The course map's parchment round its world overview.
    NinePieceSet(gumps, 5170, Rgb(27, 24, 17), Rgb(15, 10, 4));
    PutGump(gumps, 1140, 300, 230, Panel(300, 230, Rgb(12, 9, 5), Rgb(24, 19, 6)));
    PutGump(gumps, 1141, 200, 24, Panel(200, 24, Rgb(3, 3, 3), Rgb(16, 13, 6)));
    // The shard's picture, and the frame of each profession's: the
    // profession screen stacks them 79 pixels apart.
    PutGump(gumps, 1417, 120, 64, Panel(120, 64, Rgb(4, 12, 6), Rgb(24, 19, 6)));
    // The buttons of the front end: {up, down, hover, width, height, label}.
    const struct {
        int up, down, hover, w, h;
        const char* label;
    } buttons[] = {
        {5513, 5515, 5514, 80, 24, "Quit"},          {5530, 5532, 5531, 80, 24, "Delete"},
        {5533, 5535, 5534, 80, 24, "New"},           {5537, 5539, 5538, 24, 24, "<"},
        {5540, 5542, 5541, 24, 24, ">"},             {5608, 5610, 5609, 60, 24, "Play"},
        {1144, 1145, 1146, 60, 22, "Cancel"},        {1147, 1148, 1149, 60, 22, "OK"},
        {1150, 1152, 1151, 60, 22, "Cancel"},        {1153, 1155, 1154, 60, 22, "OK"},
        // The shard list's sort buttons.
        {2363, 2364, 2365, 100, 24, "Time Zone"},    {2366, 2367, 2368, 100, 24, "Fullness"},
        {2369, 2370, 2371, 100, 24, "Ping"},
    };
    for (const auto& b : buttons)
        if (!ButtonSet(gumps, font, b.up, b.down, b.hover, b.w, b.h, b.label, error))
            return false;
    // The side buttons stand at x 14 on every front-end screen: they end
    // short of the city map at x 57 and the appearance screen's style fields
    // at x 97, so they are narrow, with small labels.
    const struct {
        int up, down, hover;
        const char* label;
    } side[] = {
        {5507, 5509, 5508, "Credits"}, {5510, 5512, 5511, "Intro"},    {5516, 5518, 5517, "GM Tool"},
        {5519, 5521, 5520, "Account"}, {5522, 5524, 5523, "Register"}, {5525, 5527, 5526, "Support"},
    };
    for (const auto& b : side)
        if (!ButtonSet(gumps, font, b.up, b.down, b.hover, 42, 24, b.label, error, 9))
            return false;
    // Text fields' frames and the tick box.
    // The frame of text fields, lists and tooltips: the tooltip takes its
    // pieces at exactly these sizes.
    // A mid tone, so that both the fields' light typed text and the black of
    // the read-only description boxes show on it.
    NinePieceSet(gumps, 3000, Rgb(19, 16, 11), Rgb(9, 7, 3), NinePieceSizes{4, 245, 244, 240, 2});
    PutGump(gumps, 210, 14, 14, Panel(14, 14, Rgb(3, 3, 3), Rgb(24, 19, 6)));
    PutGump(gumps, 211, 14, 14, [] {
        Pixels px = Panel(14, 14, Rgb(3, 3, 3), Rgb(24, 19, 6));
        for (int i = 3; i < 11; ++i)
            px[static_cast<size_t>(i) * 14 + i] = px[static_cast<size_t>(i) * 14 + 13 - i] = Rgb(31, 31, 31);
        return px;
    }());
    PutGump(gumps, 213, 8, 12, Panel(8, 12, Rgb(20, 18, 12), Rgb(6, 6, 6)));
    // The slider's track: two ends and three middles, as long as the thumb travels.
    PutGump(gumps, 214, 32, 12, [] {
        Pixels px(32 * 12, Rgb(10, 9, 6));
        for (int x = 0; x < 32; ++x)
            px[5 * 32 + x] = px[6 * 32 + x] = Rgb(24, 19, 6);
        return px;
    }());
    PutGump(gumps, 215, 8, 12, Panel(8, 12, Rgb(20, 18, 12), Rgb(6, 6, 6)));
    // Containers: the chest's inside and the backpack's.
    PutGump(gumps, kChestGump, 180, 140, Panel(180, 140, Rgb(14, 8, 3), Rgb(6, 3, 1)));
    PutGump(gumps, kBackpackGump, 160, 150, [] {
        Pixels px(160 * 150, 0);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 160; ++x) {
                const double dx = (x - 80) / 80.0, dy = (y - 80) / 70.0;
                if (dx * dx + dy * dy <= 1.0 || (y < 20 && x > 50 && x < 110))
                    px[y * 160 + x] = (y == 40 || x == 0) ? Rgb(8, 5, 2) : Rgb(18, 12, 5);
            }
        return px;
    }());
    return true;
}

// ---- files ----

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        *error = "cannot write '" + path.string() + "'";
        return false;
    }
    return true;
}

std::vector<uint8_t> WorldBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Two blocks a byte, the even block in the high four bits: each entry the
// high four bits of the MD5 of the block's bytes.
// The clothes' hues, laid out as the colour grids read them: each hundred
// a shade (paler further on), each five a step round the colour wheel,
// each of the five a little darker.
void ClothHue(int hue, int* r, int* g, int* b)
{
    const int shade = (hue - 2) / 100, step = (hue - 2) % 100 / 5, dark = (hue - 2) % 5;
    const double angle = step * 6.0 / 20.0; // 0 to 6: red, yellow, green, cyan, blue, magenta
    const double saturation = 0.95 - 0.07 * shade, value = 1.0 - 0.13 * dark;
    const int sector = static_cast<int>(angle) % 6;
    const double f = angle - static_cast<int>(angle);
    const double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
    const double rgb[6][3] = {{value, t, p}, {q, value, p}, {p, value, t}, {p, q, value}, {t, p, value}, {value, p, q}};
    *r = static_cast<int>(rgb[sector][0] * 31 + 0.5);
    *g = static_cast<int>(rgb[sector][1] * 31 + 0.5);
    *b = static_cast<int>(rgb[sector][2] * 31 + 0.5);
}

std::vector<uint8_t> DigestTable(const std::vector<uint8_t>& map)
{
    std::vector<uint8_t> table(MapManager::kDigestTableBytes, 0);
    const size_t blocks = map.size() / MapManager::kBlockBytes;
    uint8_t nibble = 0;
    for (size_t b = 0; b < blocks && b / 2 < table.size(); ++b) {
        const uint8_t* block = map.data() + b * MapManager::kBlockBytes;
        // Most of the sea is one block over and over: its digest once.
        if (b == 0 || std::memcmp(block, block - MapManager::kBlockBytes, MapManager::kBlockBytes) != 0) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned len = 0;
            EVP_Digest(block, MapManager::kBlockBytes, digest, &len, EVP_md5(), nullptr);
            nibble = digest[0] >> 4;
        }
        table[b / 2] |= (b % 2 == 0) ? static_cast<uint8_t>(nibble << 4) : nibble;
    }
    return table;
}

// "radarcol.mul": the radar's colour table, little-endian.
std::vector<uint8_t> RadarColourBytes(const std::vector<uint16_t>& colours)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * colours.size());
    for (uint16_t c : colours)
        kstest::PutU16(bytes, c);
    return bytes;
}

std::string FreshKeysText()
{
    std::random_device rd;
    return kstest::KeyFileText(kstest::MakeTestKeys(rd()));
}

} // namespace

uint16_t LandAt(int x, int y)
{
    // The sea round the meadow, as far as the map goes.
    if (x < 0 || y < 0 || x >= kWorldSize || y >= kWorldSize)
        return kWater;
    if (InPond(x, y))
        return kWater;
    if (InYard(x, y))
        return kStone;
    if ((y >= 31 && y <= 33 && x >= 6 && x <= 58) || (x >= 42 && x <= 43 && y >= 29 && y <= 33))
        return kDirt;
    return kGrass;
}

bool HairItem(uint16_t art) { return (art >= 0x203B && art <= 0x203D) || (art >= 0x2044 && art <= 0x204A); }
bool BeardItem(uint16_t art) { return (art >= 0x203E && art <= 0x2041) || (art >= 0x204B && art <= 0x204D); }

uint16_t HairAnimation(uint16_t hairItem)
{
    // Long, pony tail, pageboy, buns and two tails hang down; the others are short.
    switch (hairItem) {
    case 0x203C: case 0x203D: case 0x2045: case 0x2046: case 0x2049: return kLongHairAnimation;
    default: return kShortHairAnimation;
    }
}

bool Walkable(int x, int y)
{
    // What the install's map and statics show: dry land with no wall or tree.
    return LandAt(x, y) != kWater && !HouseWall(x, y) && !Tree(x, y);
}

bool WriteInstall(const std::string& dirName, const InstallOptions& options, std::vector<std::string>* written,
                  std::string* error)
{
    namespace fs = std::filesystem;
    const fs::path dir(dirName);
    std::error_code ec;
    fs::create_directories(dir / "music", ec);
    if (!ec)
        fs::create_directories(dir / "language", ec);
    if (ec) {
        *error = "cannot make '" + dir.string() + "': " + ec.message();
        return false;
    }
    written->clear();
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        if (!WriteFile(dir / name, bytes, error))
            return false;
        written->push_back(name);
        return true;
    };
    auto pair = [&](const std::string& index, const std::string& data, const std::vector<uint8_t>& indexBytes,
                    const std::vector<uint8_t>& dataBytes) { return put(index, indexBytes) && put(data, dataBytes); };

    // Fonts first: they are what can fail.
    std::vector<kstest::FontSpec> fonts(10);
    const int fontSizes[10] = {14, 12, 16, 12, 11, 13, 12, 12, 12, 11};
    for (int i = 0; i < 10; ++i)
        if (!RenderBitmapFont(options.font, fontSizes[i], &fonts[static_cast<size_t>(i)], error))
            return false;
    std::map<char16_t, kstest::UniGlyph> uni[3];
    const int uniSizes[3] = {13, 11, 15};
    for (int i = 0; i < 3; ++i)
        if (!RenderUnicodeFont(options.font, uniSizes[i], &uni[i], error))
            return false;

    IndexedFiles art, gumps, anim;
    kstest::TileDataWriter tiles;
    std::vector<uint16_t> radarColours(CRadarGump::kColourEntries, 0);
    DrawArt(art, tiles, &radarColours);
    if (!DrawGumps(gumps, options.font, error) || !DrawWindowGumps(gumps, options.font, error) ||
        !DrawCreationGumps(gumps, options.font, error))
        return false;
    // The bodies (skin and eyes) and what is worn over them, each from the
    // same figure: the shirt, the trousers or the skirt with boots and belt,
    // the hair and the beard.
    const FramePart parts[] = {{kHumanBody, false, {1, 6}},        {kWomanBody, true, {1, 6}},
                               {kShirtAnimation, false, {2}},      {kTrousersAnimation, false, {3, 5, 7}},
                               {kSkirtAnimation, true, {3, 5, 7}}, {kShortHairAnimation, false, {4}},
                               {kLongHairAnimation, true, {4}},    {kBeardAnimation, false, {}}};
    // Every action the client draws a person on foot with: walking and
    // running (unarmed and armed), standing, the idle moves (standing still),
    // the war stances and the war walk, and both falls.
    const struct {
        int action;
        Stance stance;
        int frames;
    } actions[] = {{0, Stance::Walk, 10}, {1, Stance::Walk, 10},     {2, Stance::Run, 10},    {3, Stance::Run, 10},
                   {4, Stance::Stand, 1}, {5, Stance::Stand, 5},     {6, Stance::Stand, 5},   {7, Stance::War, 1},
                   {8, Stance::War, 1},   {15, Stance::WarWalk, 10}, {21, Stance::Lying, 6}, {22, Stance::Lying, 6}};
    for (const FramePart& part : parts)
        for (const auto& a : actions)
            AddPartAction(anim, part, a.action, a.stance, a.frames);
    {
        bool mirror = false;
        anim.reserveEntries(AnimIndex(kBeardAnimation, 34, 4, &mirror) + 1);
    }

    // The meadow in a map of deep water, every block of it there to read.
    kstest::MapWriter map(kMapBlockColumns);
    map.fill(LandAt(-1, -1), 0);
    for (int y = 0; y < kWorldSize; ++y)
        for (int x = 0; x < kWorldSize; ++x)
            map.cell(x, y, LandAt(x, y), 0);
    for (int y = 0; y < kWorldSize; ++y)
        for (int x = 0; x < kWorldSize; ++x) {
            if (HouseWall(x, y))
                map.addStatic(x, y, 0, kWallArt);
            if (x >= 40 && x <= 44 && y >= 22 && y <= 26)
                map.addStatic(x, y, 20, kRoofArt);
            if (Tree(x, y))
                map.addStatic(x, y, 0, kTreeArt);
        }

    // The same house as a multi, for servers that place it.
    std::vector<kstest::MultiRecord> house;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            if (HouseWall(42 + dx, 24 + dy))
                house.push_back({kWallArt, static_cast<int16_t>(dx), static_cast<int16_t>(dy), 0, 1});
            house.push_back({kRoofArt, static_cast<int16_t>(dx), static_cast<int16_t>(dy), 20, 1});
        }
    kstest::MultiWriter multis;
    multis.add(kHouseMulti, house);

    kstest::LightWriter lights;
    std::vector<int8_t> glow(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double d = std::hypot(x - 15.5, y - 15.5);
            glow[static_cast<size_t>(y) * 32 + x] = static_cast<int8_t>(d >= 16 ? 0 : 31 - static_cast<int>(d * 2));
        }
    lights.shape(1, 32, 32, glow);

    // Hues: each a ramp of its own colour from dark to bright.
    std::map<int, kstest::HueRecord> hues;
    for (int i = 0; i < 3000; ++i) {
        kstest::HueRecord h;
        int r = 8 + (i * 7) % 24, g = 8 + (i * 13) % 24, b = 8 + (i * 3) % 24;
        // The clothes' range but the hues the windows' texts and buttons keep
        // (and those set below).
        constexpr int kTextHues[] = {368, 543, 549, 648, 690, 960};
        if (i + 1 >= 102 && i + 1 <= 1001 && std::find(std::begin(kTextHues), std::end(kTextHues), i + 1) == std::end(kTextHues))
            ClothHue(i + 1, &r, &g, &b);
        // The front end's and the speech's hues (a hue's record is its number less one).
        switch (i + 1) {
        case 847: r = 31, g = 27, b = 14; break; // labels
        case 846: r = g = b = 22; break;         // the version line
        case 902: r = g = b = 31; break;         // typed text
        case 995: r = g = b = 25; break;         // names, disabled labels
        case 696: case 53: r = 31, g = 31, b = 8; break;
        case 35: r = 31, g = 8, b = 6; break;
        case 0x3B2: r = g = b = 28; break;       // system messages
        case 1: r = 30, g = 28, b = 21; break;   // the creation screens' texts
        case 1153: r = 31, g = 30, b = 20; break; // labels there, the city chosen
        case 153: r = 31, g = 24, b = 8; break;  // the city under the pointer
        case 88: r = 26, g = 24, b = 18; break;  // the other cities
        case 349: r = 14, g = 30, b = 10; break; // land on the course map
        case 101: r = 31, g = 29, b = 22; break; // the skills window's total
        default: break;
        }
        if (i >= 1001 && i <= 1057) {
            // Skin tones, pale to dark.
            const int t = i - 1001;
            r = 31 - t / 4, g = 24 - t * 2 / 7, b = 19 - t * 2 / 7;
        } else if (i >= 1101 && i <= 1148) {
            // Hair colours: black and browns to fair, red and grey.
            const int t = i - 1101;
            const int kind = t % 6, shade = t / 6;
            const int base[6][3] = {{4, 3, 2}, {12, 7, 3}, {18, 11, 5}, {28, 23, 12}, {24, 9, 4}, {21, 21, 21}};
            r = base[kind][0] + shade / 2, g = base[kind][1] + shade / 2, b = base[kind][2] + shade / 2;
        }
        for (int j = 0; j < 32; ++j)
            h.ramp[static_cast<size_t>(j)] = Rgb(r * j / 31, g * j / 31, b * j / 31);
        hues[i] = h;
    }

    kstest::MulWriter skills;
    for (size_t i = 0; i < SkillNames().size(); ++i) {
        // The skills one uses actively: alchemy, healing, hiding and the like.
        const bool active = i == 0 || i == 17 || i == 21 || i == 25 || i == 46;
        std::vector<uint8_t> rec{static_cast<uint8_t>(active)};
        rec.insert(rec.end(), SkillNames()[i].begin(), SkillNames()[i].end());
        skills.add(static_cast<int>(i), rec);
    }
    kstest::SoundWriter sounds;
    for (int s = 0; s < 3; ++s) {
        std::vector<int16_t> tone(2205 * (s + 1));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(6000 * std::sin(i * (0.05 + 0.03 * s)) * (1.0 - double(i) / tone.size()));
        sounds.add(s, tone, "tone" + std::to_string(s) + ".wav");
    }
    // The sounds the client plays by number: snow, containers opening and
    // closing, a refusal, a page turned, a bell and footsteps.
    const struct {
        int sound;
        double pitch; // 0: a short thud of noise
        int ms;
    } played[] = {{22, 0.02, 400}, {44, 0, 90}, {45, 0, 120}, {46, 0, 90}, {47, 0, 120}, {72, 0, 100},
                  {79, 0, 100},   {81, 0.12, 150}, {85, 0, 60}, {88, 0, 80}, {297, 0, 40}, {298, 0, 40},
                  {299, 0, 40},   {300, 0, 40}};
    for (const auto& p : played) {
        std::vector<int16_t> samples(static_cast<size_t>(22050 * p.ms / 1000));
        uint32_t noise = static_cast<uint32_t>(p.sound) * 2654435761u;
        for (size_t i = 0; i < samples.size(); ++i) {
            const double fade = 1.0 - double(i) / samples.size();
            noise = noise * 1103515245u + 12345u;
            const double v = p.pitch > 0 ? std::sin(i * p.pitch) : (static_cast<int>(noise >> 16 & 0xFFFF) - 32768) / 32768.0;
            samples[i] = static_cast<int16_t>(5000 * v * fade * fade);
        }
        sounds.add(p.sound, samples, "sound" + std::to_string(p.sound) + ".wav");
    }
    IndexedFiles textures;
    kstest::AddTexture(textures, 1, 0, [](int u, int v) { return Rgb(3 + Noise(u, v, 3), 15 + Noise(v, u, 4), 3); });
    kstest::AnimDataWriter animData;
    animData.set(1, kstest::AnimEntrySpec{});

    const std::string keys = options.keysText.empty() ? FreshKeysText() : options.keysText;
    kstest::ConfigWriter cfg;
    cfg.set("ClientFirstLaunch", "no");

    const std::map<int32_t, std::u16string> texts = {
        {500000, u"Welcome to the demo world."},
        {500001, u"You cannot go there."},
        {1042971, u"~1_NOTHING~"},
    };

    // The gump index spans every gump id, as a full install's does: a woman's
    // own picture of a worn item (60000 and up) is looked for and may be missing.
    gumps.reserveEntries(0x10000);
    kstest::MulWriter statics = map.statics();
    statics.entries(kMapBlockColumns * 512);
    bool ok = put("map0.mul", map.mapBytes()) && pair("staidx0.mul", "statics0.mul", statics.index(), statics.data()) &&
              put("blockdigest.dat", DigestTable(map.mapBytes())) && put("radarcol.mul", RadarColourBytes(radarColours)) &&
              pair("artidx.mul", "art.mul", art.indexBytes(), art.dataBytes()) &&
              pair("gumpidx.mul", "gumpart.mul", gumps.indexBytes(), gumps.dataBytes()) &&
              pair("anim.idx", "anim.mul", anim.indexBytes(), anim.dataBytes()) &&
              pair("texidx.mul", "texmaps.mul", textures.indexBytes(), textures.dataBytes()) &&
              pair("multi.idx", "multi.mul", multis.index(), multis.data()) &&
              pair("lightidx.mul", "light.mul", lights.indexBytes(), lights.shapeBytes()) &&
              pair("skills.idx", "skills.mul", skills.index(), skills.data()) &&
              pair("soundidx.mul", "sound.mul", sounds.index(), sounds.data()) &&
              put("tiledata.mul", tiles.bytes(true)) && put("animdata.mul", animData.bytes(true)) &&
              put("hues.mul", kstest::HuesFileBytes(hues)) &&
              put("palette.mul", kstest::PaletteBytes([](int i) {
                      return kstest::Rgb{uint8_t(i), uint8_t(i), uint8_t(i)};
                  })) &&
              put("animinfo.mul", kstest::AnimInfoBytes(std::vector<std::pair<int8_t, int8_t>>(1000, {4, 2}))) &&
              put("fonts.mul", kstest::FontsFileBytes(fonts)) &&
              put("unifont.mul", kstest::UnifontFileBytes(uni[0])) &&
              put("unifont1.mul", kstest::UnifontFileBytes(uni[1])) &&
              put("unifont2.mul", kstest::UnifontFileBytes(uni[2])) && put("keys.cfg", WorldBytes(keys)) &&
              put("ks.cfg", WorldBytes(cfg.text())) &&
              put("login.cfg", WorldBytes(kstest::ConfigWriter().loginServer(options.loginServer).text())) &&
              put("keynames.txt", WorldBytes(kstest::ClientKeyNamesText())) &&
              put("language/langcode.iff", kstest::LangCodeWriter().add("ENU", 1033, "English", "United States").bytes()) &&
              put("verdata.mul", kstest::VerdataWriter().bytes()) && // no patches
              // The course map's world overview: two pixels a cell each way, land
              // where the meadow is dry, so that the small world fills the map.
              put("mruvuvap.rle", kstest::CourseOverviewBytes(
                                      5120 * kCourseOverviewScale, 4096 * kCourseOverviewScale,
                                      [](int x, int y) {
                                          return LandAt(x / kCourseOverviewScale, y / kCourseOverviewScale) != kWater;
                                      },
                                      kWorldSize * kCourseOverviewScale, kWorldSize * kCourseOverviewScale));
    // Every song the music manager plays: a scale of its own for each.
    for (int song = 0; ok && song < MusicManager::kSongCount; ++song) {
        kstest::MidiSong tune = kstest::MidiScale(16, 48, 48 + (song * 5) % 24);
        tune.program = (song * 7) % 80;
        ok = put(std::string("music/") + MusicManager::SongFile(song), kstest::MidiFileBytes(tune));
    }
    // The player's own files start empty; a new install keeps those there.
    if (ok && !fs::exists(dir / "macros.txt"))
        ok = put("macros.txt", WorldBytes(kstest::MacrosText({})));
    if (ok && !fs::exists(dir / "chardata.mul"))
        ok = put("chardata.mul", kstest::CharDataWriter().bytes());
    for (const auto& [name, bytes] : FrontEndTexts())
        ok = ok && put(name, bytes);
    // The options window's layout: each tab's title and line, and a few settings.
    const std::vector<std::u16string> optionsLayout = {
        u"This takes effect at the next start.", // short: a message box holds two lines
        u"##", u"#TAB0", u"Sound", u"Music and sound effects.",
        u"Play sound effects", u"#CHECKBOX%Sound",
        u"Sound volume", u"#SLIDER[0-255]%SoundVol",
        u"Play music", u"#CHECKBOX%Music",
        u"Music volume", u"#SLIDER[0-255]%MusicVol",
        u"##", u"#TAB1", u"Help", u"Hints while you play.",
        u"Show tooltips", u"#CHECKBOX%UseToolTips",
        u"Tooltip delay (milliseconds)", u"#SLIDER[0-5000]%ToolTipPreDelay",
        u"##", u"#TAB2", u"Chat", u"How speech looks.",
        u"Chat font", u"#UNIFONT%ChatFontNumber",
        u"Speech colour", u"#HUE%%SpeechHue",
        u"##", u"#TAB3", u"Keys", u"The keyboard.",
        u"Hold Tab for war", u"#CHECKBOX%HoldTabForCombat",
        u"Always run", u"#CHECKBOX%AlwaysRun",
        u"##", u"#TAB4", u"Macros", u"Keys that act for you.",
        // Beside the key field, the Shift, Alt and Ctrl boxes and above the steps.
        u"Key", u"#DUMMY", u"press", u"#DUMMY", u"Shift", u"#DUMMY", u"Alt", u"#DUMMY", u"Ctrl", u"#DUMMY",
        u"Steps", u"#DUMMY",
        u"##", u"#TAB5", u"Misc", u"Everything else.",
        u"See-through circle", u"#SLIDER[2-256]%CircleTransRadius",
        u"##", u"#TAB6", u"Display", u"The screen.",
        u"Window size", u"#RADIO[640x480|800x600]%GamePlayWindowSize",
        u"Full screen", u"#CHECKBOX%FullScreen",
        u"Tree tops", u"#CHECKBOX%TreeCanopies",
        u"Dark nights", u"#CHECKBOX%DarkNights",
        u"##", u"#TAB7", u"Login", u"Starting a game.",
        u"Language", u"#RADIO[ENU]%Language", // the install's only language
        u"##", u"#TAB8", u"Other", u"More settings.",
        u"Footsteps", u"#CHECKBOX%Footsteps",
        u"Walk round things in the way", u"#CHECKBOX%AllowPathfind",
        u"Show the names of who comes", u"#CHECKBOX%ShowIncomingNames",
        u"##", u"#TAB9", u"Filter", u"Words and speakers kept out.",
        // Beside the obscenity box (its word list below), above the ignore list,
        // beside the password box and beside the change-password button.
        u"Filter obscenity", u"#DUMMY", u"Ignored speakers", u"#DUMMY", u"Password lock", u"#DUMMY",
        u"Change password", u"#DUMMY",
        u"#END",
    };
    ok = ok && put("options.enu", kstest::SectionWriter("enu", "options").text(optionsLayout).bytes());
    for (const auto& [name, bytes] : kstest::ClilocFiles(texts, "enu"))
        ok = ok && put(name, bytes);
    return ok;
}

} // namespace demo
