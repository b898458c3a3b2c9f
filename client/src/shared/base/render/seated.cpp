/*
 * Draws, measures and hit-tests mobiles sitting on known seat art. IsSeated finds the seat in the
 * mobile's cell and leaves its index in the shared g, where the direction snap, the height offset
 * and the compositor read it, so it has to run for a mobile before that mobile is measured, drawn
 * or tested. compose paints the body and worn items into one 64 x 128 canvas, and a table per
 * facing bends that canvas into the sitting shape as pixels are read out. Drawing and hit testing
 * share both steps, so a pick agrees with the figure drawn.
 */
#include "render/seated.h"

#include "render/animframes.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/hue.h"
#include "render/itemdraw.h"
#include "render/mobdraw.h"
#include "render/rle.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/tiledata.h"
#include "world/walk.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// The mobile's anchor sits at column 32, row 80 of the canvas; the offsets in renderIntoCanvas and
// compose depend on that.
constexpr int kCanvasW = 64, kCanvasH = 128;
// Mask bit beside the four facing bits: the seat counts only while the mobile is idle. 0x1A is
// this bit plus facings 2 and 6 (0x2 and 0x8).
constexpr int kIdleOnly = 0x10;

struct Seat {
    int32_t art, mask, offset24, offset06, overlap;
};

// {art, facing mask, y offset for facings 2 and 4, for 0 and 6, overlap}.
constexpr Seat kSeats[] = {
    {2862, 0x4, 6, 6, 0},   {2961, 0x4, 6, 6, 0},   {2962, 0x4, 6, 6, 0},   {2863, 0x2, 6, 6, 0},
    {2963, 0x2, 6, 6, 0},   {2964, 0x2, 6, 6, 0},   {2867, 0x2, 0, 0, 0},   {2894, 0x2, 0, 0, 0},
    {2898, 0x2, 0, 0, 0},   {5415, 0x2, 0, 0, 0},   {2866, 0x4, 0, 0, 0},   {2895, 0x4, 0, 0, 0},
    {2899, 0x4, 0, 0, 0},   {2902, 0x2, 4, 4, 0},   {4633, 0x2, 4, 4, 0},   {2903, 0x4, 4, 4, 0},
    {4632, 0x4, 4, 4, 0},   {2906, 0x2, 8, 8, 0},   {2907, 0x4, 8, 8, 0},   {2896, 0x1, 0, 0, 1},
    {2900, 0x1, 0, 0, 1},   {2897, 0x8, 0, 0, 1},   {2901, 0x8, 0, 0, 1},   {2904, 0x8, 0, 8, 1},
    {2909, 0x8, 0, 8, 1},   {2905, 0x1, 0, 8, 1},   {2908, 0x1, 0, 8, 1},   {4634, 0x1, 0, 8, 3},
    {4635, 0x8, 0, 8, 3},   {1113, 0x5, 2, 2, 0},   {1115, 0x5, 2, 2, 0},   {2861, 0x5, 2, 2, 0},
    {15871, 0x5, 2, 2, 0},  {1114, 0xA, 2, 2, 0},   {1116, 0xA, 2, 2, 0},   {2860, 0xA, 2, 2, 0},
    {15872, 0xA, 2, 2, 0},  {2911, 0xA, 3, 14, 0},  {2912, 0xA, 3, 14, 0},  {2913, 0xA, 3, 14, 0},
    {2914, 0xA, 3, 10, 0},  {2915, 0xA, 3, 10, 0},  {2916, 0xA, 3, 10, 0},  {7623, 0xA, 3, 10, 0},
    {7624, 0xA, 3, 10, 0},  {7625, 0xA, 3, 10, 0},  {7629, 0xA, 3, 10, 0},  {7630, 0xA, 3, 10, 0},
    {7631, 0xA, 3, 10, 0},  {7634, 0xA, 3, 10, 0},  {2917, 0x5, 3, 10, 0},  {2918, 0x5, 3, 10, 0},
    {2919, 0x5, 3, 10, 0},  {2920, 0x5, 3, 10, 0},  {2921, 0x5, 3, 10, 0},  {2922, 0x5, 3, 10, 0},
    {7626, 0x5, 3, 10, 0},  {7627, 0x5, 3, 10, 0},  {7628, 0x5, 3, 10, 0},  {7632, 0x5, 3, 10, 0},
    {7633, 0x5, 3, 10, 0},  {4604, 0xF, 2, 7, 0},   {2602, 0xF, -4, -4, 0}, {2603, 0xF, -8, -8, 0},
    {3315, 0x1A, 2, 8, 0},  {3316, 0x1A, 2, 8, 0},  {3318, 0x15, 2, 8, 0},  {3319, 0x15, 2, 8, 0},
    {6001, 0x1F, 0, 0, 0},  {6006, 0x1F, 0, 0, 0},  {6009, 0x1F, 0, 0, 0},  {0, 0, 0, 0, 0},
};
static_assert(sizeof(kSeats) / sizeof(kSeats[0]) == 72, "71 seats and the end entry");

// Mask bit of each direction. Odd directions have none, so a snap to a set bit gives an even
// facing.
constexpr int kDirectionBit[8] = {1, 0, 2, 0, 4, 0, 8, 0};

// Worn layers in painting order: a later layer overwrites the earlier ones on the canvas. Each
// list holds 1 to 24 once; compose skips 21.
const uint8_t kSeatedWest[24] = {5, 4, 3, 24, 19, 13, 8, 9, 14, 15, 7, 23, 17, 22, 12, 10, 11, 16, 18, 1, 2, 21, 20, 6};
const uint8_t kSeatedEast[24] = {5, 4, 3, 24, 19, 13, 8, 9, 14, 15, 7, 23, 17, 22, 12, 10, 11, 16, 18, 1, 21, 20, 2, 6};
const uint8_t kSeatedSouth[24] = {20, 5, 4, 3, 24, 19, 13, 8, 9, 14, 15, 7, 23, 17, 22, 12, 10, 11, 16, 18, 6, 1, 2, 21};
const uint8_t kSeatedNorth[24] = {5, 4, 3, 24, 19, 13, 8, 9, 14, 15, 7, 23, 17, 22, 12, 10, 11, 16, 18, 1, 21, 20, 6, 2};

const uint8_t* seatedOrder(int direction)
{
    switch (direction & 7) {
    case 0:
    case 6:
    case 7: return kSeatedWest;
    case 1:
    case 2: return kSeatedEast;
    case 3: return kSeatedSouth;
    default: return kSeatedNorth;
    }
}

// The seat index of each art id (item arts are below 0x4000), -1 for none.
constexpr int kArtIds = 0x4000;
const std::array<int8_t, kArtIds> kSeatOfArt = [] {
    std::array<int8_t, kArtIds> t{};
    t.fill(-1);
    // Stops at the end entry, whose art is 0, so art 0 itself stays -1. Indices 0 to 70 fit
    // int8_t.
    for (int i = 0; kSeats[i].art; ++i)
        t[static_cast<size_t>(kSeats[i].art)] = static_cast<int8_t>(i);
    return t;
}();

int seatIndexOf(int art) { return art >= 0 && art < kArtIds ? kSeatOfArt[static_cast<size_t>(art)] : -1; }

// The four remapping tables: canvas pixel index per seated-image pixel.
using RemapTable = std::array<uint16_t, kCanvasW * kCanvasH>;
// Built backwards, from each pixel of the seated image to the canvas pixel it shows, so the result
// has no holes where the figure is stretched. Tables 0 to 3 serve facings 0, 2, 4 and 6.
const std::array<RemapTable, 4> kRemap = [] {
    std::array<RemapTable, 4> t{};
    for (int f = 0; f < 4; ++f)
        for (int r = 0; r < kCanvasH; ++r)
            for (int c = 0; c < kCanvasW; ++c) {
                const int k = r - 56;
                int sx = c, sy = r;
                // Facings 0 and 6 only shift the figure, 26 rows down and 3 columns right or left.
                if (f == 0 || f == 3) {
                    sx = f == 0 ? c - 3 : c + 3;
                    sy = r - 26;
                } else if (r < 56) {
                    sy = r - 12;
                } else if (r < 72) {
                    // Facings 2 and 4 slant this band of 16 rows: the sideways shift grows from 0
                    // to 7 and 16 rows step through canvas rows 44 to 62. It joins its neighbours:
                    // row 55 reads canvas row 43, row 72 reads row 64 with the full shift of 8.
                    sx = f == 1 ? c - k / 2 : c + k / 2;
                    sy = 44 + k + k / 4;
                } else {
                    sx = f == 1 ? c - 8 : c + 8;
                    sy = r - 8;
                }
                int index = 0;
                // Rows above the canvas read pixel 0, its top left corner; columns past a side
                // repeat the edge column.
                if (sy >= 0)
                    index = std::min(sy, kCanvasH - 1) * kCanvasW + std::clamp(sx, 0, kCanvasW - 1);
                t[f][r * kCanvasW + c] = static_cast<uint16_t>(index);
            }
    return t;
}();

// The seat compositor.
struct Compositor {
    // Index into kSeats, written by IsSeated; -1 until a first seat is found.
    int seat = -1;
    Rect clip;
    // 0 is the transparent value.
    uint16_t canvas[kCanvasW * kCanvasH] = {};
    // Where the canvas's top left lands, in view coordinates with the seat's y offset included.
    int x = 0, y = 0;
    bool mirror = false;
    int facing = 0;
} g;

const RemapTable& remapFor(int facing) { return kRemap[(facing & 7) / 2]; }

bool playerStepping(const CMobile& m)
{
    if (m.IsPlayer())
        return Walker::frameIndex != 0;
    return m.framesLeft != 0;
}

// The first seat object of the mobile's cell (|z difference| <= 1) whose
// seat index is `index`, or any seat when index < 0.
CObj* seatObject(const CMobile& m, int index)
{
    for (CDrawItem* e : DrawMapThingie::Of(kCellSeats, m.locX, m.locY)) {
        // The cell list may hold objects of other tiles, so the exact position is compared as
        // well.
        if (e == &m || e->locX != m.locX || e->locY != m.locY || std::abs(e->z - m.z) > 1)
            continue;
        if (!e->IsObj() || e->IsMobile())
            continue;
        CObj* o = static_cast<CObj*>(e);
        const int s = seatIndexOf(o->artId);
        if (s >= 0 && kSeats[s].mask != 0 && (index < 0 || s == index))
            return o;
    }
    return nullptr;
}

// A zero hue keeps the frame's colour. A partial hue recolours only pure greys, by their level:
// (12, 12, 12) becomes ramp entry 12, while (12, 12, 13) stays. A full hue replaces every colour,
// indexed by its red bits.
uint16_t canvasColour(const AnimFrame& f, uint8_t index, uint16_t hueWord)
{
    const uint16_t c = f.colour(index);
    const int n = hueWord & kAnimHueMask;
    if (n == 0)
        return c;
    if (hueWord & kAnimPartial) {
        const int r = (c >> 10) & 31, gr = (c >> 5) & 31, b = c & 31;
        return (r == gr && gr == b) ? HueManager::RampOf(static_cast<uint32_t>(n))[r] : c;
    }
    return HueManager::RampOf(hueWord)[(c >> 10) & 31];
}

// Paints one frame over what the canvas already holds, clipping to it. Run positions are relative
// to the anchor, so rows -80 to 47 become 0 to 127.
void renderIntoCanvas(const AnimFrame& f, bool mirror, uint16_t hueWord)
{
    ForEachAnimRun(f, [&](const AnimRunView& r) {
        if (r.dy < -80)
            return true;
        if (r.dy > 47)
            return false;
        const int row = r.dy + 80;
        // Mirroring reflects the run about the anchor and reads its indices from the end. A run at
        // dx 2 with 3 pixels covers columns 34 to 36, or 27 to 29 when mirrored, with its last
        // pixel at 27.
        const int start = mirror ? 32 - r.dx - r.count : r.dx + 32;
        for (int i = 0; i < r.count; ++i) {
            const int col = start + i;
            if (col < 0 || col >= kCanvasW)
                continue;
            const uint8_t index = mirror ? r.indices[r.count - 1 - i] : r.indices[i];
            g.canvas[row * kCanvasW + col] = canvasColour(f, index, hueWord);
        }
        return true;
    });
}

// The seated frame of animation id a in facing f.
AnimFrame seatedFrame(int a, int facing, bool* mirror)
{
    const int action = (facing == 2 || facing == 4) ? 4 : 25;
    const int anim = AnimIndex(a, action, facing, mirror);
    return GetAnimFrame(anim, 0);
}

bool hairUnderHood(const CMobile& m, const CDynamicObj& item)
{
    const CDynamicObj* robe = m.LayerItem(22);
    if (!robe || robe->artId != 8270)
        return false;
    const int layer = TileData::Item(item.artId).quality;
    return layer == 11 || layer == 16;
}

// Hues of a seated mobile; false when it is neither drawn nor hit.
bool seatedHues(const CMobile& m, uint16_t* forced, bool* allGrey)
{
    *forced = 0;
    *allGrey = false;
    const bool hiddenMob = (m.statusFlags & 0x80) != 0;
    if (m.IsPlayer()) {
        if (hiddenMob)
            *forced = kGreyHue;
        return true;
    }
    if (hiddenMob) {
        if (!CApp::pPlayer || CApp::pPlayer->artId != 987)
            return false;
        *forced = kGreyHue;
    }
    const uint32_t serial = m.serial & 0x7FFFFFFF;
    // Later rules override earlier ones, so their order matters: the highlight hue replaces the
    // hidden grey, and the set's 8 replaces both. The last rule reads that 8 to choose between 368
    // and 53.
    if (DrawSeams::highlighted && DrawSeams::highlighted() == &m)
        *forced = static_cast<uint16_t>(GetNotorietyHue(&m));
    if (MobileSeams::inHighlightSet && MobileSeams::inHighlightSet(serial))
        *forced = 8;
    if (MobileSeams::helpQueueCustomer && serial && MobileSeams::helpQueueCustomer() == serial)
        *forced = *forced == 8 ? 368 : 53;
    // Everything is grey when exactly one of the player and the mobile is a ghost. The player's
    // own figure returned earlier and never gets this.
    const bool playerGhost = CApp::pPlayer && CApp::pPlayer->IsGhost();
    *allGrey = playerGhost != m.IsGhost();
    return true;
}

// Composes the seated figure into the canvas; false when it is not shown.
bool compose(CMobile& m, const Rect& clip)
{
    uint16_t forced = 0;
    bool allGrey = false;
    if (!seatedHues(m, &forced, &allGrey))
        return false;
    // Snapped from the seat in g, so IsSeated must have matched this mobile first. Frames, remap
    // table and y offset all follow this facing.
    g.facing = SnapSeatDirection(m.direction);
    g.clip = clip;
    std::memset(g.canvas, 0, sizeof g.canvas);
    int ax, ay, feet;
    MobileAnchor(m, &ax, &ay, &feet);
    g.x = ax - DrawManager::viewOffsetX - 32;
    g.y = ay - DrawManager::viewOffsetY - 80;

    // The all-grey state wins over a forced hue, and that over the mobile's own.
    const uint16_t bodyHue = allGrey ? kGreyHue : forced ? forced : m.hue;
    AnimFrame body = seatedFrame(m.artId, g.facing, &g.mirror);
    renderIntoCanvas(body, g.mirror, bodyHue);

    const CDynamicObj* l13 = m.LayerItem(13);
    const CDynamicObj* l19 = m.LayerItem(19);
    const bool normalOrder = m.IsPlayer() || (l13 && TileData::Item(l13->artId).animation == 538) ||
                             (l19 && TileData::Item(l19->artId).animation == 528);
    // The player's order follows the snapped facing, other mobiles' their unsnapped direction.
    const uint8_t* order = normalOrder ? LayerDrawOrder(m.IsPlayer() ? g.facing : m.direction) : seatedOrder(m.direction);
    for (int k = 0; k < 24; ++k) {
        const int layer = order[k];
        if (layer == 21)
            continue;
        const CDynamicObj* item = m.LayerItem(layer);
        if (!item || IsLayerCovered(m, layer) || hairUnderHood(m, *item))
            continue;
        const int anim = WornAnimationId(item, m.artId);
        if (anim < 0)
            continue;
        bool mirror = false;
        const AnimFrame f = seatedFrame(anim, g.facing, &mirror);
        uint16_t hue = forced ? forced : item->hue;
        // The partial flag is added to a forced hue too, so such an item changes only its grey
        // pixels. The all-grey case below replaces the whole word, flag included.
        if (TileData::Item(item->artId).flags & ItemDrawFlag::PartialHue)
            hue |= kAnimPartial;
        renderIntoCanvas(f, mirror, allGrey ? kGreyHue : hue);
    }
    // Applied last and to the position only, so the canvas is the same for each seat. Art 2911
    // with facing 0 lowers the figure 14 rows; art 2602 raises it 4.
    if (g.seat >= 0)
        g.y += (g.facing == 2 || g.facing == 4) ? kSeats[g.seat].offset24 : kSeats[g.seat].offset06;
    return true;
}

} // namespace

bool IsSeatArt(int art) { return seatIndexOf(art) >= 0; }

// Seated means an unmoving, non-ghost mobile with art 400 to 999 and nothing on layer 25, sharing
// its tile with a seat at most 1 z away. Besides answering, it stores the seat in g for the calls
// that follow.
bool IsSeated(CMobile* m)
{
    if (!m || !m->inList || m->artId < 400 || m->artId > 999 || m->IsGhost() || playerStepping(*m) ||
        m->LayerItem(25))
        return false;
    for (CDrawItem* e : DrawMapThingie::Of(kCellSeats, m->locX, m->locY)) {
        if (e == m || e->locX != m->locX || e->locY != m->locY || std::abs(e->z - m->z) > 1)
            continue;
        if (!e->IsObj() || e->IsMobile())
            continue;
        const int s = seatIndexOf(static_cast<CObj*>(e)->artId);
        if (s < 0 || kSeats[s].mask == 0)
            continue;
        g.seat = s;
        // An idle-only seat does not hold a mobile that is not idle; the search goes on to other
        // objects in the cell.
        if ((kSeats[s].mask & kIdleOnly) && !m->idle)
            continue;
        return true;
    }
    return false;
}

int SeatedHeightOffset(CMobile* m)
{
    // Also refreshes g.seat, which the snap and the offsets below index with.
    if (!IsSeated(m))
        return 0;
    const int facing = SnapSeatDirection(m->direction);
    return (facing == 2 || facing == 4) ? kSeats[g.seat].offset24 : kSeats[g.seat].offset06;
}

// Nearest facing the current seat allows, trying the higher direction first at equal distance:
// mask 0xA with direction 0 rejects 0, 1 and 7, then takes 2.
int SnapSeatDirection(int direction)
{
    const int d = direction & 7;
    const int mask = g.seat >= 0 ? kSeats[g.seat].mask : 0;
    static const int kTries[7] = {0, 1, -1, 2, -2, 3, -3};
    for (int t : kTries) {
        const int c = (d + t + 8) & 7;
        if (kDirectionBit[c] & mask)
            return c;
    }
    // The tries cover all but the opposite direction, so a seat whose one facing is opposite ends
    // here: mask 0x1 with direction 4 gives 0. Without a seat the result may be odd.
    return (d + 4) & 7;
}

// Sets the mobile's feet row, size and world-pixel box from the frames themselves, without
// composing. A mobile that is not shown gets an empty box at its anchor, grown only for attached
// effects.
void SeatedBounds(CMobile* m)
{
    if (!m)
        return;
    int ax, ay, feet;
    MobileAnchor(*m, &ax, &ay, &feet);
    m->feetRow = feet;
    m->size = 0;
    uint16_t forced = 0;
    bool allGrey = false;
    if (!m->IsPlayer() && !seatedHues(*m, &forced, &allGrey)) {
        m->box = Rect{ax, ay, ax, ay};
        GrowBoxForAttachedEffects(*m, &m->box);
        return;
    }
    const int facing = SnapSeatDirection(m->direction);
    bool mirror = false;
    const AnimFrame body = seatedFrame(m->artId, facing, &mirror);
    Rect box = body ? AnimFrameBox(body, mirror, ax, ay) : Rect{ax, ay, ax, ay};
    for (int layer = 1; layer <= 25; ++layer) {
        const CDynamicObj* item = layer == 21 ? nullptr : m->LayerItem(layer);
        if (!item || (m->IsPlayer() && IsLayerCovered(*m, layer)))
            continue;
        const int anim = WornAnimationId(item, m->artId);
        if (anim < 0)
            continue;
        if (const AnimFrame f = seatedFrame(anim, facing, &mirror))
            Unite(&box, AnimFrameBox(f, mirror, ax, ay));
    }
    // The frame boxes do not include the remap's shifts, up to 8 columns sideways and mostly
    // downward, nor the seat's y offset; hence the margins, with the largest below.
    box.left -= 16;
    box.top -= 16;
    box.right += 16;
    box.bottom += 32;
    GrowBoxForAttachedEffects(*m, &box);
    m->box = box;
}

// Draws the figure, then the part of the seat that belongs in front of it, then attached effects
// on top. The order matters, as each covers the one before.
void SeatedDrawClip(CMobile* m, const Rect& clip)
{
    if (!m || !compose(*m, clip))
        return;
    const Surface& t = GetDrawTarget();
    if (!t.valid())
        return;
    const Rect c = Intersect(clip, t.bounds());
    const RemapTable& table = remapFor(g.facing);
    for (int r = 0; r < kCanvasH; ++r) {
        const int sy = g.y + r;
        if (sy < c.top || sy >= c.bottom)
            continue;
        for (int col = 0; col < kCanvasW; ++col) {
            const int sx = g.x + col;
            if (sx < c.left || sx >= c.right)
                continue;
            if (const uint16_t p = g.canvas[table[r * kCanvasW + col]])
                t.pixels[t.indexOf(sx, sy)] = p;
        }
    }
    // Seats with an overlap are partly redrawn over a figure facing 0 or 6. With the seat's centre
    // at column 300 and overlap 3, facing 0 redraws the columns left of 303 and facing 6 those
    // from 297 on.
    if ((g.facing == 0 || g.facing == 6) && g.seat >= 0 && kSeats[g.seat].overlap != 0) {
        const int seatIndex = g.seat, facing = g.facing;
        if (CObj* seat = seatObject(*m, seatIndex)) {
            const int centre = (seat->box.left + seat->box.right) / 2 - DrawManager::viewOffsetX;
            Rect part = clip;
            if (facing == 0)
                part.right = std::min(part.right, centre + kSeats[seatIndex].overlap);
            else
                part.left = std::max(part.left, centre - kSeats[seatIndex].overlap);
            if (!part.empty())
                seat->DrawClip(&part);
        }
    }
    DrawAttachedEffects(*m, clip);
}

// Returns the figure's colour under a world-pixel point, 0 for a miss. It composes again because
// the canvas may hold another mobile, and uses the full view so the position matches drawing.
uint16_t HitTestSeated(CMobile* m, int x, int y)
{
    if (!m || !compose(*m, DrawManager::FullViewRect()))
        return 0;
    // g.x and g.y are view coordinates, so the view offset comes off the world point first.
    const int cx = x - DrawManager::viewOffsetX - g.x, cy = y - DrawManager::viewOffsetY - g.y;
    if (cx < 0 || cx >= kCanvasW || cy < 0 || cy >= kCanvasH)
        return 0;
    return g.canvas[remapFor(g.facing)[cy * kCanvasW + cx]];
}
