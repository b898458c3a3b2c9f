#pragma once
// The read page: one stored mail with its headers, offering reply, forward,
// deleting it and deleting the sender's greeting card.
#include "services/htmlgump.h"

class ReadMessageGump : public HTMLGump {
public:
    ReadMessageGump(CGump* opener, int x, int y, int width, int height, int index);
    ~ReadMessageGump() override;
    void HandleButtonPress(CGump* button) override;
    int HandlePageCommand(int command, const char16_t* text, int value) override;
    void UpdateButtonStates() override;
};
