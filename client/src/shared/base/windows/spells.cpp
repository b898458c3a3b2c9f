/*
 * Holds the fixed spell, reagent and circle tables and hands out text from them through small
 * lookup functions. Callers pass numbers counted from 1, and each function checks the range before
 * it subtracts one to index its table, so a bad number yields a fallback instead of a read outside
 * the array. Nothing here changes at run time, and the strings returned are literals that a caller
 * must not free.
 */
#include "windows/spells.h"

namespace {

// The words appear twice, in the title's parenthesis and alone, so an edit to one has to be made
// in the other.
struct Spell {
    const char* title;
    const char* words;
    // One digit per reagent, read through ReagentName: "15" gives Ash Moss and Ember Dust.
    const char* reagents;
};

// The position in the list is the spell number less one, and SpellCircle works from the same
// number, so a row put in or moved renumbers those after it. Cleanse is the ninth entry: spell 9,
// index 8, circle (9 - 1) / 8 + 1 = 2.
const Spell kSpells[kSpellCount] = {
    {"Kindle (Ar Fen)", "Ar Fen", "15"},          {"Mend (Sol Ta)", "Sol Ta", "234"},
    {"Weaken (Dun Ro)", "Dun Ro", "46"},          {"Glimmer (Il Var)", "Il Var", "18"},
    {"Ward (Tor Ve)", "Tor Ve", "237"},           {"Chill (Kel Ma)", "Kel Ma", "67"},
    {"Slow (Dun Ve)", "Dun Ve", "46"},            {"Nourish (Sol Ma)", "Sol Ma", "123"},
    {"Cleanse (Sol Fen)", "Sol Fen", "23"},       {"Trap (Tor Ar)", "Tor Ar", "578"},
    {"Disarm (Dun Tor)", "Dun Tor", "57"},        {"Hasten (Ve Il)", "Ve Il", "345"},
    {"Blunt (Dun Ar)", "Dun Ar", "16"},           {"Harden (Tor Ro)", "Tor Ro", "2"},
    {"Sharpen (Ar Ro)", "Ar Ro", "37"},           {"Dim (Il Dun)", "Il Dun", "68"},
    {"Ember (Ar Kel)", "Ar Kel", "15"},           {"Seal (Tor Sol)", "Tor Sol", "27"},
    {"Taint (Ro Fen)", "Ro Fen", "6"},            {"Shift (Ve Ma)", "Ve Ma", "358"},
    {"Unseal (Sol Tor)", "Sol Tor", "27"},        {"Ice Spike (Kel Ar)", "Kel Ar", "17"},
    {"Veil (Il Ma)", "Il Ma", "46"},              {"Summon Beast (Ma Ro)", "Ma Ro", "478"},
    {"Restore (Sol Il)", "Sol Il", "234"},        {"Fire Wall (Ar Tor)", "Ar Tor", "158"},
    {"Spark Bolt (Fen Il)", "Fen Il", "18"},      {"Return (Ve Sol)", "Ve Sol", "358"},
    {"Drain (Ro Ma)", "Ro Ma", "46"},             {"Poison Cloud (Ro Ve)", "Ro Ve", "678"},
    {"Bless (Sol Ro)", "Sol Ro", "37"},           {"Curse (Dun Ma)", "Dun Ma", "246"},
    {"Dispel Field (Tor Dun)", "Tor Dun", "1358"}, {"Mark (Ve Ar)", "Ve Ar", "358"},
    {"Mind Blast (Il Ro)", "Il Ro", "1367"},      {"Paralyse (Kel Tor)", "Kel Tor", "235"},
    {"Lightning (Fen Ar)", "Fen Ar", "58"},       {"Mass Mend (Sol Ve)", "Sol Ve", "2345"},
    {"Blade Ring (Ar Ve)", "Ar Ve", "1378"},      {"Reflect (Tor Il)", "Tor Il", "38"},
    {"Explode (Ar Ma)", "Ar Ma", "158"},          {"Invisibility (Il Ve)", "Il Ve", "68"},
    {"Mass Curse (Dun Sol)", "Dun Sol", "2468"},  {"Reveal (Il Sol)", "Il Sol", "38"},
    {"Gate (Ve Tor)", "Ve Tor", "358"},           {"Energy Wall (Fen Tor)", "Fen Tor", "1578"},
    {"Flame Strike (Ar Il)", "Ar Il", "58"},      {"Polymorph (Ma Il)", "Ma Il", "368"},
    {"Mass Dispel (Tor Ma)", "Tor Ma", "1358"},   {"Meteor (Ar Sol)", "Ar Sol", "1358"},
    {"Chain Bolt (Fen Ro)", "Fen Ro", "1358"},    {"Earth Shake (Ro Tor)", "Ro Tor", "1358"},
    {"Storm Field (Fen Ma)", "Fen Ma", "1578"},   {"Soul Call (Sol Dun)", "Sol Dun", "1358"},
    {"Summon Daemon (Ma Dun)", "Ma Dun", "1358"}, {"Summon Air (Ma Ve)", "Ma Ve", "1358"},
    {"Summon Earth (Ma Tor)", "Ma Tor", "1358"},  {"Summon Fire (Ma Ar)", "Ma Ar", "1358"},
    {"Summon Water (Ma Kel)", "Ma Kel", "1358"},  {"Resurrect (Sol Sol)", "Sol Sol", "1358"},
    {"Inferno (Ar Ar)", "Ar Ar", "1358"},         {"Ice Storm (Kel Kel)", "Kel Kel", "1358"},
    {"Shadow Walk (Ve Dun)", "Ve Dun", "1358"},   {"Void (Dun Dun)", "Dun Dun", "1358"},
};

const char* const kReagents[8] = {"Ash Moss", "Root Bulb", "Silver Weed", "Grey Pearl",
                                  "Ember Dust", "Nightcap", "Web Silk", "Bright Salt"};

const char* const kCircles[8] = {"First Circle", "Second Circle", "Third Circle",   "Fourth Circle",
                                 "Fifth Circle", "Sixth Circle",  "Seventh Circle", "Eighth Circle"};

bool Valid(int spell) { return spell >= 1 && spell <= kSpellCount; }

} // namespace

// Outside the range this gives null, unlike the two below, so a caller has to test the title
// before using it as a string.
const char* SpellTitle(int spell) { return Valid(spell) ? kSpells[spell - 1].title : nullptr; }
const char* SpellWords(int spell) { return Valid(spell) ? kSpells[spell - 1].words : ""; }
const char* SpellReagents(int spell) { return Valid(spell) ? kSpells[spell - 1].reagents : ""; }

// Takes the character, not its value: '3' less '1' is index 2, Silver Weed, while the number 3
// gets the fallback.
const char* ReagentName(char code) { return code >= '1' && code <= '8' ? kReagents[code - '1'] : "Bad reagent"; }

const char* CircleName(int circle) { return circle >= 1 && circle <= 8 ? kCircles[circle - 1] : "Bad Circle"; }
