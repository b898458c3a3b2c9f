#pragma once
// What the character screens choose and show: the slot sizes, the choices of
// the creation screens and the selection state the character list leaves.
#include <cstdint>

inline constexpr int kCharacterSlots = 5;
inline constexpr int kCharacterFieldLength = 30;
// A slot's name or password keeps at most this many characters.
inline constexpr int kCharacterNameLength = 29;
inline constexpr int kStartLocationEntrySize = 63;
inline constexpr int kStartLocationNameField = 31;

// The choices of the character creation screens.
struct CharacterCreation {
    uint8_t female = 0;
    uint8_t strength = 10, dexterity = 10, intelligence = 10;
    uint8_t skill[3] = {};
    uint8_t skillValue[3] = {};
    uint16_t skinHue = 0; // hues as chosen (0: none); the packet carries each plus 1, none as 0
    uint16_t hairStyle = 0, hairHue = 0;
    uint16_t facialHairStyle = 0, facialHairHue = 0; // style 0 for a female character
    uint8_t shardIndex = 0;
    uint8_t startLocationIndex = 255; // 255: no start location list
    uint16_t shirtHue = 0, pantsHue = 0; // in the packet's last two words
};

// The choices of the character creation screens, read when the request is sent.
CharacterCreation& charCreateRequest();

// The character selection as the packets left it.
struct CharacterSelection {
    bool open = false; // the selection screen is up (a list arrived, no world yet)
    int filled = 0;    // slots with a name
};
CharacterSelection& characterSelection();
