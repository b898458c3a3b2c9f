#pragma once
// The read page: one stored mail with its headers, offering reply, forward,
// deleting it and deleting the sender's greeting card.
#include "services/htmlgump.h"

#include <cstdint>

struct MessageRecord;

class ReadMessageGump : public HTMLGump {
public:
    ReadMessageGump(CGump* opener, int x, int y, int width, int height, int index);
    ~ReadMessageGump() override;
    void HandleButtonPress(CGump* button) override;
    int HandlePageCommand(int command, const char16_t* text, int value) override;
    void UpdateButtonStates() override;

    // The shown message's number: the page finds its record by it at each
    // use, since a new list from the server re-sorts the store.
    uint32_t messageNumber = 0;

private:
    // The shown message's record, its index kept in the page value; NULL
    // once the store no longer holds it.
    MessageRecord* Shown();
};
