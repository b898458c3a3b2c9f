// What a hostile server's floods cost the program a person runs: the
// `kestrava` binary in a real window enters the demo world, and the shard's
// game connection then sends one flood, and a second after its last byte an
// acknowledgement of a step never asked for (0x22), which the program
// answers with its resync request.
//   answer_ms: from that acknowledgement, the last packet, to the program's
//     answer (limit 2 s).
//   rss_mb: the most resident memory (VmRSS) the program held, read every
//     20 ms from the flood's first byte to 2 s after the answer (limit
//     415 MB); rss_growth_mb: how much of it the flood added to what the
//     program held in the world before.
//   close_ms: from a close of the window (as a window manager's close button
//     asks) to the end of the process (limit 2 s).
//   report_mb: the size of the program's report file at its end;
//   bound_lines: its lines that say a bound was crossed (core/bounds.h), so
//     that a flood that never reached its bound shows.
//   rest_cpu_percent, quiet_cpu_percent, settled_cpu_percent: the main
//     thread's CPU as a share of one core over the 2 s of rest before the
//     flood, the second between its last byte and the acknowledgement, and
//     the 2 s after the answer, so that work the flood left running shows
//     (a flight that never ends runs until the answer's resync puts the
//     player down again (0x20), which ends the effects).
//   config_writes: the saves of the settings files (ks.cfg, the install's
//     and the character's) seen from the flood's first byte to 2 s after the
//     answer, and config_gap_ms the shortest time between two of them (-1
//     with fewer than two); a save on each packet shows as a gap of about
//     one reading (20 ms).
// A program that holds more than 3 GB, or has not taken the whole flood
// after 2 minutes, is ended, and the run fails with the reason, as it does
// when the program ends by itself.
// BM_Flood/F/R: flood F (its name is the label) on renderer R (0 OpenGL,
// 1 software). Run: build/bench/bench_flood_bench (needs Xvfb).
#include "played_window.h"
#include "process_cpu.h"
#include "support/server_packet.h"
#include "wire/packet.h"

#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using kstest::ServerPacket;
using ksbench::Pause;

constexpr double kAnswerLimitMs = 2000, kRssLimitMb = 415, kCloseLimitMs = 2000;
// Past it the program has not answered at all.
constexpr int kAnswerWaitMs = 20000;
// Past these the program is ended: it would take the machine's memory, or
// it has stopped reading.
constexpr long kRssEndMb = 3072;
constexpr int kSendWaitMs = 120000;

const char* const kRenderers[] = {"opengl", "software"};

constexpr uint32_t kPlayer = demo::DemoShard::kPlayerSerial, kPack = demo::DemoShard::kBackpackSerial;
constexpr uint16_t kCorpseArt = 0x2006;
// The demo install's picture of the whole screen (the main menu's sky).
constexpr uint16_t kScreenPicture = 5500;
constexpr int kMostContentRecords = 3400; // of 19 bytes each in one 0x3C

Bytes Var(uint8_t id, size_t length, uint8_t fill)
{
    Bytes p(length, fill);
    p[0] = id;
    p[1] = static_cast<uint8_t>(length >> 8);
    p[2] = static_cast<uint8_t>(length);
    return p;
}

std::u16string Wide(const std::string& s) { return {s.begin(), s.end()}; }

// A dialog (0xB0) with its text lines.
Bytes Dialog(uint32_t id, const std::string& layout, const std::vector<std::u16string>& lines = {})
{
    ServerPacket p(0xB0);
    p.u32(0).u32(id).u32(0).u32(0).u16(static_cast<uint32_t>(layout.size()));
    p.raw({layout.begin(), layout.end()});
    p.u16(static_cast<uint32_t>(lines.size()));
    for (const std::u16string& line : lines) {
        p.u16(static_cast<uint32_t>(line.size()));
        for (char16_t c : line)
            p.u16(c);
    }
    return p.bytes();
}

// An item (or, by its serial, a mobile) put into a container (0x25).
Bytes InContainer(uint32_t serial, uint16_t art, uint32_t container)
{
    return ServerPacket(0x25).u32(serial).u16(art).u8(0).u16(1).u16(40).u16(40).u32(container).u16(0).bytes();
}

// Container contents (0x3C): `count` items of serials from `first`, the
// i-th in container(i).
Bytes Contents(uint32_t first, int count, uint16_t art, const std::function<uint32_t(int)>& container)
{
    ServerPacket p(0x3C);
    p.u16(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i)
        p.u32(first + static_cast<uint32_t>(i)).u16(art).u8(0).u16(1).u16(20 + i % 100).u16(20 + i % 80).u32(container(i)).u16(0);
    return p.bytes();
}

// A man appearing (0x78) dx cells east of the start, wearing nothing.
Bytes ManBeside(uint32_t serial, int dx)
{
    return ServerPacket(0x78)
        .u32(serial)
        .u16(demo::kHumanBody)
        .u16(static_cast<uint32_t>(demo::kStart.x + dx))
        .u16(static_cast<uint32_t>(demo::kStart.y))
        .u8(0)
        .u8(4)
        .u16(0)
        .u8(0)
        .u8(1)
        .u32(0)
        .bytes();
}

// A corpse of a man on the ground (0x1A) dx cells east of the start.
Bytes CorpseBeside(uint32_t serial, int dx)
{
    return ServerPacket(0x1A)
        .u32(serial | 0x80000000u)
        .u16(kCorpseArt)
        .u16(demo::kHumanBody)
        .u16(static_cast<uint32_t>(demo::kStart.x + dx))
        .u16(static_cast<uint32_t>(demo::kStart.y))
        .u8(0)
        .bytes();
}

// A bulletin board packet (0x71) of a message: its author, subject and time.
ServerPacket& Message(ServerPacket& p, const std::string& subject)
{
    for (const std::string& s : {std::string("Flooder"), subject, std::string("Day 1")})
        p.u8(static_cast<uint32_t>(s.size() + 1)).text(s);
    return p;
}

// A hued effect (0xC0) of the demo world's gem art, from dx cells east of
// the start to the start or to a mobile; one that stays in place lasts 5
// updates.
Bytes HuedEffect(uint8_t kind, uint32_t target, int dx, uint8_t speed, uint32_t hue)
{
    const auto x = static_cast<uint32_t>(demo::kStart.x), y = static_cast<uint32_t>(demo::kStart.y);
    return ServerPacket(0xC0)
        .u8(kind)
        .u32(0)
        .u32(target)
        .u16(demo::kGemArt)
        .u16(x + static_cast<uint32_t>(dx))
        .u16(y)
        .u8(0)
        .u16(x)
        .u16(y)
        .u8(0)
        .u8(speed)
        .u8(5)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u32(hue)
        .u32(0)
        .bytes();
}

// The player put at x on the start's row (0x20).
Bytes PlayerAt(uint32_t x)
{
    return ServerPacket(0x20)
        .u32(kPlayer)
        .u16(demo::kHumanBody)
        .u8(0)
        .u16(0)
        .u8(0)
        .u16(x)
        .u16(static_cast<uint32_t>(demo::kStart.y))
        .u16(0)
        .u8(4)
        .u8(0)
        .bytes();
}

// An item on the ground (0x1A) at cell n of the square of cells the world
// keeps round the start, a stride that fills each cell once before any twice.
Bytes OnTheGround(uint32_t serial, uint16_t art, int n)
{
    constexpr int kSpan = 37, kStride = 523; // the stride shares no factor with 37 * 37
    const int cell = static_cast<int>(static_cast<long long>(n) * kStride % (kSpan * kSpan));
    return ServerPacket(0x1A)
        .u32(serial)
        .u16(art)
        .u16(static_cast<uint32_t>(demo::kStart.x - kSpan / 2 + cell % kSpan))
        .u16(static_cast<uint32_t>(demo::kStart.y - kSpan / 2 + cell / kSpan))
        .u8(0)
        .bytes();
}

// 32 dialogs of 2,000 empty HTML boxes each: a window tree of 64,000 gumps.
std::vector<Bytes> DialogsOfEmptyHtmlBoxes(uint32_t firstId)
{
    std::string boxes;
    for (int i = 0; i < 2000; ++i)
        boxes += "{htmlgump 0 0 10 10 0 0 0}";
    std::vector<Bytes> v;
    for (uint32_t id = 0; id < 32; ++id)
        v.push_back(Dialog(firstId + id, boxes, {u""}));
    return v;
}

struct Flood {
    const char* name;
    std::function<std::vector<Bytes>()> packets;
    // The program runs with a PATH where no browser opener is found.
    bool withoutBrowserOpener = false;
};

const std::vector<Flood>& Floods()
{
    static const std::vector<Flood> floods = {
        // A group that fills the 64 KiB decode buffer to its last byte.
        {"group filling the buffer",
         [] {
             std::vector<Bytes> v = {{0x33, 0x01}, Var(0x3F, 65530, 's')};
             v.insert(v.end(), 8, Bytes{0x29});
             v.push_back({0x33, 0x00});
             return v;
         }},
        {"3000 not-sequencing boxes", [] { return std::vector<Bytes>(3000, Bytes{0x7B, 0x01}); }},
        {"256 dialogs of 2048x2048",
         [] {
             std::vector<Bytes> v;
             for (uint32_t id = 1; id <= 256; ++id)
                 v.push_back(Dialog(0x5D000000 + id, "{gumppic 2048 2048 65535}"));
             return v;
         }},
        {"5 dialogs of 2000 sizeless pictures",
         [] {
             std::string stairs;
             for (int i = 1; i <= 2000; ++i)
                 stairs += "{gumppic 2048 " + std::to_string(i) + " 65535}";
             std::vector<Bytes> v;
             for (uint32_t id = 1; id <= 5; ++id)
                 v.push_back(Dialog(0x5E000000 + id, stairs));
             return v;
         }},
        // Empty container contents: a report line each.
        {"250000 empty contents", [] { return std::vector<Bytes>(250000, Bytes{0x3C, 0x00, 0x03}); }},
        {"2000 hue pickers",
         [] {
             std::vector<Bytes> v;
             for (uint32_t serial = 1; serial <= 2000; ++serial)
                 v.push_back(ServerPacket(0x95).u32(0x40100000 + serial).u16(0).u16(0).bytes());
             return v;
         }},
        {"2000 plain art windows",
         [] { return std::vector<Bytes>(2000, ServerPacket(0x24).u32(0xFFFFFFFF).u16(demo::kCourseMapArt).bytes()); }},
        // A map item beside the player and its course map of the largest
        // picture, for one new item after another.
        {"200 map items with course maps",
         [] {
             std::vector<Bytes> v;
             for (uint32_t n = 1; n <= 200; ++n) {
                 const uint32_t serial = 0x40200000 + n;
                 v.push_back(ServerPacket(0x1A)
                                 .u32(serial)
                                 .u16(demo::kMapArt)
                                 .u16(static_cast<uint32_t>(demo::kStart.x + 1))
                                 .u16(static_cast<uint32_t>(demo::kStart.y))
                                 .u8(0)
                                 .bytes());
                 v.push_back(ServerPacket(0x90)
                                 .u32(serial)
                                 .u16(demo::kCourseMapArt)
                                 .u16(demo::kCourseMap.x1)
                                 .u16(demo::kCourseMap.y1)
                                 .u16(demo::kCourseMap.x2)
                                 .u16(demo::kCourseMap.y2)
                                 .u16(2000)
                                 .u16(2000)
                                 .bytes());
             }
             return v;
         }},
        // Numbered texts of a new block each, which no language file holds.
        {"20000 numbered texts of unknown blocks",
         [] {
             std::vector<Bytes> v;
             for (uint32_t n = 0; n < 20000; ++n)
                 v.push_back(ServerPacket(0xC1)
                                 .u32(0xFFFFFFFF)
                                 .u16(0xFFFF)
                                 .u8(6)
                                 .u16(0x3B2)
                                 .u16(3)
                                 .u32(3000000 + n * 1000)
                                 .field("System", 30)
                                 .u16(0)
                                 .bytes());
             return v;
         }},
        {"3000 web pages without a browser opener",
         [] {
             std::vector<Bytes> v;
             for (int n = 0; n < 3000; ++n)
                 v.push_back(ServerPacket(0xA5).text("http://127.0.0.1/page" + std::to_string(n)).bytes());
             return v;
         },
         true},
        // Gump type 8: a status window.
        {"3000 status windows of the player",
         [] { return std::vector<Bytes>(3000, ServerPacket(0x24).u32(kPlayer).u16(8).bytes()); }},
        {"1000 containers in the backpack opened full-screen",
         [] {
             std::vector<Bytes> v;
             for (uint32_t n = 1; n <= 1000; ++n) {
                 v.push_back(InContainer(0x40300000 + n, demo::kChestArt, kPack));
                 v.push_back(ServerPacket(0x24).u32(0x40300000 + n).u16(kScreenPicture).bytes());
             }
             return v;
         }},
        {"40 dialogs of 2000 texts of one 16000-character line",
         [] {
             std::string texts;
             for (int i = 0; i < 2000; ++i)
                 texts += "{text 0 0 0 0}";
             const std::vector<std::u16string> line{std::u16string(16000, u'W')};
             std::vector<Bytes> v;
             for (uint32_t id = 1; id <= 40; ++id)
                 v.push_back(Dialog(0x5F000000 + id, texts, line));
             return v;
         }},
        // HTML boxes that each name one line of empty tags: a box keeps a
        // run for every tag.
        {"24 dialogs of 2000 HTML boxes of 512 empty tags",
         [] {
             std::string boxes;
             for (int i = 0; i < 2000; ++i)
                 boxes += "{htmlgump 0 0 20 20 0 0 0}";
             std::u16string tags;
             for (int i = 0; i < 512; ++i)
                 tags += u"<>";
             const std::vector<std::u16string> line{tags};
             std::vector<Bytes> v;
             for (uint32_t id = 1; id <= 24; ++id)
                 v.push_back(Dialog(0x5F100000 + id, boxes, line));
             return v;
         }},
        // Mobiles made in the backpack, each shown in a paperdoll.
        {"3000 paperdolls of mobiles in a container",
         [] {
             std::vector<Bytes> v;
             for (uint32_t n = 1; n <= 3000; ++n) {
                 v.push_back(InContainer(0x00200000 + n, demo::kHumanBody, kPack));
                 v.push_back(ServerPacket(0x88).u32(0x00200000 + n).field("Doll " + std::to_string(n), 60).u8(0).bytes());
             }
             return v;
         }},
        // Party lists of 20 members, each of mobiles that just appeared.
        {"150 party lists of 20 new mobiles",
         [] {
             std::vector<Bytes> v;
             for (uint32_t list = 0; list < 150; ++list) {
                 ServerPacket members(0xBF);
                 members.u16(6).u8(1).u8(20);
                 for (uint32_t k = 0; k < 20; ++k) {
                     const uint32_t serial = 0x00300000 + list * 20 + k;
                     v.push_back(ManBeside(serial, 2 + static_cast<int>(k % 4)));
                     members.u32(serial);
                 }
                 v.push_back(members.bytes());
             }
             return v;
         }},
        // One item in the backpack open as a book, and message windows of it.
        {"3000 board messages of an item open as a book",
         [] {
             constexpr uint32_t item = 0x40400001;
             std::vector<Bytes> v = {InContainer(item, demo::kGemArt, kPack),
                                     ServerPacket(0x93).u32(item).u8(1).u8(0).u16(1).field("Book", 60).field("Flooder", 30).bytes()};
             for (int n = 0; n < 3000; ++n) {
                 ServerPacket p(0x71);
                 p.u8(2).u32(0x40400002).u32(item);
                 Message(p, "Message " + std::to_string(n)).u16(0).u16(0).u8(0).u8(1).u8(5).text("Body");
                 v.push_back(p.bytes());
             }
             return v;
         }},
        // Corpses in corpses, the outermost on the ground: its deletion
        // releases them all.
        {"100000 corpses nested, then the outermost deleted",
         [] {
             constexpr uint32_t outer = 0x40500000;
             constexpr int depth = 100000;
             std::vector<Bytes> v = {CorpseBeside(outer, 1)};
             for (int from = 1; from <= depth; from += kMostContentRecords) {
                 const int n = std::min(kMostContentRecords, depth - from + 1);
                 v.push_back(Contents(outer + static_cast<uint32_t>(from), n, kCorpseArt,
                                      [from](int i) { return outer + static_cast<uint32_t>(from + i - 1); }));
             }
             v.push_back(ServerPacket(0x1D).u32(outer).bytes());
             return v;
         }},
        {"3000 player places past x 32767",
         [] {
             std::vector<Bytes> v;
             for (uint32_t n = 0; n < 3000; ++n)
                 v.push_back(PlayerAt(32768 + n * 8));
             return v;
         }},
        // 40 chests in the backpack, and each one's contents of 3400 apples.
        {"136000 items in 40 contents",
         [] {
             std::vector<Bytes> v;
             for (uint32_t k = 0; k < 40; ++k)
                 v.push_back(InContainer(0x40600000 + k, demo::kChestArt, kPack));
             for (uint32_t k = 0; k < 40; ++k)
                 v.push_back(Contents(0x40700000 + k * kMostContentRecords, kMostContentRecords, demo::kAppleArt,
                                      [k](int) { return 0x40600000 + k; }));
             return v;
         }},
        // The server's one mobile shown again and dying again, each time
        // with a corpse of a new serial, which never comes.
        {"3000 deaths of one mobile with new corpses",
         [] {
             constexpr uint32_t dying = 0x00400001;
             std::vector<Bytes> v;
             for (uint32_t n = 1; n <= 3000; ++n) {
                 v.push_back(ManBeside(dying, 2));
                 v.push_back(ServerPacket(0xAF).u32(dying).u32(0x40800000 + n).u32(0).bytes());
             }
             return v;
         }},
        // Chat command 1005 opens the chat window, 1000 adds a conference.
        {"100000 chat conferences",
         [] {
             const Bytes language{'E', 'N', 'U', 0};
             std::vector<Bytes> v = {ServerPacket(0xB2).u16(1005).raw(language).unicode(u"Aldric").unicode(u"").bytes()};
             for (int n = 0; n < 100000; ++n)
                 v.push_back(ServerPacket(0xB2)
                                 .u16(1000)
                                 .raw(language)
                                 .unicode(Wide("Conference " + std::to_string(n)))
                                 .unicode(u"0")
                                 .bytes());
             return v;
         }},
        // Notices of rising numbers: each one is new and saved.
        {"3000 notices",
         [] {
             std::vector<Bytes> v;
             for (uint32_t n = 1; n <= 3000; ++n) {
                 const std::string text = "Notice " + std::to_string(n);
                 v.push_back(ServerPacket(0xA6)
                                 .u8(1)
                                 .u32(100000 + n)
                                 .u16(static_cast<uint32_t>(text.size()))
                                 .raw({text.begin(), text.end()})
                                 .bytes());
             }
             return v;
         }},
        // A board in the backpack, open, and a thread of messages on it,
        // each a reply to the one before.
        {"3000 reply lines on one board",
         [] {
             constexpr uint32_t board = 0x40900000;
             std::vector<Bytes> v = {InContainer(board, demo::kChestArt, kPack),
                                     ServerPacket(0x71).u8(0).u32(board).field("Board", 30).bytes()};
             for (uint32_t n = 1; n <= 3000; ++n) {
                 v.push_back(InContainer(board + n, demo::kGemArt, board));
                 ServerPacket line(0x71);
                 line.u8(1).u32(board).u32(board + n).u32(n > 1 ? board + n - 1 : 0);
                 v.push_back(Message(line, "Re: " + std::to_string(n)).bytes());
             }
             return v;
         }},
        // Help-queue pages whose caller's text is 32000 characters that no
        // font has: each breaks a line like a space, before the rest of the run.
        {"16 help-queue pages of 32000 characters without a glyph",
         [] {
             Bytes text;
             for (int i = 0; i < 32000; ++i) {
                 const char16_t c = u'\uE000';
                 text.push_back(static_cast<uint8_t>(c & 0xFF)); // the client's own byte order
                 text.push_back(static_cast<uint8_t>(c >> 8));
             }
             std::vector<Bytes> v;
             for (uint32_t n = 1; n <= 16; ++n) {
                 ServerPacket page(0xC3);
                 page.u32(0).u32(n).u32(0).u32(0).u32(0xFFFFFFFF).u8(3).raw({'A', 'n', 'n'}).u16(0);
                 page.u8(4).raw({'D', 'e', 'm', 'o'}).u32(60).u16(0).u32(1500).u32(1600).u32(0);
                 page.u32(1).u32(1).u32(0).u32(1).u8(1).raw({'E', 'N', 'U'}).u16(32000).raw(text);
                 v.push_back(page.bytes());
             }
             return v;
         }},
        // 60,000 items on the ground, then death screens, each of which
        // takes the bubbles of the objects in the world.
        {"200000 death screens over 60000 items on the ground",
         [] {
             std::vector<Bytes> v;
             for (int n = 0; n < 60000; ++n)
                 v.push_back(OnTheGround(0x40A00000 + static_cast<uint32_t>(n), demo::kGemArt, n));
             v.insert(v.end(), 200000, Bytes{0x2C, 0x00});
             return v;
         }},
        // The player put back and forth across the edge of a block of the
        // statics window: each place loads and releases a column of blocks.
        {"3000 places of the player across a statics block edge over 60000 items on the ground",
         [] {
             std::vector<Bytes> v;
             for (int n = 0; n < 60000; ++n)
                 v.push_back(OnTheGround(0x40C00000 + static_cast<uint32_t>(n), demo::kGemArt, n));
             for (uint32_t n = 0; n < 3000; ++n) // 18 cells west of these: blocks 1 and 2
                 v.push_back(PlayerAt(static_cast<uint32_t>(demo::kStart.x + 1) + n % 2));
             return v;
         }},
        // Each stat bar looks for the player's status window, which lies
        // below the dialogs.
        {"20000 stat bars of the player under 32 dialogs of 2000 HTML boxes",
         [] {
             std::vector<Bytes> v = {ServerPacket(0x24).u32(kPlayer).u16(8).bytes()};
             const std::vector<Bytes> dialogs = DialogsOfEmptyHtmlBoxes(0x5C000000);
             v.insert(v.end(), dialogs.begin(), dialogs.end());
             for (uint32_t n = 0; n < 20000; ++n)
                 v.push_back(ServerPacket(0xA1).u32(kPlayer).u16(100).u16(n % 100).bytes());
             return v;
         }},
        // Two open bags in the backpack and the same 3448 items put into one
        // and then the other: each item leaves the other bag's window.
        {"3448 items moved 10 times between two open bags under 32 dialogs of 2000 HTML boxes",
         [] {
             constexpr uint32_t bags[2] = {0x40B00001, 0x40B00002};
             constexpr int kItems = 3448; // 19 bytes each: the largest 0x3C
             std::vector<Bytes> v;
             for (uint32_t bag : bags) {
                 v.push_back(InContainer(bag, demo::kChestArt, kPack));
                 v.push_back(ServerPacket(0x24).u32(bag).u16(demo::kChestGump).bytes());
             }
             const std::vector<Bytes> dialogs = DialogsOfEmptyHtmlBoxes(0x5B000000);
             v.insert(v.end(), dialogs.begin(), dialogs.end());
             for (int n = 0; n < 10; ++n)
                 v.push_back(Contents(0x40B10000, kItems, demo::kAppleArt, [bag = bags[n % 2]](int) { return bag; }));
             return v;
         }},
        // An effect of the highest hue bit at the start, and flights to the
        // player of the two speeds whose step overflows a byte.
        {"1000 effects of hue 0x80000000 and 2000 flights of speeds 125 and 253",
         [] {
             std::vector<Bytes> v;
             for (int n = 0; n < 1000; ++n) {
                 v.push_back(HuedEffect(2, 0, 0, 10, 0x80000000u));
                 v.push_back(HuedEffect(0, kPlayer, 5, 125, 0));
                 v.push_back(HuedEffect(0, kPlayer, 5, 253, 0));
             }
             return v;
         }},
    };
    return floods;
}

// A packet whose size is not the one the length table gives its id.
std::string MisfitPacket(const std::vector<Bytes>& packets)
{
    for (const Bytes& p : packets) {
        const int length = PacketLengthTable[p[0]].length;
        if (length > 0 && p.size() != static_cast<size_t>(length)) {
            char line[96];
            std::snprintf(line, sizeof line, "a flood packet 0x%02X of %zu bytes, not %d", p[0], p.size(), length);
            return line;
        }
    }
    return {};
}

long ResidentKb(pid_t pid)
{
    const std::string status = ksbench::FileText("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

// The settings files a save writes (the install's ks.cfg and the
// characters' copies under Desktop/), each with the time it was last
// written: a save puts a new file in its place.
std::map<std::filesystem::path, std::filesystem::file_time_type> ConfigFiles(const std::filesystem::path& install)
{
    std::map<std::filesystem::path, std::filesystem::file_time_type> files;
    std::error_code ec;
    if (const auto t = std::filesystem::last_write_time(install / "ks.cfg", ec); !ec)
        files[install / "ks.cfg"] = t;
    for (auto it = std::filesystem::recursive_directory_iterator(install / "Desktop", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == "ks.cfg")
            if (const auto t = std::filesystem::last_write_time(it->path(), ec); !ec)
                files[it->path()] = t;
    return files;
}

// The program's resync requests (0x22) the shard has got.
size_t Answers(kstest::WindowPlay& play)
{
    size_t n = 0;
    play.WaitForShard(
        [&n](const demo::DemoShard& s) {
            n = static_cast<size_t>(std::count_if(s.received().begin(), s.received().end(),
                                                  [](const Bytes& p) { return !p.empty() && p[0] == 0x22; }));
            return true;
        },
        0);
    return n;
}

// Sends the acknowledgement and waits for the answer: its time in ms, or -1.
double AnswerMs(kstest::WindowPlay& play)
{
    const size_t before = Answers(play);
    const auto t0 = Clock::now();
    bool sent = false;
    play.WithShard([&sent](demo::DemoShard& s) { sent = s.SendAsIs({{0x22, 0xEE, 0x01}}); });
    if (!sent)
        return -1;
    while (Clock::now() - t0 < std::chrono::milliseconds(kAnswerWaitMs)) {
        if (Answers(play) > before)
            return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// The program's report stays in the build folder for a look afterwards
// (flood-reports/F-R.log), however the run ended.
struct KeptReport {
    const ksbench::Played& played;
    std::string name;
    ~KeptReport()
    {
        if (!played.play)
            return;
        const std::filesystem::path kept = std::filesystem::path(KS_BINARY_DIR) / "flood-reports";
        std::error_code ec;
        std::filesystem::create_directories(kept, ec);
        std::filesystem::copy_file(played.play->ReportFile(), kept / name,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
};

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void BM_Flood(benchmark::State& state)
{
    const Flood& flood = Floods()[static_cast<size_t>(state.range(0))];
    const std::string renderer = kRenderers[state.range(1)];
    state.SetLabel(std::string(flood.name) + ", " + renderer);
    const std::vector<Bytes> packets = flood.packets();
    if (const std::string misfit = MisfitPacket(packets); !misfit.empty())
        return state.SkipWithError(misfit.c_str());
    double answerMs = -1, closeMs = -1, growthMb = 0, rssMb = 0, reportMb = 0, inWorldMb = 0, beforeMs = -1,
           boundLines = 0, configWrites = 0, configGapMs = -1, restCpuPercent = 0, quietCpuPercent = 0,
           settledCpuPercent = 0;
    for (auto _ : state) {
        ksbench::Played p;
        const KeptReport kept{p, std::to_string(state.range(0)) + "-" + renderer + ".log"};
        std::vector<std::string> env;
        if (flood.withoutBrowserOpener) {
            // The given PATH comes before the one the player passes on, so
            // the program's lookups find it first.
            const std::string empty = p.dir.file("no-programs");
            std::filesystem::create_directories(empty);
            env.push_back("PATH=" + empty);
        }
        std::string why;
        if (!p.Start(renderer, &why, 900, env) || !p.EnterTheWorld(&why))
            return state.SkipWithError(why.c_str());
        kstest::WindowPlay& play = *p.play;
        const pid_t pid = play.pid();
        // The install lies beside the run folder that holds the report.
        const std::filesystem::path install =
            std::filesystem::path(play.ReportFile()).parent_path().parent_path() / "install";
        p.play->hands().MoveTo(600, 440); // the pointer rests where nothing is
        beforeMs = AnswerMs(play);
        if (beforeMs < 0)
            return state.SkipWithError("the program does not answer before the flood");
        const auto rest0 = Clock::now();
        const double restCpu0 = ksbench::MainThreadCpuSeconds(pid);
        Pause(2000);
        restCpuPercent = 100 * (ksbench::MainThreadCpuSeconds(pid) - restCpu0) / (MsSince(rest0) / 1000);
        const long baseKb = ResidentKb(pid);
        inWorldMb = static_cast<double>(baseKb) / 1024.0;

        // The flood in parts of about 64 KB, from a thread of its own, while
        // the memory and the settings files are read.
        std::atomic<bool> sending{true}, sentAll{true};
        std::thread sender([&] {
            size_t from = 0;
            while (from < packets.size()) {
                size_t to = from, bytes = 0;
                while (to < packets.size() && (to == from || bytes + packets[to].size() <= 65536))
                    bytes += packets[to++].size();
                std::vector<Bytes> part(packets.begin() + static_cast<long>(from), packets.begin() + static_cast<long>(to));
                bool ok = false;
                play.WithShard([&](demo::DemoShard& s) { ok = s.SendAsIs(part); });
                if (!ok) {
                    sentAll = false;
                    break;
                }
                from = to;
            }
            sending = false;
        });
        long peakKb = baseKb;
        std::string ended; // why the benchmark ended the program
        auto config = ConfigFiles(install);
        std::vector<Clock::time_point> saves;
        auto sample = [&] {
            const long kb = ResidentKb(pid);
            peakKb = std::max(peakKb, kb);
            if (kb > kRssEndMb * 1024 && ended.empty()) {
                ended = "the program held more than " + std::to_string(kRssEndMb) + " MB and was ended";
                ::kill(pid, SIGKILL);
            }
            auto now = ConfigFiles(install);
            for (const auto& [path, time] : now)
                if (auto was = config.find(path); was == config.end() || was->second != time)
                    saves.push_back(Clock::now());
            config = std::move(now);
        };
        const auto s0 = Clock::now();
        while (sending) {
            sample();
            if (MsSince(s0) > kSendWaitMs && ended.empty()) {
                ended = "the program had not taken the flood after " + std::to_string(kSendWaitMs / 1000) +
                        " s and was ended";
                ::kill(pid, SIGKILL);
            }
            Pause(20);
        }
        sender.join();
        auto fail = [&](const std::string& when) {
            const int code = play.WaitForExit(ended.empty() ? 0 : 5000);
            if (ended.empty() && code >= 0)
                ended = "the program ended " + when + " (" +
                        (code > 128 ? "signal " + std::to_string(code - 128) : "exit code " + std::to_string(code)) + ")";
            return !ended.empty();
        };
        if (fail("during the flood") || !sentAll)
            return state.SkipWithError(ended.empty() ? "the flood could not be sent" : ended.c_str());
        const auto quiet0 = Clock::now();
        const double quietCpu0 = ksbench::MainThreadCpuSeconds(pid);
        for (int i = 0; i < 50; ++i) {
            sample();
            Pause(20);
        }
        quietCpuPercent = 100 * (ksbench::MainThreadCpuSeconds(pid) - quietCpu0) / (MsSince(quiet0) / 1000);
        std::atomic<bool> answering{true};
        std::thread answer([&] {
            answerMs = AnswerMs(play);
            answering = false;
        });
        while (answering) {
            sample();
            Pause(20);
        }
        answer.join();
        const auto settle0 = Clock::now();
        const double settleCpu0 = ksbench::MainThreadCpuSeconds(pid);
        for (int i = 0; i < 100; ++i) {
            sample();
            Pause(20);
        }
        settledCpuPercent = 100 * (ksbench::MainThreadCpuSeconds(pid) - settleCpu0) / (MsSince(settle0) / 1000);
        if (fail("after the flood"))
            return state.SkipWithError(ended.c_str());
        growthMb = static_cast<double>(peakKb - baseKb) / 1024.0;
        rssMb = static_cast<double>(peakKb) / 1024.0;
        configWrites = static_cast<double>(saves.size());
        configGapMs = -1;
        for (size_t i = 1; i < saves.size(); ++i) {
            const double gap = std::chrono::duration<double, std::milli>(saves[i] - saves[i - 1]).count();
            configGapMs = configGapMs < 0 ? gap : std::min(configGapMs, gap);
        }

        const auto c0 = Clock::now();
        play.hands().CloseWindow();
        if (play.WaitForExit(20000) >= 0)
            closeMs = MsSince(c0);
        std::error_code ec;
        reportMb = static_cast<double>(std::filesystem::file_size(play.ReportFile(), ec)) / (1024.0 * 1024.0);
        boundLines = 0;
        for (const std::string& w : play.ReportWarnings())
            boundLines += w.find(": more than ") != std::string::npos ? 1 : 0;
        state.SetIterationTime(1);
    }
    state.counters["in_world_mb"] = inWorldMb;
    state.counters["answer_before_ms"] = beforeMs;
    state.counters["answer_ms"] = answerMs < 0 ? kAnswerWaitMs : answerMs;
    state.counters["rss_mb"] = rssMb;
    state.counters["rss_growth_mb"] = growthMb;
    state.counters["close_ms"] = closeMs < 0 ? 20000 : closeMs;
    state.counters["report_mb"] = reportMb;
    state.counters["bound_lines"] = boundLines;
    state.counters["rest_cpu_percent"] = restCpuPercent;
    state.counters["quiet_cpu_percent"] = quietCpuPercent;
    state.counters["settled_cpu_percent"] = settledCpuPercent;
    state.counters["config_writes"] = configWrites;
    state.counters["config_gap_ms"] = configGapMs;
    state.counters["answer_x_limit"] = (answerMs < 0 ? kAnswerWaitMs : answerMs) / kAnswerLimitMs;
    state.counters["rss_x_limit"] = rssMb / kRssLimitMb;
    state.counters["close_x_limit"] = (closeMs < 0 ? 20000 : closeMs) / kCloseLimitMs;
}

void FloodArgs(benchmark::internal::Benchmark* b)
{
    for (int r = 0; r < 2; ++r)
        for (int f = 0; f < static_cast<int>(Floods().size()); ++f)
            b->Args({f, r});
}
BENCHMARK(BM_Flood)->Apply(FloodArgs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
