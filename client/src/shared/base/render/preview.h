#pragma once
// The house placement preview. Stand-in until the preview lands: the object
// WinMain keeps for the whole run, showing nothing; it keeps what the target
// packets asked it to show.
#include <vector>

class CMultiTarget {
public:
    CMultiTarget();
    virtual ~CMultiTarget();

    // The multi to place, offset from the cursor cell.
    void LoadMulti(int multiId, int dx, int dy, int dz);
    // count records of five values {art, value, x, y, z}; the offsets are
    // subtracted from each record's x, y and z.
    void LoadObjList(int count, const int* list, int dx, int dy, int dz);

    int multiId = -1;
    int offsetX = 0, offsetY = 0, offsetZ = 0;
    std::vector<int> objList;
};

// The one preview object, made at start-up.
extern CMultiTarget* pMultiTarget;
