/*
 * Turns typed chat lines into packets, and received chat packets and numbered texts into strings
 * and colours. Typed text goes through ChatCommandLine, which puts one command letter in front,
 * and then through SendChatText, which builds and sends the packet; ReadChatCommand takes a server
 * packet apart into its fields. Wording comes from the language section through GetChatText, which
 * gives an empty string when a text is missing, so a caller has to cope with emptiness. The two
 * send functions do nothing without a client socket.
 */
#include "services/chat.h"

#include "LanguageSection/LanguageSection.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "core/config.h"
#include "core/language.h"
#include "report/report.h"
#include "unicode/unistring.h"
#include "core/app.h"

#include <cstring>

namespace {

// Chat text numbers of command words and their letters, tried in order.
struct CommandWord {
    int text;
    char16_t letter;
};
// The order counts, since the first word that matches wins. Texts 89, 92 and 93 share the letter
// z, and the letter a is left out because ChatCommandLine uses it for plain text.
constexpr CommandWord kCommandWords[] = {
    {65, u'b'}, {66, u'c'}, {67, u'd'}, {68, u'e'}, {69, u'f'}, {70, u'g'}, {71, u'h'}, {72, u'i'}, {73, u'j'},
    {74, u'k'}, {75, u'l'}, {76, u'm'}, {77, u'n'}, {78, u'o'}, {79, u'p'}, {80, u'q'}, {81, u'r'}, {82, u's'},
    {83, u't'}, {84, u'u'}, {85, u'v'}, {86, u'w'}, {87, u'x'}, {88, u'y'}, {89, u'z'}, {92, u'z'}, {93, u'z'},
    {90, u'A'},
};

// Folds A to Z only; any other letter has to match exactly.
char16_t lowerAZ(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

void appendText(std::u16string* out, const char16_t* text)
{
    for (const char16_t* c = text; c && *c; ++c)
        out->push_back(*c);
}

std::u16string readString(ReceivedPacket& packet, int* offset)
{
    uint16_t units[kChatStringLength + 1];
    const int n = PacketGetUnicodeText(packet, offset, kTextToNul, units, kChatStringLength + 1);
    return std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(n > 0 ? n : 0));
}

} // namespace

std::u16string GetChatText(int n)
{
    const LanguageSection* s = LanguageManager::isStarted()
                                   ? LanguageManager::loadSection("chat", static_cast<const char*>(nullptr), "chat")
                                   : nullptr;
    const CUnicodeString* t = s ? s->getStr(n, true) : nullptr;
    if (!t || !t->GetText())
        return {};
    return std::u16string(t->GetText(), static_cast<size_t>(t->GetLength()));
}

void FormatChatTemplate(const std::u16string& text, std::u16string* out, const char16_t* name,
                        const char16_t* message, int* nameStart, int* nameEnd)
{
    if (!out)
        return;
    // Text is appended, so the name's indexes count from the start of out, including what it held
    // before. With an empty out, "%1: %2", the name "Ann" and the message "Hi" give "Ann: Hi" with
    // nameStart 0 and nameEnd 2. An empty name puts nameEnd one below nameStart, and a text
    // without "%1" leaves both untouched.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            out->push_back(text[i]);
            continue;
        }
        if (i + 1 >= text.size())
            break; // a "%" at the end has no character to consume
        ++i;
        if (text[i] == u'1') {
            const size_t start = out->size();
            appendText(out, name);
            if (nameStart)
                *nameStart = static_cast<int>(start);
            if (nameEnd)
                *nameEnd = static_cast<int>(out->size()) - 1;
        } else {
            appendText(out, message);
        }
    }
}

void FormatChatText(int textNumber, std::u16string* out, const char16_t* name, const char16_t* message,
                    int* nameStart, int* nameEnd)
{
    FormatChatTemplate(GetChatText(textNumber), out, name, message, nameStart, nameEnd);
}

void ChatClassColours(int speakerClass, int* textColour, int* nameColour)
{
    const ConfigSettings& cfg = configSettings();
    int text = cfg.chatColorText, name = cfg.chatColorName;
    switch (speakerClass) {
    case 1:
    case 3: text = cfg.chatColorOpsText, name = cfg.chatColorOpsName; break;
    case 2: text = cfg.chatColorMutedText, name = cfg.chatColorMutedName; break;
    case 4: text = cfg.chatColorSelfText, name = cfg.chatColorSelfName; break;
    case 5: text = name = cfg.chatColorSystemMessage; break;
    default: break;
    }
    if (textColour)
        *textColour = text;
    if (nameColour)
        *nameColour = name;
}

int ChatUserListColour(char16_t digit)
{
    const ConfigSettings& cfg = configSettings();
    if (digit == u'1' || digit == u'3')
        return cfg.chatColorOpsName;
    if (digit == u'2')
        return cfg.chatColorMutedName;
    return cfg.chatColorName;
}

std::u16string ChatCommandLine(const std::u16string& typed)
{
    for (const CommandWord& w : kCommandWords) {
        const std::u16string word = GetChatText(w.text);
        // The length below is size() - 1, which would wrap round for an empty word.
        if (word.empty())
            continue;
        // For a word "/ban$" n is 4, so "/BAN Bob" matches on its first four characters, one space
        // is dropped, and the result is the command letter followed by "Bob".
        const size_t n = word.size() - 1; // the word's last character is not compared
        if (typed.size() < n)
            continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = lowerAZ(typed[i]) == lowerAZ(word[i]);
        if (!same)
            continue;
        size_t rest = n;
        // Only one space is dropped; further ones stay part of the argument.
        if (rest < typed.size() && typed[rest] == u' ')
            ++rest;
        std::u16string line(1, w.letter);
        line.append(typed, rest);
        return line;
    }
    return u"a" + typed;
}

void BuildChatOpenPacket(PacketOut& packet, const char16_t* chatName)
{
    PacketStart(packet, 0xB5);
    PacketPutByte(packet, 0);
    // The counter runs on from the first loop into the second, so name and zeros add up to 30
    // units: a name of 12 is followed by 18 zeros, a longer one is cut at 30, and a null name
    // gives 30 zeros.
    size_t i = 0;
    for (; i < 30 && chatName && chatName[i]; ++i)
        PacketPutShort(packet, static_cast<uint16_t>(chatName[i]));
    for (; i < 30; ++i)
        PacketPutShort(packet, 0);
    PacketPutShort(packet, 0);
}

void BuildChatTextPacket(PacketOut& packet, const char* languageCode, const std::u16string& text)
{
    PacketStart(packet, 0xB3);
    char code[4];
    CopyLanguageCode(code, languageCode);
    PacketPutBytes(packet, code, 4);
    const size_t n = text.size() < kChatStringLength ? text.size() : kChatStringLength;
    for (size_t i = 0; i < n; ++i)
        PacketPutShort(packet, static_cast<uint16_t>(text[i]));
    PacketPutShort(packet, 0);
}

void SendChatText(const std::u16string& text)
{
    if (!CApp::pClientSock)
        return;
    // 1023 units take 2046 bytes; the 16 more leave room for the packet's head, the 4 code bytes
    // and the closing zero unit.
    PacketBuf<2 * kChatStringLength + 16> packet;
    BuildChatTextPacket(packet, CApp::languageCode, text);
    CClientSock::Send(CApp::pClientSock, packet);
}

void SendChatOpen(const char16_t* chatName)
{
    if (!CApp::pClientSock)
        return;
    PacketBuf<64> packet;
    BuildChatOpenPacket(packet, chatName);
    CClientSock::Send(CApp::pClientSock, packet);
}

bool ReadChatCommand(ReceivedPacket& packet, ChatCommand* out)
{
    int offset = 0;
    uint16_t command = 0;
    const uint8_t* code = nullptr;
    // Both reads must succeed before out is written, so a packet that is too short leaves it
    // unchanged.
    if (!PacketGetShort(packet, &offset, &command) || PacketGetPointer(packet, &offset, &code, 4) != 4 || !code) {
        KSReport::error("ReadChatCommand: packet 0x%02X too short.\n", packet.id());
        PacketMarkBad(packet);
        return false;
    }
    out->command = command;
    // Three of the four code bytes are kept and the last place is set to zero, so language ends
    // properly whatever the packet holds.
    std::memcpy(out->language, code, 3);
    out->language[3] = 0;
    // Both strings advance the same offset, so first has to be read before second.
    out->first = readString(packet, &offset);
    out->second = readString(packet, &offset);
    return true;
}
