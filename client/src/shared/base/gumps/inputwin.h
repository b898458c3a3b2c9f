#pragma once
// The speech and command line at the bottom of the game window. Not a gump:
// the window procedure hands it the keys and characters no focused gump
// takes. It keeps the typed line (8-bit characters, or UTF-16 units while
// CApp::unicodeSpeech is set) and its speech mode, and on Enter sends the
// line as speech, as the answer to a server prompt, as a shard command or
// as a party command.
#include "render/surface.h"

#include <cstdint>
#include <string>

class CInputGump;

// Speech modes.
enum : int {
    kSpeechNormal = 0,
    kSpeechBroadcast = 1,
    kSpeechEmote = 2,
    kSpeechCommand = 5,
    kSpeechWhisper = 8,
    kSpeechYell = 9,
    kSpeechParty = 11,
};

// Calls into modules the input line does not own; the application wires
// them. Unset entries do nothing (queries answer "no"; a prompt reply is not
// sent).
struct InputWindowLinks {
    // Speech (SayText, SayUnicodeText) with the mode as the speech type.
    void (*sayText)(const char* text, int mode) = nullptr;
    void (*sayUnicodeText)(const uint16_t* text, int mode) = nullptr;
    // The reply to the pending server prompt: packet 0x9A (8-bit) or 0xC2
    // (UTF-16, at most 254 units); the prompt's serial and id are the caller's.
    // False when the reply could not be sent.
    bool (*sendPromptReply)(int type, const char* text) = nullptr;
    bool (*sendUnicodePromptReply)(int type, const uint16_t* text, int length) = nullptr;
    bool (*promptUnicode)() = nullptr;
    // Packet 0x9B.
    void (*sendHelpRequest)() = nullptr;

    // Shard commands of command mode.
    void (*connectToShardByName)(const char* name) = nullptr; // "con"
    void (*switchServer)() = nullptr;                          // "sw": SwitchServerBySocket(-1)
    void (*closeShardConnection)() = nullptr;                  // "dis"
    void (*sendTextCommand)(int id, const char* argument) = nullptr;

    // The party.
    bool (*inParty)() = nullptr;
    bool (*partyInvitationPending)() = nullptr;
    void (*clearPartyInvitation)() = nullptr;
    uint32_t (*partyMemberSerial)(int slot) = nullptr;    // slot 0-9; 0 when empty
    const char* (*partyMemberName)(int slot) = nullptr;    // slot 0-9; NULL when empty
    void (*sendPartyAddMember)(uint32_t serial) = nullptr; // 0: the server asks for a target
    void (*sendPartyRemoveMember)(uint32_t serial) = nullptr;
    void (*sendPartyAccept)() = nullptr;
    void (*sendPartyDecline)() = nullptr;
    void (*sendPartyMessage)(const uint16_t* text, int length) = nullptr;
    void (*sendPartyPrivateMessage)(uint32_t serial, const uint16_t* text, int length) = nullptr;

    // The player's body (987 opens command mode); 0 when unset.
    int (*playerBody)() = nullptr;
    // A speech bubble without a speaker over the world view (font 3).
    void (*showBark)(const char* text) = nullptr;
    // One keyboard step (Walker::KeyWalk when unset): direction + 1, key data.
    void (*keyWalk)(int directionPlusOne, uint32_t keyData) = nullptr;

    // Fonts: whether the font draws the character, and a text's width in
    // pixels. Unset: every printable character, width 0.
    bool (*hasGlyph)(int font, uint16_t ch, bool unicode) = nullptr;
    int (*textWidth)(int font, const uint16_t* text, int length, bool unicode) = nullptr;
    // Shows the composed line (the typed-text line gump).
    void (*showLine)(const uint16_t* text, int length, uint16_t hue, int font, bool unicode) = nullptr;
};
void SetInputWindowLinks(const InputWindowLinks& links);
const InputWindowLinks& CurrentInputWindowLinks();

// The slash-command table: {id, name}, ending with id -1.
struct SlashCommand {
    int32_t id;
    const char* name;
};
extern const SlashCommand kSlashCommands[];
// The id of a command word (lower case), or -1.
int FindSlashCommand(const char* word);

class CInputWindow {
public:
    static constexpr int kMaxLength = 128;
    static constexpr int kMaxLineWidth = 600;
    static constexpr int kMaxPromptReply = 254;

    CInputWindow();
    virtual ~CInputWindow();
    CInputWindow(const CInputWindow&) = delete;
    CInputWindow& operator=(const CInputWindow&) = delete;

    // Navigation and editing keys; non-zero when the key was used.
    virtual int OnKeyDown(uint32_t virtualKey, uint32_t keyFlags);
    virtual void OnChar(int ch);
    // Answers, or with type 0 and an empty text cancels, the server's prompt;
    // then empties the line. An 8-bit reply leaves out units of 128 and
    // more. A reply that cannot be sent keeps the prompt and the line, and
    // says so.
    virtual void SendPromptReply(int type, const char* text);
    void SendUnicodePromptReply(int type, const uint16_t* text, int length);
    void SetSpeechMode(int mode);
    // Replaces the line with an 8-bit text in a speech mode and redraws it.
    void SetLine(const char* text, int mode);
    // Composes the line with its mode's prefix and shows it.
    void Redraw();

    int SpeechMode() const { return m_mode; }
    int Length() const { return m_length; }
    const uint16_t* Text() const { return m_text; }
    // The line as last composed by Redraw, with its hue and font.
    const std::u16string& DisplayText() const { return m_display; }
    uint16_t DisplayHue() const { return m_displayHue; }
    int DisplayFont() const { return m_displayFont; }

    // Number of further '+' and '-' characters to drop.
    int swallowCount = 0;
    // When set, a recognised party command is also shown as a bubble.
    int echoCommands = 0;

    // The one instance WinMain makes; none before and after.
    static CInputWindow* instance;

private:
    void Append(uint16_t ch);
    void Send();
    void SendCommandMode();
    void SendSlash();
    void Clear();
    // The line as 8-bit text (units above 255 become '?').
    std::string Narrow(int from = 0) const;

    int m_length = 0;
    uint16_t m_text[kMaxLength] = {};
    int m_mode = kSpeechNormal;
    uint16_t m_last[kMaxLength] = {};
    int m_lastLength = 0;
    int m_lastMode = kSpeechNormal;
    std::u16string m_display;
    uint16_t m_displayHue = 0;
    int m_displayFont = 0;
};

// Sends the help request packet.
void SendHelpRequest();

// The typed-text line: Redraw hands it the composed line (the showLine
// link), which goes to the line's CInputGump (made on first use), shown at
// the bottom left of the game window, over the other gumps, while the player
// is in the world. 8-bit lines use their font, UTF-16 lines the
// bubble font (BarkFontNumber) inside a one-pixel margin. A change of the
// line marks its old and new boxes dirty so the world view repaints them.
void ShowInputLine(const uint16_t* text, int length, uint16_t hue, int font, bool unicode);
// The line's box in view pixels as last drawn (empty before the first).
Rect InputLineBox();
// The line's gump, or NULL before the first line.
CInputGump* InputLineGump();
void ResetInputLineForTesting();
