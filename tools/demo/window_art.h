#pragma once
// The gump art of the in-game windows in the demo install: paperdoll,
// status window and bars, amount picker, journal and tips, skills, options,
// spellbook, book, bulletin board, shop and bill, trade, party, profile,
// radar, course map, quest arrow, target bar and the server's menus. Each
// piece is drawn at the size the window lays its controls out on: parchment
// sheets with their labels, buttons that say what they do, and plain marks.
#include "support/art_writer.h"

#include <string>

namespace demo {

// False (and a message in *error) when the font cannot be read.
bool DrawWindowGumps(kstest::IndexedFiles& gumps, const std::string& font, std::string* error);

} // namespace demo
