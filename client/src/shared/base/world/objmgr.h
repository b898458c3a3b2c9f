#pragma once
// The object manager: tile data, the object lists' start-up, serial look-up,
// the death table and cell heights.
#include <cstdint>

class CObj;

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

    // The highest top on the cell: the land (mean of corners 1 and 3), then
    // every shown world object there; -127 comes back as 0.
    static int GetTopZAt(int x, int y);

    // Death table: a row per corpse; returns the row index of an existing
    // row, else the new count.
    static int AddDeathRow(uint32_t corpseSerial, uint32_t mobileSerial, uint8_t direction, int fallFlag);
    // Removes every row naming the corpse or the mobile, turns the corpse to
    // the fall direction and, unless keep, releases the dying mobile of the
    // last row removed.
    static void RemoveDeathRow(uint32_t corpseSerial, uint32_t mobileSerial, bool keep);
    static CObj* FindDeathCorpse(uint32_t mobileSerial);
    static bool IsInDeathTable(uint32_t corpseSerial, uint32_t mobileSerial);

    static bool IsFleshArt(int art);
    static bool IsBloodArt(int art);
};
