#pragma once
// Pieces the character creation screens share: their art buttons, their
// message boxes, the read-only description panel and the texts of the
// language sections they show.
#include "gumps/button.h"
#include "gumps/gump.h"

#include <string>

// An art push button with its hover art and tooltip, added to parent.
CButtonGump* AddCreationButton(CGump* parent, int x, int y, int up, int down, int hover, int tooltip,
                               CButtonGump::Callback fn);

// A front-end message box owned by the screen, which stays hidden until the
// box closes.
void ShowCreationMessage(const char* text, CGump* owner);

// Text n of a language section (file and section of one name) in 8 bits
// (characters past 255 become '?'); "" when the section or the text is
// missing.
std::string CreationSectionText(const char* section, int n);
// The number of texts of that section, 0 when it is missing.
int CreationSectionCount(const char* section);

// A read-only panel on the nine-piece frame of art 3000 showing a wrapped
// description in font 1, hue 1.
class CDescriptionBox : public CGump {
public:
    CDescriptionBox(int x, int y, int width, int height, const std::string& text);
    bool HitTest(int x, int y) override;
    // A press on the box does nothing; its release gives the mouse back.
    void OnLButtonUp(int x, int y) override;
    int ClosesWithAll() override { return 0; }

    std::string text;
};
