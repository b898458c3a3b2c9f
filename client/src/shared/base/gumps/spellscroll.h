#pragma once
// The spell scrolls a spellbook takes in: 64 spells, numbered 1-64.
constexpr int kSpellCount = 64;

// The item arts of the spell scrolls, one per spell, which a spellbook takes in.
constexpr int kFirstSpellScrollArt = 7981, kLastSpellScrollArt = kFirstSpellScrollArt + kSpellCount - 1;
inline bool IsSpellScrollArt(int art) { return art >= kFirstSpellScrollArt && art <= kLastSpellScrollArt; }
