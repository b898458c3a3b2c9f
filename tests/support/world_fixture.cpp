/*
 * Sets up and tears down the global state a generated world needs. A test fills the public writers
 * first and then calls load, which turns them into tile data, map cache and art source.
 */
#include "support/world_fixture.h"

#include "core/display.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/land.h"
#include "render/rle.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/tiledata.h"

namespace kstest {

WorldFixture::WorldFixture(int viewWidth, int viewHeight)
{
    GraphicManager::setGameplayWindowPixelWidthAndHeight(viewWidth, viewHeight);
    CApp::screenWidth = viewWidth;
    CApp::screenHeight = viewHeight;
    CreateBackBuffer();
    DrawMapThingie::Clear();
    DrawManager::resetForTesting();
    MapManager::resetForTesting();
    TileData::startup();
}

WorldFixture::~WorldFixture()
{
    // World objects go first, while the managers and tile data they were made with still stand.
    ReleaseWorldList();
    DrawMapThingie::PurgeAllCells();
    DrawMapThingie::Clear();
    DrawManager::resetForTesting();
    MapManager::resetForTesting();
    SetLandGhostTest(nullptr);
    m_art.reset();
    TileData::shutdown();
    DeleteBackBuffer();
}

void WorldFixture::load(const MapWriter& map)
{
    const std::vector<uint8_t> td = tiles.bytes(true);
    TileData::LoadFromBytes(td.data(), td.size());
    cache.map(map);
    cache.init();
    // Creating the new cache before this reset would let the old one's destructor clear the art
    // source just set.
    m_art.reset(); // the old cache clears the art source as it goes
    m_art = std::make_unique<FakeArtCache>();
    m_art->setPair(kArtIndexFile, kArtDataFile, art);
    m_art->setPair(kTexIndexFile, kTexDataFile, textures);
    m_art->setPair(5, 6, anim); // anim.idx, anim.mul
    m_art->setPair(kGumpIndexFile, kGumpDataFile, gumps);
}

void ReleaseAllWorldObjects()
{
    ReleaseWorldList();
    ReleaseOwnerlessDynamicObjects();
}

void ReleaseOwnerlessDynamicObjects()
{
    // Release may unlink the object and others with it, so no saved next pointer can be relied on;
    // the walk starts again from the head. Owned objects are skipped and left to their holders.
    for (CDynamicObj* d = DynamicListHead(); d;) {
        if (d->owner) {
            d = d->dynNext;
            continue;
        }
        d->Release();
        d = DynamicListHead();
    }
}

} // namespace kstest
