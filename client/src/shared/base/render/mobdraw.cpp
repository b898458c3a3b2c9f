/*
 * Draws mobiles and corpses, computes their boxes and hit-tests them, all from body animation
 * frames. A frame chooser turns an object's state into an animation index, a frame number and a
 * mirror flag; bounds, drawing and hit tests all go through it and through one shared anchor, so
 * they agree on where a figure stands. Worn layers reuse the wearer's pose and are drawn over the
 * body in an order set by its facing. The last part advances running animations, taking a filed
 * mobile out of the draw list before its frame changes and filing it again afterwards.
 */
#include "render/mobdraw.h"

#include "core/config.h"
#include "core/framedemand.h"
#include "render/animframes.h"
#include "render/drawmgr.h"
#include "gumps/effects.h"
#include "gumps/effectseq.h"
#include "render/itemdraw.h"
#include "render/rotate.h"
#include "render/seated.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/placement.h"
#include "world/tiledata.h"
#include "world/walk.h"

#include <algorithm>
#include <vector>

// The hooks start null and each use in this code tests the pointer first, so an unset hook simply
// turns its highlight or dirty mark off.
bool (*MobileSeams::targetCursorUp)() = nullptr;
uint32_t (*MobileSeams::combatant)() = nullptr;
bool (*MobileSeams::inHighlightSet)(uint32_t) = nullptr;
uint32_t (*MobileSeams::helpQueueCustomer)() = nullptr;
void (*MobileSeams::markLightDirty)(CObj*) = nullptr;
void (*MobileSeams::markCircleDirty)() = nullptr;

void MobileSeams::reset()
{
    targetCursorUp = nullptr;
    combatant = nullptr;
    inHighlightSet = nullptr;
    helpQueueCustomer = nullptr;
    markLightDirty = nullptr;
    markCircleDirty = nullptr;
}

namespace {

// Layer 25 is missing from the draw order tables, so the mount is drawn by its own step before the
// rider.
constexpr int kMountLayer = 25;
constexpr int kNeverDrawnLayer = 21;
constexpr int kRobeArt = 0x204e;
// Strips the top serial bit, the one wornItem tests to recognise a dying mobile, before serials
// are compared with those from the hooks.
constexpr uint32_t kSerialMask = 0x7FFFFFFF;

// Each table holds the layers 1 to 24 once, and later entries paint over earlier ones. The three
// differ only in where 2, 20 and 21 stand: layer 2 comes last in the side order, while layer 20
// comes first in the south order and so lies beneath the other layers. Layer 21 is skipped when
// drawing, so its place has no effect.
const uint8_t kOrderWest[24] = {5, 4, 3, 24, 13, 8, 9, 14, 15, 19, 7, 23, 17, 22, 12, 10, 11, 16, 18, 6, 1, 2, 21, 20};
const uint8_t kOrderSide[24] = {5, 4, 3, 24, 13, 8, 9, 14, 15, 19, 7, 23, 17, 22, 12, 10, 11, 16, 18, 6, 1, 21, 20, 2};
const uint8_t kOrderSouth[24] = {20, 5, 4, 3, 24, 13, 8, 9, 14, 15, 19, 7, 23, 17, 22, 12, 10, 11, 16, 18, 6, 1, 2, 21};

// Animation ids which, on layer 1 or 2, give a mobile standing in war mode action 8 instead of 7.
const int kWeaponStance[] = {611, 612, 613, 614, 615, 616, 617, 621, 624, 626,
                             628, 634, 636, 639, 641, 646, 648, 649, 651};
// Animation ids that may be held on layer 2 without changing the walk and run actions; another
// held item selects the action one higher.
const int kPlainWalk[] = {576, 577, 578, 579, 580, 581, 582, 992, 993};

template <size_t N>
bool listed(const int (&list)[N], int v)
{
    return std::find(std::begin(list), std::end(list), v) != std::end(list);
}

// Null gives -1, which fails the 400 to 999 range tests and is in neither id list, so callers need
// no null check of their own.
int itemAnimation(const CDynamicObj* item) { return item ? TileData::Item(item->artId).animation : -1; }

bool isPlayer(const CMobile& m) { return m.IsPlayer(); }
// The player's running state and frame counter live in Walker; the fields of the same purpose on
// the mobile count only for others.
bool isRunning(const CMobile& m) { return isPlayer(m) ? Walker::IsRunning() : m.running != 0; }
int frameCounter(const CMobile& m) { return isPlayer(m) ? Walker::FrameCounter() : m.frameCounter; }
bool hidden(const CDynamicObj& o) { return (o.statusFlags & 0x80) != 0; }

int cycleFrame(const CMobile& m, int cycle)
{
    if (cycle <= 1)
        return 0;
    // The counter wraps at cycle - 1, so a cycle of 10 shows frames 0 to 8 and counter 9 is back
    // at 0. A negative counter leaves a negative remainder, which is lifted into range: -1 gives
    // -1 + 10 - 1 = 8.
    const int c = frameCounter(m) % (cycle - 1);
    return c < 0 ? c + cycle - 1 : c;
}

} // namespace

// A depth key is worth 22 pixels and a step of height 4. With depthKey 10, drawZ 5 puts feet at
// 220 and drawZ 10 at 200. The feet row leaves out the step offset, so it holds still during a
// step while x and y glide. The player's offsets are added but those of others subtracted, so the
// two signs must not be merged.
void MobileAnchor(const CMobile& m, int* x, int* y, int* feet)
{
    *feet = m.depthKey * 22 + (5 - m.drawZ) * 4;
    if (isPlayer(m)) {
        *x = m.columnKey * 22 + Walker::stepOffsetX + 1;
        *y = *feet + Walker::stepOffsetY;
    } else {
        *x = m.columnKey * 22 - m.stepOffsetX + 1;
        *y = *feet - m.stepOffsetY;
    }
}

namespace {

// The same formula as for a mobile, with 5 * 4 written as 20 and no step offset, since a corpse
// does not walk.
void corpseAnchor(const CCorpse& c, int* x, int* y)
{
    *x = c.columnKey * 22 + 1;
    *y = c.depthKey * 22 - c.z * 4 + 20;
}

Rect pointBox(int x, int y) { return Rect{x, y, x, y}; }

int sizeFrom(const Rect& box, int ax)
{
    // Counts in units of 44 pixels how far the box reaches right of the anchor, after adding 22. A
    // box ending 22 past the anchor gives 44 and so 0, 23 gives 45 and so 1, and 66 gives 88 and
    // so 2.
    const int reach = box.right - ax + 22;
    return reach > 44 ? reach / 44 : 0;
}

// The worn item of a layer, or for a dying mobile without one the item its
// death corpse lists for that layer.
CDynamicObj* wornItem(const CMobile& m, int layer, bool fromCorpse)
{
    if (CDynamicObj* item = m.LayerItem(layer))
        return item;
    // Only serials with the top bit set look at the death corpse, and the layer bound keeps the
    // lookup inside the layers a corpse has.
    if (!fromCorpse || !(m.serial & 0x80000000u) || layer >= CCorpse::kLayers)
        return nullptr;
    CObj* corpse = CObjectManager::FindDeathCorpse(m.serial);
    if (!corpse || !corpse->IsCorpse())
        return nullptr;
    return static_cast<CCorpse*>(corpse)->LayerItem(layer);
}

// The item drawn on a worn layer and its animation id (*anim), or null:
// layer 21, nothing worn, a covered layer, hair under the hooded robe, or
// no body animation.
const CDynamicObj* drawnWornItem(const CMobile& m, int layer, int* anim)
{
    if (layer == kNeverDrawnLayer)
        return nullptr;
    // The player never borrows items from a death corpse. Coverage is tested against what the
    // mobile itself wears, even when the item came from the corpse.
    const CDynamicObj* item = wornItem(m, layer, !isPlayer(m));
    if (!item || IsLayerCovered(m, layer))
        return nullptr;
    const CDynamicObj* robe = m.LayerItem(22);
    // The robe test goes by the layer in the item's tile data, not by the slot it was found on.
    const int tileLayer = TileData::Item(item->artId).quality;
    if (robe && robe->artId == kRobeArt && (tileLayer == 11 || tileLayer == 16))
        return nullptr;
    *anim = WornAnimationId(item, m.artId);
    // *anim is written even when null is returned, so it is meaningful only together with an item.
    return *anim < 0 ? nullptr : item;
}

// The box of a mobile; shadow adds the shadow allowance.
Rect mobileBounds(CMobile& m, bool shadow, int* size)
{
    int ax, ay, feet;
    MobileAnchor(m, &ax, &ay, &feet);
    // Stored ahead of the early returns, so the feet row is current even when no frame is found
    // and only a point comes back.
    m.feetRow = feet;
    *size = 0;
    Rect point = pointBox(ax, ay);
    GrowBoxForAttachedEffects(m, &point);
    if (m.artId >= 1000)
        return point;
    const BodyFrame bf = ChooseMobileFrame(m, m.artId, nullptr, true);
    int count = 0;
    const AnimFrame f = GetAnimFrame(bf.anim, bf.frame, &count);
    // A frame number past the end keeps the previous box, matching drawMobile, which then draws
    // nothing and leaves the box alone.
    if (count > 0 && bf.frame >= count)
        return m.box;
    if (!f)
        return point;
    Rect box = AnimFrameBox(f, bf.mirror, ax, ay);
    const int height = f.height + (f.centreY >= 0 ? f.centreY : 0);
    *size = sizeFrom(box, ax);
    const bool player = isPlayer(m);
    // The shadow leans right by half the figure's height: 60 rows add 30 pixels. The condition
    // must stay the same as in drawMobile, or shadows would be drawn outside the box. The size was
    // taken just before, so neither shadow nor clothes count towards it.
    if (shadow && BodyHasShadow(m.artId) && !(player && (hidden(m) || m.IsGhost())))
        box.right += height / 2;
    if (m.artId >= 400) {
        for (int layer = 1; layer <= kMountLayer; ++layer) {
            if (layer == kNeverDrawnLayer)
                continue;
            const CDynamicObj* item = wornItem(m, layer, !player);
            // A covered layer is left out only for the player. For others it still widens the box
            // although drawing skips it.
            if (!item || (player && IsLayerCovered(m, layer)))
                continue;
            const int anim = itemAnimation(item);
            if (anim < 400 || anim > 999)
                continue;
            const BodyFrame ib = ChooseMobileFrame(m, anim, item, false);
            const AnimFrame itemFrame = GetAnimFrame(ib.anim, ib.frame);
            if (!itemFrame)
                continue;
            Rect r = AnimFrameBox(itemFrame, ib.mirror, ax, ay);
            if (layer == kMountLayer)
                r.right += r.width() / 2; // the mount counts one and a half times its width
            Unite(&box, r);
        }
    }
    // Effects come last because they are compared with the finished box and later drawn around its
    // centre.
    GrowBoxForAttachedEffects(m, &box);
    return box;
}

// Later tests overwrite earlier ones: notoriety first, then grey for a hidden mobile, then the
// highlight set, then the help queue customer. A result of 0 means the mobile keeps its own hue.
uint16_t forcedMobileHue(const CMobile& m)
{
    uint16_t forced = 0;
    const uint32_t serial = m.serial & kSerialMask;
    const bool lit = DrawSeams::highlighted && DrawSeams::highlighted() == &m;
    const bool war = CApp::pPlayer && CApp::pPlayer->warMode;
    // Being highlighted is not enough: a target cursor must be up or the player in war mode.
    // Otherwise the combatant test still gets its turn.
    if (lit && ((MobileSeams::targetCursorUp && MobileSeams::targetCursorUp()) || war))
        forced = static_cast<uint16_t>(GetNotorietyHue(&m));
    else if (MobileSeams::combatant && MobileSeams::combatant() == serial && serial)
        forced = static_cast<uint16_t>(GetNotorietyHue(&m));
    if (hidden(m))
        forced = kGreyHue;
    if (MobileSeams::inHighlightSet && MobileSeams::inHighlightSet(serial))
        forced = 8;
    if (MobileSeams::helpQueueCustomer && serial && MobileSeams::helpQueueCustomer() == serial)
        forced = forced == 8 ? 368 : 53;
    return forced;
}

uint16_t itemHue(const CDynamicObj& item, uint16_t forced)
{
    // The partial-hue bit is added after the choice, so it applies to a forced hue as well as to
    // the item's own.
    uint16_t h = forced ? forced : item.hue;
    if (TileData::Item(item.artId).flags & ItemDrawFlag::PartialHue)
        h |= kAnimPartial;
    return h;
}

void drawMobile(CMobile& m, const Rect& r)
{
    if (m.artId >= 1000 || !m.shown)
        return;
    if (IsSeated(&m)) {
        SeatedDrawClip(&m, r);
        return;
    }
    const bool player = isPlayer(m);
    const bool ghostView = !player && PlayerIsGhost();
    const uint16_t forced = player ? (hidden(m) ? kGreyHue : 0) : forcedMobileHue(m);
    int ax, ay, feet;
    MobileAnchor(m, &ax, &ay, &feet);
    Rect c = r;
    // Bodies under 400 are cut off at the feet row, with viewOffsetY bringing that row into the
    // clip's coordinates. The cut is dropped while a CBigMobComponent is drawing.
    if (!CBigMobComponent::drawingComponent && m.artId < 400)
        c.bottom = std::min(c.bottom, feet - DrawManager::viewOffsetY);

    BodyFrame bf = ChooseMobileFrame(m, m.artId, nullptr, true);
    int count = 0;
    AnimFrame body = GetAnimFrame(bf.anim, bf.frame, &count);
    // This also catches a count of 0, so the empty-frame case below is reached only when the frame
    // number is valid.
    if (bf.frame >= count)
        return; // no such frame: nothing drawn, the box as it was
    if (!body) {
        m.ComputeBounds(); // an empty frame (offset 0): the anchor's box, grown for attached effects
        return;
    }
    m.ShowStepFrame();
    uint16_t hue = forced ? forced : m.hue;
    // While the player is a ghost, other mobiles turn grey, and this wins over any forced hue.
    if (ghostView)
        hue = kGreyHue;
    const bool shadow = BodyHasShadow(m.artId) && !(player && (hidden(m) || m.IsGhost()));
    if (shadow)
        DrawAnimFrameShadow(bf.mirror, ax, ay, c, body);

    // The mount and its shadow go first so that the rider covers them.
    if (const CDynamicObj* mount = m.LayerItem(kMountLayer)) {
        const int anim = itemAnimation(mount);
        const BodyFrame mb = ChooseMobileFrame(m, anim, mount, false);
        const AnimFrame mf = GetAnimFrame(mb.anim, mb.frame);
        if (mf) {
            DrawAnimFrameShadow(mb.mirror, ax, ay, c, mf);
            const uint16_t mountHue = ghostView ? kGreyHue : (player && hidden(m)) ? kGreyHue : mount->hue;
            DrawAnimFrame(mb.mirror, mountHue, ax, ay, c, mf);
        }
        // A mounted rider's frame is chosen again without the ghost body, so a mounted ghost is
        // drawn with its plain artId.
        bf = ChooseMobileFrame(m, m.artId, nullptr, false);
        body = GetAnimFrame(bf.anim, bf.frame);
    }
    DrawAnimFrame(bf.mirror, hue, ax, ay, c, body);

    if (m.artId < 400) {
        DrawAttachedEffects(m, c);
        return;
    }
    const uint8_t* order = LayerDrawOrder(m.direction);
    for (int k = 0; k < 24; ++k) {
        int anim = -1;
        const CDynamicObj* item = drawnWornItem(m, order[k], &anim);
        if (!item)
            continue;
        const BodyFrame ib = ChooseMobileFrame(m, anim, item, false);
        const AnimFrame f = GetAnimFrame(ib.anim, ib.frame);
        if (!f)
            continue;
        // The same forced hue goes to body and clothes, so a highlighted mobile changes colour as
        // a whole.
        DrawAnimFrame(ib.mirror, ghostView ? kGreyHue : itemHue(*item, forced), ax, ay, c, f);
    }
    DrawAttachedEffects(m, c);
}

} // namespace

// Attached effects wider or taller than the box widen it on both sides.
void GrowBoxForAttachedEffects(const CMobile& m, Rect* box)
{
    for (const CMissileGump* e = m.effects; e; e = e->nextOnMobile) {
        int w = 0, h = 0;
        e->ArtSize(&w, &h);
        if (w > box->width()) {
            // The difference is halved and rounded down: an effect 21 pixels wider than the box
            // adds 10 on each side.
            const int d = (w - box->width()) / 2;
            box->left -= d;
            box->right += d;
        }
        if (h > box->height()) {
            const int d = (h - box->height()) / 2;
            box->top -= d;
            box->bottom += d;
        }
    }
}

// Each attached effect, its art centred on the box's centre.
void DrawAttachedEffects(const CMobile& m, const Rect& c)
{
    // Relies on m.box, so the bounds must be up to date before drawing or the effects appear
    // around the old place.
    const int cx = (m.box.left + m.box.right) >> 1, cy = (m.box.top + m.box.bottom) >> 1;
    for (const CMissileGump* e = m.effects; e; e = e->nextOnMobile) {
        int w = 0, h = 0;
        e->ArtSize(&w, &h);
        // The right edge is the left edge plus w, which keeps odd sizes whole: w 61 spans cx - 30
        // to cx + 31.
        const Rect r{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
        DrawEffectArt(e->ShownArt(), 0, r, c, e->hue, e->renderMode);
    }
}

void Unite(Rect* box, const Rect& r)
{
    box->left = std::min(box->left, r.left);
    box->top = std::min(box->top, r.top);
    box->right = std::max(box->right, r.right);
    box->bottom = std::max(box->bottom, r.bottom);
}

bool HitTestMobile(const CObj* o, int wx, int wy)
{
    if (!o)
        return false;
    // A corpse is hit only through its body frame; the items it wears are not tested.
    if (o->IsCorpse()) {
        const auto& c = static_cast<const CCorpse&>(*o);
        if (c.amount >= 1000)
            return false;
        int ax, ay;
        corpseAnchor(c, &ax, &ay);
        const BodyFrame bf = ChooseCorpseFrame(c.amount, c.direction);
        return HitTestAnimFrame(wx, wy, bf.mirror, ax, ay, GetAnimFrame(bf.anim, bf.frame));
    }
    if (!o->IsMobile())
        return false;
    // The seat test records the seat it finds; the mobile itself is not changed.
    auto& m = const_cast<CMobile&>(static_cast<const CMobile&>(*o));
    if (m.artId >= 1000)
        return false;
    if (IsSeated(&m))
        return HitTestSeated(&m, wx, wy) != 0;
    int ax, ay, feet;
    MobileAnchor(m, &ax, &ay, &feet);
    // Runs the chooser the drawing code uses, so the tested frame carries the same action and
    // frame number. The item is passed along because a held light source has poses of its own.
    auto frameHit = [&](int b, const CDynamicObj* item, bool ghostBody) {
        const BodyFrame bf = ChooseMobileFrame(m, b, item, ghostBody);
        return HitTestAnimFrame(wx, wy, bf.mirror, ax, ay, GetAnimFrame(bf.anim, bf.frame));
    };
    if (frameHit(m.artId, nullptr, true))
        return true;
    if (m.artId < 400)
        return false;
    if (const CDynamicObj* mount = m.LayerItem(kMountLayer))
        if (frameHit(itemAnimation(mount), mount, false))
            return true;
    const uint8_t* order = LayerDrawOrder(m.direction);
    for (int k = 0; k < 24; ++k) {
        int anim = -1;
        if (const CDynamicObj* item = drawnWornItem(m, order[k], &anim); item && frameHit(anim, item, false))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- frames

int AnimIndex(int body, int action, int direction, bool* mirror)
{
    // An action stores five directions, and 0, 1 and 2 reuse the slots of 6, 5 and 4 mirrored.
    // Directions 3 and 7 have slots of their own.
    static const int kSlot[8] = {3, 2, 1, 0, 1, 2, 3, 4};
    const int d = direction & 7;
    if (mirror)
        *mirror = d <= 2;
    if (body < 0 || body >= 1000 || action < 0)
        return -1;
    // Three blocks with five entries per action: 22 actions for bodies under 200, 13 for 200 to
    // 399 and 35 from 400 on. The bases follow from that: 200 * 110 = 22000, and 200 * 65 more
    // gives 35000. Body 401, action 4, direction 2 gives 35000 + 175 + 20 + 1 = 35196, mirrored.
    int first = 0, base = 0, entries = 110;
    if (body >= 400) {
        first = 35000, base = 400, entries = 175;
    } else if (body >= 200) {
        first = 22000, base = 200, entries = 65;
    }
    return first + (body - base) * entries + action * 5 + kSlot[d];
}

BodyFrame ChooseMobileFrame(const CMobile& m, int b, const CDynamicObj* asked, bool ghostBody)
{
    // b is either the body or a worn item's animation id. State such as mount, war mode and frame
    // counter comes from the wearer in both cases, which keeps clothes in step with the body.
    BodyFrame out;
    if (b < 0)
        return out;
    int action = 0, frame = 0;
    const int current = m.GetCurrentFrame();
    if (current >= 0) {
        // A running animation moves on one action per repeat: action 5 in its third round,
        // repeatCounter 2, shows action 7. The mask drops the 0x80 death bit. Anything past 34,
        // the last action of a 400 body, falls back to action 0, frame 0.
        action = (m.action + m.repeatCounter) & 127;
        frame = current;
        if (action > 34)
            action = frame = 0;
    } else {
        const bool standing = m.idle != 0;
        const bool running = isRunning(m);
        int cycle = 1;
        if (b < 150) {
            if (standing) {
                // These three bodies have a moving stand; the others in this range hold frame 0,
                // since a cycle of 1 never advances.
                const bool wide = b == 13 || b == 15 || b == 16;
                action = wide ? 8 : 1;
                cycle = wide ? 6 : 1;
            } else {
                static const int kFlyers[] = {4, 5, 6, 9, 10, 12, 30, 39, 59, 60, 61};
                action = running && listed(kFlyers, b) ? 19 : 0;
                cycle = 10;
            }
        } else if (b < 200) {
            action = standing ? 2 : running ? 1 : 0;
            cycle = standing ? 1 : 10;
        } else if (b < 400) {
            action = standing ? 2 : running ? 1 : 0;
            cycle = standing ? 1 : 5;
        } else {
            const CDynamicObj* left = m.LayerItem(1);
            const CDynamicObj* held = m.LayerItem(2);
            // True only when the caller asks about the held item itself. The body passes no item,
            // so it keeps its still pose while the light in its hand animates.
            const bool light = asked && asked == held && (TileData::Item(held->artId).flags & TileFlag::LightSource);
            const bool mounted = m.LayerItem(25) != nullptr;
            const bool war = m.warMode && !m.IsGhost();
            const bool heldNotPlain = held && !listed(kPlainWalk, itemAnimation(held));
            if (standing) {
                if (b == 574) {
                    action = 0, cycle = 10;
                } else if (mounted) {
                    action = light ? 28 : 25, cycle = light ? 7 : 1;
                } else if (war) {
                    if (light) {
                        action = 2, cycle = 10;
                    } else {
                        const bool stance = listed(kWeaponStance, itemAnimation(left)) ||
                                            listed(kWeaponStance, itemAnimation(held));
                        action = stance ? 8 : 7, cycle = 1;
                    }
                } else {
                    action = light ? 0 : 4, cycle = light ? 10 : 1;
                }
            } else if (mounted) {
                // The order of these tests matters: a mount beats running, and running beats war
                // mode, so action 15 is used only for walking on foot in war mode.
                action = running ? 24 : 23, cycle = 5;
            } else if (running) {
                action = heldNotPlain ? 3 : 2, cycle = 10;
            } else if (war) {
                action = 15, cycle = 10;
            } else {
                action = heldNotPlain ? 1 : 0, cycle = 10;
            }
        }
        frame = cycleFrame(m, cycle);
    }
    // A ghost's body is the id two lower, 403 becoming 401. Callers pass false for items, whose
    // animation ids must not be shifted.
    const int body = ghostBody && m.IsGhost() ? b - 2 : b;
    out.anim = AnimIndex(body, action, m.direction, &out.mirror);
    out.frame = frame;
    return out;
}

BodyFrame ChooseCorpseFrame(int b, uint8_t directionByte)
{
    // The top bit of the direction byte picks the second of two lying poses and the low three bits
    // the facing. Bodies 150 to 199 have one pose for both. Worn items come in with ids from 400
    // up and so take the same action as a 400 body.
    const bool second = (directionByte & 0x80) != 0;
    int action = 0, frame = 5;
    if (b < 150) {
        action = second ? 3 : 2;
        frame = 3;
    } else if (b < 200) {
        action = 8;
    } else if (b < 400) {
        action = second ? 12 : 8;
    } else {
        action = second ? 22 : 21;
    }
    BodyFrame out;
    out.anim = AnimIndex(b, action, directionByte & 7, &out.mirror);
    out.frame = frame;
    return out;
}

int GetNotorietyHue(const CMobile* m)
{
    if (!m)
        return 0;
    const int n = m->GetNotoriety();
    // Only 1 to 6 have a configured colour, stored at 0 to 5. Other values give 0, which callers
    // treat as no forced hue.
    if (n < 1 || n > 6)
        return 0;
    return configSettings().highlightColor[n - 1];
}

int WornAnimationId(const CDynamicObj* item, int body)
{
    int anim = itemAnimation(item);
    // Body 401 has its own animation for this one item; the swapped id still passes the range test
    // below.
    if (anim == 538 && body == 401)
        anim = 986;
    return anim >= 400 && anim <= 999 ? anim : -1;
}

bool IsLayerCovered(const CMobile& m, int layer)
{
    // Layer 24 hides 3 and 4, and layer 22 hides 13 and 19 whatever the item is, but layer 11
    // gives way only to the one robe art.
    switch (layer) {
    case 3:
    case 4: return m.LayerItem(24) != nullptr;
    case 11: {
        const CDynamicObj* robe = m.LayerItem(22);
        return robe && robe->artId == kRobeArt;
    }
    case 13:
    case 19: return m.LayerItem(22) != nullptr;
    default: return false;
    }
}

bool BodyHasShadow(int body)
{
    return body != 21 && body != 52 && body != 95 && body != 150 && body != 151 && body != 221;
}

const uint8_t* LayerDrawOrder(int direction)
{
    // The mask lets callers pass a raw direction byte, as corpses do with their pose bit set.
    // Directions 1, 2, 4 and 5 take the side order.
    switch (direction & 7) {
    case 0:
    case 6:
    case 7: return kOrderWest;
    case 3: return kOrderSouth;
    default: return kOrderSide;
    }
}

// ---------------------------------------------------------------- CMobile

void CMobile::ComputeBounds()
{
    if (IsSeated(this)) {
        SeatedBounds(this);
        return;
    }
    int s = 0;
    box = mobileBounds(*this, true, &s);
    size = s;
}

void CMobile::ComputeBoundsInto(Rect* out)
{
    if (!out)
        return;
    // The mobile's own box and size stay untouched, but mobileBounds still rewrites its feetRow.
    int s = 0;
    *out = mobileBounds(*this, false, &s);
}

void CMobile::GetScreenPoint(int* x, int* y) const
{
    int ax, ay, feet;
    MobileAnchor(*this, &ax, &ay, &feet);
    if (x)
        *x = ax;
    if (y)
        *y = ay;
}

void CMobile::DrawClip(const Rect* clip)
{
    if (clip)
        drawMobile(*this, *clip);
}

void MarkLightsDirty(CMobile* m)
{
    // A mobile that is not filed in the draw list marks nothing.
    if (!m || !m->inList)
        return;
    for (int layer = 0; layer <= kMountLayer; ++layer) {
        CDynamicObj* item = m->LayerItem(layer);
        if (item && item->IsLightSource() && MobileSeams::markLightDirty)
            MobileSeams::markLightDirty(item);
    }
    if (m->IsPlayer() && configSettings().useCircleTrans && MobileSeams::markCircleDirty)
        MobileSeams::markCircleDirty();
}

// ---------------------------------------------------------------- CCorpse

void CCorpse::ComputeBounds()
{
    int ax, ay;
    corpseAnchor(*this, &ax, &ay);
    feetRow = ay;
    size = 0;
    // A corpse carries the body id in its amount, so 1000 and up means no animation and leaves a
    // point box.
    const int body = amount;
    const BodyFrame bf = ChooseCorpseFrame(body, direction);
    const AnimFrame f = body < 1000 ? GetAnimFrame(bf.anim, bf.frame) : AnimFrame();
    if (!f) {
        box = pointBox(ax, ay);
        return;
    }
    box = AnimFrameBox(f, bf.mirror, ax, ay);
    size = sizeFrom(box, ax);
    if (body < 400)
        return;
    // Covered layers are not filtered here, so the box takes in each worn item that has a frame.
    // The mount layer stays outside the loop.
    for (int layer = 0; layer <= 24; ++layer) {
        const CDynamicObj* item = layer == kNeverDrawnLayer ? nullptr : LayerItem(layer);
        const int anim = itemAnimation(item);
        if (anim < 400 || anim > 999)
            continue;
        const BodyFrame ib = ChooseCorpseFrame(anim, direction);
        if (const AnimFrame itemFrame = GetAnimFrame(ib.anim, ib.frame))
            Unite(&box, AnimFrameBox(itemFrame, ib.mirror, ax, ay));
    }
}

void CCorpse::DrawClip(const Rect* clip)
{
    const int body = amount;
    if (!clip || body >= 1000 || DeathTable::FindCorpse(serial))
        return;
    const uint16_t forced = (statusFlags & 0x80) ? kGreyHue : 0;
    const bool ghostView = PlayerIsGhost();
    int ax, ay;
    corpseAnchor(*this, &ax, &ay);
    Rect c = *clip;
    // Unlike a mobile, a corpse of any body id is cut at its anchor row.
    if (!CBigMobComponent::drawingComponent)
        c.bottom = std::min(c.bottom, ay - DrawManager::viewOffsetY);
    const BodyFrame bf = ChooseCorpseFrame(body, direction);
    const AnimFrame f = GetAnimFrame(bf.anim, bf.frame);
    if (!f)
        return;
    // Grey for a ghost player comes first, then grey for a hidden corpse, then its own hue.
    DrawAnimFrame(bf.mirror, ghostView ? kGreyHue : forced ? forced : hue, ax, ay, c, f);
    if (body < 400)
        return;
    const uint8_t* order = LayerDrawOrder(direction);
    for (int k = 0; k < 24; ++k) {
        const int layer = order[k];
        if (layer == kNeverDrawnLayer || layer == kMountLayer)
            continue;
        const CDynamicObj* item = LayerItem(layer);
        const int anim = itemAnimation(item);
        if (anim < 400 || anim > 999)
            continue;
        const BodyFrame ib = ChooseCorpseFrame(anim, direction);
        if (const AnimFrame itemFrame = GetAnimFrame(ib.anim, ib.frame))
            DrawAnimFrame(ib.mirror, ghostView ? kGreyHue : itemHue(*item, forced), ax, ay, c, itemFrame);
    }
}

// ---------------------------------------------------------------- walk keys

void CPlayerMobile::PushWalkKey(uint32_t key)
{
    // A slot of 0 is free, so 0 cannot be stored as a key. With the slots full the new key is
    // dropped.
    for (uint32_t& k : walkKeys)
        if (k == 0) {
            k = key;
            return;
        }
}

void CPlayerMobile::SetWalkKey(uint32_t key, int i)
{
    if (i >= 0 && i < 5)
        walkKeys[i] = key;
}

uint32_t CPlayerMobile::PopWalkKey()
{
    // Takes the lowest filled slot and frees it; 0 tells the caller that no key is waiting.
    for (uint32_t& k : walkKeys)
        if (k != 0) {
            const uint32_t key = k;
            k = 0;
            return key;
        }
    return 0;
}

// ---------------------------------------------------------------- animation list

namespace {

bool stillAnimating(const CMobile* m) { return m->onAnimatingList; }

// One step of a running animation; false when it ended.
bool stepAnimation(CMobile& m)
{
    const int count = m.frameCount;
    const int frame = m.currentFrame;
    if (!m.reverse) {
        // With 5 frames and repeatCount 2, frames 0 to 4 run twice. Then a set repeatFlag turns
        // the animation round at frame 3, as frame 4 was just shown; without the flag it ends.
        if (frame < count - 1) {
            m.currentFrame = static_cast<uint16_t>(frame + 1);
        } else if (m.repeatCounter < m.repeatCount - 1) {
            ++m.repeatCounter;
            m.currentFrame = 0;
        } else if (m.repeatFlag) {
            m.repeatFlag = 0;
            m.reverse = 1;
            m.currentFrame = static_cast<uint16_t>(frame > 0 ? frame - 1 : 0);
        } else {
            return false;
        }
    } else {
        if (frame > 0 && frame <= count) {
            m.currentFrame = static_cast<uint16_t>(frame - 1);
        } else if (m.repeatCounter > 0) {
            // Going backwards undoes the repeats too, and since ChooseMobileFrame adds
            // repeatCounter to the action, the actions also run in reverse.
            --m.repeatCounter;
            m.currentFrame = static_cast<uint16_t>(count > 0 ? count - 1 : 0);
        } else if (m.repeatFlag) {
            // The flag stays: the forward pass turns back once more.
            m.reverse = 0;
            m.currentFrame = static_cast<uint16_t>(frame + 1);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

void RemoveAnimatingMobile(CMobile* m, bool keep)
{
    if (!m || !stillAnimating(m))
        return;
    const bool filed = m->inList != 0;
    if (filed)
        m->RemoveFromDrawList();
    m->ClearAnimation();
    if (filed)
        m->AddToDrawList();
    // Read before the sequence continues, because a new animation on m may overwrite the action
    // and m itself may be gone. The serial is copied for the same reason, and the reference tells
    // whether m still exists.
    const bool death = (m->action & 0x80) && !m->IsPlayer();
    const uint32_t serial = m->serial;
    const ObjRef<CMobile> self(m);
    CSequence::ContinueWaitingOn(m); // may start a new animation on m
    if (death && self.Get())
        CObjectManager::RemoveDeathRow(0, serial, keep); // may release m
}

void UpdateAnimatingObjects()
{
    // Taken first: an animation's end may release mobiles (a death's fall)
    // or start others (a sequence moving on).
    std::vector<ObjRef<CMobile>> list;
    for (CMobile* m : AnimatingMobiles())
        list.emplace_back(m);
    for (const ObjRef<CMobile>& ref : list) {
        CMobile* m = ref.Get();
        // An earlier entry of this pass may have released this mobile or ended its animation, so
        // both are checked again.
        if (!m || !stillAnimating(m))
            continue;
        // The old value is compared, so a frame lasts delay + 2 calls: with delay 0 the first call
        // only counts and the second one steps.
        const int old = m->delayCounter++;
        if (old <= m->delay)
            continue;
        m->delayCounter = 0;
        const bool filed = m->inList != 0;
        if (filed)
            m->RemoveFromDrawList();
        const bool more = stepAnimation(*m);
        // Filed again before the end is handled, because RemoveAnimatingMobile looks at inList and
        // does its own removal and filing.
        if (filed)
            m->AddToDrawList();
        if (!more)
            RemoveAnimatingMobile(m, false);
    }
    // Each frame shows for a count of these calls: the next one is due.
    if (!AnimatingMobiles().empty())
        FrameDemand::AskUpdate();
}
