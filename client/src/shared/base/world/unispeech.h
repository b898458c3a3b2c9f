#pragma once
// UTF-16 speech: the server's 0xAE shown as bubbles or system lines, and the
// player's speech sent as 0xAD.
#include <cstdint>

struct ReceivedPacket;
class CObj;

// 0xAE: serial, body, type, hue, font, language, 30-byte name, big-endian
// UTF-16 text (at most 2048 units, to its 0 unit or the packet's end).
void HandleUnicodeSpeechPacket(ReceivedPacket& packet);
void RegisterUnicodeSpeechPacketHandlers();

constexpr int kMaxUnicodeSpeechUnits = 2048;

// Shows received speech (types 0, 2, 3, 4, 8, 9 speech, 6 a name label, 7
// replacing speech; others nothing), masked while ObscenityFilter is on.
void ShowUnicodeSpeech(uint32_t serial, uint16_t body, int type, uint16_t hue, int font, const char* language,
                       const char* speakerName, char16_t* text);

// Calls Unicode speech makes into the drawing above it; the program wires
// them at start-up. Unset, it reports once that it is not available and
// speech shows as if no fade ran.
struct UnicodeSpeechLinks {
    bool (*deathFading)() = nullptr; // the death fade runs: speech is not shown
};
void SetUnicodeSpeechLinks(const UnicodeSpeechLinks& links);
const UnicodeSpeechLinks& CurrentUnicodeSpeechLinks();

// Trailing spaces removed, an emote (mode 2) in stars, 0xAD at once.
void SendUnicodeSpeech(const char16_t* text, int mode);

// Incoming translation: a translator takes the text (true) or refuses it
// (false, the bubble shows at once). None is installed until the
// translation client offers one.
using IncomingTranslator = bool (*)(CObj* speaker, uint32_t serial, const char* language, const char16_t* text);
void SetIncomingTranslator(IncomingTranslator translator);
IncomingTranslator CurrentIncomingTranslator();
