#pragma once
// The house placement preview. While the server waits for the player to
// place a multi (packet 0x99) or a group of objects (0xB4), every redraw of
// the world view places one translucent preview item per component at the
// cell under the pointer and deletes them at the end of the redraw, so the
// structure follows the pointer. A left click in the world view drops it.
#include <cstdint>
#include <memory>
#include <vector>

class CMultiTarget {
public:
    struct Component {
        int16_t dx, dy, dz;
        uint16_t art;
        uint16_t value; // 0 for multis; an object list's second value
        int32_t reserved;
    };
    struct ComponentList {
        char name[256];
        std::vector<Component> components;
    };

    CMultiTarget();
    virtual ~CMultiTarget();
    CMultiTarget(const CMultiTarget&) = delete;
    CMultiTarget& operator=(const CMultiTarget&) = delete;

    // The multi's component records, offset by the given cell offsets;
    // 0 (the current list kept) when the multi's entry is missing, else 1.
    int LoadMulti(int multiId, int dx, int dy, int dz);
    // count records of five values {art, value, x, y, z}; the offsets are
    // subtracted from each record's x, y and z.
    void LoadObjList(int count, const int* list, int dx, int dy, int dz);
    // One preview item per component at cell (x + dx, y + dy), dz above the
    // top of cell (x, y).
    void Place(int x, int y);
    // Drops the list.
    void Clear();

    const ComponentList* List() const { return list.get(); }
    // 1 from a load until a click in the world view clears the list.
    int32_t active = 0;

private:
    std::unique_ptr<ComponentList> list;
};

// The one preview object, made at start-up.
extern CMultiTarget* pMultiTarget;

// Deletes every preview item (each marks its box dirty).
void DeleteAllPreviewObjs();

// The world view's pointer, from the gump layer above; the program wires it.
struct PreviewLinks {
    // The map cell under the pointer when the pointer is over the world
    // view gump; false otherwise.
    bool (*cellUnderPointer)(int* cellX, int* cellY) = nullptr;
};
PreviewLinks& previewLinks();

// The draw manager's preview steps around one redraw of the world view:
// with an armed preview and the pointer over the world view gump, place it
// at the pointer's cell; afterwards delete its items again.
void PlacePreviewForFrame();
void RemovePreviewForFrame();

// A left press in the world view: an armed preview is cleared. False when
// the press must be ignored (a preview that may not be cleared by a click).
bool PreviewTakesWorldClick();
