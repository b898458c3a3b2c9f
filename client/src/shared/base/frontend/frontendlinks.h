#pragma once
// Calls the front-end screens make into the login connection and the main
// window, both of which sit above them. The program wires them at start-up;
// a call through an unset link reports once that it is not available and
// does nothing.
#include <cstdint>

struct CharacterCreation;

struct FrontEndLinks {
    // 0xA0 with the server index as the list gave it, on the current connection.
    void (*selectServer)(uint16_t serverIndex) = nullptr;
    // The delete prompt's OK for slot 0-4: false (logged) for an empty or
    // out-of-range slot.
    bool (*deleteCharacter)(int slot) = nullptr;
    // The main window out of and into full screen.
    void (*switchToWindowed)() = nullptr;
    void (*switchToFullScreen)() = nullptr;
    // Opens the main connection to a login server: 1, or 0 when every try failed.
    int (*connect)() = nullptr;
    // The login requests, each behind its waiting box: the account (0x80), the
    // character choice (0x5D) and the new character (0x00).
    void (*loginAccount)(const char* account, const char* password, uint8_t loginKey) = nullptr;
    void (*playCharacter)(const char* name, const char* password, int slot) = nullptr;
    void (*createCharacter)(const CharacterCreation& choices) = nullptr;
};
FrontEndLinks& frontEndLinks();

// The calls through the links (false while deleteCharacter is unset).
namespace frontend {
void SelectServer(uint16_t serverIndex);
bool DeleteCharacter(int slot);
void SwitchToWindowed();
void SwitchToFullScreen();
// 0 while the link is unset.
int Connect();
void LoginAccount(const char* account, const char* password, uint8_t loginKey);
void PlayCharacter(const char* name, const char* password, int slot);
void CreateCharacter(const CharacterCreation& choices);
} // namespace frontend
