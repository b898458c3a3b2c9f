#pragma once
// The spellbook window and the spell icons dragged out of it. The book's
// spells are its container's contents, each an item whose amount is the
// spell number 1-64, kept in ascending order. Pages 1-8 are the circle index
// pages, page 9 + n the n-th spell held. A double click on a spell casts it.
#include "windows/book.h"

#include <cstdint>
#include <vector>

class CContainerObj;

class CSpellbookGump : public CBookGump {
public:
    static constexpr int kArt = 2220, kMinimizedArt = 2234;

    // x of -1 centres the book on the game view.
    CSpellbookGump(int x, int y, CContainerObj* book);
    explicit CSpellbookGump(CContainerObj* book) : CSpellbookGump(-1, -1, book) {}
    ~CSpellbookGump() override;

    void Draw(const Rect& clip) override
    {
        CatchUp();
        DrawMinimizable(clip);
    }
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    int IsBookGump() override { return 1; }
    int IsSpellbookGump() override { return 1; }
    int IsDropTarget() override { return 1; }

    void Redraw() override;
    void NextPage() override;
    void PrevPage() override;
    void HandleClick(int x, int y) override;
    void HandleDoubleClick(int x, int y) override;

    // The spell numbers the book holds, in list order.
    std::vector<int> Spells() const;
    // The same, with the page count set from them.
    std::vector<int> CountPages();
    // The spell under a point of an index spread, or 0.
    int SpellAt(int x, int y) const;
    // The spell of the icon under a point of a spell spread, or 0.
    int IconSpellAt(int x, int y) const;
    void Cast(int spell);
    void ShowMinimized(bool on);

    // The press, click and move state is the book's own (CBookGump).
    int pressedSpell = 0;
};

class CSpellIconGump : public CGump {
public:
    CSpellIconGump(int x, int y, int spellIndex);
    ~CSpellIconGump() override;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    int IsSpellIconGump() override { return 1; }
    int ClosesWithAll() override { return 0; }

    ClickTracker click;
    int spellIndex = 0; // 0-63
};

// The open icon of the spell (0-63), or null.
CSpellIconGump* OpenSpellIcon(int spellIndex);
// The spell number - 1 of the spell last cast, -1 for none.
int LastSpellCast();
// The spell's name (its title before the parenthesis), for the macros.
const char* SpellNameOf(int spellIndex);
