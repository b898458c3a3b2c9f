#pragma once
// Draw items and the cell draw table of the world view.
//
// Every drawable of the world view is a CDrawItem filed in one list of
// DrawMapThingie::table, a 64 x 64 window of cells around the map centre.
// Each cell list is sorted by sortKey (ascending from head to tail), so a
// cell drawn from head to tail paints back to front.
#include "core/memory.h"
#include "render/surface.h"

#include <cstdint>
#include <vector>

class CContainerObj;

class CDrawItem : public CValidatedObject {
public:
    CDrawItem();
    ~CDrawItem() override;
    CDrawItem(const CDrawItem&) = delete;
    CDrawItem& operator=(const CDrawItem&) = delete;

    // Gives the item back (delete by default; pooled classes return to their pool).
    virtual void Release();
    // Draws the part of the item inside clip (view coordinates).
    virtual void DrawClip(const Rect* clip) = 0;
    // Sets box (world pixels).
    virtual void ComputeBounds() = 0;
    // Files the item in its cell (rule A by default), re-filing it when listed.
    virtual void AddToDrawList();
    // Marks the box dirty when shown and unlinks the item.
    virtual void RemoveFromDrawList();

    virtual bool IsObj() const { return false; }
    virtual bool IsLandTile() const { return false; }
    virtual bool IsStretchedLandTile() const { return false; }
    virtual bool IsMobile() const { return false; }
    virtual bool IsPlayer() const { return false; }
    virtual bool IsDynamic() const { return true; }
    virtual bool IsContainer() const { return false; }
    virtual bool IsEffect() const { return false; }
    virtual bool IsBigMobComponent() const { return false; }
    virtual bool IsHidden() const { return !inList; }
    virtual uint32_t GetTileFlags() const { return 0; }
    virtual int GetTopZ() const { return z; }
    virtual int GetLowZ() const { return z; }
    virtual int GetEdgeZ(int /*borderPoint*/) const { return z; }
    virtual void RemoveFromWorld() {}

    void SetLocation(int16_t x, int16_t y, int16_t zz)
    {
        locX = x;
        locY = y;
        z = zz;
    }
    // When listed: DirtyRect of the box in view coordinates.
    void MarkDirty() const;
    // The box in view coordinates.
    Rect ViewBox() const;

    Rect box;
    CDrawItem* next = nullptr;
    CDrawItem* prev = nullptr;
    int32_t inList = 0;
    int16_t locX = 0;
    int16_t locY = 0;
    int16_t z = 0;
    int32_t columnKey = 0;
    int32_t depthKey = 0;
    int32_t sortKey = 0;
    // The cell whose list holds the item while it is listed.
    int16_t filedX = 0;
    int16_t filedY = 0;
    // The cell lists of DrawMapThingie::Of that hold the item (CellKind bits).
    uint8_t cellKinds = 0;

protected:
    // columnKey and depthKey from locX, locY.
    void ComputeKeys();
    // Inserts into cell (cellX, cellY): rule A lets a land tile go before
    // equal-keyed entries that are not land tiles; rule B does not.
    void InsertRuleA(int cellX, int cellY);
    void InsertRuleB(int cellX, int cellY);
    // Rule-A filing with the current sortKey: insert, inList, bounds, dirty.
    void FileRuleA(int cellX, int cellY);
    // Rule-B filing of a corpse or mobile sprite, re-filed when listed and
    // not filed while not shown: key z + 1, inList, bounds (which set its
    // size and feet row), then the cell moved by the step (MobileFilingCell)
    // and the size, insert, dirty; with components, the bands of the sprite
    // below its feet row in the cells in front. A component chain of freed
    // memory is dropped with freedChainWarning.
    static void FileSprite(CContainerObj* self, bool isPlayer, int direction, bool stepping, bool components,
                           const char* freedChainWarning);
    // The base unlink (dirty mark, unlink from the filing cell, head repair
    // with repairWarning logged when the item is not where it was filed).
    void BaseRemoveFromDrawList(const char* repairWarning);
    void BaseRemoveFromDrawList();

private:
    void Insert(int cellX, int cellY, bool landFirst);
};

// One 44-pixel band of an oversized corpse or mobile sprite, filed in a
// cell in front of its owner.
class CBigMobComponent : public CDrawItem {
public:
    CBigMobComponent(int x, int y, int32_t bandTop, int32_t bandBottom, CContainerObj* myOwner);
    ~CBigMobComponent() override;

    void Release() override;
    void DrawClip(const Rect* clip) override;
    void ComputeBounds() override {}
    bool IsBigMobComponent() const override { return true; }
    bool IsHidden() const override;

    // Files the component with the owner's key by rule A and marks it dirty when shown.
    void FileInCell(int cellX, int cellY);
    // Files one component per 44-pixel band of the owner's box below its
    // feet row, the g-th in cell (cellX + g, cellY + g).
    static void FileBelowFeet(CContainerObj* owner, int cellX, int cellY);
    // Releases the owner's whole chain. A chain head of freed memory is not
    // followed: freedHeadWarning is logged and the chain dropped.
    static void ReleaseChain(CContainerObj* owner, const char* freedHeadWarning);
    // The most bands one sprite files (a checked frame is at most 1024 high).
    static constexpr int kMaxBands = 32;

    int32_t bandTop = 0;
    int32_t bandBottom = 0;
    CContainerObj* owner = nullptr;
    CBigMobComponent* nextMobComp = nullptr;
    CBigMobComponent* prevMobComp = nullptr;

    // Set while an owner draws through a component: it does not clip its
    // sprite at its feet line then.
    static bool drawingComponent;
};

// The chain head, cell offset and feet row that an owner of components
// keeps. CContainerObj carries them (world/objects.h); the bounds of corpses
// and mobiles set size and feetRow (render/mobdraw.cpp).
struct BigMobOwner {
    CBigMobComponent* bigMobComponents = nullptr;
    int32_t size = 0;    // whole cells the sprite reaches right of its cell
    int32_t feetRow = 0; // world-pixel row of the feet
};

// What the checks that look into one cell look for; beside each cell's
// list the table keeps one list of each kind, in the cell list's order, so
// that a check costs what it finds, not the cell's pile.
enum CellKind : uint8_t {
    kCellSeats = 1, // objects with a seat's art (render/seated.cpp)
    kCellLand = 2,  // land tiles
};

class DrawMapThingie {
public:
    static constexpr int kSize = 64;
    static CDrawItem* table[kSize][kSize]; // [locY & 63][locX & 63]
    static int anchorX, anchorY;           // window corner & 63
    static int lastCornerX, lastCornerY;   // -128 after Clear
    // Counts the table's changes: every insert, removal and purge, and every
    // dirty mark of a listed item (its look changed).
    static uint32_t changes;

    static void Clear();
    // Table indices 0..63 (others are logged and ignored).
    static void PurgeCell(int x, int y);
    static void PurgeAllCells();
    // Takes an item of cell (x, y)'s list out of it without a dirty mark, as
    // a purge does (the cell's kept tail follows).
    static void UnlinkQuietly(CDrawItem* item, int x, int y);
    // Moves the window so that its corner is the map centre minus 32 cells.
    static void Recenter();
    // Table indices 0..63 (null for others or an empty cell).
    static CDrawItem* GetCellTail(int x, int y);
    // The entries of the cell's list.
    static int CellCount(int cellX, int cellY);
    // The entries of the cell's list that are of kind (one bit), in its order.
    static const std::vector<CDrawItem*>& Of(CellKind kind, int cellX, int cellY);
    // The entries of the cell's list whose sort key is at least minKey, from
    // the tail back (a list is in key order), until fn answers true: that
    // entry, or null. An object, corpse or mobile at height z has a key of
    // at least z - 1, so a check for what stands at z or above starts here.
    template <class Fn> static CDrawItem* FromTailDownTo(int cellX, int cellY, int32_t minKey, Fn&& fn)
    {
        if (!Head(cellX, cellY))
            return nullptr;
        for (CDrawItem* e = Tail(cellX, cellY); e && e->sortKey >= minKey; e = e->prev)
            if (fn(e))
                return e;
        return nullptr;
    }
    // Whether the cell takes one more: its land and the player always, the
    // rest while it holds fewer than bounds::kItemsPerCell (a refusal is
    // tallied). A null item asks for a map static about to be made.
    static bool HasRoom(const CDrawItem* item, int cellX, int cellY);
    static CDrawItem*& Head(int cellX, int cellY) { return table[cellY & 63][cellX & 63]; }
    // The last item of the cell's list. The one the last insert or removal
    // here left is kept and checked before use (a list may also be unlinked
    // elsewhere); when it no longer is the last, the list is walked once.
    static CDrawItem* Tail(int cellX, int cellY);

    // Releases every piece of an oversized sprite filed in the table; their
    // owners make them again when they are filed.
    static void ReleasePieces();
    // Every item filed in the table, cell after cell.
    static std::vector<CDrawItem*> Items();

    // The filing cell of a mobile: the step adjustment (other mobiles: dir
    // 0/1 y + 1, 5/6 x + 1, 7 both; the player: dir 1/2 x + 1, 3 both,
    // 4/5 y + 1) while stepping, then the size offset (x + size, y - size).
    static void MobileFilingCell(bool isPlayer, int x, int y, int direction, bool stepping, int size, int* cellX,
                                 int* cellY);

    // Seams for the world model: who the player is, and party membership.
    static bool (*isPartyMember)(const CDrawItem* item);

    // The topmost drawable under a point of the view (render/roof.cpp); land
    // tiles are left out when skipLand is set. The last answer is kept and
    // given again, found in its cell's list, while neither the point, the
    // table's changes, the view nor what hides items changed.
    static CDrawItem* GetItemAtScreenLoc(int x, int y, int skipLand);
    // The land tile under a point of the view whose box centre is nearest to it.
    static CDrawItem* GetLandTileAtScreenLoc(int x, int y);
};
