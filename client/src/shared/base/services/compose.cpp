/*
 * Builds the pages on which mail is written and sent, and the picker that chooses a recipient.
 * ComposeMessageGump serves new mail, replies and forwards, while NewMessageGump reuses its
 * recipient, discard and sending code for a page with preset fields. The picker hands the selected
 * address book index to its opener through HandlePageCommand. CGumpManager holds one slot for the
 * writing page, shared by both kinds, and one for the picker; a new gump deletes the live one in
 * its slot before taking it. SendMail ends by deleting the page, so its callers must not touch the
 * page afterwards.
 */
#include "services/compose.h"

#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "gumps/htmldoc.h"
#include "gumps/mouse.h"
#include "unicode/unitext.h"
#include "services/addressbook.h"
#include "services/gmslinks.h"
#include "services/messenger.h"
#include "services/webpage.h"

#include <string>

namespace {

// These prompts are also compared with the box text to tell whether the user has written anything.
// The match is exact, so the line break that sets the two body prompts apart matters.
constexpr char16_t kPickRecipient[] = u"[Click here to select recipient.]";
constexpr char16_t kEnterSubject[] = u"[Enter message subject here.]";
constexpr char16_t kEnterBody[] = u"[Enter message body here.]\n";
constexpr char16_t kEnterPresetBody[] = u"[Enter message body here.]"; // the new-mail page's

// A null box, a box with no document and a run past the end all give an empty string, so callers
// need no checks of their own.
std::u16string RunText(const HTMLBox* box, size_t run)
{
    const HTMLDocument* d = box ? box->Document() : nullptr;
    return d && run < d->runs.size() ? d->runs[run].text : std::u16string();
}

void RelayoutPages()
{
    // A slot may be empty or hold a gump that is no longer live, so both are tested before the
    // cast.
    for (CGump* g : {CGumpManager::messageListGump, CGumpManager::readMessageGump, CGumpManager::addressBookGump,
                     CGumpManager::addressPickerGump})
        if (g && CGumpManager::IsLive(g))
            static_cast<HTMLGump*>(g)->Layout();
}

} // namespace

ComposeMessageGump::ComposeMessageGump(CGump*, int x_, int y_, int width_, int height_, int recipient, int replyIndex,
                                       int forwardIndex)
{
    name = "compose message";
    // The old page goes before the slot is overwritten, while the slot still points to it. When it
    // is a ComposeMessageGump, its destructor also closes an open address picker.
    if (CGumpManager::composeMessageGump && CGumpManager::IsLive(CGumpManager::composeMessageGump))
        delete CGumpManager::composeMessageGump;
    CGumpManager::composeMessageGump = this;
    RelayoutPages();
    MakeMinimizedFrame();
    // A reply wins when both indexes are given: replyIndex 2 with forwardIndex 5 replies to
    // message 2. With both at -1 nothing is quoted, and quoted is tested for null wherever it is
    // used below.
    const bool reply = replyIndex >= 0, forward = !reply && forwardIndex >= 0;
    MessageRecord* quoted = MessageStore::At(reply ? replyIndex : forward ? forwardIndex : -1);
    // A reply goes to the quoted message's sender if the address book has an entry for them;
    // otherwise the recipient argument is used, as it is for new mail and forwards.
    const int sender = reply && quoted ? AddressStore::Find(quoted->senderAddress, quoted->senderName) : -1;
    ChooseRecipient(sender >= 0 ? sender : recipient);
    title = reply ? u"Reply To Message" : forward ? u"Forward Message" : u"Send Message";
    showTo = 1;
    const AddressRecord* entry = Recipient();
    // A reply shows its recipient as fixed text and has no toBox. The other kinds get a box
    // carrying kRecipient, the command that opens the picker.
    if (!reply) {
        toBox = new HTMLBox(this, kRecipient, 0x337, 0, 1);
        toBox->SetText(entry ? RecipientText(entry).c_str() : kPickRecipient, 1);
        if (entry)
            toBox->placeholder = 0;
    } else {
        SetText(toText, entry ? RecipientText(entry) : std::u16string(kPickRecipient));
    }
    showFrom = 1;
    SetText(fromText, SenderText(entry && entry->group));
    showSubject = 1;
    subjectBox = new HTMLBox(this, 0, 0x135, 1, 1);
    // A subject of "Trade" becomes "Re: Trade" or "Fwd: Trade". An index that finds no message
    // falls back to the prompt, as for new mail.
    if ((reply || forward) && quoted) {
        subjectBox->SetText(((reply ? u"Re: " : u"Fwd: ") + quoted->subject).c_str(), 1);
        subjectBox->placeholder = 0;
    } else {
        subjectBox->SetText(kEnterSubject, 1);
    }
    if (reply || forward) {
        std::u16string body = u"[Enter message body here.]\n\n";
        // The quoted text gets its own BQ block, apart from the user's text; sending later takes
        // run 0 as the user's part and the runs after it as quotes.
        if (quoted)
            body += u"<BQ>" + quoted->text + u"\n</BQ>";
        bodyBox = new HTMLBox(this, 0, quoted && quoted->recipientName.empty() ? 0x40 : 0, 0, 1);
        bodyBox->SetText(body.c_str(), 1);
        includeQuote = 1;
    } else {
        bodyBox = new HTMLBox(this, 0, 0x40, 0, 1);
        bodyBox->SetText(kEnterBody, 1);
    }
    AddCommandButton(kMinimize, 0);
    AddCommandButton(kClose, 0);
    AddCommandButton(kResize, 0);
    // Only a reply gets the quote toggle, so a forward keeps includeQuote at the 1 set above.
    if (reply) {
        AddCommandButton(kQuoteToggle, 1);
        AddCommandButton(kSend, 4);
        statusText = u"Include the message you are replying to";
    } else {
        AddCommandButton(kSend, 1);
    }
    AddCommandButton(kNo, 5);
    minWidth = 450;
    minHeight = 300;
    // Replying or forwarding marks the message as read, both locally and on the server: message
    // number 12 is reported as "12 1". The windows are refreshed after the flag is set so that
    // they can show the new state.
    if ((reply || forward) && quoted) {
        quoted->read = 1;
        SendGmsPageLine(14, (UnicodeDecimal(quoted->number) + u" 1").c_str());
        MessageStore::RefreshWindows();
    }
    // Placing and sizing wait until the boxes, the buttons and the minimum size are in place, and
    // AddGump comes last, when the page is complete.
    x = x_;
    y = y_;
    Resize(width_, height_);
    AddGump(nullptr);
}

ComposeMessageGump::~ComposeMessageGump()
{
    // The slot is cleared only while it still names this page, so that a successor is not
    // unregistered.
    if (CGumpManager::composeMessageGump == this)
        CGumpManager::composeMessageGump = nullptr;
    // The picker keeps this page as its opener and has no use without it, so it closes too.
    if (CGumpManager::addressPickerGump && CGumpManager::IsLive(CGumpManager::addressPickerGump))
        delete CGumpManager::addressPickerGump;
}

// NewMessageGump starts from this constructor, which builds no boxes or buttons, and then sets up
// its own.
ComposeMessageGump::ComposeMessageGump() = default;

void ComposeMessageGump::ChooseRecipient(int index)
{
    // The address and name are copied because an index alone could point to another entry once the
    // book changes. An index with no entry clears the recipient.
    pageValue = index;
    const AddressRecord* a = AddressStore::At(index);
    hasRecipient = a != nullptr;
    recipientAddress = a ? a->address : std::u16string();
    recipientName = a ? a->name : std::u16string();
}

const AddressRecord* ComposeMessageGump::Recipient() const
{
    // The entry is looked up again on each call, so a chosen recipient who has since left the book
    // is not returned from a stale index. Callers must check for null.
    return hasRecipient ? AddressStore::At(AddressStore::Find(recipientAddress, recipientName)) : nullptr;
}

bool ComposeMessageGump::CanSend() const
{
    return Recipient() && bodyBox && RunText(bodyBox, 0) != kEnterBody;
}

void ComposeMessageGump::SendMail(const std::u16string& address, const std::u16string& toName,
                                  const std::u16string& description, const std::u16string& body)
{
    // A subject still showing its prompt is sent as an empty one.
    std::u16string subject = RunText(subjectBox, 0);
    if (subject == kEnterSubject)
        subject.clear();
    SendGmsPageLine(7, OutgoingMail(address, toName, description, UnicodeDecimal(MessengerUserNumber()), fromText,
                                    subject, body)
                           .c_str());
    // The arguments may refer to members of this page, as NewMessageGump's fixedAddress and toText
    // do, so the mail line has to be built and sent before the delete.
    MouseManager::SetCapture(nullptr);
    delete this;
}

void ComposeMessageGump::HandleButtonPress(CGump* button)
{
    switch (PageCommandOf(button)) {
    case kNo:
        // The question is centred on the page: at 450 by 300 it opens at 95, 55. It is given kNo,
        // the command on which HandlePageCommand discards the page.
        new QuestionPageGump(this, width / 2 - 130, height / 2 - 95, 260, 190, kNo,
                             u"You have not sent this message. Are you sure you want to discard it?");
        break;
    case kSend: {
        const AddressRecord* a = Recipient();
        if (!CanSend() || !a)
            break;
        std::u16string body = RunText(bodyBox, 0);
        const HTMLDocument* d = bodyBox->Document();
        // Quoted runs are wrapped in BQ again for sending: runs "Hi" and "Old" give "Hi", then a
        // BQ block holding "Old" and a line break. With includeQuote at 0 the loop does not start
        // and only run 0 goes out.
        for (size_t i = 1; includeQuote && d && i < d->runs.size(); ++i)
            body += u"<BQ>" + d->runs[i].text + u"\n</BQ>";
        SendMail(a->address, a->name, a->description, body);
        return;
    }
    case kQuoteToggle:
        includeQuote = includeQuote ? 0 : 1;
        // The document flag has to follow includeQuote, so that the quote is shown exactly when it
        // would be sent.
        if (HTMLDocument* d = bodyBox ? bodyBox->Document() : nullptr) {
            if (includeQuote)
                d->flags &= ~HTMLDocument::kFirstRunOnly;
            else
                d->flags |= HTMLDocument::kFirstRunOnly;
            bodyBox->Redraw();
        }
        Layout();
        break;
    case kRecipient:
        new AddressPickerGump(this, width / 4, height / 4, width / 2, height / 2);
        break;
    default: break;
    }
}

int ComposeMessageGump::HandlePageCommand(int command, const char16_t*, int value)
{
    // The result tells the caller whether the page still exists: 0 after the delete, 1 otherwise.
    if (command == kNo) {
        MouseManager::SetCapture(nullptr);
        delete this;
        return 0;
    }
    // This is where the picker's choice arrives. The sender text is rebuilt as well, because it
    // depends on whether the new recipient is a group entry.
    if (command == kRecipient && value >= 0) {
        ChooseRecipient(value);
        const AddressRecord* a = Recipient();
        SetText(fromText, SenderText(a && a->group));
        if (toBox) {
            toBox->SetText(a ? RecipientText(a).c_str() : kPickRecipient, 1);
            toBox->placeholder = 0;
        }
        Redraw();
        Layout();
    }
    return 1;
}

void ComposeMessageGump::UpdateButtonStates()
{
    // Only the send button is ever disabled, and it follows CanSend.
    for (int n = 0; n < kButtons; ++n)
        EnableButton(n, n != kSend || CanSend());
}

void ComposeMessageGump::OnTab()
{
    if (bodyBox)
        bodyBox->BeginEdit();
}

// ---------------------------------------------------------------- preset page

NewMessageGump::NewMessageGump(CGump*, int x_, int y_, int width_, int height_, int chooseRecipient,
                               const std::u16string& address, const std::u16string& recipientName, int useAccount,
                               int subjectEditable, const std::u16string& subject, int bodyEditable,
                               const std::u16string& body, const std::u16string& title_)
{
    name = "new message";
    if (CGumpManager::composeMessageGump && CGumpManager::IsLive(CGumpManager::composeMessageGump))
        delete CGumpManager::composeMessageGump;
    CGumpManager::composeMessageGump = this;
    MakeMinimizedFrame();
    // No address book entry is chosen yet; with a toBox, CanSend stays false until the picker
    // supplies one.
    pageValue = -1;
    SetText(title, title_.empty() ? std::u16string(u"Send Message") : title_);
    showTo = 1;
    // The presence of toBox later decides how the mail is addressed: through the chosen entry when
    // there is a box, through fixedAddress when there is none.
    if (chooseRecipient) {
        toBox = new HTMLBox(this, kRecipient, 0x337, 0, 1);
        toBox->SetText(kPickRecipient, 1);
        toBox->placeholder = 0;
    } else {
        SetText(toText, recipientName);
        fixedAddress = address.substr(0, MessageStore::kMaxField);
    }
    showFrom = 1;
    SetText(fromText, SenderText(useAccount != 0));
    showSubject = 1;
    subjectBox = new HTMLBox(this, 0, subjectEditable ? 0x135 : 0x137, 1, 1);
    subjectBox->SetText(subject.empty() ? kEnterSubject : subject.c_str(), 1);
    subjectBox->placeholder = subject.empty() ? 1 : 0;
    // An empty preset shows the prompt with placeholder set to 1, while a given text sets it to 0.
    // CanSend relies on this difference for the body.
    bodyBox = new HTMLBox(this, 0, bodyEditable ? 0 : HTMLBox::kReadOnly, 0, 1);
    bodyBox->SetText(body.empty() ? kEnterPresetBody : body.c_str(), 1);
    bodyBox->placeholder = body.empty() ? 1 : 0;
    AddCommandButton(kMinimize, 0);
    AddCommandButton(kClose, 0);
    AddCommandButton(kResize, 0);
    AddCommandButton(kSend, 1);
    AddCommandButton(kNo, 5);
    minWidth = 450;
    minHeight = 300;
    x = x_;
    y = y_;
    Resize(width_, height_);
    AddGump(nullptr);
}

bool NewMessageGump::CanSend() const
{
    // A page with a fixed address has no toBox, and its recipient is not looked up in the book.
    if (toBox && !Recipient())
        return false;
    // A body still showing either placeholder has not been written.
    const std::u16string body = RunText(bodyBox, 0);
    // The preset prompt counts as unwritten only while placeholder is set, so a preset body that
    // happens to have the same words can still be sent.
    return bodyBox && body != kEnterBody && !(bodyBox->placeholder && body == kEnterPresetBody);
}

void NewMessageGump::HandleButtonPress(CGump* button)
{
    // Discarding and opening the picker work as on the ordinary page; only sending differs.
    if (PageCommandOf(button) != kSend) {
        ComposeMessageGump::HandleButtonPress(button);
        return;
    }
    if (!CanSend())
        return;
    const std::u16string body = RunText(bodyBox, 0);
    if (toBox) {
        // CanSend has just found this entry, so it is not null here.
        const AddressRecord* a = Recipient();
        SendMail(a->address, a->name, a->description, body);
    } else {
        // A fixed address has no book entry to supply a description, so a constant word takes its
        // place.
        SendMail(fixedAddress, toText, u"dummy", body);
    }
}

// ---------------------------------------------------------------- picker

AddressPickerGump::AddressPickerGump(CGump* opener_, int x_, int y_, int width_, int height_) : opener(opener_)
{
    name = "address picker";
    if (CGumpManager::addressPickerGump && CGumpManager::IsLive(CGumpManager::addressPickerGump))
        delete CGumpManager::addressPickerGump;
    CGumpManager::addressPickerGump = this;
    MakeMinimizedFrame();
    title = u"Addresses";
    addressList = new AddressListBox(this);
    AddCommandButton(kClose, 0);
    AddCommandButton(kResize, 0);
    AddCommandButton(kYes, 1);
    AddCommandButton(kNo, 5);
    minWidth = 400;
    minHeight = 200;
    x = x_;
    y = y_;
    Resize(width_, height_);
    AddGump(nullptr);
}

AddressPickerGump::~AddressPickerGump()
{
    // As with the writing page, the slot is cleared only if it still names this picker.
    if (CGumpManager::addressPickerGump == this)
        CGumpManager::addressPickerGump = nullptr;
}

void AddressPickerGump::LayoutList(const Rect& r)
{
    if (addressList)
        addressList->SetRect(r);
}

void AddressPickerGump::HandleButtonPress(CGump* button)
{
    const int command = PageCommandOf(button);
    // Other buttons are ignored here, so that only accepting or declining closes the picker
    // through this method.
    if (command != kYes && command != kNo)
        return;
    // The opener must be known to be live before dynamic_cast reads it. Accepting with nothing
    // selected passes nothing on and simply closes the picker, as declining does.
    if (command == kYes && opener && CGumpManager::IsLive(opener) && addressList && addressList->selected >= 0)
        if (auto* page = dynamic_cast<HTMLGump*>(opener))
            page->HandlePageCommand(kRecipient, nullptr, addressList->selected);
    // The mouse capture is released before the picker deletes itself, and no member may be used
    // after that.
    MouseManager::SetCapture(nullptr);
    delete this;
}
