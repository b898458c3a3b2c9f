#pragma once
// The options window (gump type 5000): tabs read from the language section
// "options", each listing option items that edit working copies of the
// settings; Apply or OK writes them through the option tables and saves.
// Tab 4 is the macro editor, which edits a copy of the macro list.
#include "gumps/gump.h"
#include "gumps/scrolltrack.h"

#include <cstdint>
#include <string>
#include <vector>

class OptionItem;
class CButtonGump;
class CThumbGump;
class CToggleControlGump;
class CInputControlGump;
class CMacroListGump;
class CEditListGump;
class CUnicodeEditListGump;
class CDumbGump;
struct MacroRecord;

class OptionsGump : public CGump {
public:
    static constexpr int kTabCount = 10;
    static constexpr int kMacroTab = 4, kFilterTab = 9;
    static constexpr int kFirstRowY = 104, kLastRowY = 400;

    OptionsGump();
    ~OptionsGump() override;

    int IsOptionsGump() override { return 1; }
    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnChildChanged(CGump* child) override;
    void HandleButtonPress(CGump* button) override;

    void AddItem(OptionItem* item) { items.push_back(item); }
    void SelectTab(int tab);
    // Shows a page of the macro or filter tab (0: the tab's items).
    void ShowPage(int page);
    void RedrawPage();
    void ScrollStep(bool down);
    void ScrollTo(int position, int travel);
    void Apply();
    void ResetTabToDefaults();
    // The items of a tab in layout order.
    std::vector<OptionItem*> TabItems(int tab) const;

    // The macro page.
    void RefreshMacroPage();
    MacroRecord* WorkingMacros() const { return macroHead; }
    MacroRecord* CurrentMacro() const { return macroCurrent; }

    // The hue picker a colour or hue item opened, and that item; both cleared
    // when the picker answers.
    // The window's two values that the desktop writes and reads back.
    inline static int32_t desktopValues[2] = {};
    static CGump* openHuePicker;
    static OptionItem* pendingColorItem;

    std::vector<OptionItem*> items;
    std::u16string tabTitles[kTabCount];
    std::u16string tabDescriptions[kTabCount];
    std::u16string restartNotice;
    int currentTab = -1;
    int scrollOffset = 0;
    int maxScrollOffset = 0;
    int dragging = 0, grabX = 0, grabY = 0;
    OptionItem* capturedItem = nullptr;
    int capturedTop = 0;
    CGump* scrollBar = nullptr;
    bool changed = false;

    CMacroListGump* stepList = nullptr;
    CToggleControlGump* ctrlToggle = nullptr;
    CToggleControlGump* altToggle = nullptr;
    CToggleControlGump* shiftToggle = nullptr;
    CInputControlGump* keyField = nullptr;

    // The filter page.
    CInputControlGump* passwordPrompt = nullptr;
    CButtonGump* passwordOk = nullptr;
    CEditListGump* ignoreList = nullptr;
    CToggleControlGump* obscenityToggle = nullptr;
    CToggleControlGump* passwordToggle = nullptr;
    CUnicodeEditListGump* profanityList = nullptr;
    CButtonGump* profanityHotSpot = nullptr;
    CButtonGump* changePassword = nullptr;
    CInputControlGump* newPassword = nullptr;
    CInputControlGump* confirmPassword = nullptr;
    CButtonGump* cancelPassword = nullptr;
    CButtonGump* acceptPassword = nullptr;
    CDumbGump* profanityHint = nullptr;

private:
    void CreateFilterPage();
    void LoadLayout();
    void CreateBottomButtons();
    void CreateMacroPage();
    void CreatePageLabels(int tab, const int (*where)[2], int room, uint8_t labelPage);
    // The item row under y: the item and its top, or null.
    OptionItem* ItemAt(int y, int* top);
    static void TabBox(int tab, int windowWidth, int* art, int* x, int* y, bool selected);

    MacroRecord* macroHead = nullptr;
    MacroRecord* macroCurrent = nullptr;
};

// Allocates and builds the window; the caller links it.
CGump* CreateOptionsGump();

// The scroll bar of the item list: two arrows over a painted track.
class OptScrollBar : public CGump {
public:
    OptScrollBar(OptionsGump* window, int x, int y, int height);
    void SetLayout(int x, int y, int height);
    void HandleButtonPress(CGump* button) override;
    void OnScroll(int position, int travel, CGump* thumb) override;
    // A press on the track holds the arrow on its side of the thumb.
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override { track.Release(x, y); }
    void HandleMouseTick() override { track.Tick(); }
    // Places the thumb for offset of maximum.
    void SetPosition(int offset, int maximum);

    OptionsGump* window = nullptr;
    CButtonGump* up = nullptr;
    CButtonGump* down = nullptr;
    CThumbGump* thumb = nullptr;
    int offset = 0, maximum = 0;
    ScrollBarTrack track;
};

// Deep copies of a macro list and its step texts, and freeing one.
MacroRecord* CopyMacroList(const MacroRecord* list);
void FreeMacroList(MacroRecord* list);
