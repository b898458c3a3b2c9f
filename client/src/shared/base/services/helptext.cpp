/*
 * Shows a short help text in a small popup, holding a text box framed by four borders and a scroll
 * bar. OpenHelpTextPopup is the way in: it settles whether help is on, deals with a popup already
 * open, then builds the new one and records it in CGumpManager::helpTextGump, which the destructor
 * clears again. The text box and the scroll bar reach each other through the popup's OnScroll
 * methods. Work on the text runs under a guard for the shared help-font switch.
 */
#include "services/helptext.h"

#include "gumps/chattext.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "core/config.h"
#include "core/language.h"
#include "render/gumpart.h"

#include <algorithm>
#include <strings.h>

int CHelpTextGump::rememberedX = 0;
int CHelpTextGump::rememberedY = 0;

namespace {

bool g_languageChecked = false;

// Turns the help-font switch on for the life of the guard.
struct HelpFont {
    HelpFont() : was(ChatTextBox::useHelpFont) { ChatTextBox::useHelpFont = true; }
    ~HelpFont() { ChatTextBox::useHelpFont = was; }
    bool was;
};


} // namespace

CHelpTextGump::CHelpTextGump(int x_, int y_, int width_, int height_, const char16_t* text)
    : ChatGumpBase(x_, y_, nullptr, nullptr, 0, std::max(width_, 1), std::max(height_, 1))
{
    name = "help text";
    // The switch is static and goes back when the guard ends, so the scroll methods have to set it
    // again.
    const HelpFont font;
    top = new ChatBorder(this);
    bottom = new ChatBorder(this);
    left = new ChatBorder(this);
    right = new ChatBorder(this);
    scrollBar = new ChatScrollBar(this);
    textBox = new ChatTextBox(this, 1, 0, 1, 0, 0);
    textBox->AddText(text ? text : u"", configSettings().popupHelpTextColor, 0, -1, -1, nullptr);

    const int b = GumpArtHeight(2700), v = GumpArtWidth(2701), mw = GumpArtWidth(ChatScrollBar::kArtDown);
    top->Place(0, 2700, 0, 0, width);
    bottom->Place(0, 2700, 0, height - b, width);
    left->Place(1, 2701, 0, b, height - 2 * b);
    right->Place(1, 2701, width - v, b, height - 2 * b);
    scrollBar->Resize({v, b, height - 2 * b});
    // If v were 8 and mw 12, a popup 160 wide would give the text x = 20 and a width of 132, clear
    // of both borders and the bar.
    textBox->Resize(v + mw, b, width - 2 * v - mw, height - 2 * b);
    textBox->SetScrollOffset(0);

    AddGump(nullptr);
    // MoveGump takes a distance: built at 300 with 50 remembered, the popup moves by -250.
    if (configSettings().popupHelpSticky)
        MoveGump(rememberedX - x, rememberedY - y);
}

CHelpTextGump::~CHelpTextGump()
{
    // The children go with the base; the manager's slot is cleared there too.
    if (CGumpManager::helpTextGump == this)
        CGumpManager::helpTextGump = nullptr;
}

void CHelpTextGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    for (CGump* c = lastChild; c; c = c->previous)
        c->Draw(clip);
}

bool CHelpTextGump::HitTest(int px, int py)
{
    // Draw goes from the last child to the first, so this search from the first meets the topmost
    // child first.
    for (CGump* c = firstChild; c; c = c->next)
        if (c->visible && c->HitTest(px - c->x, py - c->y))
            return true;
    return false;
}

void CHelpTextGump::OnLButtonDown(int px, int py)
{
    grabbed = 1;
    grabX = px;
    grabY = py;
}

void CHelpTextGump::OnLButtonUp(int, int) { grabbed = 0; }

void CHelpTextGump::HandleMouseMoveCaptured(int px, int py)
{
    // The point is relative to the popup, so after a grab at 10 a mouse at 14 moves it by 4.
    if (grabbed)
        MoveGump(px - grabX, py - grabY);
    rememberedX = x;
    rememberedY = y;
}

void CHelpTextGump::OnScrollRange(int scrollOffset, int range, int)
{
    if (scrollBar)
        scrollBar->SetPosition(scrollOffset, range);
}

void CHelpTextGump::OnScrollBarMoved(int position, int extent, CGump*)
{
    const HelpFont font;
    if (textBox)
        textBox->ScrollToThumb(position, extent);
}

void CHelpTextGump::OnScrollStep(int direction, CGump*)
{
    const HelpFont font;
    if (textBox)
        textBox->ScrollLine(direction);
}

void CheckHelpTextLanguage()
{
    if (g_languageChecked)
        return;
    g_languageChecked = true;
    if (!LanguageManager::isStarted())
        LanguageManager::startup();
    ConfigSettings& cfg = configSettings();
    if (!cfg.popupHelpEnabledGiven)
        cfg.popupHelpEnabled = strcasecmp(LanguageManager::getLanguageName(), "english") != 0 ? 1 : 0;
}

void ResetHelpTextLanguageCheck() { g_languageChecked = false; }

void OpenHelpTextPopup(const char16_t* text)
{
    CheckHelpTextLanguage();
    const ConfigSettings& cfg = configSettings();
    if (!cfg.popupHelpEnabled)
        return;
    if (CGumpManager::helpTextGump) {
        if (cfg.popupHelpPersistant)
            return;
        // The destructor empties the slot before the new popup takes it.
        delete CGumpManager::helpTextGump;
    }
    int cx = 0, cy = 0;
    MouseManager::GetCursorPos(&cx, &cy);
    auto* popup = new CHelpTextGump(cx, cy, CHelpTextGump::kWidth, CHelpTextGump::kHeight, text);
    CGumpManager::helpTextGump = popup;
    // Centres the popup on the cursor, by -80 and -50 for 160 by 100; a sticky one was already
    // placed by its constructor.
    if (!cfg.popupHelpSticky)
        popup->MoveGump(-popup->width / 2, -popup->height / 2);
}
