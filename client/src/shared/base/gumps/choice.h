#pragma once
// Choice lists: CScrollChoiceGump, a framed list of up to kMax entries with
// a thumb and two arrow buttons (also the front end's shard list with its
// sort buttons), and CPanelChoiceGump, the same entries in a plain panel.
// A press on an entry chooses it: its value and text go into the target
// input control (the shard list selects the shard instead).
#include "gumps/controlbase.h"
#include "core/bounds.h"
#include "gumps/gump.h"
#include "gumps/redrawmark.h"

#include <cstdint>

class CInputControlGump;
class CThumbGump;

// The entries both lists keep.
struct ChoiceEntries {
    static constexpr int kMax = bounds::kChoiceEntries;
    static constexpr int kTextLength = 80;
    int values[kMax] = {};
    uint16_t hues[kMax] = {};
    char texts[kMax][kTextLength] = {};
    char16_t texts16[kMax][kTextLength] = {};
    char label[kTextLength] = {};
    int count = 0;

    // Appends an entry (ignored when kMax are held; texts cut at 79).
    void Add(int value, const char* text, uint16_t hue);
};

// What the shard list calls in the front end; the application wires them.
struct ShardListLinks {
    // The player chose a shard (sends the choice and closes the shard screen).
    void (*selectShard)(int value, const char* name) = nullptr;
    // Measures every server's ping into CApp::serverPing, returning when done.
    void (*pingServers)() = nullptr;
    // The list closed without a choice: back to the main menu, the login
    // connection closed.
    void (*backToMainMenu)() = nullptr;
    // The list closed with a choice: the "Connecting... " box without a button.
    void (*showConnecting)() = nullptr;
};
void SetShardListLinks(const ShardListLinks& links);
const ShardListLinks& CurrentShardListLinks();

class CScrollChoiceGump : public CGump {
public:
    static constexpr int kFont = 5;
    static constexpr int kHotHue = 53;
    static constexpr int kDefaultHue = 902;

    CScrollChoiceGump(CGump* owner, int frameArt, int x, int y, int width, int height, CInputControlGump* target,
                      int shardList, int texts16);
    // The empty form a derived list builds on.
    CScrollChoiceGump();
    ~CScrollChoiceGump() override;

    void AddItem(int value, const char* text, uint16_t hue);
    // Empties both texts of every entry; values, hues and count stay.
    void ClearItems();
    // Marks the picture: it is made once, at the list's next draw, hit test
    // or update, however often it was marked before.
    void Redraw();
    // Makes the marked picture now (its draw, hit test and update do).
    void Paint();
    virtual void ChooseAt(int x, int y);

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void Update() override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void OnScroll(int position, int extent, CGump* thumb) override;
    int IsGameAreaRelative() override { return 1; }

    // The entry under a list point, or -1.
    int EntryAt(int x, int y) const;

    int hotEntry = -1;
    RedrawMark paintMark;
    ClickTracker click;
    Rect list;
    int firstShown = 0;
    int chooseCounter = 0;
    int marked[3] = {-1, -1, -1};
    ChoiceEntries entries;
    CGump* ownerGump = nullptr;
    CThumbGump* thumb = nullptr;
    CInputControlGump* target = nullptr;
    int cancelled = 1;
    int trackX = 0, trackTop = 0, trackBottom = 0;
    int font = kFont;
    uint8_t shardList = 0;
    uint8_t rightClickCancels = 0;
    uint8_t useTexts16 = 0;
};

void ScrollChoiceListUp(CGump* list);
void ScrollChoiceListDown(CGump* list);
void SortShardsByTimeZone(CGump* list);
void SortShardsByFullness(CGump* list);
void SortShardsByPing(CGump* list);

class CPanelChoiceGump : public CGump {
public:
    static constexpr int kFont = 9;
    static constexpr int kHotHue = 33;

    CPanelChoiceGump(int x, int y, int width, int height, CGump* owner, CInputControlGump* target, int backgroundArt,
                     int texts16);

    void Redraw();
    void ChooseAt(int x, int y);

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void OnScroll(int position, int extent, CGump* thumb) override;
    int IsGameAreaRelative() override { return 1; }
    int ClosesWithAll() override { return 0; }

    int hotEntry = -1;
    ClickTracker click;
    Rect rows;
    int firstShown = 0;
    int chooseCounter = 0;
    int marked[3] = {-1, -1, -1};
    ChoiceEntries entries;
    CGump* ownerGump = nullptr;
    CInputControlGump* target = nullptr;
    int mouseOver = 0;
    uint8_t useTexts16 = 0;
};
