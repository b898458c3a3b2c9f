#pragma once
// Character requests on a game connection: playing and creating a character.
#include <cstdint>

class PacketOut;

// The choices of the character creation screens.
struct CharacterCreation {
    uint8_t female = 0;
    uint8_t strength = 10, dexterity = 10, intelligence = 10;
    uint8_t skill[3] = {};
    uint8_t skillValue[3] = {};
    uint16_t skinHue = 0; // hues as chosen; the packet carries each plus 1
    uint16_t hairStyle = 0, hairHue = 0;
    uint16_t facialHairStyle = 0, facialHairHue = 0; // style 0 for a female character
    uint8_t shardIndex = 0;
    uint8_t startLocationIndex = 255; // 255: no start location list
    uint16_t startLocation = 0, startCity = 0;
};

// 0x5D: the character name, an empty password field, the slot and the local
// address of CApp::pClientSock. The password is not sent.
void BuildPlayCharacterPacket(PacketOut& packet, const char* name, const char* password, int slot);
// 0x00: name, password and the choices; the slot is CApp::defaultChar.
void BuildCreateCharacterPacket(PacketOut& packet, const char* name, const char* password,
                                const CharacterCreation& choices);
