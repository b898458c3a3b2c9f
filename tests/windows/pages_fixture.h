#pragma once
// The world of the messenger and web page tests: the in-game window world
// with the page arts, a Unicode font, and the GM-services line link
// recording what the pages send.
#include "services/gmslinks.h"
#include "windows/window_fixture.h"

#include <string>
#include <utility>
#include <vector>

namespace kstest {

class PagesWorld : public WindowWorld {
protected:
    void buildMap(MapWriter& map) override;
    void SetUp() override;
    void TearDown() override;

    // Clicks the centre of a child of a window (a button).
    void ClickChild(CGump* child);
    void ClickAt(int x, int y);

    static inline std::vector<std::pair<int, std::u16string>> lines;
    std::vector<uint8_t> unifont;
};

} // namespace kstest
