// Plays whole sessions: every packet handler the program registers (by its
// own start-up call), the player's hand and the passing of time, in a world
// the program's own handlers build at the start of every input: the player
// with a backpack (a bag and a coin in it) and a lantern, two mobiles (one
// wearing a backpack), two containers on the ground with an item each, a
// corpse with an item, a multi, a trade with its two sides, a vendor wearing
// its stock (a bag with a coin in it, and an item for resale) with its prices
// and its shop open, a party of the player and the first mobile, the windows
// of the containers, the player's paperdoll, status bars, speech bubbles (one
// from an item in an open container) and effects.
// Each input is a run of {selector, length byte (variable ids), body bytes}:
// a selector that is a registered id is that id; any other picks, modulo,
// one of the registered ids, the player's hand {kind, x, y} (see
// fuzz_hands.h) or a tick {milliseconds / 8} of the frame update.
// Every serial field of a packet is drawn from a pool of the fixture's
// serials and a few free ones, so that packets of different families meet
// the same objects: a field already naming a pool serial stays (so seeds
// read as the bytes a server sends), 0 stays, and any other value names
// pool[(first byte & 0x7F) % (pool size * 4 / 3)], a value past the pool
// keeping the field as sent (a quarter of them: serials of every kind still
// come).
// A few packets are kept from leaving the fixture's ground, as in the other
// targets: positions the player is sent to fold into the home span, the
// season stays, a relay names no address (nothing is dialled), the login
// family's packets play once an input and only in an input that starts with
// 0xE0 or more, a sequence packet plays a few times an input, and a game
// error never ends the process. In an input that starts with 0xF0 or more
// the login confirm comes on a second shard's connection, chosen from the
// shard menu: it switches the world to that shard, and the input goes on on
// the run's connection.
#include "app/winmain.h"
#include "core/app.h"
#include "gumps/gumpmgr.h"
#include "net/charlist.h"
#include "wire/clientsock.h"
#include "net/mobpackets.h"
#include "net/target.h"
#include "os/clock.h"
#include "render/preview.h"
#include "windows/party.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/placement.h"
#include "world/season.h"
#include "world/walk.h"

#include "support/fuzz_coverage.h"
#include "support/fuzz_hands.h"
#include "support/fuzz_login.h"
#include "support/fuzz_packets.h"
#include "support/fuzz_world.h"
#include "support/server_packet.h"

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using ksfuzz::kFuzzPlayer;
using kstest::ServerPacket;

// The fixture's objects.
constexpr uint32_t kPack = 0x40000A01, kLamp = 0x40000A02, kPackBag = 0x40000A03, kPackCoin = 0x40000A04;
constexpr uint32_t kHuman = 0x00000B01, kHumanPack = 0x40000B02, kAnimal = 0x00000B03;
constexpr uint32_t kCorpse = 0x40000C01, kCorpseItem = 0x40000C02;
constexpr uint32_t kBag = 0x40000D01, kGroundPack = 0x40000D02, kBagCoin = 0x40000D03, kPackCrate = 0x40000D04;
constexpr uint32_t kMulti = 0x40000E01;
constexpr uint32_t kOwnSide = 0x40000F01, kPartnerSide = 0x40000F02, kOwnOffer = 0x40000F03,
                   kPartnerOffer = 0x40000F04;
constexpr uint32_t kVendor = 0x00000B04, kStock = 0x40000B05, kResale = 0x40000B06, kStockBag = 0x40000B07,
                   kStockBagCoin = 0x40000B08, kResaleItem = 0x40000B09;

constexpr uint32_t kPool[] = {
    kFuzzPlayer, kPack, kLamp, kPackBag, kPackCoin, kHuman, kHumanPack, kAnimal, kCorpse,
    kCorpseItem, kBag, kGroundPack, kBagCoin, kPackCrate, kMulti, kOwnSide, kPartnerSide, kOwnOffer, kPartnerOffer,
    kVendor, kStock, kResale, kStockBag, kStockBagCoin, kResaleItem,
    // Free serials: the runs name these.
    0x00000777, 0x00000778, 0x00000779, 0x40000771, 0x40000772, 0x40000781, 0x40000782, 0x40000783, 0x40000784,
};
constexpr size_t kPoolSize = std::size(kPool);

constexpr int kContainerArt = 60;    // a container window's art
constexpr int kStatusWindow = 8;     // CGumpManager::OpenGump's status window
constexpr int kShopWindow = 48;      // and its shop
constexpr int kPackLayer = 21, kStockLayer = 26, kResaleLayer = 27;

uint32_t Long(const std::vector<uint8_t>& p, size_t at)
{
    return static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
           static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3];
}

uint16_t Short(const std::vector<uint8_t>& p, size_t at) { return static_cast<uint16_t>(p[at] << 8 | p[at + 1]); }

// Draws the serial field at p[at] from the pool (see the top of the file);
// keepTop keeps the field's top bit (a flag of the packet). False when the
// field does not fit.
bool PoolSerial(std::vector<uint8_t>& p, size_t at, bool keepTop = false)
{
    if (at + 4 > p.size())
        return false;
    const uint32_t raw = Long(p, at);
    const uint32_t value = raw & 0x7FFFFFFF;
    if (value == 0)
        return true;
    for (uint32_t s : kPool)
        if (s == value)
            return true;
    const size_t pick = (p[at] & 0x7F) % (kPoolSize + kPoolSize / 3);
    if (pick >= kPoolSize)
        return true;
    const uint32_t v = kPool[pick] | (keepTop ? raw & 0x80000000 : 0);
    for (int k = 0; k < 4; ++k)
        p[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    return true;
}

// The serial fields of each packet, as offsets into its body (after the id
// and a variable id's length).
void PoolSerials(std::vector<uint8_t>& p)
{
    const size_t h = PacketIdVariable(p[0]) ? 3 : 1;
    auto at = [&](std::initializer_list<size_t> offsets) {
        for (size_t o : offsets)
            PoolSerial(p, h + o);
    };
    switch (p[0]) {
    case 0x1A: PoolSerial(p, h, true); break;
    case 0x11: case 0x1B: case 0x1C: case 0x1D: case 0x20: case 0x24: case 0x2D: case 0x3B: case 0x4E: case 0x56:
    case 0x66: case 0x6E: case 0x74: case 0x77: case 0x7C: case 0x88: case 0x8B: case 0x90: case 0x93:
    case 0x95: case 0x98: case 0x9A: case 0xA1: case 0xA2: case 0xA3: case 0xAA: case 0xAB: case 0xAE:
    case 0xB0: case 0xB7: case 0xB8: case 0xC1: case 0xC2: case 0xC4:
        at({0});
        break;
    case 0x15: case 0x39: case 0xAF: at({0, 4}); break;
    case 0x23: at({7, 16}); break;
    case 0x25: at({0, 13}); break;
    case 0x2E: at({0, 8}); break;
    case 0x2F: at({5}); break;
    case 0x6F: // the partner, and for an opening trade its two sides (else two accept flags)
        at({1});
        if (p.size() > h && p[h] == 0)
            at({5, 9});
        break;
    case 0x70: case 0xC0: at({1, 5}); break;
    case 0x71: at({1, 5}); break;
    case 0x3C: // {count, records of 19 bytes: serial at 0, container at 13}
        for (size_t r = h + 2; r + 19 <= p.size(); r += 19)
            PoolSerial(p, r), PoolSerial(p, r + 13);
        break;
    case 0x78: // the mobile, then {serial (0 ends), art (top bit: a hue follows), layer}
        at({0});
        for (size_t r = h + 16; PoolSerial(p, r) && Long(p, r) != 0 && r + 6 < p.size();)
            r += (Short(p, r + 4) & 0x8000) ? 9 : 7;
        break;
    case 0x89: // the corpse, then {layer (0 ends), item}
        at({0});
        for (size_t r = h + 4; r < p.size() && p[r] != 0 && PoolSerial(p, r + 1); r += 5) {
        }
        break;
    case 0x9E: // the vendor, a count, then {serial, art, hue, amount, price, name length, name}
        at({0});
        for (size_t r = h + 6; PoolSerial(p, r) && r + 14 <= p.size();)
            r += 14 + Short(p, r + 12);
        break;
    case 0xBF: // the party's sub-command: {action, count or a serial, serials}
        if (p.size() >= h + 3 && Short(p, h) == 6) {
            const uint8_t action = p[h + 2];
            if (action == 1 || action == 2) // {count, serials}, {count, the one removed, serials}
                for (size_t r = h + 4; PoolSerial(p, r); r += 4) {
                }
            else
                PoolSerial(p, h + 3);
        }
        break;
    default: break;
    }
}

ServerPacket WorldItem(uint32_t serial, int art, int amount, int x, int y)
{
    ServerPacket p(0x1A);
    p.u32(serial | 0x80000000).u16(art).u16(amount).u16(x).u16(y).u8(0);
    return p;
}

ServerPacket ContainerItem(uint32_t serial, int art, int amount, uint32_t container)
{
    ServerPacket p(0x25);
    p.u32(serial).u16(art).u8(0).u16(amount).u16(10).u16(10).u32(container).u16(0);
    return p;
}

ServerPacket Equip(uint32_t item, int art, int layer, uint32_t mobile)
{
    ServerPacket p(0x2E);
    p.u32(item).u16(art).u8(0).u8(layer).u32(mobile).u16(0);
    return p;
}

ServerPacket Mobile(uint32_t serial, int body, int x, int y, std::vector<std::pair<uint32_t, int>> worn = {})
{
    ServerPacket p(0x78);
    p.u32(serial).u16(body).u16(x).u16(y).u8(0).u8(2).u16(0).u8(0).u8(1);
    for (const auto& [item, layer] : worn)
        p.u32(item).u16(ksfuzz::kPackArt).u8(layer);
    p.u32(0);
    return p;
}

ServerPacket Speech(uint32_t serial, const std::string& name, const std::string& text)
{
    ServerPacket p(0x1C);
    p.u32(serial).u16(0).u8(0).u16(0x3B2).u16(3).field(name, 30).text(text);
    return p;
}

ServerPacket OpenContainer(uint32_t serial)
{
    ServerPacket p(0x24);
    p.u32(serial).u16(kContainerArt);
    return p;
}

ServerPacket Effect(uint8_t kind, uint32_t source, uint32_t target, int art)
{
    ServerPacket p(0x70);
    p.u8(kind).u32(source).u32(target).u16(art).u16(20).u16(20).u8(0).u16(21).u16(20).u8(0);
    p.u8(5).u8(20).u8(0).u8(0).u8(0).u8(0);
    return p;
}

// The packets that build the fixture, in order.
std::vector<std::vector<uint8_t>> FixturePackets()
{
    using namespace ksfuzz;
    std::vector<ServerPacket> p;
    p.push_back(Equip(kPack, kPackArt, kPackLayer, kFuzzPlayer));
    p.push_back(Equip(kLamp, kLampArt, 1, kFuzzPlayer));
    p.push_back(ContainerItem(kPackBag, kBagArt, 1, kPack));
    p.push_back(ContainerItem(kPackCoin, kCoinArt, 12, kPackBag));
    p.push_back(Mobile(kHuman, kHumanBody, 21, 20, {{kHumanPack, kPackLayer}}));
    p.push_back(Mobile(kAnimal, kAnimalBody, 19, 21));
    p.push_back(WorldItem(kBag, kBagArt, 1, 21, 21));
    p.push_back(WorldItem(kGroundPack, kPackArt, 1, 20, 21));
    p.push_back(ContainerItem(kBagCoin, kCoinArt, 5, kBag));
    p.push_back(ContainerItem(kPackCrate, kCrateArt, 1, kGroundPack));
    p.push_back(WorldItem(kCorpse, kCorpseArt, kHumanBody, 22, 21));
    p.push_back(ContainerItem(kCorpseItem, kCrateArt, 1, kCorpse));
    {
        ServerPacket c(0x89);
        c.u32(kCorpse).u8(1).u32(kCorpseItem).u8(0);
        p.push_back(c);
    }
    p.push_back(WorldItem(kMulti, kMultiArt, 1, 24, 24));
    // The trade: its sides are containers on the ground, each with an offer.
    p.push_back(WorldItem(kOwnSide, kPackArt, 1, 19, 19));
    p.push_back(WorldItem(kPartnerSide, kPackArt, 1, 19, 20));
    p.push_back(ContainerItem(kOwnOffer, kCoinArt, 3, kOwnSide));
    p.push_back(ContainerItem(kPartnerOffer, kCrateArt, 1, kPartnerSide));
    {
        ServerPacket t(0x6F);
        t.u8(0).u32(kHuman).u32(kOwnSide).u32(kPartnerSide).u8(1).text("partner");
        p.push_back(t);
    }
    // A vendor wearing its stock, the stock's prices and its shop.
    p.push_back(Mobile(kVendor, kHumanBody, 21, 19, {{kStock, kStockLayer}, {kResale, kResaleLayer}}));
    p.push_back(ContainerItem(kStockBag, kBagArt, 1, kStock));
    p.push_back(ContainerItem(kStockBagCoin, kCoinArt, 7, kStockBag));
    p.push_back(ContainerItem(kResaleItem, kCrateArt, 1, kResale));
    {
        ServerPacket prices(0x74);
        prices.u32(kStock).u8(1).u32(12).u8(4).text("bag");
        p.push_back(prices);
    }
    {
        ServerPacket shop(0x24);
        shop.u32(kVendor).u16(kShopWindow);
        p.push_back(shop);
    }
    // A party of the player and the first mobile.
    {
        ServerPacket party(0xBF);
        party.u16(6).u8(1).u8(2).u32(kFuzzPlayer).u32(kHuman);
        p.push_back(party);
    }
    // Windows: the containers, the paperdolls (status bars are opened below).
    for (uint32_t c : {kPack, kBag, kCorpse})
        p.push_back(OpenContainer(c));
    {
        ServerPacket d(0x88);
        d.u32(kFuzzPlayer).field("", 60).u8(3);
        p.push_back(d);
    }
    // Bubbles (a bubble's text is drawn when it is made: one letter each),
    // from a mobile and from an item in an open container.
    p.push_back(Speech(kHuman, "", "a"));
    p.push_back(Speech(kBagCoin, "", "b"));
    // Effects: a bolt from the player to the mobile, one fixed on the animal.
    p.push_back(Effect(0, kFuzzPlayer, kHuman, kCoinArt));
    p.push_back(Effect(3, kAnimal, kAnimal, kLampArt));
    std::vector<std::vector<uint8_t>> bytes;
    for (const ServerPacket& s : p)
        bytes.push_back(s.bytes());
    return bytes;
}

// The second shard of the top of the file, connected for the whole run.
struct AwayShard {
    CClientSock* sock = new CClientSock();

    AwayShard()
    {
        sock->m_gameConnection = 1;
        sock->m_sock = ::socket(AF_INET, SOCK_STREAM, 0); // open: the switch names it by its socket
    }
    // The packet as it comes on this shard's connection, whose record (shard
    // index 1) is listed while it is handled.
    void Play(std::vector<uint8_t>& packet) const
    {
        ConnectionRecord* record = NewConnectionRecord("away", sock);
        record->shardIndex = 1;
        AppendConnectionRecord(record);
        ConnectionRecord* const current = CApp::currentConnection;
        CClientSock* const main = CApp::pClientSock;
        CApp::currentConnection = record;
        ksfuzz::DispatchPacket(packet);
        CApp::currentConnection = current;
        RemoveConnectionRecord(record);
        FreeConnectionRecord(record);
        if (CApp::pClientSock == sock)
            CApp::pClientSock = main;
        sock->m_sendCount = 0;
    }
};

struct Run {
    std::vector<uint8_t> ids; // every id with a handler
    bool handled[256] = {};
    size_t slotOf[256] = {};
    std::vector<std::vector<uint8_t>> fixture = FixturePackets();
    ksfuzz::LoginState login; // as the install left it
    AwayShard away;

    Run()
    {
        ksfuzz::ReadyTheHand();
        RegisterPacketHandlers();
        for (int id = 0; id < 256; ++id) {
            const uint8_t b = static_cast<uint8_t>(id);
            if (!GetPacketHandler(b) || !PacketIdKnown(b))
                continue;
            handled[id] = true;
            slotOf[id] = ids.size();
            ids.push_back(b);
        }
    }
};

Run& RunOfTheTarget()
{
    static Run run;
    return run;
}

void BuildFixture(Run& run)
{
    std::vector<uint8_t> packet;
    for (const auto& f : run.fixture) {
        packet = f;
        ksfuzz::DispatchPacket(packet);
    }
    for (uint32_t m : {kFuzzPlayer, kHuman}) {
        CObj* o = m == kFuzzPlayer ? static_cast<CObj*>(CApp::pPlayer) : CObjectManager::FindObject(m);
        if (o)
            CGumpManager::OpenGump(o, kStatusWindow, nullptr, 0, 0);
    }
}

// The login family's packets: each shows a front-end box, or remakes the
// view or the back buffer, which costs an input more than all its other
// packets (a login confirm remakes the whole view, and the reset remakes it
// again). They play only in an input whose first byte is kLoginInput or
// more, once each; elsewhere they are dropped.
constexpr uint8_t kOnceAnInput[] = {0x1B, 0x55, 0x53, 0x82, 0x85, 0x86, 0xA8, 0xA9, 0x81, 0x8C};
constexpr uint8_t kLoginInput = 0xE0;
constexpr uint8_t kShardInput = 0xF0;
// A sequence packet out of turn shows a message box, which costs as much as
// a dozen other packets: a few an input are enough to start, record, end and
// displace a sequence.
constexpr uint8_t kSequence = 0x7B;
constexpr int kSequencesAnInput = 4;

struct InputLimits {
    bool login = false;      // the input may play the login family
    bool played[256] = {};   // the login family's packets played so far
    int sequences = 0;
};

// Keeps a packet on the fixture's ground (see the top of the file). The
// player moves only a cell from home: each step of the view makes a row of
// land, which costs more than most packets.
void KeepOnTheGround(std::vector<uint8_t>& p, InputLimits& limits)
{
    for (uint8_t id : kOnceAnInput)
        if (p[0] == id && (!limits.login || std::exchange(limits.played[id], true))) {
            p.clear();
            return;
        }
    if (p[0] == kSequence && ++limits.sequences > kSequencesAnInput) {
        p.clear();
        return;
    }
    constexpr int kNear = ksfuzz::kHomeFirst + 1;
    switch (p[0]) {
    case 0x20: ksfuzz::KeepOnTheHomeSpan(p, 11, kNear); break;
    case 0x21: ksfuzz::KeepOnTheHomeSpan(p, 2, kNear); break;
    case 0x1B:
        ksfuzz::KeepOnTheHomeSpan(p, 11, kNear);
        if (p.size() > 18)
            p[18] = 0;
        break;
    case 0xBC:
        if (p.size() >= 2)
            p[1] = static_cast<uint8_t>(Season::current);
        break;
    case 0x8C:
        for (size_t i = 1; i < 5 && i < p.size(); ++i)
            p[i] = 0;
        break;
    case 0x53:
        if (p.size() >= 2 && p[1] == 1)
            p[1] = 2;
        break;
    default: break;
    }
}

// A tick: the clock moves on and the frame update runs, without drawing.
void Tick(const uint8_t* data, size_t size, size_t& at)
{
    const uint32_t ms = at < size ? data[at++] * 8u : 0u;
    ksfuzz::AdvanceFuzzClock(ms);
    CApp::Update(1);
}

void ResetSession(const Run& run)
{
    // What the login family's packets made: the lists, the login state.
    CApp::FreeCharacterList();
    CApp::FreeServerList();
    ResetCharacterListForTesting();
    CApp::loggedIn = 0;
    run.login.Restore();
    CApp::lastTier33 = CApp::lastTier76 = CApp::lastClockSecond = 0;
    CApp::lastKeepAlive = 0;
    CApp::targetCallback = nullptr;
    CApp::promptActive = 0;
    partyList = CPartyList();
    DeathTable::Clear();
    Walker::resetForTesting();
}

void ResetAll()
{
    ksfuzz::ResetFuzzWorld();
    ResetMobilePacketsForTesting();
    ResetTargetStateForTesting();
    ResetSession(RunOfTheTarget());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::EnterFuzzWorld("session-packets");
    Run& run = RunOfTheTarget();
    // The multi placement's preview, which the program keeps for the run:
    // one an input, so that the input frees what its preview made.
    CMultiTarget preview;
    pMultiTarget = &preview;
    BuildFixture(run);
    // The fixture is the same every input: only what the input does counts.
    ksfuzz::ForgetCoverageSoFar();

    std::vector<uint8_t> packet;
    InputLimits limits;
    limits.login = size > 0 && data[0] >= kLoginInput;
    const bool onAwayShard = size > 0 && data[0] >= kShardInput;
    const size_t slots = run.ids.size() + 2;
    size_t at = 0;
    for (int rounds = 0; at < size && rounds < 64; ++rounds) {
        const uint8_t selector = data[at++];
        const size_t slot = run.handled[selector] ? run.slotOf[selector] : selector % slots;
        if (slot == run.ids.size()) {
            ksfuzz::PlayerHand(data, size, at);
            continue;
        }
        if (slot == run.ids.size() + 1) {
            Tick(data, size, at);
            continue;
        }
        if (!ksfuzz::CutPacket(run.ids[slot], data, size, at, packet))
            break;
        PoolSerials(packet);
        KeepOnTheGround(packet, limits);
        if (onAwayShard && !packet.empty() && packet[0] == 0x1B)
            run.away.Play(packet);
        else
            ksfuzz::DispatchPacket(packet);
    }

    // The reset releases what the input left, which the input's own coverage
    // already tells apart: only the input's coverage counts, an edge once.
    ksfuzz::RunUncounted(ResetAll);
    ksfuzz::CountEdgesOnly();
    pMultiTarget = nullptr;
    return 0;
}
