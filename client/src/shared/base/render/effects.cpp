#include "render/effects.h"

CMissileGump::CMissileGump(int x_, int y_, int z_) : targetX(x_), targetY(y_), targetZ(z_)
{
    name = "missile gump";
}

CMissileGump::~CMissileGump() = default;

void CMissileGump::Update()
{
    if (--updatesLeft <= 0)
        delete this; // the gump destructor unlinks it
}

void ShiftAllEffects(int /*dx*/, int /*dy*/) {}
