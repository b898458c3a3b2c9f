/*
 * Runs the web page window and the small question, notice and edit pages. The window sends the
 * server an address and shows the text that SetPage later receives; its history is the list shared
 * by all HTML documents, so it outlives the window. Each small page keeps its opener and a number
 * in pageValue, and on acceptance passes that number to the opener's HandlePageCommand. The return
 * value decides who closes the small page: 1 leaves it to the page itself, 0 means the opener has
 * dealt with it.
 */
#include "services/webpage.h"

#include "gumps/button.h"
#include "services/pageplaces.h"
#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "gumps/htmldoc.h"
#include "gumps/mouse.h"
#include "os/settings.h"
#include "unicode/unitext.h"
#include "services/gmslinks.h"
#include "core/app.h"

#include <algorithm>

// These three are references into the shared visited-pages object, not copies, so addresses added
// by an HTML document show up here at once.
std::u16string (&WebPageGump::history)[WebPageGump::kHistory] = HtmlVisitedPages().entries;
int& WebPageGump::historyCount = HtmlVisitedPages().count;
int& WebPageGump::historyPos = HtmlVisitedPages().pos;

namespace {

constexpr char16_t kLoading[] = u"<TITLE>LOADING</TITLE><BODY>Loading page, please wait...</BODY>";

std::u16string Cut(const char16_t* text)
{
    // A null text becomes an empty one, and longer texts are cut to kMaxText - 1 characters.
    std::u16string s = text ? text : u"";
    if (s.size() > HTMLGump::kMaxText - 1)
        s.resize(HTMLGump::kMaxText - 1);
    return s;
}

// The size from the arguments (0 or less keeps the current one), at least the minimum.
void Place(HTMLGump* page, int x, int y, int width, int height)
{
    page->x = x;
    page->y = y;
    page->Resize(width, height);
}

// Deletes a small page unless its opener deleted it already.
void Close(CGump* page)
{
    if (CGumpManager::IsLive(page)) {
        // The mouse capture is released first, so that it cannot remain with a page about to be
        // deleted.
        MouseManager::SetCapture(nullptr);
        delete page;
    }
}

} // namespace

int PageCommandOf(CGump* button)
{
    // A null pointer fails both casts and so also gives -1.
    if (auto* b = dynamic_cast<CButtonGump*>(button))
        return b->buttonId;
    if (auto* box = dynamic_cast<HTMLBox*>(button))
        return box->id; // a box that reports presses (the recipient box)
    return -1;
}

// ---------------------------------------------------------------- web page

std::u16string WebPageGump::StartPage()
{
    const std::optional<std::string> host = os::ReadSetting("WebPageHost");
    return u"http://" + UnicodeWiden(host && !host->empty() ? *host : std::string("localhost")) + u"/default.htm";
}

void WebPageGump::AddToHistory(const std::u16string& address)
{
    HtmlVisitedPages().Add(address.substr(0, std::min<size_t>(address.size(), kMaxText - 1)));
}

void WebPageGump::ResetHistory() { HtmlVisitedPages().Clear(); }

WebPageGump::WebPageGump(int x_, int y_, int width_, int height_)
{
    name = "web page";
    CGumpManager::webPageGump = this;
    MakeMinimizedFrame();
    titleCentred = 1;
    bodyBox = new HTMLBox(this, 0, 0, 0, 1);
    bodyBox->SetText(kLoading, 1);
    // The window title is taken from the parsed document, here the TITLE of the loading text,
    // "LOADING".
    if (HTMLDocument* d = bodyBox->Document())
        SetText(title, d->title);
    // The start page is put in only when the history is empty, so reopening the window keeps the
    // addresses already visited, while history[0] is always there for OpenWebPageWindow to
    // request.
    if (historyCount == 0) {
        history[0] = StartPage();
        historyPos = 0;
        historyCount = 1;
    }
    AddCommandButton(kClose, 0);
    AddCommandButton(kResize, 0);
    AddCommandButton(kBack, 5);
    minWidth = 320;
    minHeight = 160;
    Place(this, x_, y_, width_, height_);
    AddGump(nullptr);
}

WebPageGump::~WebPageGump()
{
    if (CGumpManager::webPageGump == this)
        CGumpManager::webPageGump = nullptr;
    // The server is told that the player left the page only while the game is running; at other
    // times the window closes silently.
    if (CApp::inGame)
        SendGmsPageLine(0, u"leaving");
}

void WebPageGump::SetPage(const char16_t* text)
{
    if (!bodyBox)
        return;
    bodyBox->SetText(text ? text : u"", 1);
    if (HTMLDocument* d = bodyBox->Document())
        SetText(title, d->title);
    Resize(width, height);
}

void WebPageGump::HandleButtonPress(CGump* button)
{
    // A negative position means there is no address to go back to. The test also keeps the index
    // below from being negative, and the modulo keeps it inside the array.
    if (PageCommandOf(button) != kBack || historyPos < 0)
        return;
    SendGmsPageLine(1, history[historyPos % kHistory].c_str());
    if (historyPos == historyCount - 1)
        --historyPos;
    else
        ++historyPos;
}

void WebPageGump::UpdateButtonStates()
{
    // Back is disabled under the same condition that makes HandleButtonPress ignore it.
    for (int n = 0; n < kButtons; ++n)
        EnableButton(n, n != kBack || historyPos >= 0);
}

void OpenWebPageWindow(int x, int y, int width, int height)
{
    if (CGumpManager::webPageGump && CGumpManager::IsLive(CGumpManager::webPageGump)) {
        // An open window is only raised; it keeps its place, size and page, and nothing is
        // requested.
        CGumpManager::webPageGump->BringToFront(0);
        return;
    }
    new WebPageGump(x, y, width, height);
    // This must follow the constructor, which fills history[0] when the history is empty.
    SendGmsPageLine(1, WebPageGump::history[0].c_str());
}

void OpenWebPageWindow()
{
    const Desktop::PageGeometry& saved = Desktop::WebPageGeometry();
    const Desktop::PageGeometry g = Desktop::PageSizedForScreen(saved, Desktop::kPageMinWidth, Desktop::kPageMinHeight);
    // Whether a window was open is noted before the call, since opening sets the same pointer.
    // Only a newly made window is minimised; one that was already open has just been raised and
    // must stay visible.
    CGump* open = CGumpManager::webPageGump;
    if (saved.x == -1)
        OpenWebPageWindow(0, 0, 640, 480);
    else
        OpenWebPageWindow(g.x, g.y, g.width, g.height);
    if (!open && saved.x != -1 && saved.minimized && CGumpManager::webPageGump)
        CGumpManager::webPageGump->Minimize();
}

// ---------------------------------------------------------------- small pages

QuestionPageGump::QuestionPageGump(CGump* opener_, int x_, int y_, int width_, int height_, int number,
                                   const char16_t* question)
    : opener(opener_)
{
    name = "question page";
    pageValue = number;
    topText = Cut(question);
    AddCommandButton(kYes, 1);
    AddCommandButton(kNo, 5);
    minWidth = 150;
    minHeight = 100;
    MakeMinimizedFrame();
    Place(this, x_, y_, width_, height_);
    AddGump(opener);
}

void QuestionPageGump::HandleButtonPress(CGump* button)
{
    const int command = PageCommandOf(button);
    if (command == kYes) {
        // The opener may have been deleted while the question was up, so IsLive is tested before
        // the cast looks at the object.
        if (opener && CGumpManager::IsLive(opener)) {
            if (auto* page = dynamic_cast<HTMLGump*>(opener)) {
                // Unless the result is 1, nothing more is done here: the opener may have deleted
                // this page along with itself, as the read page does after a deletion.
                if (page->HandlePageCommand(pageValue, nullptr, 0) == 1)
                    Close(this);
                return;
            }
        } else if (pageValue == kGMChat) {
            // Without a live opener, the GM chat question is the one whose yes still has an
            // effect; other numbers just close the page.
            OpenGMChatWindow();
        }
        Close(this);
    } else if (command == kNo) {
        Close(this);
    }
}

NoticePageGump::NoticePageGump(CGump* opener_, int x_, int y_, int width_, int height_, int number,
                               const char16_t* notice)
    : opener(opener_)
{
    name = "notice page";
    pageValue = number;
    topText = Cut(notice);
    AddCommandButton(kYes, 2);
    minWidth = 150;
    minHeight = 100;
    MakeMinimizedFrame();
    Place(this, x_, y_, width_, height_);
    AddGump(opener);
}

void NoticePageGump::HandleButtonPress(CGump* button)
{
    if (PageCommandOf(button) != kYes)
        return;
    // The cast runs only on a live opener. With none, or one that is not an HTMLGump, the notice
    // simply closes.
    if (auto* page = opener && CGumpManager::IsLive(opener) ? dynamic_cast<HTMLGump*>(opener) : nullptr) {
        if (page->HandlePageCommand(pageValue, nullptr, 0) == 1)
            Close(this);
        return;
    }
    Close(this);
}

EditDescriptionGump::EditDescriptionGump(CGump* opener_, int x_, int y_, int width_, int height_, int number,
                                         const char16_t* label, const char16_t* text)
    : opener(opener_)
{
    name = "edit description page";
    pageValue = number;
    title = u"Edit Description";
    titleCentred = 1;
    topText = Cut(label);
    bodyLower = 1;
    bodyBox = new HTMLBox(this, 0, 0x135, 0, 1);
    bodyBox->SetText(text ? text : u"", 1);
    bodyBox->placeholder = 0;
    AddCommandButton(kYes, 1);
    AddCommandButton(kNo, 5);
    minWidth = 150;
    minHeight = 75;
    MakeMinimizedFrame();
    Place(this, x_, y_, width_, height_);
    AddGump(opener);
}

void EditDescriptionGump::HandleButtonPress(CGump* button)
{
    const int command = PageCommandOf(button);
    if (command == kYes) {
        HTMLDocument* d = bodyBox ? bodyBox->Document() : nullptr;
        auto* page = opener && CGumpManager::IsLive(opener) ? dynamic_cast<HTMLGump*>(opener) : nullptr;
        // With no live opener or no text run in the box, nothing is reported and the page closes
        // as if cancelled.
        if (page && d && !d->runs.empty()) {
            // Only the first run is passed on, and as a copy, because the opener may delete this
            // page and its document while still using the text.
            const std::u16string line = d->runs[0].text;
            // Any result but 0 closes the page here, whereas the question and notice pages close
            // only on 1.
            if (page->HandlePageCommand(pageValue, line.c_str(), 0) == 0)
                return;
        }
        Close(this);
    } else if (command == kNo) {
        Close(this);
    }
}
