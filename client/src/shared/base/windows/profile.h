#pragma once
// A character's profile: a title and two texts in the Unicode font,
// scrollable and minimizable. The player's own profile has one editable
// text, typed straight into the window; a changed text goes back to the
// server (0xB8) as the window closes.
#include "gumps/controlbase.h"
#include "gumps/gump.h"

#include <cstdint>
#include <string>

class CThumbGump;
struct ReceivedPacket;

class CProfileGump : public CGump {
public:
    static constexpr int kArt = 2080, kMinimizedArt = 2516;
    static constexpr size_t kMaxText = 1023;
    static constexpr size_t kMaxTyped = 511;

    CProfileGump(const std::u16string& title, const std::u16string& readOnly, const std::u16string& editable,
                 int editableFlag, uint32_t serial);
    ~CProfileGump() override;

    void Draw(const Rect& clip) override { DrawMinimizable(clip); }
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void OnScroll(int position, int extent, CGump* thumb) override;
    void OnResize(int width, int height, int mode) override;
    void HandleKey(int key) override;
    int IsProfileGump() override { return 1; }

    // Editing ends (the focus went elsewhere).
    void EndEdit();
    void Layout();
    std::u16string& Edited() { return editable ? editableText : readOnlyText; }

    int editable = 0;
    uint32_t serial = 0;
    CThumbGump* slider = nullptr;
    // The press: the window follows the pointer while it is held.
    ClickTracker click;
    int scroll = 0, maxScroll = 0;
    int editing = 0;
    std::u16string title, readOnlyText, editableText, received;
    size_t caret = 0;
};

// 0xB8 from the server: a character's profile.
void HandleProfilePacket(ReceivedPacket& packet);
// Installs HandleProfilePacket in the receive table.
void RegisterProfilePacketHandler();
