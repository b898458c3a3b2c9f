#include "support/packet_flood.h"

#include "support/server_packet.h"
#include "wire/packet.h"
#include "wire/receive.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>

namespace kstest {

// One id's layouts. A layout is the packet's body after its id (and a
// variable id's length, which the generator fills in), as tokens parted by
// blanks; a fixed-length body is padded with zeros to the table's length.
//   0190 00 00000001     bytes, in hexadecimal (two digits a byte)
//   player               the player's serial
//   item  mobile         a serial that names nothing, a new one each time
//   item+ container+ map+ corpse+ mobile+
//                        a new serial of an object made on the ground round
//                        the player (0x1A, or 0x78 for a mobile) just before
//                        the packet
//   item* container* mobile*
//                        a new serial the packet itself makes (the object
//                        the next packet of a pair names as "last")
//   last                 the first object the previous packet made
//   first                the first object the prelude made
//   n1 n2 n4             the packet's number (1, 2, ...) in 1, 2 or 4 bytes
//   n1/M n2/M n4/M       the packet's number modulo M (0, 1, ... M - 1);
//   n1/M+B ...           the same plus B
//   x y                  a cell round the player, another each packet
//   wx wy                a cell of the square the world keeps round the
//                        player, another each packet, spread as the objects
//                        made before a packet are
//   @item @container @map @corpse @body   the install's arts
//   addr port            the game server the client talks to
//   slots                the five character slots (30-byte name, 30-byte
//                        password), the first named
//   enu                  the language code "ENU" and its zero
//   zeros:N              N zero bytes
//   tN:text              the text in a field of N bytes
//   s:text  u:text  l:text
//                        the text ending in a zero: 8-bit, UTF-16 big-endian,
//                        UTF-16 little-endian
//   c1:text c2:text      a 1- or 2-byte count of the bytes that follow, the
//                        text and its zero
//   p1:text              a count byte and the text, no zero
//   w2:text              a 2-byte count of units, then the units big-endian
// In a text "_" stands for a blank and "#" for the packet's number.
// Variants are taken in turn, the k-th packet the (k mod count)-th; a prelude
// packet is "ID: layout".
struct FloodRow {
    uint8_t id;
    std::vector<const char*> variants;
    std::vector<const char*> prelude = {};
};

namespace {

const std::vector<FloodRow>& Table()
{
    static const std::vector<FloodRow> rows = {
        // Mobile status: the player's stats change (a report line each), a new mobile's status.
        {0x11, {"player t30:Hero 0032 0064 00 01 00 n2 n2 n2 0032 0064 0032 0064 00000064 0001 0002",
                "mobile+ t30:Stranger_# 0032 0064 00 00"}},
        // Following a new mobile, then no longer.
        {0x15, {"player mobile+", "00000000 00000000"}},
        // A new item on the ground, plain or a container.
        {0x1A, {"item @item wx wy 00", "item @container wx wy 00"}},
        // A new player, at a new cell.
        {0x1B, {"mobile 00000000 @body x y 0000 04 00 00000000 0000 0000 1800 1000 zeros:6"}},
        // Speech of a new mobile, of the system and of the player.
        {0x1C, {"mobile+ @body 00 0034 0003 t30:Speaker s:Hello_#", "FFFFFFFF 0000 01 0034 0003 t30:System s:Line_#",
                "player @body 00 0034 0003 t30:Hero s:Me_#"}},
        // A new item or mobile goes again.
        {0x1D, {"item+", "mobile+"}},
        // The player is put on a new cell.
        {0x20, {"player @body 00 0000 00 x y 0000 04 00"}},
        // A step refused: the player goes back to a new cell.
        {0x21, {"n1 x y 04 00"}},
        // Acknowledgements of steps never asked for.
        {0x22, {"n1 00"}},
        // An item picture flies between cells, and from a new mobile to the player.
        {0x23, {"@item 00 0000 0000 00000000 x y 00 00000000 x y 00", "@item 00 0000 0000 mobile+ x y 00 player x y 00"}},
        // Windows: a new container's, a plain art window, a new mobile's
        // paperdoll, a spellbook, the radar.
        {0x24, {"container+ 003C", "FFFFFFFF n2", "mobile+ 000A", "container+ FFFF", "00000001 1392"}},
        // New items into the open container.
        {0x25, {"item @item 00 0001 n2/100 n2/100 first 0000"}, {"24: container+ 003C"}},
        // Pick-ups refused for each reason.
        {0x27, {"00", "01", "02", "03", "04"}},
        {0x28, {"n2 n2"}},
        {0x29, {""}},
        // The death screen, and its end.
        {0x2C, {"00", "01"}},
        // Stat bars of the player and of a new mobile.
        {0x2D, {"player n2 n2 n2 n2 n2 n2", "mobile+ 0064 0032 0064 0032 0064 0032"}},
        // A new item worn by the player on each layer, and by a new mobile.
        {0x2E, {"item @item 00 n1/24+1 player 0000", "item @item 00 05 mobile+ 0000"}},
        {0x2F, {"00 00000000 mobile+"}},
        {0x30, {"mobile"}},
        {0x31, {""}},
        // A group, second starts that vanish, its end.
        {0x33, {"01", "01", "01", "00"}},
        // Path walks to new cells.
        {0x38, {"x y 0000"}},
        // Grouped with a new mobile, removed, an illegal group.
        {0x39, {"player mobile+", "00000000 00000001", "00000000 00000000"}},
        // The player's skills, another's skills (a window each), one skill,
        // the skill names.
        {0x3A, {"00 0001 n2 n2 00 0000", "01 0001 0064 0064 00 0000", "FF n2/50 n2 n2 00", "FE 0001 01 c1:Skill_#"}},
        // The open shop may send again; a new vendor's shops close.
        {0x3B, {"first 01", "mobile+ 00"}, {"9E: mobile+ 0001 item @item 0000 0001 0010 p2:Thing"}},
        // The open container is filled anew; a new container with one item.
        {0x3C, {"0001 item @item 00 0001 0010 0010 first 0000", "0001 item @item 00 0001 0010 0010 container+ 0000"},
         {"24: container+ 003C"}},
        // Data updates the client leaves alone.
        {0x3E, {"n4"}},
        {0x3F, {"n4 00000001 00000000 @item 01 01 00 0000"}},
        {0x40, {"n4"}},
        {0x41, {"n4 00000000"}},
        {0x42, {"n4 00000000 FFFFFFFF"}},
        {0x43, {"n4"}},
        {0x44, {"n4"}},
        {0x45, {"n4"}},
        // Lights: the player's, the world's.
        {0x4E, {"player n1/32"}},
        {0x4F, {"n1/32"}},
        // Game errors (code 1 ends the process and is not sent).
        {0x53, {"00", "02", "03", "05", "06", "07"}},
        // Sounds at new cells, and the ambient sound.
        {0x54, {"01 n2/600 0000 x y 0000", "00 n2/600 0000 x y 0000"}},
        {0x55, {""}},
        // Pins on the open course map: appended, moved, removed, the edit mode.
        {0x56, {"first 01 00 n2/128 n2/128", "first 03 00 n2/128 n2/128", "first 04 00 0000 0000", "first 07 01 0000 0000"},
         {"90: map+ 139D 0000 0000 0040 0040 0080 0080"}},
        {0x57, {"n4"}},
        {0x5B, {"n1/24 n1/60 n1/60"}},
        {0x5C, {"n1"}},
        // Weather of each kind and count.
        {0x65, {"n1/3 n1/70 00"}},
        // Pages of the open book.
        {0x66, {"first 0001 n2/16+1 0002 s:Line_one s:Line_#"}, {"93: item+ 01 01 0010 t60:Title t30:Author"}},
        {0x69, {"n4"}},
        {0x6A, {"n2"}},
        // Target cursors.
        {0x6C, {"00 n4 00"}},
        {0x6D, {"n2/40"}},
        // Animations of the player and of a new mobile.
        {0x6E, {"player n2/32 0005 0001 00 00 01", "mobile+ n2/32 0005 0001 00 00 01"}},
        // A trade with a new mobile.
        {0x6F, {"00 mobile+ container+ container+ 01 s:Trader_#"}},
        // Effects: moving between cells, lightning, fixed at a cell, on the player.
        {0x70, {"00 00000000 00000000 @item x y 00 x y 00 0A 0A 0000 00 00",
                "01 mobile+ 00000000 @item x y 00 x y 00 0A 0A 0000 00 00",
                "02 00000000 00000000 @item x y 00 x y 00 0A 0A 0000 00 00",
                "03 player player @item x y 00 x y 00 0A 0A 0000 00 00"}},
        // A new board, a message line in it, a message's window.
        {0x71, {"00 container+ t30:Board_#", "01 last item+ 00000000 c1:Author c1:Subject_# c1:Today",
                "02 last item+ c1:Author c1:Subject_# c1:Today 0000 0000 00 02 c1:Line_one c1:Line_#"}},
        {0x72, {"n1/2 00 00 00"}},
        {0x73, {"n1"}},
        // Prices of the open container's item.
        {0x74, {"first 01 n4 c1:Name_#"},
         {"24: container+ 003C", "25: item @item 00 0001 0010 0010 first 0000"}},
        {0x76, {"0000 0000 0000 00 0000 0000 1800 1000"}},
        // The prelude's mobile walks to new cells; a new mobile moves.
        {0x77, {"first @body x y 00 n1/8 0000 00 01", "mobile+ @body wx wy 00 n1/8 0000 00 01"}, {"6E: mobile+ 0000 0001 0001 00 00 00"}},
        // A new mobile with a new worn item.
        {0x78, {"mobile @body wx wy 00 04 0000 00 01 item @item 05 00000000"}},
        // Sequences started twice and ended twice.
        {0x7B, {"00", "00", "01", "01"}},
        // Menus: of pictures, of texts.
        {0x7C, {"item n2 c1:Menu_# 02 @item 0000 c1:One @item 0000 c1:Two",
                "item n2 c1:Menu_# 02 0000 0000 c1:One 0000 0000 c1:Two"}},
        // Characters and servers.
        {0x81, {"00 n1 slots 01 00 t16:Shard_# 01 00 t31:Town t31:Area"}},
        {0x82, {"n1/5"}},
        {0x85, {"n1/5"}},
        {0x86, {"00 slots"}},
        // Paperdolls of new mobiles and of the player.
        {0x88, {"mobile+ t60:Stranger_# 00", "player t60:Hero_# 00"}},
        // A new corpse's equipment.
        {0x89, {"corpse+ 05 item 0B item 00"}},
        // Signs of a new item, and of none.
        {0x8B, {"item+ 0064 c2:Sign_# 0000 s:Second", "00000000 0064 c2:Sign_# 0000 s:Second"}},
        // Relays to the server the client is on, with a new key.
        {0x8C, {"addr port n4"}},
        // Course maps of new map items.
        {0x90, {"map+ 139D 0000 0000 0040 0040 0080 0080"}},
        {0x92, {"n4 00000001 zeros:12"}},
        // Books: a new one's window.
        {0x93, {"item+ 01 01 0010 t60:Title_# t30:Author"}},
        {0x94, {"n1 n4 00"}},
        // Hue pickers for new items.
        {0x95, {"item 0000 @item"}},
        // Steps forced in every direction.
        {0x97, {"n1/8"}},
        {0x98, {"mobile s:Name_#"}},
        // House placements.
        {0x99, {"00 n4 00000000 zeros:8 0001 0000 0000 0000"}},
        {0x9A, {"item n4 00000000 s:Prompt_#"}},
        // Sell lists of new vendors.
        {0x9E, {"mobile+ 0001 item @item 0000 0001 0010 p2:Thing_#"}},
        {0xA1, {"player n2 n2", "mobile+ 0064 0032"}},
        {0xA2, {"player n2 n2", "mobile+ 0064 0032"}},
        {0xA3, {"player n2 n2", "mobile+ 0064 0032"}},
        // Web pages.
        {0xA5, {"s:https://example.invalid/page#"}},
        // Tips and notices of new numbers.
        {0xA6, {"00 n4 c2:Tip_number_#", "01 n4 c2:Notice_number_#"}},
        // Server lists.
        {0xA8, {"00 0001 0000 t32:Shard_# 00 00 7F000001"}},
        {0xA9, {"00 slots 01 00 t31:Town t31:Area"}},
        // Combatants: new mobiles.
        {0xAA, {"mobile+"}},
        // Text queries.
        {0xAB, {"item n2 c2:Question_# 01 00 00000010 c2:Answer"}},
        // Unicode speech of a new mobile, of the player, a label of a new item.
        {0xAE, {"mobile+ @body 00 0034 0003 enu t30:Speaker u:Hello_#",
                "player @body 00 0034 0003 enu t30:Hero u:Me_#",
                "item+ @item 06 0034 0003 enu t30:Label u:Thing_#"}},
        // New mobiles die.
        {0xAF, {"mobile+ item 00000000"}},
        // Dialogs of new ids.
        {0xB0, {"item n4 00000010 00000010 c2:{gumppic_0_0_60}{text_10_10_0_0} 0001 w2:Line_#"}},
        // Chat: the window, a message, a conference, a user, the name dialog.
        {0xB2, {"03ED enu u:Me u:", "0025 enu u:0Someone u:Hello_#",
                "03E8 enu u:Conference_# u:0", "03EE enu u:0User_# u:",
                "03EB enu u: u:"}},
        // Chat text in the open window.
        {0xB3, {"enu 0000 u:Text_#"}, {"B2: 03ED enu u:Me u:"}},
        // Object list placements.
        {0xB4, {"00 n4 0000 0000 0000 0001 @item 0000 0001 0001 0000"}},
        {0xB5, {"00"}},
        // Popup help of new items.
        {0xB7, {"item+ u:Help_#"}},
        // Profiles of new mobiles.
        {0xB8, {"mobile s:Title_# u:Read_only u:Editable_#"}},
        {0xB9, {"n2/2"}},
        {0xBA, {"01 x y"}},
        {0xBB, {"player player"}},
        // Seasons in turn.
        {0xBC, {"n1/4 01"}},
        {0xBD, {"n4"}},
        {0xBE, {"n4"}},
        // Extended commands: walk keys, one walk key, help mail, a dialog
        // closed, a party of a new member, a party message, an invitation,
        // the map number.
        {0xBF, {"0001 n4 n4 n4 n4 n4", "0002 n4", "0003 t32:Name t32:Mail t32:Subject_# t32:Text", "0004 n4 00000000",
                "0006 01 02 player mobile+", "0006 04 player u:Party_#", "0006 07 mobile", "0008 n1/2"}},
        {0xC0, {"00 00000000 00000000 @item x y 00 x y 00 0A 0A 0000 00 00 n4 00000000",
                "03 player player @item x y 00 x y 00 0A 0A 0000 00 00 n4 00000001"}},
        // Numbered texts of a new mobile and of the system.
        {0xC1, {"mobile+ @body 00 0034 0003 0007A120 t30:Speaker l:Argument_#",
                "FFFFFFFF 0000 01 0034 0003 0007A121 t30:System l:"}},
        {0xC2, {"item n4 00000000 00000000 u:"}},
        // Help queue pages of new calls.
        {0xC3, {"00000000 n4 00000001 00000002 mobile p1:Customer_# 0000 p1:Flood_Shard 0000003C 0000 00000020 "
                "00000020 00000000 00000001 00000001 00000000 00000001 01 414243 0002 48004900"}},
        // Highlights of new mobiles.
        {0xC4, {"mobile+ 01"}},
        {0xC6, {""}},
    };
    return rows;
}

const FloodRow* RowFor(uint8_t id)
{
    for (const FloodRow& r : Table())
        if (r.id == id)
            return &r;
    return nullptr;
}

// A row for an id that has none: the first four body bytes count up as a serial.
const FloodRow kDefaultRow{0, {"item"}};

[[noreturn]] void LayoutError(uint8_t id, const std::string& layout, const std::string& why)
{
    std::fprintf(stderr, "flood layout of %s \"%s\": %s\n", PacketIdName(id).c_str(), layout.c_str(), why.c_str());
    std::abort();
}

constexpr uint32_t kMadeItems = 0x40200000, kMadeMobiles = 0x00200000;
constexpr uint32_t kUnknownItems = 0x40800000, kUnknownMobiles = 0x00800000;
constexpr int kCellSpan = 15; // cells are taken from a square this wide round the player
// Made objects are spread over the square the world keeps round the player
// (it lets go of objects farther than 18 cells): 37 x 37 cells taken in a
// stride that visits each once before any twice, so that every block of
// packets lands on cells across the whole square and each cell fills evenly.
constexpr int kKeptSpan = 37;
constexpr int kKeptStride = 523; // shares no factor with 37 * 37

void Put(Bytes& b, uint32_t v, int width)
{
    for (int i = width - 1; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string Text(const std::string& raw, int number)
{
    std::string out;
    for (char c : raw) {
        if (c == '_')
            out += ' ';
        else if (c == '#')
            out += std::to_string(number);
        else
            out += c;
    }
    return out;
}

// A layout's tokens, split once.
const std::vector<std::string>& Tokens(const std::string& layout)
{
    static std::map<std::string, std::vector<std::string>> split;
    auto it = split.find(layout);
    if (it == split.end()) {
        std::vector<std::string> tokens;
        std::istringstream in(layout);
        for (std::string t; in >> t;)
            tokens.push_back(t);
        it = split.emplace(layout, std::move(tokens)).first;
    }
    return it->second;
}

bool IsHex(const std::string& t)
{
    if (t.empty() || t.size() % 2 != 0)
        return false;
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

struct PacketFlood::Made {
    uint32_t first = 0; // the first object made for the packet
};

PacketFlood::PacketFlood(uint8_t id, const FloodWorld& world)
    : m_id(id), m_world(world), m_row(RowFor(id)), m_player(world.player)
{
    if (!m_row)
        m_row = &kDefaultRow;
}

PacketFlood::PacketFlood(const FloodPair& pair, const FloodWorld& world) : PacketFlood(pair.namer, world)
{
    m_pair = &pair;
}

void KeptCell(const FloodWorld& world, int index, int* x, int* y)
{
    const int cell = static_cast<int>(static_cast<long long>(index) * kKeptStride % (kKeptSpan * kKeptSpan));
    *x = world.x - kKeptSpan / 2 + cell % kKeptSpan;
    *y = world.y - kKeptSpan / 2 + cell / kKeptSpan;
}

void PacketFlood::MadeCell(int index, int* x, int* y) const { KeptCell(m_world, index, x, y); }

void PacketFlood::Cell(int index, int* x, int* y) const
{
    *x = m_world.x - kCellSpan / 2 + index % kCellSpan;
    *y = m_world.y - kCellSpan / 2 + (index / kCellSpan) % kCellSpan;
}

std::vector<Bytes> PacketFlood::Prelude()
{
    std::vector<Bytes> out;
    for (const char* p : m_row->prelude) {
        const std::string line = p;
        const size_t colon = line.find(':');
        if (colon != 2 || !IsHex(line.substr(0, 2)))
            LayoutError(m_id, line, "a prelude packet begins with its id and a colon");
        const auto id = static_cast<uint8_t>(std::strtoul(line.substr(0, 2).c_str(), nullptr, 16));
        Made made;
        out.push_back(Build(id, line.substr(colon + 1), &out, &made));
        if (!m_preludeFirst)
            m_preludeFirst = made.first;
    }
    return out;
}

size_t PacketFlood::Next(std::vector<Bytes>* out)
{
    if (m_pair) {
        Made made;
        out->push_back(Build(m_pair->maker, m_pair->makes, out, &made));
        m_previousFirst = made.first;
        out->push_back(Build(m_pair->namer, m_pair->names, out, &made));
        ++m_count;
        return out->back().size();
    }
    const auto& variants = m_row->variants;
    const std::string layout = variants[static_cast<size_t>(m_count) % variants.size()];
    Made made;
    out->push_back(Build(m_id, layout, out, &made));
    m_previousFirst = made.first;
    const Bytes& p = out->back();
    if (m_id == 0x1B && p.size() >= 5)
        m_player = static_cast<uint32_t>(p[1] << 24 | p[2] << 16 | p[3] << 8 | p[4]);
    ++m_count;
    return out->back().size();
}

Bytes PacketFlood::Build(uint8_t id, const std::string& layout, std::vector<Bytes>* out, Made* made)
{
    const int number = m_count + 1;
    int x = 0, y = 0;
    Cell(m_count, &x, &y);
    Bytes body;
    // A new object on the ground round the player, made before the packet.
    auto makeObject = [&](bool mobile, uint16_t art) {
        const uint32_t serial = (mobile ? kMadeMobiles : kMadeItems) + static_cast<uint32_t>(++m_objects);
        int ox = 0, oy = 0;
        MadeCell(m_objects, &ox, &oy);
        ServerPacket p(mobile ? 0x78 : 0x1A);
        if (mobile)
            p.u32(serial).u16(m_world.body).u16(ox).u16(oy).u8(0).u8(4).u16(0).u8(0).u8(1).u32(0);
        else
            p.u32(serial).u16(art).u16(ox).u16(oy).u8(0);
        out->push_back(p.bytes());
        if (!made->first)
            made->first = serial;
        Put(body, serial, 4);
    };
    for (const std::string& t : Tokens(layout)) {
        const size_t colon = t.find(':');
        const std::string head = t.substr(0, colon);
        const std::string text = colon == std::string::npos ? std::string() : Text(t.substr(colon + 1), number);
        if (colon != std::string::npos) {
            if (head == "zeros") {
                body.insert(body.end(), static_cast<size_t>(std::atoi(text.c_str())), 0);
            } else if (head[0] == 't' && head.size() > 1) {
                const size_t width = static_cast<size_t>(std::atoi(head.c_str() + 1));
                for (size_t i = 0; i < width; ++i)
                    body.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
            } else if (head == "s") {
                body.insert(body.end(), text.begin(), text.end());
                body.push_back(0);
            } else if (head == "u" || head == "l" || head == "w2") {
                const bool little = head == "l";
                if (head == "w2")
                    Put(body, static_cast<uint32_t>(text.size()), 2);
                for (char c : text) {
                    body.push_back(little ? static_cast<uint8_t>(c) : 0);
                    body.push_back(little ? 0 : static_cast<uint8_t>(c));
                }
                if (head != "w2")
                    Put(body, 0, 2);
            } else if (head == "c1" || head == "c2") {
                Put(body, static_cast<uint32_t>(text.size() + 1), head == "c1" ? 1 : 2);
                body.insert(body.end(), text.begin(), text.end());
                body.push_back(0);
            } else if (head == "p1" || head == "p2") {
                Put(body, static_cast<uint32_t>(text.size()), head == "p1" ? 1 : 2);
                body.insert(body.end(), text.begin(), text.end());
            } else {
                LayoutError(id, layout, "unknown token " + t);
            }
            continue;
        }
        if (IsHex(t)) {
            for (size_t i = 0; i < t.size(); i += 2)
                body.push_back(static_cast<uint8_t>(std::strtoul(t.substr(i, 2).c_str(), nullptr, 16)));
        } else if (t == "player") {
            Put(body, m_world.player, 4);
        } else if (t == "item" || t == "mobile") {
            Put(body, (t == "item" ? kUnknownItems : kUnknownMobiles) + static_cast<uint32_t>(++m_unknown), 4);
        } else if (t == "item+") {
            makeObject(false, m_world.itemArt);
        } else if (t == "container+") {
            makeObject(false, m_world.containerArt);
        } else if (t == "map+") {
            makeObject(false, m_world.mapArt);
        } else if (t == "corpse+") {
            makeObject(false, m_world.corpseArt);
        } else if (t == "mobile+") {
            makeObject(true, 0);
        } else if (t == "item*" || t == "container*" || t == "mobile*") {
            const uint32_t serial = (t == "mobile*" ? kMadeMobiles : kMadeItems) + static_cast<uint32_t>(++m_objects);
            if (!made->first)
                made->first = serial;
            Put(body, serial, 4);
        } else if (t == "last") {
            Put(body, m_previousFirst, 4);
        } else if (t == "first") {
            Put(body, m_preludeFirst, 4);
        } else if (t[0] == 'n' && (t[1] == '1' || t[1] == '2' || t[1] == '4') && (t.size() == 2 || t[2] == '/')) {
            const int width = t[1] - '0';
            uint32_t value = static_cast<uint32_t>(number);
            if (t.size() > 2) {
                char* end = nullptr;
                const unsigned long modulus = std::strtoul(t.c_str() + 3, &end, 10);
                if (modulus == 0 || (*end && *end != '+'))
                    LayoutError(id, layout, "bad number token " + t);
                value = static_cast<uint32_t>(static_cast<unsigned long>(m_count) % modulus +
                                              (*end == '+' ? std::strtoul(end + 1, nullptr, 10) : 0));
            }
            Put(body, value, width);
        } else if (t == "x" || t == "y") {
            Put(body, static_cast<uint32_t>(t == "x" ? x : y), 2);
        } else if (t == "wx" || t == "wy") {
            int wx = 0, wy = 0;
            MadeCell(m_count, &wx, &wy);
            Put(body, static_cast<uint32_t>(t == "wx" ? wx : wy), 2);
        } else if (t == "@item" || t == "@container" || t == "@map" || t == "@corpse" || t == "@body") {
            const uint16_t art = t == "@item"        ? m_world.itemArt
                                 : t == "@container" ? m_world.containerArt
                                 : t == "@map"       ? m_world.mapArt
                                 : t == "@corpse"    ? m_world.corpseArt
                                                     : m_world.body;
            Put(body, art, 2);
        } else if (t == "slots") {
            for (int slot = 0; slot < 5; ++slot) {
                const std::string name = slot == 0 ? "Hero " + std::to_string(number) : std::string();
                for (size_t i = 0; i < 60; ++i)
                    body.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
            }
        } else if (t == "enu") {
            body.insert(body.end(), {'E', 'N', 'U', 0});
        } else if (t == "addr") {
            Put(body, m_world.serverAddress, 4);
        } else if (t == "port") {
            Put(body, m_world.serverPort, 2);
        } else {
            LayoutError(id, layout, "unknown token " + t);
        }
    }

    Bytes packet{id};
    const int tableLength = PacketLengthTable[id].length;
    if (tableLength == kPacketVariable) {
        const size_t total = 3 + body.size();
        if (total > static_cast<size_t>(kMaxPacketLength))
            LayoutError(id, layout, "longer than a packet");
        Put(packet, static_cast<uint32_t>(total), 2);
        packet.insert(packet.end(), body.begin(), body.end());
        return packet;
    }
    const size_t length = static_cast<size_t>(tableLength);
    if (id == m_id && m_row == &kDefaultRow && body.size() > length - 1)
        body.erase(body.begin(), body.end() - static_cast<std::ptrdiff_t>(length - 1)); // the serial's low bytes
    if (1 + body.size() > length)
        LayoutError(id, layout, "longer than the table's " + std::to_string(length) + " bytes");
    packet.insert(packet.end(), body.begin(), body.end());
    packet.resize(length, 0);
    return packet;
}

namespace {

// What a pair's first packet makes, and what its second names.
enum class Kind { Item, Container, Mobile };

struct Maker {
    uint8_t id;
    Kind kind;
    const char* layout;
};

struct Namer {
    uint8_t id;
    Kind kind;
    const char* layout;
};

// Packets that make an object or a window; "last" in a namer is the object
// (or the object a window shows).
const Maker kMakers[] = {
    {0x1A, Kind::Item, "item* @item wx wy 00"},
    {0x1A, Kind::Container, "container* @container wx wy 00"},
    {0x78, Kind::Mobile, "mobile* @body wx wy 00 04 0000 00 01 00000000"},
    {0x2E, Kind::Item, "item* @item 00 n1/24+1 player 0000"},
    // Windows, each of an object made before it.
    {0x24, Kind::Container, "container+ 003C"},
    {0x24, Kind::Mobile, "mobile+ 000A"},
    {0x88, Kind::Mobile, "mobile+ t60:Stranger_# 00"},
    {0x93, Kind::Item, "item+ 01 01 0010 t60:Title_# t30:Author"},
    {0x8B, Kind::Item, "item+ 0064 c2:Sign_# 0000 s:Second"},
    {0x90, Kind::Item, "map+ 139D 0000 0000 0040 0040 0080 0080"},
    {0x71, Kind::Container, "00 container+ t30:Board_#"},
    {0x11, Kind::Mobile, "mobile+ t30:Stranger_# 0032 0064 00 00"},
};

// Packets that name an object again.
const Namer kNamers[] = {
    {0x1D, Kind::Item, "last"},
    {0x1D, Kind::Mobile, "last"},
    {0x1A, Kind::Item, "last @item wx wy 00"},
    {0x1A, Kind::Container, "last @container wx wy 00"},
    {0x25, Kind::Item, "last @item 00 0001 0010 0010 player 0000"},
    {0x2E, Kind::Item, "last @item 00 n1/24+1 player 0000"},
    {0x24, Kind::Container, "last 003C"},
    {0x3C, Kind::Container, "0001 item @item 00 0001 0010 0010 last 0000"},
    {0x25, Kind::Container, "item @item 00 0001 0010 0010 last 0000"},
    {0x77, Kind::Mobile, "last @body wx wy 00 n1/8 0000 00 01"},
    {0x78, Kind::Mobile, "last @body wx wy 00 04 0000 00 01 00000000"},
    {0x11, Kind::Mobile, "last t30:Stranger_# 0032 0064 00 00"},
    {0x2D, Kind::Mobile, "last 0064 0032 0064 0032 0064 0032"},
    {0xA1, Kind::Mobile, "last 0064 0032"},
    {0x88, Kind::Mobile, "last t60:Stranger_# 00"},
    {0x24, Kind::Mobile, "last 000A"},
    {0x98, Kind::Mobile, "last s:Name_#"},
    {0x6E, Kind::Mobile, "last n2/32 0005 0001 00 00 01"},
    {0xAF, Kind::Mobile, "last item 00000000"},
    {0xAE, Kind::Mobile, "last @body 00 0034 0003 enu t30:Speaker u:Hello_#"},
    {0xC4, Kind::Mobile, "last 01"},
    {0xB8, Kind::Mobile, "last s:Title_# u:Read_only u:Editable_#"},
    {0x93, Kind::Item, "last 01 01 0010 t60:Title_# t30:Author"},
    {0x66, Kind::Item, "last 0001 n2/16+1 0002 s:Line_one s:Line_#"},
    {0x8B, Kind::Item, "last 0064 c2:Sign_# 0000 s:Second"},
    {0xAE, Kind::Item, "last @item 06 0034 0003 enu t30:Label u:Thing_#"},
    {0xB7, Kind::Item, "last u:Help_#"},
    {0x71, Kind::Container, "01 last item+ 00000000 c1:Author c1:Subject_# c1:Today"},
};

} // namespace

std::vector<FloodPair> FloodPairs()
{
    std::vector<FloodPair> pairs;
    for (size_t i = 0; i < std::size(kMakers); ++i) {
        const Maker& m = kMakers[i];
        for (size_t j = 0; j < std::size(kNamers); ++j) {
            const Namer& n = kNamers[j];
            if (m.kind == n.kind || (m.kind == Kind::Container && n.kind == Kind::Item))
                pairs.push_back({m.id, m.layout, n.id, n.layout,
                                 PacketIdName(m.id).substr(2) + "_" + std::to_string(i) + "_" +
                                     PacketIdName(n.id).substr(2) + "_" + std::to_string(j)});
        }
    }
    return pairs;
}

bool FloodRowKnown(uint8_t id) { return RowFor(id) != nullptr; }

std::vector<uint8_t> DispatchedPacketIds()
{
    std::vector<uint8_t> ids;
    for (int id = 0; id < kPacketIdCount; ++id) {
        const auto i = static_cast<uint8_t>(id);
        if (GetPacketHandler(i) || i == 0x33 || i == 0x69 || i == 0x6A || i == 0x73)
            ids.push_back(i);
    }
    return ids;
}

std::string PacketIdName(uint8_t id)
{
    char name[8];
    std::snprintf(name, sizeof name, "0x%02X", id);
    return name;
}

} // namespace kstest
