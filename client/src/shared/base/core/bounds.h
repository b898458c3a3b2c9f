#pragma once
// What a server can make the client hold: the one place its figures live.
// Each window, dialog, picture, object, effect, list row, line of text,
// child process, connection and report line that a server's packets, the
// GM-services connection or an installed data file make the client create
// or keep has a row here, read where the thing is made (a class constant
// that names one is an alias of its row). A kind of window without a row of
// its own has kOtherWindows.
//
// Past a bound the new one is refused or the oldest goes, as its row says.
// Most bounds lie far past honest play and report through a BoundTally
// (core/boundtally.h): one line when a run of crossings starts, one with the
// run's count when it ends. A list the server fills up to a size of its
// design (a menu's entries, the messenger's stores, an HTML text's runs)
// stops growing without a report, and a history that fills in ordinary
// play (the journal, the chat windows' lines) drops its oldest line.
//
// Held without a figure of their own: each speaker's stack of speech
// bubbles, and the stack of system lines, is no taller than the game area
// (CBarkGump::FitStack, gumps/bark.cpp); a grouped run of packets is held to
// the connection's 64 KiB receive buffer and dispatched when it fills
// (wire/receive.cpp).
//
// Kept beside their code, since they are no bounds: a field's length in a
// packet's or a file's layout, a text's width, a table whose size its format
// fixes, and the client's own working lists (the dirty rectangles, the
// regions saved under the windows, the walk queue, the path finder's nodes).
// tools/check-bounds fails on a tally or a report cap given a figure that
// does not come from here.
//
// Rows: windows, world model, effects, lists and texts, processes and
// connections, report.
#include "core/boundtally.h"
#include "report/report.h"

#include <cstddef>
#include <cstdint>

// The figures of one kind of window.
struct WindowKind {
    const char* what; // in the plural, for the report ("message boxes")
    int most;         // open at once
    int perObject;    // open at once for one object they show (0: most)
    // Past a figure: the least recently raised of them goes, or the new one
    // is refused (for windows that answer the server when they close, and
    // boxes that tell of each packet).
    BoundTally::Past past;
};

namespace bounds {

using Past = BoundTally::Past;

// ---- Windows (gumps/serverwindows.h) ----
// Every top-level window linked while the client does what a server asked
// (core/serverwork.h) counts in its kind's row, or in kOtherWindows when its
// kind has none, and in the one byte budget all of them share.

// Message boxes (0x7B's "not sequencing!", error notices): a box tells of
// each packet, so a new one is refused; honest play shows one at a time.
inline constexpr WindowKind kMessageBoxes{"message boxes", 8, 0, Past::Refused};
// "Web browser not found!" (0xA5 with no browser): one says it all.
inline constexpr WindowKind kBrowserBoxes{"browser failure boxes", 1, 0, Past::Refused};
// Server-described dialogs (0xB0): honest play has a handful open.
inline constexpr WindowKind kDialogs{"dialogs", 32, 0, Past::OldestGone};
// Hue pickers (0x95): each answers when it closes, so new ones are refused
// rather than an old one answered for the player.
inline constexpr WindowKind kServerHuePickers{"hue pickers", 8, 0, Past::Refused};
// Plain art windows (0x24 naming no object): one or two in honest play.
inline constexpr WindowKind kPlainArtWindows{"plain art windows", 16, 0, Past::OldestGone};
// Course maps (0x90), two bitmaps of up to 2000 x 2000 pixels each (about
// 21 MB with its picture): one or two in honest play; new ones are
// refused, since each costs a fifth of a second to make.
inline constexpr WindowKind kCourseMaps{"course maps", 4, 1, Past::Refused};
// Containers (0x24): a few dozen in honest play; a container keeps one window.
inline constexpr WindowKind kContainers{"container windows", 96, 1, Past::OldestGone};
// Spellbooks (0x24 type 0xFFFF): one per book the player carries.
inline constexpr WindowKind kSpellbooks{"spellbooks", 16, 1, Past::OldestGone};
// Paperdolls (0x88, 0x24 type 10): a handful, one for each mobile.
inline constexpr WindowKind kPaperdolls{"paperdolls", 24, 1, Past::OldestGone};
// Status windows and bars: the player's, a party of ten and the bars the
// player drags off; a mobile has its full window or a bar, rarely both.
inline constexpr WindowKind kStatusWindows{"status windows", 48, 2, Past::OldestGone};
// Bulletin boards (0x71 action 0): a few, one window for each board.
inline constexpr WindowKind kBoards{"bulletin boards", 8, 1, Past::OldestGone};
// Message windows the server opened (0x71 action 2) open at once: a player
// reads one message, or a few side by side; past 16 the oldest goes (the
// window holds itself to it, windows/bboard.cpp, and so does its kind).
inline constexpr int kBoardMessages = 16;
inline constexpr WindowKind kBoardMessageWindows{"board message windows", kBoardMessages, 2, Past::OldestGone};
// Books (0x93): a few, one window for each book.
inline constexpr WindowKind kBooks{"books", 16, 1, Past::OldestGone};
// Signs (0x8B): a few, one for each object.
inline constexpr WindowKind kSigns{"signs", 16, 1, Past::OldestGone};
// Speech bubbles a server's lines show (each speaker's stack is no taller
// than the game area besides): a crowd talking shows a few dozen at once,
// each for a few seconds; past it the oldest goes, so that a frame draws no
// more of them however many speakers talk.
inline constexpr WindowKind kSpeechBubbles{"speech bubbles", 64, 0, Past::OldestGone};
// Any other kind (shops, trades, menus, queries, tips, skills windows, ...):
// honest play opens one or two of each.
inline constexpr WindowKind kOtherWindows{"windows of one kind", 16, 4, Past::OldestGone};

// A window kind's figure for one object: its own, or the kind's when it has
// none.
constexpr int PerObject(const WindowKind& kind) { return kind.perObject > 0 ? kind.perObject : kind.most; }

// Bytes all the windows a server opened hold, together, as the heap
// measured them (CGump::held: what was allocated while the window was made
// and changed, its bitmaps, children, documents and texts). An honest
// desktop holds under 48 MB (a few dozen containers of about 100 KB, a
// handful of dialogs, one or two course maps of up to 16 MB); past the
// budget the least recently raised go, never one of a refusing kind. The
// window in the making when the budget is applied comes on top: a dialog
// holds at most about 72 MB (2,000 HTML boxes of about 28 KB, and 16 MB of
// bitmaps).
inline constexpr long long kServerWindowBytes = 96LL * 1024 * 1024;

// Elements one dialog's layout (0xB0) makes: honest dialogs have a few
// hundred; past it the rest of the layout is skipped, as a layout problem.
inline constexpr int kDialogElements = 2000;
// Pixels the HTML boxes of one dialog hold: the boxes past it are not made.
// The dialog's own bitmap is at most 2048 x 2048.
inline constexpr long long kDialogBoxPixels = 2048LL * 2048;
// Pixels one rendering of a dialog composes: the rest is not drawn.
inline constexpr long long kDialogDrawPixels = 16LL * 1024 * 1024;

// A course map (0x90) for a map item whose map was made less than this ago
// is not made again: that map stays as it is (a map costs a fifth of a
// second to make), so one map item has at most kCourseMapRemakes maps made
// within it.
inline constexpr uint32_t kCourseMapRemakeMs = 1000;
inline constexpr int kCourseMapRemakes = 1;

// ---- World model: past each the new one is refused unless it says so ----
// Server objects held at once (items and mobiles in the world, in containers
// and worn): a crowded city shows a few thousand with what its people wear, a
// house a few thousand more, the player's bank and backpack some hundreds.
inline constexpr int kWorldObjects = 65536;
// Room past kWorldObjects for what the player wears and carries, so that a
// world full of others' objects still lets the player's own backpack fill.
inline constexpr int kPlayerObjectReserve = 8192;
// Mobiles held at once: the busiest place in view (a bank on a full shard)
// holds a few hundred in the 37 x 37 cells kept around the player; each one
// held is stepped every update and drawn with its cell, so a world view
// full of them costs every frame more.
inline constexpr int kMobiles = 1024;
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
// Pins of one map item's course (0x56): a course has a few dozen (the
// player's editor places at most 50); past it a new pin is refused.
inline constexpr int kCoursePoints = 1000;
// Action animations running at once (0x6E, 0x2F's swings, 0xAF's falls, a
// sequence's replay): a battle in view runs a few dozen, each a second or
// so, and each is stepped and its mobile filed again every update. Past it
// the oldest ends as if it had played out (a fall's mobile goes).
inline constexpr int kRunningAnimations = 512;
// Moves of one mobile waiting to be walked (0x77): a mobile walks a cell at a
// time, so one or two wait; past it the mobile jumps to its newest place and
// the waiting moves go.
inline constexpr int kPendingMoves = 4;

// Things filed on one cell of the world view (render/drawitem.cpp): the
// statics, items, corpses and mobiles there, the pieces of big sprites and
// the effects. A heap of loot or a furnished corner of a house holds a few
// dozen; drawing the cell, the cover of a light, the seat and the roof
// checks each walk the cell's list. Past it a new one is refused: it is not
// filed (not shown), and a map static past it is not made. The cell's land
// and the player are always filed.
inline constexpr int kItemsPerCell = 256;
// Land tiles held (world/map.cpp): the map makes one for each cell within 18
// of the centre and the 64 x 64 draw table keeps at most one for each of its
// cells; past it a new one is refused.
inline constexpr int kLandTiles = 64 * 64;

// Mobiles (and the parts of big ones) one cell of the world view draws
// (render/drawmgr.cpp): a crowd at a bank stands a handful to a cell, and
// past a few dozen on one cell they only cover each other; each is drawn,
// and looks along its cell for a seat and a roof, whenever its cell is
// redrawn. The last filed (those in front) are drawn; the ones behind them
// are not.
inline constexpr int kMobilesDrawnPerCell = 32;

// ---- Effects (gumps/effects.cpp, gumps/effectseq.cpp, gumps/weather.cpp) ----
// Graphical effects (0x70, 0xC0, 0x23, the weather's lightning, a sequence's
// replay), checked where each effect is made:
// - shown at once: the new one is refused. A battle with every mobile in
//   view casting shows a few dozen; each costs a re-filing every update.
inline constexpr int kEffects = 512;
// - on one mobile at once: the new one is refused. A mobile carries one or
//   two spell effects; each is drawn with it every frame.
inline constexpr int kEffectsOnMobile = 16;
// Effect sequences (0x7B) that exist, recording or playing: past it the
// oldest goes. A server choreographs one at a time.
inline constexpr int kSequences = 16;
// Records of one sequence: a choreography is a few dozen effects; past it a
// new record is dropped (reported once for the sequence).
inline constexpr size_t kSequenceRecords = 1024;
// Rain drops or snow flakes shown (0x65's count): a larger count shows this
// many.
inline constexpr int kWeatherParticles = 70;

// ---- Lists and texts ----
// Lines the journal keeps for its window to scroll back through, the last
// the player saw: past it the oldest goes.
inline constexpr int kJournalLines = 100;
// Bytes of the journal's log file (JournalSaveFile), which keeps every line
// the player saw, run after run: a long evening's play logs a few megabytes.
// A line that would take it past this starts it again, the old file kept
// beside it with ".old" added to its name (an older one goes).
inline constexpr long long kJournalFileBytes = 16LL * 1024 * 1024;
// Conferences in the chat window's menu: a shard lists a few dozen, so
// 1024 is far past any; past it a new one is refused.
inline constexpr size_t kChatConferences = 1024;
// Rows of a chat window's menu: the conference menu lists at most
// kChatConferences; past it the oldest row goes.
inline constexpr int kChatMenuRows = 2048;
// Lines the conference chat window keeps to scroll back through: past it the
// oldest goes.
inline constexpr int kChatLines = 256;
// Names in the conference chat's user list: a conference holds a few dozen
// users; past it the oldest name goes.
inline constexpr int kChatUsers = 3000;
// Lines the GM chat window keeps (the GM-services connection): past it the
// oldest goes.
inline constexpr int kGmChatLines = 256;
// Lines the party chat window keeps: past it the oldest goes.
inline constexpr int kPartyChatLines = 128;
// Lines on one bulletin board: a board keeps a few hundred posts at most,
// so 4096 is far past any; past it a new line is refused.
inline constexpr int kBoardLines = 4096;
// Lines of one board message's body (0x71 action 2): the board's form takes
// 79 typed lines; past it the rest are dropped.
inline constexpr int kBoardMessageLines = 80;
// Lines of a tip or notice (0xA6) once wrapped: the rest are not shown.
inline constexpr int kTipLines = 100;
// Pages of one book (0x93): a book has a few dozen; a header naming more is
// refused as bad input, with an error line.
inline constexpr int kBookPages = 255;
// Entries of a scrolling or panel choice (the login server's shards): past
// it a new one is dropped.
inline constexpr int kChoiceEntries = 100;
// One HTML text (a dialog's HTML box, a messenger page): runs of text (past
// it the text is dropped), links (past it a link's text stays plain) and the
// rectangles one link covers in a drawing (past it the rest take no click).
inline constexpr int kHtmlRuns = 2000;
inline constexpr int kHtmlLinks = 500;
inline constexpr int kHtmlLinkRects = 50;
// Messages and addresses the messenger's stores hold (the GM-services
// connection): past it the rest of a list are dropped.
inline constexpr int kMessengerMessages = 1999;
inline constexpr int kMessengerAddresses = 1999;
// Rows the messenger's message list makes of each of its three parts (the
// groups above the open one, its messages, the groups below): past it the
// rest are not made.
inline constexpr int kMessageListRows = 500;
// Language sections looked for and not found, kept so that none is searched
// twice: past it the oldest remembered one goes (and is searched again if
// asked for).
inline constexpr size_t kMissedSections = 1024;
// Login servers one list of the install's login.cfg names: past it a line
// is ignored, with a report line.
inline constexpr size_t kLoginServers = 8;
// Lines of the install's credits.dat: the rest are not shown; and the songs
// it names: past it a song is ignored.
inline constexpr int kCreditsLines = 4096;
inline constexpr int kCreditsSongs = 32;

// ---- Processes and connections ----
// Bytes each connection's receive and send buffers hold (wire/clientsock.h).
// What the client sends in honest play leaves within a pass or two: a
// packet that does not fit once the pending bytes are sent is refused, and
// its caller told.
inline constexpr int kConnectionBufferBytes = 65536;
// Browser processes started and not yet ended (0xA5, the web buttons): the
// new address is refused.
inline constexpr int kBrowserProcesses = 8;
// Requests the local translation server has not answered yet (speech, chat
// and GM chat lines): past it the oldest are forgotten.
inline constexpr size_t kTranslationRequests = 512;
// Connections sending their farewell after a leave (wire/closing.cpp), each
// for at most 5 s: past it the oldest goes with what it still holds. A leave
// lets go of the few shard connections open, and the next leave needs a
// login first (a connect and round trips to the servers).
inline constexpr size_t kClosingConnections = 16;

// ---- Report ----
// Bytes of a run's report file: later lines are left out and the last line
// counts them. The report owns it, since it lies below every other layer.
inline constexpr long long kReportFileBytes = KSReport::kFileBytes;
// Damaged art records, animation frames and font glyphs of the data files
// reported, each a line: past it one line says the rest are not reported.
inline constexpr int kArtFaultReports = 50;
inline constexpr int kAnimFaultReports = 50;
inline constexpr int kGlyphFaultReports = 50;
// Problems of one dialog's layout reported: the rest are counted in one line.
inline constexpr int kLayoutProblemReports = 8;

} // namespace bounds
