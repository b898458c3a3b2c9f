/*
 * Turns effect requests into either a noted request or a stored sequence record. ShowEffect and
 * ShowHuedEffect go through Dispatch, which hands the request to CSequence::current while a
 * sequence records and otherwise notes it. The plain moving effects skip Dispatch and note theirs
 * directly. The noted state is one last request and a running count shared by every entry point.
 */
#include "render/effects.h"

#include "render/effectseq.h"


namespace {

EffectRequest g_last{};
int g_count = 0;

// Overwrites the previous request, so just the newest can be read back. The copy holds the mobile
// pointers, not the mobiles, and does not keep them alive.
void Note(const EffectRequest& r)
{
    g_last = r;
    ++g_count;
}

void Dispatch(const EffectRequest& r)
{
    if (r.kind < 0 || r.kind > 3)
        return;
    // Both conditions are needed: deleting the recorded sequence clears current but leaves
    // recording as it was, and effects are then shown directly. Replay comes back through here, so
    // recording must have ended before Play, or the effects would be stored again.
    if (CSequence::recording && CSequence::current) {
        // Kind 2: 0, kind 3: 1, kind 1: 2; kind 0: 3 loc-loc, 4 loc-mobile,
        // 5 mobile-loc, 6 mobile-mobile. Hued effects add 9.
        int type = r.kind == 2 ? 0 : r.kind == 3 ? 1 : r.kind == 1 ? 2 : r.source ? (r.target ? 6 : 5) : (r.target ? 4 : 3);
        // A hued effect from a mobile to a location is 5 + 9 = 14. Types 7 and 8 never arise here,
        // which leaves them free for the animation and sound records that PlayRecord tells apart.
        if (r.variant == 1)
            type += 9;
        CSequence::current->AddRecord(type, &r, sizeof r);
        return;
    }
    // Checked after the recording branch, so a request without its mobile is still recorded and is
    // dropped here when replayed.
    if ((r.kind == 1 || r.kind == 3) && !r.source)
        return;
    Note(r);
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

namespace {
// Each int is narrowed to one byte, so a speed of 256 would become 0. Duration, reverse and bounce
// stay 0.
EffectParams Moving(int speed, int fixedDirection, int explode)
{
    return EffectParams{static_cast<uint8_t>(speed), 0, 0, 0, static_cast<uint8_t>(fixedDirection),
                        static_cast<uint8_t>(explode)};
}
} // namespace

void ShowMovingEffectLocToLoc(int graphic, EffectLocation from, EffectLocation to, int speed, int fixedDirection,
                              int explode)
{
    Note(EffectRequest{2, 0, nullptr, nullptr, graphic, from, to, Moving(speed, fixedDirection, explode), 0, 0});
}

void ShowMovingEffectLocToObj(int graphic, EffectLocation from, CMobile* target, int speed, int fixedDirection,
                              int explode)
{
    Note(EffectRequest{3, 0, nullptr, target, graphic, from, {}, Moving(speed, fixedDirection, explode), 0, 0});
}

void ShowMovingEffectObjToLoc(int graphic, CMobile* source, EffectLocation to, int speed, int fixedDirection,
                              int explode)
{
    Note(EffectRequest{4, 0, source, nullptr, graphic, {}, to, Moving(speed, fixedDirection, explode), 0, 0});
}

void ShowMovingEffectObjToObj(int graphic, CMobile* source, CMobile* target, int speed, int fixedDirection,
                              int explode)
{
    Note(EffectRequest{5, 0, source, target, graphic, {}, {}, Moving(speed, fixedDirection, explode), 0, 0});
}

const EffectRequest& LastEffectRequest() { return g_last; }
int EffectRequestCount() { return g_count; }

CMissileGump::CMissileGump(int x_, int y_, int z_) : targetX(x_), targetY(y_), targetZ(z_)
{
    name = "missile gump";
}

CMissileGump::~CMissileGump() = default;

void CMissileGump::Update()
{
    // Starting from 6, five calls leave 1 and the sixth deletes the object. It must therefore come
    // from new, and a caller must not touch it after Update.
    if (--updatesLeft <= 0)
        delete this; // the gump destructor unlinks it
}

void ShiftAllEffects(int /*dx*/, int /*dy*/) {}
