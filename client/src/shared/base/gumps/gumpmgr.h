#pragma once
// Owner of every open gump: the top-level list, focus and modality, hit
// tests, the per-frame update and drawing all gumps over the world view.
//
// Deletion rule (see gump.h): gumps are deleted at once with `delete`; the
// manager's loops walk through nextGump / updateNext, which the destructor
// advances, and any caller that still holds a gump pointer after calling into
// gump code checks it with IsLive first.
#include "render/surface.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CBarkGump;
class CGump;
class CObj;

// The game-area edges made again (the game area moved), the window put at
// 0, 0 at the gameplay size (its saved size does not fit this desktop), and
// the maximised layout (the window was maximised).
struct DesktopRequests {
    bool recreateEdges = false, placeWindow = false, maximizedLayout = false;
};

class CGumpManager {
public:
    static void startup();
    static void shutdown();

    // Rebuilds the back buffer at the current client size, all black (one of
    // that size already is cleared in place), and clears noBackBuffer.
    static void RecreateMemoryDC();
    // Writes and reads the player's desktop (session/desktop.cpp).
    static void SaveDesktop();
    static void LoadDesktop();
    // 1 once the restore queue is empty.
    static int restoreDone;
    // 1 when the last desktop load queued a window to restore.
    static int desktopLoaded;
    // What the last desktop load asks of the world entry.
    static DesktopRequests desktopRequests;
    // Opens the window of a type for an owner object, or raises, restores
    // and returns the one already open (session/opengump.cpp). NULL when the
    // window cannot be made.
    static CGump* OpenGump(void* owner, int type, CGump* parent, int containerFlag, int wantStatus);

    // The container gump art of an item graphic (9 for any other graphic),
    // and the rectangle of a gump art where items or a sign's text go.
    static int ContainerGumpForGraphic(int graphic);
    static void ContainerItemArea(int gumpArt, Rect* out);

    // True when g is a live gump (registry check, never reads through g).
    static bool IsLive(const CGump* g);

    // Deepest gump under the screen point; only inside the modal gump while
    // one is set. passThrough skips speech bubbles over items.
    static CGump* GetGumpAt(int screenX, int screenY, CGump* excluded = nullptr, int passThrough = 0);
    static CGump* FindGumpForObject(CObj* owner, int wantPaperdoll, int wantShop, CGump* start, int wantStatus);

    // A centred modal message box (CWaitingGump, gumps/msgbox.cpp) with one
    // OK button, linked on top; tall is the large form, value is kept.
    static CGump* ShowMessageGump(const char* text, CGump* owner, int tall, int value, int unicode);
    static void SetFocusGump(CGump* g);
    static void KillFocusGump();
    // The focus, modal, waiting and mouse-over gumps, each checked against
    // the registry (a stale pointer is dropped and NULL returned).
    static CGump* GetFocusGump();
    static CGump* GetModalGump();
    static CGump* GetWaitingGump();
    static CGump* GetMouseonGump();

    // The server's close command: every open server-described gump with the
    // id replies with the button id and closes.
    static void CloseGenericGumpById(uint32_t gumpId, int buttonId);
    static void CloseAllGumps();
    // Non-zero while one of the close-all operations deletes windows.
    inline static int closingAll = 0;
    // The server's quest arrow (windows/questarrow.cpp): made on first use,
    // then moved and shown (on not 0) or hidden; the arrow, or none.
    static void ShowQuestArrow(int x, int y, int on);
    static class CQuestArrowGump* QuestArrow();
    static void CloseAllGumpsButPartyChat();
    static void CloseAllButGameView();

    // Per-frame update of every top-level gump (33 ms tier).
    static void Update();
    // Deletes top-level speech bubbles past their lifetime.
    static void UpdateBarks();
    // After the view scrolled: every stack of speech bubbles is placed over
    // its speaker again.
    static void UpdateBarkPositions();

    // Saves the world under every gump, draws all gumps bottom to top, and,
    // when final, steps the animations, presents and puts the world pixels back.
    static void DrawAllGumps(const Rect& r, int final);
    // The top-level gumps the last frame left out, wholly under a window's
    // whole picture (tests, diagnostics).
    static int lastHiddenCount;
    // The animations' step of a frame, shown or left undrawn (none without a
    // back buffer).
    static void StepAnimations();
    // Copies every saved region back and empties the list.
    static void RestoreSavedRegions();
    // Records a rectangle (screen coordinates, inside the screen) and copies
    // it from the back buffer into the screen copy.
    static void SaveRegion(const Rect& r);
    // The back buffer as a ring surface at the current ring offset (invalid
    // when there is none).
    static Surface BackBufferSurface();

    // The top-level list (head = topmost).
    static CGump* gumpList;
    static CGump* gumpListTail;
    static CGump* nextGump;
    static CGump* updateNext;

    static CGump* focusGump;
    static CGump* gmChatGump; // the GM chat window, at most one
    inline static CGump* chatGump = nullptr; // the conference chat window, at most one
    static CGump* modalGump;
    static CGump* waitingGump;
    static CGump* mouseonGump;
    static CGump* tooltipGump;
    static CGump* hoverGump;
    static uint32_t hoverStart;
    static CGump* partyChatGump;
    static CGump* partyGump;
    static CGump* radarGump;
    inline static CGump* fightingGump = nullptr; // the fighting-style window, at most one
    static CGump* mainMenuGump;
    // The front-end screens while they are open.
    inline static CGump* acctLoginGump = nullptr;
    inline static CGump* shardMapGump = nullptr;
    inline static CGump* loginGump = nullptr;
    // The character creation screens: profession, appearance and start city.
    inline static CGump* professionGump = nullptr;
    inline static CGump* charCreationGump = nullptr;
    inline static CGump* cityChoiceGump = nullptr;
    static CGump* bankBoxGump; // the open bank box, or none
    // The web page window and the messenger pages while they are open.
    inline static CGump* webPageGump = nullptr;
    inline static CGump* messageListGump = nullptr;
    inline static CGump* addressBookGump = nullptr;
    inline static CGump* addressPickerGump = nullptr;
    inline static CGump* composeMessageGump = nullptr;
    inline static CGump* readMessageGump = nullptr;
    // The single popup help window, or none.
    static CGump* helpTextGump;
    // The ownerless speech bubbles (system messages), newest first.
    static std::vector<CBarkGump*> barkList;
    // The player's skills window, or none.
    inline static CGump* skillGump = nullptr;

    // The pixels under the gumps, laid out like the back buffer.
    static std::vector<uint16_t> screenCopy;
    static constexpr size_t kMaxSavedRegions = 32768;
    static size_t savedRegionCount();

    static int noBackBuffer;
    static int frontEndActive;
    static int containerCascadeX, containerCascadeY;
};

// Appends the live gumps from first on, with their children (at most 64
// levels below depth 0), that owner owns, or all of them when owner is
// null. A sibling walk stops at a gump that is no longer live.
void CollectOpenGumps(CGump* first, const CObj* owner, std::vector<CGump*>& out, int depth = 0);
// Every open gump (top level and children) owned by the object.
std::vector<CGump*> GumpsOwnedBy(const CObj* owner);
// The live top-level gumps that pass the test, taken first so that the
// caller may close them (DeleteEach). The walk stops at a gump that is no
// longer live.
std::vector<CGump*> OpenGumps(const std::function<bool(CGump*)>& test);
// Deletes the gumps (all live when given), each only while it is still the
// gump it was: deleting one may delete others of the list, and what that
// releases may open new gumps in their memory.
void DeleteEach(const std::vector<CGump*>& gumps);

// Text of tooltip number n: the sections are tried in a fixed order, each
// whose range holds n, and the first that has entry n - base answers. NULL
// for a negative n or when none has it.
const uint16_t* GetTooltipText(int n);
// The seam to the language sections: (section name, entry) -> text or NULL.
using TooltipTextSource = const uint16_t* (*)(const char* section, int entry);
void SetTooltipTextSource(TooltipTextSource fn);
