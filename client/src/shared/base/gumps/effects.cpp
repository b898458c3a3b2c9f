/*
 * Shows short-lived world effects: flights, lightning, and art fixed at a place or on a mobile. A
 * request is either recorded into the current sequence or noted and turned into a gump by one of
 * the factories, which ask Admit for room first. The gump keeps the screen anchor and picture,
 * while its draw item keeps the world cell that files it in the draw list; an effect on a mobile
 * has no draw item and hangs on the mobile's own list instead. Update moves, animates and finally
 * deletes the gump, and the destructor then lets a waiting sequence go on.
 */
#include "gumps/effects.h"

#include "core/bounds.h"
#include "core/framedemand.h"
#include "gumps/gumpindex.h"
#include "gumps/gumpmgr.h"
#include "render/drawmgr.h"
#include "gumps/effectseq.h"
#include "render/gumpart.h"
#include "core/huenumber.h"
#include "render/rle.h"
#include "render/rotate.h"
#include "world/animdata.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/tiledata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

BoundTally g_effectsTally("CMissileGump::Admit", "effects", BoundTally::Past::Refused);
BoundTally g_onMobileTally("CMissileGump::FixedOn", "effects on one mobile", BoundTally::Past::Refused);

// The last request noted; its mobiles are kept beside it as checked handles.
EffectRequest g_last{};
ObjRef<CMobile> g_lastSource, g_lastTarget;
int g_count = 0;

// Anchor (view coordinates) of a location: the bottom corner of its
// diamond, or the top corner for lightning.
void LocationAnchor(int x, int y, int z, bool lightning, int* ax, int* ay)
{
    *ax = (x - y + 6144) * 22 - DrawManager::viewOffsetX;
    *ay = (x + y) * 22 - 4 * z - DrawManager::viewOffsetY + (lightning ? 0 : 43);
}

// Anchor of a mobile: the centre of its box.
void MobileAnchorPoint(const CMobile* m, int* ax, int* ay)
{
    *ax = ((m->box.left + m->box.right) >> 1) - DrawManager::viewOffsetX;
    *ay = ((m->box.top + m->box.bottom) >> 1) - DrawManager::viewOffsetY;
}

// The cell a world coordinate falls in, as the 16-bit cells of the draw list
// hold it: through a 32-bit integer, so that a coordinate past the 16-bit
// range (a location from a packet) wraps as an integer does instead of
// overflowing the conversion.
int16_t Cell(double v)
{
    // The clamp keeps the first conversion defined and the second drops the high bits, so 40000
    // becomes -25536.
    return static_cast<int16_t>(static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)));
}

// Pixels a flight to a mobile moves per update: (speed + 3) * 2, kept in 8
// bits. Speeds 125 and 253 wrap to 0, which would neither move nor ever
// arrive: they take the slowest pace the field holds, 2.
uint8_t FlightPace(int speed)
{
    // Speed 7 gives 20 pixels per update, while speed 130 gives 266, which wraps to 10.
    const auto pace = static_cast<uint8_t>((speed + 3) * 2);
    return pace ? pace : uint8_t{2};
}

} // namespace

// ---------------------------------------------------------------- draw item

CMissileDrawItem::CMissileDrawItem(CMissileGump* o, double x, double y, double zz)
    : owner(o), worldX(x), worldY(y), worldZ(zz)
{
    SetLocation(Cell(x), Cell(y), Cell(zz));
}

// The gump and its item point at each other, so whichever goes first must clear the other's
// pointer. A gump that loses its item this way deletes itself on its next Update.
CMissileDrawItem::~CMissileDrawItem()
{
    if (inList)
        RemoveFromDrawList();
    if (owner && owner->drawItem == this)
        owner->drawItem = nullptr;
}

// Moves the item to the cell of its current world position. It leaves the list while it still
// holds the old cell, and only then takes the new one and is filed again.
void CMissileDrawItem::Refile()
{
    if (inList)
        RemoveFromDrawList();
    SetLocation(Cell(worldX), Cell(worldY), Cell(worldZ));
    AddToDrawList();
}

// The owner's x and y are the bottom centre of the picture in view coordinates. Art of 44 by 60
// anchored at (100, 200) gives left 78, top 140, right 122 and bottom 200 before any rotation.
void CMissileDrawItem::ComputeBounds()
{
    int w = 0, h = 0;
    const int ax = owner ? owner->x : 0, ay = owner ? owner->y : 0;
    if (owner)
        owner->ArtSize(&w, &h);
    Rect b{ax - (w >> 1), ay - h, ax - (w >> 1) + w, ay};
    // Missing art has no width, so there is nothing to turn and the box stays a point at the
    // anchor.
    if (owner && owner->angle && w > 0)
        RotateBox(owner->angle, &b);
    // The anchor is relative to the view but the box is not, so the view offset is added here and
    // taken off again in DrawClip.
    b.left += DrawManager::viewOffsetX;
    b.right += DrawManager::viewOffsetX;
    b.top += DrawManager::viewOffsetY;
    b.bottom += DrawManager::viewOffsetY;
    box = b;
}

void CMissileDrawItem::DrawClip(const Rect* clip)
{
    if (!owner || !clip)
        return;
    int w = 0, h = 0;
    owner->ArtSize(&w, &h);
    if (w <= 0 || h <= 0)
        return;
    const int ax = owner->x, ay = owner->y;
    // These shifts turn the box into coordinates that start at the unrotated picture's top left
    // corner. Without rotation local is exactly 0, 0, w, h; a rotated box can start below zero or
    // reach past the picture.
    const int sx = (w >> 1) - DrawManager::viewOffsetX - ax, sy = h - DrawManager::viewOffsetY - ay;
    const Rect local{box.left + sx, box.top + sy, box.right + sx, box.bottom + sy};
    const int x = box.left - DrawManager::viewOffsetX, y = box.top - DrawManager::viewOffsetY;
    // Gump art is drawn here without looking at hue, render mode or angle, and its number must not
    // reach GetArt, which counts from the item art.
    if (owner->gumpArt) {
        DrawGumpClipped(SpanCopyTransparent, owner->currentArt, *clip, x, y, GetDrawTarget());
        return;
    }
    const SkipArtImage image = GetArt(owner->currentArt + kFirstItemArt);
    if (!image)
        return;
    const int mode = owner->renderMode;
    if (owner->angle) {
        const bool plain = IsPlainRenderMode(mode);
        // The blending drawers below take no mode of their own, so the table for it has to be
        // selected before they run.
        if (!plain)
            SelectBlendTable(mode);
        const int entry = hues::EntryOf(static_cast<uint32_t>(owner->hue));
        if (owner->hue)
            plain ? DrawRotatedHued(&image, local, x, y, owner->angle, *clip, entry)
                  : DrawRotatedHuedBlend(&image, local, x, y, owner->angle, *clip, entry);
        else
            plain ? DrawRotated(&image, local, x, y, owner->angle, *clip)
                  : DrawRotatedBlend(&image, local, x, y, owner->angle, *clip);
        return;
    }
    // Unrotated art needs only one blitter, since the span chosen from hue and mode covers the
    // plain, hued and blended cases.
    SkipBlitClipped(SelectEffectSpan(owner->hue, mode), &image, *clip, x, y);
}

// ---------------------------------------------------------------- gump

int CMissileGump::live = 0;

// Each factory calls this before constructing, because the constructor counts the effect in live
// without checking the bound. A refusal means that no gump is made and the factory returns null.
bool CMissileGump::Admit()
{
    if (live >= bounds::kEffects) {
        g_effectsTally.Crossed(bounds::kEffects);
        return false;
    }
    g_effectsTally.Held();
    return true;
}

CMissileGump::CMissileGump()
{
    name = "missile gump";
    ++live;
}

CMissileGump::CMissileGump(int lx, int ly, int lz) : CMissileGump()
{
    kind = kLightning;
    targetX = static_cast<int16_t>(lx);
    targetY = static_cast<int16_t>(ly);
    targetZ = static_cast<int16_t>(lz);
    gumpArt = 1;
    fixed = 1;
    // The bolt has ten pictures. It starts on a random one, and the frame delay of 1 makes Animate
    // draw lots again on every update.
    firstArt = kFirstLightningArt;
    lastArt = kFirstLightningArt + 9;
    currentArt = static_cast<uint16_t>(kFirstLightningArt + GetRandom(10));
    updatesLeft = kLightningFrames;
    frameDelay = 1;
    int ax, ay;
    LocationAnchor(lx, ly, lz, true, &ax, &ay);
    SetAnchor(ax, ay);
    drawItem = new CMissileDrawItem(this, lx, ly, lz);
    drawItem->AddToDrawList();
}

// Only the mobile's position at this moment is used; the bolt is not tied to the mobile and does
// not follow it.
CMissileGump* CMissileGump::LightningOn(CMobile* m)
{
    if (!m)
        return nullptr;
    return LightningAt(m->locX, m->locY, m->z);
}

CMissileGump* CMissileGump::LightningAt(int lx, int ly, int lz)
{
    return Admit() ? new CMissileGump(lx, ly, lz) : nullptr;
}

CMissileGump::~CMissileGump()
{
    if (drawItem) {
        // Both links are cut before the delete, so that the item's destructor does not reach back
        // into this half-destroyed gump.
        CMissileDrawItem* item = drawItem;
        drawItem = nullptr;
        item->owner = nullptr;
        delete item;
    }
    // Only an effect fixed on a mobile is in that mobile's list; a flight merely refers to its
    // target. The carrier is read before the reference is reset, as it could not be found
    // afterwards.
    CMobile* carrier = kind == kFixedOnMobile ? target.Get() : nullptr;
    target.Reset();
    if (carrier) {
        // Walking the links rather than the effects lets the first entry be removed in the same
        // way as a later one.
        for (CMissileGump** link = &carrier->effects; *link; link = &(*link)->nextOnMobile)
            if (*link == this) {
                *link = nextOnMobile;
                break;
            }
        if (carrier->inList)
            carrier->AddToDrawList(); // re-filed without the effect
    }
    // The count drops before the sequence continues, so that the effect it may start next can take
    // the place this one gives up.
    --live;
    if (CSequence* s = sequence) {
        sequence = nullptr;
        s->PlayNext();
    }
}

// Leaves both sizes at zero when the item art is missing; DrawClip takes that as nothing to draw.
void CMissileGump::ArtSize(int* w, int* h) const
{
    *w = *h = 0;
    if (gumpArt) {
        GetGumpSize(currentArt, w, h);
        return;
    }
    const SkipArtImage image = GetArt(currentArt + kFirstItemArt);
    if (image) {
        *w = image.width;
        *h = image.height;
    }
}

void CMissileGump::SetAnchor(double ax, double ay)
{
    // The exact position is kept beside the whole-pixel one because steps are fractions. A step of
    // 0.4 added to x alone would be cut off each time and the flight would stand still.
    anchorX = ax;
    anchorY = ay;
    x = static_cast<int>(ax);
    y = static_cast<int>(ay);
}

// Chooses between two ways of animating. With animation data, lastArt is an index into the frame
// table; without it, firstArt to lastArt is a range of art numbers that Animate steps through.
void CMissileGump::SetUpArt(int g, bool fixedDirectionMoving)
{
    graphic = static_cast<uint16_t>(g);
    const AnimDataEntry& entry = animCrap::Entry(g);
    frameCounter = 0;
    if (entry.frameCount > 0) {
        animated = 1;
        lastArt = 0; // the frame index
        currentArt = static_cast<uint16_t>(g + entry.frames[0]);
        frameDelay = entry.startDelay;
        firstArt = static_cast<uint16_t>(g);
        return;
    }
    firstArt = currentArt = static_cast<uint16_t>(g);
    const int quality = TileData::Item(g).quality;
    // The tile's quality serves as the number of pictures: graphic 100 with quality 5 runs from
    // 100 to 104. A flight of fixed direction keeps to its one picture.
    lastArt = fixedDirectionMoving ? static_cast<uint16_t>(g) : static_cast<uint16_t>(g + quality - 1);
}

// A flight to a mobile is steered by AimAt and ends on arrival, whereas one to a location gets its
// steps and its number of updates here, once. The caller still has to hand the result to AddGump.
CMissileGump* CMissileGump::Moving(int g, CMobile* source, EffectLocation from, CMobile* to, EffectLocation at,
                                   int spd, int fixedDirection, int expl)
{
    if (!Admit())
        return nullptr;
    auto* e = new CMissileGump();
    e->kind = to ? kMovingToMobile : kMovingToLocation;
    e->explode = expl != 0;
    e->autoDirection = !fixedDirection;
    e->SetUpArt(g, fixedDirection != 0);
    if (!e->animated)
        e->frameDelay = 1;
    // The start: anchor and cell.
    int ax, ay;
    double cx, cy, cz;
    if (source) {
        MobileAnchorPoint(source, &ax, &ay);
        cx = source->locX;
        cy = source->locY;
        cz = source->z;
    } else {
        LocationAnchor(from.x, from.y, from.z, false, &ax, &ay);
        cx = from.x;
        cy = from.y;
        cz = from.z;
    }
    e->SetAnchor(ax, ay);
    e->drawItem = new CMissileDrawItem(e, cx, cy, cz);
    CMissileDrawItem& item = *e->drawItem;
    if (to) {
        // The pace has to be set before AimAt, which multiplies the direction by it.
        e->speed = FlightPace(spd);
        e->target = to;
        e->AimAt(to);
    } else {
        int tx, ty;
        LocationAnchor(at.x, at.y, at.z, false, &tx, &ty);
        e->targetX = static_cast<int16_t>(at.x);
        e->targetY = static_cast<int16_t>(at.y);
        e->targetZ = static_cast<int16_t>(at.z);
        e->targetAnchorX = tx;
        e->targetAnchorY = ty;
        const double dx = tx - e->anchorX, dy = ty - e->anchorY;
        // Speed 5 covers 20 pixels per update, so 205 pixels give n = 10 and each step is a tenth
        // of the way. A distance shorter than one step gives 0, where dividing must be avoided.
        const int n = static_cast<int>(std::floor(std::sqrt(dx * dx + dy * dy))) / (2 * (spd & 255) + 10);
        if (n > 0) {
            e->stepX = dx / n;
            e->stepY = dy / n;
            item.stepX = (at.x - cx) / n;
            item.stepY = (at.y - cy) / n;
            item.stepZ = (at.z - cz) / n;
        }
        // The extra update keeps the flight on its target for one update before it is deleted;
        // with n at 0 it ends on its first update.
        e->updatesLeft = static_cast<uint8_t>(n + 1);
        e->speed = FlightPace(spd);
    }
    // The direction is read from the steps, so this must follow both branches above. Subtracting
    // 128 turns it by half of the 256-unit circle, and the cast wraps the result into one byte.
    if (e->autoDirection)
        e->angle = static_cast<uint8_t>(RadiansToAngle256(static_cast<float>(std::atan2(e->stepY, e->stepX))) - 128);
    item.AddToDrawList();
    return e;
}

// Aims a flight at the mobile's current cell and anchor: the step towards
// its anchor at the flight's pace, the world step so that the draw item
// reaches the mobile's cell when the anchor does.
void CMissileGump::AimAt(CMobile* m)
{
    // Update compares the mobile with these three values to learn that it has moved and that the
    // flight must be aimed again.
    targetX = m->locX;
    targetY = m->locY;
    targetZ = m->z;
    int tx, ty;
    MobileAnchorPoint(m, &tx, &ty);
    targetAnchorX = tx;
    targetAnchorY = ty;
    const double dx = tx - anchorX, dy = ty - anchorY;
    const double len = std::sqrt(dx * dx + dy * dy);
    stepX = stepY = 0;
    // For 60 across, 80 down and a pace of 20 the length is 100 and the step is 12 by 16. A flight
    // already on its target has no direction, and dividing by the length would fail.
    if (len > 0) {
        stepX = dx / len * speed;
        stepY = dy / len * speed;
    }
    if (!drawItem)
        return;
    CMissileDrawItem& item = *drawItem;
    // Cells left per pixel of screen motion, measured on the longer axis so
    // that a flight straight up or down still moves its draw item.
    double scale = 0;
    // With the step of 12 by 16 towards 60 by 80 the scale is 16 / 80 = 0.2, so the draw item
    // covers a fifth of its remaining cells per update.
    if (std::fabs(dx) >= std::fabs(dy) && dx != 0)
        scale = stepX / dx;
    else if (dy != 0)
        scale = stepY / dy;
    item.stepX = (targetX - item.worldX) * scale;
    item.stepY = (targetY - item.worldY) * scale;
    item.stepZ = (targetZ - item.worldZ) * scale;
}

CMissileGump* CMissileGump::FixedAt(int g, EffectLocation at, int spd, int duration, int rev, int bnc)
{
    if (!Admit())
        return nullptr;
    auto* e = new CMissileGump();
    e->kind = kFixedAtLocation;
    e->fixed = 1;
    e->SetUpArt(g, false);
    // Higher speed means a shorter wait between pictures: speed 10 changes the picture on every
    // update, speed 1 on every tenth. Art with animation data keeps its own delays.
    if (!e->animated)
        e->frameDelay = static_cast<uint8_t>(11 - spd);
    e->updatesLeft = static_cast<uint8_t>(duration);
    e->reverse = rev != 0;
    e->bounce = bnc != 0;
    int ax, ay;
    LocationAnchor(at.x, at.y, at.z, false, &ax, &ay);
    e->SetAnchor(ax, ay);
    e->drawItem = new CMissileDrawItem(e, at.x, at.y, at.z);
    e->drawItem->AddToDrawList();
    return e;
}

// The effect gets no draw item, since it is shown through its carrier. The per-mobile bound is
// checked before the total one, and either refusal leaves the carrier's list untouched.
CMissileGump* CMissileGump::FixedOn(int g, CMobile* carrier, int spd, int duration, int rev, int bnc)
{
    if (!carrier)
        return nullptr;
    CMissileGump** link = &carrier->effects;
    int on = 0;
    // The loop counts the effects and also leaves link at the empty end of the list, where the new
    // effect is hung so that older ones stay ahead of it.
    for (; *link; link = &(*link)->nextOnMobile)
        ++on;
    if (on >= bounds::kEffectsOnMobile) {
        g_onMobileTally.Crossed(bounds::kEffectsOnMobile);
        return nullptr;
    }
    if (!Admit())
        return nullptr;
    g_onMobileTally.Held();
    auto* e = new CMissileGump();
    e->kind = kFixedOnMobile;
    e->fixed = 1;
    e->SetUpArt(g, false);
    if (!e->animated)
        e->frameDelay = static_cast<uint8_t>(11 - spd);
    e->updatesLeft = static_cast<uint8_t>(duration);
    e->reverse = rev != 0;
    e->bounce = bnc != 0;
    e->target = carrier;
    *link = e;
    // A carrier already in the draw list is filed again, now with the effect on it.
    if (carrier->inList)
        carrier->AddToDrawList();
    return e;
}

// Leaves a fixed effect at the flight's last known target cell, in the flight's hue and render
// mode. When there is no room for another effect, the flight simply ends without it.
void CMissileGump::Explode(int art, int z, int duration)
{
    CMissileGump* boom = FixedAt(art, EffectLocation{targetX, targetY, z}, 10, duration, 0, 0);
    if (!boom)
        return;
    boom->hue = hue;
    boom->renderMode = renderMode;
    boom->AddGump(nullptr);
}

void CMissileGump::Animate()
{
    // Nothing changes until frameDelay updates have passed; the counter then starts again.
    if (++frameCounter != frameDelay)
        return;
    frameCounter = 0;
    // Animation data supplies its own order of frames, so reverse and bounce have no effect here.
    // The start delay from SetUpArt holds only for the first picture, after which the interval
    // applies. The count is kept from 1 to 64, which rules out a division by zero.
    if (animated) {
        const AnimDataEntry& entry = animCrap::Entry(graphic);
        const int count = entry.frameCount > 0 ? std::min<int>(entry.frameCount, 64) : 1;
        lastArt = static_cast<uint16_t>((lastArt + 1) % count);
        frameDelay = entry.interval;
        currentArt = static_cast<uint16_t>(graphic + entry.frames[lastArt]);
        return;
    }
    if (gumpArt) {
        currentArt = static_cast<uint16_t>(firstArt + GetRandom(lastArt - firstArt + 1));
        return;
    }
    if (reverse) {
        if (currentArt <= firstArt) {
            // With bounce the range 100 to 102 plays 100, 101, 102, 101, 100, 101, so an end
            // picture is not shown twice running. The min and max keep a range of one picture on
            // that picture.
            if (bounce) {
                reverse = 0;
                currentArt = static_cast<uint16_t>(std::min<int>(firstArt + 1, lastArt));
            } else {
                // Reverse play wraps to the far end. As currentArt starts on firstArt, the range
                // 100 to 102 shows 100, 102, 101, 100.
                currentArt = lastArt;
            }
        } else {
            --currentArt;
        }
    } else {
        if (currentArt >= lastArt) {
            if (bounce) {
                reverse = 1;
                currentArt = static_cast<uint16_t>(std::max<int>(lastArt - 1, firstArt));
            } else {
                currentArt = firstArt;
            }
        } else {
            ++currentArt;
        }
    }
}

// Runs one update of the effect. It may delete the gump, so each such branch returns at once and a
// caller must not touch the effect afterwards.
void CMissileGump::Update()
{
    CMobile* const mobile = target.Get();
    // An effect on a mobile lives as long as its carrier can be found, the other kinds as long as
    // they have a draw item. The code below relies on this when it uses drawItem for flights.
    if ((!drawItem && kind != kFixedOnMobile) || (kind == kFixedOnMobile && !mobile)) {
        delete this;
        return;
    }
    FrameDemand::AskUpdate(); // it moves or counts down each update
    if (kind == kMovingToLocation) {
        SetAnchor(anchorX + stepX, anchorY + stepY);
        // The number of updates was fixed at the start, so arrival is a matter of counting and not
        // of measuring the distance.
        if (--updatesLeft == 0) {
            if (explode)
                Explode(kExplosionArt, targetZ, 13);
            delete this;
            return;
        }
    } else if (kind == kMovingToMobile) {
        if (!mobile) { // the mobile went away
            delete this;
            return;
        }
        // Aiming again starts from the present anchor, so the flight bends towards a moving target
        // instead of starting over. The angle follows only when the picture is meant to point
        // along the flight.
        if (mobile->locX != targetX || mobile->locY != targetY || mobile->z != targetZ) {
            AimAt(mobile);
            if (autoDirection)
                angle = static_cast<uint8_t>(RadiansToAngle256(static_cast<float>(std::atan2(stepY, stepX))) - 128);
        }
        // Arrival is tested before the step, so a flight set down on its target below stays there
        // until the next update ends it.
        if (std::abs(targetAnchorX - x) <= 24 && std::abs(targetAnchorY - y) <= 24) {
            if (explode)
                Explode(kHitExplosionArt, targetZ + 1, 9);
            delete this;
            return;
        }
        // A pace above 24 pixels could jump over the square of arrival and
        // fly on for ever: a step that would pass the target stops on it.
        const double restX = targetAnchorX - anchorX, restY = targetAnchorY - anchorY;
        // Squared lengths are enough for the comparison: with 50 pixels left and a step of 60,
        // 2500 is below 3600 and the anchor is put on the target.
        if (restX * restX + restY * restY <= stepX * stepX + stepY * stepY)
            SetAnchor(targetAnchorX, targetAnchorY);
        else
            SetAnchor(anchorX + stepX, anchorY + stepY);
    }
    // Remembered so that a fixed effect is filed again only when Animate has really changed its
    // picture.
    const uint16_t shown = currentArt;
    Animate();
    // A flight changes its cell even when its picture stays the same, so it is filed again on
    // every update. It returns here because updatesLeft must not be counted down a second time.
    if (!fixed) {
        CMissileDrawItem& item = *drawItem;
        item.worldX += item.stepX;
        item.worldY += item.stepY;
        item.worldZ += item.stepZ;
        item.Refile();
        return;
    }
    if (--updatesLeft == 0) {
        delete this;
        return;
    }
    if (currentArt == shown)
        return;
    // Without a draw item of its own, the effect has its carrier filed again to show the new
    // picture.
    if (drawItem)
        drawItem->Refile();
    else if (mobile && mobile->inList)
        mobile->AddToDrawList();
}

// ---------------------------------------------------------------- dispatch

CMissileGump* ShowEffectRequest(const EffectRequest& r)
{
    const EffectParams& p = r.params;
    CMissileGump* e = nullptr;
    switch (r.kind) {
    case 0:
        e = CMissileGump::Moving(r.graphic, r.source, r.from, r.target, r.to, p.speed, p.fixedDirection, p.explode);
        break;
    case 1: e = CMissileGump::LightningOn(r.source); break;
    case 2: e = CMissileGump::FixedAt(r.graphic, r.from, p.speed, p.duration, p.reverse, p.bounce); break;
    case 3: e = CMissileGump::FixedOn(r.graphic, r.source, p.speed, p.duration, p.reverse, p.bounce); break;
    default: return nullptr;
    }
    if (!e)
        return nullptr;
    // Only variant 1 carries a hue and render mode; the other entry points pass zeros that are not
    // applied.
    if (r.variant == 1) {
        e->hue = r.hue;
        e->renderMode = r.renderMode;
    }
    e->AddGump(nullptr);
    return e;
}

namespace {

void Note(const EffectRequest& r)
{
    g_last = r;
    // The plain pointers are dropped because the mobiles may be deleted while this record is kept;
    // LastEffectRequest fills them in again from the handles.
    g_last.source = g_last.target = nullptr;
    g_lastSource = r.source;
    g_lastTarget = r.target;
    ++g_count;
}

void Dispatch(const EffectRequest& r)
{
    if (r.kind < 0 || r.kind > 3)
        return;
    // While a sequence is being recorded the request is only stored. It is neither shown nor
    // counted, and it is stored before the check for a missing source below.
    if (CSequence::recording && CSequence::current) {
        CSequence::current->AddEffectRecord(r);
        return;
    }
    if ((r.kind == 1 || r.kind == 3) && !r.source)
        return;
    Note(r);
    ShowEffectRequest(r);
}

EffectParams MovingParams(int speed, int fixedDirection, int explode)
{
    // The zeros fill the fields that a flight does not read.
    return EffectParams{static_cast<uint8_t>(speed), 0, 0, 0, static_cast<uint8_t>(fixedDirection),
                        static_cast<uint8_t>(explode)};
}

// Unlike Dispatch, this does not look at recording, so these flights are shown at once even while
// a sequence is being recorded.
void ShowMoving(const EffectRequest& r)
{
    Note(r);
    ShowEffectRequest(r);
}

} // namespace

void ShowEffect(int kind, CMobile* source, CMobile* target, int graphic, EffectLocation from, EffectLocation to,
                EffectParams params)
{
    Dispatch(EffectRequest{0, kind, source, target, graphic, from, to, params, 0, 0});
}

void ShowHuedEffect(int kind, CMobile* source, CMobile* target, int graphic, EffectLocation from, EffectLocation to,
                    EffectParams params, int32_t hue, int32_t renderMode)
{
    Dispatch(EffectRequest{1, kind, source, target, graphic, from, to, params, hue, renderMode});
}

// The first number, 2 to 5 in these four functions, tells in the noted request which of them was
// called; all of them show a kind 0 flight.
void ShowMovingEffectLocToLoc(int graphic, EffectLocation from, EffectLocation to, int speed, int fixedDirection,
                              int explode)
{
    ShowMoving(EffectRequest{2, 0, nullptr, nullptr, graphic, from, to, MovingParams(speed, fixedDirection, explode),
                             0, 0});
}

// The end location stays empty because a flight to a mobile takes its aim from the mobile itself.
void ShowMovingEffectLocToObj(int graphic, EffectLocation from, CMobile* target, int speed, int fixedDirection,
                              int explode)
{
    ShowMoving(EffectRequest{3, 0, nullptr, target, graphic, from, {}, MovingParams(speed, fixedDirection, explode),
                             0, 0});
}

void ShowMovingEffectObjToLoc(int graphic, CMobile* source, EffectLocation to, int speed, int fixedDirection,
                              int explode)
{
    ShowMoving(EffectRequest{4, 0, source, nullptr, graphic, {}, to, MovingParams(speed, fixedDirection, explode),
                             0, 0});
}

// Both locations stay empty, since start and aim are read from the two mobiles.
void ShowMovingEffectObjToObj(int graphic, CMobile* source, CMobile* target, int speed, int fixedDirection,
                              int explode)
{
    ShowMoving(EffectRequest{5, 0, source, target, graphic, {}, {}, MovingParams(speed, fixedDirection, explode),
                             0, 0});
}

// A mobile that has gone since the request comes back as null instead of as a stale pointer.
EffectRequest LastEffectRequest()
{
    EffectRequest r = g_last;
    r.source = g_lastSource.Get();
    r.target = g_lastTarget.Get();
    return r;
}
// Counts the requests noted, including those for which no effect could be made.
int EffectRequestCount() { return g_count; }

// ---------------------------------------------------------------- all effects

void ShiftAllEffects(int dx, int dy)
{
    // The anchor and the target anchor move together, so the distance left and the steps of a
    // flight stay right and need no new aim. The exact anchor must move with x and y, or the next
    // step would undo the shift.
    for (CGump* g : GumpIndex::OpenOfKind(GumpIndex::kEffects)) {
        auto* e = static_cast<CMissileGump*>(g);
        e->x += dx;
        e->y += dy;
        e->anchorX += dx;
        e->anchorY += dy;
        e->targetAnchorX += dx;
        e->targetAnchorY += dy;
    }
}

void DeleteAllEffects()
{
    // Collected first: the manager's own walking pointers may be in use by
    // a loop that led here, and a deletion may continue a sequence.
    DeleteEach(GumpIndex::OpenOfKind(GumpIndex::kEffects));
}

void ForgetEffectMobile(CMobile* m)
{
    if (!m)
        return;
    // Flights to it find it gone through their checked references.
    while (CMissileGump* e = m->effects) {
        // Each effect is taken off the list and loses its target, so its next Update deletes it
        // and its destructor finds no carrier to reach into.
        m->effects = e->nextOnMobile;
        e->nextOnMobile = nullptr;
        e->target.Reset();
    }
    CSequence::ContinueWaitingOn(m); // the caller has unlisted the mobile
}
