#pragma once
// The character selection screen (CLoginGump) with its five entries, and its
// two prompts: the character password (CPlayCharGump) and the delete
// confirmation (DeleteChar).
#include "gumps/gump.h"

class CButtonGump;
class CFramedInputControlGump;
class CInputControlGump;

class CLoginGump : public CGump {
public:
    static constexpr int kEntries = 5;
    static constexpr int kNameLength = 30;

    CLoginGump();
    ~CLoginGump() override;

    // Fills the next free entry (an empty name is ignored); password unused.
    void AddCharacter(const char* name, const char* password, int slot);
    // Removes the entry of this slot and closes the gap.
    void RemoveCharacter(int slot);
    // The selected entry's name ("" when empty) and slot (-1).
    const char* SelectedName() const;
    int SelectedSlot() const;

    // The frame is painted at the screen's first draw, so that the screens
    // a burst of character lists replaces before a frame never paint it.
    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    // Enter plays, Esc leaves, the up and down arrows move the selection
    // over the entries that hold characters; the screen holds the keyboard
    // focus while it is up.
    void HandleKey(int key) override;
    void OnEnter() override;
    void OnEscape() override;
    void OnChildClicked(CGump* child) override;
    void OnChildDoubleClicked(CGump* child) override;
    int IsColorKeyed() override { return 1; }
    int ClosesWithAll() override { return 0; }

    bool framePainted = false;
    int count = 0;
    int selected = 0;
    int slotNumbers[kEntries] = {-1, -1, -1, -1, -1};
    CFramedInputControlGump* entries[kEntries] = {};
    CButtonGump* newButton = nullptr;
    CButtonGump* deleteButton = nullptr;
    CButtonGump* playButton = nullptr;
    CButtonGump* backButton = nullptr;

private:
    void Select(int index);
    void SetEntry(int index, const char* name, int slot);
};

// The two prompts share dragging by the frame and closing by Esc or a
// right click, which shows the selection again.
class CFrontEndPrompt : public CGump {
public:
    CFrontEndPrompt(int x, int y, int width, int height);
    void OnLButtonDown(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void OnEscape() override;
    // Enter and Esc when the prompt itself holds the focus.
    void HandleKey(int key) override;
    int ClosesWithAll() override { return 0; }

    int dragging = 0;
};

class CPlayCharGump : public CFrontEndPrompt {
public:
    explicit CPlayCharGump(const char* name);
    ~CPlayCharGump() override;
    bool HitTest(int x, int y) override;
    void OnEnter() override;

    CInputControlGump* passwordField = nullptr;
};

class DeleteChar : public CFrontEndPrompt {
public:
    explicit DeleteChar(const char* name);
    bool HitTest(int, int) override { return true; }
    void OnEnter() override;
};

// Opens the selection from CApp::characterNames (replacing an open one) as
// CGumpManager::loginGump on top.
void ShowCharacterSelection();
void CloseCharacterSelection();
// The open selection takes its entries from CApp::characterNames again and
// shows; it stays the same gump, so what holds it keeps a live screen. With
// none open it is opened.
void RefillCharacterSelection();
// Shows the open selection again with the keyboard focus (Enter plays).
void RevealCharacterSelection();

void OnPlayCharacter(CGump* selection);
void OnPlayWithPassword(CGump* prompt);
void OnNewCharacter(CGump* selection);
void OnDeleteCharacter(CGump* selection);
void DeleteSelectedCharacter(CGump* dialog);
// Closes a prompt and shows the selection again.
void CancelFrontEndPrompt(CGump* prompt);
void LeaveCharacterSelection(CGump* selection);
