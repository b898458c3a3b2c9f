#pragma once
// Speech and message packets: 8-bit speech (0x1C) and localised messages
// (0xC1), and ShowSpeechText, which turns 8-bit speech into a bubble, a name
// label or a system line by its speech type.
#include <cstdint>

struct ReceivedPacket;

void HandleSpeechMessagePacket(ReceivedPacket& packet);
void HandleLocalizedMessagePacket(ReceivedPacket& packet);

// Shows received 8-bit speech; body is not used. A null name or text shows
// nothing. text may be masked in place.
void ShowSpeechText(uint32_t serial, int body, int type, uint16_t hue, int font, const char* name, char* text);

void RegisterSpeechPacketHandlers();

// Replacements for the calls into the speech module (tests): unset, the
// ignore list (CApp::IsIgnored), the word filter (FilterObsceneText) and
// 16-bit speech (ShowUnicodeSpeech) are used.
struct SpeechPacketLinks {
    bool (*isIgnored)(uint32_t serial) = nullptr;
    void (*filterObsceneText)(char* text) = nullptr;
    void (*showUnicodeSpeech)(uint32_t serial, int body, int type, uint16_t hue, int font, const char* language,
                              const char* name, const char16_t* text) = nullptr;
};
void SetSpeechPacketLinks(const SpeechPacketLinks& links);
const SpeechPacketLinks& CurrentSpeechPacketLinks();
