#pragma once
// A sign: a gump art with a text written into the art's text area.
#include "gumps/gump.h"

class CSignGump : public CGump {
public:
    CSignGump(int x, int y, int gumpArt, const char* text, CObj* owner);
    int IsSignGump() override { return 1; }
};
