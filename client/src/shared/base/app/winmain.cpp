/*
 * Starts the client, ties its modules together and runs the main loop until the program quits.
 * WinMain first has WireModules store function pointers in the other modules, so that managers,
 * gumps and packet handlers can reach each other, then starts the managers in the steps
 * ProgramManagers supplies, refuses a second copy, loads the data, opens the window and builds the
 * first gumps. After that it repeats the pass made by ProgramMainLoopPass, which polls the
 * sockets, updates the game and says how long to rest. The links and the pass look at shared state
 * such as CApp::pPlayer, CApp::pClientSock and gmsSocket when they are called, since little of it
 * exists while they are installed. Clean-up is split between the deletes after the loop and the
 * functions put on the exit list beside each start.
 */
#include "gumps/tooltip.h"
#include "app/winmain.h"
#include "services/gmslinks.h"
#include "windows/skills.h"
#include "app/wiring.h"

#include "frontend/shardmap.h"
#include "world/skills.h"
#include "gumps/choice.h"
#include "gumps/inputcontrol.h"
#include "gumps/bark.h"
#include "gumps/gmchat.h"
#include "gumps/gumpmgr.h"
#include "gumps/huegump.h"
#include "gumps/inputwin.h"
#include "session/desktop.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "media/music.h"
#include "media/sound.h"
#include "net/charlist.h"
#include "net/loginsrv.h"
#include "net/envpackets.h"
#include "net/dialogpackets.h"
#include "net/boardpackets.h"
#include "net/bookpackets.h"
#include "net/shoppackets.h"
#include "net/gumppackets.h"
#include "net/ignored.h"
#include "net/objpackets.h"
#include "net/mobpackets.h"
#include "net/speechpackets.h"
#include "net/target.h"
#include "wire/clientsock.h"
#include "wire/closing.h"
#include "wire/keys.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "core/translate.h"
#include "os/clock.h"
#include "os/cursor.h"
#include "os/exit_list.h"
#include "os/instance_lock.h"
#include "os/message_box.h"
#include "os/messages.h"
#include "os/secret_store.h"
#include "os/settings.h"
#include "os/window.h"
#include "core/config.h"
#include "core/configfiles.h"
#include "app/datastart.h"
#include "app/popupmenu.h"
#include "core/display.h"
#include "files/filemgr.h"
#include "files/save.h"
#include "core/hwprofile.h"
#include "frontend/intro.h"
#include "core/language.h"
#include "app/mainloop.h"
#include "core/memory.h"
#include "report/monochrome.h"
#include "core/options.h"
#include "report/report.h"
#include "unicode/unitext.h"
#include "app/wiring_motion.h"
#include "app/wiring_screens.h"
#include "app/wiring_placement.h"
#include "app/wiring_gms.h"
#include "app/wiring_gumps.h"
#include "app/wndproc.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "session/macros.h"
#include "render/itemdraw.h"
#include "render/mobdraw.h"
#include "render/roof.h"
#include "render/seethrough.h"
#include "render/land.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/lights.h"
#include "render/preview.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "services/gmchatpages.h"
#include "services/gms.h"
#include "services/helpqueue.h"
#include "services/messagelist.h"
#include "services/messenger.h"
#include "services/webpage.h"
#include "world/animdata.h"
#include "core/app.h"
#include "world/cache.h"
#include "world/journal.h"
#include "world/map.h"
#include "world/multcli.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/pathfind.h"
#include "world/walk.h"
#include "os/secret_store.h"
#include "world/speech.h"
#include "world/unispeech.h"
#include "gumps/weather.h"
#include "LanguageSection/LanguageSection.h"
#include "core/unavailable.h"
#include "unicode/unistring.h"
#include "app/wiring_windows.h"
#include "app/wiring_world.h"
#include "app/wiring_objects.h"
#include "render/surface.h"
#include "windows/party.h"
#include "net/extended.h"
#include "windows/partychat.h"
#include "services/chatpackets.h"
#include "windows/partygump.h"
#include "windows/profile.h"
#include "windows/spellbook.h"
#include "windows/targetbar.h"
#include "app/update.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Shown when the window class test finds a running copy, which ends with exit code 0; the refusals
// through RefuseAtOnce end with 1.
const char* const kAnotherCopy = "Another copy of KS is already running!";
const char* const kAnotherInstance = "Another instance of KS is already running.";
const char* const kPatchRunning = "An instance of KS Patch is already running.";
const char* const kColorMode =
    "ERROR: Kestrava requires that Windows be in 16-bit color mode in order to run.\n\nPlease go to the Windows "
    "Display Settings in the Control Panel and change the color setting before attempting to run KS.";

// Held while the process lives: the second single-instance test.
os::InstanceMarker g_instanceMapping;
// Owned by WinMain: made after the sound starts, deleted and set back to null after the main loop.
CNetInfo* g_netInfo = nullptr;

// A plain function around a member call, in the form the exit list takes; CloseInstanceMapping
// below serves the same way for the marker.
void FreePointerRegistry()
{
    PointerRegistry::instance().Clear();
}

void CloseInstanceMapping()
{
    g_instanceMapping.Close();
}

void ReleaseCom()
{
    // No component runtime on this platform: nothing to release.
}

void FreeJournalLines()
{
    TextManager::shutdown();
}

// The refusal when the instance marker cannot be made: what failed, not
// another copy.
std::string InstanceMarkerFailure(const std::string& path, int error)
{
    // strerror(0) would describe success, so an error number of 0 is worded as unknown instead.
    return "Kestrava cannot start: its instance marker '" + path + "' cannot be created (" +
           (error ? std::strerror(error) : "unknown error") + ").";
}

// Does not return. The instance switch in WinMain leans on this: its refusing cases have no break
// after the call.
[[noreturn]] void RefuseAtOnce(const char* text)
{
    os::ShowMessageBox(text, "ERROR", os::BoxButtons::Ok, os::BoxIcon::Error);
    os::ExitNow(1);
}

} // namespace

// A missing key file does not stop the start: a warning goes to the report and no keys are loaded.
// The path lookup goes through FileManager, so this has to run after the managers have started.
void LoadProtocolKeys()
{
    const std::string path = FileManager::findPath("keys.cfg");
    if (path.empty()) {
        KSReport::warning("WinMain: no protocol key file 'keys.cfg' in the install; connections are refused.\n");
        return;
    }
    ProtocolKeys::LoadFile(path.c_str());
}

namespace {

// The hue is signed here and unsigned in HueManager, so a negative one arrives there as a very
// large number: -1 becomes 4294967295.
const uint16_t* HueRamp(int hue)
{
    return HueManager::RampIfHued(static_cast<uint32_t>(hue));
}

// Writes through both pointers unconditionally, so a caller has to pass two valid ones even if it
// wants one figure.
void GameplaySize(int* w, int* h)
{
    *w = GraphicManager::getGameplayWindowPixelWidth();
    *h = GraphicManager::getGameplayWindowPixelHeight();
}

// The pattern of the small senders in this file: a packet buffer on the stack, filled in, then
// handed to Send together with the current shard socket. The buffer ends with the function.
void SendDeathScreen(int action)
{
    PacketBuf<2> packet;
    BuildDeathScreenPacket(packet, action);
    CClientSock::Send(CApp::pClientSock, packet);
}

// Appends bytes that are already a finished packet, so nothing is built here. Without a shard
// socket the report is dropped, not kept for later.
void SendBlockReport(const uint8_t* packet, int length)
{
    if (CApp::pClientSock)
        CApp::pClientSock->Append(packet, length);
}

// The digest is optional: without it the start goes on and the report notes that the check is off.
void LoadBlockDigest()
{
    const std::string path = FileManager::findPath("blockdigest.dat");
    if (path.empty()) {
        KSReport::message("WinMain: no 'blockdigest.dat' in the install; the map-block check is off.\n");
        return;
    }
    MapManager::LoadBlockDigestFile(path.c_str());
}

// The font number counts for the narrow fonts alone; the Unicode test is asked about the character
// without it. InputTextWidth draws the same line.
bool InputHasGlyph(int font, uint16_t ch, bool unicode)
{
    return unicode ? UnicodeHasGlyph(ch) : FontManager::HasGlyph(font, ch);
}

int InputTextWidth(int font, const uint16_t* text, int length, bool unicode)
{
    // Besides giving empty text a width of 0, this keeps a negative length from turning into a
    // huge size_t in the conversion below.
    if (!text || length <= 0)
        return 0;
    if (unicode)
        return UnicodeStringWidthN(length, reinterpret_cast<const char16_t*>(text));
    // The narrow fonts take bytes, so the text is converted first. The length is then passed on
    // unchanged, which means that the converted string must have one byte for each UTF-16 unit: 5
    // units in, 5 characters measured.
    const std::string narrow =
        UnicodeNarrow({reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length)});
    return FontManager::GetStringWidthN(font, length, narrow.c_str());
}

// Gives 0, the value for no object, for a null item and for one that is not both dynamic and an
// object. The cast is valid because both tests come before it; keep them in front when changing
// the condition.
uint32_t SerialOf(CDrawItem* item)
{
    return item && item->IsDynamic() && item->IsObj() ? static_cast<CDynamicObj*>(item)->serial : 0;
}

// Has no Build function of its own: packet 0x98 is started here and the serial is its one field.
void SendNameRequest(uint32_t serial)
{
    PacketBuf<16> packet;
    PacketStart(packet, 0x98);
    PacketPutLong(packet, serial);
    CClientSock::Send(CApp::pClientSock, packet);
}

void SendHelpTextRequest(uint32_t serial)
{
    PacketBuf<9> packet;
    BuildHelpTextRequestPacket(packet, serial, 0);
    CClientSock::Send(CApp::pClientSock, packet);
}

void SendHelpRequestPacket()
{
    PacketBuf<258> packet;
    BuildHelpRequestPacket(packet, 0, "");
    CClientSock::Send(CApp::pClientSock, packet);
}

void ShowReceivedUnicodeSpeech(uint32_t serial, int body, int type, uint16_t hue, int font, const char* language,
                               const char* name, const char16_t* text)
{
    // ShowUnicodeSpeech is handed a writable buffer while the received text is const, so it works
    // on a copy; a null text becomes an empty one. The copy is gone when this returns, so the
    // pointer must not be kept by what is called.
    std::u16string copy = text ? text : u"";
    ShowUnicodeSpeech(serial, static_cast<uint16_t>(body), type, hue, font, language, name, copy.data());
}

// Tooltip texts from the language sections, each file named like its section.
const uint16_t* TooltipSectionText(const char* section, int entry)
{
    // Either lookup may fail, and both failures give null: an unknown section, or a section
    // without that entry. The returned text is not a copy made for the caller, who must not free
    // it.
    const LanguageSection* s = LanguageManager::loadSection(section, static_cast<const char*>(nullptr), section);
    const CUnicodeString* text = s ? s->getStr(entry, true) : nullptr;
    return text ? reinterpret_cast<const uint16_t*>(text->GetText()) : nullptr;
}

// The range test for slot numbers that come from outside: 0 up to kMembers - 1 are valid. The
// party links in WireModules ask it before they index the member array.
bool PartyMemberSlot(int slot) { return slot >= 0 && slot < CPartyList::kMembers; }

// A serial of 0 marks a free slot, so one filled slot anywhere in the list is enough; the slots
// need not be filled from the front.
bool InParty()
{
    for (const CPartyList::Member& m : partyList.members)
        if (m.serial != 0)
            return true;
    return false;
}

void OpenLastTargetBar(uint32_t serial)
{
    // The last target may have left the client's world or may be an item. In both cases nothing
    // opens, and the cast below is reached with a mobile alone.
    CObj* obj = CObjectManager::FindObject(serial);
    if (obj && obj->IsMobile())
        OpenLastTargetGump(static_cast<CMobile*>(obj));
}

// The mobile lit in war mode or under a target cursor, else the liftable item under the pointer.
const CDrawItem* WorldViewHighlight()
{
    // The stored pointer may outlast the gump, so IsLive is asked before anything is read through
    // it. The same test guards the party gumps below.
    const CMapGump* view = GraphicManager::pMapGump;
    if (!view || !CGumpManager::IsLive(view))
        return nullptr;
    return view->HighlightedMobile() ? view->HighlightedMobile() : view->HighlightedObject();
}

void MarkCircleDirty()
{
    // Marks the box as it stands at the moment of the call, from a local copy.
    const Rect box = CircleTrans::box;
    DirtyRect(&box);
}

// The line is rebuilt after the frame is shown; the next frame draws it with
// the gumps.
void RedrawInputLine(Surface&) { CApp::RedrawInputLine(); }

// ---- links whose owner is not built yet: each says so once ----

// The server's help mail (address, name, subject, body): sent as it is,
// from the address it names.
void SendServerHelpMail(const char16_t* title, const char16_t* const texts[4])
{
    // A null table and a null entry both become an empty string, so the mail gets no null text.
    // Entry 0, the address, is passed twice: as the second argument and as the last one.
    auto text = [&](int i) { return std::u16string(texts && texts[i] ? texts[i] : u""); };
    ComposeHelpMail(0, text(0), text(1), 0, 0, text(2), 0, text(3), title ? title : u"", text(0));
}
// Acts on an open party gump and does nothing when there is none. A nonzero leader adds the member
// buttons and the add button, 0 takes both away, so the two branches have to stay mirror images.
void PartyManifestLeader(int leader)
{
    CGump* g = CGumpManager::partyGump;
    if (!g || !CGumpManager::IsLive(g))
        return;
    auto* manifest = static_cast<PartyGump*>(g);
    if (leader) {
        manifest->CreateMemberButtons();
        manifest->CreateAddMemberButton();
    } else {
        manifest->DeleteMemberButtons();
        manifest->DeleteAddMemberButton();
    }
}
// With the chat gump closed the line is dropped here; nothing holds it for the next time the gump
// opens.
void PartyChatLine(const char16_t* line)
{
    CGump* g = CGumpManager::partyChatGump;
    if (g && CGumpManager::IsLive(g))
        static_cast<PartyChatGump*>(g)->AddLine(line);
}
int LastSkillUsed()
{
    return lastSkillUsed;
}

} // namespace

// Tooltip text in the Unicode fonts; each call keeps the font it found.
TooltipTextRenderer TooltipUnicodeRenderer()
{
    // The selected Unicode font is shared by everything that draws Unicode text. Each of the three
    // calls therefore saves it, selects its own and puts the old one back; a return added between
    // those steps would leave other text in the tooltip's font.
    TooltipTextRenderer r;
    r.charWidth = [](int font, uint16_t code) {
        const int saved = UnicodeGetFont();
        UnicodeSetFont(font);
        const int w = UnicodeCharWidth(code);
        UnicodeSetFont(saved);
        return w;
    };
    r.measure = [](int font, const uint16_t* text, int wrapWidth, int* w, int* h) {
        const int saved = UnicodeGetFont();
        UnicodeSetFont(font);
        // UnicodeCalcInfoWrapped fills a third figure that the renderer has no use for, but it
        // needs somewhere to go.
        int third = 0;
        UnicodeCalcInfoWrapped(reinterpret_cast<const char16_t*>(text), wrapWidth, w, h, &third);
        UnicodeSetFont(saved);
    };
    r.draw = [](int font, const uint16_t* text, int wrapWidth, uint16_t colour, uint16_t* buf, int bw, int bh, int x,
                int y) {
        const int saved = UnicodeGetFont();
        UnicodeSetFont(font);
        // The rectangle spans the whole buffer, bw by bh from its corner, while x and y place the
        // text inside it.
        UnicodeDrawText(buf, wrapWidth, bw, bh, reinterpret_cast<const char16_t*>(text), x, y, colour,
                        Rect{0, 0, bw, bh}, false);
        UnicodeSetFont(saved);
    };
    return r;
}

// WinMain calls this before the managers start, so it may store links but must not rely on a
// player, a socket or loaded data. That is why many links are small lambdas: they look at such
// state when called and give a neutral answer when it is absent. Some tables are reached by
// reference and filled in place; others are local and take effect when their Set function is
// called at the end of their block.
void WireModules()
{
    FileManager::setInstallValueReader([](const char* name) { return os::ReadSetting(name); });
    SetArtSource(CDHDCache::GetCacheItem);
    SetTooltipTextRenderer(TooltipUnicodeRenderer());

    ConfigHooks& h = configHooks();
    h.setGamePlayWindowSize = [](int w, int hgt) { GraphicManager::setGameplayWindowPixelWidthAndHeight(w, hgt); };
    h.setFullScreen = [](bool on) { SetFullScreen(on); };
    h.isFullScreen = [] { return CWinApp::fullScreen != 0; };
    h.enableSound = [](bool on) { SoundManager::Enable(on); };
    h.enableMusic = [](bool on) { MusicManager::Enable(on); };
    h.setSoundVolume = SoundManager::SetVolume;
    h.setMusicVolume = MusicManager::SetVolume;
    h.enableTranslationServer = [] { LanguageTranslationServer::enable(); };
    h.setCircleRadius = CircleTrans::SetRadius;
    h.setCirclePosition = CircleTrans::SetCenter;

    windowLinks.saveConfigOptions = SaveConfigOptions;
    windowLinks.gameplaySize = GameplaySize;
    windowLinks.invalidateScreen = DrawManager::InvalidateScreen;
    windowLinks.switchToWindowed = SwitchToWindowed;
    WireLowerModuleLinks();

    Display::SetHueRampSource(HueRamp);
    // A lambda, because the ring start moves while the program runs; passing the present value
    // would freeze it.
    Display::SetRingStartSource([] { return DrawManager::ringStart; });
    Display::SetEmptyDirtyList(DrawManager::EmptyDirtyList);
    Display::SetInvalidateScreen(DrawManager::InvalidateScreen);

    FrameHooks frame;
    // Fills the drawing side's own hooks first, so that it cannot overwrite the entries set below
    // it. SetFrameHooks comes last and hands over the finished table.
    DrawManager::FillFrameHooks(frame);
    frame.sendDeathScreen = SendDeathScreen;
    frame.showBark = [](const char* text, int hue, int font, int centreX, int centreY) {
        ShowCentredSystemMessage(static_cast<uint16_t>(hue), font, text, centreX, centreY);
    };
    frame.drawAllGumps = [](Surface&, const Rect& area, int final) { CGumpManager::DrawAllGumps(area, final); };
    frame.redrawInputLine = RedrawInputLine;
    SetFrameHooks(frame);

    InstallPasswordStore(os::SecretStore::DefaultDirectory());
    files::SetSaveFailureTeller([](const char* text) { ShowSystemMessage(0, 3, text); });
    // RunPopupMenu runs its own message loop and draws frames itself, so it comes back when the
    // menu has closed, with the chosen command or 0 for no choice.
    os::SetPopupMenuChooser(RunPopupMenu);

    InputWindowLinks input;
    input.sayText = SayText;
    input.sayUnicodeText = SayUnicodeText;
    input.sendTextCommand = CApp::SendTextCommand;
    input.connectToShardByName = CApp::ConnectToShardByName;
    input.switchServer = [] { CApp::SwitchServerBySocket(-1); };
    input.closeShardConnection = CApp::CloseShardConnection;
    input.showBark = [](const char* text) { ShowSystemMessage(0, 3, text); };
    input.hasGlyph = InputHasGlyph;
    input.textWidth = InputTextWidth;
    input.showLine = ShowInputLine;
    input.keyWalk = Walker::KeyWalk;
    // The input window exists before any login, so no player is an ordinary case here and gives
    // body 0.
    input.playerBody = [] { return CApp::pPlayer ? static_cast<int>(CApp::pPlayer->artId) : 0; };
    input.sendHelpRequest = SendHelpRequestPacket;
    input.sendPromptReply = SendTextPromptReply;
    input.sendUnicodePromptReply = SendUnicodeTextPromptReply;
    input.promptUnicode = [] { return CApp::promptUnicode != 0; };
    input.inParty = InParty;
    input.partyInvitationPending = [] { return partyList.invitationPending != 0; };
    input.clearPartyInvitation = [] { partyList.invitationPending = 0; };
    // An invalid slot and a free one look alike to the caller: both give 0.
    input.partyMemberSerial = [](int slot) { return PartyMemberSlot(slot) ? partyList.members[slot].serial : 0u; };
    // The serial is tested as well as the range, so a name still standing in a freed slot is not
    // reported; the answer is then null, not an empty string.
    input.partyMemberName = [](int slot) -> const char* {
        return PartyMemberSlot(slot) && partyList.members[slot].serial ? partyList.members[slot].name : nullptr;
    };
    input.sendPartyAddMember = SendPartyAddMember;
    input.sendPartyRemoveMember = SendPartyRemoveMember;
    input.sendPartyAccept = SendPartyAccept;
    input.sendPartyDecline = SendPartyDecline;
    input.sendPartyMessage = SendPartyMessage;
    input.sendPartyPrivateMessage = SendPartyPrivateMessage;
    SetInputWindowLinks(input);

    InputControlLinks inputControl;
    inputControl.sendNameRequest = SendNameRequest;
    SetInputControlLinks(inputControl);

    MouseLinks mouse;
    mouse.serialOf = SerialOf;
    mouse.pointerPos = os::GetPointerPos;
    mouse.itemAtViewPoint = DrawMapThingie::GetItemAtScreenLoc;
    mouse.landTileAtViewPoint = DrawMapThingie::GetLandTileAtScreenLoc;
    mouse.sendHelpTextRequest = SendHelpTextRequest;
    mouse.mapNumber = [] { return CApp::mapNumber; };
    mouse.warMode = CApp::IsPlayerInWarMode;
    MouseManager::SetLinks(mouse);

    MapManager::SetBlockReportSender(SendBlockReport);
    // The land follows the player once the login confirm has placed it.
    MapManager::SetOutOfWorldTest([] { return !CApp::pPlayer || !CApp::pPlayer->inWorld; });
    // Without a player the answer is no, while the out-of-world test above answers yes in that
    // case.
    SetLandGhostTest([] { return CApp::pPlayer && CApp::pPlayer->IsGhost(); });

    ObjectPacketHooks& objects = objectPacketHooks();
    objects.clearWalkerBlocked = [] { Walker::blocked = 0; };
    objects.resetWalker = [] { Walker::Reset(-1, -1, -1, -1); };
    objects.clearWalkerResyncSent = [] { Walker::resyncSent = 0; };
    objects.updateRoofCut = UpdateRoofCut;
    objects.lastTargetSerial = [] { return lastTargetSerial; };
    windowLinks.sendTargetCancel = SendTargetCancel;

    MacroLinks macros;
    macros.answerTargetWithSelf = [] { SendTargetObject(static_cast<CObj*>(CApp::pPlayer)); };
    macros.answerTargetWithLast = SendLastTarget;
    macros.openLastTargetGump = OpenLastTargetBar;
    macros.lastSkill = LastSkillUsed;
    macros.lastSpell = LastSpellCast;
    macros.spellName = SpellNameOf;
    macros.lastTargetSerial = [] { return lastTargetSerial; };
    macros.setLastTarget = [](uint32_t serial) { lastTargetSerial = serial; };
    macros.isFollowing = [] { return CApp::pPlayer && CApp::pPlayer->following != 0; };
    macros.stopFollowing = [] {
        if (CApp::pPlayer)
            CApp::pPlayer->following = 0;
    };
    SetMacroLinks(macros);
    Walker::updateRoofCut = UpdateRoofCut;
    Walker::markLightsDirty = MarkLightsDirty;
    // A key of 0 stands for none, which is also the answer while there is no player.
    Walker::popWalkKey = [] { return CApp::pPlayer ? CApp::pPlayer->PopWalkKey() : 0u; };
    // Compares the two figures of the third bar, index 2: 80 and 80 count as full, 79 and 80 do
    // not, and neither does having no player. Two equal zeros count as full too.
    Walker::thirdStatFull = [] {
        const CPlayerMobile* p = CApp::pPlayer;
        return p && p->statBars[2][1] == p->statBars[2][0];
    };
    DrawSeams::circleCovers = [](const CDrawItem* item) { return CircleTrans::enabled && CircleTrans::Covers(item); };
    DrawSeams::circleBlit = SkipBlitCircle;
    SetMobilePickTest(HitTestMobile);
    MobileSeams::markLightDirty = [](CObj* item) { DirtyLightRect(item); };
    MobileSeams::targetCursorUp = [] { return CApp::targetCursorUp != 0; };
    // The set belongs to a connection, not to the program: it is looked up through the record of
    // the current shard socket, and without a record nothing is highlighted.
    MobileSeams::inHighlightSet = [](uint32_t serial) {
        const ConnectionRecord* r = FindConnectionRecord(CApp::pClientSock);
        return r && r->highlightSet.count(serial) != 0;
    };
    PathManager::SetStepTest(Walker::GetStepZ);
    SetPlayerStepOffsetSource([](int* dx, int* dy) {
        *dx = Walker::stepOffsetX;
        *dy = Walker::stepOffsetY;
    });

    DrawSeams::highlighted = WorldViewHighlight;
    MobileSeams::combatant = [] { return combatantSerial; };
    MobileSeams::markCircleDirty = MarkCircleDirty;
    MobileSeams::helpQueueCustomer = HelpQueueCustomer;
    Walker::updateBarkPositions = CGumpManager::UpdateBarkPositions;
    ExtendedCommandLinks& extended = extendedCommandLinks();
    extended.composeHelpMail = SendServerHelpMail;
    extended.partyManifestLeader = PartyManifestLeader;
    extended.partyChatLine = PartyChatLine;
    // The kind is tested before the cast, as only a mobile has a serial that can stand in the
    // party list.
    DrawMapThingie::isPartyMember = [](const CDrawItem* item) {
        return item && item->IsMobile() && partyList.IsMember(static_cast<const CMobile*>(item)->serial);
    };
    SetTooltipTextSource(TooltipSectionText);

    SetIncomingTranslator([](CObj*, uint32_t serial, const char* language, const char16_t* text) {
        return RequestBarkTranslation(serial, language, text);
    });

    SpeechPacketLinks speech;
    speech.isIgnored = CApp::IsIgnored;
    speech.filterObsceneText = FilterObsceneText;
    speech.showUnicodeSpeech = ShowReceivedUnicodeSpeech;
    SetSpeechPacketLinks(speech);

    // Starts from the default table because SetFrameSteps replaces the whole of it; an entry left
    // null would be skipped by the frame. The defaults leave the path walk and the two restore
    // steps empty. CApp::Update sends the next restore request while restoreDone answers false, so
    // those two belong together.
    FrameSteps steps = DefaultFrameSteps();
    steps.followWalkPath = FollowWalkPath;
    steps.restoreDone = [] { return CGumpManager::restoreDone != 0; };
    steps.sendNextRestoreRequest = SendNextRestoreRequest;
    characterScreenLinks().loadDesktop = CGumpManager::LoadDesktop;
    SetFrameSteps(steps);


    WireGmsLinks();
    WireFrontEnd();
    WireConnectionAndMotionLinks();
    WireWorldModelLinks();
    WireWindowServiceLinks();
    WireScreenAndMacroLinks();
    WireWorldObjectLinks();
    WirePlacementLinks();
}

void ApplyWindowSettings(int desktopWidth, int desktopHeight)
{
    // The present value goes in as the last argument and the result replaces it, so the decision
    // can build on what was set before. WinMain calls this before the window is created.
    CWinApp::allowWindowResize = static_cast<uint8_t>(DesktopAllowsWindowResize(
        desktopWidth, desktopHeight, configSettings().gamePlayWindowSize.c_str(), CWinApp::allowWindowResize));
}

// Gives each connection one poll. A poll may free the very record the loop stands on, and
// CApp::currentConnection is how the loop learns of it: it is set to the record before the poll
// and found null afterwards if the record went. With records A, B and C, a poll that drops A ends
// the walk, and B and C get their turn in the next pass.
void PollConnections()
{
    ConnectionRecord* record = CApp::connectionList;
    while (record) {
        CApp::currentConnection = record;
        CClientSock* connection = record->connection;
        // A connection flagged for closing is closed and still goes on to its poll below. A record
        // without a connection is passed over by both.
        if (record->closeFlag && connection)
            connection->Close();
        if (connection)
            connection->SelectPoll();
        if (!CApp::currentConnection)
            break; // the poll dropped the record
        // Reading the next pointer is allowed here because the test above has shown that the
        // record still exists.
        record = record->next;
    }
    // Outside this walk there is no current connection; a pointer left behind could outlive its
    // record.
    CApp::currentConnection = nullptr;
    ClosingConnections::Poll();
}

MainLoopPass ProgramMainLoopPass()
{
    MainLoopPass pass;
    // Sound and translation get their turn after each message as well, so a long run of messages
    // does not hold them up until the next poll.
    pass.afterMessage = [] {
        SoundManager::Update();
        LanguageTranslationServer::Packet::update();
    };
    pass.poll = [] {
        // The shard connections and the closing ones come first, then the GM-services socket,
        // which may not exist.
        PollConnections();
        if (gmsSocket)
            gmsSocket->Poll();
        SoundManager::Update();
    };
    pass.update = [](int skipDrawing) { CApp::Update(skipDrawing); };
    // A GM-services connect under way ends a wait once it is through or failed.
    pass.connected = [] {
        // True while there is anything to poll, including connections that are merely saying
        // goodbye and a connect that has not finished.
        return CApp::connectionList != nullptr || ClosingConnections::Count() > 0 || GmsConnected() ||
               (gmsSocket && gmsSocket->connecting());
    };
    // Reads the clock at the call, so time spent earlier in the pass is already taken off the
    // rest.
    pass.restMs = [] { return FrameRestMs(os::GetTickCount()); };
    // Lists the sockets whose activity should end a wait. The result false says that the list does
    // not cover everything that needs attention; entries may have been added by then, so the list
    // is of use only with a true result.
    pass.sockets = [](std::vector<os::WaitSocket>& out) {
        // A closing connection is never read: a wait on its socket would end
        // at once for what its server sends. Its room is looked at each pass.
        if (GmsConnected() || ClosingConnections::Count() > 0)
            return false;
        // The flag asks to wait for writing: a connect under way reports its end by the socket
        // becoming writable.
        if (gmsSocket && gmsSocket->connecting())
            out.push_back({gmsSocket->socket(), true});
        // Writing is asked for just while bytes are queued or the connect is under way. An idle
        // connected socket can nearly always be written to, so asking for it then would end each
        // wait at once.
        for (ConnectionRecord* r = CApp::connectionList; r; r = r->next) {
            if (!r->connection || r->closeFlag || r->connection->m_sock == os::kNoSocket)
                return false; // its next poll drops it
            // A connect under way ends the wait once it is through or failed.
            out.push_back({r->connection->m_sock, r->connection->m_sendCount > 0 || r->connection->connecting()});
        }
        return true;
    };
    return pass;
}

// Called from the start-up steps directly after PacketManager::startup, since the handlers are
// entered in what that sets up. A new group of packet handlers needs its call here, or its packets
// go unhandled.
void RegisterPacketHandlers()
{
    RegisterLoginPacketHandlers();
    RegisterHelpQueuePacketHandler();
    RegisterObjectPacketHandlers();
    RegisterEnvironmentPacketHandlers();
    RegisterDialogPacketHandlers();
    RegisterShopPacketHandlers();
    RegisterBookPacketHandlers();
    RegisterBoardPacketHandler();
    RegisterProfilePacketHandler();
    RegisterIgnoredPacketHandlers();
    RegisterWalkPacketHandlers();
    RegisterUnicodeSpeechPacketHandlers();
    RegisterMobilePacketHandlers();
    RegisterSpeechPacketHandlers();
    RegisterTargetPacketHandlers();
    RegisterCharacterPacketHandlers();
    RegisterGumpPacketHandlers();
    RegisterChatPacketHandlers();
    RegisterExtendedPacketHandler();
    RegisterHuePickerPacketHandler();
}

namespace {

// The program's managers in their places of the start-up order, each
// shutdown on the exit list right after its start.
ProgramManagerSteps ProgramManagers()
{
    // Nothing starts here: the lambdas run when StartWorldDataManagers reaches their places. A new
    // manager goes into the step after the last manager it depends on.
    ProgramManagerSteps steps;
    steps.afterFileManager = [] {
        MouseManager::startup();
        os::AtExit(MouseManager::shutdown);
    };
    steps.afterDrawManager = [] {
        TextManager::startup();
        os::AtExit(FreeJournalLines);
    };
    steps.afterSkipDraw = [] {
        CVersionManager::startup();
        os::AtExit(CVersionManager::shutdown);
    };
    steps.afterHueManager = [] {
        FontManager::startup();
        os::AtExit(FontManager::shutdown);
    };
    steps.afterObjectManager = [] {
        CGumpManager::startup();
        os::AtExit(CGumpManager::shutdown);
        // The packet manager has to be up before the handlers are registered two lines on.
        PacketManager::startup();
        os::AtExit(PacketManager::shutdown);
        RegisterPacketHandlers();
        KSReport::message("CWinApp::startup(): begin.\n");
        os::AtExit(ReleaseCom);
    };
    steps.afterApp = [] {
        MusicManager::CMusicManager();
        os::AtExit(MusicManager::shutdown);
        SoundManager::CSoundManager();
        os::AtExit(SoundManager::shutdown);
        PathManager::startup();
        os::AtExit(PathManager::shutdown);
    };
    steps.afterMultis = [] {
        WeatherManager::startup();
        os::AtExit(WeatherManager::shutdown);
    };
    return steps;
}

} // namespace

namespace {

// A save that a crash cut short left its temporary beside the file.
void RemoveStrayTemporariesOfKeptFiles()
{
    // The install path comes from FileManager, so this runs after the managers have started. The
    // install and the secret store are searched as folders, the settings as one file.
    files::RemoveStrayTemporariesBelow(FileManager::getHDPath());
    files::RemoveStrayTemporaries(os::SettingsStore::DefaultPath());
    files::RemoveStrayTemporariesBelow(os::SecretStore::DefaultDirectory());
}

} // namespace

// The order of the steps carries most of the meaning: links before managers, managers before data,
// data before the window, the window before sound, intro and gumps. A new step belongs after what
// it reads and, where it needs undoing, gets its exit function right beside it.
int WinMain()
{
    // Before the report starts: its own start-up failure shows a box too.
    os::InstallReportMessageBox();
    KSReport::start();
    os::AtExit(KSReport::stop);
    KSReport::message("reached winmain!\n");
    os::InstallQuitSignals();

    // The cheap test for a running copy, made while little more than the report has been started.
    // The instance marker further down is the second one.
    if (MainWindowClassExists()) {
        os::ShowMessageBox(kAnotherCopy, "", os::BoxButtons::Ok, os::BoxIcon::Information);
        os::Exit(0);
    }

    // Comes before the managers start, so that whatever they call through a link during their
    // start finds it in place.
    WireModules();

    MemoryManager::start();
    os::AtExit(MemoryManager::shutdown);
    PointerRegistry::instance().Clear();
    os::AtExit(FreePointerRegistry);
    MonochromeMonitor::init();
    MonochromeMonitor::setMode(2);
    // Runs the steps from ProgramManagers between the starts of the world data managers. The file
    // lookups further down depend on it.
    StartWorldDataManagers(ProgramManagers());
    RemoveStrayTemporariesOfKeptFiles();
    // The quit, by any road (a signal closes the window): what the settings
    // files still hold back is written before the managers stop.
    os::AtExit(SaveConfigNow);
    // The farewells still going out get what is left of their time.
    os::AtExit(ClosingConnections::Finish);

    switch (g_instanceMapping.Create("KsClientApp")) {
    case os::InstanceMarker::Result::Created:
        break;
    // Needs no break: RefuseAtOnce does not return, so control cannot run on into the Failed case
    // and show a second box.
    case os::InstanceMarker::Result::AlreadyExists:
        g_instanceMapping.Close();
        RefuseAtOnce(kAnotherInstance);
    case os::InstanceMarker::Result::Failed:
        // The message is a temporary string, which lives until the end of this whole call, long
        // enough for the box that shows it.
        RefuseAtOnce(InstanceMarkerFailure(os::InstanceMarker::PathFor("KsClientApp"), g_instanceMapping.LastError())
                         .c_str());
    }
    if (os::InstanceMarker::Exists("KsPatchApp"))
        RefuseAtOnce(kPatchRunning);

    if (!os::InitVideo())
        KSReport::fatal("WinMain: the video output cannot be started.\n");
    // A test of the real window asks for pictures of the frame it shows.
    if (const char* dump = std::getenv("KS_FRAME_DUMP"))
        EnableFrameDumps(dump);
    // The desktop is asked after the video output has started. A depth of 8 bits is refused, while
    // 16, 24 and 32 pass, though the text speaks of 16-bit mode.
    if (os::GetDesktopInfo().bitsPerPixel < 16) {
        os::ShowMessageBox(kColorMode, "Error: Color Mode", os::BoxButtons::Ok, os::BoxIcon::Error);
        os::ExitNow(1);
    }

    // Kept so that the pointer can be put back once the intro is over and the start-up gumps are
    // about to be built.
    os::CursorHandle previousCursor = os::SetAppStartingCursor();
    os::AtExit(CloseInstanceMapping);
    // Also called directly after the main loop, so it has to bear a second call.
    os::AtExit(KillCursorTimer);

    pMultiTarget = new CMultiTarget();
    CApp::LoadIgnoreLists();

    const os::DesktopInfo desktop = os::GetDesktopInfo();
    // Settles whether the window may be resized before CreateMainWindow runs.
    ApplyWindowSettings(desktop.width, desktop.height);

    OpenWorldData();
    MouseManager::LoadCursors();
    CApp::LoadPlayerFile();
    LoadSkillNames();
    LoadProtocolKeys();
    LoadBlockDigest();

    if (!CreateMainWindow(0, 1))
        KSReport::fatal("WinMain: the main window cannot be created.\n");
    // The flag and the system cursor are changed together, so that the flag goes on telling the
    // truth; the program's own cursor takes over below.
    if (CWinApp::systemCursorShown) {
        CWinApp::systemCursorShown = 0;
        os::ShowSystemCursor(false);
    }
    MouseManager::EnableSoftwareCursor(true);

    SoundManager::Init();
    g_netInfo = new CNetInfo();
    LanguageManager::startup();

    ConfigSettings& cfg = configSettings();
    // Read before the setting is cleared. On a first launch the intro plays even when
    // showIntroAnim is off. The setting is cleared and saved after the intro has returned, so a
    // start cut short while it plays counts as a first launch again next time.
    const bool firstLaunch = cfg.clientFirstLaunch != 0;
    if (cfg.showIntroAnim || firstLaunch) {
        PlayIntro();
        if (firstLaunch) {
            cfg.clientFirstLaunch = 0;
            saveConfigDirective(ConfigDirectiveId::ClientFirstLaunch, "no");
        }
    }

    // Drops a socket that may already have been made during the start; deleting null does nothing.
    delete gmsSocket;
    gmsSocket = new CGMSSock();

    os::RestoreCursor(previousCursor);
    CreateStartupGumps();
    // The pointer is not kept here: the window is reached through CInputWindow::instance, which is
    // also what the clean-up deletes.
    new CInputWindow();
    FocusMainWindow();
    CApp::pClientSock = new CClientSock();

    FramePacer pacer;
    // Starts the pacing from now, so the time taken by loading and the intro is not counted as
    // frames fallen behind.
    pacer.Reset(os::GetTickCount());
    MusicManager::PlaySong(8, 1, 0);
    os::AtExit(SetShutdownSequenceStarted);

    KSReport::trace("WinMain: just before main program loop.\n");
    const MainLoopPass pass = ProgramMainLoopPass();
    int exitCode = 0;
    // The body is empty because a pass does all its work in the call, which returns false to end
    // the loop and leaves the exit code. The frame interval and the frame skipping setting are
    // read anew for each pass, so a changed option counts from the next one.
    while (RunMainLoopPass(pass, pacer, CApp::frameInterval, configSettings().frameSkipping != 0, &exitCode)) {
    }

    // Frees what WinMain made itself; the managers are left to the exit list.
    LanguageManager::shutdown();
    KillCursorTimer();
    delete CApp::pPlayer;
    delete CInputWindow::instance;
    delete CApp::pClientSock;
    // Code that runs later, such as exit functions, may still test this pointer, as
    // SendBlockReport does; null tells it that the connection is gone.
    CApp::pClientSock = nullptr;
    delete g_netInfo;
    g_netInfo = nullptr;
    TextManager::CloseLog();
    delete pMultiTarget;
    delete gmsSocket;
    return exitCode;
}
