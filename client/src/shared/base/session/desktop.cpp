/*
 * Turns the player's open windows into a byte file and builds them again after login. LoadDesktop
 * empties the shared tables, picks a file and hands its bytes to LoadFromBytes, which makes some
 * windows at once, files others in g_saved, and puts the serials of containers and spellbooks in
 * g_queue. SendNextRestoreRequest then asks the server for the front of that queue, and
 * ApplyRestoredPosition places the window once it is open and takes its serial off. SaveToBytes
 * writes the same records from the live window list, so RecordSize, the load switch and the save
 * code must agree on the layout of each kind.
 */
#include "session/desktop.h"
#include "windows/skills.h"

#include "world/skills.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "media/music.h"
#include "media/sound.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "files/save.h"
#include "core/options.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "render/graphic.h"
#include "services/chat.h"
#include "services/chatgump.h"
#include "services/gmslinks.h"
#include "services/helptext.h"
#include "services/messagelist.h"
#include "services/messenger.h"
#include "services/webpage.h"
#include "windows/container.h"
#include "windows/fighting.h"
#include "windows/options.h"
#include "windows/radar.h"
#include "windows/spellbook.h"
#include "windows/status.h"
#include "windows/textgump.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

int paperdollBesideGameWindow = 0;

namespace {

// These numbers are the kind bytes in saved files, so an existing one cannot be renumbered without
// misreading files already written. A new kind needs its own number, a size in RecordSize and a
// case in LoadFromBytes.
enum Kind : uint8_t {
    kPaperdoll = 0,
    kStatus = 1,
    kJournal = 2,
    kContainer = 3,
    kSkills = 4,
    kSpellbook = 5,
    kOptions = 6,
    kFighting = 7,
    kSpellIcon = 8,
    kOptionValues = 9,
    kChat = 10,
    kGameAreaOld = 11,
    kGMChat = 12,
    kWebPage = 13,
    kMessageList = 14,
    kRadar = 15,
    kGameArea = 16,
    kHelpPopup = 17,
};

// Bytes after the kind byte; -1 for no such kind.
int RecordSize(int kind)
{
    // Each size must equal what the matching load case reads. A paperdoll is x and y at 4 bytes
    // each plus a flag byte: 4 + 4 + 1 = 9. Too small a number here would let a case read past the
    // bounds check; too large a one would cut off a good last record.
    switch (kind) {
    case kPaperdoll:
    case kStatus:
    case kOptions:
    case kFighting: return 9;
    // Place and flag as above, then two 16-bit sizes: 9 + 2 + 2 = 13. The container reaches the
    // same 13 with a 32-bit serial in place of the sizes.
    case kJournal:
    case kSkills: return 13;
    case kContainer: return 13;
    case kSpellbook: return 14;
    case kSpellIcon: return 9;
    case kOptionValues: return 8;
    // Eight 32-bit values, 8 x 4 = 32.
    case kChat: return 32;
    case kGameAreaOld: return 24;
    case kGMChat:
    case kWebPage:
    case kMessageList: return 24;
    case kRadar: return 9;
    // The fields of kGameAreaOld, 6 x 4 = 24 bytes, plus one byte that tells whether the window
    // was maximised.
    case kGameArea: return 25;
    case kHelpPopup: return 8;
    default: return -1;
    }
}

// Records that wait for their window. Placing a container or spellbook leaves its record here;
// TakeSaved removes the one it hands out, and a new load or Reset empties the table.
std::vector<Desktop::SavedGump> g_saved;
// Serials still to be asked of the server, front first and without duplicates. Whatever empties
// this must also set CGumpManager::restoreDone to 1.
std::vector<uint32_t> g_queue;
// These four are references to storage the accessor functions hand out, so assigning to them
// changes the shared geometry and does not rebind the name.
Desktop::PageGeometry& g_webPage = Desktop::WebPageGeometry();
Desktop::PageGeometry& g_messageList = Desktop::MessageListGeometry();
Desktop::PageGeometry& g_gmChat = Desktop::GMChatGeometry();
Desktop::ChatGeometry& g_chat = Desktop::ChatWindowPlace();
// Frame time of the last restore request, in seconds; the wait before the next one is measured
// from here.
time_t g_lastRequest = 0;
// True while the loaded arrangement came from the default desktop; ApplyRestoredPosition then puts
// containers beside the game window instead of at the saved place.
bool g_defaultDesktop = false;

// A forward-only cursor over the file's bytes. The read methods do no bounds check of their own:
// the caller must first ask Has for the full number of bytes it is about to read.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool Has(size_t n) const { return m_at + n <= m_n; }
    uint8_t U8() { return m_p[m_at++]; }
    uint16_t U16()
    {
        // Low byte first: the bytes 34 12 give 0x1234.
        const uint16_t v = static_cast<uint16_t>(m_p[m_at] | m_p[m_at + 1] << 8);
        m_at += 2;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint32_t U32()
    {
        // Each byte is widened to uint32_t before the shift, because a plain uint8_t would be
        // promoted to a signed int and a high byte of 0x80 or more shifted by 24 would reach its
        // sign bit.
        const uint32_t v = static_cast<uint32_t>(m_p[m_at]) | static_cast<uint32_t>(m_p[m_at + 1]) << 8 |
                           static_cast<uint32_t>(m_p[m_at + 2]) << 16 | static_cast<uint32_t>(m_p[m_at + 3]) << 24;
        m_at += 4;
        return v;
    }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_at = 0;
};

class Writer {
public:
    // Keeps the low 8 bits only; U16 and U32 rely on this when they pass a whole value and shift
    // it down.
    void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    // Low half first, so 0x12345678 is stored as 78 56 34 12. Negative coordinates convert to
    // uint32_t and come back unchanged through Reader::I32: -1 is stored as FF FF FF FF.
    void U32(uint32_t v)
    {
        U16(v);
        U16(v >> 16);
    }
    std::vector<uint8_t> bytes;
};

void Send(PacketOut& packet) { CClientSock::Send(CApp::pClientSock, packet); }

// A saved place moved so that the window lies on the screen.
void PlaceOnScreen(CGump* g, int x, int y)
{
    const int w = std::max(g->width, 1), h = std::max(g->height, 1);
    // On an 800 wide screen a 200 wide window saved at x = 700 moves to 600. A window wider than
    // the screen counts as exactly screen wide, which leaves 0 as the only place, so its left edge
    // stays visible.
    g->x = std::clamp(x, 0, std::max(0, CApp::screenWidth - std::min(w, CApp::screenWidth)));
    g->y = std::clamp(y, 0, std::max(0, CApp::screenHeight - std::min(h, CApp::screenHeight)));
}

// Minimised where it was saved: the picture shows at the window's place.
void MinimizeInPlace(CGump* g)
{
    // A window that is already minimised keeps the place its picture has; without this test the
    // lines below would overwrite it.
    if (g->minimized)
        return;
    g->minimizedX = g->x;
    g->minimizedY = g->y;
    g->Minimize();
}

void Queue(const Desktop::SavedGump& s)
{
    if (static_cast<int>(g_saved.size()) >= Desktop::kMaxSavedGumps)
        return; // the table is full: the rest are not restored
    g_saved.push_back(s);
    // A ghost's containers and spellbooks are still put in the table, but their serials are not
    // queued, so the server is not asked for them.
    const bool ghost = CApp::pPlayer && CApp::pPlayer->IsGhost();
    // Only these two kinds go through the timed queue; the paperdoll and skills cases send their
    // own request during the load. A serial found in two records is queued once.
    if ((s.kind == kContainer || s.kind == kSpellbook) && !ghost &&
        std::find(g_queue.begin(), g_queue.end(), s.serial) == g_queue.end())
        g_queue.push_back(s.serial);
}

// Holders between the item and the player (1: on the player), 0 when not carried.
int CarriedDepth(const CObj* obj)
{
    // The test for a dynamic object must come before the cast in the loop below.
    if (!obj || !obj->IsDynamic())
        return 0;
    int depth = 0;
    // For a pouch in a backpack the player wears, the first step reaches the backpack (1) and the
    // second the player (2), so the result is 2. The limit of 64 ends the walk even if the owner
    // links were to form a ring.
    for (const CDynamicObj* d = static_cast<const CDynamicObj*>(obj); d->owner && depth < 64; d = d->owner) {
        ++depth;
        if (d->owner == CApp::pPlayer)
            return depth;
    }
    return 0;
}

Desktop::PageGeometry ReadGeometry(Reader& r)
{
    Desktop::PageGeometry g;
    // The comma operator evaluates left to right, so the fields are read in file order. The order
    // must match WriteGeometry.
    g.x = r.I32(), g.y = r.I32(), g.width = r.I32(), g.height = r.I32();
    g.minimized = r.I32(), g.open = r.I32();
    return g;
}

// The page's place now, the place it goes back to when minimised.
void RememberPage(Desktop::PageGeometry& g, const CGump* page)
{
    g.x = page->minimized ? page->restoreX : page->x;
    g.y = page->minimized ? page->restoreY : page->y;
    g.width = page->width;
    g.height = page->height;
    g.minimized = page->minimized ? 1 : 0;
    // SaveToBytes clears this mark before its walk, so a page still at 0 afterwards was not open
    // and has not been written yet.
    g.open = 1;
}

void WriteGeometry(Writer& w, uint8_t kind, const Desktop::PageGeometry& g)
{
    w.U8(kind);
    for (int32_t v : {g.x, g.y, g.width, g.height, g.minimized, g.open})
        w.U32(static_cast<uint32_t>(v));
}

// The saved screen: in full screen the game area sits at 0, 0 and the
// window stays as it is; in a window the window takes its saved place at
// the game area's size, and is maximised when it was. The saved size is
// not taken: it was the game area's of the last visit as often as one the
// player chose, and a smaller game area since would sit in a corner of it.
// A saved size below 640 x 480 or beyond the desktop marks a record of no
// use: the window is then placed at the world entry.
void RestoreGameArea(int gx, int gy, int wx, int wy, int sw, int sh, int maximized)
{
    if (CWinApp::fullScreen) {
        CApp::gameAreaX = CApp::gameAreaY = 0;
        return;
    }
    const os::DesktopInfo desk = os::GetDesktopInfo();
    // A desktop width or height of 0 or less sets no upper limit, so only the 640 x 480 minimum
    // counts in that direction.
    const bool sizeFits = sw >= 640 && sh >= 480 && (desk.width <= 0 || sw <= desk.width) &&
                          (desk.height <= 0 || sh <= desk.height);
    const bool placed = sizeFits && CWinApp::hWnd;
    const int W = GraphicManager::getGameplayWindowPixelWidth(), H = GraphicManager::getGameplayWindowPixelHeight();
    // Starts as the present screen size, and is replaced only when the window is really placed.
    ClientArea client{CApp::screenWidth, CApp::screenHeight};
    if (placed)
        client = SetMainWindowPlacement(wx, wy, W, H);
    else if (CWinApp::hWnd)
        CGumpManager::desktopRequests.placeWindow = true;
    // The window's new size reaches the screen size with its size message; a
    // maximised window will hold at least the saved size.
    const int screenW = placed ? std::max(maximized ? sw : client.width, CApp::screenWidth) : CApp::screenWidth;
    const int screenH = placed ? std::max(maximized ? sh : client.height, CApp::screenHeight) : CApp::screenHeight;
    const int oldX = CApp::gameAreaX, oldY = CApp::gameAreaY;
    // The game area is kept wholly inside the expected screen: with a 1280 wide screen and an 800
    // wide game area, a saved x of 600 becomes 480. If the area is larger than the screen, the
    // upper limit is 0.
    CApp::gameAreaX = std::clamp(gx, 0, std::max(0, screenW - W));
    CApp::gameAreaY = std::clamp(gy, 0, std::max(0, screenH - H));
    // The edges are asked for again only when the game area really moved.
    if (CApp::gameAreaX != oldX || CApp::gameAreaY != oldY)
        CGumpManager::desktopRequests.recreateEdges = true;
    // This does not depend on sizeFits: a window saved as maximised is maximised even when its
    // saved size was refused.
    if (maximized && CWinApp::hWnd) {
        MaximizeMainWindow();
        CGumpManager::desktopRequests.maximizedLayout = true;
    }
}

} // namespace

namespace Desktop {

std::string DesktopPath()
{
    // Without a per-character path this falls through to the slot's file. SaveDesktop and
    // LoadDesktop compare the two results to tell whether there is a second file to try.
    if (CApp::acctID[0] && CApp::shardName[0])
        if (const std::optional<std::string> rel = PerCharacterPath("desktop.kss"))
            return CApp::get_HDpath(rel->c_str());
    return SlotDesktopPath();
}

std::string SlotDesktopPath()
{
    char name[24];
    // Slots 0 to 4 become the file numbers 1 to 5; a value outside is pulled to the nearest, so -1
    // gives desktop.ks1.
    std::snprintf(name, sizeof name, "desktop.ks%d", std::clamp(CApp::defaultChar, 0, 4) + 1);
    return CApp::get_HDpath(name);
}

const std::vector<SavedGump>& SavedGumps() { return g_saved; }
const std::vector<uint32_t>& RestoreQueue() { return g_queue; }

void Reset()
{
    g_saved.clear();
    g_queue.clear();
    g_chat = ChatGeometry{};
    g_lastRequest = 0;
    g_defaultDesktop = false;
    // Copies default values through the references into the shared page storage.
    g_webPage = g_messageList = g_gmChat = PageGeometry();
    CGumpManager::restoreDone = 1;
    CGumpManager::desktopLoaded = 0;
    CGumpManager::desktopRequests = DesktopRequests{};
}

bool LoadFromBytes(const uint8_t* bytes, size_t length, bool defaultDesktop)
{
    // Bytes past kMaxFileBytes (1 << 20, or 1048576) are ignored.
    Reader r(bytes, std::min(length, kMaxFileBytes));
    if (!r.Has(4))
        return false;
    const uint32_t owner = r.U32();
    CPlayerMobile* p = CApp::pPlayer;
    // The default desktop belongs to no character, so its owner field is not compared. A refusal
    // here leaves the tables as they were.
    if (!defaultDesktop && (!p || owner != p->serial)) {
        KSReport::message("CGumpManager::LoadDesktop: the desktop belongs to another character; ignored.\n");
        return false;
    }
    // Only the table is emptied here. The queue is expected to be empty already, from the Reset
    // that LoadDesktop calls first.
    g_saved.clear();
    g_defaultDesktop = defaultDesktop;
    CGumpManager::desktopLoaded = 1;
    // The player has one status window and a spell one icon: a record for a
    // window already open is skipped, so a file full of them opens no more.
    int repeated = 0;
    while (r.Has(1)) {
        const int kind = r.U8();
        const int size = RecordSize(kind);
        if (size < 0)
            continue; // an unknown kind byte: the next byte is read as a kind
        // One check covers the whole record, which is what allows the cases below to read without
        // checks. Windows made from earlier records stay when a later one is cut short, and the
        // load still counts as done.
        if (!r.Has(static_cast<size_t>(size))) {
            KSReport::warning("CGumpManager::LoadDesktop: record %d cut short; the rest is ignored.\n", kind);
            break;
        }
        SavedGump s;
        s.kind = static_cast<uint8_t>(kind);
        switch (kind) {
        case kPaperdoll:
            s.x = r.I32(), s.y = r.I32(), s.minimized = r.U8();
            if (p) {
                // The record holds no serial, so the player's own is used. Queue only files the
                // record for TakeSavedPaperdollWindow; the request goes out below at once, except
                // for a ghost.
                s.serial = p->serial;
                Queue(s);
                if (defaultDesktop)
                    paperdollBesideGameWindow = 1;
                if (!p->IsGhost()) {
                    PacketBuf<5> packet;
                    BuildUseRequestPacket(packet, p->serial | 0x80000000u);
                    Send(packet);
                }
            }
            break;
        case kStatus: {
            const int x = r.I32(), y = r.I32();
            const int minimized = r.U8();
            // Leaves only after the fields were read. Each case must consume its full RecordSize
            // before a break, or the next kind byte would be taken from the middle of this record.
            if (!p)
                break;
            if (CGumpManager::FindGumpForObject(p, 0, 0, CGumpManager::gumpList, 1)) {
                ++repeated;
                break;
            }
            auto* bar = new CStatusGump(p, minimized ? 1 : 0);
            bar->AddGump(nullptr);
            PlaceOnScreen(bar, x, y);
            PacketBuf<10> packet;
            BuildMobileQueryPacket(packet, 4, p->serial);
            Send(packet);
            break;
        }
        case kContainer:
            s.x = r.I32(), s.y = r.I32(), s.serial = r.U32(), s.minimized = r.U8();
            // The default file is not tied to a player, so its serial cannot name this player's
            // item. The item on layer 21 takes its place; if there is none, the serial from the
            // file stays.
            if (defaultDesktop && p)
                if (const CDynamicObj* pack = p->LayerItem(21))
                    s.serial = pack->serial;
            Queue(s);
            break;
        case kSkills:
            s.x = r.I32(), s.y = r.I32(), s.minimized = r.U8(), s.width = r.U16(), s.height = r.U16();
            if (p) {
                s.serial = p->serial;
                // Files the record for TakeSavedSkillsWindow and adds nothing to the restore
                // queue. The query below is sent directly, for a ghost too.
                Queue(s);
                SetSkillGumpRequested(true);
                PacketBuf<10> packet;
                BuildMobileQueryPacket(packet, 5, p->serial);
                Send(packet);
            }
            break;
        case kSpellbook:
            // Only the low 16 bits count, taken as signed: -5 is stored as FFFFFFFB, is cut to
            // FFFB and reads as -5 again, while 70000 would become 4464.
            s.x = static_cast<int16_t>(r.I32() & 0xFFFF), s.y = static_cast<int16_t>(r.I32() & 0xFFFF);
            s.minimized = r.U8(), s.page = r.U8(), s.serial = r.U32();
            Queue(s);
            break;
        case kJournal: {
            const int x = r.I32(), y = r.I32();
            const int minimized = r.U8();
            const int width = r.U16(), height = r.U16();
            CGump* journal = CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0);
            if (!journal) {
                KSReport::error("CGumpManager::LoadDesktop, case 'DSK_TEXT': Prevented client crash by testing for "
                                "return value from 'CGumpManager::OpenGump(NULL,7,NULL,FALSE);'. It is NULL!\n");
                break;
            }
            // The file is outside input: the journal is never made larger
            // than the screen it is shown on.
            journal->OnResize(std::min(width, std::max(CApp::screenWidth, 1)),
                              std::min(height, std::max(CApp::screenHeight, CTextGump::kMinimumHeight)), 0);
            // Comes after the resize, because the limits are worked out from the journal's new
            // size.
            PlaceOnScreen(journal, x, y);
            // For a minimised journal SaveToBytes stores the place it restores to, not that of its
            // picture. It is therefore put there open first and minimised afterwards.
            if (minimized)
                journal->Minimize();
            break;
        }
        case kSpellIcon: {
            const int x = r.I32(), y = r.I32();
            const int spell = r.U8();
            // The file counts spells from 1 and the icon from 0, so 1 to 64 become the indexes 0
            // to 63.
            if (spell < 1 || spell > 64) {
                KSReport::warning("CGumpManager::LoadDesktop: a spell icon names spell %d; skipped.\n", spell);
                break;
            }
            if (OpenSpellIcon(spell - 1)) {
                ++repeated;
                break;
            }
            auto* icon = new CSpellIconGump(x, y, spell - 1);
            icon->AddGump(nullptr);
            // The constructor took the saved place as it was; this corrects it once the icon's
            // size can be read.
            PlaceOnScreen(icon, x, y);
            break;
        }
        case kFighting: {
            const int x = r.I32(), y = r.I32();
            const int minimized = r.U8();
            CGump* g = CGumpManager::fightingGump;
            // A fighting window already open is moved instead of being made twice. A pointer that
            // is no longer live counts as no window.
            if (!g || !CGumpManager::IsLive(g)) {
                g = new CFightingGump(minimized ? 0 : x, minimized ? 0 : y);
                g->AddGump(nullptr);
            }
            if (minimized && !g->minimized)
                g->Minimize();
            // The saved place, kept on the screen by the size shown.
            const int w = std::max(g->minimized ? g->minimizedWidth : g->width, 1);
            // PlaceOnScreen measures the open size. With the size of the minimised picture the
            // limits are wider when it is smaller, so it can go back close to the right or bottom
            // edge.
            const int h = std::max(g->minimized ? g->minimizedHeight : g->height, 1);
            g->x = std::clamp(x, 0, std::max(0, CApp::screenWidth - std::min(w, CApp::screenWidth)));
            g->y = std::clamp(y, 0, std::max(0, CApp::screenHeight - std::min(h, CApp::screenHeight)));
            break;
        }
        case kRadar: {
            const int x = r.I32(), y = r.I32();
            const int large = r.U8();
            // A flag of 1 opens the large radar, 5010; any other value opens the small one, 5011.
            if (CGump* radar = CGumpManager::OpenGump(nullptr, large == 1 ? 5010 : 5011, nullptr, 0, 0))
                PlaceOnScreen(radar, x, y);
            break;
        }
        case kOptions: {
            const int x = r.I32(), y = r.I32();
            const int minimized = r.U8();
            CGump* options = CGumpManager::OpenGump(nullptr, 5000, nullptr, 0, 0);
            if (!options) {
                KSReport::error("CGumpManager::LoadDesktop, case 'DSK_CLIENTCFG': Prevented client crash by testing "
                                "for return value from 'CGumpManager::OpenGump(NULL,5000,NULL,FALSE);'. It is "
                                "NULL!\n");
                break;
            }
            PlaceOnScreen(options, x, y);
            // Unlike the journal, the options window is saved with its current x and y even when
            // minimised, so the picture is put at that same place.
            if (minimized)
                MinimizeInPlace(options);
            break;
        }
        case kOptionValues:
            OptionsGump::desktopValues[0] = r.I32();
            OptionsGump::desktopValues[1] = r.I32();
            break;
        case kGMChat:
            g_gmChat = ReadGeometry(r); // kept for the next GM chat; not reopened
            break;
        case kWebPage:
            g_webPage = ReadGeometry(r);
            // The geometry is stored before this test, so it is kept even when the page is not
            // reopened. Reopening needs the saved open mark, no such window yet, and a connection.
            if (g_webPage.open && !CGumpManager::webPageGump && GmsConnected())
                OpenWebPageWindow();
            break;
        case kMessageList:
            g_messageList = ReadGeometry(r);
            if (g_messageList.open && !CGumpManager::messageListGump && GmsConnected())
                OpenMessageListWindow();
            break;
        case kHelpPopup:
            CHelpTextGump::rememberedX = r.I32();
            CHelpTextGump::rememberedY = r.I32();
            break;
        case kChat: {
            ChatGeometry c;
            c.x = r.I32(), c.y = r.I32(), c.width = r.I32(), c.height = r.I32();
            c.sidePanel = r.I32(), c.lowerPanel = r.I32(), c.minimized = r.I32(), c.open = r.I32();
            // Stored before any chat is asked for and whether or not one is, so the next save
            // still has the place to write.
            g_chat = c;
            if (c.open && !CurrentChatWindow() && CApp::pClientSock)
                SendChatOpen(u"");
            break;
        }
        case kGameArea:
        case kGameAreaOld: {
            const int gx = r.I32(), gy = r.I32(), wx = r.I32(), wy = r.I32();
            const int sw = r.I32(), sh = r.I32();
            // The older record has no such byte and counts as not maximised.
            const int maximized = kind == kGameArea ? r.U8() : 0;
            RestoreGameArea(gx, gy, wx, wy, sw, sh, maximized);
            break;
        }
        default:
            break;
        }
    }
    if (repeated)
        KSReport::warning("CGumpManager::LoadDesktop: %d records for windows already open were skipped.\n", repeated);
    // Stays 0 as long as serials wait; the code that takes the last one off sets it back to 1.
    CGumpManager::restoreDone = g_queue.empty() ? 1 : 0;
    CGumpManager::desktopLoaded = g_saved.empty() ? 0 : 1;
    return true;
}

std::vector<uint8_t> SaveToBytes()
{
    Writer w;
    CPlayerMobile* p = CApp::pPlayer;
    // With no player the owner is written as 0; LoadFromBytes compares this value with the
    // player's serial.
    w.U32(p ? p->serial : 0);
    bool chatOpen = false;
    const std::pair<uint8_t, PageGeometry*> pages[] = {
        {kGMChat, &g_gmChat}, {kWebPage, &g_webPage}, {kMessageList, &g_messageList}};
    // Marks left from an earlier load or save would hide pages that are closed now. A page found
    // in the walk is marked again; the others are written after it, unless their x is -1, which
    // stands for no known place.
    for (auto [kind, geometry] : pages)
        geometry->open = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next) {
        // Ends the walk here, so that the next pointer of a window that is not live is not
        // followed.
        if (!CGumpManager::IsLive(g))
            break;
        // Paperdoll and status records carry no serial and are loaded as the player's own, so
        // those windows of other characters must not be written.
        const bool mine = p && g->owner == p;
        if (mine && g->IsPaperdollGump()) {
            w.U8(kPaperdoll), w.U32(g->x), w.U32(g->y), w.U8(g->minimized ? 1 : 0);
        } else if (mine && g->IsStatusGump()) {
            w.U8(kStatus), w.U32(g->x), w.U32(g->y), w.U8(g->minimized ? 1 : 0);
        } else if (g->IsTextGump()) {
            const int x = g->minimized ? g->restoreX : g->x, y = g->minimized ? g->restoreY : g->y;
            w.U8(kJournal), w.U32(x), w.U32(y), w.U8(g->minimized ? 1 : 0), w.U16(g->width), w.U16(g->height);
        } else if (g->IsSpellIconGump()) {
            w.U8(kSpellIcon), w.U32(g->x), w.U32(g->y), w.U8(static_cast<CSpellIconGump*>(g)->spellIndex + 1);
        } else if (g == CGumpManager::skillGump) {
            w.U8(kSkills), w.U32(g->x), w.U32(g->y), w.U8(g->minimized ? 1 : 0), w.U16(g->width), w.U16(g->height);
        } else if (g->IsOptionsGump()) {
            w.U8(kOptions), w.U32(g->x), w.U32(g->y), w.U8(g->minimized ? 1 : 0);
        } else if (g->IsFightingGump()) {
            w.U8(kFighting), w.U32(g->x), w.U32(g->y), w.U8(g->minimized ? 1 : 0);
        } else if (g == CGumpManager::gmChatGump) {
            RememberPage(g_gmChat, g);
            WriteGeometry(w, kGMChat, g_gmChat);
        } else if (g == CGumpManager::webPageGump) {
            RememberPage(g_webPage, g);
            WriteGeometry(w, kWebPage, g_webPage);
        } else if (g == CGumpManager::messageListGump) {
            RememberPage(g_messageList, g);
            WriteGeometry(w, kMessageList, g_messageList);
        } else if (g->IsRadarGump()) {
            w.U8(kRadar), w.U32(g->x), w.U32(g->y), w.U8(static_cast<CRadarGump*>(g)->large ? 1 : 0);
        } else if (g->IsChatGump()) {
            const auto* chat = static_cast<const ChatGump*>(g);
            chatOpen = true;
            g_chat.x = chat->minimized ? chat->restoreX : chat->x;
            g_chat.y = chat->minimized ? chat->restoreY : chat->y;
            g_chat.width = chat->width, g_chat.height = chat->height;
            g_chat.sidePanel = chat->sidePanelWidth, g_chat.lowerPanel = chat->lowerPanelHeight;
            g_chat.minimized = chat->minimized ? 1 : 0;
        }
    }
    // The places of closed pages are kept for the next time they open.
    for (auto [kind, geometry] : pages)
        if (!geometry->open && geometry->x != -1)
            WriteGeometry(w, kind, *geometry);
    // The chat record is written on each save, open or not, so a closed chat keeps its last place.
    // This mark decides whether the next load asks for chat again.
    g_chat.open = chatOpen ? 1 : 0;
    w.U8(kChat), w.U32(g_chat.x), w.U32(g_chat.y), w.U32(g_chat.width), w.U32(g_chat.height),
        w.U32(g_chat.sidePanel), w.U32(g_chat.lowerPanel), w.U32(g_chat.minimized), w.U32(g_chat.open);
    w.U8(kHelpPopup), w.U32(static_cast<uint32_t>(CHelpTextGump::rememberedX)),
        w.U32(static_cast<uint32_t>(CHelpTextGump::rememberedY));
    int windowX = 0, windowY = 0;
    GetMainWindowPosition(&windowX, &windowY);
    // Written in the newer form with the maximised byte; kGameAreaOld is only read.
    w.U8(kGameArea), w.U32(CApp::gameAreaX), w.U32(CApp::gameAreaY), w.U32(windowX), w.U32(windowY),
        w.U32(CApp::screenWidth), w.U32(CApp::screenHeight), w.U8(IsMainWindowMaximized() ? 1 : 0);
    // Containers and spellbooks by depth, so that a container is reopened
    // before those inside it.
    for (int depth = 1, wrote = 1; wrote && depth < 64; ++depth) {
        wrote = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next) {
            if (!CGumpManager::IsLive(g))
                break;
            const bool book = g->IsSpellbookGump() != 0;
            // CarriedDepth gives 0 for anything the player does not carry, and the depth starts at
            // 1, so a chest on the ground is not saved. The player's backpack is written in pass 1
            // and a pouch inside it in pass 2.
            if ((!book && !g->IsContainerGump()) || !g->owner || CarriedDepth(g->owner) != depth)
                continue;
            // The cast holds because CarriedDepth gives more than 0 only for dynamic objects.
            const uint32_t serial = static_cast<CDynamicObj*>(g->owner)->serial;
            if (book) {
                const int page = static_cast<CSpellbookGump*>(g)->page;
                // Here the serial comes last, while a container has it before the minimised byte.
                // The load cases read the two in just these orders.
                w.U8(kSpellbook), w.U32(g->x), w.U32(g->y), w.U8(g->minimized ? 1 : 0), w.U8(page), w.U32(serial);
            } else {
                w.U8(kContainer), w.U32(g->x), w.U32(g->y), w.U32(serial), w.U8(g->minimized ? 1 : 0);
            }
            wrote = 1;
        }
    }
    w.U8(kOptionValues), w.U32(static_cast<uint32_t>(OptionsGump::desktopValues[0])),
        w.U32(static_cast<uint32_t>(OptionsGump::desktopValues[1]));
    return w.bytes;
}

} // namespace Desktop

int CGumpManager::restoreDone = 1;
// After a load this tells whether any record went into g_saved; a desktop made only of windows
// opened at once leaves it at 0.
int CGumpManager::desktopLoaded = 0;
// Flags that RestoreGameArea raises for work it does not do itself: placing the window, making the
// edges again and the maximised layout.
DesktopRequests CGumpManager::desktopRequests;

namespace {

// The file as the player knows it: its path below the install.
std::string InstallName(const std::string& path)
{
    const std::string hd = CApp::get_HDpath("");
    // A path that does not begin with the install directory is returned whole.
    return path.compare(0, hd.size(), hd) == 0 ? path.substr(hd.size()) : path;
}

// The desktop goes whole to its file (files/save.h). False when no file
// could be made there; a failed write is reported and told, and the old
// desktop stays.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string why;
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (files::ReplaceFile(path, data, 0644, false, &why)) {
    case files::SaveResult::Saved: files::NoteSaved(InstallName(path)); return true;
    case files::SaveResult::CannotCreate: break;
    // Returns true although the new desktop was not stored. With false, SaveDesktop would write
    // the slot's file, but the next load would still prefer the character's old one, which
    // remains.
    case files::SaveResult::Failed: files::ReportFailedSave(InstallName(path), why); return true;
    }
    KSReport::error("Could not open file for writing: %s (%s)\n", path.c_str(), why.c_str());
    return false;
}

// The per-character file, its directories made first; false when it could
// not be had.
bool WriteCharacterDesktop(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string failed;
    if (!FileManager::makeFoldersForPath(path, &failed)) {
        // The false that follows makes SaveDesktop fall back to the slot's file.
        KSReport::error("Could not create directory: %s\n", failed.c_str());
        return false;
    }
    return WriteWhole(path, bytes);
}

} // namespace

void CGumpManager::SaveDesktop()
{
    if (!CApp::loggedIn)
        return;
    // Taken once, so the fallback file gets the same bytes as the first attempt.
    const std::vector<uint8_t> bytes = Desktop::SaveToBytes();
    const std::string path = Desktop::DesktopPath(), slot = Desktop::SlotDesktopPath();
    // When both paths are the same, only the slot's file is tried. Otherwise the character's file
    // comes first and the slot's is written only if that one could not be made. The player is told
    // of a failure when the last attempt returns false.
    if ((path == slot || !WriteCharacterDesktop(path, bytes)) && !WriteWhole(slot, bytes))
        files::ReportFailedSave(InstallName(slot), "its folder cannot be written");
    CApp::SaveMacros();
    SaveSkillGroups();
    SaveConfigOptions();
    MessageStore::Reset();
    AddressStore::Reset();
}

namespace {

// The character's own macros, skill groups and names, and its sound and
// music settings (read with its configuration) put to work.
void ReloadCharacterSettings()
{
    CApp::LoadMacros();
    LoadSkillGroups();
    LoadSkillNames();
    // Has to run before the settings are used below, since it reads the character's sound and
    // music values.
    CApp::LoadCharData();
    const ConfigSettings& s = configSettings();
    SoundManager::Enable(s.sound != 0);
    SoundManager::SetVolume(s.soundVol);
    MusicManager::Enable(s.music != 0);
    MusicManager::SetVolume(s.musicVol);
}

} // namespace

void CGumpManager::LoadDesktop()
{
    // Done before any file is looked for, so the character's settings apply even when there is no
    // desktop to load.
    ReloadCharacterSettings();
    Desktop::Reset();
    // Must follow Reset, which sets this time to 0 and would let the first request go out at once.
    g_lastRequest = CApp::frameTime; // the first container is asked for 3 seconds after the load
    // The character's own file, the slot's, then the default desktop.
    const std::string path = Desktop::DesktopPath(), slot = Desktop::SlotDesktopPath();
    bool isDefault = false;
    std::ifstream in(path, std::ios::binary);
    // The choice depends only on whether a file can be opened. If the character's file opens but
    // LoadFromBytes refuses it, the slot's file is not tried.
    if (!in && path != slot)
        in.open(slot, std::ios::binary);
    if (!in) {
        in.open(CApp::get_HDpath("desktop.nwb"), std::ios::binary);
        isDefault = true;
    }
    if (!in)
        return;
    std::vector<uint8_t> bytes;
    bytes.resize(Desktop::kMaxFileBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reading a file shorter than the buffer puts the stream in a failed state, but gcount still
    // gives the number of bytes that arrived, and the buffer is cut to that.
    bytes.resize(static_cast<size_t>(in.gcount()));
    Desktop::LoadFromBytes(bytes.data(), bytes.size(), isDefault);
}

void SendNextRestoreRequest()
{
    // Outside the game nothing can be asked for, so the waiting serials are dropped and the
    // restore counts as finished.
    if (!CApp::inGame) {
        g_queue.clear();
        CGumpManager::restoreDone = 1;
        return;
    }
    if (g_queue.empty())
        return;
    if (CApp::frameTime - g_lastRequest < Desktop::kRestoreIntervalSeconds)
        return;
    // Set before the object is looked up, so a serial that gets dropped uses up its interval as
    // well.
    g_lastRequest = CApp::frameTime;
    const uint32_t serial = g_queue.front();
    CObj* obj = CObjectManager::FindObject(serial);
    // Only what the player carries is asked for. As it stays at the front, the same serial is
    // asked again after 3 seconds if no window came: asked at 103, again at 106, and those behind
    // it wait.
    if (obj && CarriedDepth(obj) > 0) {
        PacketBuf<5> packet;
        BuildUseRequestPacket(packet, serial);
        Send(packet);
        return; // stays queued until the server opens the window
    }
    // The object is unknown or no longer carried, so its turn is given up and the next serial
    // moves to the front.
    g_queue.erase(g_queue.begin());
    if (g_queue.empty())
        CGumpManager::restoreDone = 1;
}

bool ApplyRestoredPosition(uint32_t serial, CGump* containerWindow, CGump* spellbookWindow)
{
    const auto it = std::find(g_queue.begin(), g_queue.end(), serial);
    // A window whose serial was not queued was not part of the restore and stays where it opened.
    if (it == g_queue.end())
        return false;
    g_queue.erase(it);
    if (g_queue.empty())
        CGumpManager::restoreDone = 1;
    for (const Desktop::SavedGump& s : g_saved) {
        if (s.serial != serial)
            continue;
        if (spellbookWindow && CGumpManager::IsLive(spellbookWindow) && spellbookWindow->IsSpellbookGump()) {
            auto* book = static_cast<CSpellbookGump*>(spellbookWindow);
            PlaceOnScreen(book, s.x, s.y);
            // Spreads start on odd pages; a page the book no longer has shows its last spread.
            book->page = std::clamp(s.page | 1, 1, std::max(1, (book->pageCount - 1) | 1));
            book->Redraw();
            if (s.minimized) {
                // The picture goes to the corner where the open book was just placed.
                book->minimizedX = book->x, book->minimizedY = book->y;
                book->ShowMinimized(true);
            }
        } else if (containerWindow && CGumpManager::IsLive(containerWindow)) {
            PlaceOnScreen(containerWindow, s.x, s.y);
            if (s.minimized)
                MinimizeInPlace(containerWindow);
            if (g_defaultDesktop) {
                // Replaces the place set above, then the window is brought back inside the screen.
                containerWindow->MoveBesideGameWindow();
                containerWindow->ClampToScreen();
            }
        }
    }
    return true;
}

namespace {

bool TakeSaved(uint8_t kind, Desktop::SavedGump* out)
{
    const auto it =
        std::find_if(g_saved.begin(), g_saved.end(), [kind](const Desktop::SavedGump& s) { return s.kind == kind; });
    if (it == g_saved.end())
        return false;
    *out = *it;
    // If the record's serial still waits in the queue, it goes too, so no request is sent for a
    // window that has its place already.
    const auto queued = std::find(g_queue.begin(), g_queue.end(), it->serial);
    if (queued != g_queue.end()) {
        g_queue.erase(queued);
        if (g_queue.empty())
            CGumpManager::restoreDone = 1;
    }
    // Erased last, because the iterator is still needed above for the serial. Each call therefore
    // hands out another record until none of that kind is left.
    g_saved.erase(it);
    return true;
}

} // namespace

bool TakeSavedSkillsWindow(Desktop::SavedGump* out) { return TakeSaved(kSkills, out); }

bool TakeSavedPaperdollWindow(Desktop::SavedGump* out) { return TakeSaved(kPaperdoll, out); }

void ClearRestoreQueue()
{
    // The saved table is kept, so the skills window and paperdoll can still take their places
    // afterwards.
    g_queue.clear();
    CGumpManager::restoreDone = 1;
}
