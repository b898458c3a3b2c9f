#pragma once
// The gump art of character creation and the credits in the demo install:
// the profession screen's banner, picture frame, pictures and up button;
// the appearance screen's panels, name field, preview (body, underwear,
// trousers or skirt, shirt, every hair and beard style, drawn to be hued)
// and gender buttons; the start-city map with its dots; the credits'
// background.
#include "support/art_writer.h"

#include <string>

namespace demo {

// False (and a message in *error) when the font cannot be read.
bool DrawCreationGumps(kstest::IndexedFiles& gumps, const std::string& font, std::string* error);

} // namespace demo
