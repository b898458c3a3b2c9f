#pragma once
// The book window family. CBookGump is the base the spellbook builds on:
// a shown page, a page count and five book operations. Plain books are not
// drawn yet: their window only counts repaints.
#include "gumps/gump.h"

class CDynamicObj;

class CBookGump : public CGump {
public:
    // A window of frameCount frames, placed and sized by the derived window.
    explicit CBookGump(int frameCount = 0);
    CBookGump(int x, int y, int gumpArt, CDynamicObj* book);
    int IsBookGump() override { return 1; }
    // Repaints both visible pages.
    virtual void Redraw() { ++redrawCount; }
    virtual void NextPage() {}
    virtual void PrevPage() {}
    virtual void HandleClick(int, int) {}
    virtual void HandleDoubleClick(int, int) {}

    int redrawCount = 0;
    // The left page shown (1-based) and the number of pages.
    int page = 1;
    int pageCount = 0;
    int indexPageCount = 0;
};
