#include "windows/shop.h"

#include "world/objects.h"

CShopGump::CShopGump(int x_, int y_, CMobile* vendor, int mode) : CGump(x_, y_, nullptr, vendor, 0, 0, 0), buyMode(mode)
{
    name = "shop gump";
}
