#pragma once
// The journal: the last lines (TextManager::kMaxLines) of speech and
// messages the player saw, in 8-bit or UTF-16 form, optionally appended to a
// log file and shown in any open journal window. Lines enter it when a
// speech bubble is made; system messages are ownerless bubbles.
#include "world/skilltable.h"
#include "core/bounds.h"

#include <cstdint>
#include <string>

class CGump;
class CObj;

// One journal line. Lines form a list from the oldest (TextManager::lineList)
// to the newest (TextManager::lastLine).
struct JournalLine {
    std::string text;     // 8-bit line (unicode false)
    std::u16string utext; // UTF-16 line (unicode true)
    bool unicode = false;
    uint16_t hue = 0;
    int height = 0;   // measured in the line's font
    int baseline = 0;
    JournalLine* next = nullptr;     // newer
    JournalLine* previous = nullptr; // older
};

// A window that shows journal lines (the journal window registers itself).
// firstShown is the oldest line it shows, or null.
class JournalView {
public:
    virtual ~JournalView();
    // After a new line: choose the first shown line, re-place the scroll thumb
    // and redraw.
    virtual void OnJournalChanged() = 0;

    JournalLine* firstShown = nullptr;
};

class TextManager {
public:
    static constexpr int kMaxLines = bounds::kJournalLines;

    enum LineKind : uint8_t { kSystemLine = 1, kSpeechLine = 2, kNameLabelLine = 3 };

    // Logs "TextManager::startup: begin.\n" and empties the list (the log
    // stays closed).
    static void startup();
    // Frees every line (the exit-list entry).
    static void shutdown();

    // Add a line, log it and refresh the journal windows; nothing while the
    // journal is suppressed.
    static void AddText(const char* text, uint16_t hue);
    static void AddUnicodeText(const char16_t* text, uint16_t hue);
    // Add a line to the list only, dropping the oldest beyond kMaxLines.
    static void AddLine(const char* text, uint16_t hue);
    static void AddUnicodeLine(const char16_t* text, uint16_t hue);

    // What a new bubble adds: its text composed after lineKind and
    // barkTextBuffer ("Bob: hi", "You see: a dog", or the text alone), then
    // lineKind returns to 1 and barkTextBuffer is emptied.
    static void AddBubbleText(const char* text, uint16_t hue);
    static void AddBubbleUnicodeText(const char16_t* text, uint16_t hue);
    static std::string ComposeBubbleLine(const char* text);
    static std::u16string ComposeBubbleUnicodeLine(const char16_t* text);

    static void AddView(JournalView* view);
    static void RemoveView(JournalView* view);

    // Closes the journal log file when it is open (WinMain's shut-down).
    static void CloseLog();
    static bool LogOpen();

    static int lineCount();

    static JournalLine* lineList; // oldest
    static JournalLine* lastLine; // newest
    static uint8_t lineKind;
    // Set while saved bubbles are put back onto a re-created object.
    static bool suppressJournal;
};

// The speaker name for the next bubble's journal line.
extern std::string barkTextBuffer;

// Tells the player something: an ownerless bubble over the world view, and so
// a journal line. Nothing when the font is not loaded.
void ShowSystemMessage(uint16_t hue, int font, const char* text);
// The same with its middle on (centreX, centreY) of the world view, apart
// from the column the other system bubbles stack in.
void ShowCentredSystemMessage(uint16_t hue, int font, const char* text, int centreX, int centreY);
// The same for UTF-16 text; language is a three-letter code or null.
void ShowUnicodeSystemMessage(uint16_t hue, int font, const char16_t* text, const char* language);

// The skills packet's new value (tenths of a percent) for a skill, before it
// is stored: a message once the summed changes reach `SkillReportDiff`.
void ShowSkillChange(int skill, int newValue);

// Calls the journal makes into the bubbles, fonts and skill tables above it;
// the program wires them at start-up. Unset, each reports once that it is
// not available: no bubble shows, no font counts as loaded, text measures
// nothing and skills read 0 with no name.
struct JournalLinks {
    // A bubble over the speaker (null: a system line over the world view)
    // that links itself into the journal; over is the window it is drawn on.
    void (*showBark)(CObj* speaker, const char* text, uint16_t hue, int font) = nullptr;
    // A system bubble with its middle on the point, outside the system stack.
    void (*showCentredBark)(const char* text, uint16_t hue, int font, int centreX, int centreY) = nullptr;
    void (*showUnicodeBark)(CObj* speaker, const char16_t* text, uint16_t hue, int font, const char* language,
                            CGump* over) = nullptr;
    bool (*hasFont)(int font) = nullptr;
    void (*measureText)(int font, const char* text, int* width, int* height, int* baseline) = nullptr;
    bool (*unicodeFontsLoaded)() = nullptr;
    void (*measureUnicodeText)(const char16_t* text, int* width, int* height, int* baseline) = nullptr;
    uint16_t (*skillValue)(int skill) = nullptr; // tenths of a point
    const char* (*skillName)(int skill) = nullptr;
};
void SetJournalLinks(const JournalLinks& links);
const JournalLinks& CurrentJournalLinks();

// A UTF-16 bubble over the speaker, drawn on the window over (or the world
// view when null).
void ShowUnicodeBark(CObj* speaker, const char16_t* text, uint16_t hue, int font, const char* language, CGump* over);

// Returns the journal and the skill-change sums to their start state,
// closing the log (tests only).
void ResetJournalForTesting();
