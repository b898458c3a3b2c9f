#pragma once
// Book and spellbook windows. Stand-in until they are drawn: repaints are
// counted.
#include "gumps/gump.h"

class CDynamicObj;

class CBookGump : public CGump {
public:
    CBookGump(int x, int y, int gumpArt, CDynamicObj* book);
    int IsBookGump() override { return 1; }
    // Repaints both visible pages.
    virtual void Redraw() { ++redrawCount; }

    int redrawCount = 0;
};

class CSpellbookGump : public CBookGump {
public:
    explicit CSpellbookGump(CDynamicObj* spellbook);
    int IsBookGump() override { return 0; }
    int IsSpellbookGump() override { return 1; }
};
