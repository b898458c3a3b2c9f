/*
 * Shows one stored mail in a page, marks it read both in the store and at the server, and carries
 * out reply, forward and the two deletions. The page remembers its mail by number, and Shown turns
 * that into a current index before the record is used. A deletion first opens a question page; its
 * yes comes back through HandlePageCommand, which updates the store and then deletes this page.
 * Reply and forward open the compose page at once or, while the mail text is not loaded, leave a
 * pending action in MessageStore and request the text.
 */
#include "services/readmessage.h"

#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "core/unavailable.h"
#include "unicode/unitext.h"
#include "services/compose.h"
#include "services/gmslinks.h"
#include "services/messenger.h"
#include "services/webpage.h"
#include "core/app.h"

#include <string>

namespace {


void MarkRead(MessageRecord* m)
{
    if (!m)
        return;
    m->read = 1;
    // The line holds the message number and a 1, so message 57 sends "57 1".
    SendGmsPageLine(14, (UnicodeDecimal(m->number) + u" 1").c_str());
    MessageStore::RefreshWindows();
}

} // namespace

ReadMessageGump::ReadMessageGump(CGump*, int x_, int y_, int width_, int height_, int index)
{
    name = "read message";
    // Only one read page exists at a time. The old one must go before the pointer is set to this
    // page, and IsLive keeps a stale pointer from being deleted twice.
    if (CGumpManager::readMessageGump && CGumpManager::IsLive(CGumpManager::readMessageGump))
        delete CGumpManager::readMessageGump;
    CGumpManager::readMessageGump = this;
    MessageStore::pendingFromReadPage = 0;
    pageValue = index;
    MakeMinimizedFrame();
    title = u"Read Message";
    MessageRecord* m = MessageStore::At(index);
    // Number 0 stands for no record; Shown then gives NULL without searching.
    messageNumber = m ? m->number : 0;
    showTo = showFrom = showDate = showSubject = 1;
    // A mail without a recipient name shows the account's own name as its recipient.
    SetText(toText, m && !m->recipientName.empty() ? m->recipientName : UnicodeWiden(CApp::acctID));
    if (m) {
        SetText(fromText, m->senderName);
        SetText(dateText, m->dateText);
        SetText(subjectText, m->subject);
    }
    const bool plain = m && !m->recipientName.empty();
    bodyBox = new HTMLBox(this, 0, plain ? 0x42 : 0x2, 0, 1);
    bodyBox->SetText(m ? m->text.c_str() : u"", 1);
    bodyBox->placeholder = 0;
    bodyBox->Resize({0, 0, 450, 300});
    AddCommandButton(kMinimize, 0);
    AddCommandButton(kClose, 0);
    AddCommandButton(kResize, 0);
    AddCommandButton(kReply, 1);
    AddCommandButton(kForward, 3);
    AddCommandButton(kDelete, 4);
    AddCommandButton(kDeleteCard, 5);
    minWidth = 450;
    minHeight = 300;
    MarkRead(m);
    x = x_;
    y = y_;
    // The size is set after the minimums, boxes and buttons, which the layout depends on.
    Resize(width_, height_);
    AddGump(nullptr);
}

ReadMessageGump::~ReadMessageGump()
{
    if (CGumpManager::readMessageGump == this)
        CGumpManager::readMessageGump = nullptr;
    MessageStore::pendingFromReadPage = 0;
}

MessageRecord* ReadMessageGump::Shown()
{
    // The index is refreshed here for later uses of pageValue: if a new list moves message 57 from
    // index 3 to 0, pageValue becomes 0.
    pageValue = messageNumber ? MessageStore::IndexOf(messageNumber) : -1;
    return MessageStore::At(pageValue);
}

void ReadMessageGump::HandleButtonPress(CGump* button)
{
    const int command = PageCommandOf(button);
    const MessageRecord* m = Shown();
    auto ask = [&](int number, const std::u16string& text) {
        // Centres the 260 x 190 question on the page: a 450 x 300 page puts it at 95, 55. The
        // number passed is the command that HandlePageCommand receives on yes.
        new QuestionPageGump(this, width / 2 - 130, height / 2 - 95, 260, 190, number, text.c_str());
    };
    switch (command) {
    case kReply:
    case kForward:
        if (!m)
            break;
        if (m->textLoaded) {
            new ComposeMessageGump(this, 5, 5, width, height, -1, command == kReply ? pageValue : -1,
                                   command == kForward ? pageValue : -1);
        } else {
            // The store notes which command is waiting and that this page, not the list, asked for
            // it, before the request for the text goes out.
            MessageStore::pendingAction = command;
            MessageStore::pendingFromReadPage = 1;
            MessageStore::pendingFromList = 0;
            SendGmsPageLine(6, UnicodeDecimal(m->number).c_str());
        }
        break;
    case kDelete: ask(kDelete, u"Are you sure you want to delete this message?"); break;
    case kDeleteCard:
        ask(kDeleteCard, u"This will permanently delete the greeting card you gave " + (m ? m->senderName : u"") +
                             u". Are you sure you want to do this?");
        break;
    default: break;
    }
}

int ReadMessageGump::HandlePageCommand(int command, const char16_t*, int)
{
    // Returning 1 lets the asking page close itself; 0 tells it that this page has already
    // finished the matter and is gone.
    if (command != kDelete && command != kDeleteCard)
        return 1;
    if (const MessageRecord* m = Shown()) {
        if (command == kDelete) {
            SendGmsPageLine(8, UnicodeDecimal(m->number).c_str());
        } else {
            const int entry = AddressStore::Find(m->senderAddress);
            if (const AddressRecord* a = AddressStore::At(entry)) {
                // The address line is built before Remove, because a points at the stored entry.
                // If the sender is not in the address book, only the mail is removed.
                SendGmsPageLine(5, AddressLine(a->address, a->name, a->description).c_str());
                AddressStore::Remove(entry);
            }
        }
        MessageStore::Remove(pageValue);
        MessageStore::RefreshWindows();
        if (command == kDeleteCard)
            SendGmsPageLine(9, u"");
    }
    if (auto* list = static_cast<HTMLGump*>(CGumpManager::messageListGump))
        list->Layout();
    // This comes last, since no member may be used after it. It happens even if the mail had
    // already left the store.
    delete this;
    return 0;
}

void ReadMessageGump::UpdateButtonStates()
{
    const bool composing = CGumpManager::composeMessageGump != nullptr;
    for (int n = 0; n < kButtons; ++n)
        EnableButton(n, true);
    // Reply and forward stay disabled while a compose page exists.
    EnableButton(kReply, !composing);
    EnableButton(kForward, !composing);
}
