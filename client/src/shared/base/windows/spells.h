#pragma once
// The spell tables: 64 spells, eight per circle, numbered 1-64.
constexpr int kSpellCount = 64;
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
// The item arts of the spell scrolls, one per spell, which a spellbook takes in.
constexpr int kFirstSpellScrollArt = 7981, kLastSpellScrollArt = kFirstSpellScrollArt + kSpellCount - 1;
inline bool IsSpellScrollArt(int art) { return art >= kFirstSpellScrollArt && art <= kLastSpellScrollArt; }
