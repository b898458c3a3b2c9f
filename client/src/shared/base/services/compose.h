#pragma once
// The compose page (new mail, reply and forward) and the address picker
// that chooses its recipient.
#include "services/htmlgump.h"

class ComposeMessageGump : public HTMLGump {
public:
    ComposeMessageGump(CGump* opener, int x, int y, int width, int height, int recipient, int replyIndex,
                       int forwardIndex);
    ~ComposeMessageGump() override;
    void HandleButtonPress(CGump* button) override;
    int HandlePageCommand(int command, const char16_t* text, int value) override;
    void UpdateButtonStates() override;
    void OnTab() override;

    // Whether Send may go: a recipient and an edited body.
    bool CanSend() const;

    uint8_t includeQuote = 0;
};

class AddressPickerGump : public HTMLGump {
public:
    AddressPickerGump(CGump* opener, int x, int y, int width, int height);
    ~AddressPickerGump() override;
    void HandleButtonPress(CGump* button) override;

    CGump* opener = nullptr;

protected:
    void LayoutList(const Rect& r) override;
};
