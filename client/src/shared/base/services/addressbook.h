#pragma once
// The address book: the address list box, its rows and the page that
// writes to, deletes the card of, or edits the description of an entry.
#include "services/htmlgump.h"
#include "services/messengerlist.h"

#include <string>

class AddressListBox;

class AddressRowGump : public MessengerRowGump {
public:
    AddressRowGump(AddressListBox* box, int index, const std::u16string& label);
    void Place(const Rect& row, bool selected);
    void OnLButtonDown(int x, int y) override;

    AddressListBox* box;
    int index;
    std::u16string label;
};

class AddressListBox : public MessengerListBox {
public:
    explicit AddressListBox(HTMLGump* page);
    void SetRect(const Rect& box);
    void Redraw() override;
    void BuildRows();

    int selected = -1;
};

class AddressBookGump : public HTMLGump {
public:
    AddressBookGump(CGump* opener, int x, int y, int width, int height);
    ~AddressBookGump() override;
    void HandleButtonPress(CGump* button) override;
    int HandlePageCommand(int command, const char16_t* text, int value) override;
    void UpdateButtonStates() override;

protected:
    void LayoutList(const Rect& r) override;
};
