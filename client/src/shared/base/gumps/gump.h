#pragma once
// Base of every window and control. Stand-in until the gump framework
// lands: the parts the window procedure uses (key input, child changes).
#include "platform/memory.h"

class CGump : public CValidatedObject {
public:
    CGump() = default;
    ~CGump() override;

    // A key for the gump with the keyboard focus; navigation keys arrive as
    // 0xE000 plus the virtual-key code.
    virtual void HandleKey(int key);
    // A child control changed state.
    virtual void OnChildChanged(CGump* child);

    // The key field of the configuration or options window (takes raw keys).
    virtual bool IsKeyCaptureField() const { return false; }
    // A single-line text field (input control or UTF-16 input control).
    virtual bool IsSingleLineTextField() const { return false; }

    CGump* parent = nullptr;
};
