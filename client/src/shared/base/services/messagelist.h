#pragma once
// The messenger's list boxes and the message list page: the stored mail
// headers grouped by correspondent, one group open at a time, with a
// selection of one message or a range; rows are 18 pixels high and only the
// visible ones exist.
#include "services/htmlgump.h"
#include "core/bounds.h"
#include "services/messengerlist.h"

#include <string>

class MessageListBox;

// Inverts a rectangle of a gump's frame-0 bitmap (the selection highlight);
// the transparent 0 becomes 1.
void InvertGumpRect(CGump* gump, const Rect& rect);

class MessageRowGump : public MessengerRowGump {
public:
    MessageRowGump(MessageListBox* box, int index, const std::u16string& sender, const std::u16string& subject,
                   const std::u16string& date, int read);
    // The background (0: none) fills the highlighted part before the texts.
    void Place(const Rect& row, int senderX, int subjectX, int dateX, uint16_t background = 0);
    void OnLButtonDown(int x, int y) override;

    MessageListBox* box;
    int index;
    std::u16string sender, subject, date;
    int read;
};

class MessageGroupRowGump : public MessengerRowGump {
public:
    MessageGroupRowGump(MessageListBox* box, int firstIndex, const std::u16string& label, int read);
    void Place(const Rect& row);
    void OnLButtonDown(int x, int y) override;

    MessageListBox* box;
    int firstIndex;
    std::u16string label;
    int read;
    uint8_t open = 0;
};

class MessageListBox : public MessengerListBox {
public:
    static constexpr int kMaxRows = bounds::kMessageListRows;

    explicit MessageListBox(HTMLGump* page);
    // The box {left, top, right, bottom} in the page and the three columns
    // (negative: the defaults).
    void SetRect(const Rect& box, int senderX, int subjectX, int dateX);
    void Redraw() override;
    void BuildRows();

    void MessagePressed(int index);
    void GroupPressed(MessageGroupRowGump* row);

    int senderX = 0, subjectX = 0, dateX = 0;
    int first = -1, last = -1;
    int rowCount = 0;
};

class MessageListGump : public HTMLGump {
public:
    MessageListGump(int x, int y, int width, int height);
    ~MessageListGump() override;
    void HandleButtonPress(CGump* button) override;
    int HandlePageCommand(int command, const char16_t* text, int value) override;
    void UpdateButtonStates() override;

protected:
    void LayoutList(const Rect& r) override;
    // The selected message's index, or -1.
    int Selected() const;
    void DeleteCard(int index);
};

// Where the message list opens when no saved place is known.
inline constexpr int kMessageListX = 120, kMessageListY = 90, kMessageListW = 400, kMessageListH = 400;

// Opens the message list window (or raises it) and asks for the list.
void OpenMessageListWindow(int x, int y, int width, int height);
// The same where the desktop last saved it (120, 90, 400 x 400 when never),
// minimised when it was saved so; an open, minimised list is restored.
void OpenMessageListWindow();

// One message's text from the server ("/r"), taken while the message list is
// open: stored with its header, then the page action that asked for it runs
// (49 the read page, 7 the reply page, 10 the forward page).
void ReceiveMessageText(const std::u16string& text);
