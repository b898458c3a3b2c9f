#pragma once
// A small world for the in-game window tests: the world view's wiring and
// mouse events, the client's packet handlers on a game stream, and a few item
// and gump arts, hues and fonts.
#include "gumps/view_fixture.h"
#include "wire/clientsock.h"
#include "wire/receive.h"
#include "support/server_packet.h"

#include <functional>
#include <vector>

namespace kstest {

// A w x h picture of one colour with a one-pixel border.
std::vector<uint16_t> Filled(int w, int h, uint16_t colour, uint16_t border);

class WindowWorld : public ViewWorld {
protected:
    using Bytes = std::vector<uint8_t>;
    static constexpr int kCoin = 200;  // a stackable 10 x 10 item
    static constexpr int kShirt = 201; // worn on layer 5, 12 x 14
    static constexpr int kGem = 202;   // a 6 x 6 item
    static constexpr int kBag = 3701;  // container art 60
    static constexpr int kPants = 203;  // worn on layer 4

    void buildMap(MapWriter& map) override;
    void SetUp() override;
    void TearDownWired() override;

    // The packet as it comes on the game stream, through the handler table.
    void Receive(const ServerPacket& p);
    // The packets as one stream, fed as fast as the receive path takes it.
    void Flood(const std::vector<Bytes>& packets);
    void Flood(const Bytes& packet, int times) { Flood(std::vector<Bytes>(static_cast<size_t>(times), packet)); }
    void Flood(const std::vector<ServerPacket>& packets);
    void Flood(const ServerPacket& packet, int times) { Flood(packet.bytes(), times); }
    // 0x3C: one item (serial, art, amount, x, y, hue) into a container.
    static ServerPacket Contents(uint32_t container,
                                 std::initializer_list<std::tuple<uint32_t, int, int, int, int, int>> items);

    void Frame(int ms)
    {
        clock.advance(static_cast<uint32_t>(ms));
        MouseManager::Update();
        CGumpManager::Update();
    }
    static void RightClick(int x, int y)
    {
        MouseManager::OnRButtonDown(static_cast<int16_t>(x), static_cast<int16_t>(y));
        MouseManager::OnRButtonUp(static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    // Escape as the window procedure takes it from the keyboard.
    static void Escape();
    // Moves there, presses, moves by (dx, dy) and lets go at the end.
    void Drag(int x, int y, int toX, int toY);
    // A click at (x, y), then a press there dragged right a pixel a frame
    // for `pixels` frames and let go: a slow drag as the second press.
    // A click, then a second press there within the double-click time.
    void ClickThenPress(int x, int y);
    void DoubleClick(int x, int y);
    void ClickThenSlowDrag(int x, int y, int pixels);
    // The top-level windows that pass the test, the most recently raised first.
    static std::vector<CGump*> TopGumps(const std::function<bool(CGump*)>& is);
    static int CountTopGumps(const std::function<bool(CGump*)>& is) { return static_cast<int>(TopGumps(is).size()); }
    // The window as drawn on the back buffer (its screen box, children included).
    static std::vector<uint16_t> Shot(CGump* g);
    // The packets sent since the last ClearSent, cut at their ids' lengths.
    std::vector<Bytes> SentPackets() const;

    PacketHandler saved[256] = {};
    std::vector<uint8_t> hues, fonts;
};

std::vector<uint8_t> U32(uint32_t v);

} // namespace kstest
