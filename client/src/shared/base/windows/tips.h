#pragma once
// The tip of the day and the notice window (packet 0xA6).
#include <string>
#include <vector>

class CTipsGump;

// Opens the window with the wrapped lines; tip 1 for a tip with its
// previous and next buttons and "Don't show again", 0 for a notice.
CTipsGump* OpenTipsWindow(int x, int y, const std::vector<std::string>& lines, int tip);

// 0xA7: asks for the next (flag 1) or previous (flag 0) tip after CApp::lastTip.
void SendTipRequest(int flag);

#include "gumps/controlbase.h"
#include "core/bounds.h"
#include "gumps/gump.h"

#include <cstdint>

class CThumbGump;
class CToggleControlGump;

class CTipsGump : public CGump {
public:
    static constexpr int kArt = 2080;
    static constexpr int kMaxLines = bounds::kTipLines;
    static constexpr int kMaxLineLength = 79;
    static constexpr int kTrackLines = 10;

    CTipsGump(int x, int y, const std::vector<std::string>& lines, int tip);
    ~CTipsGump() override;

    void Redraw();
    // Beside the game window (CGump::MoveBesideGameWindow), then wholly on
    // the screen: the window stands taller than its art, the parchment's top.
    void PlaceBesideGameWindow();

    void Draw(const Rect& clip) override { DrawMinimizable(clip); }
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void OnScroll(int position, int extent, CGump* thumb) override;
    void OnResize(int width, int height, int mode) override;
    // A press held in the scroll column: ten lines toward the point.
    void TrackPress(int x, int y);

    std::vector<std::string> lines;
    int firstShown = 0;
    int tipFlag = 0;
    int textLeft = 38, textTop = 68, textRight = 0, textBottom = 0;
    CToggleControlGump* checkBox = nullptr;
    CThumbGump* thumb = nullptr;
    ClickTracker click;
    int tickCounter = 0;

private:
    void TextArea();
    bool InScrollColumn(int x, int y) const;
};
