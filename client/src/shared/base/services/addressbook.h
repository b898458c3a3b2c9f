#pragma once
// The address book: the address list box, its rows and the page that
// writes to, deletes the card of, or edits the description of an entry.
#include "services/htmlgump.h"

#include <string>

class ChatScrollBar;
class AddressListBox;

class AddressRowGump : public ChatGumpBase {
public:
    AddressRowGump(AddressListBox* box, int index, const std::u16string& label);
    void Place(const Rect& row, bool selected);
    void OnLButtonDown(int x, int y) override;
    int IsColorKeyed() override { return 1; }
    bool HitTest(int x, int y) override { return x >= 0 && y >= 0 && x < width && y < height; }

    AddressListBox* box;
    int index;
    std::u16string label;
};

class AddressListBox : public ChatGumpBase {
public:
    static constexpr int kRowHeight = 18;

    explicit AddressListBox(HTMLGump* page);
    void SetRect(const Rect& box);
    void Redraw();
    void BuildRows();
    void OnScrollBarMoved(int position, int extent, CGump* bar) override;
    void OnScrollStep(int direction, CGump* bar) override;
    void OnLButtonDown(int x, int y) override;
    void HandleKey(int key) override;

    HTMLGump* page;
    ChatScrollBar* scrollBar = nullptr;
    Rect inner{};
    int selected = -1;
    int contentHeight = 1;
    int scrollOffset = 0;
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
