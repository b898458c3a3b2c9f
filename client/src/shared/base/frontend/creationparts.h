#pragma once
// Pieces the character creation screens share: their message boxes, the
// description box and the texts of the language sections they show.
#include "gumps/button.h"
#include "gumps/gump.h"
#include "gumps/htmlbox.h"

#include <string>

// A front-end message box owned by the screen, which stays hidden until the
// box closes.
void ShowCreationMessage(const char* text, CGump* owner);

// Text n of a language section (file and section of one name); "" when the
// section or the text is missing. The 8-bit form turns characters past 255
// into '?'.
std::u16string CreationSectionText16(const char* section, int n);
std::string CreationSectionText(const char* section, int n);
// The number of texts of that section, 0 when it is missing.
int CreationSectionCount(const char* section);

// Deletes the screen's old description box (when live) and adds a new
// read-only HTML box of that style at place showing text in text colour 1.
HTMLBox* ReplaceCreationDescription(CGump* screen, CGump* old, int style, const HTMLBoxPlace& place,
                                    const std::u16string& text);
