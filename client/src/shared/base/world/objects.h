#pragma once
// World object classes, kept to what the map and the renderer need today:
// map statics (CObj), server objects (CDynamicObj) and containers, which
// own the components of oversized sprites. The world list holds every
// object put into the world, newest first.
#include "render/drawitem.h"

#include <cstdint>

class CObj : public CDrawItem {
public:
    explicit CObj(int art = 0);
    ~CObj() override;

    void Release() override;
    void DrawClip(const Rect* clip) override; // render/itemdraw.cpp
    void ComputeBounds() override;            // render/itemdraw.cpp
    // Key z, - 1 for a background art, + 1 with a height; not filed while
    // not shown.
    void AddToDrawList() override;
    bool IsObj() const override { return true; }
    bool IsDynamic() const override { return false; }
    uint32_t GetTileFlags() const override;
    int GetTopZ() const override { return z + GetHeight(); }
    void RemoveFromWorld() override;

    // Puts the object at (x, y, z) into the world list and the draw table.
    virtual void AddToWorld(int x, int y, int zz);
    virtual bool IsMultiComponent() const { return multiComponent; }
    virtual void SetMultiComponent(bool on) { multiComponent = on; }
    virtual int GetHeight() const;
    virtual bool IsGhost() const { return false; }

    int32_t artId = 0;     // item art number (0..0x3FFF)
    int32_t artOffset = 0; // added to artId for tile data of the drawn art
    uint16_t hue = 0;
    int32_t lightId = 0;
    bool shown = true;
    bool multiComponent = false;
    bool inWorld = false;
    CObj* worldNext = nullptr;
    CObj* worldPrev = nullptr;
};

class CDynamicObj : public CObj {
public:
    using CObj::CObj;
    bool IsDynamic() const override { return true; }

    uint32_t serial = 0; // bit 0x40000000 set for items
};

class CContainerObj : public CDynamicObj, public BigMobOwner {
public:
    using CDynamicObj::CDynamicObj;
    bool IsContainer() const override { return true; }
};

// A creature or character.
class CMobile : public CContainerObj {
public:
    explicit CMobile(uint32_t mobileSerial) : CContainerObj(0) { serial = mobileSerial; }
    bool IsMobile() const override { return true; }
    bool IsGhost() const override { return ghost; }

    int32_t warMode = 0; // non-zero: war
    uint8_t direction = 0;
    bool ghost = false;
};

// The player's own mobile; its destructor clears CApp::pPlayer.
class CPlayerMobile : public CMobile {
public:
    explicit CPlayerMobile(uint32_t playerSerial) : CMobile(playerSerial) {}
    ~CPlayerMobile() override;
    bool IsPlayer() const override { return true; }

    int lightLevel = 0; // the player's own light
};

// The first (newest) object of the world list.
CObj* WorldListHead();
// Releases every object in the world list (tests, resets).
void ReleaseWorldList();

// A map static of art (ids of 0x4000 and above become 1).
CObj* NewStaticObj(int art);

// The newest world-list object on cell (x, y) with z <= height < z + GetHeight.
CObj* FindObjectSpanning(int x, int y, int height);
