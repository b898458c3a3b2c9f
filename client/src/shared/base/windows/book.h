#pragma once
// The book window: an open double page, first the title spread (title and
// author on the left, page 1 on the right), then pages 2 and 3, and so on.
// The header packet 0x93 opens it and the page packet 0x66 fills it; a
// writable book is typed into in place and its changed pages go back to the
// server (0x66, and 0x93 for a new header) when the pages turn and when it
// closes. CSpellbookGump builds on the same window with its own pages.
#include "gumps/controlbase.h"
#include "core/bounds.h"
#include "gumps/gump.h"
#include "gumps/redrawmark.h"
#include "wire/requests.h"
#include "world/objects.h"

#include <cstdint>
#include <string>
#include <vector>

class CInputControlGump;

class CBookGump : public CGump {
public:
    static constexpr int kArt = 510;
    static constexpr int kFont = 4;
    static constexpr int kTextWidth = 156, kTextHeight = 178;
    // The most pages a book holds; a header naming more is refused.
    static constexpr int kMaxPages = bounds::kBookPages;

    // A window of frameCount frames, placed and sized by the derived window.
    explicit CBookGump(int frameCount = 0);
    CBookGump(int x, int y, int art, CDynamicObj* book, const char* title, const char* author, int pageCount,
              int fullMode, int writable);
    ~CBookGump() override;

    void Draw(const Rect& clip) override;
    bool PictureIsCurrent() override
    {
        CatchUp();
        return true;
    }
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void HandleKey(int key) override;
    void OnChildChanged(CGump* child) override;
    void Update() override;
    int IsBookGump() override { return 1; }

    virtual void Redraw();
    virtual void NextPage();
    virtual void PrevPage();
    virtual void HandleClick(int x, int y);
    virtual void HandleDoubleClick(int x, int y);

    // The server changed what the window shows: the next frame redraws it,
    // once however many pages or headers come before it.
    void MarkRedraw() { redrawMark.Mark(); }
    // Sends the changed header and pages (full-mode books only).
    void SaveBook();
    // A new header for the open book: title and author, fields included.
    void SetHeader(const char* title, const char* author);
    // Stores a page from the server at its index in the page store.
    void StorePage(int index, const std::vector<std::string>& lines);
    // The page record of book page number (1-based), or NULL.
    BookPage* PageRecord(int pageNumber);
    bool Editable() const { return fullMode && writable; }
    uint32_t Serial() const;

    int redrawCount = 0;
    RedrawMark redrawMark;
    BookPage* left = nullptr;
    BookPage* right = nullptr;
    std::vector<BookPage> pages;
    int fullMode = 0;
    // The book item while it lives (a window that found no free slot on it
    // is not closed with it).
    ObjRef<CDynamicObj> item;
    int headerChanged = 0;
    int writable = 0;
    // The left page of the shown spread: even, 0 for the title spread. The
    // spellbook counts its pages its own way in the same field.
    int page = 0;
    int pageCount = 0;
    int indexPageCount = 0;
    std::string title, author;
    CInputControlGump* titleField = nullptr;
    CInputControlGump* authorField = nullptr;
    int caretLeft = 0, caretLine = 0, caretColumn = 0;
    ClickTracker click;

protected:
    // The redraw a mark asked for, done by the first of the update, the draw
    // and the hit test.
    void CatchUp();

private:
    // A caret position by book page number (1-based), line and column.
    struct Caret {
        int page = 0, line = 0, column = 0;
    };

    void ShowSpread();
    void RequestPage(int pageNumber);
    int LinesThatFit() const;
    BookPage* CaretPage() { return caretLeft ? left : right; }
    int CaretPageNumber() const { return caretLeft ? page : page + 1; }
    // Shows the spread of the caret's page (turning when needed) and puts the caret there.
    void PlaceCaret(const Caret& c);
    // Breaks over-wide lines from (page, line) on, onto the following lines and pages.
    void Rewrap(int pageNumber, int line, Caret* caret);
    // Inserts a line; a full page pushes its last line to the top of the next one.
    void InsertLine(int pageNumber, int line, const std::string& text);
    void InsertChar(char c);
    void Backspace();
    void Enter();
    void PageUp();
    void PageDown();
    void LineUp();
    void LineDown();
    bool Right();
};
