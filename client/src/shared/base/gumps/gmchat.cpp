#include "gumps/gmchat.h"
#include "core/bounds.h"
#include "unicode/unitext.h"

#include "gumps/button.h"
#include "gumps/chattext.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/resizehandle.h"
#include "gumps/tooltip.h"
#include "core/translate.h"
#include "os/clock.h"
#include "core/unavailable.h"
#include "core/config.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"

#include <algorithm>
#include <string>

namespace {

UnavailableFeature g_noGms("The GM services' chat lines");

void SendChat(void (*send)(const char16_t*), const char16_t* text)
{
    if (send)
        send(text);
    else
        g_noGms.report();
}

// The window's place from the desktop file; none when that is not wired.
const Desktop::PageGeometry& SavedGeometry()
{
    static UnavailableFeature missing("The GM chat window's saved place");
    static const Desktop::PageGeometry none;
    if (!gmChatLinks().savedGeometry) {
        missing.report();
        return none;
    }
    return gmChatLinks().savedGeometry();
}

// Button callbacks get the window the button sits on.
void closeWindow(CGump* window)
{
    if (window && CGumpManager::IsLive(window)) {
        MouseManager::SetCapture(nullptr);
        delete window;
    }
}

void minimizeWindow(CGump* window)
{
    if (window && CGumpManager::IsLive(window))
        window->Minimize();
}


// A translation of a history line arrives: appended to the history of the
// window open then, if any.
void appendTranslatedLine(intptr_t, uint32_t, const char16_t* prefix, const char16_t* text)
{
    if (GMChatGump* window = CurrentGMChatWindow())
        AddGMChatLineCallback(window->history, 0, prefix, text);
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
    GetGumpSize(kMinimizedArt, &minimizedWidth, &minimizedHeight);
    minimizedWidth = std::max(minimizedWidth, 1);
    minimizedHeight = std::max(minimizedHeight, 1);
    if (WindowBitmap* bmp = AllocFrame(1, minimizedWidth, minimizedHeight, "GMChatGump frame1"))
        DrawGump(SpanCopy, kMinimizedArt, 0, 0, WindowBitmapSurface(bmp));
    // Borders, text boxes and the scroll bar link themselves to their parent.
    for (GMChatBorder*& b : borders)
        b = new GMChatBorder(this);
    title = new GMChatTextBox(this, 0, 0, 1, 0, cfg.chatColorConferenceMenuBackground);
    history = new GMChatTextBox(this, 1, 0, bounds::kGmChatLines, 1, cfg.chatColorTextBackground);
    input = new GMChatTextBox(this, 1, 0, 1, 2, cfg.chatColorInputBackground);
    scrollBar = new GMChatScrollBar(this);
    title->AddText(u"KESTRAVA GM CHAT", cfg.chatColorSystemMessage, 0, -1, -1, nullptr);
    history->AddText(u"Welcome to Kestrava GM chat!", cfg.chatColorSystemMessage, 0, -1, -1, nullptr);
    input->AddText(u"", CApp::chatColorInput, 0, -1, -1, nullptr); // the edit line, in the input colour
    // Over the input line's corner, so made after it.
    resizeHandle = new CResizeHandleGump(0, 0, kResizeArt, kResizeArt, BeginResizeGMChatWindow);
    resizeHandle->AddGump(this);
    Layout();
    AddGump(nullptr);
    CGumpManager::gmChatGump = this;
    SendChat(gmChatLinks().sendOpened, SessionAndName().c_str());
}

GMChatGump::~GMChatGump()
{
    if (CGumpManager::gmChatGump == this)
        CGumpManager::gmChatGump = nullptr;
    SendChat(gmChatLinks().sendClosed, SessionAndName().c_str());
}

std::u16string GMChatGump::SessionAndName() const { return UnicodeDecimal(session) + u" " + gmName; }

void GMChatGump::Layout()
{
    const int b = GumpArtHeight(2700), v = GumpArtWidth(2701);
    const int mw = GumpArtWidth(252), mh = GumpArtHeight(252);
    const int top = std::max(height - kInputHeight, 90);
    borders[0]->Place(0, 2700, 0, 0, width);
    borders[1]->Place(0, 2700, 0, height - b, width);
    borders[2]->Place(0, 2700, v, b + mh, width - 2 * v);
    borders[3]->Place(0, 2700, v, top, width - 2 * v);
    borders[4]->Place(1, 2701, 0, b, height - 2 * b);
    borders[5]->Place(1, 2701, width - v, b, height - 2 * b);
    borders[6]->Place(1, 256, v, b, mh);
    const int cw = GumpArtWidth(2708), mnw = GumpArtWidth(2710);
    closeButton->x = width - v - cw;
    closeButton->y = b;
    minimizeButton->x = closeButton->x - mnw;
    minimizeButton->y = b;
    resizeHandle->x = width - v - GumpArtWidth(kResizeArt);
    resizeHandle->y = height - b - GumpArtHeight(kResizeArt);
    title->Resize(v, b, std::max(width - 2 * v - cw - mnw, 1), std::max(mh, 1));
    scrollBar->Resize({v, 2 * b + mh, std::max(top - 2 * b - mh, 1)});
    history->Resize(v + mw + 2, 2 * b + mh, std::max(width - 2 * v - mw - 2, 1), std::max(top - 2 * b - mh, 1));
    input->Resize(v, top + b, std::max(width - 2 * v, 1), std::max(height - 2 * b - top, 1));
}

void GMChatGump::OnResize(int w, int h, int)
{
    width = std::max(w, 1);
    height = std::max(h, 1);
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
    SendChat(gmChatLinks().sendLine, (SessionAndName() + u" " + (text ? text : u"")).c_str());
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

void GMChatGump::OnLButtonDown(int px, int py)
{
    BringToFront(CGumpManager::focusGump == this ? 1 : 0);
    GrabWindow(click, this, px, py);
    MouseManager::SetCapture(this);
}

void GMChatGump::HandleMouseTick() { click.Tick(); }

void GMChatGump::HandleMouseMoveCaptured(int px, int py)
{
    if (MoveGrabbedWindow(click, this, px, py) && (!minimized || click.dragFlag))
        MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void GMChatGump::OnLButtonUp(int px, int py)
{
    const bool dragged = click.dragFlag;
    const bool doubleClick = click.Release();
    MouseManager::SetCapture(nullptr);
    if (dragged)
        return;
    if (minimized) {
        if (doubleClick)
            RestoreWindow();
        return;
    }
    if (px >= title->x && py >= title->y && px < title->x + title->width && py < title->y + title->height)
        return;
    CGumpManager::SetFocusGump(this);
    input->MoveCaretToEnd();
    if (CApp::translateOnClick)
        TranslateLineAtCursor();
}

void GMChatGump::RestoreWindow()
{
    Restore();
    marked = 0;
    if (WindowBitmap* bmp = frames && frameCount > 1 ? frames[1].pBMP : nullptr) {
        const Surface s = WindowBitmapSurface(bmp);
        ClearWindowBitmap(bmp);
        DrawGump(SpanCopy, kMinimizedArt, 0, 0, s);
    }
}

void GMChatGump::TranslateLineAtCursor()
{
    ChatTextBox::Line* line = history->LineAtCursor(nullptr);
    if (!line || !LanguageTranslationServer::setTargetLanguageCode(line->language))
        return;
    LanguageTranslationServer::requestTranslation(nullptr, line->text.c_str(), appendTranslatedLine, 0, session);
}

CGump* GMChatGump::GetGumpAt(int px, int py, CGump* excluded)
{
    if (minimized)
        return HitTest(px, py) ? this : nullptr;
    return CGump::GetGumpAt(px, py, excluded);
}

bool GMChatGump::HitTest(int px, int py) { return HitTestMinimizableFrame(px, py); }

void GMChatGump::SaveBackground(const Rect& clip)
{
    if (!visible)
        return;
    if (!minimized) {
        CGump::SaveBackground(clip);
        return;
    }
    const Rect part = Intersect(Intersect(ScreenBox(), Rect{0, 0, CApp::screenWidth, CApp::screenHeight}), clip);
    if (!part.empty()) {
        drawn = 1;
        CGumpManager::SaveRegion(part);
    }
}

void GMChatGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    // Frame 0 stays empty: the border and the boxes are children.
    DrawMinimizable(clip);
}

GMChatLinks& gmChatLinks()
{
    static GMChatLinks links;
    return links;
}

void OpenGMChatWindow(uint32_t session, const char16_t* gmName)
{
    if (GMChatGump* open = CurrentGMChatWindow()) {
        open->BringToFront(0);
        return;
    }
    const Desktop::PageGeometry& saved = SavedGeometry();
    if (saved.x == -1) {
        new GMChatGump(0, 0, 640, 480, session, gmName);
        return;
    }
    // The desktop file is outside input: the window stays within the screen.
    constexpr int kMinWidth = 93, kMinHeight = 98;
    const int screenW = std::max(CApp::screenWidth, kMinWidth), screenH = std::max(CApp::screenHeight, kMinHeight);
    const int w = std::clamp(saved.width, kMinWidth, screenW), h = std::clamp(saved.height, kMinHeight, screenH);
    auto* window = new GMChatGump(std::clamp(saved.x, 0, screenW - w), std::clamp(saved.y, 0, screenH - h), w, h,
                                  session, gmName);
    if (saved.minimized) {
        window->minimizedX = window->x, window->minimizedY = window->y;
        window->Minimize();
    }
}

GMChatGump* CurrentGMChatWindow() { return static_cast<GMChatGump*>(CGumpManager::gmChatGump); }
