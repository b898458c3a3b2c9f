#include "windows/window_fixture.h"

#include "app/wndproc.h"
#include "gumps/drag.h"
#include "os/messages.h"
#include "net/gumppackets.h"
#include "net/mobpackets.h"
#include "net/objpackets.h"
#include "wire/packet.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/gumpart_writer.h"
#include "support/hues_writer.h"
#include "support/fonts_writer.h"
#include "render/font.h"
#include "render/hue.h"
#include "support/test_peer.h"

#include <gtest/gtest.h>

namespace kstest {

std::vector<uint16_t> Filled(int w, int h, uint16_t colour, uint16_t border)
{
    std::vector<uint16_t> px(static_cast<size_t>(w * h), colour);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                px[static_cast<size_t>(y * w + x)] = border;
    return px;
}

namespace {


void SetGump(WorldFixture& world, int art, int w, int h, uint16_t colour, uint16_t border)
{
    world.gumps.set(art, GumpArtFromPixels(w, h, Filled(w, h, colour, border)), GumpExtra(w, h));
}

} // namespace

std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

void WindowWorld::buildMap(MapWriter&)
{
    world.tiles.item(kCoin, {0x800, 1, 0, 0, 0, 0, 0, 1, "coin"});
    world.tiles.item(kShirt, {0x400000, 1, 5, 0, 1201, 0, 0, 1, "shirt"});
    world.tiles.item(kPants, {0x400000, 1, 4, 0, 1202, 0, 0, 1, "pants"});
    world.tiles.item(kGem, {0, 1, 0, 0, 0, 0, 0, 1, "gem"});
    world.tiles.item(kBag, {0x200000, 1, 21, 0, 1203, 0, 0, 1, "backpack"});
    world.art.set(kFirstItemArt + kCoin, ItemArtFromPixels(10, 10, Filled(10, 10, 0x03E0, 0x0200)));
    world.art.set(kFirstItemArt + kShirt, ItemArtFromPixels(12, 14, Filled(12, 14, 0x7C00, 0x4000)));
    world.art.set(kFirstItemArt + kGem, ItemArtFromPixels(6, 6, Filled(6, 6, 0x001F, 0x0010)));
    world.art.set(kFirstItemArt + kBag, ItemArtFromPixels(10, 10, Filled(10, 10, 0x2108, 0x1084)));
    std::vector<uint16_t> grass(kLandArtPixels, 0x0140);
    world.art.set(kPlain, LandArtRecord(grass));
    SetGump(world, 60, 160, 120, 0x2D4A, 0x14A5); // the backpack
    SetGump(world, 80, 40, 30, 0x2D4A, 0x14A5);   // its minimised picture
    SetGump(world, 2000, 120, 150, 0x5294, 0x294A); // the paperdoll
    SetGump(world, 2050, 200, 140, 0x4210, 0x2108); // the full status window
    SetGump(world, 2051, 150, 56, 0x3DEF, 0x2108);  // the player's bar
    SetGump(world, 2052, 150, 50, 0x3DEF, 0x2108);  // another mobile's bar
    SetGump(world, 2053, 109, 11, 0x0842, 0x0421);  // a bar's empty background
    SetGump(world, 2054, 109, 11, 0x001F, 0x0015);  // a bar's fill
    SetGump(world, 4200, 40, 8, 0x4A52, 0x2108);    // the target bar
    SetGump(world, 4201, 34, 8, 0x7FFF, 0x7FFF);    // its fill
    SetGump(world, 2140, 200, 60, 0x5294, 0x294A);  // the amount picker
    SetGump(world, 2117, 10, 10, 0x7C00, 0x4000);   // its slider
    SetGump(world, 2141, 20, 14, 0x03E0, 0x0200);   // its OK button
    SetGump(world, 2080, 272, 40, 0x56B5, 0x35AD); // the journal's parchment: top,
    SetGump(world, 2081, 272, 20, 0x56B5, 0x35AD); // two middle pieces
    SetGump(world, 2082, 272, 20, 0x56B5, 0x35AD);
    SetGump(world, 2083, 272, 40, 0x56B5, 0x35AD); // and the foot
    SetGump(world, 2084, 14, 14, 0x0210, 0x0108);  // up arrow
    SetGump(world, 2085, 14, 14, 0x0210, 0x0108);  // down arrow
    SetGump(world, 2090, 50, 12, 0x7C00, 0x4000);  // the journal's title
    SetGump(world, 2091, 200, 2, 0x001F, 0x001F);  // its rules
    SetGump(world, 2092, 12, 12, 0x6000, 0x3000);  // the hold toggle, down
    SetGump(world, 2093, 20, 10, 0x0210, 0x0108);  // minimise
    SetGump(world, 2094, 20, 10, 0x0210, 0x0108);  // resize handle
    SetGump(world, 2096, 60, 30, 0x56B5, 0x35AD);  // the minimised journal
    SetGump(world, 92, 6, 14, 0x0010, 0x0010);     // the profile's rule under the title: left,
    SetGump(world, 93, 16, 14, 0x0210, 0x0210);    // middle
    SetGump(world, 94, 6, 14, 0x0010, 0x0010);     // and right
    SetGump(world, 95, 8, 20, 0x4000, 0x4000);     // the rule above the fixed text: left,
    SetGump(world, 96, 16, 2, 0x6300, 0x6300);     // middle, drawn 9 pixels lower,
    SetGump(world, 97, 8, 20, 0x4000, 0x4000);     // and right
    SetGump(world, 31, 12, 14, 0x7C1F, 0x4010);    // the scroll thumb
    SetGump(world, 10, 120, 150, 0x5294, 0x294A);   // its size for placing
    SetGump(world, 2001, 120, 150, 0x4A52, 0x294A);
    SetGump(world, 12, 40, 100, 0x6E73, 0x5A10);     // the male figure
    SetGump(world, 50000 + 1201, 30, 30, 0x7C00, 0x5000); // the shirt worn, over the pants' top
    SetGump(world, 50000 + 1202, 26, 50, 0x0010, 0x0008); // the pants worn
    SetGump(world, 50000 + 1203, 16, 16, 0x2108, 0x1084); // the backpack worn, on the figure's shoulder
    SetGump(world, 2160, 256, 244, 0x5AD6, 0x318C); // the shop's buy list
    SetGump(world, 2162, 256, 244, 0x4E73, 0x318C); // its sell list
    SetGump(world, 2161, 250, 226, 0x6F7B, 0x318C); // the buy bill
    SetGump(world, 2163, 250, 226, 0x639C, 0x318C); // the sell bill
    SetGump(world, 2088, 12, 14, 0x7C1F, 0x4010);   // the shop's slider
    SetGump(world, 55, 14, 14, 0x03E0, 0x0200);     // a bill row's + and -
    SetGump(world, 56, 14, 14, 0x7C00, 0x4000);
    SetGump(world, 57, 8, 4, 0x2108, 0x2108);       // a row separator's left end,
    SetGump(world, 58, 16, 4, 0x294A, 0x294A);      // its middle
    SetGump(world, 59, 8, 4, 0x2108, 0x2108);       // and its right end
    SetGump(world, 2150, 300, 200, 0x5294, 0x294A); // the trade window
    SetGump(world, 82, 80, 60, 0x4631, 0x2108);     // a trade side
    SetGump(world, 2151, 10, 10, 0x0210, 0x0108);   // an accept box,
    SetGump(world, 2152, 10, 10, 0x0318, 0x0108);   // hovered,
    SetGump(world, 2153, 10, 10, 0x7FE0, 0x0108);   // ticked,
    SetGump(world, 2154, 10, 10, 0x7FFF, 0x0108);   // ticked and hovered
    SetGump(world, 2220, 360, 200, 0x6318, 0x318C); // the spellbook
    SetGump(world, 2234, 30, 30, 0x6318, 0x318C);   // its minimised picture
    SetGump(world, 2235, 12, 12, 0x4210, 0x2108);   // its back corner
    SetGump(world, 2236, 12, 12, 0x4210, 0x2108);   // its forward corner
    for (int k = 0; k < 8; ++k)                     // the circle buttons
        SetGump(world, 2225 + k, 14, 10, static_cast<uint16_t>(0x0400 + k * 0x0842), 0x0108);
    SetGump(world, 2221, 10, 12, 0x7C00, 0x4000);   // the bookmark, left and right
    SetGump(world, 2223, 10, 6, 0x7C00, 0x4000);
    SetGump(world, 2222, 10, 12, 0x7C00, 0x4000);
    SetGump(world, 2224, 10, 6, 0x7C00, 0x4000);
    SetGump(world, 2101, 8, 2, 0x2108, 0x2108);     // the rule under a spell
    SetGump(world, 2240, 24, 24, 0x001F, 0x0010);   // the first spell's icon
    SetGump(world, 2242, 24, 24, 0x03E0, 0x0200);   // the third's
    SetGump(world, 510, 400, 230, 0x6F7B, 0x318C);  // a book
    SetGump(world, 511, 16, 16, 0x4210, 0x2108);    // its back corner
    SetGump(world, 512, 16, 16, 0x4210, 0x2108);    // its forward corner
    SetGump(world, 2170, 420, 340, 0x5294, 0x294A); // a bulletin board
    SetGump(world, 5411, 10, 10, 0x7C00, 0x4000);   // a message line's icon
    SetGump(world, 2180, 30, 16, 0x03E0, 0x0200);   // a message's reply button
    SetGump(world, 2181, 30, 16, 0x7C00, 0x4000);   // its remove button
    SetGump(world, 2182, 30, 16, 0x001F, 0x0010);   // a compose form's post button
}

void WindowWorld::SetUp()
{
    ViewWorld::SetUp();
    CApp::playerSerial = player->serial;
    for (int id = 0; id < 256; ++id)
        saved[id] = GetPacketHandler(static_cast<uint8_t>(id));
    RegisterObjectPacketHandlers();
    RegisterMobilePacketHandlers();
    RegisterGumpPacketHandlers();
    sock->m_gameConnection = 1;
    // Table entries: a bag's hue 33 and an innocent's 89 (hue number - 1), the
    // span hues the windows name themselves (the container's hover 53, the
    // bar fills 89 and 63, the quest arrow's blink 34), and the text hue 902.
    hues = HuesFileBytes({{32, HueWithRamp(0x0C63)}, {34, HueWithRamp(0x5000)}, {52, HueWithRamp(0x6318)},
                          {53, HueWithRamp(0x7C00)}, {62, HueWithRamp(0x6000)}, {63, HueWithRamp(0x0200)},
                          {88, HueWithRamp(0x0300)}, {89, HueWithRamp(0x0010)}, {901, HueWithRamp(0x7BDE)}});
    HueManager::LoadFromBytes(hues.data(), hues.size());
    // Letters, and digits as small blocks (one pixel taller per digit).
    FontSpec letters = LetterFont(0x7FFF);
    for (int d = 0; d <= 9; ++d)
        letters.glyphs['0' + d] = SolidGlyph(3, static_cast<uint8_t>(2 + d / 2), 0, 0x7FFF);
    letters.glyphs['M'] = SolidGlyph(4, 5, 0, 0x7FFF);
    letters.glyphs['/'] = SolidGlyph(1, 6, 0, 0x7FFF);
    fonts = FontsFileBytes({letters, letters, FontSpec{}, letters, FontSpec{}, FontSpec{}, FontSpec{}, FontSpec{},
                            FontSpec{}, letters});
    FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
}

void WindowWorld::TearDownWired()
{
    HueManager::resetForTesting();
    FontManager::LoadFontsFromBytes(nullptr, 0);
    for (int id = 0; id < 256; ++id)
        RegisterPacketHandler(static_cast<uint8_t>(id), saved[id]);
}

void WindowWorld::Receive(const ServerPacket& p)
{
    const std::vector<uint8_t> stream = HuffmanEncodePackets({p.bytes()});
    ASSERT_EQ(sock->TakeReceived(stream.data(), static_cast<int>(stream.size())), static_cast<int>(stream.size()));
    sock->ProcessInput();
}

void WindowWorld::Flood(const std::vector<Bytes>& packets)
{
    const Bytes stream = HuffmanEncodePackets(packets);
    size_t at = 0;
    for (int round = 0; at < stream.size() && round < 100000; ++round) {
        at += static_cast<size_t>(sock->TakeReceived(stream.data() + at, static_cast<int>(stream.size() - at)));
        sock->ProcessInput();
    }
    ASSERT_EQ(at, stream.size());
}

void WindowWorld::Flood(const std::vector<ServerPacket>& packets)
{
    std::vector<Bytes> raw;
    for (const ServerPacket& p : packets)
        raw.push_back(p.bytes());
    Flood(raw);
}

std::vector<CGump*> WindowWorld::TopGumps(const std::function<bool(CGump*)>& is)
{
    std::vector<CGump*> found;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (is(g))
            found.push_back(g);
    return found;
}

ServerPacket WindowWorld::Contents(uint32_t container,
                                   std::initializer_list<std::tuple<uint32_t, int, int, int, int, int>> items)
{
    ServerPacket p(0x3C);
    p.u16(static_cast<uint32_t>(items.size()));
    for (const auto& [serial, art, amount, x, y, hue] : items)
        p.u32(serial).u16(art).u8(0).u16(amount).u16(x).u16(y).u32(container).u16(hue);
    return p;
}

void WindowWorld::Escape()
{
    os::Message m;
    m.id = os::msg::Char;
    m.wParam = 27;
    m.lParam = 1;
    MainWndProc(m);
}

void WindowWorld::Drag(int x, int y, int toX, int toY)
{
    Move(x, y);
    Frame(10);
    Press(x, y);
    Move(x + 6, y);
    Frame(30);
    Move(toX, toY);
    Frame(30);
    Release(toX, toY);
    Frame(10);
}

void WindowWorld::ClickThenPress(int x, int y)
{
    Move(x, y);
    Frame(10);
    Press(x, y);
    Release(x, y);
    Frame(50);
    Press(x, y);
}

void WindowWorld::DoubleClick(int x, int y)
{
    ClickThenPress(x, y);
    Release(x, y);
}

void WindowWorld::ClickThenSlowDrag(int x, int y, int pixels)
{
    ClickThenPress(x, y);
    for (int i = 1; i <= pixels; ++i) {
        Move(x + i, y);
        Frame(10);
    }
    Release(x + pixels, y);
    Frame(10);
}

std::vector<uint16_t> WindowWorld::Shot(CGump* g)
{
    const Surface back = CGumpManager::BackBufferSurface();
    std::vector<uint16_t> out;
    if (!back.valid())
        return out;
    const Rect box = g->ScreenBox();
    for (int row = box.top; row < box.bottom; ++row)
        for (int col = box.left; col < box.right; ++col)
            back.pixels[back.indexOf(col, row)] = 0;
    g->Draw(box);
    for (int row = box.top; row < box.bottom; ++row)
        for (int col = box.left; col < box.right; ++col)
            out.push_back(back.pixels[back.indexOf(col, row)]);
    return out;
}

std::vector<WindowWorld::Bytes> WindowWorld::SentPackets() const
{
    std::vector<Bytes> out;
    const Bytes all = Sent();
    size_t i = 0;
    while (i < all.size()) {
        const unsigned id = all[i];
        size_t n = PacketIdKnown(id) && !PacketIdVariable(id) ? static_cast<size_t>(PacketLengthTable[id].length) : 0;
        if (n == 0 && i + 3 <= all.size())
            n = static_cast<size_t>(all[i + 1] << 8 | all[i + 2]);
        if (n == 0 || i + n > all.size())
            n = all.size() - i;
        out.emplace_back(all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(i + n));
        i += n;
    }
    return out;
}

} // namespace kstest
