/*
 * Shows the stored messages as a list page, grouped by recipient or sender, and carries out
 * reading, answering and deleting. MessageStore holds the messages; the list box keeps the
 * selection, first and last, with -1 for none, and rebuilds its rows from both in Redraw. Button
 * presses and second presses on a row meet in HandleButtonPress. A message whose text is not
 * loaded yet is asked for, and ReceiveMessageText finishes the pending action when the answer
 * arrives. Deletions go through a question page whose answer comes back in HandlePageCommand.
 */
#include "services/messagelist.h"

#include "gumps/button.h"
#include "services/pageplaces.h"
#include "gumps/gumpmgr.h"
#include "gumps/htmldoc.h"
#include "gumps/mouse.h"
#include "media/sound.h"
#include "core/unavailable.h"
#include "unicode/unitext.h"
#include "core/mainwindow.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "render/surface.h"
#include "render/unifont.h"
#include "services/gmslinks.h"
#include "services/addressbook.h"
#include "services/compose.h"
#include "services/messenger.h"
#include "services/readmessage.h"
#include "services/webpage.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr int kReadStyle = 439, kUnreadStyle = 4535;
constexpr uint16_t kBlack = 1;


// Centres a 260 by 190 question on the page, at 70, 55 on one of 400 by 300. The number says which
// HandlePageCommand case the answer is for.
void OpenQuestion(HTMLGump* page, int number, const std::u16string& text)
{
    new QuestionPageGump(page, page->width / 2 - 130, page->height / 2 - 95, 260, 190, number, text.c_str());
}

} // namespace

void InvertGumpRect(CGump* gump, const Rect& r)
{
    WindowBitmap* bmp = gump && gump->frames && gump->frameCount > 0 ? gump->frames[0].pBMP : nullptr;
    InvertRect16(r, bmp);
}

// ---------------------------------------------------------------- rows

MessageRowGump::MessageRowGump(MessageListBox* box_, int index_, const std::u16string& sender_,
                               const std::u16string& subject_, const std::u16string& date_, int read_)
    : MessengerRowGump(box_, "message row"), box(box_), index(index_), sender(sender_), subject(subject_),
      date(date_), read(read_)
{
}

void MessageRowGump::Place(const Rect& row, int sx, int ux, int dx, uint16_t background)
{
    WindowBitmap* bmp = PlaceRow(row, "message row frame0");
    // Background 0 stands for no highlight. Pixels are filled line by line from the column to the
    // row's right edge, width being the stride.
    if (bmp && background) {
        const int from = std::clamp(sx - 30, 0, width); // the highlight starts at the box's sender column
        for (int r = 0; r < height; ++r)
            std::fill(WindowBitmapPixels(bmp) + static_cast<size_t>(r) * width + from,
                      WindowBitmapPixels(bmp) + static_cast<size_t>(r + 1) * width, background);
    }
    const int style = read ? kReadStyle : kUnreadStyle;
    RenderRowText(bmp, sender, style, sx, 0, ux - sx - 2, height);
    RenderRowText(bmp, subject, style, ux, 0, dx - ux - 2, height);
    RenderRowText(bmp, date, style, dx, 0, width - dx - 2, height);
}

void MessageRowGump::OnLButtonDown(int, int)
{
    // The press may redraw the box, which replaces its rows, so this row must not be used after
    // the call.
    if (CGumpManager::IsLive(box))
        box->MessagePressed(index);
}

MessageGroupRowGump::MessageGroupRowGump(MessageListBox* box_, int firstIndex_, const std::u16string& label_,
                                         int read_)
    : MessengerRowGump(box_, "message group row"), box(box_), firstIndex(firstIndex_), label(label_), read(read_)
{
}

void MessageGroupRowGump::Place(const Rect& row)
{
    WindowBitmap* bmp = PlaceRow(row, "message group row frame0");
    RenderRowText(bmp, label, read ? kReadStyle : kUnreadStyle, 15, 0, width - 17 - 15, height);
}

void MessageGroupRowGump::OnLButtonDown(int, int)
{
    if (CGumpManager::IsLive(box))
        box->GroupPressed(this);
}

// ---------------------------------------------------------------- list box

MessageListBox::MessageListBox(HTMLGump* page_) : MessengerListBox(page_, "message list box") {}

void MessageListBox::SetRect(const Rect& r, int sx, int ux, int dx)
{
    PlaceBox(r);
    // A negative column asks for the default. The date goes first, because the subject column is
    // halfway between the left edge and the date: 170 for 20 and 320.
    if (dx < 0) {
        UnicodePushStyle(0);
        dx = inner.right - UnicodeStringWidth(u"12/30/99    ");
        UnicodePopStyle();
    }
    if (sx < 0)
        sx = inner.left;
    if (ux < 0)
        ux = (inner.left + dx) / 2;
    senderX = sx;
    subjectX = ux < 0 ? 1 : ux;
    dateX = dx < 0 ? 2 : dx;
    Redraw();
}

void MessageListBox::Redraw()
{
    WindowBitmap* bmp = AllocFrame(0, width, height, "message list box frame0");
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    DrawFrame(s);
    const int st = GmsConnected() ? MessageStore::state : 0;
    const Rect clip{inner.left, inner.top, inner.right, inner.bottom};
    auto status = [&](const char16_t* text, uint16_t colour) {
        UnicodePushStyle(0);
        UnicodeDrawLine(s, text, senderX + 2, inner.top, colour, clip);
        UnicodePopStyle();
    };
    // Old rows go before the state is looked at, so none stay over a status line.
    DeleteRows();
    if (st == 0) {
        status(u"Kestrava Messenger not available", 0x3c00);
    } else if (st == 1 || st == 3) {
        status(st == 1 ? u"Waiting for messages..." : u"Processing...", 0x3def);
    } else if (MessageStore::Count() > 0) {
        UnicodePushStyle(0x2); // underlined
        for (auto [label, cx] : {std::pair{u"From", senderX}, {u"Subject", subjectX}, {u"Date", dateX}}) {
            std::u16string h = label;
            // Trailing spaces carry the underline on across the column, and the clip ends it at
            // the box's edge.
            h.resize(66, u' ');
            UnicodeDrawLine(s, h.c_str(), cx, inner.top, 0x3def, clip);
        }
        UnicodePopStyle();
        BuildRows();
    } else {
        status(u"You have no messages.", kBlack);
    }
}

void MessageListBox::BuildRows()
{
    // Held for the whole walk, since record pointers from the store are used until the last row is
    // made.
    const std::lock_guard<std::recursive_mutex> guard(MessageStore::lock);
    const int count = MessageStore::Count();
    int line = 0, made = 0;
    const int top = inner.top + kRowHeight;
    auto rowRect = [&](int l) {
        const int ry = top + l * kRowHeight - scrollOffset;
        return Rect{0, ry, inner.right, ry + kRowHeight};
    };
    // Rows cut by either edge are left out rather than drawn in part, and the cap bounds the
    // number of row gumps.
    auto visible = [&](const Rect& r) { return r.top >= top && r.bottom <= inner.bottom && made < 3 * kMaxRows; };
    for (int i = 0; i < count;) {
        const MessageRecord* a = MessageStore::At(i);
        // A group is a run of neighbours like its first record: the same recipient or, with no
        // recipient, the same sender. Senders A, A, B, A make three groups of 2, 1 and 1.
        int j = i + 1;
        int unread = a->read == 0;
        for (; j < count; ++j) {
            const MessageRecord* b = MessageStore::At(j);
            if (b->recipientName != a->recipientName ||
                (a->recipientName.empty() && b->senderName != a->senderName))
                break;
            unread |= b->read == 0;
        }
        const int size = j - i;
        const bool byRecipient = !a->recipientName.empty();
        const std::u16string label = UnicodeDecimal(size) +
                                     (byRecipient ? (size == 1 ? u" Message for " : u" Messages for ")
                                                  : (size == 1 ? u" Message from " : u" Messages from ")) +
                                     (byRecipient ? a->recipientName : a->senderName);
        // Being open is not stored: a group is open when the selection's first message lies in it,
        // so clearing the selection closes it.
        const bool open = first >= i && first < j;
        if (const Rect r = rowRect(line); visible(r)) {
            auto* g = new MessageGroupRowGump(this, i, label, unread ? 0 : 1);
            g->open = open ? 1 : 0;
            g->Place(r);
            ++made;
        }
        // Lines are counted even when no row was made for them, so the scroll range covers the
        // whole list.
        ++line;
        if (open)
            for (int k = i; k < j; ++k, ++line) {
                const Rect r = rowRect(line);
                if (!visible(r))
                    continue;
                const MessageRecord* m = MessageStore::At(k);
                auto* row = new MessageRowGump(this, k, m->senderName, m->subject, m->dateText, m->read);
                const bool selected = k >= std::min(first, last) && k <= std::max(first, last);
                // The 30 indents messages under their group line; the inversion below starts at
                // senderX to cover the indent too.
                row->Place(r, senderX + 30, subjectX, dateX, selected ? GetGumpPixel(3504, 0, 0) : 0);
                if (selected)
                    InvertGumpRect(row, Rect{senderX, 0, row->width, row->height});
                ++made;
            }
        i = j;
    }
    rowCount = line;
    SetContentLines(line);
}

void MessageListBox::MessagePressed(int index)
{
    // Shift alone extends the selection and keeps first at or below last: from 2, a press on 5
    // selects 2 to 5, while a press on 1 swaps the ends and selects 1 to 2.
    if (CWinApp::keyShift && !CWinApp::keyCtrl && !CWinApp::keyAlt && first >= 0) {
        last = index;
        if (last < first)
            std::swap(first, last);
    } else if (first != index || last != index) {
        first = last = index;
    } else {
        // A second press on the single selected message acts like a read command, passed in
        // pressedButtonId because there is no button.
        page->pressedButtonId = HTMLGump::kRead;
        page->HandleButtonPress(nullptr);
        return;
    }
    Redraw();
}

void MessageListBox::GroupPressed(MessageGroupRowGump* row)
{
    const int index = row->firstIndex;
    // An open group closes unless its first message is the whole selection, in which case the
    // press reads that message. Pressing a closed group selects its first message, and the redraw
    // then opens it.
    if (row->open && !(first == index && last == index)) {
        first = last = -1;
    } else if (row->open) {
        page->pressedButtonId = HTMLGump::kRead;
        page->HandleButtonPress(nullptr);
        return;
    } else {
        first = last = index;
    }
    Redraw();
}

// ---------------------------------------------------------------- the page

MessageListGump::MessageListGump(int x_, int y_, int width_, int height_)
{
    name = "message list";
    CGumpManager::messageListGump = this;
    // An answer still on its way from an earlier list page must not open something here.
    MessageStore::pendingAction = -1;
    MessageStore::pendingFromList = MessageStore::pendingFromReadPage = 0;
    MakeMinimizedFrame();
    title = u"Messages";
    // The list and the minimum size must be in place before Resize, which clamps to the minimum
    // and fills the list through Layout and LayoutList.
    messageList = new MessageListBox(this);
    AddCommandButton(kMinimize, 0);
    AddCommandButton(kClose, 0);
    AddCommandButton(kResize, 0);
    AddCommandButton(kNew, 1);
    AddCommandButton(kReply, 6);
    AddCommandButton(kDeleteCard, 7);
    AddCommandButton(kForward, 8);
    AddCommandButton(kDelete, 9);
    AddCommandButton(kAddresses, 5);
    minWidth = 400;
    minHeight = 300;
    this->x = x_;
    this->y = y_;
    Resize(width_, height_);
    AddGump(nullptr);
    SoundManager::PlaySound(81, 0, 0, false, 0, false);
}

MessageListGump::~MessageListGump()
{
    // Slots are read through their addresses, so one emptied by an earlier deletion is seen as
    // empty.
    for (CGump** slot : {&CGumpManager::composeMessageGump, &CGumpManager::readMessageGump,
                         &CGumpManager::addressBookGump, &CGumpManager::addressPickerGump})
        if (*slot && CGumpManager::IsLive(*slot))
            delete *slot;
    if (CGumpManager::messageListGump == this)
        CGumpManager::messageListGump = nullptr;
    MessageStore::pendingAction = -1;
    MessageStore::pendingFromList = MessageStore::pendingFromReadPage = 0;
    SendGmsPageLine(13, u"");
}

void MessageListGump::LayoutList(const Rect& r)
{
    if (messageList)
        messageList->SetRect(r, -1, -1, -1);
}

int MessageListGump::Selected() const
{
    // An index the store no longer has counts as no selection.
    return messageList && messageList->first >= 0 && MessageStore::At(messageList->first) ? messageList->first : -1;
}

void MessageListGump::HandleButtonPress(CGump* button)
{
    const int command = button ? PageCommandOf(button) : pressedButtonId;
    const int selected = Selected();
    const MessageRecord* m = MessageStore::At(selected);
    const bool range = messageList && messageList->first != messageList->last;
    switch (command) {
    case kReply:
    case kForward:
    case kRead:
        if (!m)
            break;
        // With the text at hand the page opens at once. Otherwise the wish is noted and the text
        // requested by message number; ReceiveMessageText picks it up from there.
        if (m->textLoaded) {
            if (command == kRead)
                new ReadMessageGump(this, 0, 0, width, height, selected);
            else
                new ComposeMessageGump(this, 5, 5, width, height, -1, command == kReply ? selected : -1,
                                       command == kForward ? selected : -1);
        } else {
            MessageStore::pendingAction = command;
            MessageStore::pendingFromList = 1;
            MessageStore::pendingFromReadPage = 0;
            SendGmsPageLine(6, UnicodeDecimal(m->number).c_str());
        }
        break;
    case kDelete:
        if (range)
            OpenQuestion(this, kDeleteRange, u"Are you sure you want to delete these messages?");
        else
            OpenQuestion(this, kDelete, u"Are you sure you want to delete this message?");
        break;
    case kDeleteCard:
        if (range)
            OpenQuestion(this, kDeleteCardRange,
                         u"This will permanently delete all of these greeting cards. Are you sure you want to do this?");
        else
            OpenQuestion(this, kDeleteCard,
                         u"This will permanently delete the greeting card you gave " + (m ? m->senderName : u"") +
                             u". Are you sure you want to do this?");
        break;
    case kNew: new ComposeMessageGump(this, 5, 5, width, height, -1, -1, -1); break;
    case kAddresses: new AddressBookGump(this, width / 4, height / 4, width / 2, height / 2); break;
    default: break;
    }
}

void MessageListGump::DeleteCard(int index)
{
    const MessageRecord* m = MessageStore::At(index);
    if (!m)
        return;
    // The address entry is dealt with before the message is removed, because m points into the
    // store and its sender address is needed for the search.
    const int entry = AddressStore::Find(m->senderAddress);
    if (const AddressRecord* a = AddressStore::At(entry)) {
        SendGmsPageLine(5, AddressLine(a->address, a->name, a->description).c_str());
        AddressStore::Remove(entry);
    }
    MessageStore::Remove(index);
    MessageStore::RefreshWindows();
}

int MessageListGump::HandlePageCommand(int command, const char16_t*, int)
{
    // Taken before anything is removed. Removal closes the gap, so for messages 2 to 4 index 2 is
    // removed three times; with no selection lo is -1 and the loops do nothing.
    const int lo = messageList ? std::min(messageList->first, messageList->last) : -1;
    const int n = messageList ? std::abs(messageList->last - messageList->first) + 1 : 0;
    auto removeMessage = [](int index) {
        if (const MessageRecord* m = MessageStore::At(index)) {
            // The number is read from the record, so it has to be sent before the removal.
            SendGmsPageLine(8, UnicodeDecimal(m->number).c_str());
            MessageStore::Remove(index);
            MessageStore::RefreshWindows();
        }
    };
    switch (command) {
    case kDelete: removeMessage(Selected()); break;
    case kDeleteRange:
        for (int i = 0; lo >= 0 && i < n; ++i)
            removeMessage(lo);
        break;
    case kDeleteCard:
        if (Selected() >= 0) {
            DeleteCard(Selected());
            SendGmsPageLine(9, u"");
        }
        break;
    case kDeleteCardRange:
        for (int i = 0; lo >= 0 && i < n; ++i)
            DeleteCard(lo);
        SendGmsPageLine(9, u"");
        break;
    default: break;
    }
    // A deletion at the end of the list leaves first past the last message, so the selection is
    // cleared.
    if (messageList && !MessageStore::At(messageList->first))
        messageList->first = messageList->last = -1;
    // The size stays the same; the call is made to rebuild the rows through Layout.
    Resize(width, height);
    return 1;
}

void MessageListGump::UpdateButtonStates()
{
    const bool composing = CGumpManager::composeMessageGump != nullptr;
    const bool selected = Selected() >= 0;
    // Everything is switched on first and then narrowed down. An open compose page blocks New,
    // Reply and Forward, so a second one cannot be started from these buttons.
    for (int n = 0; n < kButtons; ++n)
        EnableButton(n, true);
    EnableButton(kNew, !composing);
    EnableButton(kReply, selected && !composing);
    EnableButton(kForward, selected && !composing);
    EnableButton(kDelete, selected);
    EnableButton(kDeleteCard, selected);
}

void OpenMessageListWindow(int x, int y, int width, int height)
{
    // Every request asks again: the answer replaces the stored list.
    SendGmsPageLine(9, u"");
    // Set before Layout so that a connected box shows the waiting line until the answer comes.
    MessageStore::state = 1;
    if (CGumpManager::messageListGump && CGumpManager::IsLive(CGumpManager::messageListGump)) {
        auto* list = static_cast<HTMLGump*>(CGumpManager::messageListGump);
        list->Layout();
        list->BringToFront(0);
        return;
    }
    new MessageListGump(x, y, width, height);
}

void OpenMessageListWindow()
{
    // Remembered now, because the calls below can fill the slot and the saved minimised state is
    // meant for a newly opened window.
    CGump* open = CGumpManager::messageListGump;
    if (open && CGumpManager::IsLive(open) && open->minimized)
        open->Restore();
    const Desktop::PageGeometry& saved = Desktop::MessageListGeometry();
    const Desktop::PageGeometry g = Desktop::PageSizedForScreen(saved, Desktop::kPageMinWidth, Desktop::kPageMinHeight);
    if (saved.x == -1)
        OpenMessageListWindow(kMessageListX, kMessageListY, kMessageListW, kMessageListH);
    else
        OpenMessageListWindow(g.x, g.y, g.width, g.height);
    if (!open && saved.x != -1 && saved.minimized && CGumpManager::messageListGump)
        CGumpManager::messageListGump->Minimize();
}

void ReceiveMessageText(const std::u16string& text)
{
    CGump* listGump = CGumpManager::messageListGump;
    if (!listGump || !CGumpManager::IsLive(listGump))
        return;
    // Parsed before the pending values are cleared, so a text that ParseBody turns down leaves the
    // request waiting.
    const int index = MessageStore::ParseBody(text);
    if (index < 0)
        return;
    const int action = MessageStore::pendingAction;
    const bool fromList = MessageStore::pendingFromList != 0, fromRead = MessageStore::pendingFromReadPage != 0;
    // Done once: a text that comes later unasked opens nothing.
    MessageStore::pendingAction = -1;
    MessageStore::pendingFromList = MessageStore::pendingFromReadPage = 0;
    auto* list = static_cast<HTMLGump*>(listGump);
    CGump* readGump = CGumpManager::readMessageGump;
    // The compose page is opened from the read page that asked, or from the list if that page has
    // closed meanwhile.
    HTMLGump* opener =
        fromRead && readGump && CGumpManager::IsLive(readGump) ? static_cast<HTMLGump*>(readGump) : list;
    switch (action) {
    case HTMLGump::kRead:
        if (fromList)
            new ReadMessageGump(list, 0, 0, list->width, list->height, index);
        break;
    case HTMLGump::kReply:
    case HTMLGump::kForward:
        new ComposeMessageGump(opener, 5, 5, opener->width, opener->height, -1,
                               action == HTMLGump::kReply ? index : -1, action == HTMLGump::kForward ? index : -1);
        break;
    default: break;
    }
}
