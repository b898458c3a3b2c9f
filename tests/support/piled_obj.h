#pragma once
// An item of a pile on one cell that counts the times anything asks what it
// is, so that a test sees whether a check of the cell looks at the pile.
#include "world/objects.h"

namespace kstest {

class PiledObj : public CObj {
public:
    explicit PiledObj(int art) : CObj(art) {}
    bool IsObj() const override { return Asked(true); }
    bool IsMobile() const override { return Asked(false); }
    bool IsLandTile() const override { return Asked(false); }
    bool IsBigMobComponent() const override { return Asked(false); }
    static inline int asked = 0;

private:
    static bool Asked(bool answer)
    {
        ++asked;
        return answer;
    }
};

} // namespace kstest
