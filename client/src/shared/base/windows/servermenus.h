#pragma once
// The small windows that answer server questions: the picker menu (0x7C) of
// item pictures or text choices, answered with 0x7D, and the text query
// (0xAB), answered with 0xAC. Each answers once and closes.
#include <cstdint>
#include <string>
#include <vector>

struct PickerMenuEntry {
    uint16_t graphic = 0;
    uint16_t hue = 0;
    std::string name;
};

struct PickerMenu {
    uint32_t serial = 0;
    uint16_t menuId = 0;
    std::string title;
    std::vector<PickerMenuEntry> entries;
};

struct StringQuery {
    uint32_t serial = 0;
    uint16_t queryId = 0;
    std::string text;
    uint8_t cancelFlags = 0; // bit 0: the query may be cancelled
    uint8_t style = 0;       // 1 text, 2 number, other: no field
    uint32_t maximum = 0;
    std::string fieldText;
};

// Opens the object picker when the first entry has a graphic, else the
// modal text menu.
void OpenPickerMenu(const PickerMenu& menu);
// Opens the modal text query.
void OpenStringQuery(const StringQuery& query);

// The answers, sent on the current connection.
void SendPickerChoice(uint32_t serial, int menuId, int index, int graphic, int hue);
void SendStringQueryReply(uint32_t serial, int queryId, int ok, const char* text);

#include "gumps/controlbase.h"
#include "gumps/gump.h"

class CInputControlGump;
class CToggleControlGump;

// The modal text menu: a radio box for each entry, Cancel and Accept.
class CStringPickerGump : public CGump {
public:
    CStringPickerGump(const PickerMenu& menu);
    ~CStringPickerGump() override;

    bool HitTest(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void OnChildChanged(CGump* child) override;
    int ClosesWithAll() override { return 1; }

    // Sends the chosen entry (1-based, 0 cancelled) and deletes the window.
    void Answer(int index);
    void Accept();

    uint32_t serial = 0;
    uint16_t menuId = 0;
    std::vector<uint16_t> graphics;
    std::vector<CToggleControlGump*> boxes;
};

// The strip of item pictures to choose from; a double click chooses, and the
// window always answers as it goes (0 when nothing was chosen).
class CObjPickerGump : public CGump {
public:
    static constexpr int kArt = 2320;
    CObjPickerGump(int x, int y, const PickerMenu& menu);
    ~CObjPickerGump() override;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void Update() override;

    void DrawStrip();
    void ScrollLeft();
    void ScrollRight();
    // The entry under a point of the strip, or -1.
    int EntryAt(int x, int y) const;

    PickerMenu menu;
    int firstVisible = 0;
    int scrolling = 0, scrollOffset = 0, scrollStep = 0;
    int hovered = -1;
    int chosen = 0;
    Rect strip{40, 47, 257, 91};
    CInputControlGump* nameField = nullptr;
    ClickTracker click;

private:
    int EntryWidth(int index) const;
};

// The modal text query with a text or number field and OK (and Cancel).
class CStringQueryGump : public CGump {
public:
    static constexpr int kArt = 1140;
    explicit CStringQueryGump(const StringQuery& query);
    ~CStringQueryGump() override;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnEnter() override;
    void OnEscape() override;
    int ClosesWithAll() override { return 0; }

    // Sends 0xAC (1 OK, 0 cancelled) with the field's text and deletes the window.
    void Answer(int ok);

    uint32_t serial = 0;
    uint16_t queryId = 0;
    uint8_t style = 0;
    uint8_t cancelFlags = 0;
    CInputControlGump* field = nullptr;
    int dragging = 0;
};
