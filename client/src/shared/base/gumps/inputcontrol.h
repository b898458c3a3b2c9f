#pragma once
// A one-line text input control. Stand-in until the control is drawn: it
// keeps its text and counts its repaints.
#include "gumps/gump.h"

#include <string>

class CInputControlGump : public CGump {
public:
    CInputControlGump(CGump* parent, int x, int y, int width);
    int IsInputControlGump() override { return 1; }
    void SetText(const char* newText) { text = newText ? newText : ""; }
    const std::string& Text() const { return text; }
    void Redraw() { ++redrawCount; }

    int redrawCount = 0;

private:
    std::string text;
};
