/*
 * Turns key and character input into one edited line and sends it according to its mode. OnChar
 * edits the text or switches the mode; Enter goes to Send, which saves the line for recall and
 * then picks a prompt reply, a party command, command mode or plain speech. Redraw composes
 * prefix, text and caret and passes them to the showLine link. ShowInputLine has that link's
 * signature and puts the line into a gump it makes on demand. Sends go through g_links, so the
 * links must be set before input arrives or the text goes nowhere.
 */
#include "gumps/inputwin.h"

#include "gumps/gumpmgr.h"
#include "gumps/inputgump.h"
#include "os/keys.h"
#include "os/messages.h"
#include "report/report.h"
#include "core/config.h"
#include "unicode/unitext.h"
#include "core/mainwindow.h"
#include "render/drawmgr.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/surface.h"
#include "render/unifont.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/walk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The ids matter to SendSlash: it handles 220 to 236 itself and turns 227 to 236 into party slots
// by subtraction, so the names "1" to "10" must keep consecutive ids. The -1 entry ends the
// search.
const SlashCommand kSlashCommands[] = {
    {216, "con"},   {217, "sw"},      {218, "next"},    {219, "done"},   {238, "dis"},       {10, "who"},
    {11, "where"},  {20, "query"},    {201, "fullscreen"}, {199, "action"}, {202, "helpme"}, {203, "version"},
    {204, "a"},     {220, "rem"},     {221, "add"},     {222, "quit"},   {223, "accept"},    {224, "decline"},
    {225, " "},     {226, "list"},    {227, "1"},       {228, "2"},      {229, "3"},         {230, "4"},
    {231, "5"},     {232, "6"},       {233, "7"},       {234, "8"},      {235, "9"},         {236, "10"},
    {237, "transworld"}, {-1, nullptr},
};

int FindSlashCommand(const char* word)
{
    if (!word || !*word)
        return -1;
    // The comparison is case-sensitive, so callers lower the word first.
    for (const SlashCommand* c = kSlashCommands; c->id != -1; ++c)
        if (std::strcmp(c->name, word) == 0)
            return c->id;
    return -1;
}

namespace {

InputWindowLinks g_links;
// Set by the recall key: the character message of the same press is dropped.
bool g_swallowNextChar = false;

constexpr int kCommandBody = 987;
constexpr int kFont8 = 3;
constexpr int kUnicodeFont = 0;
constexpr uint16_t kCommandHue = 995;
constexpr uint16_t kPartyHue = 1153;
constexpr int kVkS = 'S', kVkQ = 'Q';

void SystemLine(const char* text) { ShowSystemMessage(0, kFont8, text); }

void Bark(const char* text)
{
    // Without a bubble link the text still reaches the log.
    if (g_links.showBark)
        g_links.showBark(text);
    else
        KSReport::message("%s\n", text);
}

bool InParty() { return g_links.inParty && g_links.inParty(); }

int PlayerBody() { return g_links.playerBody ? g_links.playerBody() : 0; }

// The private-message slot (1-10) the line starts with: digits then a space.
int PrivateSlot(const uint16_t* text, int length)
{
    // At most three digits are read. "10 hi" gives 10, while "11 hi" is out of range and "7"
    // without a space is not yet a slot, so both give 0.
    int i = 0, n = 0;
    while (i < length && i < 3 && text[i] >= '0' && text[i] <= '9')
        n = n * 10 + (text[i++] - '0');
    return i > 0 && i < length && text[i] == ' ' && n >= 1 && n <= 10 ? n : 0;
}

std::u16string Units(const char* s)
{
    std::u16string out;
    // The cast keeps bytes of 128 and more in the range 128 to 255 where char is signed; without
    // it they would widen to values such as 0xFFE9.
    for (; *s; ++s)
        out.push_back(static_cast<unsigned char>(*s));
    return out;
}

} // namespace

// The table is copied, so the caller's struct may go away afterwards, but the functions it points
// to must stay valid.
void SetInputWindowLinks(const InputWindowLinks& links) { g_links = links; }

const InputWindowLinks& CurrentInputWindowLinks() { return g_links; }

CInputWindow* CInputWindow::instance = nullptr;

CInputWindow::CInputWindow()
{
    KSReport::message("CInputWindow::CInputWindow(): begin.\n");
    // The first window made becomes the shared instance. A later one leaves it alone, and the
    // destructor clears the pointer only for its owner.
    if (!instance)
        instance = this;
}

CInputWindow::~CInputWindow()
{
    if (instance == this)
        instance = nullptr;
}

std::string CInputWindow::Narrow(int from) const
{
    // Clamping makes a start past the end give an empty string instead of a negative length.
    const int start = std::clamp(from, 0, m_length);
    return UnicodeNarrow({reinterpret_cast<const char16_t*>(m_text) + start, static_cast<size_t>(m_length - start)});
}

void CInputWindow::Clear()
{
    // Only the length and mode are reset. The old units stay in m_text beyond the length, and the
    // shown line stays as it was until Redraw.
    m_length = 0;
    m_mode = kSpeechNormal;
}

// Does not redraw, so the new prefix appears with the next Redraw.
void CInputWindow::SetSpeechMode(int mode) { m_mode = mode; }

void CInputWindow::SetLine(const char* text, int mode)
{
    m_length = 0;
    // Text beyond 128 characters is cut off. The glyph and width checks of Append are not applied
    // here.
    for (const char* c = text ? text : ""; *c && m_length < kMaxLength; ++c)
        m_text[m_length++] = static_cast<unsigned char>(*c);
    m_mode = mode;
    Redraw();
}

int CInputWindow::OnKeyDown(uint32_t vk, uint32_t keyFlags)
{
    const bool alt = CWinApp::keyAlt || (keyFlags & os::kKeyAltDownBit);
    // Alt+S and Alt+Tab are reported as unused in every state, so this test comes before the one
    // that claims all keys.
    if (alt && (vk == kVkS || vk == os::vk::Tab))
        return 0;
    // Keys are claimed without effect outside the game, under a modal gump or while text is typed.
    // Walking and recall therefore work only on an empty line.
    if (!CApp::inGame || CGumpManager::GetModalGump() || m_length > 0)
        return 1;
    int dir = -1;
    switch (vk) {
    // Directions count clockwise in eighths of a turn from Up at 0: Right is 2, Down is 4, Home is
    // 7.
    case os::vk::Up: dir = 0; break;
    case os::vk::Prior: dir = 1; break;
    case os::vk::Right: dir = 2; break;
    case os::vk::Next: dir = 3; break;
    case os::vk::Down: dir = 4; break;
    case os::vk::End: dir = 5; break;
    case os::vk::Left: dir = 6; break;
    case os::vk::Home: dir = 7; break;
    default: break;
    }
    // dir is the arrow's screen direction, which is the map direction + 1.
    if (dir >= 0) {
        if (g_links.keyWalk)
            g_links.keyWalk(dir, keyFlags);
        else
            Walker::KeyWalk(dir, keyFlags);
        return 1;
    }
    if (vk == kVkQ && CWinApp::keyCtrl) {
        // Brings back the last sent line with its mode. Before anything was sent the saved length
        // is 0 and the line stays empty.
        m_length = std::clamp(m_lastLength, 0, kMaxLength);
        std::copy_n(m_last, m_length, m_text);
        m_mode = m_lastMode;
        g_swallowNextChar = true;
        Redraw();
        return 1;
    }
    return 0;
}

void CInputWindow::Append(uint16_t ch)
{
    // Control characters and DEL are dropped here, as is anything typed into a full line.
    if (m_length >= kMaxLength || ch < 0x20 || ch == 0x7F)
        return;
    const bool unicode = CApp::unicodeSpeech != 0;
    const int font = unicode ? kUnicodeFont : kFont8;
    // In 8-bit mode a unit above 0xFF has no single-byte form.
    if (!unicode && ch > 0xFF)
        return;
    if (g_links.hasGlyph && !g_links.hasGlyph(font, ch, unicode))
        return;
    // The character is stored first so that the width can be measured with it, but it counts only
    // once m_length grows. A width of 599 is kept and 600 is refused; the mode prefix is not
    // measured.
    m_text[m_length] = ch;
    if (g_links.textWidth && g_links.textWidth(font, m_text, m_length + 1, unicode) >= kMaxLineWidth)
        return; // too wide: the character is not kept
    ++m_length;
}

void CInputWindow::OnChar(int ch)
{
    if (!CApp::inGame)
        return;
    if (g_swallowNextChar) {
        g_swallowNextChar = false;
        return;
    }
    if (ch < 0 || ch > 0xFFFF)
        return;
    switch (ch) {
    case '\b':
        // Deleting the last character also returns to normal speech, so the mode does not outlive
        // its text.
        if (m_length > 0 && --m_length == 0)
            m_mode = kSpeechNormal;
        break;
    case '\r':
    case '\n':
        // Enter on an empty line sends nothing, not even while a prompt is pending.
        if (m_length > 0)
            Send();
        break;
    case ' ':
        // A single mark followed by a space selects the mode, and both are removed from the text:
        // "! " starts a yell, ": " an emote, "; " a whisper and "' " normal speech. With more text
        // before it the space is an ordinary character.
        if (m_length == 1 && (m_text[0] == '!' || m_text[0] == '\'' || m_text[0] == ':' || m_text[0] == ';')) {
            m_mode = m_text[0] == '!' ? kSpeechYell : m_text[0] == ':' ? kSpeechEmote
                                                    : m_text[0] == ';' ? kSpeechWhisper
                                                                       : kSpeechNormal;
            m_length = 0;
        } else {
            Append(' ');
        }
        break;
    case '/':
        // As the first character the slash only selects party mode and is not stored, so SendSlash
        // sees the line without it.
        if (m_length == 0)
            m_mode = kSpeechParty;
        else
            Append('/');
        break;
    case '.':
    case '=':
        // The mark opens command mode only on an empty line and for the one body; otherwise it is
        // typed as usual.
        if (m_length == 0 && PlayerBody() == kCommandBody)
            m_mode = kSpeechCommand;
        else
            Append(static_cast<uint16_t>(ch));
        break;
    case '+':
    case '-':
        if (swallowCount > 0)
            --swallowCount;
        else
            Append(static_cast<uint16_t>(ch));
        break;
    default:
        Append(static_cast<uint16_t>(ch));
        break;
    }
    Redraw();
}

void CInputWindow::Send()
{
    // Saved before any sending, because the paths below empty the line. Prompt answers can be
    // recalled too.
    std::copy_n(m_text, m_length, m_last);
    m_lastLength = m_length;
    m_lastMode = m_mode;
    // A pending prompt takes the line whatever its mode. This path returns before Clear because a
    // failed reply must leave the text in place.
    if (CApp::promptActive) {
        SendUnicodePromptReply(1, m_text, m_length); // clears and redraws
        return;
    }
    if (m_mode == kSpeechParty) {
        SendSlash();
    } else if (m_mode == kSpeechCommand) {
        SendCommandMode();
    } else if (CApp::unicodeSpeech) {
        // m_text carries no terminator and may be full, so the link gets a terminated copy.
        std::u16string s(reinterpret_cast<const char16_t*>(m_text), static_cast<size_t>(m_length));
        if (g_links.sayUnicodeText)
            g_links.sayUnicodeText(reinterpret_cast<const uint16_t*>(s.c_str()), m_mode);
    } else if (g_links.sayText) {
        g_links.sayText(Narrow().c_str(), m_mode);
    }
    Clear();
}

void CInputWindow::SendCommandMode()
{
    std::string line = Narrow();
    size_t space = line.find(' ');
    // Without a space the whole line becomes the word. "Con Old Shard" gives the word "con" and
    // the argument "Old Shard": only the word is lowered.
    std::string word = line.substr(0, space);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (word == "next") {
        if (g_links.sendTextCommand)
            g_links.sendTextCommand(218, arg.c_str());
    } else if (word == "con") {
        if (g_links.connectToShardByName)
            g_links.connectToShardByName(arg.c_str());
    } else if (word == "dis") {
        if (g_links.closeShardConnection)
            g_links.closeShardConnection();
    } else if (word == "sw") {
        if (g_links.switchServer)
            g_links.switchServer();
    } else if (CApp::unicodeSpeech) {
        // Lines that match no shard command are spoken as normal speech with "=" in front. The
        // text comes from m_text rather than the narrowed line, so wide characters survive.
        std::u16string s = u"=" + std::u16string(reinterpret_cast<const char16_t*>(m_text), static_cast<size_t>(m_length));
        if (g_links.sayUnicodeText)
            g_links.sayUnicodeText(reinterpret_cast<const uint16_t*>(s.c_str()), kSpeechNormal);
    } else if (g_links.sayText) {
        g_links.sayText(("=" + line).c_str(), kSpeechNormal);
    }
}

void CInputWindow::SendSlash()
{
    int i = 0;
    while (i < m_length && m_text[i] == ' ')
        ++i;
    std::string word;
    while (i < m_length && m_text[i] != ' ') {
        uint16_t c = m_text[i++];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<uint16_t>(c - 'A' + 'a');
        // Characters outside ASCII become '?', so such a word cannot match a command by accident.
        word.push_back(c <= 0x7F ? static_cast<char>(c) : '?');
    }
    const std::string arg = i < m_length ? Narrow(i + 1) : std::string();
    const int id = FindSlashCommand(word.c_str());
    // Other table words, such as "where" (11), are not run from here. They fall through and are
    // treated as party chat like unknown words.
    if (id >= 220 && id <= 236) {
        if (echoCommands) {
            char echo[300];
            std::snprintf(echo, sizeof echo, "%s %s", word.c_str(), arg.c_str());
            Bark(echo);
        }
        const bool party = InParty();
        const bool invited = g_links.partyInvitationPending && g_links.partyInvitationPending();
        switch (id) {
        case 220:
            if (!party)
                SystemLine("You are not in a party.");
            else if (g_links.sendPartyRemoveMember)
                g_links.sendPartyRemoveMember(0);
            break;
        case 221:
            // No new member request is started while a target cursor is already up.
            if (!CApp::targetCursorUp && g_links.sendPartyAddMember)
                g_links.sendPartyAddMember(0);
            break;
        case 222:
            if (g_links.sendPartyRemoveMember)
                g_links.sendPartyRemoveMember(CApp::playerSerial);
            break;
        case 223:
        case 224:
            if (invited) {
                if (id == 223 && g_links.sendPartyAccept)
                    g_links.sendPartyAccept();
                if (id == 224 && g_links.sendPartyDecline)
                    g_links.sendPartyDecline();
            } else if (party) {
                SystemLine(id == 223 ? "You have already joined the party."
                                     : "Too late to decline, you are already in the party. Try /quit.");
            } else {
                SystemLine("No one has invited you to be in a party.");
            }
            // Runs for accept and decline alike, whatever the outcome, so one answer uses up the
            // invitation. The state was read into a local before this.
            if (g_links.clearPartyInvitation)
                g_links.clearPartyInvitation();
            break;
        case 226:
            break; // "list": consumed
        default: { // 227-236: a private message to member 1-10
            // "/3 hello" finds id 229, which is slot 2 counted from 0. The link gets the whole
            // typed line, number included.
            const int slot = id - 227;
            if (!party) {
                char note[300];
                std::snprintf(note, sizeof note, "Note to self: %s", Narrow().c_str());
                Bark(note);
            } else if (g_links.partyMemberSerial && g_links.sendPartyPrivateMessage) {
                const uint32_t serial = g_links.partyMemberSerial(slot);
                // A serial of 0 means the slot is empty, and the message is dropped without
                // notice.
                if (serial)
                    g_links.sendPartyPrivateMessage(serial, m_text, m_length);
            }
            break;
        }
        }
        return;
    }
    // No party command matched, so the full line is party chat, or a note to the player when there
    // is no party.
    if (InParty()) {
        if (g_links.sendPartyMessage)
            g_links.sendPartyMessage(m_text, m_length);
    } else {
        char note[300];
        std::snprintf(note, sizeof note, "Note to self: %s", Narrow().c_str());
        Bark(note);
    }
}

void CInputWindow::SendPromptReply(int type, const char* text)
{
    std::u16string units = Units(text ? text : "");
    SendUnicodePromptReply(type, reinterpret_cast<const uint16_t*>(units.data()), static_cast<int>(units.size()));
}

void CInputWindow::SendUnicodePromptReply(int type, const uint16_t* text, int length)
{
    // A null text or negative length counts as an empty reply.
    length = text ? std::max(length, 0) : 0;
    bool sent = false;
    if (g_links.promptUnicode && g_links.promptUnicode()) {
        // Only the UTF-16 reply is cut, to 254 units. A typed line has at most 128, so the limit
        // matters for other callers.
        const int n = std::min(length, kMaxPromptReply);
        std::u16string s(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(n));
        sent = g_links.sendUnicodePromptReply &&
               g_links.sendUnicodePromptReply(type, reinterpret_cast<const uint16_t*>(s.c_str()), n);
    } else {
        std::string s;
        for (int i = 0; i < length; ++i)
            if (text[i] < 0x80)
                s.push_back(static_cast<char>(text[i]));
        sent = g_links.sendPromptReply && g_links.sendPromptReply(type, s.c_str());
    }
    if (!sent) {
        KSReport::warning("CInputWindow::SendPromptReply: the reply to the server's prompt was not sent.\n");
        SystemLine("Your reply could not be sent.");
        return;
    }
    // Reached only after a successful send. The prompt flag is dropped here so that the next Enter
    // sends speech again.
    CApp::promptActive = 0;
    Clear();
    Redraw();
}

void CInputWindow::Redraw()
{
    const bool unicode = CApp::unicodeSpeech != 0;
    std::u16string prefix;
    uint16_t hue = CApp::speechHue;
    int font = CApp::speechFont;
    switch (m_mode) {
    case kSpeechEmote:
        prefix = u"Emote: ";
        hue = CApp::emoteHue;
        font = CApp::emoteFont;
        break;
    case kSpeechCommand:
        prefix = u"C: ";
        hue = kCommandHue;
        break;
    case kSpeechWhisper:
        prefix = u"Whisper: ";
        break;
    case kSpeechYell:
        prefix = u"Yell: ";
        break;
    case kSpeechParty: {
        // The slot is worked out from the text on each redraw, so the prefix changes from "Party:
        // " to "Tell [name]: " as soon as the space after the number is typed. Names are looked up
        // from 0, hence slot - 1.
        const int slot = PrivateSlot(m_text, m_length);
        const char* name = slot && g_links.partyMemberName ? g_links.partyMemberName(slot - 1) : nullptr;
        prefix = slot ? u"Tell [" + Units(name ? name : "") + u"]: " : u"Party: ";
        hue = kPartyHue;
        break;
    }
    case kSpeechBroadcast:
        prefix = u"Broadcast: ";
        hue = kCommandHue;
        break;
    default:
        break;
    }
    m_display = prefix;
    m_display.append(reinterpret_cast<const char16_t*>(m_text), static_cast<size_t>(m_length));
    // The caret is shown only while no gump has the focus. It is part of the display text and
    // never of the line that is sent.
    if (!CGumpManager::GetFocusGump())
        m_display.push_back(u'_');
    m_displayHue = hue;
    m_displayFont = font;
    // The pointer refers to m_display and holds only until the next Redraw, so a link that needs
    // the text later must copy it.
    if (g_links.showLine)
        g_links.showLine(reinterpret_cast<const uint16_t*>(m_display.data()), static_cast<int>(m_display.size()), hue,
                         font, unicode);
}

namespace {

// The line's gump, made on the first line shown.
CInputGump* g_lineGump = nullptr;

// The gump can be deleted elsewhere, so the stored pointer is used only after the manager confirms
// it is live. Otherwise the next shown line makes a new gump.
CInputGump* LineGump() { return CGumpManager::IsLive(g_lineGump) ? g_lineGump : nullptr; }

} // namespace

void ShowInputLine(const uint16_t* text, int length, uint16_t hue, int font, bool unicode)
{
    const auto* units = reinterpret_cast<const char16_t*>(text);
    // A null text or negative length becomes an empty line.
    const std::u16string wide(units ? units : u"", units ? static_cast<size_t>(std::max(length, 0)) : 0);
    std::string narrow;
    for (char16_t c : wide)
        narrow.push_back(static_cast<char>(c < 256 ? c : '?'));
    CInputGump* gump = LineGump();
    if (!gump && !CApp::inGame)
        return; // made once the player is in the world
    if (!gump) {
        if (unicode)
            g_lineGump = new CInputGump(wide.c_str(), hue, font, true);
        else
            g_lineGump = new CInputGump(narrow.c_str(), hue, font, false);
        gump = g_lineGump;
    } else if (unicode) {
        gump->RedrawUnicode(wide.c_str(), hue);
    } else {
        gump->Redraw(narrow.c_str(), hue, font);
    }
    // Set on every call: a line shown outside the game still updates an existing gump but keeps it
    // hidden.
    gump->visible = CApp::inGame ? 1 : 0;
}

Rect InputLineBox()
{
    CInputGump* gump = LineGump();
    return gump ? Rect{gump->x, gump->y, gump->x + gump->width, gump->y + gump->height} : Rect{};
}

CInputGump* InputLineGump() { return LineGump(); }

void ResetInputLineForTesting()
{
    // Deletes only a live gump, so one that is already gone is not freed twice.
    if (CInputGump* gump = LineGump())
        delete gump;
    g_lineGump = nullptr;
}

void SendHelpRequest()
{
    if (g_links.sendHelpRequest)
        g_links.sendHelpRequest();
    else
        KSReport::trace("SendHelpRequest: no connection yet\n");
}
