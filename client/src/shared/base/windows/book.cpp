#include "windows/book.h"

#include "world/objects.h"

CBookGump::CBookGump(int x_, int y_, int gumpArt, CDynamicObj* book) : CGump(x_, y_, nullptr, book, 0, 0, 0)
{
    name = "book gump";
    artId = gumpArt;
}

CSpellbookGump::CSpellbookGump(CDynamicObj* spellbook) : CBookGump(-1, -1, -1, spellbook) { name = "spellbook gump"; }
