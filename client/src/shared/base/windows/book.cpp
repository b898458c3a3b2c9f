#include "windows/book.h"

#include "world/objects.h"

CBookGump::CBookGump(int frames_) : CGump(0, 0, nullptr, nullptr, frames_, 0, 0) { name = "book gump"; }

CBookGump::CBookGump(int x_, int y_, int gumpArt, CDynamicObj* book) : CGump(x_, y_, nullptr, book, 0, 0, 0)
{
    name = "book gump";
    artId = gumpArt;
}
