#pragma once
// Graphical effects from the server: missiles, lightning and animations fixed
// at a place or on a mobile. Stand-in until effects are drawn: the lightning
// at a location is a "missile gump" that lives for its six frames and ends,
// filing no draw item; the other effects show nothing, each request is noted
// (the last one and a count), and while an effect sequence records,
// ShowEffect and ShowHuedEffect store it instead.
#include "gumps/gump.h"

#include <cstdint>

class CMobile;

class CMissileGump : public CGump {
public:
    static constexpr int kLightningFrames = 6;

    // Lightning at world location (x, y, z).
    CMissileGump(int x, int y, int z);
    ~CMissileGump() override;
    void Update() override;
    void Draw(const Rect&) override {}
    bool HitTest(int, int) override { return false; }
    int IsMissileGump() override { return 1; }

    int targetX = 0, targetY = 0, targetZ = 0;
    int updatesLeft = kLightningFrames;
};

struct EffectLocation {
    int x, y, z;
};

// The effect parameters in wire order.
struct EffectParams {
    uint8_t speed, duration, reverse, bounce, fixedDirection, explode;
};

// kind: 0 moving, 1 lightning on a mobile, 2 fixed at a location, 3 fixed on
// a mobile; others ignored. source and target may be null (no mobile).
void ShowEffect(int kind, CMobile* source, CMobile* target, int graphic, EffectLocation from, EffectLocation to,
                EffectParams params);
void ShowHuedEffect(int kind, CMobile* source, CMobile* target, int graphic, EffectLocation from, EffectLocation to,
                    EffectParams params, int32_t hue, int32_t renderMode);

// Plain moving effects; they never record.
void ShowMovingEffectLocToLoc(int graphic, EffectLocation from, EffectLocation to, int speed, int fixedDirection,
                              int explode);
void ShowMovingEffectLocToObj(int graphic, EffectLocation from, CMobile* target, int speed, int fixedDirection,
                              int explode);
void ShowMovingEffectObjToLoc(int graphic, CMobile* source, EffectLocation to, int speed, int fixedDirection,
                              int explode);
void ShowMovingEffectObjToObj(int graphic, CMobile* source, CMobile* target, int speed, int fixedDirection,
                              int explode);

// The last effect shown (tests). variant: 0 ShowEffect, 1 ShowHuedEffect,
// 2 loc-to-loc, 3 loc-to-obj, 4 obj-to-loc, 5 obj-to-obj.
struct EffectRequest {
    int variant;
    int kind;
    CMobile* source;
    CMobile* target;
    int graphic;
    EffectLocation from, to;
    EffectParams params;
    int32_t hue, renderMode;
};
const EffectRequest& LastEffectRequest();
int EffectRequestCount();

// Moves every missile effect by (dx, dy) view pixels after the view
// scrolled. The stand-in lightning is placed by world location, so nothing
// moves yet.
void ShiftAllEffects(int dx, int dy);
