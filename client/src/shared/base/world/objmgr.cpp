#include "world/objmgr.h"

#include "platform/report.h"
#include "world/app.h"
#include "world/objects.h"
#include "world/tiledata.h"

void CObjectManager::startup()
{
    KSReport::message("CObjectManager::startup: begin.\n");
    TileData::startup();
    LoadTileData();
}

void CObjectManager::shutdown()
{
    TileData::shutdown();
}

bool CObjectManager::LoadTileData()
{
    return TileData::LoadTileData();
}

void CObjectManager::UpdateMovement() {}

void CObjectManager::ExpireOverheadTexts() {}

void CObjectManager::ReleaseAllObjects()
{
    KSReport::trace("CObjectManager::ReleaseAllObjects: begin.\n");
}

CObj* CObjectManager::FindObject(uint32_t serial)
{
    if (CApp::pPlayer && CApp::pPlayer->serial == serial)
        return CApp::pPlayer;
    return nullptr;
}
