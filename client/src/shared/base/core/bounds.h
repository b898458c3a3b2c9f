#pragma once
// What a server can make the client hold. Every window, box, dialog,
// picker, bitmap, map picture, child process, cache entry and report line
// that packets make has a bound here that honest play never meets. Past a
// bound the oldest goes (the least recently raised window of its kind) or
// the new one is refused, as the bound's line says; either way its tally
// writes one report line when the bound is first crossed and one with the
// count when the run of crossings ends, never a line each.
#include "report/report.h"

#include <cstddef>
#include <cstdint>

namespace bounds {

// Message boxes open at once when a packet asks for one more (0x7B's
// "not sequencing!"): the new one is refused.
inline constexpr int kMessageBoxes = 8;

// Server-described dialogs (0xB0) open at once: the oldest goes.
inline constexpr int kDialogs = 32;
// Pixels the bitmaps of all open dialogs hold, their HTML boxes included:
// the oldest dialogs go until the new one fits (32 MB).
inline constexpr long long kAllDialogPixels = 16LL * 1024 * 1024;
// Pixels the HTML boxes of one dialog hold: the boxes past it are not made.
// The dialog's own bitmap is at most 2048 x 2048.
inline constexpr long long kDialogBoxPixels = 2048LL * 2048;
// Pixels one rendering of a dialog composes: the rest is not drawn.
inline constexpr long long kDialogDrawPixels = 16LL * 1024 * 1024;

// Hue pickers the server asks for (0x95) open at once: the new one is refused.
inline constexpr int kServerHuePickers = 8;
// Plain art windows (0x24 naming no object) open at once: the oldest goes.
inline constexpr int kPlainArtWindows = 16;
// Course maps (0x90) open at once, each with two bitmaps of up to
// 2000 x 2000 pixels (about 21 MB with its picture, and a fifth of a second
// to make): the new one is refused. So is one for a map item whose map was
// made less than kCourseMapRemakeMs ago: that map stays as it is.
inline constexpr int kCourseMaps = 4;
inline constexpr uint32_t kCourseMapRemakeMs = 1000;
// Browser processes started and not yet ended (0xA5, the web buttons): the
// new address is refused.
inline constexpr int kBrowserProcesses = 8;

// Language sections looked for and not found, kept so that none is searched
// twice: past it the oldest remembered one goes (and is searched again if
// asked for).
inline constexpr size_t kMissedSections = 1024;

// Bytes of a run's report file: later lines are left out and the last line
// counts them. The report owns it, since it lies below every other layer.
inline constexpr long long kReportFileBytes = KSReport::kFileBytes;

// Graphical effects (0x70, 0xC0, 0x23, the weather's lightning, a sequence's
// replay), checked where each effect is made (gumps/effects.cpp):
// - shown at once: the new one is refused. A battle with every mobile in
//   view casting shows a few dozen; each costs a re-filing every update.
inline constexpr int kEffects = 512;
// - on one mobile at once: the new one is refused. A mobile carries one or
//   two spell effects; each is drawn with it every frame.
inline constexpr int kEffectsOnMobile = 16;
// Effect sequences (0x7B) that exist, recording or playing: past it the
// oldest goes. A server choreographs one at a time; each holds up to
// CSequence::kMaxRecords records.
inline constexpr int kSequences = 16;

// ---- Chat conferences and bulletin boards (services/conferences.cpp,
// windows/bboard.cpp).
// Conferences in the chat window's menu: a shard lists a few dozen, so
// 1024 is far past any; past it a new one is refused.
inline constexpr size_t kChatConferences = 1024;
// Lines on one bulletin board: a board keeps a few hundred posts at most,
// so 4096 is far past any; past it a new line is refused.
inline constexpr int kBoardLines = 4096;
// Message windows the server opened (0x71 action 2) open at once: a player
// reads one message, or a few side by side; past 16 the oldest goes.
inline constexpr int kBoardMessages = 16;

// ---- the world model: past each the new one is refused unless it says so ----
// Server objects held at once (items and mobiles in the world, in containers
// and worn): a crowded city shows a few thousand with what its people wear, a
// house a few thousand more, the player's bank and backpack some hundreds.
inline constexpr int kWorldObjects = 65536;
// Room past kWorldObjects for what the player wears and carries, so that a
// world full of others' objects still lets the player's own backpack fill.
inline constexpr int kPlayerObjectReserve = 8192;
// Mobiles held at once: the 37 x 37 cells kept around the player hold about
// 1,400 standing ones, one a cell.
inline constexpr int kMobiles = 4096;
// Items in one container: one contents packet (0x3C) lists at most 3,448.
inline constexpr int kContainerItems = 4096;
// Levels an object may lie below the one on the ground (a worn item is one):
// the player's backpack is 1, a bag in it 2; honest nesting stays within 10.
inline constexpr int kNestingDepth = 32;
// Death rows (a dying mobile and its corpse): each lives while a fall of about
// a second plays, and a battle in view has far fewer deaths in a second.
inline constexpr int kDeathRows = 1024;
// Speech bubbles kept from deleted objects, each for at most five seconds: the
// oldest goes. An honest view loses a few speakers in that time.
inline constexpr size_t kSavedBubbles = 1024;
// Statics of the multis held at once: a multi whose components would pass it
// shows as a plain item. The cells around the player show a few dozen houses
// of at most a few thousand components each.
inline constexpr int kMultiComponents = 131072;

// ---- what the world view draws each frame (gumps/bark.cpp, render/drawmgr.cpp) ----
// Speech bubbles shown at once, system lines and labels included: a game
// area shows a few dozen one-line bubbles side by side, and past a hundred
// or so they only cover each other; each is drawn, and tested against the
// bubbles over it, every frame. Past it the oldest goes.
inline constexpr int kBubbles = 256;
// Mobiles (and the parts of big ones) one cell of the world view draws: a
// crowd at a bank stands a handful to a cell, and past a few dozen on one cell
// they only cover each other; each is drawn, and looks along its cell for a
// seat and a roof, whenever its cell is redrawn. The last filed (those in
// front) are drawn; the ones behind them are not.
inline constexpr int kMobilesDrawnPerCell = 32;

// Held beside the code they bound, since only that code keeps the count:
// - the journal's lines: TextManager::kMaxLines (world/journal.h);
// - speech bubbles: each speaker's stack, and the stack of system lines,
//   no taller than the game area (CBarkGump::FitStack, gumps/bark.cpp);
// - a dialog's elements: gumplayout::kMaxElements (gumps/gumplayout.h);
// - a recorded sequence: CSequence::kMaxRecords (gumps/effectseq.h);
// - party chat lines: PartyChatGump::kMaxLines (windows/partychat.h);
// - a course's pins: CMapObj::kMaxCoursePoints (world/objects.h);
// - translation requests waiting: LanguageTranslationServer::kMaxPending
//   (core/translate.h);
// - a grouped run of packets: the connection's 64 KiB buffer, dispatched
//   when full (wire/receive.cpp).

} // namespace bounds

// The report of one bound. Main thread only.
class BoundTally {
public:
    enum class Past { Refused, OldestGone };

    // who: the function that holds the bound; what: the things it counts,
    // in the plural ("message boxes").
    constexpr BoundTally(const char* who, const char* what, Past past)
        : m_who(who), m_what(what), m_past(past == Past::Refused ? "new ones are refused" : "the oldest ones go"),
          m_runWhat(what), m_runVerb(past == Past::Refused ? "were refused" : "went for newer ones")
    {
    }
    // A bound on an amount ("pixels drawn in one rendering"): what happens
    // past it ("the rest is not drawn"), and what the run counts
    // ("renderings", "were cut short").
    constexpr BoundTally(const char* who, const char* what, const char* past, const char* runWhat,
                         const char* runVerb)
        : m_who(who), m_what(what), m_past(past), m_runWhat(runWhat), m_runVerb(runVerb)
    {
    }

    // n more went past the bound: the first of a run writes one line.
    void Crossed(long long bound, long long n = 1);
    // The next one fitted: a run of crossings ends with the line of its count.
    void Held();
    // Crossings in the run that has not ended yet.
    long long Run() const { return m_run; }

private:
    friend void EndBoundRuns();
    const char* m_who;
    const char* m_what;
    const char* m_past;
    const char* m_runWhat;
    const char* m_runVerb;
    long long m_bound = 0;
    long long m_run = 0;
    BoundTally* m_nextOpen = nullptr;
    bool m_open = false;
};

// Ends every run still open (its count line): the exit list runs it, so the
// counts are in the report when the program ends.
void EndBoundRuns();
