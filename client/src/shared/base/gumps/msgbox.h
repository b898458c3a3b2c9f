#pragma once
// The message and waiting box: a framed text with one button at the bottom,
// OK for a message, Cancel for a wait. CGumpManager::ShowMessageGump opens
// the modal message form; the front end opens waits directly and keeps its
// current box in CGumpManager::waitingGump.
#include "gumps/button.h"
#include "gumps/gump.h"
#include "gumps/redrawmark.h"

#include <cstdint>

// Box values that tell the front end what closing the box does.
inline constexpr int kBoxPlain = 0;           // just closes
inline constexpr int kBoxConnectionGuard = 1; // a wait on the network: back to the main menu
inline constexpr int kBoxBackToShardList = 2; // a lost hand-over: log in again for the shard list

class CWaitingGump : public CGump {
public:
    static constexpr int kFrameArt = 2600;
    static constexpr int kTextCapacity = 256;

    // At (x, y), or centred when x is negative. With cancel a Cancel button
    // (and in the tall form the wait cursor), else an OK button.
    CWaitingGump(int x, int y, const char* text, CGump* owner, int cancel, int tall, int value, int unicode);
    ~CWaitingGump() override;

    void Draw(const Rect& clip) override;
    bool PictureIsCurrent() override
    {
        PaintIfMarked();
        return true;
    }
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleKey(int key) override;
    void OnEnter() override;
    int IsWaitingGump() override { return 1; }
    int IsGameAreaRelative() override { return 1; }
    int ClosesWithAll() override { return 0; }

    // A box that no answer may end: after ms milliseconds it closes as its
    // button would and the message box shows message to its owner.
    void SetTimeout(uint32_t ms, const char* message);
    void Update() override;

    CButtonGump* Button() const { return button; }
    const char* Text() const { return text; }

    int dragging = 0;
    int tall = 0;
    int value = 0;
    int cancel = 0;
    char text[kTextCapacity] = {};
    char16_t text16[kTextCapacity] = {};
    GumpRef<> ownerGump; // the window the box was opened for
    GumpRef<> previousFocus; // the focus it took, given back when it closes
    int waiting = 0;
    uint8_t unicode = 0;

private:
    void PaintIfMarked();

    RedrawMark paintMark; // the frames are painted when the box is first updated, hit or drawn
    CButtonGump* button = nullptr;
    uint32_t timeoutStart = 0, timeoutMs = 0;
    char timeoutMessage[kTextCapacity] = {};
};

// What the box's button and Enter run (the front end's OnWaitingGumpCancel);
// without one the box shows its owner again and closes.
using WaitingBoxCancel = void (*)(CWaitingGump* box);
void SetWaitingBoxCancel(WaitingBoxCancel fn);
WaitingBoxCancel CurrentWaitingBoxCancel();

// The plain close: the owner becomes visible again, the box goes.
void CloseWaitingGump(CWaitingGump* box);
