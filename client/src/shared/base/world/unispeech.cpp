/*
 * Carries UTF-16 speech in both directions. A received packet is decoded by
 * HandleUnicodeSpeechPacket and passed to ShowUnicodeSpeech, which ends in a system line, a
 * translator taking the text, or a bubble over the speaker. SendUnicodeSpeech builds and sends the
 * player's own line. The translator and the fade link are shared globals that stay in force until
 * set again.
 */
#include "world/unispeech.h"

#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "report/report.h"
#include "core/huenumber.h"
#include "core/unavailable.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/speech.h"

#include <cstring>
#include <string>

namespace {

IncomingTranslator g_translator = nullptr;
UnicodeSpeechLinks g_links;

constexpr int kNameField = 30;
constexpr int kTextOffset = 45; // body offset of the text (packet offset 48)

// Speech is not shown while the death fade runs.
bool DeathFading()
{
    if (!g_links.deathFading) {
        static UnavailableFeature unavailable("the death fade for Unicode speech");
        unavailable.report();
        return false;
    }
    return g_links.deathFading();
}

} // namespace

void SetUnicodeSpeechLinks(const UnicodeSpeechLinks& links) { g_links = links; }
const UnicodeSpeechLinks& CurrentUnicodeSpeechLinks() { return g_links; }

void SetIncomingTranslator(IncomingTranslator translator) { g_translator = translator; }
IncomingTranslator CurrentIncomingTranslator() { return g_translator; }

void HandleUnicodeSpeechPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint16_t body = 0, hue = 0, font = 0;
    uint8_t type = 0;
    const uint8_t* language = nullptr;
    char name[kNameField + 1] = {};
    PacketGetLong(packet, &offset, &serial);
    PacketGetShort(packet, &offset, &body);
    PacketGetByte(packet, &offset, &type);
    PacketGetShort(packet, &offset, &hue);
    PacketGetShort(packet, &offset, &font);
    PacketGetPointer(packet, &offset, &language, 4);
    PacketGetText(packet, &offset, kNameField, name, sizeof name);
    // The reads above are not tested one by one; this covers them all. The fields add up to 4 + 2
    // + 1 + 2 + 2 + 4 + 30 = 45, so any other offset means one fell short, and language must not
    // be used before this point.
    if (PacketIsBad(packet) || offset != kTextOffset) {
        KSReport::error("HandleUnicodeSpeechPacket: packet of %d bytes is too short; dropped.\n", packet.length);
        return;
    }
    char languageCode[4] = {};
    // Only three of the four bytes are copied, so the code always ends in a zero.
    std::memcpy(languageCode, language, 3);
    char16_t text[kMaxUnicodeSpeechUnits + 1];
    PacketGetUnicodeText(packet, &offset, kTextToNul, reinterpret_cast<uint16_t*>(text), kMaxUnicodeSpeechUnits + 1);
    ShowUnicodeSpeech(serial, body, type, hues::FromPacket(hue), font, languageCode, name, text);
}

void RegisterUnicodeSpeechPacketHandlers() { RegisterPacketHandler(0xAE, HandleUnicodeSpeechPacket); }

void ShowUnicodeSpeech(uint32_t serial, uint16_t body, int type, uint16_t hue, int font, const char* language,
                       const char* speakerName, char16_t* text)
{
    (void)body;
    if (!speakerName || !text || DeathFading())
        return;
    // The text is masked in place, so it must be writable, and the system line, the translator and
    // the bubble all get the masked form.
    if (CApp::obscenityFilter)
        FilterObsceneUnicodeMixed(text);

    // Speech (translatable), a name label (kind 3, no speaker for serial -1),
    // or speech that replaces the speaker's bubbles.
    bool translatable = false, replaces = false;
    int lineKind = 2;
    switch (type & 0xFF) {
    case 0: case 2: case 3: case 4: case 8: case 9: translatable = true; break;
    case 6: lineKind = 3; break;
    case 7: replaces = true; break;
    default: return;
    }
    // A speaker that is not found has no place for a bubble, so the text becomes a system line.
    // The ignore list is asked only for speakers that were found.
    CObj* obj = (lineKind == 3 && serial == 0xFFFFFFFFu) ? nullptr : CObjectManager::FindObject(serial);
    if (!obj) {
        ShowUnicodeSystemMessage(hue, font, text, language);
        return;
    }
    if (CApp::IsIgnored(serial))
        return;
    barkTextBuffer = speakerName;
    TextManager::lineKind = lineKind;
    // A translator that returns true has taken the text, so no bubble is made and the speaker's
    // earlier bubbles are left as they are.
    if (translatable && CApp::translateIncoming && g_translator && g_translator(obj, serial, language, text))
        return;
    if (replaces)
        obj->ClearOverheadTexts();
    else
        obj->TrimOverheadTexts();
    // A label is drawn over the window that shows the item, if any.
    ShowUnicodeBark(obj, text, hue, font, language, lineKind == 3 ? FindGumpShowingObject(obj) : nullptr);
}

void SendUnicodeSpeech(const char16_t* text, int mode)
{
    std::u16string line(text ? text : u"");
    // Spaces go before the stars are added, so the emote "waves  " is sent as "*waves*".
    while (!line.empty() && line.back() == u' ')
        line.pop_back();
    const bool emote = mode == 2;
    if (emote)
        line = u"*" + line + u"*";
    // The 14 bytes are 3 of packet header, 1 of mode, 2 of hue, 2 of font, 4 of language and 2 for
    // the closing zero unit.
    constexpr size_t kMaxUnits = (kMaxPacketLength - 14) / 2;
    if (line.size() > kMaxUnits) {
        KSReport::warning("SendUnicodeSpeech: %zu units are more than a packet holds; cut to %zu.\n", line.size(),
                          kMaxUnits);
        line.resize(kMaxUnits);
    }
    PacketBuf<kMaxPacketLength> packet;
    PacketStart(packet, 0xAD);
    PacketPutByte(packet, static_cast<uint8_t>(emote ? 2 : mode));
    PacketPutShort(packet, emote ? CApp::emoteHue : CApp::speechHue);
    PacketPutShort(packet, static_cast<uint16_t>(emote ? CApp::emoteFont : CApp::speechFont));
    PacketPutBytes(packet, CApp::languageCode, 4);
    for (char16_t unit : line)
        PacketPutShort(packet, unit);
    PacketPutShort(packet, 0);
    CClientSock::Send(CApp::pClientSock, packet);
}
