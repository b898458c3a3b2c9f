/*
 * Turns packets about mobiles into changes of the skill tables, the player, the world objects and
 * the open windows. A handler reads its fields into locals and tests PacketIsBad before it touches
 * shared state, so a short packet changes nothing; the skill list is the exception and keeps the
 * entries read before the cut. Status data goes from 0x11 into statusRecord and is copied from
 * there into the mobile's status windows, while the bar packets write to the player and to the
 * window's own record. Windows are found again by serial or tested with IsLive at each use,
 * because they can close between two packets.
 */
#include "net/mobpackets.h"

#include "world/skills.h"
#include "gumps/bark.h"
#include "gumps/gumpindex.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "media/music.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "core/config.h"
#include "report/report.h"
#include "render/drawmgr.h"
#include "windows/paperdoll.h"
#include "windows/party.h"
#include "windows/shop.h"
#include "windows/skills.h"
#include "windows/status.h"
#include "windows/targetbar.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/walk.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Replaced as a whole by HandleMobileStatusPacket, whichever mobile the packet is about. The bar
// packets do not write here, so after them a window's own record can be newer than this one.
StatusRecord statusRecord = {};
// HandleTargetBarPacket stores the serial even when no object has it, so readers must look the
// object up and expect none.
uint32_t combatantSerial = 0;

namespace {

// Only a notice about the player's own following changes the player's
// follow state; one about another mobile (or a follower of 0 turning it on)
// is only shown.
void DefaultFollowMode(bool on, uint32_t follower, uint32_t followed)
{
    // An off notice with follower 0 also passes the test below, although it does not name the
    // player. For example (off, 0) goes on and clears the state, while (on, 0) returns.
    const bool aboutPlayer = CApp::pPlayer && follower == CApp::pPlayer->serial;
    if (!aboutPlayer && (on || follower != 0))
        return;
    // Without a player only the off notice with follower 0 gets this far, so followMode can then
    // only become 0.
    Walker::followMode = on ? 1 : 0;
    if (CApp::pPlayer) {
        CApp::pPlayer->following = on ? 1 : 0;
        CApp::pPlayer->followSerial = on ? followed : 0;
    }
}

// Never null, since SetFollowModeSink puts the default in place of a null sink; HandleFollowPacket
// calls it untested for that reason.
FollowModeSink g_followSink = DefaultFollowMode;

// Walks the open target bars and compares serials, so several bars of one mobile are all updated
// and a mobile without a bar costs nothing more. The cast relies on the kTargetBars kind holding
// CTargetGump windows.
void UpdateTargetBars(uint32_t serial, uint16_t maximum, uint16_t current)
{
    for (CGump* g : GumpIndex::OpenOfKind(GumpIndex::kTargetBars)) {
        auto* bar = static_cast<CTargetGump*>(g);
        if (bar->mobileSerial == serial)
            bar->SetBar(maximum, current);
    }
}

// The gump found for the mobile is checked for its kind before the cast. Null means that there is
// no status window to update, and callers have to test for it.
CStatusGump* FirstStatusWindow(CObj* mobile)
{
    CGump* g = CGumpManager::FindGumpForObject(mobile, 0, 0, CGumpManager::gumpList, 1);
    return g && g->IsStatusGump() ? static_cast<CStatusGump*>(g) : nullptr;
}

// The format must take two integers, the change first and the new value second: from 50 to 53 it
// gets 3 and 53. A previous value of -1 means that none is known yet, so the first status of a
// session is not announced as a change.
void ReportStatChange(const char* format, int32_t previous, int32_t now)
{
    if (previous == -1 || previous == now || !configSettings().statReport)
        return;
    char text[96];
    std::snprintf(text, sizeof text, format, now - previous, now);
    ShowSystemMessage(368, 3, text);
}

// One mobile says a fixed text (hue 0, font 3) with the journal speaker name.
void Say(CObj* speaker, const char* speakerName, const char* text)
{
    if (!speaker)
        return;
    // The speaker name and the line kind are shared variables, not arguments, so both are set
    // right before the text is added; another text added in between would get them instead.
    barkTextBuffer = speakerName;
    TextManager::lineKind = TextManager::kSpeechLine;
    speaker->AddOverheadText(text, 0, 3, nullptr, 0);
}

// One bar's pair: the player keeps it, and so does the mobile's status window
// when one is open.
void StoreBar(CMobile* mobile, CStatusGump* status, int bar, uint16_t maximum, uint16_t current)
{
    // For a mobile other than the player nothing is kept here when it has no status window.
    if (mobile->IsPlayer()) {
        auto* player = static_cast<CPlayerMobile*>(mobile);
        player->statBars[bar][0] = maximum;
        player->statBars[bar][1] = current;
    }
    if (!status)
        return;
    StatusRecord& r = status->record;
    // Maps the bar index to the record's named fields, maximum in column 0 and current in column
    // 1. The index is not checked, so callers must pass 0, 1 or 2.
    uint16_t* const pairs[3][2] = {{&r.bar1Maximum, &r.bar1Current},
                                   {&r.bar2Maximum, &r.bar2Current},
                                   {&r.bar3Maximum, &r.bar3Current}};
    *pairs[bar][0] = maximum;
    *pairs[bar][1] = current;
}

// The common body of 0xA1, 0xA2 and 0xA3, which differ only in the bar they name. The maximum
// comes before the current value here, the reverse of the order in 0x11.
void StatBarPacket(ReceivedPacket& packet, int bar)
{
    int off = 0;
    uint32_t serial = 0;
    uint16_t maximum = 0, current = 0;
    PacketGetLong(packet, &off, &serial);
    PacketGetShort(packet, &off, &maximum);
    PacketGetShort(packet, &off, &current);
    if (PacketIsBad(packet))
        return;
    CMobile* mobile = CObjectManager::FindMobile(serial);
    if (!mobile)
        return;
    CStatusGump* status = FirstStatusWindow(mobile);
    StoreBar(mobile, status, bar, maximum, current);
    // Target bars show the first bar only, so the other two do not reach them.
    if (bar == 0)
        UpdateTargetBars(serial, maximum, current);
    if (status)
        status->Redraw();
}

// One entry of a skill list. Its number is 1-based, unlike the index in the single update that
// OneSkill reads, which is used as it comes.
struct SkillEntry {
    uint16_t number; // 1-based
    uint16_t value, realValue;
    uint8_t lock;
};

// The 7-byte entries of a skill list from offset 1 up to the 0 number, at
// most kSkillTableSize of them; numbers outside the tables are dropped.
std::vector<SkillEntry> ReadSkillList(ReceivedPacket& packet)
{
    std::vector<SkillEntry> entries;
    int off = 1;
    // The two-byte test lets a list without the closing 0 end at the packet's end. The other bound
    // counts kept entries, so dropped ones do not use it up.
    while (static_cast<int>(entries.size()) < kSkillTableSize && PacketRemaining(packet, off) >= 2) {
        SkillEntry e{};
        PacketGetShort(packet, &off, &e.number);
        if (e.number == 0)
            break;
        // The rest of an entry is 2 + 2 + 1 = 5 bytes. An entry cut short ends the list, and the
        // complete ones before it are still returned.
        if (PacketRemaining(packet, off) < 5) {
            KSReport::error("HandleSkillsPacket: skill entry %d cut short.\n", e.number);
            break;
        }
        PacketGetShort(packet, &off, &e.value);
        PacketGetShort(packet, &off, &e.realValue);
        PacketGetByte(packet, &off, &e.lock);
        // Tested only after the whole entry is read, so that the offset already stands at the next
        // entry when this one is dropped. As 0 ended the loop earlier, number - 1 is a valid table
        // index for each entry returned.
        if (e.number > kSkillTableSize) {
            KSReport::error("HandleSkillsPacket: skill number %d out of range.\n", e.number);
            continue;
        }
        entries.push_back(e);
    }
    return entries;
}

// The player's own skill window, or null. The stored pointer can outlive its window, so IsLive is
// asked before any method is called on it, and a stale pointer is cleared for later callers.
CSkillGump* PlayerSkillGump()
{
    CGump* g = CGumpManager::skillGump;
    if (g && (!CGumpManager::IsLive(g) || !g->IsSkillGump())) {
        CGumpManager::skillGump = nullptr;
        g = nullptr;
    }
    return static_cast<CSkillGump*>(g);
}

// Type 254: a count, then for each skill a usable byte, a length byte and the text. The reading
// starts at offset 1, behind the type byte that HandleSkillsPacket has read.
void SkillNames(ReceivedPacket& packet)
{
    int off = 1;
    uint16_t count = 0;
    PacketGetShort(packet, &off, &count);
    if (PacketIsBad(packet))
        return;
    // A larger count would write past skillUsable and skillNames, so the packet is refused and the
    // old names stay.
    if (count > kSkillNameCount) {
        KSReport::error("HandleSkillsPacket: %d skill names, the table holds %d.\n", count, kSkillNameCount);
        return;
    }
    // An empty list sets the count to 0 and leaves the old names in the table.
    if (count < 1) {
        skillCount = count;
        return;
    }
    struct Name {
        uint8_t usable;
        char text[kSkillNameLength];
    };
    // Names are gathered here first and copied after the last one is read, so a packet that ends
    // in the middle leaves the count, the names and the usable flags as they were.
    std::vector<Name> names(count);
    for (Name& n : names) {
        uint8_t length = 0;
        PacketGetByte(packet, &off, &n.usable);
        PacketGetByte(packet, &off, &length);
        PacketGetText(packet, &off, length, n.text, sizeof n.text);
        if (PacketIsBad(packet)) {
            KSReport::error("HandleSkillsPacket: the skill names run past the packet.\n");
            return;
        }
    }
    skillCount = count;
    // Slots from count on keep their old text; skillCount tells how many belong to the current
    // list.
    for (int i = 0; i < count; ++i) {
        skillUsable[i] = names[i].usable;
        std::memcpy(skillNames[i], names[i].text, kSkillNameLength);
    }
}

// Type 255: one skill, with a 0-based index. It updates the tables and the player's skill window
// when one is open, but never opens one.
void OneSkill(ReceivedPacket& packet)
{
    int off = 1;
    uint16_t index = 0, value = 0, realValue = 0;
    uint8_t lock = 0;
    PacketGetShort(packet, &off, &index);
    PacketGetShort(packet, &off, &value);
    PacketGetShort(packet, &off, &realValue);
    PacketGetByte(packet, &off, &lock);
    if (PacketIsBad(packet))
        return;
    if (index >= kSkillTableSize) {
        KSReport::error("HandleSkillsPacket: skill index %d out of range.\n", index);
        return;
    }
    // Called before the tables change, while skillValues[index] still holds the old value.
    ShowSkillChange(index, value);
    skillValues[index] = value;
    skillRealValues[index] = realValue;
    skillLocks[index] = lock;
    if (CSkillGump* window = PlayerSkillGump()) {
        window->SetSkill(index, value, realValue, lock);
        window->DrawSkillList(-1);
    }
}

} // namespace

void SetFollowModeSink(FollowModeSink sink)
{
    g_followSink = sink ? sink : DefaultFollowMode;
}

// Builds the new record in a local copy, commits it to statusRecord once the packet proves
// complete, and then passes it on to stat messages, party names, target bars, status windows and
// shops, in that order.
void HandleMobileStatusPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0;
    char name[30];
    uint16_t bar1Current = 0, bar1Maximum = 0;
    uint8_t rename = 0, extended = 0;
    PacketGetLong(packet, &off, &serial);
    PacketGetText(packet, &off, 30, name, sizeof name);
    PacketGetShort(packet, &off, &bar1Current);
    PacketGetShort(packet, &off, &bar1Maximum);
    PacketGetByte(packet, &off, &rename);
    PacketGetByte(packet, &off, &extended);
    // Starts from the last record so that fields which 0x11 does not carry keep their values.
    StatusRecord r = statusRecord;
    std::memset(r.name, 0, sizeof r.name);
    // The source buffer has 30 bytes, so the record's name field must not be larger than that.
    std::memcpy(r.name, name, sizeof r.name);
    r.bar1Current = bar1Current;
    r.bar1Maximum = bar1Maximum;
    // The short form carries none of these. They are zeroed so that the values of the mobile in
    // the previous packet do not show up under this one's name.
    r.sex = 0;
    r.strength = r.dexterity = r.intelligence = 0;
    r.bar3Current = r.bar3Maximum = r.bar2Current = r.bar2Maximum = 0;
    r.valueA = 0;
    r.valueB = r.valueC = 0;
    // On the wire the bar 3 pair comes before the bar 2 pair, each with its current value first.
    if (extended) {
        PacketGetByte(packet, &off, &r.sex);
        PacketGetShort(packet, &off, &r.strength);
        PacketGetShort(packet, &off, &r.dexterity);
        PacketGetShort(packet, &off, &r.intelligence);
        PacketGetShort(packet, &off, &r.bar3Current);
        PacketGetShort(packet, &off, &r.bar3Maximum);
        PacketGetShort(packet, &off, &r.bar2Current);
        PacketGetShort(packet, &off, &r.bar2Maximum);
        PacketGetLong(packet, &off, &r.valueA);
        PacketGetShort(packet, &off, &r.valueB);
        PacketGetShort(packet, &off, &r.valueC);
    }
    if (PacketIsBad(packet))
        return;
    statusRecord = r;

    CPlayerMobile* player = CApp::pPlayer;
    // Only the extended form is compared: the short form leaves 0 in these fields, and a strength
    // of 50 would be announced as a change of -50.
    if (extended && player && serial == player->serial) {
        ReportStatChange("Your strength has changed by %d.  It is now %d.", player->lastStrength, r.strength);
        ReportStatChange("Your dexterity has changed by %d.  It is now %d.", player->lastDexterity, r.dexterity);
        ReportStatChange("Your intelligence has changed by %d.  It is now %d.", player->lastIntelligence,
                         r.intelligence);
        player->lastStrength = r.strength;
        player->lastDexterity = r.dexterity;
        player->lastIntelligence = r.intelligence;
    }

    // Party members keep a name of their own, so it is refreshed here, even when the member has no
    // object in the client at the moment.
    if (partyList.IsMember(serial)) {
        for (CPartyList::Member& m : partyList.members) {
            if (m.serial == serial) {
                std::memset(m.name, 0, sizeof m.name);
                std::memcpy(m.name, r.name, sizeof r.name);
            }
        }
    }

    CObj* obj = CObjectManager::FindObject(serial);
    if (obj) {
        UpdateTargetBars(serial, bar1Maximum, bar1Current);
    } else {
        DeleteEach(GumpIndex::OpenOfKind(GumpIndex::kTargetBars));
        return;
    }

    for (CGump* g : GumpsOwnedBy(obj)) {
        // Only top-level status windows take the record; a status gump inside another gump is
        // passed over.
        if (g->parent || !g->IsStatusGump())
            continue;
        auto* status = static_cast<CStatusGump*>(g);
        status->record = statusRecord;
        if (rename)
            status->OpenNameField();
        status->Redraw();
    }
    if (obj == player) {
        for (CGump* g : GumpIndex::OpenOfKind(GumpIndex::kShops)) {
            auto* shop = static_cast<CShopGump*>(g);
            // Shops get the low 16 bits of valueA: 1000 stays 1000, while 70000 arrives as 4464.
            shop->billValue = static_cast<uint16_t>(r.valueA & 0xFFFF);
            shop->RedrawAtFrame();
        }
    }
}

void HandleStatBarsPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0;
    uint16_t v[6] = {};
    PacketGetLong(packet, &off, &serial);
    for (uint16_t& value : v)
        PacketGetShort(packet, &off, &value);
    if (PacketIsBad(packet))
        return;
    CMobile* mobile = CObjectManager::FindMobile(serial);
    if (!mobile)
        return;
    CStatusGump* status = FirstStatusWindow(mobile);
    // The six values are three pairs of maximum and current, so bar 1 takes v[2] and v[3]. The
    // window is redrawn once, after the third pair.
    for (int bar = 0; bar < 3; ++bar)
        StoreBar(mobile, status, bar, v[bar * 2], v[bar * 2 + 1]);
    UpdateTargetBars(serial, v[0], v[1]);
    if (status)
        status->Redraw();
}

void HandleStatBar1Packet(ReceivedPacket& packet)
{
    StatBarPacket(packet, 0);
}

void HandleStatBar2Packet(ReceivedPacket& packet)
{
    StatBarPacket(packet, 1);
}

void HandleStatBar3Packet(ReceivedPacket& packet)
{
    StatBarPacket(packet, 2);
}

// The first byte chooses the form: 254 for names, 255 for one skill, 0 for the player's whole list
// and 1 for a list shown in a window of its own. The first two return early and so never answer a
// pending request for the skill window.
void HandleSkillsPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint8_t type = 0;
    PacketGetByte(packet, &off, &type);
    if (PacketIsBad(packet))
        return;
    if (type == 254) {
        SkillNames(packet);
        return;
    }
    if (type == 255) {
        OneSkill(packet);
        return;
    }

    // A requested window is shown when the list arrives: an open one is raised, restored and moved
    // back onto the screen, otherwise a new one is made. The request is cleared so that later
    // lists do not raise the window again.
    if (IsSkillGumpRequested()) {
        if (CSkillGump* window = PlayerSkillGump()) {
            window->BringToFront(0);
            if (window->minimized)
                window->Restore();
            window->ClampToScreen();
        } else {
            auto* created = new CSkillGump(100, 100);
            CGumpManager::skillGump = created;
            created->AddGump(nullptr);
        }
        SetSkillGumpRequested(false);
    }

    const std::vector<SkillEntry> entries = ReadSkillList(packet);
    // Looked up after the step above, so that a window made just now is filled from this list too.
    CSkillGump* own = PlayerSkillGump();
    if (type == 0) {
        // The list replaces the tables as a whole, so a skill that it leaves out ends at 0.
        std::memset(skillLocks, 0, sizeof skillLocks);
        std::memset(skillRealValues, 0, sizeof skillRealValues);
        std::memset(skillValues, 0, sizeof skillValues);
        for (const SkillEntry& e : entries) {
            const int i = e.number - 1;
            skillValues[i] = e.value;
            skillRealValues[i] = e.realValue;
            skillLocks[i] = e.lock;
            if (own) {
                own->SetUseOwnValues(true);
                own->SetSkill(i, e.value, e.realValue, e.lock);
            }
        }
    } else if (type == 1) {
        // This window is not stored in CGumpManager::skillGump and the skill tables are not
        // written, so the player's own window and values stay apart from it.
        auto* other = new CSkillGump(100, 100);
        other->AddGump(nullptr);
        other->showsOther = true;
        // Each skill is set to 0 first, so that those missing from the list have a defined value.
        for (int i = 0; i < kSkillTableSize; ++i)
            other->SetSkill(i, 0, 0, 0);
        other->SetUseOwnValues(true);
        for (const SkillEntry& e : entries)
            other->SetSkill(e.number - 1, e.value, e.realValue, e.lock);
        other->DrawSkillList(-1);
    }
    if (own)
        own->DrawSkillList(-1);
}

void HandleMobileNamePacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0;
    char name[256];
    PacketGetLong(packet, &off, &serial);
    PacketGetText(packet, &off, kTextToNul, name, sizeof name);
    if (PacketIsBad(packet))
        return;
    // Taken and cleared before the checks, so one request is answered at most once and a second
    // answer finds nothing to fill.
    CGump* control = pendingNameControl;
    pendingNameControl = nullptr;
    if (!control)
        return;
    // The control may have been closed while the answer was under way, so the pointer must pass
    // IsLive before a method is called on it.
    if (!CGumpManager::IsLive(control) || !control->IsInputControlGump()) {
        KSReport::warning("HandleMobileNamePacket: the control that asked is gone.\n");
        return;
    }
    auto* input = static_cast<CInputControlGump*>(control);
    input->SetText(name);
    input->Redraw();
}

void HandleFollowPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t follower = 0, followed = 0;
    PacketGetLong(packet, &off, &follower);
    PacketGetLong(packet, &off, &followed);
    if (PacketIsBad(packet))
        return;
    if (follower == 0 || followed == 0) {
        Say(CApp::pPlayer, "YOU", "No longer following.");
        g_followSink(false, follower, 0);
    }
    // A followed serial without an object gives neither a message nor a call of the sink.
    if (CObj* target = followed ? CObjectManager::FindObject(followed) : nullptr) {
        Say(target, "???", "Now following.");
        g_followSink(true, follower, followed);
    }
}

void HandleGroupNoticePacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t a = 0, b = 0;
    PacketGetLong(packet, &off, &a);
    PacketGetLong(packet, &off, &b);
    if (PacketIsBad(packet))
        return;
    // Two serials mean a grouping, shown only when the first is the player. With a = 0, b is a
    // code: 1 means removed and 0 an illegal group, while a larger b counts as a serial and takes
    // this branch. Say accepts a null speaker, so an unknown b is silent.
    if (a != 0 || (b != 0 && b != 1)) {
        if (CApp::pPlayer && a == CApp::pPlayer->serial)
            Say(CObjectManager::FindObject(b), "???", "Now grouped.");
    } else if (b == 1) {
        Say(CApp::pPlayer, "YOU", "Removed from group.");
    } else {
        Say(CApp::pPlayer, "YOU", "Illegal group.");
    }
}

void HandleDeathScreenPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint8_t action = 0;
    PacketGetByte(packet, &off, &action);
    if (PacketIsBad(packet))
        return;
    // The windows close for each action value; action 1 ends there, without the fade, the music
    // and the clearing of texts below.
    CGumpManager::CloseAllGumpsButPartyChat();
    if (CGump* modal = CGumpManager::GetModalGump())
        delete modal;
    CGumpManager::modalGump = nullptr;
    if (action == 1)
        return;
    if (CGumpManager::IsLive(CObjectManager::pDragGump))
        delete CObjectManager::pDragGump;
    // Cleared even when the gump was already gone, so that no stale pointer stays behind.
    CObjectManager::pDragGump = nullptr;
    DrawManager::deathFadeCounter = 1;
    // Every bubble of an object in the world goes, kept ones too, and every
    // ownerless one. The speakers are taken first: their list shrinks as
    // their bubbles go.
    const std::vector<CObj*> speakers = CBarkGump::Speakers();
    // Speakers outside the world, such as a carried item, keep their texts.
    for (CObj* o : speakers)
        if (o->inWorld)
            o->DeleteOverheadTexts();
    CBarkGump::DeleteStack(nullptr);
    MusicManager::PlaySong(42, 1, 1);
    if (CApp::IsPlayerInWarMode())
        CApp::RequestWarMode(0);
}

void HandleDeathAnimationPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0, corpse = 0, direction = 0;
    PacketGetLong(packet, &off, &serial);
    PacketGetLong(packet, &off, &corpse);
    PacketGetLong(packet, &off, &direction);
    if (PacketIsBad(packet))
        return;
    if (CMobile* mobile = CObjectManager::FindMobile(serial))
        mobile->StartDeath(corpse, direction == 0 ? 1 : 0);
}

void HandleMobileAnimationPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0;
    uint16_t action = 0, frames = 0, repeats = 0;
    uint8_t reverse = 0, repeat = 0, delay = 0;
    PacketGetLong(packet, &off, &serial);
    PacketGetShort(packet, &off, &action);
    PacketGetShort(packet, &off, &frames);
    PacketGetShort(packet, &off, &repeats);
    PacketGetByte(packet, &off, &reverse);
    PacketGetByte(packet, &off, &repeat);
    PacketGetByte(packet, &off, &delay);
    if (PacketIsBad(packet))
        return;
    if (CMobile* mobile = CObjectManager::FindMobile(serial))
        mobile->PlayAnimation(action, frames, delay, repeats, reverse, repeat);
}

void HandleWarModePacket(ReceivedPacket& packet)
{
    int off = 0;
    uint8_t war = 0, style = 0, value1 = 0, value2 = 0;
    PacketGetByte(packet, &off, &war);
    PacketGetByte(packet, &off, &style);
    PacketGetByte(packet, &off, &value1);
    PacketGetByte(packet, &off, &value2);
    if (PacketIsBad(packet))
        return;
    // Stored before SetWarMode, which redraws windows, so that the new style values already stand
    // by then.
    CApp::fightingStyle = style;
    CApp::fightingValue1 = value1;
    CApp::fightingValue2 = value2;
    CApp::SetWarMode(war);
}

void HandleTargetBarPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0;
    PacketGetLong(packet, &off, &serial);
    if (PacketIsBad(packet))
        return;
    // Both the old and the new combatant are marked dirty, since a change of combatant concerns
    // how both are drawn. The old serial has to be saved before it is overwritten.
    const uint32_t previous = combatantSerial;
    combatantSerial = serial;
    if (CObj* old = previous ? CObjectManager::FindObject(previous) : nullptr)
        old->MarkDirty();
    if (CObj* now = serial ? CObjectManager::FindObject(serial) : nullptr) {
        now->MarkDirty();
        if (now->IsMobile())
            OpenCombatantGump(static_cast<CMobile*>(now));
    }
}

// Puts the handlers of this group into the dispatch table, one for each packet number.
void RegisterMobilePacketHandlers()
{
    RegisterPacketHandler(0x11, HandleMobileStatusPacket);
    RegisterPacketHandler(0x2D, HandleStatBarsPacket);
    RegisterPacketHandler(0xA1, HandleStatBar1Packet);
    RegisterPacketHandler(0xA2, HandleStatBar2Packet);
    RegisterPacketHandler(0xA3, HandleStatBar3Packet);
    RegisterPacketHandler(0x3A, HandleSkillsPacket);
    RegisterPacketHandler(0x98, HandleMobileNamePacket);
    RegisterPacketHandler(0x15, HandleFollowPacket);
    RegisterPacketHandler(0x39, HandleGroupNoticePacket);
    RegisterPacketHandler(0x2C, HandleDeathScreenPacket);
    RegisterPacketHandler(0xAF, HandleDeathAnimationPacket);
    RegisterPacketHandler(0x6E, HandleMobileAnimationPacket);
    RegisterPacketHandler(0x72, HandleWarModePacket);
    RegisterPacketHandler(0xAA, HandleTargetBarPacket);
}

void ResetMobilePacketsForTesting()
{
    std::memset(skillValues, 0, sizeof skillValues);
    std::memset(skillRealValues, 0, sizeof skillRealValues);
    std::memset(skillLocks, 0, sizeof skillLocks);
    statusRecord = {};
    combatantSerial = 0;
    pendingNameControl = nullptr;
    g_followSink = DefaultFollowMode;
    // The window is only forgotten here, not deleted. The skill names and Walker's follow mode are
    // not reset either.
    CGumpManager::skillGump = nullptr;
    SetSkillGumpRequested(false);
}

void CApp::SetWarMode(int flag)
{
    // Ends the wait for a requested stance once the server confirms that same one; a different
    // answer leaves the request pending. This stands before the player test, so it works without a
    // player too.
    if (flag == pendingWarMode)
        pendingWarMode = -1;
    CPlayerMobile* player = pPlayer;
    if (!player)
        return;
    // Refiled around the change, so the stance is drawn at once.
    const bool listed = player->inList != 0;
    if (listed)
        player->RemoveFromDrawList();
    player->warMode = flag;
    if (listed)
        player->AddToDrawList();
    for (CGump* g : GumpsOwnedBy(player)) {
        if (g->IsStatusGump())
            static_cast<CStatusGump*>(g)->Redraw();
        else if (g->IsPaperdollGump())
            static_cast<CPaperdollGump*>(g)->ShowWarMode(flag != 0);
    }
}
