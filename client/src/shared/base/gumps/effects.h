#pragma once
// Graphical effects from the server: missiles flying from a place or mobile
// to another, animations fixed at a place or on a mobile, explosions and
// lightning. Each effect is a "missile gump" that draws nothing in the gump
// layer and never takes the mouse; the gump manager's update moves and
// animates it, and it deletes itself when done. Its picture lives in the
// world as a CMissileDrawItem filed in the cell draw lists (drawn with
// render/rotate.h); an effect on a mobile has no draw item and is drawn with
// the mobile (render/mobdraw.cpp).
#include "gumps/gump.h"
#include "render/drawitem.h"
#include "world/objects.h"

#include <cstdint>

class CMobile;
class CSequence;
class CMissileGump;

struct EffectLocation {
    int x, y, z;
};

// The effect parameters in wire order.
struct EffectParams {
    uint8_t speed, duration, reverse, bounce, fixedDirection, explode;
};

// An effect's picture in the world: filed at its truncated world position.
class CMissileDrawItem : public CDrawItem {
public:
    CMissileDrawItem(CMissileGump* owner, double x, double y, double z);
    // Leaves the draw list; clears the owner's pointer when it is still its.
    ~CMissileDrawItem() override;

    void DrawClip(const Rect* clip) override;
    void ComputeBounds() override;
    bool IsEffect() const override { return true; }
    uint32_t GetTileFlags() const override { return 4; }

    // Truncates the world position into locX, locY, z and files the item again.
    void Refile();

    CMissileGump* owner = nullptr;
    double worldX = 0, worldY = 0, worldZ = 0;
    double stepX = 0, stepY = 0, stepZ = 0;
};

class CMissileGump : public CGump {
public:
    static constexpr int kLightningFrames = 6;
    static constexpr int kFirstLightningArt = 20000;
    static constexpr int kExplosionArt = 0x36B1;    // at a location
    static constexpr int kHitExplosionArt = 0x36CB; // on arrival at a mobile

    enum Kind : uint8_t { kMovingToLocation, kMovingToMobile, kFixedAtLocation, kFixedOnMobile, kLightning };

    // Every effect is made by these, which refuse one past the bounds on
    // the effects shown (bounds::kEffects) and on those on one mobile
    // (bounds::kEffectsOnMobile): null then, as without its mobile.
    // Moving effects; a null source or target mobile means its location.
    static CMissileGump* Moving(int graphic, CMobile* source, EffectLocation from, CMobile* target,
                                EffectLocation to, int speed, int fixedDirection, int explode);
    static CMissileGump* FixedAt(int graphic, EffectLocation at, int speed, int duration, int reverse, int bounce);
    // Appended to the end of the mobile's effect chain.
    static CMissileGump* FixedOn(int graphic, CMobile* carrier, int speed, int duration, int reverse, int bounce);
    static CMissileGump* LightningOn(CMobile* mobile);
    // Lightning at world location (x, y, z) (the weather's strikes).
    static CMissileGump* LightningAt(int x, int y, int z);

    ~CMissileGump() override;
    // Effects that exist.
    static int Count() { return live; }

    void Update() override;
    void Draw(const Rect&) override {}
    void SaveBackground(const Rect&) override {}
    bool HitTest(int, int) override { return false; }
    int IsColorKeyed() override { return 1; }
    int IsMissileGump() override { return 1; }

    // The item art (or gump art) of the frame shown, and its size.
    int ShownArt() const { return currentArt; }
    void ArtSize(int* w, int* h) const;

    Kind kind = kFixedAtLocation;
    int16_t targetX = 0, targetY = 0, targetZ = 0;
    ObjRef<CMobile> target; // flown to, or carrying the effect
    CMissileDrawItem* drawItem = nullptr;
    int32_t targetAnchorX = 0, targetAnchorY = 0;
    double stepX = 0, stepY = 0;
    double anchorX = 0, anchorY = 0;
    uint8_t angle = 0;
    uint8_t updatesLeft = 0;
    uint8_t frameDelay = 0, frameCounter = 0;
    uint8_t speed = 0;
    uint16_t graphic = 0, firstArt = 0, lastArt = 0, currentArt = 0;
    int32_t explode = 0, autoDirection = 0, fixed = 0, reverse = 0, bounce = 0, animated = 0, gumpArt = 0;
    CMissileGump* nextOnMobile = nullptr;
    CSequence* sequence = nullptr;
    int32_t hue = 0, renderMode = 0;

private:
    CMissileGump();
    CMissileGump(int x, int y, int z);
    // Whether one more effect may be made (the bound on all effects).
    static bool Admit();
    static int live;
    void SetUpArt(int g, bool fixedDirectionMoving);
    void SetAnchor(double x, double y);
    void AimAt(CMobile* mobile);
    void Animate();
    void Explode(int art, int z, int duration);
};

// kind: 0 moving, 1 lightning on a mobile, 2 fixed at a location, 3 fixed on
// a mobile; others ignored. source and target may be null (no mobile).
// While a sequence records they are recorded instead of shown.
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

// The last effect request the dispatchers took (parsing checks), its
// mobiles found again: null once they went.
// variant: 0 ShowEffect, 1 ShowHuedEffect, 2 loc-to-loc, 3 loc-to-obj,
// 4 obj-to-loc, 5 obj-to-obj.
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
EffectRequest LastEffectRequest();
int EffectRequestCount();

// Shows an effect request as ShowEffect / ShowHuedEffect would outside a
// recording; the effect made (null when none) belongs to the gump list.
CMissileGump* ShowEffectRequest(const EffectRequest& r);

// Moves every effect of the top-level gump list by (dx, dy) view pixels
// after the view scrolled.
void ShiftAllEffects(int dx, int dy);
// Deletes every effect of the top-level gump list (the map centre jumped).
void DeleteAllEffects();
// A mobile is going away: effects on it and flights to it lose it (and end
// at their next update); an animation record waiting for it moves on.
void ForgetEffectMobile(CMobile* mobile);
