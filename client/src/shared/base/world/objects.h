#pragma once
// World object classes: map statics and multi components (CObj), server
// items (CDynamicObj), containers, map items with a course, corpses,
// mobiles and the player. Pools live in world/obj_mem.
#include "render/drawitem.h"
#include "core/bounds.h"

#include <cstdint>
#include <list>
#include <string>
#include <functional>
#include <vector>

class CMultiCompList;
class CBarkGump;
class CGump;
class CMissileGump;
class CSequence;
class CContainerObj;
class CMobile;
class CValidatedObject;

// Lifetime of world objects. A hostile server can delete, replace or move
// any object with any packet, and a release may take others along (a
// container its contents, a mobile its trade window and with it the trade
// containers, a window the contents it shows). So:
// - A window, bubble, effect, sequence, target cursor, drag, walk queue or
//   connection record that keeps a world object across frames, or across a
//   call that may release objects (a release, a packet handler, closing a
//   window, ending an animation), keeps it as an ObjRef (below) or a serial
//   and looks it up again at each use; or, where the object itself keeps the
//   link to it, the object's release clears that link before it goes.
// - A world object that keeps a window, bubble or sequence keeps one that
//   clears the object's link when it goes (gumps/gump.h: GumpRef for a kept
//   gump).
// - Locals: code that goes on after a call that may release objects (a
//   release, closing a window, CGumpManager::OpenGump, which closes the shop
//   windows first, a destructor that releases what it shows) looks its
//   objects up again after it, by serial or ObjRef, and its windows by
//   GumpRef. A window releases only items, never a mobile, least of all the
//   player (gumps/gump.h): a local mobile outlives closing windows, but not
//   a release of mobiles.
// - Walks: a walk over an object list or the gump list whose step may
//   release takes its handles first (TakeDynamicObjects in world/objmgr.cpp,
//   DeleteEach in gumps/gumpmgr.h) and skips those that went, or takes the
//   list's head again after each step.
// - A release never frees what its caller still holds: code that goes on
//   using an object after such a call looks it up again first.
// - A destructor releases only what its object owns.
//
// Bounds and drawing: render/itemdraw.cpp; hiding: render/roof.cpp.
class CObj : public CDrawItem {
public:
    explicit CObj(int art = 0);
    ~CObj() override;

    // Pooled statics return to the static pool; others are deleted.
    void Release() override;
    void DrawClip(const Rect* clip) override; // render/itemdraw.cpp
    void ComputeBounds() override;            // render/itemdraw.cpp
    // Key z, - 1 for a background art, + 1 with a height; not filed while
    // not shown.
    void AddToDrawList() override;
    bool IsObj() const override { return true; }
    bool IsDynamic() const override { return false; }
    uint32_t GetTileFlags() const override;
    bool IsHidden() const override; // render/roof.cpp
    // A bridge (tile flag 0x400) is stood on half-way up.
    int GetTopZ() const override { return z + ((GetTileFlags() & 0x400) ? GetHeight() / 2 : GetHeight()); }
    void RemoveFromWorld() override;

    // Puts the object at (x, y, z) into the world list and the draw table.
    virtual void AddToWorld(int x, int y, int zz);
    virtual bool IsMultiComponent() const { return multiComponent; }
    virtual void SetMultiComponent(bool on) { multiComponent = on; }
    virtual int GetHeight() const;
    virtual bool IsGhost() const { return false; }
    virtual bool IsCorpse() const { return false; }
    virtual bool IsEquipped() const { return false; }
    virtual bool IsLiftable() const { return false; }
    virtual bool IsMapItem() const { return false; }
    virtual bool IsSpellbook() const { return false; }
    virtual uint16_t GetTileDataWord() const;
    // The art image id (art + 0x4000 space of the art files), -1 for none.
    virtual int GetArtImageId() const;
    bool IsDrawnAsPile() const;
    bool ArtVariesWithAmount() const { return ArtIsAmountDependent(artId); }
    static bool ArtIsAmountDependent(int art) { return art == 654 || art == 3821 || art == 3824; }
    // The art shown for an amount-dependent art: +0 for 0-1, +1 for 2-5, +2 above.
    static int AmountArt(int art, int amount);

    // Speech bubbles, newest first: a third bubble trims the oldest unkept one.
    CBarkGump* AddOverheadText(const char* text, uint16_t textHue, int font, CGump* ownerGump, int keep);
    CBarkGump* SetOverheadText(const char* text, uint16_t textHue, int font, CGump* ownerGump);
    void TrimOverheadTexts();
    void ClearOverheadTexts();
    // Deletes every bubble, kept ones too.
    void DeleteOverheadTexts();
    const std::vector<CBarkGump*>& OverheadTexts() const { return bubbles; }
    // The stack a bubble links itself into and out of (gumps/bark).
    std::vector<CBarkGump*>& BubbleStack() { return bubbles; }
    bool IsFleshArt() const;
    bool IsBloodArt() const;
    // Within range cells of the map centre (the player always is).
    bool IsWithinRange(int range) const;
    // In range 3 and in line of sight of the player (from the outermost
    // container for a server item).
    bool IsWithinReach() const;
    // The tile-data name of the shown art, plural for a stackable pile.
    const char* GetName() const;
    // Light-source flag or one of the arts that always give light.
    bool IsLightSource() const;
    // The player's personal light; counted in lightLevelPersonal while the
    // player is in the world. Ignored for anything else.
    void SetPersonalLight(int level);

    int32_t artId = 0;     // item art number (0..0x3FFF)
    int32_t artOffset = 0; // added to artId for tile data of the drawn art
    uint16_t amount = 0;
    uint16_t hue = 0;
    int32_t lightId = 0;
    uint8_t direction = 0; // items: light id; mobiles: facing; corpses: fall direction
    bool rangeTracked = true;
    bool shown = true;
    bool multiComponent = false;
    bool inWorld = false;
    bool pooled = false; // from the static or dynamic pool
    CObj* worldNext = nullptr;
    CObj* worldPrev = nullptr;
    // The animated, foliage and light lists (world/placement).
    CObj* animNext = nullptr;
    CObj* animPrev = nullptr;
    CObj* foliageNext = nullptr;
    CObj* foliagePrev = nullptr;
    CObj* lightNext = nullptr;
    CObj* lightPrev = nullptr;
    bool inAnimList = false, inFoliageList = false, inLightList = false;
    mutable bool foliageHidden = false; // the last foliage answer (render/roof.cpp)
    // The multi-component list (every component of every multi).
    CObj* multiNext = nullptr;
    CObj* multiPrev = nullptr;
    bool inMultiList = false;
    // The cell index of the world list (no mobiles: they move while in it)
    // and the list of the map's statics in the world (world/objects.cpp).
    CObj* cellNext = nullptr;
    CObj* cellPrev = nullptr;
    uint32_t cellKey = 0;
    bool inCellIndex = false;
    CObj* staticNext = nullptr;
    CObj* staticPrev = nullptr;
    bool inStaticList = false;
    // Rises with each entry into the world list: the newest has the highest.
    uint64_t worldOrder = 0;

protected:
    std::vector<CBarkGump*> bubbles;
};

// The next number of CDynamicObj::spawn and CGump::spawn (never 0).
uint32_t NewSpawnNumber();

class CDynamicObj : public CObj {
public:
    explicit CDynamicObj(int art = 0);
    CDynamicObj(uint32_t objSerial, int art, int offset, bool keepInList = true);
    ~CDynamicObj() override;

    // Releases what the object holds first, the deepest first and without
    // recursion (see below); then frees the owned buffer and the multi list,
    // detaches the attached windows, leaves the world and goes back to its
    // pool (or is deleted).
    void Release() override;
    bool IsDynamic() const override { return true; }
    // Out of the world, its container or its wearer, telling the windows
    // that show it; nothing while the object is not range-tracked.
    void RemoveFromWorld() override;
    bool IsEquipped() const override;
    bool IsLiftable() const override;
    // Leaves its container first.
    void AddToWorld(int x, int y, int zz) override;
    // Out of the world, its container or its wearer, whether range-tracked
    // or not: afterwards the object is in no world list and has no owner.
    void TakeOutOfPlace();
    // Into the container's contents at (x, y, z), in the container's order;
    // refused for the container itself or anything holding it.
    bool InsertIntoContainer(CContainerObj* container, int x, int y, int zz);
    // Onto a layer (0..29) of a mobile; the item worn there before comes off
    // first. Refused for a mobile, and for an item that holds the wearer.
    bool EquipOnLayer(CMobile* mobile, int layer);
    // Stores the server's status flags: a mobile other than the player that
    // becomes hidden closes its gumps; a mobile's war mode follows bit 0x40.
    void SetStatusFlags(uint8_t flags);
    // Clears the owner of both attached windows and forgets them; when a
    // window took the object as its owner (ownsWindows), every open window
    // that still names it forgets it too.
    void DetachWindows();
    // Frees the owned buffer (MemoryManager, label "owned buffer").
    void FreeOwnedBuffer();

    // The component list of a multi: loads multi id when there is none;
    // true when the object then has one.
    bool EnsureMultiComps(int multiId);
    CMultiCompList* PlaceMultiComps(int x, int y, int zz);
    // Moves a multi object and its components (an update of its art).
    void PlaceMulti(int x, int y, int zz, int multiId);
    // Replaces the component list (the old one is released and deleted).
    void SetMultiList(CMultiCompList* list);
    CMultiCompList* MultiList() const { return multiList; }
    // The object's cell and z changed (moves it when placed).
    void MoveTo(int x, int y, int zz);

    // Into and out of the dynamic-object list and the index by serial.
    void LinkDynamic();
    void UnlinkDynamic();
    // A new serial, found by it from now on (FindDynamicObject).
    void SetSerial(uint32_t newSerial);

    // Bit 0x40000000 set for items. Changed only through SetSerial.
    uint32_t serial = 0;
    // A number no other object made in this run has (ObjRef tells a reused
    // slot or serial by it).
    const uint32_t spawn = NewSpawnNumber();
    CContainerObj* owner = nullptr;
    uint8_t statusFlags = 0; // 0x80 hidden, 0x40 war mode, 0x20 always liftable
    uint8_t layer = 0;
    int32_t personalLight = 0;
    bool active = true; // cleared while a party member is only hidden
    CDynamicObj* dynNext = nullptr;
    CDynamicObj* dynPrev = nullptr;
    bool inDynamicList = false;
    // In the loose list (LooseListHead): the objects of the dynamic list that
    // no container or mobile holds, and the mobiles.
    CDynamicObj* looseNext = nullptr;
    CDynamicObj* loosePrev = nullptr;
    bool inLooseList = false;
    // Joins the loose list while in the dynamic list; leaves it as an item
    // takes an owner (a mobile stays).
    void JoinLoose();
    void LeaveLooseForOwner();
    // The other objects of the same serial in the index, newest first, and
    // the serial it is indexed under.
    CDynamicObj* sameSerialNext = nullptr;
    CDynamicObj* sameSerialPrev = nullptr;
    uint32_t indexedSerial = 0;
    // In its owner's contents (not on a layer).
    bool inContents = false;
    // At least as many levels as lie below it (0: it holds nothing): with the
    // levels above it, an insert keeps every object within
    // bounds::kNestingDepth.
    uint8_t nestBelow = 0;
    // Two windows owned by this object (a board line or a status bar first)
    // and one further owned object; closed as the object leaves the world.
    CGump* attachedWindows[2] = {};
    // Set once a window took the object as its owner (CGump::SetOwner); only
    // such an object's release looks through the open windows.
    bool ownsWindows = false;
    CValidatedObject* ownedObject = nullptr;
    void* ownedBuffer = nullptr;
    // A vendor's item: its price and name from the shop-prices packet.
    uint32_t shopPrice = 0;
    std::string shopName;

protected:
    CMultiCompList* multiList = nullptr;
};

// A checked reference to a server object: null once the object has been
// released, even when its memory or its serial has gone to a new object
// since (an entity pointer with a spawn count); Get() gives the object while
// it lives.
template <class T> class ObjRef : public SpawnRef<T> {
public:
    ObjRef() = default;
    ObjRef(const T* o) : SpawnRef<T>(o), serialNo(o ? o->serial : 0) {}
    // The serial it was taken for (also after the object went).
    uint32_t serial() const { return serialNo; }
    void Reset() { *this = ObjRef(); }

private:
    uint32_t serialNo = 0;
};

class CContainerObj : public CDynamicObj, public BigMobOwner {
public:
    using CDynamicObj::CDynamicObj;
    ~CContainerObj() override;
    bool IsContainer() const override { return true; }
    bool IsSpellbook() const override { return artId == 3834 || artId == 3643; }
    // Puts an item into the contents in the container's order; refused for
    // the container itself or anything holding it, for a full container
    // (bounds::kContainerItems) and past the nesting bound.
    bool AddItem(CDynamicObj* item);
    // Takes the item out of the contents and the layers; clears its owner.
    void Detach(CDynamicObj* item);
    virtual void ClearLayerOf(CDynamicObj* /*item*/) {}
    // The worn items: a mobile's 30 layers, a corpse's 26, none for others.
    virtual int LayerCount() const { return 0; }
    virtual CDynamicObj* LayerItem(int /*layer*/) const { return nullptr; }
    // No contents and nothing on a layer.
    bool HoldsNothing() const;
    // Empties the contents: items are released; a mobile inside is only
    // taken out (it goes by its own release, never as a container's item).
    void ReleaseContents();

    CDynamicObj* contents = nullptr; // chained through worldNext/worldPrev
    int32_t contentCount = 0;
    // The window showing the contents (container, spellbook or board window).
    CGump* containerWindow = nullptr;
};

struct CoursePoint {
    int16_t x, y;
};

class CMapObj : public CDynamicObj {
public:
    using CDynamicObj::CDynamicObj;
    ~CMapObj() override;
    static constexpr int kMaxCoursePoints = bounds::kCoursePoints;
    enum CourseOp { kAppend = 1, kInsert = 2, kChange = 3, kRemove = 4, kClear = 5 };

    bool IsMapItem() const override { return true; }
    // 1, 2, 4, 5 return the new count; 3 returns the index changed; an
    // index outside the course (or a full course) changes nothing and
    // returns -1; any other op returns op - 1.
    int EditCoursePoint(int op, int index, int x, int y);
    const std::vector<CoursePoint>& Course() const { return course; }

    // The map window, deleted with the object.
    CGump* mapWindow = nullptr;

private:
    std::vector<CoursePoint> course;
};

// Filing: below; bounds and drawing: render/mobdraw.cpp.
class CCorpse : public CContainerObj {
public:
    static constexpr int kLayers = 26;
    CCorpse(uint32_t corpseSerial, int art);
    // Releases the items on its layers.
    ~CCorpse() override;
    bool IsCorpse() const override { return true; }
    uint32_t GetTileFlags() const override { return 0; }
    int GetHeight() const override { return 6; }
    void DrawClip(const Rect* clip) override; // render/mobdraw.cpp
    void ComputeBounds() override;            // render/mobdraw.cpp
    // Rule B in its cell moved by its size, with components below its feet.
    void AddToDrawList() override;
    // Releases the components, then unlinks.
    void RemoveFromDrawList() override;
    // Layers outside 0..25 are logged and ignored; as CMobile::SetLayerItem.
    bool SetLayerItem(int layer, CDynamicObj* item);
    int LayerCount() const override { return kLayers; }
    CDynamicObj* LayerItem(int layer) const override;
    void ClearLayerOf(CDynamicObj* item) override;
    // The serials of the items shown on the corpse by layer 1..26 (0: none);
    // other layers are refused.
    bool SetLayerSerial(int layer, uint32_t itemSerial)
    {
        if (layer < 1 || layer > kLayers)
            return false;
        layerSerials[layer - 1] = itemSerial;
        return true;
    }
    uint32_t LayerSerial(int layer) const { return layer >= 1 && layer <= kLayers ? layerSerials[layer - 1] : 0; }

private:
    CDynamicObj* layers[kLayers] = {};
    uint32_t layerSerials[kLayers] = {};
};

struct PendingMove {
    int16_t x, y, z;
    uint16_t body;
    uint8_t direction; // 0x80: running
    uint8_t flags;
};

// A creature or character. artId is its body. Bounds, drawing and picking:
// render/mobdraw.cpp and render/seated.cpp; hiding: render/roof.cpp.
class CMobile : public CContainerObj {
public:
    static constexpr int kLayers = 30;
    static constexpr int kMaxPendingMoves = bounds::kPendingMoves;
    explicit CMobile(uint32_t mobileSerial, int body = 0, int offset = 0);
    ~CMobile() override;

    bool IsMobile() const override { return true; }
    bool IsHidden() const override; // render/roof.cpp
    bool IsGhost() const override { return ghost || artId == 402 || artId == 403; }
    bool IsLiftable() const override { return false; }
    uint32_t GetTileFlags() const override { return 0; }
    int GetHeight() const override { return 15; }
    uint16_t GetTileDataWord() const override { return 1; }
    int GetArtImageId() const override;
    void DrawClip(const Rect* clip) override; // render/mobdraw.cpp
    void ComputeBounds() override;            // render/mobdraw.cpp
    // Rule B in the cell moved by the step and the size; bodies below 400
    // add components below the feet. The player steps by the walker.
    void AddToDrawList() override;
    // Nothing while not listed; else releases the components and unlinks.
    void RemoveFromDrawList() override;
    // As ComputeBounds without the shadow allowance, into out.
    void ComputeBoundsInto(Rect* out);
    // The anchor (world pixels) overhead texts and bars are placed by.
    void GetScreenPoint(int* x, int* y) const;
    // The fixed item art a body is shown with, -1 for none.
    static int BodyArt(int body);

    // Layers outside 0..29 are logged and ignored. Layer 25 is the mount,
    // 1 and 2 the hands. The item leaves wherever it was; the item on the
    // layer before comes off (no owner, out of the world); null only takes
    // it off. Refused for a mobile, for an item that holds this mobile and
    // past the nesting bound.
    bool SetLayerItem(int layer, CDynamicObj* item);
    int LayerCount() const override { return kLayers; }
    CDynamicObj* LayerItem(int layer) const override;
    void ClearLayerOf(CDynamicObj* item) override;
    int GetCurrentFrame() const { return animating ? currentFrame : -1; }

    // Starts an animation; while an effect sequence records, the call is
    // recorded instead (gumps/effectseq.h).
    void PlayAnimation(int act, int frames, int dly, int repeats, int rev, int repeatOn);
    // Starts an animation at once, never recorded (death falls, idle moves,
    // sequence replay).
    void StartAnimation(int act, int frames, int dly, int repeats, int rev, int repeatOn);
    // Ends a running animation as its last frame would: the sequences
    // waiting for it move on, and a death fall resolves its death row, which
    // releases the mobile (look it up again before using it). False when no
    // animation ran.
    bool StopAnimation();
    // Only clears the animation and leaves the animating list (the end itself
    // and the destructor).
    void ClearAnimation();
    void StartDeath(uint32_t corpseSerial, int fallFlag);
    // The footstep sound of the frame shown, 0 for none.
    int StepSound() const;
    static int StepSoundFor(int stepAction, int frame);
    // Plays the footstep sound of the frame shown, if any.
    void PlayStepSound();
    // The drawing code's call each time it shows the mobile: the first
    // showing of a step frame (a value of the walk counter, or a frame of a
    // running animation) plays its footstep, later ones of the same frame
    // nothing, whatever else changed the picture.
    void ShowStepFrame();
    virtual void SetNotoriety(int value);
    // The notoriety class; reading a value of 100 or more clears the
    // world view's criminal warning.
    int GetNotoriety() const;
    virtual bool IsSafeToHarm() const { return notoriety % 100 != 1; }
    virtual bool IsSafeToHelp() const;

    int32_t warMode = 0; // non-zero: war
    bool ghost = false;
    int32_t framesLeft = 0, frameCounter = 0, running = 0, idle = 0;
    uint32_t lastChange = 0;
    PendingMove pending[kMaxPendingMoves] = {};
    int32_t pendingCount = 0;
    struct {
        int16_t x, y, z;
    } prevPos{};
    int32_t stepOffsetX = 0, stepOffsetY = 0, drawZ = 0;
    int32_t mounted = 0, falling = 0, fallDistance = 0, holding = 0;
    int32_t animating = 0;
    // Its place on the animating list (AnimatingMobiles), while it is there.
    bool onAnimatingList = false;
    std::list<CMobile*>::iterator animatingPlace{};
    uint16_t currentFrame = 0, frameCount = 0, action = 0, delayCounter = 0, delay = 0, reverse = 0,
             repeatFlag = 0, repeatCount = 0, repeatCounter = 0;
    int32_t notoriety = 0;
    int32_t lastStepFrame = -1; // the step frame last shown (ShowStepFrame)
    CMobile* mobNext = nullptr;
    CMobile* mobPrev = nullptr;
    // The effects drawn on the mobile, in the order they came (gumps/effects.h),
    // and the effect sequences waiting for its animation to end (a sequence
    // that goes takes itself out).
    CMissileGump* effects = nullptr;
    std::vector<CSequence*> sequences;
    // Windows the mobile owns, deleted with it, and the open secure trade
    // with it (cancelled when the mobile goes).
    std::vector<CGump*> ownedWindows;
    CGump* tradeWindow = nullptr;

private:
    CDynamicObj* layers[kLayers] = {};
};

// The player's own mobile; its destructor clears CApp::pPlayer. Walk keys:
// render/mobdraw.cpp.
class CPlayerMobile : public CMobile {
public:
    explicit CPlayerMobile(uint32_t playerSerial, int body = 0, int offset = 0) : CMobile(playerSerial, body, offset) {}
    ~CPlayerMobile() override;
    bool IsPlayer() const override { return true; }
    bool IsHidden() const override { return !inList; }
    void SetNotoriety(int value) override;
    bool IsSafeToHarm() const override { return true; }
    bool IsSafeToHelp() const override { return true; }

    // The five walk keys (render/mobdraw.cpp): Push fills the first empty
    // slot (nothing when full), Set slot i (0..4), Pop empties and returns
    // the first non-empty key, or 0.
    void PushWalkKey(uint32_t key);
    void SetWalkKey(uint32_t key, int i);
    uint32_t PopWalkKey();
    uint32_t walkKeys[5] = {};

    int32_t following = 0;
    uint32_t followSerial = 0;
    int32_t followOffsetX = 0, followOffsetY = 0; // cells from the player to it when following began
    // The three stat bars {maximum, current}, and the last reported
    // strength, dexterity and intelligence (-1 until the first full status).
    uint16_t statBars[3][2] = {};
    int32_t lastStrength = -1, lastDexterity = -1, lastIntelligence = -1;
};

// A house placement preview item: a static in the world at the top height
// of its cell, kept in the preview list. Drawing: render/itemdraw.cpp.
class CPreviewObj : public CObj {
public:
    CPreviewObj(int art, int x, int y);
    // At a given height (a component lifted by its offset).
    CPreviewObj(int art, int x, int y, int z);
    ~CPreviewObj() override;
    // Individually allocated: deleted.
    void Release() override { delete this; }
    // Always translucent (render/itemdraw.cpp).
    void DrawClip(const Rect* clip) override;

    CPreviewObj* previewNext = nullptr;
    CPreviewObj* previewPrev = nullptr;
};
CPreviewObj* PreviewListHead();

// Closes every open gump owned by the object.
void CloseGumpsOwnedBy(const CObj* owner);
// The window an item is shown in: its wearer's paperdoll or its container's
// window; none for an object in the world.
CGump* FindGumpShowingObject(CObj* obj);

// The world list, oldest first: objects join it at the tail.
CObj* WorldListHead();
CObj* WorldListTail();
// Releases every object in the world list (tests, resets).
void ReleaseWorldList();
CDynamicObj* DynamicListHead();
// The loose list, newest first: the walks of each tick need only these, not
// the items inside containers, which are most of the dynamic list.
CDynamicObj* LooseListHead();
// The newest object of the dynamic-object list with the serial, or null.
CDynamicObj* FindDynamicObject(uint32_t serial);
int DynamicObjectCount();
CMobile* MobileListHead();
int MobileCount();

// The newest world-list object on cell (x, y) with z <= height < z + GetHeight.
CObj* FindObjectSpanning(int x, int y, int height);
// Calls fn for every world-list object on cell (x, y), mobiles too, in no
// order; fn must not release objects.
void ForEachWorldObjectAt(int x, int y, const std::function<void(CObj*)>& fn);
// Files o again by its cell after its position changed in place (the map's
// shift at the seams).
void RefileWorldCell(CObj* o);
// The objects of the world list that are neither server objects nor parts of
// a multi (the map's statics, previews), in no order, linked by staticNext.
CObj* StaticListHead();

// The special lists (heads); objects join them as they enter the world.
CObj* AnimatedListHead();
CObj* FoliageListHead();
CObj* LightListHead();
namespace ObjectLists {
void Join(CObj* o);  // by tile data, as the object enters the world or a layer
void Leave(CObj* o); // every list the object is in
} // namespace ObjectLists
bool IsFleshArt(int art);
bool IsBloodArt(int art);

// The multi-component list: components join it as their multi is loaded and
// leave it when they are released.
CObj* MultiCompListHead();
void AddMultiComp(CObj* o);
void RemoveMultiComp(CObj* o);

// True when item is held, at any depth, by container.
bool IsInside(const CDynamicObj* item, const CDynamicObj* container);
// The levels above the object: 0 on the ground, 1 in a container there.
int NestingDepth(const CDynamicObj* o);
// The object at the top of its owner chain (itself when it has no owner).
const CDynamicObj* Outermost(const CDynamicObj* o);

// Mobiles with a running animation, in the order they started; a mobile
// joins and leaves it without a walk of the others.
const std::list<CMobile*>& AnimatingMobiles();

#include "world/obj_mem.h"
