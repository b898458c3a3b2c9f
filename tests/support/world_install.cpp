#include "support/world_install.h"

#include "render/mobdraw.h"
#include "support/anim_writer.h"
#include "support/hues_writer.h"
#include "support/install_writer.h"
#include "support/texmap_writer.h"
#include "world/tiledata.h"

#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace kstest {

namespace {


// A w x h item picture from a colour function; 0 is a gap.
std::vector<uint8_t> Picture(int w, int h, uint16_t (*fn)(int x, int y, int w, int h))
{
    std::vector<uint16_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] = fn(x, y, w, h);
    return ItemArtFromPixels(w, h, px);
}

// Animation palette: 1 skin, 2 cloth, 3 dark outline, 4 a marker for the
// facing side, 5 the beast's hide.
std::vector<uint16_t> AnimPalette()
{
    std::vector<uint16_t> p(256, 0);
    p[1] = Rgb555(28, 20, 14);
    p[2] = Rgb555(6, 10, 26);
    p[3] = Rgb555(3, 3, 5);
    p[4] = Rgb555(31, 31, 0);
    p[5] = Rgb555(14, 20, 6);
    return p;
}

// A standing figure 12 x 40, anchored at its feet; a yellow band on the
// right shoulder shows the facing (mirrored directions show it left). The
// walking frames lean the legs apart.
AnimFrameSpec Figure(bool walking, int frame)
{
    constexpr int w = 12, h = 40;
    std::vector<uint8_t> px(w * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t c = 0;
            if (y < 10)
                c = (x >= 3 && x <= 8) ? 1 : 0; // head
            else if (y < 26)
                c = (x >= 1 && x <= 10) ? 2 : 0; // body
            else {
                const int spread = walking ? (frame % 2 ? 2 : 0) : 0;
                c = ((x >= 2 - spread / 2 && x <= 4) || (x >= 7 && x <= 9 + spread / 2)) ? 3 : 0; // legs
            }
            if (y >= 10 && y < 13 && x >= 8 && x <= 10)
                c = 4;
            px[y * w + x] = c;
        }
    return AnimFrameFromPixels(w, h, w / 2, px);
}

// A beast 70 x 30: wider than a cell, drawn through its components.
AnimFrameSpec Beast()
{
    constexpr int w = 70, h = 30;
    std::vector<uint8_t> px(w * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x - 35) / 35.0, dy = (y - 15) / 15.0;
            if (dx * dx + dy * dy <= 1.0)
                px[y * w + x] = (x > 60 && y < 12) ? 4 : 5;
        }
    return AnimFrameFromPixels(w, h, w / 2, px);
}

// A body lying down (the last frame of a death), 30 x 10.
AnimFrameSpec Lying(uint8_t colour)
{
    constexpr int w = 30, h = 10;
    std::vector<uint8_t> px(w * h, colour);
    for (int x = 0; x < 6; ++x)
        for (int y = 2; y < 8; ++y)
            px[y * w + x] = 1;
    return AnimFrameFromPixels(w, h, w / 2, px);
}

void AddAnim(IndexedFiles& anim, int body, int action, const std::vector<std::optional<AnimFrameSpec>>& frames)
{
    for (int dir = 0; dir < 8; ++dir) {
        bool mirror = false;
        const int index = AnimIndex(body, action, dir, &mirror);
        if (index >= 0 && !mirror)
            anim.set(index, AnimEntry(AnimPalette(), frames));
    }
}

} // namespace

WorldInstall::WorldInstall()
{
    // Land 3: textured grass hills; land 4: flat sand.
    tiles.land(3, {0, 1, "grass"});
    tiles.land(4, {0, 0, "sand"});
    std::vector<uint16_t> sand(kLandArtPixels), grass(kLandArtPixels);
    for (int i = 0; i < kLandArtPixels; ++i) {
        sand[i] = Rgb555(26, 22, 12 + (i % 5));
        grass[i] = Rgb555(4, 18 + (i % 4), 4);
    }
    art.set(0, LandArtRecord(sand));
    art.set(3, LandArtRecord(grass));
    art.set(4, LandArtRecord(sand));
    // A checked texture, so that textured (sloped) land shows apart from flat art.
    AddTexture(textures, 1, 0, [](int u, int v) {
        return ((u / 16 + v / 16) & 1) ? Rgb555(22, 24, 6) : Rgb555(4, 16, 4);
    });

    // Items.
    tiles.item(kPostArt, {0, 0, 0, 0, 0, 0, 0, 8, "post"});
    art.set(0x4000 + kPostArt, Picture(10, 30, [](int x, int y, int w, int) {
                return (x == 0 || x == w - 1) ? Rgb555(10, 2, 2) : Rgb555(24, 4 + y / 3, 4);
            }));
    tiles.item(kWallArt, {TileFlag::BlocksSight, 0, 0, 0, 0, 0, 0, 20, "wall"});
    art.set(0x4000 + kWallArt, Picture(44, 64, [](int x, int y, int, int) {
                // A wall block: a diamond top over a front face.
                const int top = std::abs(x - 22) / 2;
                if (y < top || y > 64 - 1 - std::abs(x - 22) / 2)
                    return uint16_t{0};
                return ((y / 8 + (x > 22)) & 1) ? Rgb555(18, 14, 10) : Rgb555(15, 11, 8);
            }));
    tiles.item(kRoofArt, {0x10000000u, 0, 0, 0, 0, 0, 0, 4, "roof"});
    art.set(0x4000 + kRoofArt, Picture(44, 44, [](int x, int y, int, int) {
                const int d = std::abs(x - 22) + std::abs(y - 22);
                return d <= 22 ? ((y / 4) & 1 ? Rgb555(24, 6, 4) : Rgb555(20, 4, 3)) : uint16_t{0};
            }));
    tiles.item(kTorchArt, {TileFlag::LightSource, 0, 1, 0, 0, 0, 1, 6, "torch"});
    art.set(0x4000 + kTorchArt, Picture(6, 20, [](int, int y, int, int) {
                return y < 5 ? Rgb555(31, 24, 4) : Rgb555(12, 8, 4);
            }));
    tiles.item(kLampArt, {TileFlag::LightSource, 0, 1, 0, 0, 0, 1, 6, "lamp"});
    art.set(0x4000 + kLampArt, Picture(10, 16, [](int x, int y, int, int) {
                return y < 8 ? Rgb555(10, 24, 31) : (x > 3 && x < 6 ? Rgb555(8, 8, 8) : uint16_t{0});
            }));
    for (int i = 0; i < 3; ++i) {
        tiles.item(kCoinArt + i, {TileFlag::Stackable, 0, 0, 0, 0, 0, 0, 1, "gold coin"});
        art.set(0x4000 + kCoinArt + i, Picture(8 + 6 * i, 6 + 3 * i, [](int x, int y, int w, int h) {
                    // Coins in a heap: rows of discs with gaps between them.
                    const bool coin = ((x + (y / 3) * 2) % 4) != 3 && y * w >= (h - 1 - y) * std::abs(2 * x - w);
                    return coin ? Rgb555(30, 24, 2 + (x + y) % 6) : uint16_t{0};
                }));
    }
    // Corpse art.
    tiles.item(0x2006, {TileFlag::Container, 0, 0, 0, 0, 0, 0, 2, "corpse"});
    art.set(0x4000 + 0x2006, Picture(20, 10, [](int, int, int, int) { return Rgb555(12, 12, 12); }));

    // The house: walls round a 3 x 3 floor, and a roof 20 above it.
    std::vector<MultiRecord> house;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == -1 || dy == -1)
                house.push_back({static_cast<uint16_t>(kWallArt), static_cast<int16_t>(dx), static_cast<int16_t>(dy),
                                 0, 1});
            house.push_back({static_cast<uint16_t>(kRoofArt), static_cast<int16_t>(dx), static_cast<int16_t>(dy), 20, 1});
        }
    multis.add(kHouseMulti, house);

    // Light 1: a round glow of 32 x 32.
    std::vector<int8_t> glow(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double d = std::hypot(x - 15.5, y - 15.5);
            glow[y * 32 + x] = static_cast<int8_t>(d >= 16 ? 0 : 31 - static_cast<int>(d * 2));
        }
    lights.shape(1, 32, 32, glow);

    // Bodies: the figure stands (action 4) and walks (action 0); the beast
    // stands (action 1) and walks (action 0); both have a death (action 21
    // for the figure, 2 for the beast; a corpse shows frame 5 or 3).
    std::vector<std::optional<AnimFrameSpec>> walk, stand(4, Figure(false, 0));
    for (int f = 0; f < 10; ++f)
        walk.push_back(Figure(true, f));
    AddAnim(anim, 400, 0, walk);
    AddAnim(anim, 400, 4, stand);
    AddAnim(anim, 400, 21, std::vector<std::optional<AnimFrameSpec>>(6, Lying(2)));
    AddAnim(anim, kWideBody, 0, std::vector<std::optional<AnimFrameSpec>>(10, Beast()));
    AddAnim(anim, kWideBody, 1, std::vector<std::optional<AnimFrameSpec>>(4, Beast()));
    AddAnim(anim, kWideBody, 2, std::vector<std::optional<AnimFrameSpec>>(6, Lying(5)));

    // The map: sand, hills from x 40 on, two posts.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool hills = x >= 40;
            const double h = hills ? 8.0 * std::sin(x * 0.9) + 6.0 * std::cos(y * 0.7) + 8.0 : 0.0;
            map.cell(x, y, hills ? 3 : 4, static_cast<int8_t>(h));
        }
    map.addStatic(36, 26, 0, kPostArt);
    map.addStatic(35, 29, 0, kPostArt);
}

std::string WorldInstall::writeTo(const TempDir& dir, const std::string& sub) const
{
    InstallWriter base;
    base.extraConfig = extraConfig;
    const std::string path = base.writeTo(dir, sub);
    const std::string at = sub + "/";
    dir.write(at + "map0.mul", map.mapBytes());
    const MulWriter statics = map.statics();
    dir.write(at + "staidx0.mul", statics.index());
    dir.write(at + "statics0.mul", statics.data());
    art.writeTo(dir, at + "artidx.mul", at + "art.mul");
    textures.writeTo(dir, at + "texidx.mul", at + "texmaps.mul");
    anim.writeTo(dir, at + "anim.idx", at + "anim.mul");
    dir.write(at + "multi.idx", multis.index());
    dir.write(at + "multi.mul", multis.data());
    dir.write(at + "lightidx.mul", lights.indexBytes());
    dir.write(at + "light.mul", lights.shapeBytes());
    dir.write(at + "tiledata.mul", tiles.bytes(true));
    // Every hue a ramp of its own colour, dark to bright.
    std::map<int, HueRecord> hues;
    for (int i = 0; i < 3000; ++i) {
        HueRecord h;
        const int r = (i * 7) % 32, g = (i * 13) % 32, b = (i * 3) % 32;
        for (int j = 0; j < 32; ++j)
            h.ramp[static_cast<size_t>(j)] = Rgb555(r * j / 31, g * j / 31, b * j / 31);
        hues[i] = h;
    }
    dir.write(at + "hues.mul", HuesFileBytes(hues));
    return path;
}

} // namespace kstest
