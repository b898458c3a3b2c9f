/*
 * Runs a bulletin board window, the one-line summaries listed on it and the windows for reading or
 * writing a message. AddLine puts a summary on the board's list and into g_lineOf, moves a reply
 * behind its parent and marks the layout; the next Update, Draw or ShownCount does the pending
 * layout once. A double click on a line sends a request for its message and notes it in the
 * board's static request fields. Windows opened for reading are kept in g_messageWindows, oldest
 * first, while compose forms stay out of it and send their text through Post. Lines and windows
 * are held by checked references, so each is looked up again before use.
 */
#include "windows/bboard.h"

#include "gumps/button.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "gumps/resizehandle.h"
#include "gumps/thumb.h"
#include "gumps/tooltip.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "windows/lineflow.h"
#include "core/app.h"
#include "core/bounds.h"
#include "world/objects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

constexpr int kBoardFont = 2, kLineFont = 9, kLabelFont = 6;
constexpr int kHue = 902;
constexpr int kLineArt = 5411;
constexpr int kFoldColumn = 22; // a release left of this folds or unfolds
constexpr int kMessageArt = 2080, kPostArt = 2182, kReplyArt = 2180, kRemoveArt = 2181;
constexpr int kThumbArt = 2088, kUpArt = 2084, kDownArt = 2085, kResizeArt = 2094, kResizeHoverArt = 2095;
constexpr int kSubjectLength = 60;
constexpr int kComposeHeadArt = 2179, kDividerArt = 2091, kRuleArt = 2101;
constexpr int kTextLeft = 30, kTextRight = 245, kBodyTop = 120;

// Measures a fixed sample instead of the text to be drawn, so strings in one font share a baseline
// whatever letters they hold.
int BaseLine(int font)
{
    int w = 0, h = 0, b = 0;
    FontManager::CalcInfo(font, "Aq", &w, &h, &b);
    return b;
}

// Never less than 1, because the click and key code divides by it.
int LineStep(int font)
{
    int w = 0, h = 0, b = 0;
    FontManager::CalcInfo(font, "Aq", &w, &h, &b);
    return std::max(h, 1);
}

void Send(PacketOut& packet) { CClientSock::Send(CApp::pClientSock, packet); }

void ClearFrame(WindowBitmap* bmp)
{
    ClearWindowBitmap(bmp);
}

// Takes window-local coordinates and reads the current frame row by row. A zero pixel, or a point
// outside the frame, counts as no hit, so the window has the outline of its art.
bool PixelAt(CGump* g, int px, int py)
{
    WindowBitmap* bmp = g->CurrentBitmap();
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

// These casts are unchecked: a callback may only be given to a button whose window is of the kind
// named in the cast.
void PostMessage(CGump* g) { static_cast<CBBMsgGump*>(g)->Post(); }
void ReplyToMessage(CGump* g) { static_cast<CBBMsgGump*>(g)->Reply(); }
void RemoveMessage(CGump* g) { static_cast<CBBMsgGump*>(g)->Remove(); }
void BodyUp(CGump* g) { static_cast<CBBMsgGump*>(g)->ScrollBody(-1); }
void BodyDown(CGump* g) { static_cast<CBBMsgGump*>(g)->ScrollBody(1); }
void ListUp(CGump* g) { static_cast<CBBGump*>(g)->ScrollBy(-1); }
void ListDown(CGump* g) { static_cast<CBBGump*>(g)->ScrollBy(1); }

// The constructor and OnResize both take the lower edge of the text from here, so they agree. With
// a window 300 pixels high and resize art 10 high, the body ends at 240.
int BodyBottom(int height) { return height - GumpArtHeight(kResizeArt) - 50; }

// The line of each listed message, on whichever board lists it, by the
// message's serial.
std::unordered_map<uint32_t, GumpRef<CBBLineGump>> g_lineOf;
// The message windows the server opened, oldest first.
std::vector<GumpRef<CBBMsgGump>> g_messageWindows;

// The two limits act differently: a full board refuses the new line, while a full set of message
// windows closes its oldest to admit the new one.
BoundTally g_lineTally("CBBGump::AddLine", "lines on one board", BoundTally::Past::Refused);
BoundTally g_messageTally("CBBMsgGump::CBBMsgGump", "board messages open", BoundTally::Past::OldestGone);

// The message's line, while it shows that very object.
CBBLineGump* LineOf(const CDynamicObj* message)
{
    if (!message)
        return nullptr;
    const auto it = g_lineOf.find(message->serial);
    CBBLineGump* line = it == g_lineOf.end() ? nullptr : it->second.Get();
    // A matching serial is not enough. The line must also still refer to this same object, or an
    // entry left by an earlier holder of the serial would be taken for it.
    return line && line->message.Get() == message ? line : nullptr;
}

} // namespace

// One request may be outstanding at a time, whichever board it came from. A double click fills
// these three before it sends, and further double clicks are ignored while requestPending is set.
int CBBGump::requestPending = 0;
uint32_t CBBGump::requestParent = 0;
GumpRef<CBBGump> CBBGump::requestBoard;

CBBGump::CBBGump(CContainerObj* board, const char* name_)
    : CGump(0, 0, nullptr, board, 1, GumpArtWidth(kArt), GumpArtHeight(kArt)), boardName(name_ ? name_ : "")
{
    name = "bulletinboard gump";
    artId = kArt;
    // The base constructor has already set width and height from the art, which centring needs. On
    // a screen 640 pixels wide, a board 400 wide starts at x = 120.
    x = (CApp::screenWidth - width) / 2;
    y = (CApp::screenHeight - height) / 2;
    restoreX = minimizedX = x;
    restoreY = minimizedY = y;
    if (WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "bboard frame0")) {
        const Surface s = WindowBitmapSurface(bmp);
        DrawGump(SpanCopyTransparent, kArt, 0, 0, s);
        int w = 0, h = 0, b = 0;
        FontManager::CalcInfo(kBoardFont, boardName.c_str(), &w, &h, &b);
        // The title is centred on column 240: one that is 100 pixels wide starts at 190. The
        // font's baseline offset is added because text is placed by its baseline.
        FontManager::DrawString(240 - w / 2, 40 + b, kBoardFont, kHue, boardName.c_str(), s,
                                Rect{0, 0, bmp->width, bmp->height});
    }
    thumb = new CThumbGump(356, 162, 1, 316, this, kThumbArt);
    thumb->AddGump(this);
    (new CButtonGump(356, 144, 374, 156, 0, CButtonGump::kPush, 0, ListUp, 0))->AddGump(this);
    (new CButtonGump(356, 320, 374, 334, 0, CButtonGump::kPush, 0, ListDown, 0))->AddGump(this);
}

CBBGump::~CBBGump()
{
    // Set before anything is torn down: it makes RemoveLine do nothing and lets the destructors of
    // the lines skip the upkeep of a list that is going away.
    destroying = 1;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // Cleared only while it still names this window, so that another window recorded there is not
    // forgotten.
    if (owner && owner->IsContainer() && static_cast<CContainerObj*>(owner)->containerWindow == this)
        static_cast<CContainerObj*>(owner)->containerWindow = nullptr;
}

uint32_t CBBGump::Serial() const
{
    return owner && owner->IsDynamic() ? static_cast<const CDynamicObj*>(owner)->serial : 0;
}

bool CBBGump::HitTest(int px, int py) { return PixelAt(this, px, py); }

void CBBGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    click.PressAt(this, px, py);
}

// The board follows the pointer from the first movement of a held press. dragFlag only decides, in
// OnLButtonUp, whether the release still counts as a click on the post area.
void CBBGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    click.MovedTo(this, px, py);
    MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CBBGump::OnLButtonUp(int px, int py)
{
    // A press on the post area that did not drag the board.
    const bool onPost = px >= 21 && px <= 92 && py >= 171 && py <= 250 && !click.dragFlag;
    // The click test above comes first because it reads the drag state of the press that ends
    // here.
    click.Release();
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (onPost)
        Compose();
}

void CBBGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // Must stay the last statement, since no member may be touched after it.
    delete this;
}

// Lets a run of AddLine calls cost a single layout. UpdateThumb comes back here through
// ShownCount, and that inner call returns at once because the mark is already cleared.
void CBBGump::CatchUp()
{
    if (!layoutMark.Take())
        return;
    LayOut();
    UpdateThumb();
}

void CBBGump::Update() { CatchUp(); }

void CBBGump::Draw(const Rect& clip)
{
    CatchUp();
    CGump::Draw(clip);
}

// Does a pending layout first, so a caller never gets a count from before the latest lines were
// added or removed.
int CBBGump::ShownCount()
{
    CatchUp();
    return shownCount;
}

// The range ends at the last index, not the count: five showing lines give positions 0 to 4. The
// floor of 1 keeps it from being zero on a board with one line or none.
void CBBGump::UpdateThumb()
{
    if (thumb)
        thumb->SetPosition(firstShown, std::max(ShownCount() - 1, 1));
}

void CBBGump::ScrollBy(int by)
{
    // The last showing line may be scrolled to the top, so the highest first index is the count
    // less one, or 0 on an empty board.
    const int first = std::clamp(firstShown + by, 0, std::max(ShownCount() - 1, 0));
    if (first == firstShown)
        return;
    firstShown = first;
    LayOut();
    UpdateThumb();
}

void CBBGump::OnScroll(int position, int extent, CGump*)
{
    if (extent <= 0)
        return;
    const int n = ShownCount();
    firstShown = std::clamp(position * n / extent, 0, std::max(n - 1, 0));
    LayOut();
}

void CBBGump::Compose()
{
    // A new thread has a reply serial of 0. The form's owner is the board's object, not a message.
    auto* form = new CBBMsgGump(static_cast<CDynamicObj*>(owner && owner->IsDynamic() ? owner : nullptr), this, 0,
                                CApp::playerName, "", "Date/Time", 1);
    form->AddGump(nullptr);
}

CBBLineGump* CBBGump::AddLine(CDynamicObj* message, CDynamicObj* parentMessage, const char* author,
                              const char* subject, const char* time)
{
    // Null parts become empty text. Author Ann, subject Hello and time Noon give "Ann - Hello
    // [Noon]".
    std::string text =
        std::string(author ? author : "") + " - " + (subject ? subject : "") + " [" + (time ? time : "") + "]";
    if (CBBLineGump* listed = LineOf(message)) {
        // The board used again while open sends its summaries again: a
        // message keeps its one line.
        if (listed->parent == this) {
            listed->text = std::move(text);
            listed->MarkRepaint();
            return listed;
        }
        delete listed; // a message is listed on one board: its line on another goes
    }
    // Tested after the listed case above, so a full board can still refresh the lines it has.
    // Callers must expect nullptr for a line that did not fit.
    if (lines.size() >= static_cast<size_t>(bounds::kBoardLines)) {
        g_lineTally.Crossed(bounds::kBoardLines);
        return nullptr;
    }
    g_lineTally.Held();
    // The parent is looked for first: a message never answers its own line.
    CBBLineGump* parentLine = LineOf(parentMessage);
    if (parentLine && parentLine->parent != this)
        parentLine = nullptr; // a parent on no line here: a top-level line
    auto* line = new CBBLineGump(message, this);
    line->text = std::move(text);
    if (message)
        message->attachedWindows[0] = line;
    // The constructor put the line at the end of the list. Answer moves it behind its parent, and
    // without a parent it stays at the end.
    if (parentLine)
        line->Answer(parentLine);
    line->MarkRepaint();
    MarkLayout();
    return line;
}

void CBBGump::LayOut()
{
    layoutMark.Clear();
    ++layouts;
    // A line shows unless the line it answers is folded (or unfolded but
    // itself hidden: only the direct parent's fold counts).
    auto open = [](const CBBLineGump* l) { return !l->parentLine || l->parentLine->fold == 1; };
    // A fold of -1 means no replies, 0 folded and 1 unfolded. The count must precede the clamp of
    // firstShown, which may now lie past the end after a fold or a removal.
    shownCount = static_cast<int>(std::count_if(lines.begin(), lines.end(), open));
    firstShown = std::clamp(firstShown, 0, std::max(shownCount - 1, 0));
    int ly = kList.top;
    int index = 0;
    for (CBBLineGump* l : lines) {
        l->shown = 0;
        l->visible = 0;
        // The index advances for open lines only, because the first test stops the second. With
        // firstShown at 2, two open lines are passed over and the third lands at the top of the
        // list.
        if (!open(l) || index++ < firstShown)
            continue;
        l->y = ly;
        // A line shows only if its whole height fits. The position keeps growing past the bottom,
        // so the lines after the first that fails stay hidden too.
        l->shown = ly + kLineHeight <= kList.bottom;
        l->visible = l->shown;
        ly += kLineHeight;
    }
}

void CBBGump::RemoveLine(CGump* line)
{
    // IsLive comes before the read of parent, so a line that has already gone is not dereferenced.
    // A line of another board is left alone.
    if (!line || destroying || !CGumpManager::IsLive(line) || line->parent != this)
        return;
    delete line; // the line leaves the list as it goes
}

CBBLineGump::CBBLineGump(CDynamicObj* message, CBBGump* board)
    : CGump(CBBGump::kList.left, CBBGump::kList.top, board, message, 1,
            CBBGump::kList.right - CBBGump::kList.left + 1, CBBGump::kLineHeight)
{
    name = "bbline gump";
    this->message = message;
    visible = 0; // shown once the board lays it out
    AddGump(board);
    // The iterator is kept for the life of the line: adding, erasing or splicing other lines
    // leaves it valid, so removal and moves need no search.
    if (board)
        place = board->lines.insert(board->lines.end(), this);
    if (message)
        g_lineOf[message->serial] = GumpRef<CBBLineGump>(this);
}

CBBLineGump::~CBBLineGump()
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (CDynamicObj* item = message.Get())
        for (CGump*& slot : item->attachedWindows)
            if (slot == this)
                slot = nullptr;
    // The reference still gives the serial after the message object has gone, so the entry can be
    // found even then. It is erased only if it names this line, which spares a newer line under
    // the same serial.
    if (const auto it = g_lineOf.find(message.serial()); it != g_lineOf.end() && it->second.Is(this))
        g_lineOf.erase(it);
    // While the board is deleted its lines all go (and it answers as a
    // plain gump by then): nothing to keep in order.
    auto* board = parent && CGumpManager::IsLive(parent) && parent->IsBBGump() ? static_cast<CBBGump*>(parent) : nullptr;
    if (!board || board->destroying)
        return;
    board->lines.erase(place);
    // Replies of a message that goes stay on the board as top-level lines.
    for (CBBLineGump* reply : replies) {
        // Only direct replies are cut loose. They regain the 20 pixels of indent, and their own
        // replies stay attached to them.
        reply->parentLine = nullptr;
        reply->parentSerial = 0;
        reply->x = CBBGump::kList.left;
        reply->width = CBBGump::kList.right - CBBGump::kList.left + 1;
        reply->MarkRepaint();
    }
    // When the last reply leaves, the parent returns to -1 and loses its fold icon.
    if (parentLine) {
        parentLine->replies.erase(replyPlace);
        if (parentLine->replies.empty()) {
            parentLine->fold = -1;
            parentLine->MarkRepaint();
        }
    }
    // The next line takes the removed one's place at the top, or the list
    // moves up one (the layout keeps the first shown line in the list).
    board->MarkLayout();
}

// Links this line as a reply to p. Both must be on the same board, and a line that already has a
// parent is not moved again.
void CBBLineGump::Answer(CBBLineGump* p)
{
    auto* board = static_cast<CBBGump*>(parent);
    if (!p || p == this || p->parent != parent || parentLine)
        return;
    // With lines A, B, C and no replies yet, C answering A gives A, C, B; a later D answering A
    // goes after C. The splice moves the list node itself, so place stays valid.
    const auto after = std::next(p->replies.empty() ? p->place : p->replies.back()->place);
    board->lines.splice(after, board->lines, place);
    parentLine = p;
    parentSerial = p->message.serial();
    replyPlace = p->replies.insert(p->replies.end(), this);
    // The indent is fixed and does not grow with depth: a reply to a reply starts at the same
    // column as its parent.
    x = CBBGump::kList.left + 20;
    width = CBBGump::kList.right - CBBGump::kList.left + 1 - 20;
    if (p->fold < 0) {
        // The first reply: the parent folds, and its message can no longer go.
        p->fold = 0;
        p->MarkRepaint();
        if (CBBMsgGump* open = CBBMsgGump::OpenOn(p->message.Get()))
            open->DropRemoveButton();
    }
}

uint32_t CBBLineGump::Serial() const
{
    const CDynamicObj* item = message.Get();
    return item ? item->serial : 0;
}

// Repaints the line's picture. The frame is requested each time because Answer and the loss of a
// parent change the width. Clearing the mark saves a second repaint when ToggleFold calls this
// directly.
void CBBLineGump::Redraw()
{
    paintMark.Clear();
    WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), CBBGump::kLineHeight, "bbline frame0");
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    ClearFrame(bmp);
    DrawGump(SpanCopyTransparent, kLineArt, 18, 0, s);
    int w = 0, h = 0, b = 0;
    FontManager::CalcInfo(kLineFont, text.c_str(), &w, &h, &b);
    const Rect clip{0, 0, bmp->width, bmp->height};
    // The text starts 6 pixels after the line art, which itself begins at 18. The height
    // difference is halved to centre the text, and the baseline offset is then added.
    FontManager::DrawStringBufEllips(GumpArtWidth(kLineArt) + 24, (CBBGump::kLineHeight - h) / 2 + b, kLineFont, kHue,
                                     text.c_str(), s, clip);
    if (fold >= 0)
        DrawGump(SpanCopyTransparent, fold ? 56 : 55, 0, 0, s);
}

void CBBLineGump::Draw(const Rect& clip)
{
    // Only lines that show are painted: a long list keeps no pictures of
    // the lines nobody scrolled to.
    if (!visible)
        return;
    if (paintMark.Take())
        Redraw();
    CGump::Draw(clip);
}

bool CBBLineGump::HitTest(int px, int py) { return visible && px >= 0 && py >= 0 && px < width && py < height; }

void CBBLineGump::OnLButtonDown(int px, int py)
{
    if (parent)
        parent->BringToFront(0);
    click.PressAt(this, px, py);
}

// Measures the icon in use at the moment, so the area that reacts matches the one painted. A line
// without replies has no icon and never hits.
bool CBBLineGump::OnFoldIcon(int px, int py) const
{
    if (fold < 0)
        return false;
    int w = 0, h = 0;
    GetGumpSize(fold ? 56 : 55, &w, &h);
    return px >= 0 && py >= 0 && px < w && py < h;
}

// Lays the board out at once instead of marking it. The layout must come before UpdateThumb, which
// needs the new count of showing lines.
void CBBLineGump::ToggleFold()
{
    if (fold < 0)
        return;
    fold = fold ? 0 : 1;
    Redraw();
    if (parent && parent->IsBBGump()) {
        auto* board = static_cast<CBBGump*>(parent);
        board->LayOut();
        board->UpdateThumb();
    }
}

void CBBLineGump::HandleMouseMoveCaptured(int px, int py)
{
    // Only a press held past the double-click time drags: a line let go
    // after a move is still a click.
    if (click.held && click.dragFlag && parent)
        parent->MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CBBLineGump::HandleMouseTick()
{
    // The first click resolves once the double-click time has passed: a
    // press still held drags the board; a click let go off the icon column
    // folds only when it was pressed on the icon.
    const bool pending = click.clickState == 1;
    // The earlier state is read before Tick, which may change it. Only the step out of state 1
    // with the button up resolves a click, and the test then uses the point of the press, not of
    // the release.
    click.Tick();
    if (!pending || click.clickState == 1 || click.held)
        return;
    if (OnFoldIcon(dragAnchorX, dragAnchorY))
        ToggleFold();
}

void CBBLineGump::OnLButtonUp(int px, int py)
{
    const bool doubleClick = click.Release();
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (click.clickState == 1) { // a first click, no drag
        // Let go in the icon column: the fold changes at once.
        if (fold >= 0 && px >= 0 && px < kFoldColumn && py >= 0 && py < height) {
            // Ends the click here, or HandleMouseTick would later resolve the same one and fold
            // the line back.
            click.clickState = 0;
            ToggleFold();
        }
        return;
    }
    if (!doubleClick)
        return;
    auto* board = parent && parent->IsBBGump() ? static_cast<CBBGump*>(parent) : nullptr;
    if (!board || CBBGump::requestPending)
        return;
    CBBGump::requestPending = 1;
    CBBGump::requestBoard = GumpRef<CBBGump>(board);
    // This is the serial of the message the line answers, or 0 for a top-level line. The three
    // fields are filled before the packet goes out.
    CBBGump::requestParent = parentSerial;
    PacketBuf<16> packet;
    BuildBulletinBoardPacket(packet, 3, board->Serial(), Serial());
    Send(packet);
}

void CBBLineGump::OnRButtonUp(int px, int py)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // Turns line coordinates into screen and then board coordinates, as the board expects its own.
    // The board deletes itself in that call and its lines go with it, so nothing may follow.
    if (parent) {
        int sx = px, sy = py;
        GumpToScreenCoords(&sx, &sy);
        parent->ScreenToGumpCoords(&sx, &sy);
        parent->OnRButtonUp(sx, sy);
    }
}

CBBMsgGump::CBBMsgGump(CDynamicObj* owner_, CBBGump* board_, uint32_t reply, const char* author_,
                       const char* subject_, const char* time_, int composeFlag)
    : CGump(0, 0, nullptr, owner_, 1, GumpArtWidth(kMessageArt), 300), compose(composeFlag), board(board_),
      boardSerial(board_ ? board_->Serial() : 0), replyTo(reply), author(author_ ? author_ : ""),
      subject(subject_ ? subject_ : ""), time(time_ ? time_ : "")
{
    name = "bbmsg gump";
    artId = kMessageArt;
    // A compose form leaves this unset because its owner is the board. Otherwise the window would
    // count as showing the board's object as a message.
    if (!compose)
        message = owner_;
    // The texts are cut to fixed lengths; a shorter one is kept whole.
    author = author.substr(0, 29);
    subject = subject.substr(0, 79);
    time = time.substr(0, 37);
    if (board_) {
        x = board_->x + 40;
        y = board_->y + 20;
    }
    bodyBottom = BodyBottom(height);
    AllocFrame(0, std::max(width, 1), std::max(height, 1), "bbmsg frame0");
    if (compose) {
        subjectField = new CInputControlGump(80, 68, this, InputControlSize{160, 20}, CInputControlGump::kText,
                                             kSubjectLength, kLineFont, kHue, 1, 0, 0);
        subjectField->SetText(subject.c_str());
        subjectField->AddGump(this);
        (new CButtonGump(30, height - 40, 0, CButtonGump::kPush, 0, PostMessage, kPostArt, kPostArt, 0))->AddGump(this);
        // A compose body always holds one empty line after its text, where the caret can stand.
        // The caret and click code relies on there being at least this line.
        body.emplace_back();
        subjectField->caret = subjectField->TextLength();
        CGumpManager::SetFocusGump(subjectField);
    } else {
        (new CButtonGump(30, height - 40, 0, CButtonGump::kPush, 0, ReplyToMessage, kReplyArt, kReplyArt, 0))
            ->AddGump(this);
        // Only the poster's own message, while nobody has answered it, can go.
        const CBBLineGump* line = LineOf(owner_);
        // A fold of 0 or more means that at least one listed reply exists. A message with no line
        // on a board counts as unanswered.
        const bool answered = line && line->fold >= 0;
        if (!answered && !author.empty() && author == CApp::playerName) {
            removeButton = new CButtonGump(160, height - 40, 0, CButtonGump::kPush, 0, RemoveMessage, kRemoveArt,
                                           kRemoveArt, 0);
            removeButton->AddGump(this);
        }
        // An older window on the same message makes way; past the bound the
        // oldest window goes.
        if (owner_)
            delete OpenOn(owner_);
        // Drops references to windows that have gone, so that the size tested next counts live
        // windows only.
        std::erase_if(g_messageWindows, [](const GumpRef<CBBMsgGump>& w) { return !w.Get(); });
        if (g_messageWindows.size() >= static_cast<size_t>(bounds::kBoardMessages)) {
            g_messageTally.Crossed(bounds::kBoardMessages);
            delete g_messageWindows.front().Get(); // leaves the list as it goes
        } else {
            g_messageTally.Held();
        }
        // Listed only after an older window on the same message has been deleted. That window's
        // destructor frees the message's slot, which this one can then take.
        g_messageWindows.emplace_back(this);
        // The message's window slot, by which its release closes it: a
        // window of any other kind there (the server named an object that
        // is no message) stays, and this window keeps no slot.
        if (owner_) {
            CGump*& slot = owner_->attachedWindows[1];
            if (!slot || !CGumpManager::IsLive(slot))
                slot = this;
        }
    }
    (new CButtonGump(246, 106, 0, CButtonGump::kPush, 0, BodyUp, kUpArt, kUpArt, 0))->AddGump(this);
    (new CButtonGump(246, bodyBottom + 2, 0, CButtonGump::kPush, 0, BodyDown, kDownArt, kDownArt, 0))->AddGump(this);
    thumb = new CThumbGump(254, kBodyTop, 1, bodyBottom, this, kThumbArt);
    thumb->AddGump(this);
    (new CResizeHandleGump(139, height - GumpArtHeight(kResizeArt) - 3, kResizeArt, kResizeHoverArt, BeginResizeBBMessage))
        ->AddGump(this);
    // Painted at the first frame: a window that goes before it never is.
    MarkBody();
}

CBBMsgGump::~CBBMsgGump()
{
    if (CDynamicObj* item = message.Get(); item && item->attachedWindows[1] == this)
        item->attachedWindows[1] = nullptr;
    // Clears dead references along with this window's own, so the order of the remaining windows
    // is kept.
    std::erase_if(g_messageWindows, [this](const GumpRef<CBBMsgGump>& w) { return !w.Get() || w.Is(this); });
    if (CGumpManager::focusGump == this)
        CGumpManager::focusGump = nullptr;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

std::string CBBMsgGump::Subject() const
{
    return subjectField ? std::string(subjectField->Text()) : subject;
}

// Lines past the limit are dropped without a sign to the caller. The body is not marked here: the
// mark set in the constructor covers lines added before the first frame.
void CBBMsgGump::AddBodyLine(const char* text)
{
    if (static_cast<int>(body.size()) < kMaxLines)
        body.emplace_back(text ? text : "");
}

void CBBMsgGump::Update()
{
    if (bodyMark.Take())
        RedrawBody();
}

void CBBMsgGump::Draw(const Rect& clip)
{
    Update();
    CGump::Draw(clip);
}

bool CBBMsgGump::PictureIsCurrent()
{
    Update();
    return true;
}

void CBBMsgGump::RedrawBody()
{
    bodyMark.Clear();
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    ClearFrame(bmp);
    DrawStretchedGumpV(kMessageArt, 2, bmp, 0, 0);
    if (compose)
        DrawGump(SpanCopyTransparent, kComposeHeadArt, 97, 12, s);
    DrawGump(SpanCopyTransparent, kDividerArt, kTextLeft, 34, s);
    DrawGump(SpanCopyTransparent, kDividerArt, kTextLeft, bodyBottom + 2, s);
    DrawGumpArtTiledH(kTextLeft, 110, kRuleArt, bmp, Rect{kTextLeft, 0, kTextRight, bmp->height});
    const Rect text{kTextLeft, 0, kTextRight, bmp->height};
    const int lb = BaseLine(kLabelFont), tb = BaseLine(kLineFont);
    const char* labels[3] = {"Author:", "Time:", "Subject:"};
    // The subject is left blank in a compose form because the input field lies there and draws its
    // own text.
    const std::string values[3] = {author, time, compose ? std::string() : subject};
    for (int i = 0; i < 3; ++i) {
        const int ly = 40 + 16 * i;
        FontManager::DrawString(kTextLeft, ly + lb, kLabelFont, 0, labels[i], s, text);
        int w = 0, h = 0, b = 0;
        FontManager::CalcInfo(kLabelFont, labels[i], &w, &h, &b);
        FontManager::DrawStringBufEllips(kTextLeft + w + 4, ly + tb, kLineFont, kHue, values[i].c_str(), s, text);
    }
    const int step = LineStep(kLineFont);
    const int bottom = bodyBottom;
    // Only whole lines are drawn. With a step of 14 and a bottom of 240, eight lines fit from 120
    // down, as the ninth would end at 246.
    for (int i = firstLine, ly = kBodyTop; i < static_cast<int>(body.size()) && ly + step <= bottom; ++i, ly += step) {
        FontManager::DrawStringBufEllips(kTextLeft, ly + tb, kLineFont, kHue, body[static_cast<size_t>(i)].c_str(), s,
                                         text);
        // The caret is drawn only while this window itself has the focus, so it disappears when
        // the subject field takes it. Its x is the width of the text before it.
        if (compose && CGumpManager::focusGump == this && i == caretLine) {
            const int cx = kTextLeft + FontManager::GetStringWidthN(kLineFont, caretColumn,
                                                                    body[static_cast<size_t>(i)].c_str());
            FontManager::DrawString(cx, ly + tb, kLineFont, 8, "_", s, text);
        }
    }
}

bool CBBMsgGump::HitTest(int px, int py) { return px >= 0 && py >= 0 && px < width && py < height; }

void CBBMsgGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    click.PressAt(this, px, py);
    if (!compose || py < kBodyTop || py >= bodyBottom || px < kTextLeft || px > kTextRight)
        return;
    CGumpManager::KillFocusGump();
    CGumpManager::SetFocusGump(this);
    // With firstLine at 3, a step of 14 and a press at y = 150, the line is 3 + 30 / 14 = 5. The
    // clamp brings a press below the text to the last line.
    const int line = firstLine + (py - kBodyTop) / LineStep(kLineFont);
    caretLine = std::clamp(line, 0, static_cast<int>(body.size()) - 1);
    caretColumn = FontManager::GetFittingLength(kLineFont, body[static_cast<size_t>(caretLine)].c_str(),
                                                px - kTextLeft);
    RedrawBody();
}

void CBBMsgGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    click.MovedTo(this, px, py); // past 4 pixels from the press the window follows
    if (click.dragFlag)
        MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CBBMsgGump::OnLButtonUp(int, int)
{
    click.Release();
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CBBMsgGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    delete this;
}

namespace {

// The compose body as a run of lines: its text lines, the last of which is
// followed by the empty line for the caret.
class BodyLines : public FlowLines {
public:
    explicit BodyLines(std::vector<std::string>& body) : m_body(body) {}
    int Capacity() const override { return CBBMsgGump::kMaxComposeLines; }
    // A line outside the body reads as empty, so the caller may look past the end without a test
    // of its own.
    std::string Get(int line) const override
    {
        return line >= 0 && line < static_cast<int>(m_body.size()) ? m_body[static_cast<size_t>(line)] : std::string();
    }
    void Set(int line, const std::string& text) override
    {
        if (line < 0)
            return;
        while (static_cast<int>(m_body.size()) < line + 2)
            m_body.emplace_back();
        m_body[static_cast<size_t>(line)] = text;
    }

private:
    std::vector<std::string>& m_body;
};

// Uses the font and the width, 245 - 30 = 215 pixels, that RedrawBody draws with, so that wrapping
// and painting agree.
constexpr FlowRules kBodyFlow{kLineFont, kTextRight - kTextLeft, CBBMsgGump::kLineLength, 2};

} // namespace

// Leaves out the caret's empty last line: a body of one line has no text lines.
int CBBMsgGump::TextLines() const { return std::max(static_cast<int>(body.size()) - 1, 0); }

void CBBMsgGump::InsertChar(char c)
{
    if (caretLine == TextLines()) {
        if (TextLines() >= kMaxComposeLines)
            return;
        body.emplace_back(); // the caret's empty line takes the text
    }
    body[static_cast<size_t>(caretLine)].insert(static_cast<size_t>(caretColumn), 1, c);
    // The caret is handed over already past the new character, and the reflow may carry it to
    // another line. Both parts are therefore read back afterwards.
    FlowCaret caret{caretLine, caretColumn + 1};
    BodyLines run(body);
    Reflow(kBodyFlow, run, caretLine, &caret);
    caretLine = caret.line;
    caretColumn = caret.column;
}

void CBBMsgGump::Backspace()
{
    if (caretColumn > 0) {
        // Needs no reflow, as the line only gets shorter.
        body[static_cast<size_t>(caretLine)].erase(static_cast<size_t>(--caretColumn), 1);
    } else if (caretLine == TextLines() && caretLine > 0) {
        // The empty line after the last joins nothing to the last line.
        --caretLine;
        caretColumn = static_cast<int>(body[static_cast<size_t>(caretLine)].size());
    } else if (caretLine > 0) {
        // Copied before the erase destroys it. The caret is set from the previous line's length
        // before the join: "abc" and "def" leave it at column 3, between them.
        const std::string current = body[static_cast<size_t>(caretLine)];
        body.erase(body.begin() + caretLine);
        std::string& previous = body[static_cast<size_t>(caretLine - 1)];
        FlowCaret caret{caretLine - 1, static_cast<int>(previous.size())};
        previous += current;
        BodyLines run(body);
        Reflow(kBodyFlow, run, caret.line, &caret);
        caretLine = caret.line;
        caretColumn = caret.column;
    }
    // A single empty text line is removed, so a body that was typed and then cleared counts as
    // having no text.
    if (TextLines() == 1 && body[0].empty()) {
        body.erase(body.begin());
        caretLine = caretColumn = 0;
    }
}

void CBBMsgGump::SplitLine()
{
    if (TextLines() >= kMaxComposeLines)
        return;
    if (caretLine == TextLines()) {
        body.emplace_back(); // the caret's empty line becomes a text line
    } else {
        std::string& line = body[static_cast<size_t>(caretLine)];
        // The tail is copied first, because the insert can move the lines in memory and leave the
        // reference dangling. At the end of a line the tail is empty and a blank line is added.
        const std::string rest = line.substr(static_cast<size_t>(caretColumn));
        line.resize(static_cast<size_t>(caretColumn));
        body.insert(body.begin() + caretLine + 1, rest);
    }
    ++caretLine;
    caretColumn = 0;
}

// Returns whether the caret moved, which forward deletion uses to tell that nothing lies ahead.
bool CBBMsgGump::CaretRight()
{
    if (caretColumn < static_cast<int>(body[static_cast<size_t>(caretLine)].size())) {
        ++caretColumn;
        return true;
    }
    if (caretLine < TextLines()) {
        ++caretLine;
        caretColumn = 0;
        return true;
    }
    return false;
}

void CBBMsgGump::HandleKey(int key)
{
    if (!compose)
        return;
    if (body.empty())
        body.emplace_back();
    caretLine = std::clamp(caretLine, 0, TextLines());
    caretColumn = std::clamp(caretColumn, 0, static_cast<int>(body[static_cast<size_t>(caretLine)].size()));
    switch (key) {
    case 8:
        Backspace();
        break;
    // Deletes forward by stepping right and then backspacing. At the end of the last text line the
    // step lands on the empty line, and Backspace only steps back, so nothing is lost.
    case 0xE02E:
        if (CaretRight())
            Backspace();
        break;
    case 13:
        SplitLine();
        break;
    case 0xE023:
        caretColumn = static_cast<int>(body[static_cast<size_t>(caretLine)].size());
        break;
    case 0xE024:
        caretColumn = 0;
        break;
    case 0xE025:
        if (caretColumn > 0) {
            --caretColumn;
        } else if (caretLine > 0) {
            --caretLine;
            caretColumn = static_cast<int>(body[static_cast<size_t>(caretLine)].size());
        }
        break;
    case 0xE027:
        CaretRight();
        break;
    // Moving up or down leaves the column as it is, and the clamp after the switch trims it:
    // column 30 becomes 12 on a line of 12 characters.
    case 0xE026:
        if (caretLine > 0)
            --caretLine;
        break;
    case 0xE028:
        if (caretLine < TextLines())
            ++caretLine;
        break;
    case 0xE021:
        caretLine = 0;
        break;
    case 0xE022:
        caretLine = TextLines();
        break;
    default:
        // A key that is out of range or has no glyph in the font leaves at once, without scrolling
        // or repainting.
        if (key < 32 || key >= 256 || !FontManager::HasGlyph(kLineFont, key))
            return;
        InsertChar(static_cast<char>(key));
        break;
    }
    caretLine = std::clamp(caretLine, 0, TextLines());
    caretColumn = std::clamp(caretColumn, 0, static_cast<int>(body[static_cast<size_t>(caretLine)].size()));
    // The body follows the caret.
    const int shown = std::max((bodyBottom - kBodyTop) / LineStep(kLineFont), 1);
    if (caretLine < firstLine)
        firstLine = caretLine;
    else if (caretLine >= firstLine + shown)
        firstLine = caretLine - shown + 1;
    if (thumb)
        thumb->SetPosition(firstLine, static_cast<int>(body.size()));
    RedrawBody();
}

void CBBMsgGump::Reply()
{
    CBBGump* open = board.Get();
    if (compose || !open)
        return;
    const std::string re = ("RE: " + subject).substr(0, 79);
    const CDynamicObj* item = message.Get();
    // A reply to a reply keeps the serial this window was given. If that is 400 and the message is
    // 500, the form carries 400; with 0 it carries 500.
    const uint32_t thread = replyTo ? replyTo : (item ? item->serial : 0);
    auto* form = new CBBMsgGump(static_cast<CDynamicObj*>(open->owner), open, thread, CApp::playerName, re.c_str(),
                                "Date/Time", 1);
    form->AddGump(nullptr);
}

void CBBMsgGump::ScrollBody(int by)
{
    const int count = static_cast<int>(body.size());
    firstLine = std::clamp(firstLine + by, 0, std::max(count - 1, 0));
    if (thumb)
        thumb->SetPosition(firstLine, count);
    RedrawBody();
}

void CBBMsgGump::OnScroll(int position, int extent, CGump*)
{
    if (extent <= 0)
        return;
    const int count = static_cast<int>(body.size());
    const int first = std::clamp(position * count / extent, 0, std::max(count - 1, 0));
    // Repaints only when the first line changes, since many thumb positions map to the same line.
    if (first != firstLine) {
        firstLine = first;
        RedrawBody();
    }
}

void CBBMsgGump::OnResize(int, int newHeight, int)
{
    const int oldHeight = height;
    const int h = std::max(newHeight, 1);
    const int dh = h - oldHeight;
    // Children in the lower half of the old window move with the bottom edge. Growing from 300 to
    // 360 takes a button from y = 260 to 320 and leaves one at 106. The thumb gets a longer track
    // instead.
    for (CGump* c = firstChild; c; c = c->next) {
        if (c == thumb)
            thumb->highY = std::max(thumb->lowY, thumb->highY + dh);
        else if (c->y > oldHeight / 2)
            c->y += dh;
    }
    height = h;
    bodyBottom = BodyBottom(height);
    if (thumb) {
        thumb->y = std::clamp(thumb->y, thumb->lowY, thumb->highY);
        thumb->SetPosition(firstLine, static_cast<int>(body.size()));
    }
    // The new frame must exist before the repaint, which draws into the current bitmap and uses
    // the bodyBottom set above.
    AllocFrame(0, std::max(width, 1), height, "bbmsg frame0");
    RedrawBody();
}

// Only sends the request and leaves the window open. The board's serial was saved at construction,
// so this works after the board window has closed.
void CBBMsgGump::Remove()
{
    const CDynamicObj* item = message.Get();
    if (compose || !item)
        return;
    PacketBuf<16> packet;
    BuildBulletinBoardPacket(packet, 6, boardSerial, item->serial);
    Send(packet);
}

CBBMsgGump* CBBMsgGump::OpenOn(const CDynamicObj* item)
{
    // Without this test a null item would match a window whose own message has gone.
    if (!item)
        return nullptr;
    for (const GumpRef<CBBMsgGump>& ref : g_messageWindows)
        if (CBBMsgGump* w = ref.Get(); w && w->message.Get() == item)
            return w;
    return nullptr;
}

void CloseBoardWindowsOf(const CDynamicObj* item)
{
    if (CBBLineGump* line = LineOf(item)) {
        if (auto* board = line->parent && line->parent->IsBBGump() ? static_cast<CBBGump*>(line->parent) : nullptr)
            board->RemoveLine(line);
        else
            delete line;
    }
    // Deleting one window deletes no other: each is looked up again.
    while (CBBMsgGump* open = CBBMsgGump::OpenOn(item))
        delete open;
}

void CBBMsgGump::DropRemoveButton()
{
    // The check covers a button that has already been deleted, and clearing the pointer makes a
    // second call harmless.
    if (removeButton && CGumpManager::IsLive(removeButton))
        delete removeButton;
    removeButton = nullptr;
}

void CBBMsgGump::Post()
{
    if (!compose)
        return;
    // The text lines; the caret's empty line after them is not sent.
    const std::vector<std::string> lines(body.begin(), body.begin() + TextLines());
    // Reserves 64 bytes plus 256 for each line and one more: three lines give 1088. The packet
    // writes into this storage, so it must live until the send is done.
    std::vector<uint8_t> storage(64 + 256 * (lines.size() + 1));
    PacketOut packet(storage.data(), static_cast<int>(storage.size()));
    BuildBulletinPostPacket(packet, boardSerial, replyTo, Subject(), lines);
    Send(packet);
    // The form closes as soon as the post is handed over, without waiting for an answer. The
    // subject was read from its field before this.
    delete this;
}
