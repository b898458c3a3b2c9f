#include "gumps/inputcontrol.h"

CInputControlGump::CInputControlGump(CGump* parentGump, int xx, int yy, int w)
    : CGump(xx, yy, parentGump, nullptr, 0, w, 0)
{
    name = "input control gump";
}
