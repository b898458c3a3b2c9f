#pragma once
// A sign: a gump art with a text written into the art's text area.
#include "gumps/gump.h"

class CSignGump : public CGump {
public:
    // A second text, when given, follows the first on the next lines.
    CSignGump(int x, int y, int gumpArt, const char* text, CObj* owner, const char* secondText = nullptr);
    int IsSignGump() override { return 1; }
};
