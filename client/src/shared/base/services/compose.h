#pragma once
// The compose pages (new mail, reply and forward; the new-mail page with
// preset fields) and the address picker that chooses their recipient.
#include "services/htmlgump.h"

#include <string>

struct AddressRecord;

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
    virtual bool CanSend() const;

    uint8_t includeQuote = 0;
    // The chosen recipient: its entry's address and name.
    bool hasRecipient = false;
    std::u16string recipientAddress, recipientName;

protected:
    ComposeMessageGump();
    // Takes the address entry at index as the recipient (none when the
    // store holds no entry there).
    void ChooseRecipient(int index);
    // The recipient's entry, found again by its address and name, since a
    // new address book from the server re-sorts the store; NULL without one.
    const AddressRecord* Recipient() const;
    // Sends the mail to the recipient with the page's subject and body, and
    // deletes the page.
    void SendMail(const std::u16string& address, const std::u16string& name, const std::u16string& description,
                  const std::u16string& body);
};

// The mail page opened with preset fields (the server's help mail when any
// of its fields may be edited): a chosen or a fixed recipient, a fixed or
// editable subject and body.
class NewMessageGump : public ComposeMessageGump {
public:
    NewMessageGump(CGump* opener, int x, int y, int width, int height, int chooseRecipient,
                   const std::u16string& address, const std::u16string& recipientName, int useAccount,
                   int subjectEditable, const std::u16string& subject, int bodyEditable, const std::u16string& body,
                   const std::u16string& title);
    void HandleButtonPress(CGump* button) override;
    bool CanSend() const override;

    // The recipient's address while it is fixed (no TO box).
    std::u16string fixedAddress;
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
