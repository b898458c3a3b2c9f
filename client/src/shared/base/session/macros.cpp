/*
 * Reads keyboard macros from text, writes them back and plays them one step per update. LoadMacros
 * turns each key line and the step lines below it into a MacroRecord on CApp::macroList;
 * ParseMacroStep and FormatMacroStep are the two directions for a single step. FindMacroForKey
 * gives the list position that StartMacro takes, and UpdateMacro then feeds the steps to
 * ExecuteMacroStep. The playback state g_play points into macroList, so the list must be freed
 * through FreeMacros, which also stops playback. Steps that depend on other windows go through
 * function pointers in g_links and macroCommandLinks(), which are tested before they are called.
 */
#include "session/macros.h"
#include "core/framedemand.h"
#include "services/messagelist.h"

#include "frontend/mainmenu.h"
#include "world/skills.h"
#include "session/desktop.h"
#include "gumps/gumpmgr.h"
#include "gumps/yesno.h"
#include "wire/clientsock.h"
#include "windows/partychat.h"
#include "windows/partygump.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/ascii.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "services/chatgump.h"
#include "windows/skills.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/speech.h"
#include "world/walk.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

int macroArmLockout = 0;
// Length of macroList: LoadMacros adds one per record linked and FreeMacros sets it back to 0, so
// code that links or removes a record must keep it in step.
int CApp::macroCount = 0;

namespace {

UnavailableFeature g_noPaste("The paste macro");
UnavailableFeature g_noWresDisarm("The wrestling disarm request");
UnavailableFeature g_noWresStun("The wrestling stun request");

// A null link is reported through the feature object instead of being called, so an unwired step
// still counts as done and the macro goes on.
void RunCommandLink(void (*call)(), UnavailableFeature& missing)
{
    if (call)
        call();
    else
        missing.report();
}

// Indexed by Kind, and also the words "macros.txt" is written with. Renaming an entry makes
// existing files' lines for that action unreadable.
const char* const kActionNames[kMacroKindCount] = {
    "NULL",       "Say",          "Emote",       "Whisper",     "Yell",       "Walk",       "War/Peace",
    "Paste",      "Open",         "Close",       "Minimize",    "Maximize",   "OpenDoor",   "UseSkill",
    "LastSkill",  "CastSpell",    "LastSpell",   "LastObject",  "Bow",        "Salute",     "QuitGame",
    "AllNames",   "LastTarget",   "TargetSelf",  "Arm/Disarm",  "WaitForTarg", "TargetNext", "AttackLast",
    "Delay",      "CircleTrans",  "Command",     "CloseGumps",  "AlwaysRun",  "SaveDesktop", "KillGumpOpen",
    "WresDisarm", "WresStun",
};
// The values are MacroStep::action and the index into kActionNames, so a new kind goes at the same
// place in both lists and kMacroKindCount must grow with them.
enum Kind {
    kNull, kSay, kEmote, kWhisper, kYell, kWalk, kWarPeace, kPaste, kOpen, kClose, kMinimize, kMaximize,
    kOpenDoor, kUseSkill, kLastSkill, kCastSpell, kLastSpell, kLastObject, kBow, kSalute, kQuitGame,
    kAllNames, kLastTarget, kTargetSelf, kArmDisarm, kWaitForTarg, kTargetNext, kAttackLast, kDelay,
    kCircleTrans, kCommand, kCloseGumps, kAlwaysRun, kSaveDesktop, kKillGumpOpen, kWresDisarm, kWresStun,
};

// A Walk step stores the index here; playback passes the index plus 1, so "NW" (0) is requested as
// 1 and "W" (7) as 8. The loops and range checks for a step use a literal 8.
const char* const kDirectionNames[] = {"NW", "N", "NE", "E", "SE", "S", "SW", "W"};
// The index is the window number that IsMacroWindow and MacroOpenWindow switch on, so the order
// must not change without them. ParseMacroStep and FormatMacroStep use a literal 12 for the
// length.
const char* const kWindowNames[] = {"Configuration", "Paperdoll", "Status",        "Journal",
                                    "Skills",        "Spellbook", "Chat",          "Backpack",
                                    "Overview",      "Mail",      "PartyManifest", "PartyChat"};
constexpr int kSpellCount = 64;

// The PC keyboard (set 1) by scan code: the key's name and virtual key.
struct KeyRow {
    const char* name;
    int vk;
};
// The row number is the scan code: "Q" is row 16 and "F1" row 59. Shift and Right Shift share
// virtual key 0x10, so FindMacroForKey cannot tell them apart.
const KeyRow kKeys[kMacroKeyNameCount] = {
    {"", 0},
    {"Esc", 0x1B},      {"1", '1'},         {"2", '2'},          {"3", '3'},          {"4", '4'},
    {"5", '5'},         {"6", '6'},         {"7", '7'},          {"8", '8'},          {"9", '9'},
    {"0", '0'},         {"-", 0xBD},        {"=", 0xBB},         {"Backspace", 0x08}, {"Tab", 0x09},
    {"Q", 'Q'},         {"W", 'W'},         {"E", 'E'},          {"R", 'R'},          {"T", 'T'},
    {"Y", 'Y'},         {"U", 'U'},         {"I", 'I'},          {"O", 'O'},          {"P", 'P'},
    {"[", 0xDB},        {"]", 0xDD},        {"Enter", 0x0D},     {"Ctrl", 0x11},      {"A", 'A'},
    {"S", 'S'},         {"D", 'D'},         {"F", 'F'},          {"G", 'G'},          {"H", 'H'},
    {"J", 'J'},         {"K", 'K'},         {"L", 'L'},          {";", 0xBA},         {"'", 0xDE},
    {"`", 0xC0},        {"Shift", 0x10},    {"\\", 0xDC},        {"Z", 'Z'},          {"X", 'X'},
    {"C", 'C'},         {"V", 'V'},         {"B", 'B'},          {"N", 'N'},          {"M", 'M'},
    {",", 0xBC},        {".", 0xBE},        {"/", 0xBF},         {"Right Shift", 0x10}, {"Num *", 0x6A},
    {"Alt", 0x12},      {"Space", 0x20},    {"Caps Lock", 0x14}, {"F1", 0x70},        {"F2", 0x71},
    {"F3", 0x72},       {"F4", 0x73},       {"F5", 0x74},        {"F6", 0x75},        {"F7", 0x76},
    {"F8", 0x77},       {"F9", 0x78},       {"F10", 0x79},       {"Pause", 0x90},     {"Scroll Lock", 0x91},
    {"Num 7", 0x67},    {"Num 8", 0x68},    {"Num 9", 0x69},     {"Num -", 0x6D},     {"Num 4", 0x64},
    {"Num 5", 0x65},    {"Num 6", 0x66},    {"Num +", 0x6B},     {"Num 1", 0x61},     {"Num 2", 0x62},
    {"Num 3", 0x63},    {"Num 0", 0x60},    {"Num Del", 0x6E},   {"Sys Req", 0x2C},   {"", 0},
    {"<>", 0xE2},       {"F11", 0x7A},      {"F12", 0x7B},
};

MacroLinks g_links;
// The single playback state. Its current pointer borrows a record from macroList and does not own
// it.
MacroPlayback g_play;
// Row k names scan code k, as in kKeys. LoadMacros matches key lines against these names, while
// SaveMacros writes the names of kKeys.
std::vector<std::string> g_keyNames; // from "keynames.txt"
// The macros of "macros.txt" whose key is unknown here, as read: saving
// writes them back after the others.
std::string g_unreadBlocks;

// Splits on white space, so runs of blanks and leading or trailing ones vanish; a null line gives
// no tokens.
std::vector<std::string> Tokens(const char* line)
{
    std::vector<std::string> out;
    std::istringstream in(line ? line : "");
    for (std::string t; in >> t;)
        out.push_back(t);
    return out;
}

// Puts the tokens from the given index on back together with single blanks: "Say  hello   there"
// joined from 1 becomes "hello there". An index past the end gives an empty string.
std::string Join(const std::vector<std::string>& tokens, size_t from)
{
    std::string out;
    for (size_t i = from; i < tokens.size(); ++i) {
        if (!out.empty())
            out += ' ';
        out += tokens[i];
    }
    return out;
}

// Null when the link is unset or the number is outside 0 to 63, so callers must test the result
// before using it.
const char* SpellName(int n)
{
    return g_links.spellName && n >= 0 && n < kSpellCount ? g_links.spellName(n) : nullptr;
}

void Send(PacketOut& packet) { CClientSock::Send(CApp::pClientSock, packet); }

// The spell a CastSpell step names: its number when the spell table knows
// the name, else -1.
int FindSpell(const MacroStep& step)
{
    // A step without a text has no name to look up; ExecuteMacroStep then uses its number instead
    // of calling here.
    if (!step.text)
        return -1;
    for (int i = 0; i < kSpellCount; ++i)
        if (const char* name = SpellName(i); name && std::strcmp(name, step.text) == 0)
            return i;
    return -1;
}

// Whether the gump answers the window kind of Close, Minimize and Maximize.
bool IsMacroWindow(CGump* g, int window)
{
    // Paperdoll and Status must belong to the player, so another character's window of the same
    // kind is passed over. Without a player neither matches.
    CObj* player = CApp::pPlayer;
    switch (window) {
    case 0: return g->IsOptionsGump() || g->IsConfigGump();
    case 1: return g->IsPaperdollGump() && player && g->owner == player;
    case 2: return g->IsStatusGump() && player && g->owner == player;
    case 3: return g->IsTextGump() != 0;
    case 4: return g->IsSkillGump() != 0;
    case 5: return g->IsSpellbookGump() != 0;
    case 6: return g->IsChatGump() != 0;
    case 7: {
        // Only the container gump whose owner is the item on the player's layer 21 counts as
        // Backpack; other open containers do not match.
        CDynamicObj* pack = CApp::pPlayer ? CApp::pPlayer->LayerItem(21) : nullptr;
        return g->IsContainerGump() && pack && g->owner == pack;
    }
    case 8: return g->IsRadarGump() != 0;
    case 9: return g->IsMailListGump() != 0;
    case 10: return g->IsPartyGump() != 0;
    default: return false;
    }
}

// The first top-level window of the kind, in stacking order.
CGump* MacroFindWindow(int window)
{
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (IsMacroWindow(g, window))
            return g;
    return nullptr;
}

// A look request for every visible mobile (not the player) and corpse whose
// box lies in the game window.
void MacroRequestAllNames()
{
    const Rect view{0, 0, GraphicManager::getGameplayWindowPixelWidth(),
                    GraphicManager::getGameplayWindowPixelHeight()};
    // Item boxes are moved by the view offset into window coordinates before the test. The
    // comparisons are strict, so a box that only touches an edge, such as one whose right side
    // lands on 0, is not on screen.
    auto onScreen = [&](const CDrawItem* o) {
        const Rect r{o->box.left - DrawManager::viewOffsetX, o->box.top - DrawManager::viewOffsetY,
                     o->box.right - DrawManager::viewOffsetX, o->box.bottom - DrawManager::viewOffsetY};
        return r.left < view.right && r.right > view.left && r.top < view.bottom && r.bottom > view.top;
    };
    // One packet goes out per object, so a crowded screen sends as many look requests as it has
    // matching mobiles and corpses.
    auto look = [](uint32_t serial) {
        PacketBuf<5> packet;
        BuildLookRequestPacket(packet, serial);
        Send(packet);
    };
    for (CMobile* m = MobileListHead(); m; m = m->mobNext)
        if (!m->IsHidden() && m->artId != 0 && !m->IsPlayer() && onScreen(m))
            look(m->serial);
    for (CDynamicObj* d = DynamicListHead(); d; d = d->dynNext)
        if (d->IsCorpse() && onScreen(d))
            look(d->serial);
}

// Some windows open at once, while others only send a request from here. The numbers are the
// indexes of kWindowNames; anything else does nothing.
void MacroOpenWindow(int window)
{
    CPlayerMobile* player = CApp::pPlayer;
    switch (window) {
    case 1: {
        PacketBuf<5> packet;
        // The paperdoll is asked for with a use request on the player's own serial with the top
        // bit set; no gump is opened here.
        BuildUseRequestPacket(packet, CApp::playerSerial | 0x80000000u);
        Send(packet);
        break;
    }
    case 2: {
        // Status does both: the gump is opened first, then the query for the player's serial is
        // sent.
        CGumpManager::OpenGump(player, 8, nullptr, 0, 1);
        PacketBuf<10> packet;
        BuildMobileQueryPacket(packet, 4, CApp::playerSerial);
        Send(packet);
        break;
    }
    case 3: CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 1); break;
    case 4: {
        PacketBuf<10> packet;
        BuildMobileQueryPacket(packet, 5, CApp::playerSerial);
        Send(packet);
        // Nothing is opened in this branch; it sends the query and flags the skill gump as
        // requested.
        SetSkillGumpRequested(true);
        break;
    }
    case 5: CApp::OpenSpellbook(); break;
    case 7: {
        CMobile* mobile = player;
        if (CDynamicObj* pack = mobile ? mobile->LayerItem(21) : nullptr)
            CObjectManager::UseObject(pack);
        break;
    }
    case 0: CGumpManager::OpenGump(nullptr, 5000, nullptr, 0, 1); break;
    case 8: CGumpManager::OpenGump(nullptr, 5010, nullptr, 0, 1); break;
    case 6: RaiseOrRequestChatWindow(false); break;
    case 9: OpenMessageListWindow(); break;
    case 10: OpenPartyGump(); break;
    case 11: OpenPartyChatGump(); break;
    default: break;
    }
}

// Takes the item off the chosen hand into the backpack and remembers its serial, or, when that
// hand is empty, puts the remembered item back on. Each direction is a pick-up request followed by
// a drop or equip request, and the pick-up has to go first.
void MacroArmDisarm(int hand)
{
    if (macroArmLockout != 0) {
        ShowSystemMessage(0, 3, "You must wait to perform another action.");
        return;
    }
    // Set before the checks below, so a try that ends in a message or finds no player also starts
    // the 22 ticks of lock-out.
    macroArmLockout = 22;
    if (hand != 1 && hand != 2) {
        ShowSystemMessage(0, 3, "You must select the right or left arm in the macro options.");
        return;
    }
    CMobile* player = CApp::pPlayer;
    if (!player)
        return;
    // Hand 1 (LeftHand) is layer 2 and hand 2 (RightHand) is layer 1, while the remembered serial
    // sits at hand - 1. LeftHand therefore uses layer 2 and handSerial[0].
    const int layer = hand == 1 ? 2 : 1;
    uint32_t& remembered = g_play.handSerial[hand - 1];
    if (CDynamicObj* item = player->LayerItem(layer)) {
        CDynamicObj* pack = player->LayerItem(21);
        // Checked before anything is remembered or sent, so without a backpack the item is never
        // picked up with nowhere to go.
        if (!pack)
            return;
        // Kept by serial rather than by pointer, since the object may be gone by the time the hand
        // is armed again.
        remembered = item->serial;
        CObjectManager::RecordDraggedItem(item, 0);
        PacketBuf<7> pick;
        BuildPickUpRequestPacket(pick, item->serial, item->amount);
        Send(pick);
        PacketBuf<14> drop;
        BuildDropRequestPacket(drop, item->serial, -1, -1, 0, pack->serial);
        Send(drop);
        return;
    }
    if (remembered == 0) {
        ShowSystemMessage(0, 3, "You must first disarm a weapon in order to arm one.");
        return;
    }
    CObj* known = CObjectManager::FindObject(remembered);
    // The remembered item may no longer be a known object; then null is recorded, but the requests
    // below still go out, as they need only the serial.
    CObjectManager::RecordDraggedItem(known && known->IsDynamic() ? static_cast<CDynamicObj*>(known) : nullptr, 1);
    PacketBuf<7> pick;
    BuildPickUpRequestPacket(pick, remembered, 1);
    Send(pick);
    PacketBuf<10> equip;
    BuildEquipRequestPacket(equip, remembered, layer, CApp::playerSerial);
    Send(equip);
}

// Moves the last target to the next mobile in the list and wraps at the end. With the player, A
// and B listed, a last target of A gives B, and B gives A. No last target, or one that is no
// longer listed, gives the first mobile other than the player.
void MacroTargetNext()
{
    if (!g_links.setLastTarget)
        return;
    // The player is never the last target, so the walk passes over it.
    auto selectable = [](CMobile* m) {
        while (m && m->IsPlayer())
            m = m->mobNext;
        return m;
    };
    CMobile* head = selectable(MobileListHead());
    if (!head) {
        ShowSystemMessage(0, 3, "There are no mobiles on screen to select.");
        return;
    }
    const uint32_t last = g_links.lastTargetSerial ? g_links.lastTargetSerial() : 0;
    CMobile* current = nullptr;
    for (CMobile* m = head; m && last; m = m->mobNext)
        if (m->serial == last)
            current = m;
    // The mobile after the current one may be the player, so it goes through selectable again;
    // null here means the end was reached and the walk restarts at head.
    CMobile* after = current ? selectable(current->mobNext) : nullptr;
    CMobile* next = after ? after : head;
    g_links.setLastTarget(next->serial);
    if (g_links.openLastTargetGump)
        g_links.openLastTargetGump(next->serial);
}

// Passed to the quit question as its closing callback; it deletes the gump that AskQuitGame
// creates and keeps no pointer to.
void CloseQuitQuestion(CGump* prompt) { delete prompt; }

// The question QuitGame asks; yes ends the program.
void AskQuitGame()
{
    auto* ask = new CYesNoGump("Quit         Kestrava?", ConfirmQuitProgram, CloseQuitQuestion, 0);
    ask->AddGump(nullptr);
}

} // namespace

// ---------------------------------------------------------------- keys and steps

const char* MacroActionName(int kind) { return kind > 0 && kind < kMacroKindCount ? kActionNames[kind] : "NULL"; }

const char* MacroKeyNameForScanCode(int scanCode)
{
    return scanCode >= 0 && scanCode < kMacroKeyNameCount ? kKeys[scanCode].name : "";
}

int MacroVirtualKeyForScanCode(int scanCode)
{
    return scanCode >= 0 && scanCode < kMacroKeyNameCount ? kKeys[scanCode].vk : 0;
}

void SetMacroLinks(const MacroLinks& links) { g_links = links; }

const MacroLinks& CurrentMacroLinks() { return g_links; }

MacroCommandLinks& macroCommandLinks()
{
    static MacroCommandLinks links;
    return links;
}

MacroPlayback& macroPlayback() { return g_play; }

// Starts from a fresh MacroPlayback and copies only handSerial across, so a field added to the
// struct is reset here unless it is copied too.
void StopMacroPlayback()
{
    MacroPlayback stopped;
    std::copy(std::begin(g_play.handSerial), std::end(g_play.handSerial), std::begin(stopped.handSerial));
    g_play = stopped;
}

// The key and all three modifiers must match exactly: a macro on F1 does not answer Ctrl+F1. When
// two macros share a binding the one nearer the head wins. The result counts from 0, as StartMacro
// expects.
int FindMacroForKey(const MacroRecord* list, int virtualKey, bool ctrl, bool alt, bool shift)
{
    int position = 0;
    for (const MacroRecord* m = list; m; m = m->next, ++position) {
        if (m->virtualKey == virtualKey && (m->ctrl != 0) == ctrl && (m->alt != 0) == alt && (m->shift != 0) == shift)
            return position;
    }
    return -1;
}

// The text comes from malloc, so it is released with free and never with delete. The step is reset
// afterwards, so a second call does no harm.
void FreeMacroStep(MacroStep& step)
{
    std::free(step.text);
    step = MacroStep{};
}

// Any old text in the step is freed first, so the step must be initialised before the call. An
// empty line, or an action word not in the table, leaves the default action of a cleared step.
bool ParseMacroStep(const char* line, MacroStep& step)
{
    FreeMacroStep(step);
    const std::vector<std::string> tokens = Tokens(line);
    if (tokens.empty())
        return true;
    for (int k = 1; k < kMacroKindCount; ++k)
        if (tokens[0] == kActionNames[k])
            step.action = k;
    const std::string rest = Join(tokens, 1);
    const std::string next = tokens.size() > 1 ? tokens[1] : std::string();
    bool fits = true;
    switch (step.action) {
    case kSay: case kEmote: case kWhisper: case kYell: case kDelay: case kCastSpell: {
        std::string text = rest;
        // The limit leaves out the terminating zero, which the malloc below adds. A cut step is
        // still stored and usable; only the return value tells the caller.
        if (text.size() > static_cast<size_t>(kMacroTextMax)) {
            KSReport::warning("ParseMacroStep: a step text of %zu characters is cut to %d.\n", text.size(),
                              kMacroTextMax);
            text.resize(kMacroTextMax);
            fits = false;
        }
        step.text = static_cast<char*>(std::malloc(text.size() + 1));
        if (step.text)
            std::memcpy(step.text, text.c_str(), text.size() + 1);
        break;
    }
    case kWalk:
        for (int i = 0; i < 8; ++i)
            if (next == kDirectionNames[i])
                step.number = i;
        break;
    case kOpen: case kClose: case kMinimize: case kMaximize:
        for (int i = 0; i < 12; ++i)
            if (next == kWindowNames[i])
                step.number = i;
        break;
    case kUseSkill:
        for (int i = 0; i < kSkillNameCount; ++i)
            if (rest == skillNames[i])
                step.number = i;
        break;
    // Any word other than "LeftHand", in any letter case, and also a missing one, means the right
    // hand (2).
    case kArmDisarm: step.number = os::EqualsNoCase(next, "LeftHand") ? 1 : 2; break;
    default: break;
    }
    // An unknown spell name gets number 0 but keeps its text. Playback looks the name up again
    // when there is a text, so this 0 is not what gets cast.
    if (step.action == kCastSpell)
        step.number = std::max(FindSpell(step), 0);
    return fits;
}

// Replaces out with the step's line, without a line end. An action without an argument keeps a
// trailing blank ("Bow "), which ParseMacroStep drops when it splits the line. A number outside
// its table writes no argument.
void FormatMacroStep(const MacroStep& step, std::string& out)
{
    out = MacroActionName(step.action);
    out += ' ';
    const int n = step.number;
    switch (step.action) {
    case kSay: case kEmote: case kWhisper: case kYell: case kDelay:
        if (step.text)
            out += step.text;
        break;
    case kWalk:
        if (n >= 0 && n < 8)
            out += kDirectionNames[n];
        break;
    case kOpen: case kClose: case kMinimize: case kMaximize:
        if (n >= 0 && n < 12)
            out += kWindowNames[n];
        break;
    case kUseSkill:
        if (n >= 0 && n < kSkillNameCount)
            out += skillNames[n];
        break;
    case kCastSpell:
        // The name as read; a step made without one takes the table's name.
        if (step.text)
            out += step.text;
        else if (const char* name = SpellName(n))
            out += name;
        break;
    case kArmDisarm: out += n == 1 ? "LeftHand" : "RightHand"; break;
    default: break;
    }
}

// ---------------------------------------------------------------- the macro file

void CApp::FreeMacros()
{
    for (MacroRecord* m = macroList; m;) {
        // The next pointer is read before the record is deleted.
        MacroRecord* next = m->next;
        for (MacroStep& s : m->steps)
            FreeMacroStep(s);
        delete m;
        m = next;
    }
    macroList = nullptr;
    macroCount = 0;
    g_keyNames.clear();
    g_unreadBlocks.clear();
    // Playback may still point at one of the records just deleted; stopping it clears that pointer
    // before the next UpdateMacro could use it.
    StopMacroPlayback();
}

void CApp::LoadMacros()
{
    if (SkillNamesLoaded())
        ReloadSkillNames(); // UseSkill lines match the names the data files hold now
    FILE* names = FileManager::open("keynames.txt", "r");
    FILE* file = nullptr;
    // The character's own file comes first, and the shared "macros.txt" is used only when there is
    // none or it does not open.
    if (std::optional<std::string> per = PerCharacterPath("macros.txt"))
        file = FileManager::open(per->c_str(), "rt");
    if (!file)
        file = FileManager::open("macros.txt", "rt");
    if (!file) {
        if (names)
            FileManager::close(names);
        return; // the list stays as it was
    }
    // Must come before the key names are read, because it empties g_keyNames as well as the list.
    FreeMacros();
    g_unreadBlocks.clear();
    if (names) {
        // Without "keynames.txt" the table stays empty, no key line matches, and every macro goes
        // to g_unreadBlocks.
        for (int i = 0; i < kMacroKeyNameCount && !std::feof(names); ++i)
            g_keyNames.emplace_back(ReadLine(names));
        FileManager::close(names);
    }

    // Records are added at the end, so list positions follow the order of the file.
    MacroRecord** tail = &macroList;
    bool skipping = false; // inside the steps of an unmatched key line
    MacroRecord* current = nullptr;
    while (!std::feof(file)) {
        std::string line = ReadLine(file);
        if (skipping) {
            // The empty read after the last line end is not a line of the file, so it is not added
            // to the kept text.
            if (std::feof(file) && line.empty())
                break;
            g_unreadBlocks += line + "\n";
            if (line[0] == '#')
                skipping = false;
            continue;
        }
        if (current) {
            // A line starting with '#' ends the macro, and the next non-empty line is taken as a
            // new key line.
            if (line[0] == '#') {
                current = nullptr;
                continue;
            }
            if (current->stepCount >= kMacroStepMax) {
                KSReport::warning("CApp::LoadMacros: a macro has more than %d steps; '%s' is skipped.\n",
                                  kMacroStepMax, line.c_str());
                continue;
            }
            // The step is read into the first free slot and counted in the same statement. A cut
            // text has already been reported by ParseMacroStep, so its result is not needed here.
            ParseMacroStep(line.c_str(), current->steps[current->stepCount++]);
            continue;
        }
        if (line.empty())
            continue;
        // The flags: the last three '0'/'1' characters, scanning from the end.
        int found = 0;
        long first = -1;
        // Scanning from the end keeps digits in the key's name out of the flags. In "F1 0 0 1" the
        // flags are at 7, 5 and 3, so first is 3 and the name is the 2 characters before the
        // blank, "F1".
        for (long i = static_cast<long>(line.size()) - 1; i >= 0 && found < 3; --i)
            if (line[i] == '0' || line[i] == '1') {
                ++found;
                first = i;
            }
        int scan = -1;
        // At least one character must stand before the flags for the separator. "1 0 0" has three
        // flag characters but first is 0, so it names no key.
        if (found == 3 && first >= 1) {
            const std::string name = line.substr(0, static_cast<size_t>(first - 1));
            for (size_t k = 0; k < g_keyNames.size(); ++k)
                if (g_keyNames[k] == name) {
                    scan = static_cast<int>(k);
                    break;
                }
        }
        if (scan < 0) {
            KSReport::warning("CApp::LoadMacros: no key is named by '%s'; its macro is skipped.\n", line.c_str());
            // The key line is kept along with its steps, so SaveMacros can write the whole macro
            // back unchanged.
            g_unreadBlocks += line + "\n";
            skipping = true;
            continue;
        }
        int c = 0, a = 0, s = 0;
        std::sscanf(line.c_str() + first, "%d %d %d", &c, &a, &s);
        auto* m = new MacroRecord;
        // The scan code is held from bit 16 up, and SaveMacros shifts it down again: row 59 is
        // stored as 59 << 16, which is 3866624.
        m->scanCode = scan << 16;
        m->virtualKey = MacroVirtualKeyForScanCode(scan);
        m->ctrl = c != 0;
        m->alt = a != 0;
        m->shift = s != 0;
        *tail = m;
        tail = &m->next;
        ++macroCount;
        current = m;
    }
    // Adds the missing end mark, so that whatever is later written after this block is not read as
    // more of its steps.
    if (skipping)
        g_unreadBlocks += "########\n"; // the file ended inside a skipped macro
    FileManager::close(file);
}

// Builds the whole file in memory first and hands it over in one call. Macros go out in list
// order, each closed by a row of '#', which LoadMacros needs to find the next key line.
void CApp::SaveMacros()
{
    std::string text, step;
    for (MacroRecord* m = macroList; m; m = m->next) {
        char line[64];
        // At most 19 characters of name, three numbers of up to 11, three blanks, the line end and
        // the zero make 57, which fits the 64 of the buffer.
        std::snprintf(line, sizeof line, "%.19s %d %d %d\n", MacroKeyNameForScanCode(m->scanCode >> 16), m->ctrl,
                      m->alt, m->shift);
        text += line;
        for (int i = 0; i < m->stepCount && i < kMacroStepMax; ++i) {
            FormatMacroStep(m->steps[i], step);
            text += step;
            text += '\n';
        }
        text += "########\n";
    }
    // These blocks already hold their own key lines, line ends and end marks, so they are added as
    // they are.
    text += g_unreadBlocks;
    // A failed save leaves the old macros and is told; play goes on.
    const std::string per = PerCharacterPathForWriting("macros.txt").value_or("");
    FileManager::saveFile({per, "macros.txt"}, text.data(), text.size());
}

// ---------------------------------------------------------------- playback

void CApp::StartMacro(int position)
{
    if (g_play.playing) {
        g_play.delayActive = false;
        g_play.delayCounter = 0;
        g_play.waitForTarget = 0;
        return;
    }
    MacroRecord* m = macroList;
    for (int i = 0; m && i < position; ++i)
        m = m->next;
    // A position past the end leaves m null. A negative one skips the loop and leaves m at the
    // head, so it needs its own test.
    if (!m || position < 0)
        return;
    g_play.current = m;
    g_play.step = 0;
    // A macro without steps is never marked as playing.
    g_play.playing = m->stepCount > 0;
}

// Does at most one thing per call: count a delay, count a target wait, or run one step. The delay
// is tested before the playing flag, so a Delay that is the last step still runs out after playing
// has ended.
void CApp::UpdateMacro()
{
    if (g_play.delayActive || g_play.playing)
        FrameDemand::AskUpdate(); // a step or a count of the delay each update
    if (g_play.delayActive) {
        // A limit of N takes N + 1 updates: with "Delay 5" the sixth update ends the delay and the
        // seventh runs the next step.
        if (++g_play.delayCounter > g_play.delayLimit) {
            g_play.delayCounter = 0;
            g_play.delayActive = false;
        }
        return;
    }
    if (!g_play.playing)
        return;
    if (g_play.waitForTarget != 0) {
        // The count starts at 1, so the wait ends on its 100th update, or sooner once a target
        // cursor is up. The macro goes on in both cases.
        if (++g_play.waitForTarget > 100 || targetCursorUp)
            g_play.waitForTarget = 0;
        return;
    }
    MacroRecord* m = g_play.current;
    if (!m || g_play.step >= m->stepCount) {
        g_play.playing = false;
        return;
    }
    if (ExecuteMacroStep(m, g_play.step)) {
        // A step that reports 0 leaves the index where it is, so the same step is tried on the
        // next update. The eleventh counted failure ends playback.
        ++g_play.step;
    } else if (++g_play.failures > 10) {
        g_play.playing = false;
        g_play.failures = 0;
    }
    // Ends playback in the same update as the last step, so a new macro can be started at once.
    if (g_play.step >= m->stepCount)
        g_play.playing = false;
}

// Returns 1 when the step is finished, even if it had nothing to do, and 0 when UpdateMacro should
// try it again; LastTarget is the only action that returns 0. An index out of range counts as
// finished, so playback moves past it.
int CApp::ExecuteMacroStep(MacroRecord* macro, int index)
{
    if (!macro || index < 0 || index >= macro->stepCount || index >= kMacroStepMax)
        return 1;
    const MacroStep& step = macro->steps[index];
    const char* text = step.text ? step.text : "";
    const bool game = inGame != 0;
    switch (step.action) {
    case kSay: if (game) SayText(text, 0); break;
    case kEmote: if (game) SayText(text, 2); break;
    case kWhisper: if (game) SayText(text, 8); break;
    case kYell: if (game) SayText(text, 9); break;
    case kWalk:
        if (!game)
            break;
        // Following is stopped before the step is requested, and the message over the player is
        // shown only when there is one.
        if (g_links.isFollowing && g_links.isFollowing()) {
            if (pPlayer)
                pPlayer->AddOverheadText("Stopped following.", 0, 3, nullptr, 0);
            if (g_links.stopFollowing)
                g_links.stopFollowing();
        }
        Walker::RequestStep(step.number + 1, -1, 1);
        break;
    case kWarPeace: if (game) RequestWarMode(-1); break;
    case kPaste: RunCommandLink(macroCommandLinks().pasteClipboardText, g_noPaste); break;
    case kOpen: if (game) MacroOpenWindow(step.number); break;
    case kClose: case kMinimize: case kMaximize:
        if (!game)
            break;
        if (CGump* window = MacroFindWindow(step.number)) {
            if (step.action == kClose)
                delete window;
            else if (step.action == kMinimize)
                window->Minimize();
            else
                window->Restore();
        }
        break;
    case kOpenDoor: if (game) SendTextCommand(88, ""); break;
    case kUseSkill:
        if (game) {
            char command[32];
            std::snprintf(command, sizeof command, "%d %d", step.number, 0);
            SendTextCommand(36, command);
        }
        break;
    case kLastSkill:
        if (game && g_links.lastSkill && g_links.lastSkill() >= 0) {
            char command[32];
            std::snprintf(command, sizeof command, "%d %d", g_links.lastSkill(), 0);
            SendTextCommand(36, command);
        }
        break;
    case kCastSpell:
        if (game) {
            // The name is looked up at play time rather than trusted from loading, so spell names
            // linked after LoadMacros still work. The request counts from 1, so table entry 0 is
            // sent as "1".
            const int spell = step.text ? FindSpell(step) : step.number;
            if (spell < 0) {
                KSReport::warning("CApp::ExecuteMacroStep: no spell is named '%s'.\n", text);
                break;
            }
            char command[16];
            std::snprintf(command, sizeof command, "%d", spell + 1);
            SendTextCommand(86, command);
        }
        break;
    case kLastSpell:
        if (game && g_links.lastSpell && g_links.lastSpell() >= 0) {
            char command[16];
            std::snprintf(command, sizeof command, "%d", g_links.lastSpell() + 1); // held as number - 1
            SendTextCommand(86, command);
        }
        break;
    case kLastObject:
        // Only the serial is remembered, so the object is looked up anew; if it is gone the step
        // does nothing.
        if (game && CObjectManager::lastUsedSerial != 0)
            if (CObj* obj = CObjectManager::FindObject(CObjectManager::lastUsedSerial))
                CObjectManager::UseObject(obj);
        break;
    case kBow: if (game) CApp::SendTextCommand(199, "bow"); break;
    case kSalute: if (game) CApp::SendTextCommand(199, "salute"); break;
    case kQuitGame:
        // While a modal gump is up the question is not asked, so repeated steps do not stack
        // several of them.
        if (game && !CGumpManager::modalGump)
            AskQuitGame();
        break;
    case kAllNames: if (game) MacroRequestAllNames(); break;
    case kLastTarget:
        if (!game)
            break;
        // Without a cursor, or without a last target to answer it with, the
        // step is not done and is tried again.
        if (!targetCursorUp || !g_links.answerTargetWithLast || !g_links.answerTargetWithLast())
            return 0;
        break;
    case kTargetSelf:
        if (game && targetCursorUp && g_links.answerTargetWithSelf)
            g_links.answerTargetWithSelf();
        break;
    case kArmDisarm: if (game) MacroArmDisarm(step.number); break;
    // Any value but 0 means waiting. This step itself is done, and the wait holds back the one
    // after it.
    case kWaitForTarg: g_play.waitForTarget = 1; break;
    case kTargetNext: MacroTargetNext(); break;
    case kAttackLast: {
        const uint32_t last = g_links.lastTargetSerial ? g_links.lastTargetSerial() : 0;
        if (last == 0) {
            ShowSystemMessage(0, 3, "You have no last target set.");
            break;
        }
        PacketBuf<5> packet;
        BuildAttackRequestPacket(packet, last);
        Send(packet);
        break;
    }
    case kDelay:
        // The text is read as a number of updates; an empty text or one that does not start with a
        // number gives 0, which still takes one update.
        g_play.delayLimit = std::atoi(text);
        g_play.delayCounter = 0;
        g_play.delayActive = true;
        break;
    case kCircleTrans: {
        ConfigSettings& cfg = configSettings();
        cfg.useCircleTrans = cfg.useCircleTrans ? 0 : 1;
        DrawManager::InvalidateScreen();
        break;
    }
    case kCloseGumps: CGumpManager::CloseAllGumps(); break;
    case kAlwaysRun: {
        ConfigSettings& cfg = configSettings();
        cfg.alwaysRun = cfg.alwaysRun ? 0 : 1;
        ShowSystemMessage(0, 3, cfg.alwaysRun ? "Always Run is now on." : "Always Run is now off.");
        break;
    }
    case kSaveDesktop:
        CGumpManager::SaveDesktop();
        ShowSystemMessage(0, 3, "Done saving desktop.");
        break;
    case kKillGumpOpen:
        ClearRestoreQueue();
        ShowSystemMessage(0, 3, "Cancelled opening containers.");
        break;
    case kWresDisarm: RunCommandLink(macroCommandLinks().sendWresDisarm, g_noWresDisarm); break;
    case kWresStun: RunCommandLink(macroCommandLinks().sendWresStun, g_noWresStun); break;
    default: break; // "NULL", "Command" and unknown kinds do nothing
    }
    return 1;
}
