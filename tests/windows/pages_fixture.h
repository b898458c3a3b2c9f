#pragma once
// The world of the messenger and web page tests: the in-game window world
// with the page arts, a Unicode font, and the GM-services line link
// recording what the pages send (or, for a test against a GM-services
// server, left as the program wires it).
#include "services/gmslinks.h"
#include "windows/window_fixture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kstest {

class PagesWorld : public WindowWorld {
protected:
    void buildMap(MapWriter& map) override;
    void SetUp() override;
    void TearDown() override;

    // The first top-level page of a class, or null.
    template <class Page> static Page* FindPage()
    {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (auto* p = dynamic_cast<Page*>(g))
                return p;
        return nullptr;
    }
    // The rows of a class in a list box, top to bottom.
    template <typename T> static std::vector<T*> Rows(CGump* box)
    {
        std::vector<T*> out;
        for (CGump* c = box->lastChild; c; c = c->previous)
            if (auto* t = dynamic_cast<T*>(c))
                out.push_back(t);
        std::sort(out.begin(), out.end(), [](T* a, T* b) { return a->y < b->y; });
        return out;
    }

    // Clicks the centre of a child of a window (a button).
    void ClickChild(CGump* child);
    void ClickAt(int x, int y);

    static inline std::vector<std::pair<int, std::u16string>> lines;
    // Cleared before SetUp: the pages' lines go to the program's own
    // GM-services connection instead of being recorded in lines.
    bool recordLines = true;
    std::vector<uint8_t> unifont;
};

} // namespace kstest
