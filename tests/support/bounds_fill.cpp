#include "support/bounds_fill.h"

#include "core/bounds.h"
#include "support/server_packet.h"

#include <algorithm>
#include <string>

namespace kstest {

namespace {

// Serials of the fill's own, apart from those a flood makes.
constexpr uint32_t kFillItems = 0x41000000, kFillMobiles = 0x01000000;

Bytes GroundItem(uint32_t serial, uint16_t art, int x, int y)
{
    ServerPacket p(0x1A);
    p.u32(serial).u16(art).u16(static_cast<uint32_t>(x)).u16(static_cast<uint32_t>(y)).u8(0);
    return p.bytes();
}

Bytes Mobile(const FloodWorld& w, uint32_t serial, int x, int y)
{
    ServerPacket p(0x78);
    p.u32(serial).u16(w.body).u16(static_cast<uint32_t>(x)).u16(static_cast<uint32_t>(y)).u8(0).u8(4).u16(0).u8(0).u8(1);
    p.u32(0);
    return p.bytes();
}

// A 0x3C of the records' items in the container, as many as one packet takes.
constexpr int kContentRecords = 3448;

Bytes Contents(const FloodWorld& w, uint32_t container, uint32_t first, int count)
{
    ServerPacket p(0x3C);
    p.u16(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i)
        p.u32(first + static_cast<uint32_t>(i)).u16(w.itemArt).u8(0).u16(1).u16(static_cast<uint32_t>(20 + i % 100))
            .u16(static_cast<uint32_t>(20 + i / 100 % 100)).u32(container).u16(0);
    return p.bytes();
}

// A 0xB0 of the most elements one packet holds, each an HTML box naming the
// dialog's one line, which takes the rest of the packet.
Bytes Dialog(uint32_t serial, uint32_t id, int elements, size_t text)
{
    std::string layout;
    for (int i = 0; i < elements; ++i)
        layout += "{htmlgump " + std::to_string(i % 20 * 10) + " " + std::to_string(i / 20 % 20 * 10) + " 200 100 0 0 1}";
    // id, serial, gump id, x, y, the layout's count, text and zero, the line count, a line's count.
    const size_t fixed = 3 + 16 + 2 + layout.size() + 1 + 2 + 2;
    size_t units = fixed < 65535 ? (65535 - fixed) / 2 : 0;
    if (text > 0)
        units = std::min(units, text);
    ServerPacket p(0xB0);
    p.u32(serial).u32(id).u32(10).u32(10).u16(static_cast<uint32_t>(layout.size() + 1)).text(layout).u16(1);
    const std::u16string line = GlyphlessText(units);
    p.u16(static_cast<uint32_t>(line.size()));
    for (char16_t c : line)
        p.u16(c);
    return p.bytes();
}

Bytes Chat(uint16_t type, const std::u16string& first, const std::u16string& second)
{
    ServerPacket p(0xB2);
    p.u16(type).raw({'E', 'N', 'U', 0}).unicode(first).unicode(second);
    return p.bytes();
}

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

} // namespace

BoundsFillFigures::BoundsFillFigures()
    : objects(bounds::kWorldObjects), mobiles(bounds::kMobiles), cellPile(bounds::kItemsPerCell), containers(bounds::kContainers.most),
      dialogs(bounds::kDialogs.most), dialogElements(bounds::kDialogElements), paperdolls(bounds::kPaperdolls.most),
      books(bounds::kBooks.most), signs(bounds::kSigns.most), bubbles(bounds::kSpeechBubbles.most),
      chatConferences(static_cast<int>(bounds::kChatConferences)), chatUsers(bounds::kChatUsers)
{
}

std::u16string GlyphlessText(size_t n)
{
    std::u16string s;
    s.reserve(n);
    const std::u16string tag = u"<b></b>";
    while (s.size() < n) {
        if (s.size() % 64 == 63 && s.size() + tag.size() <= n)
            s += tag;
        else
            s += static_cast<char16_t>(0xE000 + s.size() % 0x1000);
    }
    return s;
}

std::vector<Bytes> BoundsFillPackets::All() const
{
    std::vector<Bytes> all = objects;
    all.insert(all.end(), dialogs.begin(), dialogs.end());
    all.insert(all.end(), windows.begin(), windows.end());
    return all;
}

BoundsFillPackets BoundsFill(const FloodWorld& w, const BoundsFillFigures& f)
{
    BoundsFillPackets fill;
    std::vector<Bytes>& out = fill.objects;
    uint32_t item = kFillItems, mobile = kFillMobiles;
    int objects = 0;

    // Mobiles over the square the world keeps.
    std::vector<uint32_t> mobiles;
    for (int i = 0; i < f.mobiles && objects < f.objects; ++i, ++objects) {
        int x = 0, y = 0;
        KeptCell(w, i, &x, &y);
        mobiles.push_back(mobile);
        out.push_back(Mobile(w, mobile++, x, y));
    }
    // One cell, the player's, piled to its figure.
    for (int i = 0; i < f.cellPile && objects < f.objects; ++i, ++objects)
        out.push_back(GroundItem(item++, w.itemArt, w.x, w.y));
    // Containers within reach, each with its window open, and the rest of the
    // objects inside them.
    std::vector<uint32_t> containers;
    for (int i = 0; i < f.containers && objects < f.objects; ++i, ++objects) {
        containers.push_back(item);
        out.push_back(GroundItem(item++, w.containerArt, w.x - 2 + i % 5, w.y - 2 + i / 5 % 5));
        ServerPacket open(0x24);
        open.u32(containers.back()).u16(0x3C);
        out.push_back(open.bytes());
    }
    if (!containers.empty()) {
        const int n = static_cast<int>(containers.size());
        for (int i = 0; i < n; ++i) {
            // The rest shared out evenly, the remainder one more each.
            const int each = std::min(kContentRecords, (f.objects - objects) / (n - i) + ((f.objects - objects) % (n - i) > 0));
            if (each <= 0)
                break;
            out.push_back(Contents(w, containers[static_cast<size_t>(i)], item, each));
            item += static_cast<uint32_t>(each);
            objects += each;
        }
    }

    // Windows of their figures, of the mobiles made above.
    for (int i = 0; i < f.dialogs; ++i)
        fill.dialogs.push_back(Dialog(0x7000 + static_cast<uint32_t>(i), 0x7000 + static_cast<uint32_t>(i), f.dialogElements, f.dialogText));
    std::vector<Bytes>& windows = fill.windows;
    for (int i = 0; i < f.paperdolls && i < static_cast<int>(mobiles.size()); ++i) {
        ServerPacket p(0x88);
        p.u32(mobiles[static_cast<size_t>(i)]).field("Stranger " + std::to_string(i), 60).u8(0);
        windows.push_back(p.bytes());
    }
    for (int i = 0; i < f.books && i < static_cast<int>(containers.size()); ++i) {
        ServerPacket p(0x93);
        p.u32(containers[static_cast<size_t>(i)]).u8(1).u8(1).u16(16).field("Title", 60).field("Author", 30);
        windows.push_back(p.bytes());
    }
    for (int i = 0; i < f.signs && i < static_cast<int>(containers.size()); ++i) {
        ServerPacket p(0x8B);
        const std::string text = "Sign " + std::to_string(i);
        p.u32(containers[static_cast<size_t>(i)]).u16(0x64).u16(static_cast<uint32_t>(text.size() + 1)).text(text);
        p.u16(0).text("Second");
        windows.push_back(p.bytes());
    }
    // Speech bubbles of mobiles in view, each a long line no font has.
    const std::u16string speech = GlyphlessText(f.speechText);
    for (int i = 0; i < f.bubbles && i < static_cast<int>(mobiles.size()); ++i) {
        ServerPacket p(0xAE);
        p.u32(mobiles[static_cast<size_t>(i)]).u16(w.body).u8(0).u16(0x34).u16(3).raw({'E', 'N', 'U', 0});
        p.field("Speaker", 30).unicode(speech);
        windows.push_back(p.bytes());
    }
    // The chat window, its conferences and its users.
    windows.push_back(Chat(0x03ED, u"Me", u""));
    for (int i = 0; i < f.chatConferences; ++i)
        windows.push_back(Chat(0x03E8, U("Conference " + std::to_string(i)), u"0"));
    for (int i = 0; i < f.chatUsers; ++i)
        windows.push_back(Chat(0x03EE, U("0User " + std::to_string(i)), u""));
    return fill;
}

} // namespace kstest
