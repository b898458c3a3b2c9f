#pragma once
// The small modal question box: a message and a yes and a no button, each
// with the caller's callback, which receives the dialog and deletes it.
// While it exists it is the modal gump. It can be dragged by its frame.
#include "gumps/button.h"
#include "gumps/gump.h"

class CYesNoGump : public CGump {
public:
    static constexpr int kArt = 2070;

    // Centred on the screen and made the modal gump; the caller adds it as a
    // top-level gump. value is kept for the callbacks.
    CYesNoGump(const char* message, CButtonGump::Callback yes, CButtonGump::Callback no, int value);
    ~CYesNoGump() override;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnEnter() override {}
    void OnEscape() override {}
    int ClosesWithAll() override { return 0; }

    CButtonGump* YesButton() const { return yes; }
    CButtonGump* NoButton() const { return no; }

    int dragging = 0;
    int value = 0;

private:
    CButtonGump* yes = nullptr;
    CButtonGump* no = nullptr;
};
