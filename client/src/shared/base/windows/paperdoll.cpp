#include "windows/paperdoll.h"

#include "world/objects.h"

CPaperdollGump::CPaperdollGump(int x_, int y_, CMobile* mobile, const char*, int)
    : CGump(x_, y_, nullptr, mobile, 0, 0, 0)
{
    name = "paperdoll gump";
}
