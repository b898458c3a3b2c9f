#include "gumps/gmchat.h"

#include "gumps/button.h"
#include "gumps/chattext.h"
#include "gumps/gumpmgr.h"
#include "platform/config.h"
#include "render/gumpart.h"
#include "services/gms.h"

#include <algorithm>
#include <string>

namespace {

int artWidth(int art)
{
    int w = 0, h = 0;
    GetGumpSize(art, &w, &h);
    return w;
}

int artHeight(int art)
{
    int w = 0, h = 0;
    GetGumpSize(art, &w, &h);
    return h;
}

void closeWindow(CGump* button)
{
    if (button && button->parent)
        delete button->parent;
}

void minimizeWindow(CGump* button)
{
    if (button && button->parent)
        button->parent->Minimize();
}

std::u16string decimal(uint32_t n)
{
    std::u16string out;
    for (char c : std::to_string(n))
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

} // namespace

GMChatGump::GMChatGump(int x_, int y_, int w, int h, uint32_t session_, const char16_t* name_)
    : ChatGumpBase(x_, y_, nullptr, nullptr, 2, w, h), session(session_)
{
    name = "gm chat gump";
    for (const char16_t* c = name_; c && *c && gmName.size() < kMaxGmName; ++c)
        gmName.push_back(*c);
    const ConfigSettings& cfg = configSettings();
    closeButton = new CButtonGump(0, 0, 0, CButtonGump::kPush, 0, closeWindow, 2708, 2709, 0);
    minimizeButton = new CButtonGump(0, 0, 0, CButtonGump::kPush, 0, minimizeWindow, 2710, 2711, 0);
    closeButton->AddGump(this);
    minimizeButton->AddGump(this);
    // Borders, text boxes and the scroll bar link themselves to their parent.
    for (GMChatBorder*& b : borders)
        b = new GMChatBorder(this);
    title = new GMChatTextBox(this, 0, 0, 1, 0, cfg.chatColorConferenceMenuBackground);
    history = new GMChatTextBox(this, 1, 0, 256, 1, cfg.chatColorTextBackground);
    input = new GMChatTextBox(this, 1, 0, 1, 2, cfg.chatColorInputBackground);
    scrollBar = new GMChatScrollBar(this);
    title->AddText(u"KESTRAVA GM CHAT", cfg.chatColorSystemMessage, 0, -1, -1, nullptr);
    history->AddText(u"Welcome to Kestrava GM chat!", cfg.chatColorSystemMessage, 0, -1, -1, nullptr);
    input->SetText(u"");
    Layout();
    AddGump(nullptr);
    CGumpManager::gmChatGump = this;
    GmsSendLine(kGmsChatOpened, SessionAndName().c_str());
}

GMChatGump::~GMChatGump()
{
    if (CGumpManager::gmChatGump == this)
        CGumpManager::gmChatGump = nullptr;
    GmsSendLine(kGmsChatClosed, SessionAndName().c_str());
}

std::u16string GMChatGump::SessionAndName() const { return decimal(session) + u" " + gmName; }

void GMChatGump::Layout()
{
    const int b = artHeight(2700), v = artWidth(2701);
    const int mw = artWidth(252), mh = artHeight(252);
    const int top = std::max(height - kInputHeight, 90);
    borders[0]->Place(0, 2700, 0, 0, width);
    borders[1]->Place(0, 2700, 0, height - b, width);
    borders[2]->Place(0, 2700, v, b + mh, width - 2 * v);
    borders[3]->Place(0, 2700, v, top, width - 2 * v);
    borders[4]->Place(1, 2701, 0, b, height - 2 * b);
    borders[5]->Place(1, 2701, width - v, b, height - 2 * b);
    borders[6]->Place(1, 256, v, b, mh);
    const int cw = artWidth(2708), mnw = artWidth(2710);
    closeButton->x = width - v - cw;
    closeButton->y = b;
    minimizeButton->x = closeButton->x - mnw;
    minimizeButton->y = b;
    title->Resize(v, b, std::max(width - 2 * v - cw - mnw, 1), std::max(mh, 1));
    scrollBar->Resize({v, 2 * b + mh, std::max(top - 2 * b - mh, 1)});
    history->Resize(v + mw + 2, 2 * b + mh, std::max(width - 2 * v - mw - 2, 1), std::max(top - 2 * b - mh, 1));
    input->Resize(v, top + b, std::max(width - 2 * v, 1), std::max(height - 2 * b - top, 1));
}

void GMChatGump::OnResize(int w, int h)
{
    width = w;
    height = h;
    Layout();
}

void GMChatGump::AddMessage(const char16_t* text, int speakerClass, int nameStart, int nameEnd, const char* language)
{
    const ConfigSettings& cfg = configSettings();
    int colour = cfg.chatColorText, nameColour = cfg.chatColorName;
    switch (speakerClass) {
    case 1:
    case 3: colour = cfg.chatColorOpsText; nameColour = cfg.chatColorOpsName; break;
    case 2: colour = cfg.chatColorMutedText; nameColour = cfg.chatColorMutedName; break;
    case 4: colour = cfg.chatColorSelfText; nameColour = cfg.chatColorSelfName; break;
    case 5: colour = nameColour = cfg.chatColorSystemMessage; break;
    default: break;
    }
    history->AddText(text ? text : u"", colour, nameColour, nameStart, nameEnd, language);
}

int GMChatGump::OnTextSubmit(const char16_t* text, CGump*)
{
    GmsSendLine(kGmsChatLine, (SessionAndName() + u" " + (text ? text : u"")).c_str());
    return 1;
}

void GMChatGump::OnChildNotify(const char16_t* value, CGump*)
{
    input->AppendText(value ? value : u"");
    CGumpManager::SetFocusGump(this);
    input->MoveCaretToEnd();
}

void GMChatGump::OnKillFocus() { input->OnKillFocus(); }

void GMChatGump::HandleKey(int key) { input->HandleKey(key); }

void GMChatGump::OnLButtonUp(int px, int py)
{
    if (px >= title->x && py >= title->y && px < title->x + title->width && py < title->y + title->height)
        return;
    CGumpManager::SetFocusGump(this);
    input->MoveCaretToEnd();
}

void OpenGMChatWindow(uint32_t session, const char16_t* gmName)
{
    if (GMChatGump* open = CurrentGMChatWindow()) {
        open->BringToFront(0);
        return;
    }
    new GMChatGump(0, 0, 640, 480, session, gmName);
}

GMChatGump* CurrentGMChatWindow() { return static_cast<GMChatGump*>(CGumpManager::gmChatGump); }
