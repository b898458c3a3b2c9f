#pragma once
// The walking world seen through the program's own wiring: the mouse and gump
// managers started, the world view as the map gump at the screen's corner,
// and mouse events as a player makes them.
#include "gumps/gumpmgr.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "support/wired_program.h"
#include "core/app.h"
#include "world/objmgr.h"
#include "world/pathfind.h"
#include "world/walk_fixture.h"

#include <optional>

namespace kstest {

class ViewWorld : public WalkWorld {
protected:
    void SetUp() override
    {
        WalkWorld::SetUp();
        const CacheItemFn art = GetArtSource();
        wired.emplace();
        SetArtSource(art); // the generated world's art, not the install's
        CApp::inGame = 1;
        CApp::gameAreaX = CApp::gameAreaY = 0;
        MouseManager::startup();
        CGumpManager::startup();
        view = new CMapGump();
        GraphicManager::pMapGump = view;
        DrawManager::viewOffsetX = DrawManager::viewOffsetY = 0;
    }
    void TearDown() override
    {
        CGumpManager::shutdown();
        MouseManager::shutdown();
        GraphicManager::pMapGump = nullptr;
        CApp::inGame = 0;
        CApp::targetCursorUp = 0;
        CApp::targetCallback = nullptr;
        CObjectManager::dragInProgress = 0;
        CObjectManager::pDragGump = nullptr;
        CObjectManager::draggedSerial = 0;
        PathManager::FreeLists();
        TearDownWired();
        wired.reset();
        WalkWorld::TearDown();
    }
    // What a derived fixture undoes while the program is still wired, after
    // the gumps are gone.
    virtual void TearDownWired() {}

    // An item lying on the ground at (x, y), z 0.
    CDynamicObj* Ground(uint32_t serial, int art, int x, int y, int amount = 1)
    {
        CDynamicObj* d = NewDynamicObj(serial, art, 0);
        d->amount = static_cast<uint16_t>(amount);
        d->AddToWorld(x, y, 0);
        return d;
    }
    // The screen point over the middle of a drawable's picture.
    static void PointAt(const CDrawItem* item, int* x, int* y)
    {
        *x = (item->box.left + item->box.right) / 2 - DrawManager::viewOffsetX + CApp::gameAreaX;
        *y = (item->box.top + item->box.bottom) / 2 - DrawManager::viewOffsetY + CApp::gameAreaY;
    }
    // Puts the view so that the drawable shows at screen (sx, sy).
    static void Show(const CDrawItem* item, int sx, int sy)
    {
        DrawManager::viewOffsetX = (item->box.left + item->box.right) / 2 - sx;
        DrawManager::viewOffsetY = (item->box.top + item->box.bottom) / 2 - sy;
    }
    static void Move(int x, int y) { MouseManager::SetCursorPos(x, y); }
    static void Press(int x, int y) { MouseManager::OnLButtonDown(static_cast<int16_t>(x), static_cast<int16_t>(y)); }
    static void Release(int x, int y) { MouseManager::OnLButtonUp(static_cast<int16_t>(x), static_cast<int16_t>(y)); }

    std::optional<WiredProgram> wired;
    CMapGump* view = nullptr;
};

} // namespace kstest
