/*
 * Sets up enough of the client to draw a world with no server: it writes an install, opens its
 * data, registers the packet handlers and makes the back buffer. A test then feeds packets
 * straight to the handlers, steps or draws frames, and reads the pixels back. The static builders
 * at the end make the packets for items and mobiles. Most of what is touched is global state, so
 * the destructor has to clear it and put the saved handlers back.
 */
#include "support/scene_client.h"

#include "net/charlist.h"
#include "wire/clientsock.h"
#include "net/envpackets.h"
#include "net/mobpackets.h"
#include "net/objpackets.h"
#include "wire/receive.h"
#include "os/exit_list.h"
#include "core/config.h"
#include "app/datastart.h"
#include "core/display.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/lights.h"
#include "render/roof.h"
#include "world/season.h"
#include "support/login_servers.h"
#include "support/world_install.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "app/update.h"
#include "world/walk.h"

#include <cstdlib>

namespace kstest {

SceneClient::SceneClient(const WorldInstall& install, int viewWidth, int viewHeight)
    : m_width(viewWidth), m_height(viewHeight)
{
    // The view size is the configuration's, as in the client.
    WorldInstall sized = install;
    // The line is added to a copy, so the caller's install stays as it was. A 640 by 480 view
    // gives "GamePlayWindowSize=640x480".
    sized.extraConfig += "GamePlayWindowSize=" + std::to_string(viewWidth) + "x" + std::to_string(viewHeight) + "\r\n";
    m_install = sized.writeTo(m_dir, "install");
    const std::string settings = m_dir.write("settings", "ExePath=" + m_install + "kestrava\n");
    m_settingsFile.Set(settings);
    m_wired.emplace();
    // Saved before the Register calls below, so that the destructor restores what was there before
    // the scene.
    for (int id = 0; id < kPacketIdCount; ++id)
        m_savedHandlers.push_back(GetPacketHandler(static_cast<uint8_t>(id)));
    StartWorldDataManagers();
    OpenWorldData();
    RegisterObjectPacketHandlers();
    RegisterEnvironmentPacketHandlers();
    RegisterWalkPacketHandlers();
    RegisterMobilePacketHandlers();
    RegisterCharacterPacketHandlers();
    // The drawing code and the screen globals get the same size as the configuration above.
    // pixels() walks that size too, so all of them have to agree.
    GraphicManager::setGameplayWindowPixelWidthAndHeight(viewWidth, viewHeight);
    CApp::screenWidth = viewWidth;
    CApp::screenHeight = viewHeight;
    CreateBackBuffer();
    ResetUpdateForTesting();
    // The client's connection, never connected: requests stay in its buffer.
    CApp::pClientSock = new CClientSock();
}

void ReleaseSceneWorld()
{
    // Each global pointer is cleared after its delete, because it outlives the scene and the next
    // one would otherwise find a dangling address.
    delete CApp::pClientSock;
    CApp::pClientSock = nullptr;
    CApp::ResetWorld();
    delete CApp::pPlayer;
    CApp::pPlayer = nullptr;
    CApp::playerSerial = 0;
    CApp::inGame = 0;
    CApp::loggedIn = 0;
    ReleaseWorldList();
    DrawMapThingie::PurgeAllCells();
    DrawMapThingie::Clear();
    os::RunExitListForTesting();
    DeleteBackBuffer();
    DrawManager::resetForTesting();
    MapManager::resetForTesting();
    ResetRoofCutForTesting();
    ResetUpdateForTesting();
    Walker::ClearState();
    lightLevelGlobal = lightLevelPersonal = 0;
    Season::current = 1;
    // The install's configuration goes with it.
    ResetConfigForTesting();
    CApp::resetConfigValuesForTesting();
}

SceneClient::~SceneClient()
{
    // Teardown runs in the reverse order of the constructor: the world goes first, then the
    // handlers are restored, and m_wired ends last.
    ReleaseSceneWorld();
    for (int id = 0; id < kPacketIdCount; ++id)
        RegisterPacketHandler(static_cast<uint8_t>(id), m_savedHandlers[static_cast<size_t>(id)]);
    m_wired.reset();
}

// Plays a server's login sequence, the confirmation 0x1B, then 0x55, then the player's update
// 0x20, and ends with a full redraw so that pixels() can be read at once.
void SceneClient::enter(uint32_t serial, int x, int y, int z, int direction)
{
    const Bytes confirm = LoginConfirmPacket(serial, 400, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                             static_cast<int16_t>(z), static_cast<uint8_t>(direction), 0);
    ReceivedPacket r = MakeReceivedPacket(confirm.data(), static_cast<int>(confirm.size()));
    GetPacketHandler(0x1B)(r);
    feed(ServerPacket(0x55));
    // The player's update that a server sends after the login.
    ServerPacket update(0x20);
    update.u32(serial).u16(400).u8(0).u16(0).u8(0).u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y));
    // The height is sent as one byte, so a negative one goes out in two's complement: -5 becomes
    // 0xFB.
    update.u16(0).u8(static_cast<uint8_t>(direction)).u8(static_cast<uint8_t>(z));
    feed(update);
    redraw();
}

void SceneClient::feed(const ServerPacket& packet)
{
    ReceivedPacket r = packet.received();
    // The first byte selects the handler, so the packet must not be empty. A packet whose id has
    // no handler is dropped without a failure.
    if (PacketHandler h = GetPacketHandler(packet.bytes()[0]))
        h(r);
}

void SceneClient::frame()
{
    // The clock moves before the update, so the update sees 80 ms gone by; ten calls make 800 ms,
    // however fast the test runs.
    m_clock.advance(80);
    CApp::Update(1);
}

// The frame loads what the packets left for it before it draws.
void SceneClient::draw()
{
    if (const auto reload = CurrentFrameSteps().reloadView)
        reload();
    DrawManager::RedrawDirtyRects();
}

void SceneClient::redraw()
{
    if (const auto reload = CurrentFrameSteps().reloadView)
        reload();
    // Unlike draw(), this marks the whole screen as changed first, so parts that no packet touched
    // are drawn again too.
    DrawManager::ForceInvalidateScreen();
    DrawManager::RedrawDirtyRects();
}

std::vector<uint16_t> SceneClient::pixels() const
{
    const Surface ring = DrawManager::RingSurface();
    std::vector<uint16_t> px(static_cast<size_t>(m_width) * m_height);
    // The surface is a ring, so a screen position has to go through indexOf. The copy is plain
    // rows: pixel (x, y) lands at y * m_width + x.
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            px[static_cast<size_t>(y) * m_width + x] = ring.pixels[ring.indexOf(x, y)];
    return px;
}

std::vector<uint16_t> SceneClient::middle(int w, int h) const
{
    const std::vector<uint16_t> all = pixels();
    std::vector<uint16_t> px(static_cast<size_t>(w) * h);
    // The cut is centred, and an odd remainder rounds down: 101 out of 640 starts at 269. The size
    // asked for must not exceed the view, or the start would be negative.
    const int x0 = (m_width - w) / 2, y0 = (m_height - h) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] = all[static_cast<size_t>(y0 + y) * m_width + x0 + x];
    return px;
}

ServerPacket SceneClient::Item(uint32_t serial, int art, int amount, int x, int y, int z, uint16_t hue, int light)
{
    ServerPacket p(0x1A);
    // A non-zero amount sets the serial's top bit, which announces the extra word after the art:
    // serial 0x40000001 with amount 5 goes out as 0xC0000001.
    p.u32(serial | (amount ? 0x80000000u : 0)).u16(static_cast<uint16_t>(art));
    if (amount)
        p.u16(static_cast<uint16_t>(amount));
    // The top bits of x and y announce the optional light and hue, so x = 100 with a light becomes
    // 0x8064. Light 0 is still sent and only a negative one means none, while hue 0 means none.
    // The light goes before the height and the hue after it.
    p.u16(static_cast<uint16_t>(x | (light >= 0 ? 0x8000 : 0))).u16(static_cast<uint16_t>(y | (hue ? 0x8000 : 0)));
    if (light >= 0)
        p.u8(static_cast<uint8_t>(light));
    p.u8(static_cast<uint8_t>(z));
    if (hue)
        p.u16(hue);
    return p;
}

ServerPacket SceneClient::Mobile(uint32_t serial, int body, int x, int y, int z, int direction, uint16_t hue,
                                 uint8_t notoriety, const std::vector<Worn>& worn)
{
    ServerPacket p(0x78);
    p.u32(serial).u16(static_cast<uint16_t>(body)).u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y));
    p.u8(static_cast<uint8_t>(z)).u8(static_cast<uint8_t>(direction)).u16(hue).u8(0).u8(notoriety);
    for (const Worn& w : worn)
        p.u32(w.serial).u16(w.art).u8(w.layer);
    // A zero serial ends the list of worn items. It is written even when nothing is worn, and no
    // worn item may have serial 0, as the list would end there.
    p.u32(0);
    return p;
}

ServerPacket SceneClient::Move(uint32_t serial, int body, int x, int y, int z, int direction, uint16_t hue,
                               uint8_t notoriety)
{
    ServerPacket p(0x77);
    // The same fields in the same order as Mobile() up to the notoriety, but with no worn items
    // and so no closing zero.
    p.u32(serial).u16(static_cast<uint16_t>(body)).u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y));
    p.u8(static_cast<uint8_t>(z)).u8(static_cast<uint8_t>(direction)).u16(hue).u8(0).u8(notoriety);
    return p;
}

} // namespace kstest
