#pragma once
// Multis: the component lists of houses and boats, read from "multi.mul"
// through "multi.idx". Components are statics placed relative to the multi.
#include <cstddef>
#include <cstdint>

class CObj;
class CDynamicObj;

class CMultiCompList {
public:
    struct Node {
        CObj* comp;
        int16_t dx, dy, dz;
        Node* prev;
        Node* next;
    };
    CMultiCompList() = default;
    ~CMultiCompList() { Release(); }
    CMultiCompList(const CMultiCompList&) = delete;
    CMultiCompList& operator=(const CMultiCompList&) = delete;

    void Append(CObj* comp, int dx, int dy, int dz);
    // Puts every component into the world relative to (x, y, z).
    CMultiCompList* Place(int x, int y, int z);
    // Releases the components (unless kept) and the nodes; empty, id -1.
    void Release();
    void SetKeep(bool on) { keep = on; }

    Node* first = nullptr;
    Node* last = nullptr;
    int32_t multiId = -1;
    int32_t keep = 0;
    int32_t extent = 0;
    int32_t placed = 0;
    int32_t count = 0;
};

class MruvuVanager {
public:
    static constexpr int kRecordSize = 12;
    static void startup();
    // Builds the object's component list from the multi's entry.
    static bool LoadMulti(int multiId, CDynamicObj* obj);
    // The same from the bytes of an entry (length / 12 records).
    static bool LoadMultiFromBytes(int multiId, CDynamicObj* obj, const uint8_t* bytes, size_t length);
};
