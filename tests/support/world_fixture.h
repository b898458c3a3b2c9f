#pragma once
// A generated world for map and renderer tests, the view tool and the
// benchmarks: tile data, the map files served by the data cache, art and
// textures served through the art source, a back buffer of the view size,
// and clean draw table, draw manager and map manager state.
#include "support/art_writer.h"
#include "support/map_writer.h"
#include "support/tiledata_writer.h"

#include <memory>

namespace kstest {

class WorldFixture {
public:
    // Resets the managers, sizes the screen and makes the back buffer.
    explicit WorldFixture(int viewWidth = 640, int viewHeight = 480);
    ~WorldFixture();
    WorldFixture(const WorldFixture&) = delete;
    WorldFixture& operator=(const WorldFixture&) = delete;

    TileDataWriter tiles;
    IndexedFiles art;      // artidx/art: land art below 0x4000, items above
    IndexedFiles textures; // texidx/texmaps
    IndexedFiles anim;     // anim.idx/anim.mul
    IndexedFiles gumps;    // gumpidx/gumpart
    CacheFiles cache;

    // Loads the tile data and serves the map, art and textures.
    void load(const MapWriter& map);

private:
    std::unique_ptr<FakeArtCache> m_art;
};

// Releases the world list, then every dynamic object without an owner
// (objects off the map, such as mobiles taken out of the world).
void ReleaseAllWorldObjects();
// The second half of that: every dynamic object without an owner.
void ReleaseOwnerlessDynamicObjects();

} // namespace kstest
