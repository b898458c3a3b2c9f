/*
 * Generates a small world from formulas alone, so its content is the same on every run. Tile data,
 * art and a texture go into the fixture first, then the map is filled cell by cell and loaded
 * last.
 */
#include "support/fixture_world.h"

#include "support/texmap_writer.h"

#include <cmath>

namespace kstest {

namespace {
} // namespace

void BuildFixtureWorld(WorldFixture& world, bool staticPerCell)
{
    // Land 3: textured grass; land 4: flat sand art without texture.
    world.tiles.land(3, {0, 1, "grass"});
    world.tiles.land(4, {0, 0, "sand"});
    std::vector<uint16_t> sand(kLandArtPixels), grass(kLandArtPixels);
    for (int i = 0; i < kLandArtPixels; ++i) {
        sand[i] = Rgb555(26, 22, 12 + (i % 5));
        grass[i] = Rgb555(4, 18 + (i % 4), 4);
    }
    world.art.set(0, LandArtRecord(sand));
    world.art.set(3, LandArtRecord(grass));
    world.art.set(4, LandArtRecord(sand));
    AddTexture(world.textures, 1, 0, [](int u, int v) {
        return Rgb555(5 + ((u / 8 + v / 8) & 1) * 3, 20 + (u * v) % 6, 5);
    });
    // Item 200: a small red post, 10 x 30.
    world.tiles.item(200, {0, 0, 0, 0, 0, 0, 0, 8, "post"});
    std::vector<uint16_t> post(10 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 10; ++x)
            post[y * 10 + x] = (x == 0 || x == 9) ? Rgb555(10, 2, 2) : Rgb555(24, 4 + y / 3, 4);
    // Item art follows the 0x4000 land entries, so item 200 is stored at 16584.
    world.art.set(0x4000 + 200, ItemArtFromPixels(10, 30, post));

    MapWriter map(8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool hills = x + y > 64;
            // The two waves together stay within 11 either way, which fits int8_t, and the cast
            // cuts toward zero: cell (40, 30) gets 9.69, stored as 9.
            const double h = hills ? 6.0 * std::sin(x * 0.5) + 5.0 * std::cos(y * 0.4) : 0.0;
            map.cell(x, y, hills ? 3 : 4, static_cast<int8_t>(h));
            if (staticPerCell)
                map.addStatic(x, y, static_cast<int8_t>(h), 200);
        }
    world.load(map);
}

} // namespace kstest
