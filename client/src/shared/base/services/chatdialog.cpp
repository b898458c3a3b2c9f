/*
 * Builds a small prompt from child gumps, takes typing in one or two inputs and hands over the
 * result when it is destroyed. The constructor fills the boxes before it places the rest, because
 * the dialog's height and the label width come from the measured text. The OK button and a
 * submitted text both clear cancelled and then delete the dialog, while any other way of closing
 * leaves it set, so the destructor only has to look at that flag. The gump manager's focus stays
 * on the dialog, which passes keys on to the box in focused.
 */
#include "services/chatdialog.h"

#include "gumps/button.h"
#include "gumps/chattext.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "core/config.h"
#include "render/gumpart.h"
#include "services/chat.h"
#include "core/app.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kHorizontalArt = 2700, kVerticalArt = 2701;
constexpr int kCancelArt = 2708, kCancelDownArt = 2709, kOkArt = 2714, kOkDownArt = 2715;

} // namespace

ChatDialog::ChatDialog(CGump* parent_, int value_, const char16_t* text, const char16_t* labelText1,
                       const char16_t* labelText2)
    : ChatGumpBase(0, 0, nullptr, nullptr, 0, kWidth, 1), value(value_)
{
    name = "chat dialog";
    const int background = configSettings().chatColorDialogBackground;
    const int B = GumpArtHeight(kHorizontalArt), V = GumpArtWidth(kVerticalArt);
    const int inner = std::max(kWidth - 2 * V, 1);
    const bool second = labelText2 != nullptr;

    // The seventh border lies below the second input; without that input its place stays null.
    for (int i = 0; i < (second ? 7 : 6); ++i)
        borders[i] = new ChatBorder(this);
    message = new ChatTextBox(this, 1, 0, 1, 0, background);
    label1 = new ChatTextBox(this, 0, 0, 1, 1, background);
    input1 = new ChatTextBox(this, 0, 0, 1, 2, background);
    if (second) {
        label2 = new ChatTextBox(this, 0, 0, 1, 3, background);
        input2 = new ChatTextBox(this, 0, 0, 1, 4, background);
    }
    cancelButton = new CButtonGump(0, 0, 0, CButtonGump::kPush, 0, ForwardButtonPress, kCancelArt, kCancelDownArt, 0);
    cancelButton->buttonId = 0;
    cancelButton->passId = 1;
    cancelButton->AddGump(this);
    okButton = new CButtonGump(0, 0, 0, CButtonGump::kPush, 0, ForwardButtonPress, kOkArt, kOkDownArt, 0);
    // HandleButtonPress takes id 1 as acceptance, and any other id leaves the dialog cancelled.
    okButton->buttonId = 1;
    okButton->passId = 1;
    okButton->AddGump(this);

    // The message is laid out at the inner width to find its height.
    message->Resize(V, B, inner, 1);
    message->AddText(text ? text : u"", kMessageColour, 0, -1, -1, nullptr);
    const int messageHeight = message->GetFirstLineHeight();
    message->Resize(V, B, inner, std::max(messageHeight, 1));
    label1->AddText(labelText1 ? labelText1 : u"", kLabelColour, 0, -1, -1, nullptr);
    if (label2)
        label2->AddText(labelText2, kLabelColour, 0, -1, -1, nullptr);
    input1->AddText(u"", kInputColour, 0, -1, -1, nullptr);
    if (input2)
        input2->AddText(u"", kInputColour, 0, -1, -1, nullptr);

    const int buttonHeight = std::max(okButton->height, cancelButton->height);
    // Four horizontal borders are counted: top, bottom, below the message and below the first row.
    // With B 4, a message of 30 and buttons of 20 the height is 30 + 20 + 16 + 18 = 84, and a
    // second input adds 4 + 18 to make 106.
    height = messageHeight + buttonHeight + 4 * B + kRowHeight + (second ? B + kRowHeight : 0);
    // Both rows use the wider label, so the inputs line up. The cap of inner - 1 leaves an input
    // at least one pixel.
    const int labelWidth =
        std::min(std::max(label1->GetTextWidth(), label2 ? label2->GetTextWidth() : 0), inner - 1);
    const int row1 = 2 * B + messageHeight, row2 = row1 + kRowHeight + B;
    label1->Resize(V, row1, std::max(labelWidth, 1), kRowHeight);
    input1->Resize(V + labelWidth, row1, std::max(inner - labelWidth, 1), kRowHeight);
    if (second) {
        label2->Resize(V, row2, std::max(labelWidth, 1), kRowHeight);
        input2->Resize(V + labelWidth, row2, std::max(inner - labelWidth, 1), kRowHeight);
    }
    // Box widths are kept at 1 or more, so labels without text are hidden instead of shrunk to
    // nothing.
    label1->visible = labelWidth > 0;
    if (label2)
        label2->visible = labelWidth > 0;

    borders[0]->Place(0, kHorizontalArt, 0, 0, kWidth);
    borders[1]->Place(0, kHorizontalArt, 0, height - B, kWidth);
    borders[2]->Place(1, kVerticalArt, 0, B, height - 2 * B);
    borders[3]->Place(1, kVerticalArt, kWidth - V, B, height - 2 * B);
    borders[4]->Place(0, kHorizontalArt, V, B + messageHeight, inner);
    borders[5]->Place(0, kHorizontalArt, V, row1 + kRowHeight, inner);
    if (second)
        borders[6]->Place(0, kHorizontalArt, V, row2 + kRowHeight, inner);
    cancelButton->x = kWidth - V - cancelButton->width;
    cancelButton->y = height - B - cancelButton->height;
    // Placed from cancelButton->x, which therefore has to be set first.
    okButton->x = cancelButton->x - okButton->width;
    okButton->y = height - B - okButton->height;

    const int areaW = parent_ ? parent_->width : 640, areaH = parent_ ? parent_->height : 480;
    x = (areaW - width) / 2;
    y = (areaH - height) / 2;
    AddGump(parent_);
    Focus(input1);
}

ChatDialog::~ChatDialog()
{
    // The manager would otherwise keep a pointer to a destroyed gump.
    if (CGumpManager::focusGump == this)
        CGumpManager::focusGump = nullptr;
    // Copied into locals, so that the pointers handed to the owner last through its call. A null
    // second text tells it that there was no second input, as distinct from an empty one.
    const std::u16string text1 = input1 ? input1->GetText() : std::u16string();
    const std::u16string text2 = input2 ? input2->GetText() : std::u16string();
    if (ChatGumpBase* owner = ChatParentOf(this)) {
        if (cancelled)
            owner->OnDialogCancelled(this);
        else
            owner->OnDialogAccepted(this, text1.c_str(), input2 ? text2.c_str() : nullptr);
        return;
    }
    // Without an owner the text is the chat name; it is sent only when accepted, and not while the
    // program is quitting.
    if (!cancelled && !CApp::quitting && CApp::pClientSock)
        SendChatOpen(text1.c_str());
}

void ChatDialog::Focus(ChatTextBox* box)
{
    if (!box)
        return;
    // The box that loses the focus is told before it is replaced; choosing the same box again just
    // moves its caret to the end.
    if (focused && focused != box)
        focused->OnKillFocus();
    focused = box;
    CGumpManager::SetFocusGump(this);
    box->MoveCaretToEnd();
}

void ChatDialog::HandleButtonPress(CGump* button)
{
    if (!button)
        return;
    if (static_cast<CButtonGump*>(button)->buttonId == 1)
        cancelled = 0;
    // The destructor reports to the owner during this call, and no member may be used after it.
    delete this;
}

int ChatDialog::OnTextSubmit(const char16_t*, CGump*)
{
    cancelled = 0;
    delete this;
    return 0; // the box is gone with the dialog
}

void ChatDialog::OnKillFocus()
{
    if (focused)
        focused->OnKillFocus();
}

void ChatDialog::HandleKey(int key)
{
    if (focused)
        focused->HandleKey(key);
}

void ChatDialog::OnLButtonUp(int, int py)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // Clicks from the lower edge of the first input downwards choose the second one, if there is
    // one; clicks on the message or the first row choose the first.
    Focus(input2 && py >= input1->y + input1->height ? input2 : input1);
}

void ChatDialog::Draw(const Rect& clip)
{
    if (!visible)
        return;
    // Runs from the last child to the first, so the first child is painted last and ends on top.
    for (CGump* c = lastChild; c; c = c->previous)
        if (c->visible)
            c->Draw(clip);
}

bool ChatDialog::HitTest(int px, int py) { return px >= 0 && py >= 0 && px < width && py < height; }
