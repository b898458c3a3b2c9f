#pragma once
// A sign: a gump art with a text written into the art's text area.
#include "gumps/gump.h"

class CSignGump : public CGump {
public:
    // A second text, when given, follows the first on the next lines.
    CSignGump(int x, int y, int gumpArt, const char* text, CObj* owner, const char* secondText = nullptr);
    ~CSignGump() override;
    int IsSignGump() override { return 1; }

    // The open sign of the object (the first made for it), found without a
    // walk of the gumps; null when it has none or owner is null.
    static CSignGump* OpenFor(const CObj* owner);

private:
    const CObj* indexedAs = nullptr; // the owner it is found by, if any (kept when the owner goes)
};
