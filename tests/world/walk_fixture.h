#pragma once
// A flat walking world for the walker tests: plain land at z 0 on a small
// map centred at (20, 20), the player standing there facing north, an
// unconnected main connection whose send buffer shows the requests, and a
// few arts (wall, door, floor, stair, table) to build cells from.
#include "gumps/gumpmgr.h"
#include "wire/clientsock.h"
#include "os/clock.h"
#include "core/config.h"
#include "app/linkregistry.h"
#include "app/wiring_world.h"
#include "app/wiring_motion.h"
#include "app/wiring_placement.h"
#include "render/graphic.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/walk.h"

#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kstest {

class WalkWorld : public ::testing::Test {
protected:
    static constexpr uint16_t kPlain = 3;
    static constexpr int kWall = 100;  // impassable, 20 high
    static constexpr int kFloor = 101; // surface, flat
    static constexpr int kStair = 102; // surface and bridge, 10 high
    static constexpr int kTable = 103; // surface, 5 high
    static constexpr int kTallStair = 104; // surface and bridge, 20 high
    static constexpr int kDoor = 1682; // impassable, 20 high; ghosts pass
    static constexpr int kPlayerBody = 400;

    void SetUp() override
    {
        Walker::resetForTesting();
        WireConnectionAndMotionLinks();
        WireWorldModelLinks();
        WirePlacementLinks();
        world.tiles.item(kWall, {0x40, 0, 0, 0, 0, 0, 0, 20, "wall"});
        world.tiles.item(kFloor, {0x200, 0, 0, 0, 0, 0, 0, 0, "floor"});
        world.tiles.item(kStair, {0x600, 0, 0, 0, 0, 0, 0, 10, "stairs"});
        world.tiles.item(kTable, {0x200, 0, 0, 0, 0, 0, 0, 5, "table"});
        world.tiles.item(kTallStair, {0x600, 0, 0, 0, 0, 0, 0, 20, "tall stairs"});
        world.tiles.item(kDoor, {0x40, 0, 0, 0, 0, 0, 0, 20, "door"});
        MapWriter map(8);
        map.fill(kPlain, 0);
        buildMap(map);
        world.load(map);
        MapManager::SetCenter(20, 20, 0, 0);
        GraphicManager::animInfo[kPlayerBody][0] = 4;
        GraphicManager::animInfo[kPlayerBody][1] = 2;
        CApp::mapNumber = 0;
        configSettings().alwaysRun = 0;
        player = new CPlayerMobile(1, kPlayerBody);
        CApp::pPlayer = player;
        player->AddToWorld(20, 20, 0);
        sock = new CClientSock();
        CApp::pClientSock = sock;
    }
    void TearDown() override
    {
        CApp::pClientSock = nullptr;
        delete sock;
        delete player;
        CApp::pPlayer = nullptr;
        kstest::ReleaseAllWorldObjects();
        CApp::mapNumber = 0;
        configSettings().alwaysRun = 0;
        Walker::resetForTesting();
        ResetLinks();
    }
    // Land changes made before the map loads.
    virtual void buildMap(MapWriter& /*map*/) {}

    CObj* Static(int art, int x, int y, int z)
    {
        CObj* o = NewStaticObj(art);
        o->AddToWorld(x, y, z);
        return o;
    }
    std::vector<uint8_t> Sent() const { return {sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount}; }
    void ClearSent() { sock->m_sendCount = 0; }
    // The walk requests sent: {direction byte, sequence} of each 0x02.
    std::vector<std::pair<int, int>> Requests() const
    {
        std::vector<std::pair<int, int>> out;
        const std::vector<uint8_t> bytes = Sent();
        for (size_t i = 0; i + 7 <= bytes.size() && bytes[i] == 0x02; i += 7)
            out.emplace_back(bytes[i + 1], bytes[i + 2]);
        return out;
    }
    // Ticks of the step animation until every queued step is animated.
    void AnimateAll(int limit = 64)
    {
        while (Walker::animatedCount < Walker::stepCount && limit-- > 0)
            Walker::Animate();
    }

    os::FakeClock clock{100000};
    WorldFixture world;
    CPlayerMobile* player = nullptr;
    CClientSock* sock = nullptr;
};

} // namespace kstest
