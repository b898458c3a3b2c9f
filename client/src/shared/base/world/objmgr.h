#pragma once
// The object manager: tile data, the object lists' start-up, serial look-up,
// the death table and cell heights; the server's object updates, the
// per-tick stepping, idling and range release; the player's use, pick-up
// and look actions; the saved speech bubbles of deleted objects.
#include <cstdint>

class CObj;
class CContainerObj;
class CDynamicObj;
class CGump;
class CMobile;

// Calls the object manager makes into the drawing, windows and party above
// it; the program wires them at start-up. Unset, each reports once that it is
// not available and does nothing (false, null, no frames per cell).
struct ObjectManagerLinks {
    bool (*underTerrain)() = nullptr; // the player stands under the terrain
    // The body's frames per cell walking and running (null for a body
    // outside the table).
    int8_t* (*framesPerCell)(int body) = nullptr;
    bool (*inParty)(uint32_t serial) = nullptr;
    // Lays the speaker's bubbles out again after it moved.
    void (*followBubbles)(CObj* speaker) = nullptr;
    // Hands each of the object's bubbles (text, hue, font) to keep, with its context.
    void (*eachBubble)(CObj* speaker, void (*keep)(void* context, const char* text, uint16_t hue, int font),
                       void* context) = nullptr;
    // Brings an open window of the object to the front; false when none is open.
    bool (*raiseWindowOf)(CDynamicObj* obj) = nullptr;
    // Opens the amount window for a stack and gives it the mouse; null when
    // it cannot be made.
    CGump* (*openAmountWindow)(CDynamicObj* obj) = nullptr;
    // Deletes the old drag window if it is still open and makes the one of
    // the item just picked up.
    CGump* (*replaceDragWindow)(CGump* old) = nullptr;
    // A scroll's text command: sent at once, or after the target the cursor
    // asks for (kind 0 none, 1 a place, 2 a mobile).
    void (*startTargetedCommand)(const char* name, int kind, int number) = nullptr;
};
void SetObjectManagerLinks(const ObjectManagerLinks& links);
const ObjectManagerLinks& CurrentObjectManagerLinks();

class CObjectManager {
public:
    // Logs "CObjectManager::startup: begin.", allocates the tile data,
    // loads "tiledata.mul" and hands the animated list to animCrap.
    static void startup();
    static void shutdown();
    static bool LoadTileData();

    // The per-tick object update and the once-a-second ageing of saved bubbles.
    static void UpdateMovement();
    static void ExpireOverheadTexts();
    // Releases every world object (the world resets).
    static void ReleaseAllObjects();
    // The object with the serial, the player first; null when absent.
    static CObj* FindObject(uint32_t serial);
    // The same when it is a mobile, else null.
    static CMobile* FindMobile(uint32_t serial);

    // The highest top on the cell: the land (mean of corners 1 and 3), then
    // every shown world object there; -127 comes back as 0.
    static int GetTopZAt(int x, int y);

    // Death table: a row per corpse; returns the row index of an existing
    // row, else the new count, or -1 past bounds::kDeathRows.
    static int AddDeathRow(uint32_t corpseSerial, uint32_t mobileSerial, uint8_t direction, int fallFlag);
    // Removes every row naming the corpse or the mobile, turns the corpse to
    // the fall direction and, unless keep, releases the dying mobile of the
    // last row removed.
    static void RemoveDeathRow(uint32_t corpseSerial, uint32_t mobileSerial, bool keep);
    static CObj* FindDeathCorpse(uint32_t mobileSerial);
    static bool IsInDeathTable(uint32_t corpseSerial, uint32_t mobileSerial);

    static bool IsFleshArt(int art);
    static bool IsBloodArt(int art);
    static bool IsContainerArt(int art);
    static bool IsMapArt(int art);
    // A new object for a serial the world does not hold, about to go into or
    // onto the holder (null: the ground): an item is a corpse, a map, a
    // container or a plain item by its art, a worn item only ever a container
    // or a plain item. Null past the bounds on server objects and on mobiles
    // (core/bounds.h), each refusal tallied; what the player wears or carries
    // may use a reserve past the first.
    static CDynamicObj* MakeItem(uint32_t serial, int art, int artOffset, const CContainerObj* holder);
    static CDynamicObj* MakeWornItem(uint32_t serial, int art, int artOffset, const CContainerObj* holder);
    static CMobile* MakeMobile(uint32_t serial, int body, int artOffset, const CContainerObj* holder);
    static bool ArtVariesWithAmount(int art);
    static bool IsScrollArt(int art);

    // The hue a packet gives an object, as it is stored: n = hue & 0x3fff:
    // 0 keeps only bit 0x8000, 3000 and up becomes 1 with the top bits kept,
    // anything else is unchanged.
    static uint16_t NormalizeHue(uint16_t hue);
    // Coordinates sent across the map seam, moved next to the centre.
    static void AdjustForSeam(int* x, int* y);

    // An appear or move update (z is a signed byte; a mobile's direction
    // carries the running bit 0x80).
    static void HandleMove(uint32_t serial, int art, int artOffset, int amount, int x, int y, int z, uint8_t direction,
                           uint16_t hue, uint8_t statusFlags);
    // An item into a container (or onto the player's backpack by serial).
    static void AddToContainer(uint32_t serial, int art, int artOffset, int amount, int x, int y,
                               uint32_t containerSerial, uint16_t hue);

    // Frames per cell walked and run by body (0..999), the graphic manager's
    // table from the install; 0 or below counts as 1, and the first such in
    // a run shows the message box "MovesPerTile()==0".
    static void SetMovesPerTile(int body, int walk, int run);
    static int MovesPerTile(int body, bool running, int fallDistance);
    // The next zero shows the box again (a new run; tests).
    static void ResetZeroMovesReport();
    // The pixel offset of a step with framesLeft of moves frames to go.
    static void StepOffsets(int direction, int framesLeft, int moves, int32_t* dx, int32_t* dy);

    // Speech bubbles of a deleted object, restorable for 4 to 5 seconds; past
    // bounds::kSavedBubbles the oldest saved goes.
    static void SaveOverheadTexts(CObj* obj);
    static void RestoreOverheadTexts(CObj* obj);
    static int SavedOverheadTextCount();

    // ---- the player's actions on objects ----
    // Double-click: brings an open map window forward, starts the scroll
    // target commands, or sends the use request (0x06). Statics are ignored.
    static void UseObject(CObj* obj);
    // Picks up an item within reach: a pile with amount 0 opens the amount
    // window; otherwise the dragged-item record is filled, the item released,
    // the pick-up request (0x07) sent and the drag gump made.
    static void GetObject(CObj* obj, int amount);
    // Fills the dragged-item record from an item about to be picked up
    // (amount 0: all of it), with where it lies, is held or is worn; no item
    // empties the record, so a refused pick-up puts nothing back.
    static void RecordDraggedItem(const CDynamicObj* item, int amount);
    // A name bubble (hue 995, font 3) over a static that has no bubble.
    static void ShowNameLabel(CObj* obj);
    // The world object under a point of the view, land left out; null for none.
    static CObj* GetObjAtScreenLoc(int x, int y);
    static CObj* FindObjectSpanning(int x, int y, int z);

    // The last object used (serial and art).
    static uint32_t lastUsedSerial;
    static int lastUsedArt;

    // The dragged-item record; where it came from is kept by serial (0: none).
    static int draggedX, draggedY, draggedZ;
    static int draggedArt, draggedArtOffset;
    static uint32_t draggedSerial;
    static uint16_t draggedHue;
    static int draggedAmount;
    static uint8_t draggedStatusFlags;
    static uint32_t draggedTileFlags;
    static uint32_t draggedContainerSerial;
    static uint32_t draggedWearerSerial;
    static int draggedLayer;
    static int dragInProgress;
    static CGump* pDragGump;

    // The mobile the idle player in war mode turns to face (packet 0x2F).
    static uint32_t faceTargetSerial;
};
