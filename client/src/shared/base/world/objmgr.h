#pragma once
// The object manager. Stand-in until the world objects land: it owns the
// tile-data tables and keeps no objects yet.
#include <cstdint>

class CObj;

class CObjectManager {
public:
    // Logs "CObjectManager::startup: begin.", allocates the tile data and
    // loads "tiledata.mul".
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
};
