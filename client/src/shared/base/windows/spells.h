#pragma once
// The spell tables: 64 spells, eight per circle, numbered 1-64.
#include "gumps/spellscroll.h"

constexpr int kSpellsPerCircle = 8;

// "name (words)" of spell number 1-64; NULL outside.
const char* SpellTitle(int spell);
// The words spoken; "" outside.
const char* SpellWords(int spell);
// The reagent codes ("1"-"8", one per reagent); "" outside.
const char* SpellReagents(int spell);
// The reagent of code '1'-'8', else "Bad reagent".
const char* ReagentName(char code);
// "First Circle" .. "Eighth Circle", else "Bad Circle".
const char* CircleName(int circle);
// The circle (1-8) of spell number 1-64.
inline int SpellCircle(int spell) { return (spell - 1) / kSpellsPerCircle + 1; }
// The gump art of the spell's icon.
inline int SpellIconArt(int spell) { return 2240 + spell - 1; }
