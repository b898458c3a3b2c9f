#pragma once
// The client's world on a fixture install, for golden scenes and benchmarks:
// the program's wiring, the shared start-up of the data managers on the
// install (the settings file names it), the packet handlers the client
// registers, a back buffer of the view size and a clock the test steps.
// The world is entered and changed through server packets.
#include "wire/receive.h"
#include "os/clock.h"
#include "support/server_packet.h"
#include "support/temp_dir.h"
#include "support/wired_program.h"
#include "support/scoped_env.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kstest {

struct WorldInstall;

// What a test that started the data managers on an install (and entered a
// world) undoes: the main connection, the world's objects and the player
// go, the data managers stop (the exit list), and the back buffer, the draw,
// map, roof, frame, walk, light, season and configuration state return to
// their start.
void ReleaseSceneWorld();

class SceneClient {
public:
    // The view is 640 x 480 or 800 x 600, the sizes the client draws.
    explicit SceneClient(const WorldInstall& install, int viewWidth = 640, int viewHeight = 480);
    ~SceneClient();
    SceneClient(const SceneClient&) = delete;
    SceneClient& operator=(const SceneClient&) = delete;

    // 0x1B, 0x55 and 0x20: the player (body 400, no frames of its own drawn
    // unless the install has them) enters the world at the point.
    void enter(uint32_t serial, int x, int y, int z, int direction = 4);
    // Hands the packet to the handler the client registered for its id.
    void feed(const ServerPacket& packet);
    // One game frame 80 ms after the last (all but the drawing).
    void frame();
    // Draws the dirty parts of the view, as a frame does.
    void draw();
    // A full redraw of the view.
    void redraw();
    // The view's pixels, row by row.
    std::vector<uint16_t> pixels() const;
    // The w x h middle of the view (the player's cell is at its centre).
    std::vector<uint16_t> middle(int w, int h) const;
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Packet builders for the common updates.
    // 0x1A; a light of -1 sends no direction byte (a dynamic item's light id).
    static ServerPacket Item(uint32_t serial, int art, int amount, int x, int y, int z, uint16_t hue = 0,
                             int light = -1);
    // 0x78 with its worn items (serial, art, layer).
    struct Worn {
        uint32_t serial;
        uint16_t art;
        uint8_t layer;
    };
    static ServerPacket Mobile(uint32_t serial, int body, int x, int y, int z, int direction, uint16_t hue = 0,
                               uint8_t notoriety = 1, const std::vector<Worn>& worn = {});
    static ServerPacket Move(uint32_t serial, int body, int x, int y, int z, int direction, uint16_t hue = 0,
                             uint8_t notoriety = 1);

private:
    TempDir m_dir;
    ScopedEnv m_settingsFile{"KS_SETTINGS_FILE"};
    std::string m_install;
    os::FakeClock m_clock{100000};
    std::optional<WiredProgram> m_wired;
    std::vector<PacketHandler> m_savedHandlers;
    int m_width, m_height;
};

} // namespace kstest
