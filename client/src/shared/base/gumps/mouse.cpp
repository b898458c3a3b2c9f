/*
 * Keeps the pointer position, picks the cursor picture from it, draws that picture into the back
 * buffer and sends mouse buttons and moves to gumps. A position change selects a table entry from
 * the walk direction, war mode and any forced kind; drawing then takes a snapshot of that choice.
 * Startup fills the table and LoadCursors must follow it, since sizes, hot spots and pixels come
 * from there. Button handlers settle which gump holds the capture, and Update passes on moves,
 * ticks and popup-help hovering. Cursor state is shared with a timer, so it sits behind four locks
 * and some atomics.
 */
#include "gumps/mouse.h"

#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/mapgump.h"
#include "os/clock.h"
#include "os/window.h"
#include "core/config.h"
#include "core/display.h"
#include "core/framedemand.h"
#include "report/report.h"
#include "render/drawitem.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// One cursor: a range of arts, the hot spot found in them and the largest width and height among
// them. FillTable sets the range and leaves the rest at zero, and LoadCursors fills in the rest.
struct CursorEntry {
    int firstArt = 0, lastArt = 0;
    uint8_t hotX = 0, hotY = 0;
    int32_t maxWidth = 0, maxHeight = 0;
    int32_t loaded = 0;
};

constexpr int kArtCount = MouseManager::kLastCursorArt - MouseManager::kFirstCursorArt + 1; // 39
constexpr int kWarArts = 23; // arts 24659-24681 take the war tint
// Full green in 5-5-5 pixels. It is looked for in freshly decoded art, before any tinting or
// conversion to 5-6-5 could change the value.
constexpr uint16_t kHotSpotMarker = 0x03E0;
constexpr int kRecolourHueEntry = 50;

// One art ready to draw, as rows of width pixels in the back buffer's format, where 0 is
// transparent. The width is even, so it can be one less than the size in the cursor table.
struct CursorImage {
    int width = 0, height = 0;
    std::vector<uint16_t> copy1; // war mode and map 0
    std::vector<uint16_t> copy2; // peace mode on other maps
};

// Display, position, index and image lock, in this order. Code that holds several takes them in
// array order, and a new path must do the same or two threads can block each other.
// DrawCursorIntoBackBuffer calls DrawCursor(1) with the display lock held, so that lock must let
// its own thread in again.
os::CriticalSection g_locks[4];
CursorEntry g_table[MouseManager::kCursorCount];
CursorImage g_images[kArtCount];
bool g_peaceRecoloured = false;

// Under the position lock: the pointer in client coordinates.
int g_pointerX = 0, g_pointerY = 0;
// Under the index lock.
int g_index = -1;
// Under the image lock.
int g_art = 0, g_width = 0, g_height = 0;

// The forced cursor kind; 0 lets SelectFrom choose by the pointer's place.
std::atomic<int> g_forced{0};
std::atomic<int> g_changed{1};
// The cursor changed: the cursor timer, waiting while nothing moves, ticks again.
void MarkChanged()
{
    g_changed.exchange(1);
    WakeCursorTimer();
}
// Number of waits still open. While it is above 0, SetCursorKind turns any kind into the wait
// cursor.
std::atomic<int> g_waitCount{0};
std::atomic<bool> g_software{false};

// The back-buffer save (display lock): screen rectangle and its pixels.
struct Save {
    // Right and bottom lie one past the last pixel, and pixels holds the rectangle row by row
    // without gaps.
    Rect rect;
    std::vector<uint16_t> pixels;
    bool saved = false;
} g_save;
Rect g_lastDrawn;

// A plain pointer that can outlast its gump. CheckedCapture and GetCapture clear it once the gump
// is no longer live, so go through one of them before using it.
CGump* g_capture = nullptr;
MouseLinks g_links;

// The right button: down since its press, the gump that press went to, and
// whether the capture is the one that press gave to the gump under the
// pointer (the gump did not take it itself). A left press meanwhile goes
// where it goes at rest, and the release goes where the press went.
bool g_rightDown = false;
GumpRef<> g_rightPressGump;
bool g_captureForRight = false;
// A left press took that capture: its release gives it back.
bool g_rightCaptureLent = false;
// The gump a left press gave the capture to, none held it before; cleared
// when the capture goes to another gump. The release gives back a capture
// that is still so lent: a gump that takes the mouse for longer (a drag, an
// open list) does so by giving it to another gump.
GumpRef<> g_pressLent;

// Left-press history for double clicks.
uint32_t g_lastPressTick = 0;
int g_lastPressX = 0, g_lastPressY = 0;
// Compared with the gump of the next press and not dereferenced, so it need not be cleared when
// that gump goes.
CGump* g_lastPressGump = nullptr;
bool g_havePress = false;
bool g_doubleClick = false;
// A left press no mouse update has seen yet: a release in the same pass of
// the loop (a touchpad tap) runs the update first, so the press counts.
bool g_pressUnseen = false;

// Popup-help hovering: the object under the pointer as a checked handle, so
// that one in a released object's memory is not taken for it.
struct Hover {
    // 0 idle, 1 waiting for the pointer to rest, 2 about to send the request, 3 waiting for the
    // help text, 4 done until the text is gone or need not persist.
    int state = 0;
    ObjRef<CDynamicObj> object;
    int lastX = -1, lastY = -1;
    uint32_t stateStart = 0;
    uint32_t requestTime = 0;
} g_hover;

// Position, index and picture copied together, so that drawing can work on them after the three
// locks are released.
struct Snapshot {
    int x = 0, y = 0; // the picture's top-left corner
    int index = -1;
    int art = 0, width = 0, height = 0;
};

// Gives each mode 23 entries: 0-7 the walk directions, 8-15 the same arts for the pointer inside
// the ellipse, 16-22 the single cursors. The peace entries lie kPeaceOffset further on.
void FillTable()
{
    for (int war = 0; war < 2; ++war) {
        const int base = war ? 0 : MouseManager::kPeaceOffset;
        const int dirArt = war ? 24659 : 24682;
        const int single = war ? 24667 : 24690; // entry 16's art; 17 spans two
        for (int d = 0; d < 8; ++d) {
            g_table[base + d] = CursorEntry{dirArt + d, dirArt + d};
            g_table[base + 8 + d] = CursorEntry{dirArt + d, dirArt + d};
        }
        g_table[base + 16] = CursorEntry{single, single};
        g_table[base + 17] = CursorEntry{single + 1, single + 2};
        // Entry 17 used two arts, so from 18 on the art runs one ahead of the entry: war entry 18
        // is 24667 + 3 = 24670, and peace entry 22 is 24690 + 7 = 24697, the last art.
        for (int k = 18; k <= 22; ++k)
            g_table[base + k] = CursorEntry{single + k - 15, single + k - 15};
    }
}

// Null for an art outside the cursor range, so callers must check the result.
CursorImage* ImageOf(int art)
{
    const int i = art - MouseManager::kFirstCursorArt;
    return i >= 0 && i < kArtCount ? &g_images[i] : nullptr;
}

// Decodes a gump-art record into width x height 5-5-5 pixels. The row table
// was checked by FromRecord; each run is checked against the record here, and
// a row that ends early leaves the rest transparent.
bool DecodeGumpArt(const GumpArtImage& img, std::vector<uint16_t>& out)
{
    if (!img || img.width <= 0 || img.height <= 0)
        return false;
    // Starts with every pixel transparent, so whatever the runs do not reach needs no further
    // care.
    out.assign(static_cast<size_t>(img.width) * img.height, 0);
    const uint8_t* d = img.data;
    const size_t len = static_cast<size_t>(img.length);
    // Copies four bytes out because the record need not be aligned for a 32-bit read. It checks no
    // bounds itself; the run loop tests at + 4 against the length first.
    auto word = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, d + at, 4);
        return v;
    };
    for (int r = 0; r < img.height; ++r) {
        // Row table entries count 32-bit words from the start of the record: an entry of 10 means
        // byte 40.
        size_t at = static_cast<size_t>(word(static_cast<size_t>(r) * 4)) * 4;
        int x = 0;
        while (x < img.width && at + 4 <= len) {
            // The low half of a run is the colour and the high half the pixel count: 0x00037FFF is
            // three pixels of 0x7FFF.
            const uint32_t run = word(at);
            at += 4;
            const uint16_t colour = static_cast<uint16_t>(run & 0xFFFF);
            const int count = static_cast<int>(run >> 16);
            if (count == 0)
                break;
            // Cut at the row's end, so an overlong run cannot spill into the next row or past the
            // buffer.
            const int n = std::min(count, img.width - x);
            std::fill_n(&out[static_cast<size_t>(r) * img.width + x], n, colour);
            x += n;
        }
    }
    return true;
}

// Moves red and green up one bit and leaves the new lowest green bit 0: 0x7FFF becomes 0xFFDF. Bit
// 15 of the input drops out in the cast.
uint16_t Pixel555To565(uint16_t p) { return static_cast<uint16_t>((p >> 5) << 6 | (p & 31)); }

// Every non-zero pixel takes its red level as intensity of the war colour. A
// pixel whose result would be 0 keeps the darkest visible value instead of
// turning transparent.
void TintWar(std::vector<uint16_t>& px, int colour)
{
    const int cr = colour >> 10 & 31, cg = colour >> 5 & 31, cb = colour & 31;
    for (uint16_t& p : px) {
        if (!p)
            continue;
        const int r = p >> 10 & 31;
        // Each channel is red times the war colour's channel, divided by 32. Red 16 with war
        // colour 0x7C00 gives 16 * 31 >> 5 = 15, so 0x3C00. Green and blue of the pixel do not
        // count, so one without red ends up as 1.
        uint16_t t = static_cast<uint16_t>((r * cr) >> 5 << 10 | (r * cg) >> 5 << 5 | (r * cb) >> 5);
        p = t ? t : 1;
    }
}

// A link set by the program wins over the CApp value here, and likewise for war mode and the
// pointer position below.
int ReadMapNumber() { return g_links.mapNumber ? g_links.mapNumber() : CApp::mapNumber; }
bool WarMode() { return g_links.warMode ? g_links.warMode() : CApp::IsPlayerInWarMode(); }

void ReadPointer(int* x, int* y)
{
    if (g_links.pointerPos)
        g_links.pointerPos(x, y);
    else
        os::GetPointerPos(x, y);
}

Snapshot TakeSnapshot()
{
    Snapshot s;
    int px, py;
    {
        // All three locks stay held to the end of the block. Released one by one, they would let
        // SelectFrom change the cursor in between, and the index would not match the art and size.
        os::CriticalSectionGuard p(MouseManager::positionLock);
        px = g_pointerX;
        py = g_pointerY;
        os::CriticalSectionGuard i(MouseManager::indexLock);
        s.index = g_index;
        os::CriticalSectionGuard m(MouseManager::imageLock);
        s.art = g_art;
        s.width = g_width;
        s.height = g_height;
    }
    int hx = 0, hy = 0;
    if (s.index >= 0 && s.index < MouseManager::kCursorCount) {
        hx = g_table[s.index].hotX;
        hy = g_table[s.index].hotY;
    }
    // Shifts the picture so that its hot spot lies on the pointer: pointer x 100 with hot spot 5
    // puts the left edge at 95.
    s.x = px - hx;
    s.y = py - hy;
    return s;
}

// Recolours copy 2 of every art through hue 51, once.
void RecolourPeaceCopies()
{
    // A second pass would take its levels from already recoloured pixels, so the flag holds until
    // LoadCursors or startup clears it. The caller holds the image lock, since the pictures change
    // in place.
    if (g_peaceRecoloured)
        return;
    g_peaceRecoloured = true;
    const uint16_t* ramp = HueManager::Ramp(kRecolourHueEntry);
    const bool is565 = GraphicManager::use565;
    for (CursorImage& img : g_images)
        for (uint16_t& p : img.copy2) {
            if (!p)
                continue;
            // LoadCursors has already converted the copies when the screen is 5-6-5, so the red
            // bits sit in a different place in each format.
            const int red = is565 ? p >> 11 & 31 : p >> GraphicManager::redShift & 31;
            // A visible pixel without red takes ramp entry 1 instead of 0.
            const int level = red ? red : 1; // index = 15-bit colour >> red shift
            const uint16_t c = ramp[level & 31];
            p = is565 ? Pixel555To565(c) : c;
            // 0 would read as transparent, so a visible pixel that comes out black keeps the value
            // 1.
            if (!p)
                p = 1;
        }
}

// True for the help text gump itself and for gumps nested in it. Each gump is checked for being
// live before its parent is read, and the depth limit ends the walk should the parents form a
// loop.
bool IsInHelpGump(CGump* g)
{
    CGump* help = CGumpManager::helpTextGump;
    if (!help || !CGumpManager::IsLive(help))
        return false;
    for (int depth = 0; g && depth < 256; g = g->parent, ++depth) {
        if (g == help)
            return true;
        if (!CGumpManager::IsLive(g))
            return false;
    }
    return false;
}

// Drops a capture whose gump is gone and reports it under the caller's name; GetCapture does the
// same without a report.
CGump* CheckedCapture(const char* where)
{
    if (g_capture && !CGumpManager::IsLive(g_capture)) {
        KSReport::error("MouseManager::%s: either pointer 'pCapture' is not valid, or the data it points to is not "
                        "valid. setting 'pCapture = 0'.\n",
                        where);
        g_capture = nullptr;
    }
    return g_capture;
}

void ToGump(CGump* g, int sx, int sy, int* gx, int* gy)
{
    *gx = sx;
    *gy = sy;
    g->ScreenToGumpCoords(gx, gy);
}

// What the cursor choice reads of the world.
struct CursorView {
    bool war = false;
    int areaX = 0, areaY = 0; // the game area's corner on the screen
    int width = 0, height = 0; // the gameplay window's size
};

// Main thread only.
CursorView ReadView()
{
    CursorView v;
    v.war = WarMode();
    v.areaX = CApp::gameAreaX;
    v.areaY = CApp::gameAreaY;
    v.width = GraphicManager::getGameplayWindowPixelWidth();
    v.height = GraphicManager::getGameplayWindowPixelHeight();
    return v;
}

// The view the main thread last chose from, for the cursor timer.
std::mutex g_viewLock;
// SelectCursor replaces it on every choice. The timer works from this copy because ReadView may
// run on the main thread only, so it can lag behind until the next SelectCursor.
CursorView g_publishedView;

void PublishView(const CursorView& v)
{
    std::lock_guard<std::mutex> lock(g_viewLock);
    g_publishedView = v;
}

CursorView PublishedView()
{
    std::lock_guard<std::mutex> lock(g_viewLock);
    return g_publishedView;
}

// The gameplay window's centre; false without one.
bool GameplayCentre(const CursorView& v, int* cx, int* cy)
{
    if (v.width <= 0 || v.height <= 0)
        return false;
    *cx = v.areaX + v.width / 2;
    *cy = v.areaY + v.height / 2;
    return true;
}

// Returns 0 to 7 clockwise from straight up on the screen, or -1 when the window has no size or
// the point lies outside it. A nonzero noBounds accepts points outside. The sectors meet at slopes
// 1/2 and 2, which makes the diagonal ones narrower than the straight ones.
int WalkDirection(const CursorView& v, int px, int py, int noBounds)
{
    int cx, cy;
    if (!GameplayCentre(v, &cx, &cy))
        return -1;
    if (!noBounds && (px < v.areaX || py < v.areaY || px >= v.areaX + v.width || py >= v.areaY + v.height))
        return -1;
    const int dx = px - cx, dy = py - cy;
    // Left half and centre column, with y growing downwards. For dx -50, dy 40 the first test, 100
    // < 40, fails and 50 < 80 holds, giving 5, down and left. The exact centre passes every test
    // and gives 0.
    if (dx <= 0) {
        if (-2 * dx < dy)
            return 4;
        if (-dx < 2 * dy)
            return 5;
        if (dx < 2 * dy)
            return 6;
        if (dy > 2 * dx)
            return 7;
        return 0;
    }
    // Right half: dx 100, dy -30 fails -30 < -200 and -60 < -100, then -60 < 100 gives 2, straight
    // right.
    if (dy < -2 * dx)
        return 0;
    if (2 * dy < -dx)
        return 1;
    if (2 * dy < dx)
        return 2;
    if (dy < 2 * dx)
        return 3;
    return 4;
}

bool InEllipse(const CursorView& v, int px, int py)
{
    int cx, cy;
    if (!GameplayCentre(v, &cx, &cy))
        return false;
    const int64_t dx = px - cx, dy = py - cy;
    // Half axes of 640 / 3, about 213 pixels, across and 640 / 4 = 160 down, whatever the window's
    // size. At dy 0, dx 213 gives 408321 and is inside, while 214 gives 412164 and is outside. The
    // differences are 64 bits wide so that the squares do not overflow.
    return 9 * dx * dx + 16 * dy * dy <= 409600;
}

void SelectFrom(const CursorView& v)
{
    int px, py;
    // Read before the index lock is taken, because the position lock comes earlier in the lock
    // order.
    MouseManager::GetCursorPos(&px, &py);
    const int d = WalkDirection(v, px, py, 0);
    const bool inside = InEllipse(v, px, py);
    os::CriticalSectionGuard i(MouseManager::indexLock);
    // A forced kind replaces the choice by direction. Otherwise direction 2 gives entry 2 outside
    // the ellipse and 10 inside it, in peace mode plus kPeaceOffset.
    int k = g_forced.load();
    if (k == 0)
        k = d == -1 ? MouseManager::kNormal : (inside ? d + 8 : d);
    if (!v.war)
        k += MouseManager::kPeaceOffset;
    // An unchanged entry stops here, so moving within one sector does not mark the cursor as
    // changed.
    if (k < 0 || k >= MouseManager::kCursorCount || k == g_index)
        return;
    MarkChanged();
    // Index, art and size change while both locks are held, which is what lets TakeSnapshot read a
    // matching set.
    os::CriticalSectionGuard m(MouseManager::imageLock);
    g_width = g_table[k].maxWidth;
    g_height = g_table[k].maxHeight;
    g_index = k;
    g_art = g_table[k].firstArt;
}

} // namespace

os::CriticalSection* MouseManager::displayLock = &g_locks[0];
os::CriticalSection* MouseManager::positionLock = &g_locks[1];
os::CriticalSection* MouseManager::indexLock = &g_locks[2];
os::CriticalSection* MouseManager::imageLock = &g_locks[3];

// ---- life cycle ----

void MouseManager::startup()
{
    KSReport::message("MouseManager::startup: begin.\n");
    os::CriticalSectionGuard d(displayLock);
    {
        // The display lock is already held, so with these three no drawing or selection sees a
        // half-reset state.
        os::CriticalSectionGuard p(positionLock);
        os::CriticalSectionGuard i(indexLock);
        os::CriticalSectionGuard m(imageLock);
        g_index = -1;
        g_art = g_width = g_height = 0;
        g_pointerX = g_pointerY = 0;
    }
    g_forced.exchange(0);
    MarkChanged();
    g_waitCount.store(0);
    g_capture = nullptr;
    g_rightDown = g_captureForRight = g_rightCaptureLent = false;
    g_rightPressGump.Reset();
    g_pressLent.Reset();
    g_havePress = g_doubleClick = g_pressUnseen = false;
    g_lastPressGump = nullptr;
    g_hover = Hover{};
    g_save = Save{};
    g_lastDrawn = Rect{};
    g_peaceRecoloured = false;
    // This also sets the sizes and hot spots back to 0, so LoadCursors has to run after startup
    // before a cursor has any extent.
    FillTable();
}

// Turns the software cursor off and sets the index to -1, at which the drawing calls return early,
// before it frees the pictures.
void MouseManager::shutdown()
{
    os::CriticalSectionGuard d(displayLock);
    g_software.store(false);
    {
        os::CriticalSectionGuard p(positionLock);
        os::CriticalSectionGuard i(indexLock);
        os::CriticalSectionGuard m(imageLock);
        g_index = -1;
        for (CursorImage& img : g_images)
            img = CursorImage{};
    }
    g_save = Save{};
    g_capture = nullptr;
    g_rightDown = g_captureForRight = g_rightCaptureLent = false;
    g_rightPressGump.Reset();
    g_pressLent.Reset();
    // The locks themselves stay: a late timer tick may still take them.
}

// Works in two passes: the first measures every table entry and finds its hot spot, the second
// builds the drawable copies of each art. It resets what it fills, so it can be run again, for
// instance after the war colour changed.
void MouseManager::LoadCursors()
{
    std::vector<uint16_t> px;
    os::CriticalSectionGuard d(displayLock);
    os::CriticalSectionGuard m(imageLock);
    int largestW = 4, largestH = 4;
    for (CursorEntry& e : g_table) {
        e.hotX = e.hotY = 0;
        e.maxWidth = e.maxHeight = 0;
        e.loaded = 0;
        // Kept across the arts of one entry: the first art with a marker sets the hot spot for all
        // of them. Without a marker it stays at 0.
        bool hotXFound = false, hotYFound = false;
        for (int art = e.firstArt; art <= e.lastArt; ++art) {
            GumpArtImage img = GetGumpArt(art);
            if (!DecodeGumpArt(img, px))
                continue;
            // A marker in the top row gives the hot spot's column and one in the left column its
            // row: green at column 5 of row 0 means hotX 5. The search ends at 256 because the
            // values are stored in a byte.
            for (int x = 0; x < img.width && x < 256 && !hotXFound; ++x)
                if (px[static_cast<size_t>(x)] == kHotSpotMarker) {
                    e.hotX = static_cast<uint8_t>(x);
                    hotXFound = true;
                }
            for (int y = 0; y < img.height && y < 256 && !hotYFound; ++y)
                if (px[static_cast<size_t>(y) * img.width] == kHotSpotMarker) {
                    e.hotY = static_cast<uint8_t>(y);
                    hotYFound = true;
                }
            e.maxWidth = std::max(e.maxWidth, img.width);
            e.maxHeight = std::max(e.maxHeight, img.height);
            e.loaded = 1;
        }
        largestW = std::max(largestW, static_cast<int>(e.maxWidth));
        largestH = std::max(largestH, static_cast<int>(e.maxHeight));
    }
    // Zero or less means no war tint, and copy 1 then stays equal to copy 2.
    const int colour = configSettings().combatHueColor;
    for (int i = 0; i < kArtCount; ++i) {
        CursorImage& ci = g_images[i];
        ci = CursorImage{};
        GumpArtImage img = GetGumpArt(kFirstCursorArt + i);
        if (!DecodeGumpArt(img, px))
            continue;
        // Rounds an odd width down, 31 to 30, and so drops the last column. The table keeps the
        // full width, which is why drawing clips to the picture once more.
        ci.width = img.width & ~1;
        ci.height = img.height;
        ci.copy2.resize(static_cast<size_t>(ci.width) * ci.height);
        // Copied row by row, since the decoded rows are img.width apart and the stored ones
        // ci.width.
        for (int y = 0; y < ci.height; ++y)
            std::copy_n(&px[static_cast<size_t>(y) * img.width], ci.width, &ci.copy2[static_cast<size_t>(y) * ci.width]);
        // The tint reads 5-5-5 channels, so it has to come before the 5-6-5 conversion below.
        ci.copy1 = ci.copy2;
        if (colour > 0 && i < kWarArts)
            TintWar(ci.copy1, colour & 0x7FFF);
        if (GraphicManager::use565) {
            for (uint16_t& p : ci.copy1)
                p = Pixel555To565(p);
            for (uint16_t& p : ci.copy2)
                p = Pixel555To565(p);
        }
    }
    // The copies are fresh again, so the next peace-mode drawing has to recolour them.
    g_peaceRecoloured = false;
    // Reserves room for the largest cursor, its width rounded up to a multiple of 4 (31 to 32), so
    // that saving under the cursor need not allocate during a frame.
    g_save.pixels.reserve(static_cast<size_t>((largestW + 3) & ~3) * largestH);
    MarkChanged();
}

void MouseManager::EnableSoftwareCursor(bool on)
{
    // Waits for a drawing in progress, so the switch does not flip halfway through saving and
    // drawing.
    os::CriticalSectionGuard g(displayLock);
    g_software.store(on);
    MarkChanged();
}

bool MouseManager::SoftwareCursorEnabled() { return g_software.load(); }

void MouseManager::SetLinks(const MouseLinks& links) { g_links = links; }

const MouseLinks& MouseManager::Links() { return g_links; }

// ---- cursor kind and wait ----

int MouseManager::SetCursorKind(int kind)
{
    // Outside the game every kind becomes kNormal, but an open wait still overrides that below.
    int k = CApp::inGame ? kind : kNormal;
    // Asking for the wait cursor directly opens a wait, so it takes an EndWait to leave it again.
    if (k == kWait && g_waitCount.load() <= 0)
        g_waitCount.store(1);
    if (g_waitCount.load() > 0)
        k = kWait;
    if (g_forced.load() != k) {
        g_forced.exchange(k);
        MarkChanged();
    }
    // Returns the kind asked for, not the one in force; GetCursorKind tells the latter.
    return kind;
}

int MouseManager::GetCursorKind() { return g_forced.load(); }

void MouseManager::BeginWait()
{
    // Counted before the kind is set; otherwise SetCursorKind would find no open wait and add one
    // of its own.
    g_waitCount.fetch_add(1);
    SetCursorKind(kWait);
}

void MouseManager::EndWait()
{
    int n = g_waitCount.load();
    // Lowers the count by one but not below 0, even when two threads end a wait at once. An
    // EndWait without a matching BeginWait therefore leaves it at 0.
    while (n > 0 && !g_waitCount.compare_exchange_weak(n, n - 1)) {
    }
    // The cursor is freed when the last wait ends: after two BeginWait calls the first EndWait
    // changes nothing on the screen.
    if (g_waitCount.load() == 0 && g_forced.load() == kWait)
        SetCursorKind(0);
}

int MouseManager::WaitCount() { return g_waitCount.load(); }

// ---- position and picture ----

void MouseManager::GetCursorPos(int* x, int* y)
{
    os::CriticalSectionGuard p(positionLock);
    *x = g_pointerX;
    *y = g_pointerY;
}

void MouseManager::SetCursorPos(int x, int y)
{
    {
        os::CriticalSectionGuard p(positionLock);
        g_pointerX = x;
        g_pointerY = y;
    }
    // Called after the position lock is released, as the selection reads the position again and
    // then takes the later locks.
    SelectCursor();
    WakeCursorTimer();
}

int MouseManager::CurrentCursorIndex()
{
    os::CriticalSectionGuard i(indexLock);
    return g_index;
}

// Uses the window as it is now rather than the published view, so it belongs to the main thread,
// as does InWalkEllipse.
int MouseManager::GetWalkDirection(int noBounds)
{
    int px, py;
    GetCursorPos(&px, &py);
    return WalkDirection(ReadView(), px, py, noBounds);
}

bool MouseManager::InWalkEllipse()
{
    int px, py;
    GetCursorPos(&px, &py);
    return InEllipse(ReadView(), px, py);
}

void MouseManager::SelectCursor()
{
    const CursorView v = ReadView();
    // Published before choosing, so that the timer's next choice uses the same view.
    PublishView(v);
    SelectFrom(v);
}

void MouseManager::SelectCursorFromTimer() { SelectFrom(PublishedView()); }

// The timer's form of SetCursorPos: it chooses from the published view and does not wake the timer
// it runs in.
void MouseManager::MoveCursorFromTimer(int x, int y)
{
    {
        os::CriticalSectionGuard p(positionLock);
        g_pointerX = x;
        g_pointerY = y;
    }
    SelectCursorFromTimer();
}

bool MouseManager::GetCursorChanged() { return g_changed.load() != 0; }

void MouseManager::GetCursorMetrics(int* width, int* height)
{
    os::CriticalSectionGuard m(imageLock);
    *width = g_width;
    *height = g_height;
}

void MouseManager::DrawCursor(int takeDisplayLock)
{
    if (CApp::quitting)
        return;
    os::CriticalSectionGuard d(takeDisplayLock ? displayLock : nullptr);
    if (!g_software.load()) {
        g_changed.exchange(0); // nothing is shown, so nothing waits to be redrawn
        return;
    }
    const Snapshot s = TakeSnapshot();
    // No cursor has been chosen yet. The changed flag stays set, so the cursor still counts as
    // waiting to be drawn.
    if (s.index < 0)
        return;
    // The picture reaches the screen with the next presentation, which
    // draws it into the back buffer (SDL is drawn from the main thread only).
    g_lastDrawn = Rect{s.x, s.y, s.x + s.width, s.y + s.height};
    g_changed.exchange(0);
}

// Saves the pixels under the cursor, then draws it over them. RestoreBackBuffer has to follow
// before the buffer is drawn to again, or it would put old pixels over new ones.
void MouseManager::DrawCursorIntoBackBuffer()
{
    os::CriticalSectionGuard d(displayLock);
    // Cleared first, so that after an early return RestoreBackBuffer does not write back an older
    // save.
    g_save.saved = false;
    if (!g_software.load())
        return;
    int px, py, cx, cy;
    ReadPointer(&px, &py);
    GetCursorPos(&cx, &cy);
    // The pointer may have moved since the last mouse message; the picture is placed where the
    // pointer is now.
    if (px != cx || py != cy) {
        SetCursorPos(px, py);
        DrawCursor(1);
    }
    const Snapshot s = TakeSnapshot();
    if (s.index < 0)
        return;
    uint16_t* buffer = BackBufferPixels();
    const int w = CApp::screenWidth, h = CApp::screenHeight;
    // The screen size and the buffer can differ while the display is being remade, and the indexes
    // below hold only when they agree.
    if (!buffer || w <= 0 || h <= 0 || static_cast<size_t>(w) * static_cast<size_t>(h) != BackBufferPixelCount())
        return;
    const Rect r = Intersect(Rect{s.x, s.y, s.x + s.width, s.y + s.height}, Rect{0, 0, w, h});
    if (r.empty())
        return;
    const size_t total = static_cast<size_t>(w) * static_cast<size_t>(h);
    const size_t ring = static_cast<size_t>(CurrentRingOffset());
    // The buffer is a ring whose top-left screen pixel lies at the ring offset. At 640 by 480 with
    // offset 306560, pixel (0, 1) is at 307200, which wraps to 0.
    auto at = [&](int x, int y) { return (ring + static_cast<size_t>(y) * w + static_cast<size_t>(x)) % total; };

    g_save.rect = r;
    g_save.pixels.resize(static_cast<size_t>(r.right - r.left) * (r.bottom - r.top));
    size_t n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            g_save.pixels[n++] = buffer[at(x, y)];
    g_save.saved = true;

    const bool war = WarMode();
    const int map = ReadMapNumber();
    // Peace mode on map 0 shares copy 1 with war mode, where the peace arts are untinted because
    // they lie past the first 23.
    const bool useCopy2 = !war && map != 0;
    os::CriticalSectionGuard m(imageLock);
    if (useCopy2)
        RecolourPeaceCopies();
    const CursorImage* img = ImageOf(s.art);
    if (!img || img->width <= 0)
        return;
    const std::vector<uint16_t>& pic = useCopy2 ? img->copy2 : img->copy1;
    // The table's size can exceed this picture, through the rounding to an even width or a larger
    // second art, so the loop is clipped to the pixels that exist.
    const Rect ir = Intersect(r, Rect{s.x, s.y, s.x + img->width, s.y + img->height});
    for (int y = ir.top; y < ir.bottom; ++y)
        for (int x = ir.left; x < ir.right; ++x) {
            const uint16_t p = pic[static_cast<size_t>(y - s.y) * img->width + (x - s.x)];
            // Zero pixels are left out, so the world shows through.
            if (p)
                buffer[at(x, y)] = p;
        }
}

void MouseManager::RestoreBackBuffer()
{
    os::CriticalSectionGuard d(displayLock);
    if (g_save.saved) {
        uint16_t* buffer = BackBufferPixels();
        const int w = CApp::screenWidth, h = CApp::screenHeight;
        const Rect& r = g_save.rect;
        const size_t total = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
        // The buffer may have been remade meanwhile: write back only into one of the same size.
        if (buffer && total == BackBufferPixelCount() && total > 0 && r.right <= w && r.bottom <= h &&
            g_save.pixels.size() == static_cast<size_t>(r.right - r.left) * (r.bottom - r.top)) {
            // The offset is read anew, so it must not have moved since the save, or the pixels
            // would go back to the wrong place.
            const size_t ring = static_cast<size_t>(CurrentRingOffset());
            size_t n = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    buffer[(ring + static_cast<size_t>(y) * w + static_cast<size_t>(x)) % total] = g_save.pixels[n++];
        }
        g_lastDrawn = r;
        g_save.saved = false;
    }
    g_changed.exchange(0);
}

// ---- capture and buttons ----

void MouseManager::SetCapture(CGump* gump)
{
    if (gump && !CGumpManager::IsLive(gump)) {
        KSReport::error("MouseManager::SetCapture: either pointer 'pCapture' is not valid, or the data it points to "
                        "is not valid. setting 'pCapture = 0'.\n");
        gump = nullptr;
    }
    // Giving the capture to another gump ends the loan, so the button's release leaves it there.
    // Passing null or the same gump keeps the loan.
    if (gump && gump != g_pressLent.Get())
        g_pressLent.Reset();
    g_capture = gump;
    // A capture set by a call counts as the gump's own, so a left press goes to that gump instead
    // of the one under the pointer.
    g_captureForRight = false;
}

CGump* MouseManager::GetCapture()
{
    if (g_capture && !CGumpManager::IsLive(g_capture))
        g_capture = nullptr;
    return g_capture;
}

bool MouseManager::IsDoubleClick() { return g_doubleClick; }

bool MouseManager::RightButtonDown() { return g_rightDown; }

void MouseManager::OnLButtonDown(int16_t x, int16_t y)
{
    SetCursorPos(x, y);
    CGump* held = CheckedCapture("OnLButtonDown");
    if (!held || g_captureForRight) {
        // No capture, or only the right button's: the gump under the pointer.
        CGump* at = CGumpManager::GetGumpAt(x, y, nullptr, 1);
        if (!at)
            return;
        // Remembers that the right button held the capture, so that OnLButtonUp can return it.
        g_rightCaptureLent = held && g_rightDown;
        g_capture = at;
        g_captureForRight = false;
        g_pressLent = at;
    } else {
        // A gump already holds the capture by its own wish: it gets the press, and the release
        // must not take the capture from it.
        g_rightCaptureLent = false;
        g_pressLent.Reset();
    }
    CGump* c = g_capture;
    const uint32_t now = os::GetTickCount();
    // Needs the same gump, at most 4 pixels of movement on each axis and at most kDoubleClickMs
    // between the presses. The unsigned difference stays right when the tick counter wraps.
    g_doubleClick = g_havePress && c == g_lastPressGump && now - g_lastPressTick <= kDoubleClickMs &&
                    std::abs(x - g_lastPressX) <= 4 && std::abs(y - g_lastPressY) <= 4;
    // A double click ends the pair: a third press starts a new one.
    g_havePress = !g_doubleClick;
    g_lastPressTick = now;
    g_lastPressX = x;
    g_lastPressY = y;
    g_lastPressGump = c;
    int gx, gy;
    ToGump(c, x, y, &gx, &gy);
    c->OnLButtonDown(gx, gy);
    // The flag holds only during the gump's OnLButtonDown, so IsDoubleClick has to be asked from
    // within that handler.
    g_doubleClick = false;
    g_pressUnseen = true;
}

void MouseManager::OnLButtonUp(int16_t x, int16_t y)
{
    if (g_pressUnseen)
        Update(); // at the press point; the tick may close the capture
    SetCursorPos(x, y);
    CGump* c = CheckedCapture("OnLButtonUp");
    if (!c) {
        g_pressLent.Reset();
        return;
    }
    // Gumps of the help text get the screen point unconverted, and the capture is gone before
    // their handler runs.
    if (IsInHelpGump(c)) {
        g_pressLent.Reset();
        g_capture = nullptr;
        c->OnLButtonUp(x, y);
        return;
    }
    int gx, gy;
    ToGump(c, x, y, &gx, &gy);
    c->OnLButtonUp(gx, gy);
    // The press's capture ends with its release, whether the gump gave it
    // back or not.
    CGump* pressed = g_pressLent.Get();
    g_pressLent.Reset();
    // If the handler passed the capture on to another gump, the two differ and that capture stays.
    if (pressed && GetCapture() == pressed)
        g_capture = nullptr;
    // A click that took the capture from the held right button: that
    // button's gump gets it back, so that its walk goes on until the release.
    const bool lent = g_rightCaptureLent;
    g_rightCaptureLent = false;
    if (lent && g_rightDown && !GetCapture())
        if (CGump* right = g_rightPressGump.Get()) {
            g_capture = right;
            g_captureForRight = true;
        }
}

void MouseManager::OnRButtonDown(int16_t x, int16_t y)
{
    SetCursorPos(x, y);
    g_rightDown = true;
    g_rightPressGump.Reset();
    if (!CheckedCapture("OnRButtonDown")) {
        CGump* found = nullptr;
        // A modal gump shuts out all others: a press beside it finds nothing and is dropped.
        if (CGump* modal = CGumpManager::GetModalGump()) {
            int gx, gy;
            ToGump(modal, x, y, &gx, &gy);
            if (modal->HitTest(gx, gy))
                found = modal->GetGumpAt(gx, gy, nullptr);
        } else {
            // Walks from the top of the list, and the first gump hit ends the search, even when
            // its GetGumpAt returns none. Hidden and bark gumps let the press through to what lies
            // beneath.
            for (CGump* g = CGumpManager::gumpList; g; g = g->next) {
                if (!CGumpManager::IsLive(g)) {
                    KSReport::error("MouseManager::OnRButtonDown: either pointer 'pGump' is not valid, or the data "
                                    "it points to is not valid. breaking out of loop.\n");
                    break;
                }
                if (!g->visible || g->IsBarkGump())
                    continue;
                int gx, gy;
                ToGump(g, x, y, &gx, &gy);
                if (g->HitTest(gx, gy)) {
                    found = g->GetGumpAt(gx, gy, nullptr);
                    break;
                }
            }
        }
        if (found && !CGumpManager::IsLive(found))
            found = nullptr;
        g_capture = found;
        if (!g_capture)
            return;
        g_captureForRight = true;
    }
    // Kept apart from the capture, which a left click may take over before this button is
    // released.
    g_rightPressGump = g_capture;
    int gx, gy;
    ToGump(g_capture, x, y, &gx, &gy);
    g_capture->OnRButtonDown(gx, gy);
}

void MouseManager::OnRButtonUp(int16_t x, int16_t y)
{
    SetCursorPos(x, y);
    CGump* c = CheckedCapture("OnRButtonUp");
    // After a press, the release goes where the press went, even when a left
    // click took the capture since; none when that gump went.
    if (g_rightDown)
        c = g_rightPressGump.Get();
    // Cleared before the handler runs, so RightButtonDown already reads false inside OnRButtonUp.
    g_rightDown = g_rightCaptureLent = false;
    g_rightPressGump.Reset();
    if (c) {
        if (IsInHelpGump(c)) {
            if (g_capture == c)
                g_capture = nullptr;
        } else {
            int gx, gy;
            ToGump(c, x, y, &gx, &gy);
            // The capture is not cleared here; ending it is up to the gump's handler.
            c->OnRButtonUp(gx, gy);
        }
    }
    CGump* help = CGumpManager::helpTextGump;
    // Looked up after the handler, which may itself have closed or opened the help text.
    if (help && CGumpManager::IsLive(help)) {
        const Rect box = help->ScreenBox();
        if (x > box.left && x < box.right && y > box.top && y < box.bottom)
            delete help; // a right click on the help text closes it
    }
}

// Goes to the gump under the pointer and pays no heed to the capture.
void MouseManager::OnMouseWheel(int16_t x, int16_t y, int notches)
{
    if (CGump* g = CGumpManager::GetGumpAt(x, y))
        g->OnMouseWheel(notches);
}

// ---- per-frame work ----

void MouseManager::Update()
{
    g_pressUnseen = false;
    UpdateHelpHovering();
    int x, y;
    GetCursorPos(&x, &y);
    if (CGump* c = CheckedCapture("Update")) {
        int gx, gy;
        ToGump(c, x, y, &gx, &gy);
        c->HandleMouseMoveCaptured(gx, gy);
    }
    // Looked up after the captured gump's handler, which may have moved or closed gumps.
    CGump* g = CGumpManager::GetGumpAt(x, y, nullptr, 0);
    if (g && !CGumpManager::IsLive(g)) {
        KSReport::error("MouseManager::Update: either pointer 'pGump' is not valid, or the data it points to is not "
                        "valid. setting 'pGump = 0'.\n");
        g = nullptr;
    }
    CGump* over = CGumpManager::mouseonGump;
    if (over && over != g) {
        if (CGumpManager::IsLive(over)) {
            over->HandleMouseMoveAway();
        } else {
            KSReport::error("MouseManager::Update: either pointer 'CGumpManager::mouseonGump' is not valid, or the "
                            "data it points to is not valid. setting 'CGumpManager::mouseonGump = 0'.\n");
        }
    }
    // The move-away handler may have closed gumps, g among them.
    if (g && !CGumpManager::IsLive(g))
        g = nullptr;
    CGumpManager::mouseonGump = g;
    if (g) {
        int gx, gy;
        ToGump(g, x, y, &gx, &gy);
        g->HandleMouseMove(gx, gy);
        // The move handler may have closed its own gump, so it is checked again before the tick.
        if (CGumpManager::IsLive(g)) {
            g->HandleMouseTick();
        } else {
            KSReport::error("MouseManager::Update: either pointer 'pGump' is not valid, or the data it points to is "
                            "not valid. setting 'pGump = 0' and 'CGumpManager::mouseonGump = 0'.\n");
            CGumpManager::mouseonGump = nullptr;
        }
    }
    if (CGump* c = GetCapture())
        c->HandleMouseTick();
    // A held button, popup help on its way or a drag counts the updates.
    const int hover = g_hover.state;
    // These states advance with time, so they need further updates even when no input arrives.
    if (GetCapture() || (hover >= 1 && hover <= 3) || CObjectManager::dragInProgress)
        FrameDemand::AskUpdate();
}

void MouseManager::GetTileAtPoint(int x, int y, int* cellX, int* cellY)
{
    *cellX = *cellY = -1;
    if (!g_links.landTileAtViewPoint)
        return;
    // The link takes view coordinates: with the game area starting at x 100, screen x 130 becomes
    // 30. Without a tile both results stay -1.
    CDrawItem* item = g_links.landTileAtViewPoint(x - CApp::gameAreaX, y - CApp::gameAreaY);
    if (!item || !KS_VALID_POINTER(item))
        return;
    *cellX = item->locX;
    *cellY = item->locY;
}

int MouseManager::HelpHoverState() { return g_hover.state; }

// Runs once per Update and moves the hover state by at most one step, so asking for a help text
// and seeing it end take several updates. It also closes a shown text when the pointer leaves it.
void MouseManager::UpdateHelpHovering()
{
    int px, py;
    GetCursorPos(&px, &py);
    const uint32_t now = os::GetTickCount();
    CDrawItem* item = nullptr;
    CGump* view = GraphicManager::pMapGump;
    if (view && !CGumpManager::IsLive(view)) {
        KSReport::error("MouseManager::UpdateHelpHovering: either pointer 'GraphicManager::pMapGump' is not valid, or "
                        "the data it points to is not valid. program may crash!\n");
        view = nullptr;
    }
    if (view && g_links.itemAtViewPoint) {
        int vx = px, vy = py;
        view->ScreenToGumpCoords(&vx, &vy);
        item = g_links.itemAtViewPoint(vx, vy, 1);
        if (item && !KS_VALID_POINTER(item)) {
            KSReport::error("MouseManager::UpdateHelpHovering: either pointer 'pItem' is not valid, or the data it "
                            "points to is not valid. setting 'pItem = 0'.\n");
            item = nullptr;
        }
    }
    CDynamicObj* hovered = item && item->IsObj() && item->IsDynamic() ? static_cast<CDynamicObj*>(item) : nullptr;
    // Forgetting the object lets a return to it start a new request. While the pointer stays on
    // it, state 0 sees the same object and asks no second time.
    if (!hovered)
        g_hover.object.Reset();
    CDynamicObj* kept = g_hover.object.Get();

    const ConfigSettings& cfg = configSettings();
    switch (g_hover.state) {
    case 0:
        g_hover.stateStart = now;
        if (hovered && hovered != kept) {
            g_hover.object = hovered;
            g_hover.state = 1;
        }
        break;
    case 1:
        // The delay counts from the pointer's last move, over the same object.
        if (!hovered) {
            g_hover.state = 0;
        } else if (hovered != kept) {
            g_hover.object = hovered;
            g_hover.stateStart = now;
        } else if (px != g_hover.lastX || py != g_hover.lastY) {
            // Each move over the object restarts the delay. With a pre-delay of 500, a last move
            // at tick 1000 lets the state advance from tick 1500 on.
            g_hover.stateStart = now;
        } else if (now - g_hover.stateStart >= static_cast<uint32_t>(std::max(0, cfg.popupHelpPreDelay))) {
            g_hover.state = 2;
        }
        break;
    case 2:
        // With popup help switched off or no object left nothing is sent, yet the states run on,
        // so the same object is not tried again at each update.
        if (kept && cfg.popupHelpEnabled && g_links.serialOf && g_links.sendHelpTextRequest)
            g_links.sendHelpTextRequest(g_links.serialOf(kept));
        g_hover.requestTime = now;
        g_hover.state = 3;
        break;
    case 3:
        // Gives up waiting after two seconds, so an unanswered request does not block later ones.
        if (CGumpManager::helpTextGump || now - g_hover.requestTime >= 2000)
            g_hover.state = 4;
        break;
    default:
        // A persistent text holds this state until its gump is gone; otherwise hovering starts
        // over at the next update.
        if (!cfg.popupHelpPersistant || !CGumpManager::helpTextGump)
            g_hover.state = 0;
        break;
    }
    // Stored after the switch, because state 1 compares with the position of the previous update.
    g_hover.lastX = px;
    g_hover.lastY = py;

    CGump* help = CGumpManager::helpTextGump;
    if (!help)
        return;
    if (!CGumpManager::IsLive(help)) {
        KSReport::error("MouseManager::UpdateHelpHovering: either pointer 'CGumpManager::helpTextGump' is not valid, "
                        "or the data it points to is not valid. the program may crash!\n");
        CGumpManager::helpTextGump = nullptr;
        return;
    }
    const Rect box = help->ScreenBox();
    const bool inside = px > box.left && px < box.right && py > box.top && py < box.bottom;
    // Leaving the text closes it unless it is sticky or a gump inside it holds the capture, as
    // during a drag that runs past its edge.
    if (!inside && !cfg.popupHelpSticky && !IsInHelpGump(GetCapture()))
        delete help;
}

// Codes 1 to 8 and 31 to 38 give the cursor back to the pointer's place, and others force kind 17:
// code 5 gives 0, code 20 gives 17. An open wait still wins in SetCursorKind.
void ResetMouseCursor(int code)
{
    MouseManager::SetCursorKind((code >= 1 && code <= 8) || (code >= 31 && code <= 38) ? 0 : 17);
}
