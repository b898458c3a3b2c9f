#include "gumps/dumbgump.h"

CDumbGump::CDumbGump(int x_, int y_, int w, int h, int flag_) : CGump(x_, y_, nullptr, nullptr, 1, w, h), flag(flag_)
{
    name = "dumb gump";
    stride = w;
    AllocFrame(0, w, h, "dumb frame0 pBMP");
}

CDumbGump::~CDumbGump() = default;
