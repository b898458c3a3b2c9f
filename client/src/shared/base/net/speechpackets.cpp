/*
 * Turns two server packets into text on screen. Both open with the same header, read by one
 * helper, and a 30-byte name. 8-bit speech goes to ShowSpeechText, which picks a system line or
 * text over an object by the speech type; a localised message is first built from a numbered text
 * and its arguments, then passed on as 16-bit speech. Calls to the ignore list, the word filter
 * and the 16-bit display go through g_links, where a pointer that is set replaces the default.
 */
#include "net/speechpackets.h"

#include "gumps/gumpmgr.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "core/huenumber.h"
#include "core/language.h"
#include "report/report.h"
#include "unicode/unistring.h"
#include "render/drawmgr.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/speech.h"
#include "world/unispeech.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Marks text without a speaking object: type 1 then gets the "[System]: " prefix instead of a
// name, and type 6 skips the object lookup.
constexpr uint32_t kSystemSerial = 0xFFFFFFFFu;
// Counted in 16-bit units, without the terminator.
constexpr int kMaxLocalizedText = 1023;

SpeechPacketLinks g_links;

bool IsIgnored(uint32_t serial)
{
    return g_links.isIgnored ? g_links.isIgnored(serial) : CApp::IsIgnored(serial);
}

} // namespace

void SetSpeechPacketLinks(const SpeechPacketLinks& links)
{
    g_links = links;
}

const SpeechPacketLinks& CurrentSpeechPacketLinks() { return g_links; }

void ShowSpeechText(uint32_t serial, int /*body*/, int type, uint16_t hue, int font, const char* name, char* text)
{
    // Text that comes in while the death fade counter is nonzero is dropped, not kept for later.
    if (!name || !text || DrawManager::deathFadeCounter)
        return;
    // The filter writes into the caller's buffer, so it has to run before the branches below pass
    // the text on. The name is not filtered.
    if (CApp::obscenityFilter) {
        if (g_links.filterObsceneText)
            g_links.filterObsceneText(text);
        else
            FilterObsceneText(text);
    }

    switch (type) {
    case 1: {
        std::string line = serial == kSystemSerial ? std::string("[System]: ") + text
                                                   : std::string(name) + ": " + text;
        ShowSystemMessage(hue, font, line.c_str());
        return;
    }
    case 0:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
    case 10: {
        CObj* obj = CObjectManager::FindObject(serial);
        // The words of an unknown speaker still appear, as a system line without the name; the
        // ignore list is not asked on this path.
        if (!obj) {
            ShowSystemMessage(hue, font, text);
            return;
        }
        if (IsIgnored(serial))
            return;
        barkTextBuffer = name;
        TextManager::lineKind = TextManager::kSpeechLine;
        // Type 7 goes through SetOverheadText, the other types through AddOverheadText, where type
        // 10 alone passes 1 as the last argument.
        if (type == 7)
            obj->SetOverheadText(text, hue, font, nullptr);
        else
            obj->AddOverheadText(text, hue, font, nullptr, type == 10 ? 1 : 0);
        return;
    }
    case 6: {
        CObj* obj = serial != kSystemSerial ? CObjectManager::FindObject(serial) : nullptr;
        if (!obj) {
            ShowSystemMessage(hue, font, text);
            return;
        }
        if (IsIgnored(serial))
            return;
        barkTextBuffer = name;
        TextManager::lineKind = TextManager::kNameLabelLine;
        // Unlike speech, a label also hands over the gump found for the object.
        obj->AddOverheadText(text, hue, font, FindGumpShowingObject(obj), 0);
        return;
    }
    default: return; // 5 and 11-255 show nothing
    }
}

namespace {
// The fields 0x1C and 0xC1 open with: speaker serial, body, type, hue, font.
struct SpeechHeader {
    uint32_t serial = 0;
    uint16_t body = 0;
    uint8_t type = 0;
    uint16_t hue = 0, font = 0;
};

// Advances off by 11 bytes (4 + 2 + 1 + 2 + 2) and does not check for a short packet; the handlers
// test PacketIsBad once, after the name, before they use any field.
SpeechHeader ReadSpeechHeader(ReceivedPacket& packet, int* off)
{
    SpeechHeader h;
    PacketGetLong(packet, off, &h.serial);
    PacketGetShort(packet, off, &h.body);
    PacketGetByte(packet, off, &h.type);
    PacketGetShort(packet, off, &h.hue);
    PacketGetShort(packet, off, &h.font);
    h.hue = hues::FromPacket(h.hue);
    return h;
}
} // namespace

void HandleSpeechMessagePacket(ReceivedPacket& packet)
{
    int off = 0;
    const SpeechHeader h = ReadSpeechHeader(packet, &off);
    const uint32_t serial = h.serial;
    const uint16_t body = h.body, hue = h.hue, font = h.font;
    const uint8_t type = h.type;
    // The 30 bytes of the field plus a terminator.
    char name[31];
    PacketGetText(packet, &off, 30, name, sizeof name);
    if (PacketIsBad(packet))
        return;
    // Sized from what is left of the packet, so the longest possible text fits with its
    // terminator; with nothing left it is one zero byte, an empty text.
    std::vector<char> text(static_cast<size_t>(PacketRemaining(packet, off)) + 1, 0);
    PacketGetText(packet, &off, kTextToNul, text.data(), static_cast<int>(text.size()));
    ShowSpeechText(serial, body, type, hue, font, name, text.data());
}

void HandleLocalizedMessagePacket(ReceivedPacket& packet)
{
    int off = 0;
    const SpeechHeader h = ReadSpeechHeader(packet, &off);
    const uint32_t serial = h.serial;
    const uint16_t body = h.body, hue = h.hue, font = h.font;
    const uint8_t type = h.type;
    uint32_t number = 0;
    char name[31];
    PacketGetLong(packet, &off, &number);
    PacketGetText(packet, &off, 30, name, sizeof name);
    if (PacketIsBad(packet))
        return;
    // Two bytes make one unit and one more is kept for the terminator: 9 bytes left give 4 + 1 = 5
    // units.
    std::vector<uint16_t> units(static_cast<size_t>(PacketRemaining(packet, off) / 2) + 1, 0);
    const int count =
        PacketGetUnicodeText(packet, &off, kTextToNul, units.data(), static_cast<int>(units.size()), true);
    std::u16string arguments(units.begin(), units.begin() + count);

    CUnicodeString text;
    GetClilocText(text, static_cast<int32_t>(number));
    if (!arguments.empty())
        FormatClilocText(text, arguments.c_str(), static_cast<int32_t>(number));
    // A number without a text gives an empty string here instead of a null pointer. The copy can
    // be shortened without touching text.
    std::u16string shown(text.GetText() ? text.GetText() : u"");
    if (shown.size() > static_cast<size_t>(kMaxLocalizedText))
        shown.resize(kMaxLocalizedText);

    // Holds three letters and the terminator; snprintf cuts a longer code, and without a code it
    // stays empty.
    char language[4] = {};
    if (const char* code = LanguageManager::getUserLanguageCodeString())
        std::snprintf(language, sizeof language, "%s", code);

    if (g_links.showUnicodeSpeech)
        g_links.showUnicodeSpeech(serial, body, type, hue, font, language, name, shown.c_str());
    else
        ShowUnicodeSpeech(serial, body, type, hue, font, language, name, shown.data());
}

void RegisterSpeechPacketHandlers()
{
    RegisterPacketHandler(0x1C, HandleSpeechMessagePacket);
    RegisterPacketHandler(0xC1, HandleLocalizedMessagePacket);
}
