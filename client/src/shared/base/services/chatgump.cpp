/*
 * Runs the chat window, whose borders, boxes, menus, bars and buttons are child gumps, and sends
 * what the user types or picks as chat text. Split and Top derive the pane edges from the window's
 * size and two stored panel sizes, and Layout places the children from them, so each size change
 * has to end in Layout. A menu pick fills the input or opens a ChatDialog, whose answer comes back
 * through OnDialogAccepted. Outside code reaches the window through CurrentChatWindow. Minimized,
 * the window is a picture in frame 1 with its own hit test.
 */
#include "services/chatgump.h"

#include "gumps/button.h"
#include "gumps/chattext.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/resizehandle.h"
#include "gumps/tooltip.h"
#include "core/translate.h"
#include "os/clock.h"
#include "core/config.h"
#include "core/memory.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "services/chat.h"
#include "services/chatdialog.h"
#include "core/app.h"

#include <algorithm>

namespace {

constexpr int kHorizontalArt = 2700, kVerticalArt = 2701, kButtonArt = 252, kButtonDownArt = 253;
constexpr int kStripArt = 256, kHandleArt = 2703;
constexpr int kCloseArt = 2708, kCloseDownArt = 2709, kMinimizeArt = 2710, kMinimizeDownArt = 2711;

// Labels and command words of the command menu, in menu order.
constexpr int kCommandLabels[ChatGump::kCommandItems] = {3, 4, 5, 6, 7, 9, 10, 11, 12, 14};
// Runs parallel to kCommandLabels: entry i of both makes commands[i], and the same index is later
// packed into the value of the argument dialog.
constexpr int kCommandWords[ChatGump::kCommandItems] = {68, 71, 84, 83, 80, 72, 73, 75, 76, 85};

void CloseChatWindow(CGump* window)
{
    if (window && CGumpManager::IsLive(window))
        delete window;
}

void MinimizeChatWindow(CGump* window)
{
    if (window && CGumpManager::IsLive(window))
        window->Minimize();
}

bool Inside(const CGump* g, int px, int py)
{
    // The right and lower edges lie outside: a gump at x 10 with width 5 takes 10 to 14. The point
    // is in the parent's coordinates, like the gump's own x and y.
    return g && px >= g->x && py >= g->y && px < g->x + g->width && py < g->y + g->height;
}

// A closing dollar sign marks a command word that needs no argument; OnChildNotify puts such a
// word straight into the input and asks for an argument with the others.
bool EndsInDollar(const std::u16string& s) { return !s.empty() && s.back() == u'$'; }

} // namespace

namespace {

void ChatTranslationArrived(intptr_t, uint32_t, const char16_t* name, const char16_t* text)
{
    // The window may have closed since the request, so it is looked up again here, and without one
    // the translation is dropped.
    if (ChatGump* window = CurrentChatWindow())
        AddChatLineCallback(window->textArea, 0, name, text);
}

} // namespace

bool RequestChatTranslation(const char* language, const char16_t* name, const char16_t* text)
{
    // The target language has to be set before the request, which takes no language of its own. An
    // empty code is refused before it can change that setting.
    if (!language || !*language || !LanguageTranslationServer::setTargetLanguageCode(language))
        return false;
    return LanguageTranslationServer::requestTranslation(name, text, ChatTranslationArrived, 0, 0) != -1;
}

ChatGump* CurrentChatWindow()
{
    CGump* g = CGumpManager::chatGump;
    // The pointer is tested for being live before it is cast, so callers get either a usable
    // window or null.
    return g && CGumpManager::IsLive(g) ? static_cast<ChatGump*>(g) : nullptr;
}

// ---------------------------------------------------------------- construction

ChatGump::ChatGump(int x_, int y_, int w, int h, const char16_t* name_, int sidePanel, int lowerPanel)
    : ChatGumpBase(x_, y_, nullptr, nullptr, 2, std::max(w, 1), std::max(h, 1)), ownName(name_ ? name_ : u""),
      sidePanelWidth(sidePanel), lowerPanelHeight(lowerPanel), conferences(GetChatText(0))
{
    name = "chat gump";
    const ConfigSettings& cfg = configSettings();
    for (int i = 0; i < kCommandItems; ++i)
        commands.emplace_back(GetChatText(kCommandLabels[i]), GetChatText(kCommandWords[i]));

    // Linked first-on-top: the buttons and handles above the boxes and borders.
    for (ChatBorder*& b : borders)
        b = new ChatBorder(this);
    textScroll = new ChatScrollBar(this);
    userScroll = new ChatScrollBar(this);
    conferenceLabel = new ChatTextBox(this, 0, 0, 1, 0, cfg.chatColorConferenceMenuBackground);
    commandLabel = new ChatTextBox(this, 0, 0, 1, 1, cfg.chatColorCommandMenuBackground);
    textArea = new ChatTextBox(this, 1, 0, kTextLines, 2, cfg.chatColorTextBackground);
    input = new ChatTextBox(this, 1, 0, 1, 3, cfg.chatColorInputBackground);
    userList = new ChatTextBox(this, 0, 1, kUserListEntries, 4, cfg.chatColorUserListBackground);
    userList->KeyEntriesByText();
    auto button = [this](int artUp, int artDown, CButtonGump::Callback callback) {
        auto* b = new CButtonGump(0, 0, 0, CButtonGump::kPush, 0, callback, artUp, artDown, 0);
        b->AddGump(this);
        return b;
    };
    auto handle = [this](CResizeHandleGump::Begin begin) {
        auto* h = new CResizeHandleGump(0, 0, kHandleArt, kHandleArt, begin);
        h->AddGump(this);
        return h;
    };
    resizeHandle = handle(BeginResizeChatWindow);
    paneHandle = handle(BeginResizeChatPanes);
    conferenceButton = button(kButtonArt, kButtonDownArt, ForwardButtonPress);
    // HandleButtonPress tells the two menu buttons apart by these ids: 0 for conferences, 1 for
    // commands.
    conferenceButton->buttonId = 0;
    conferenceButton->passId = 1;
    commandButton = button(kButtonArt, kButtonDownArt, ForwardButtonPress);
    commandButton->buttonId = 1;
    commandButton->passId = 1;
    closeButton = button(kCloseArt, kCloseDownArt, CloseChatWindow);
    minimizeButton = button(kMinimizeArt, kMinimizeDownArt, MinimizeChatWindow);

    // Layout uses the boxes, bars, buttons and handles without testing them, so it can run only
    // once they all exist. The menus may still be null.
    Layout();
    conferenceLabel->AddText(GetChatText(1).c_str(), cfg.chatColorMenuOption, 0, -1, -1, nullptr);
    commandLabel->AddText(GetChatText(2).c_str(), cfg.chatColorMenuOption, 0, -1, -1, nullptr);
    input->AddText(u"", CApp::chatColorInput, 0, -1, -1, nullptr);
    AddSystemLine(GetChatText(94));

    DrawMinimizedPicture();
    AddGump(nullptr);
    CGumpManager::chatGump = this;
}

ChatGump::~ChatGump()
{
    // Cleared only if it still points here, so that the entry of another window survives.
    if (CGumpManager::chatGump == this)
        CGumpManager::chatGump = nullptr;
    // Sent as it stands, without ChatCommandLine, which would put a command letter in front of it.
    if (CApp::inGame && CApp::pClientSock)
        SendChatText(u"X");
}

// The side panel's width is what is stored, so widening the window widens the text side. A width
// of 500 with a panel of 150 puts the split at 350; in a narrow window it stops at kMinSplit.
int ChatGump::Split() const { return std::max(width - sidePanelWidth, kMinSplit); }
int ChatGump::Top() const { return std::max(height - lowerPanelHeight, kMinTop); }

void ChatGump::Layout()
{
    // B and V are the thicknesses of the horizontal and vertical borders, Mw and Mh the size of a
    // menu button; the positions below are sums of these.
    const int B = GumpArtHeight(kHorizontalArt), V = GumpArtWidth(kVerticalArt);
    const int Mw = GumpArtWidth(kButtonArt), Mh = GumpArtHeight(kButtonArt);
    const int split = Split(), top = Top();
    borders[0]->Place(0, kHorizontalArt, 0, 0, width);
    borders[1]->Place(0, kHorizontalArt, 0, height - B, width);
    borders[2]->Place(0, kHorizontalArt, V, B + Mh, width - 2 * V);
    // Ends at the split, because it parts only the text area from the input; the user list runs
    // past it to the bottom.
    borders[3]->Place(0, kHorizontalArt, V, top, split - V);
    borders[4]->Place(1, kVerticalArt, 0, B, height - 2 * B);
    borders[5]->Place(1, kVerticalArt, width - V, B, height - 2 * B);
    borders[6]->Place(1, kVerticalArt, split, B, height - 2 * B);
    borders[7]->Place(1, kStripArt, V, B, Mh);
    borders[8]->Place(1, kStripArt, split + V, B, Mh);

    conferenceButton->x = V, conferenceButton->y = B;
    commandButton->x = split + V, commandButton->y = B;
    // The order matters here: the minimize button takes its x from the close button, and the
    // command label below takes its width from the minimize button.
    closeButton->x = width - V - closeButton->width, closeButton->y = B;
    minimizeButton->x = closeButton->x - minimizeButton->width, minimizeButton->y = B;
    resizeHandle->x = width - V - resizeHandle->width;
    resizeHandle->y = height - B - resizeHandle->height;
    // The pane handle sits in the corner where the split and the lower panel's edge meet, on the
    // text side.
    paneHandle->x = split - paneHandle->width;
    paneHandle->y = top - paneHandle->height;

    // In a small window these differences can reach zero or less, so each size is raised to at
    // least 1.
    auto at1 = [](int v) { return std::max(v, 1); };
    conferenceLabel->Resize(V + Mw, B, at1(split - Mw - V), at1(Mh));
    commandLabel->Resize(split + Mw + V, B, at1(minimizeButton->x - (split + Mw + V)), at1(Mh));
    textArea->Resize(V + Mw, 2 * B + Mh, at1(split - Mw - V), at1(top - 2 * B - Mh));
    textScroll->Resize({V, 2 * B + Mh, at1(top - 2 * B - Mh)});
    input->Resize(V, top + B, at1(split - V), at1(height - 2 * B - top));
    // Three borders are taken off the height: above the label row, below it and at the bottom.
    // With a height of 300, B 5 and Mh 20 the list starts at 30 and is 265 high, ending at 295
    // where the lower border begins.
    userList->Resize(split + Mw + V, 2 * B + Mh, at1(width - 2 * V - split - Mw), at1(height - 3 * B - Mh));
    userScroll->Resize({split + V, 2 * B + Mh, at1(height - 3 * B - Mh)});

    // Open menus are fitted last, when the window's new layout is in place.
    for (ChatMenu* menu : {conferenceMenu, commandMenu})
        if (menu)
            menu->FitToParent();
}

void ChatGump::DrawMinimizedPicture()
{
    const int w = GumpArtWidth(kMinimizedArt), h = GumpArtHeight(kMinimizedArt);
    minimizedWidth = std::max(w, 1);
    minimizedHeight = std::max(h, 1);
    // Repainting the whole picture also removes the mark that MarkNewMessage draws over it.
    if (WindowBitmap* bmp = AllocFrame(1, minimizedWidth, minimizedHeight, "ChatGump frame1"))
        DrawGump(SpanCopy, kMinimizedArt, 0, 0, WindowBitmapSurface(bmp));
}

void ChatGump::MarkNewMessage()
{
    // The mark is drawn once for each time the window is minimized; restoring it clears marked
    // again.
    if (!minimized || marked)
        return;
    if (frames && frameCount > 1 && frames[1].pBMP)
        DrawGump(SpanCopyTransparent, kMarkArt, 0, 0, WindowBitmapSurface(frames[1].pBMP));
    marked = 1;
}

// ---------------------------------------------------------------- content

void ChatGump::AddMessage(const char16_t* text, int speakerClass, int nameStart, int nameEnd, const char* language)
{
    int colour = 0, nameColour = 0;
    ChatClassColours(speakerClass, &colour, &nameColour);
    textArea->AddText(text ? text : u"", colour, nameColour, nameStart, nameEnd, language);
}

void ChatGump::AddSystemLine(const std::u16string& text)
{
    // One colour serves for both text and name, and the indexes of -1 say that the line has no
    // name part.
    const int colour = configSettings().chatColorSystemMessage;
    textArea->AddText(text.c_str(), colour, colour, -1, -1, nullptr);
}

void ChatGump::AddConference(const char16_t* conference, int protectedFlag)
{
    const std::u16string want = conference ? conference : u"";
    // The last character of the stored line carries the flag, a space for a protected conference
    // and a dollar sign for an open one.
    const char16_t last = protectedFlag ? u' ' : u'$';
    // A conference already listed only has that last character replaced, so a repeated name does
    // not give a second entry.
    if (ConferenceList::Item* listed = conferences.Find(want)) {
        if (!listed->second.empty())
            listed->second.back() = last;
        return;
    }
    // If text 65 were "/join ", the open conference Inn would be stored as /join "Inn"$ and the
    // protected one as the same line ending in a space. OnChildNotify later copies this line into
    // the input.
    conferences.Append(want, GetChatText(65) + u"\"" + want + u"\"" + std::u16string(1, last));
}

void ChatGump::RemoveConference(const char16_t* conference) { conferences.Remove(conference ? conference : u""); }

// ---------------------------------------------------------------- menus

void ChatGump::OnMenuDestroyed(ChatMenu* menu)
{
    // The toggle functions delete a menu without clearing its pointer, so it has to become null
    // here; otherwise the next toggle would delete the same menu twice.
    if (menu == conferenceMenu)
        conferenceMenu = nullptr;
    if (menu == commandMenu)
        commandMenu = nullptr;
}

void ChatGump::ToggleConferenceMenu()
{
    if (conferenceMenu) {
        delete conferenceMenu;
        return;
    }
    std::vector<ChatMenuItem> items;
    for (const ConferenceList::Item& item : conferences)
        items.push_back({item.first.c_str(), static_cast<int>(items.size())});
    conferenceMenu = new ChatMenu(this, items.data(), static_cast<int>(items.size()),
                                  configSettings().chatColorConferenceMenuBackground);
    conferenceMenu->x = 0;
    conferenceMenu->y = GumpArtHeight(kHorizontalArt) + GumpArtHeight(kButtonArt);
}

void ChatGump::ToggleCommandMenu()
{
    if (commandMenu) {
        delete commandMenu;
        return;
    }
    std::vector<ChatMenuItem> items;
    for (size_t i = 0; i < commands.size(); ++i)
        items.push_back({commands[i].first.c_str(), static_cast<int>(i)});
    commandMenu = new ChatMenu(this, items.data(), static_cast<int>(items.size()),
                               configSettings().chatColorCommandMenuBackground);
    // The command menu opens at the split, below the label row, and so follows the side panel's
    // position.
    commandMenu->x = Split();
    commandMenu->y = GumpArtHeight(kHorizontalArt) + GumpArtHeight(kButtonArt);
}

void ChatGump::HandleButtonPress(CGump* button)
{
    if (!button)
        return;
    // The cast is unchecked, so only a CButtonGump may be passed in.
    const int id = static_cast<CButtonGump*>(button)->buttonId;
    if (id == 0)
        ToggleConferenceMenu();
    else if (id == 1)
        ToggleCommandMenu();
}

void ChatGump::OnChildNotify(const char16_t* value, CGump* sender)
{
    // Copied at once, because value may belong to the menu that is deleted below.
    const std::u16string text = value ? value : u"";
    if (sender && sender == conferenceMenu) {
        delete conferenceMenu;
        // The first entry is not a conference but the one made from chat text 0 in the
        // constructor. It opens a prompt with two inputs, and its value of -1 tells
        // OnDialogAccepted apart from the command prompts.
        if (text == conferences[0].first)
            new ChatDialog(this, -1, GetChatText(18).c_str(), GetChatText(19).c_str(), GetChatText(20).c_str());
        else if (const ConferenceList::Item* chosen = conferences.Find(text))
            input->SetText(chosen->second.c_str());
        return;
    }
    if (sender && sender == commandMenu) {
        delete commandMenu;
        // Counts the earlier commands that take an argument, since the prompts from text 96 on
        // exist only for those. If the second and fourth of four words take one, picking the
        // fourth finds a count of 1, so it uses text 97 and the value 2 * 3 + 1 = 7.
        int withArgument = 0;
        for (size_t i = 0; i < commands.size(); ++i) {
            const bool immediate = EndsInDollar(commands[i].second);
            if (commands[i].first == text) {
                if (immediate)
                    input->SetText(commands[i].second.c_str());
                else
                    new ChatDialog(this, 2 * static_cast<int>(i) + 1, GetChatText(96 + withArgument).c_str(), u"",
                                   nullptr);
                return;
            }
            if (!immediate)
                ++withArgument;
        }
        return;
    }
    if (sender && sender == userList) {
        // With nothing typed yet, the picked name follows the command word of text 68, which
        // ChatCommandLine sends as the letter e, and a space leaves the line ready for the
        // message. Otherwise just the name is added to what is there.
        if (input->GetText().empty())
            input->SetText((GetChatText(68) + text + u" ").c_str());
        else
            input->AppendText(text.c_str());
    }
}

void ChatGump::OnDialogAccepted(CGump* dialog, const char16_t* text1, const char16_t* text2)
{
    // Called from the dialog's destructor, while it is still a ChatDialog.
    auto* prompt = dynamic_cast<ChatDialog*>(dialog);
    if (!prompt)
        return;
    const int value = prompt->value;
    const std::u16string first = text1 ? text1 : u"", second = text2 ? text2 : u"";
    if (value == -1) {
        // The command letter is already in front, so the line skips ChatCommandLine. The texts
        // "Inn" and "key" give cInn{key}, and without a second text the braces are left out.
        std::u16string line = u"c" + first;
        if (!second.empty())
            line += u"{" + second + u"}";
        SendChatText(line);
    } else {
        // Undoes the 2 * i + 1 of OnChildNotify, so 7 gives command 3. The value 1, the first
        // command, gets a closing space where the others get a dollar sign.
        const int index = (value - 1) / 2;
        if (value > 0 && index < static_cast<int>(commands.size()))
            input->SetText((commands[static_cast<size_t>(index)].second + first + (value == 1 ? u" " : u"$")).c_str());
    }
    // The prompt held the keyboard focus, so it is brought back to the window and its input.
    TakeFocus();
}

// ---------------------------------------------------------------- text boxes and scroll bars

int ChatGump::OnTextSubmit(const char16_t* text, CGump* sender)
{
    const std::u16string typed = text ? text : u"";
    // Command words are looked for only in the window's own input; text from another sender goes
    // out as plain chat under the letter a.
    SendChatText(sender == input ? ChatCommandLine(typed) : u"a" + typed);
    return 1;
}

void ChatGump::OnScrollRange(int scrollOffset, int range, int boxId)
{
    // The ids 2 and 4 are the ones given to textArea and userList in the constructor. This passes
    // a box's position to its bar; OnScrollBarMoved and OnScrollStep work the other way.
    if (boxId == 2 && textScroll)
        textScroll->SetPosition(scrollOffset, range);
    else if (boxId == 4 && userScroll)
        userScroll->SetPosition(scrollOffset, range);
}

void ChatGump::OnScrollBarMoved(int position, int extent, CGump* bar)
{
    if (bar == textScroll)
        textArea->ScrollToThumb(position, extent);
    else if (bar == userScroll)
        userList->ScrollToThumb(position, extent);
}

void ChatGump::OnScrollStep(int direction, CGump* bar)
{
    if (bar == textScroll)
        textArea->ScrollLine(direction);
    else if (bar == userScroll)
        userList->ScrollLine(direction);
}

void ChatGump::OnKillFocus() { input->OnKillFocus(); }

void ChatGump::HandleKey(int key) { input->HandleKey(key); }

void ChatGump::TakeFocus()
{
    // The manager's focus is on the window, not on the input, and HandleKey passes the keys on.
    CGumpManager::SetFocusGump(this);
    input->MoveCaretToEnd();
}

void ChatGump::OnResize(int w, int h, int mode)
{
    if (mode == 1) {
        // In mode 1 the size is the wanted place of the pane edges, so the panels get what
        // remains: at a width of 500 an edge at 320 stores 180, from which Split gives 320 again.
        // In any other mode the window itself changes and the panels keep their sizes.
        sidePanelWidth = std::max(width - w, 0);
        lowerPanelHeight = std::max(height - h, 0);
    } else {
        width = std::max(w, 1);
        height = std::max(h, 1);
    }
    Layout();
}

// ---------------------------------------------------------------- hit tests and drawing

CGump* ChatGump::GetGumpAt(int px, int py, CGump* excluded)
{
    if (!HitTest(px, py))
        return nullptr;
    if (minimized)
        return this;
    // The first child hit wins, which fits the order of linking with the buttons above the boxes.
    // Each child is asked in its own coordinates, and the exclusion applies to direct children
    // only.
    for (CGump* c = firstChild; c; c = c->next) {
        if (!c->visible || c == excluded)
            continue;
        if (c->HitTest(px - c->x, py - c->y))
            return c->GetGumpAt(px - c->x, py - c->y, nullptr);
    }
    // Reached when the excluded child is the only one at this point.
    return this;
}

bool ChatGump::HitTest(int px, int py)
{
    if (minimized) {
        WindowBitmap* bmp = frames && frameCount > 1 ? frames[1].pBMP : nullptr;
        if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
            return false;
        // Pixels of value 0 do not count as part of the picture, so clicks there miss the window.
        // The index is row by row: x 3, y 2 in a picture 50 wide is pixel 103.
        return WindowBitmapPixels(bmp)[static_cast<size_t>(py) * bmp->width + px] != 0;
    }
    // The open window has no area of its own; a point that no visible child covers is outside it.
    for (CGump* c = firstChild; c; c = c->next)
        if (c->visible && c->HitTest(px - c->x, py - c->y))
            return true;
    return false;
}

void ChatGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    // Frame 0 stays empty: the border and the boxes are children.
    DrawMinimizable(clip);
}

void ChatGump::SaveBackground(const Rect& clip)
{
    if (!visible)
        return;
    if (!minimized) {
        CGump::SaveBackground(clip);
        return;
    }
    const Rect screen{0, 0, CApp::screenWidth, CApp::screenHeight};
    // Cut to the screen as well as to the clip, so that no region outside the screen is saved. If
    // nothing remains, drawn is left as it was.
    const Rect part = Intersect(Intersect(ScreenBox(), screen), clip);
    if (!part.empty()) {
        drawn = 1;
        CGumpManager::SaveRegion(part);
    }
}

// ---------------------------------------------------------------- mouse

void ChatGump::OnLButtonDown(int px, int py)
{
    BringToFront(CGumpManager::focusGump == this ? 1 : 0);
    GrabWindow(click, this, px, py);
    // With the capture, moves and the release reach the window even when the pointer has left it;
    // OnLButtonUp gives the capture back.
    MouseManager::SetCapture(this);
}

void ChatGump::HandleMouseTick() { click.Tick(); }

void ChatGump::HandleMouseMoveCaptured(int px, int py)
{
    if (MoveGrabbedWindow(click, this, px, py))
        MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void ChatGump::OnLButtonUp(int px, int py)
{
    // Called ahead of the branches, so the click is released whichever way the function ends; the
    // result matters only for a minimized window.
    const bool doubleClick = click.Release();
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (minimized) {
        if (doubleClick) {
            Restore();
            // The mark has served its purpose once the window is open, so frame 1 is repainted
            // without it for the next time.
            marked = 0;
            DrawMinimizedPicture();
        }
        return;
    }
    click.clickState = 0;
    // A click on a label does the same as the button beside it and leaves the focus alone.
    if (Inside(conferenceLabel, px, py)) {
        ToggleConferenceMenu();
        return;
    }
    if (Inside(commandLabel, px, py)) {
        ToggleCommandMenu();
        return;
    }
    // There is no return here: a click in the text area may ask for a translation and still moves
    // the focus to the input.
    if (Inside(textArea, px, py))
        AskLineTranslation();
    TakeFocus();
}

void ChatGump::AskLineTranslation()
{
    if (!CApp::translateOnClick)
        return;
    ChatTextBox::Line* line = textArea->LineAtCursor(nullptr);
    if (!line)
        return;
    // Copied out of the line, which belongs to textArea. A line without a language code is turned
    // down by RequestChatTranslation.
    const std::u16string text = line->text;
    const std::string language(line->language);
    RequestChatTranslation(language.c_str(), u"", text.c_str());
}

// ---------------------------------------------------------------- the pane handle

void BeginResizeChatPanes(CGump* window)
{
    auto* chat = dynamic_cast<ChatGump*>(window);
    if (!chat || !CGumpManager::IsLive(chat))
        return;
    int sx = 0, sy = 0;
    chat->GumpToScreenCoords(&sx, &sy);
    const int split = chat->Split(), top = chat->Top();
    // The drag starts from the present pane edges, so the anchor is set to the same split and top
    // as the outline below.
    chat->dragAnchorX = split;
    chat->dragAnchorY = top;
    // The outline covers the part above and left of the pane edges and may grow up to the window's
    // size. The upper limits are raised to the minimums, so they cannot fall below them in a small
    // window. The closing 1 is the mode that OnResize takes as a move of the panes.
    auto* outline = new ResizeOutlineGump(sx, sy, split, top, ChatGump::kMinSplit, ChatGump::kMinTop,
                                          std::max(chat->width, ChatGump::kMinSplit),
                                          std::max(chat->height, ChatGump::kMinTop), chat, 1);
    if (chat->width > 0 && chat->height > 0)
        outline->backgroundPixels = static_cast<uint16_t*>(
            MemoryManager::GetMem(static_cast<int32_t>(chat->width * chat->height * 2), "gump background"));
    outline->AddGump(nullptr);
}

void RaiseOrRequestChatWindow(bool keepOnScreen)
{
    // An open window is just raised, and nothing is sent. Without one no window is made here
    // either; an open request with an empty name goes to the server.
    if (ChatGump* open = CurrentChatWindow()) {
        open->BringToFront(0);
        if (keepOnScreen)
            open->ClampToScreen();
        return;
    }
    SendChatOpen(u"");
}
