#pragma once
// Mobile and corpse drawing: which animation and frame a body and its worn
// items show, the boxes, the shadow, mount, body and layer drawing with the
// forced hues, and the list of mobiles with a running animation.
// CMobile/CCorpse ComputeBounds and DrawClip are declared in world/objects.h.
#include "render/surface.h"

#include <cstdint>

class CMobile;
class CObj;
class CDynamicObj;

// What the mobile drawing reads from other parts of the client; a null seam
// means "none".
struct MobileSeams {
    static bool (*targetCursorUp)();
    // The current combatant's serial (0 for none).
    static uint32_t (*combatant)();
    // Whether the serial is in the current connection's highlight set.
    static bool (*inHighlightSet)(uint32_t serial);
    // The help-queue customer selected in the GM tools (0 for none).
    static uint32_t (*helpQueueCustomer)();
    // Marks the light rectangle of a light-source item, and the see-through
    // circle's box.
    static void (*markLightDirty)(CObj* item);
    static void (*markCircleDirty)();
    static void reset();
};

// The animation index of (body or item animation id, action, direction);
// *mirror gets whether the direction is drawn mirrored.
int AnimIndex(int body, int action, int direction, bool* mirror);

struct BodyFrame {
    int anim = -1;
    int frame = 0;
    bool mirror = false;
};
// The animation and frame a mobile shows for body id (or worn item
// animation id) b; ghostBody applies the ghost rule (body - 2).
// `asked` is the worn item whose animation is asked for (null for the body).
BodyFrame ChooseMobileFrame(const CMobile& m, int b, const CDynamicObj* asked, bool ghostBody);
// The frame of a corpse (body or item animation id b) with its direction byte.
BodyFrame ChooseCorpseFrame(int b, uint8_t directionByte);

// The anchor of a mobile (world pixels) and its feet row.
void MobileAnchor(const CMobile& m, int* x, int* y, int* feetRow);

// The notoriety hue of a mobile; 0 for none.
int GetNotorietyHue(const CMobile* m);
// The item animation id (400..999 drawn on a body), 538 on body 401 as 986.
int WornAnimationId(const CDynamicObj* item, int body);
// Whether the mobile's worn layer is hidden by another worn item.
bool IsLayerCovered(const CMobile& m, int layer);
// Bodies without a shadow.
bool BodyHasShadow(int body);
// Row of the layer draw order for a direction: 24 layers.
const uint8_t* LayerDrawOrder(int direction);

void MarkLightsDirty(CMobile* m);

// The effects attached to a mobile (its effect chain): each one's art wider
// or taller than the box widens it by half the difference on both sides, and
// each is drawn in a rectangle of its art's size centred on the box's centre.
void GrowBoxForAttachedEffects(const CMobile& m, Rect* box);
void DrawAttachedEffects(const CMobile& m, const Rect& clip);

// Grows box to take in r (the boxes of a body and what it wears).
void Unite(Rect* box, const Rect& r);

// The pick test of a mobile, the player or a corpse under world point
// (wx, wy): a seated human by its seated figure; else the body frame and,
// for bodies of 400 and up, the mount and every worn item drawn; a corpse
// by its body frame. Shadows and the box around them do not count.
bool HitTestMobile(const CObj* mobileOrCorpse, int wx, int wy);

// The animation list (world/objects keeps it; CMobile::PlayAnimation adds).
// Removing ends the animation: the mobile is re-filed, and a death fall of
// a mobile other than the player resolves its death row.
void RemoveAnimatingMobile(CMobile* m, bool keep);
// One call per frame: steps every listed mobile whose delay has run out.
void UpdateAnimatingObjects();
