#pragma once
// The bulletin board: the board window with one line per message summary
// (replies under their parent, folded at first), the message window that
// shows a message a double click asked for, and the compose form the board's
// post area and the reply button open, whose post button sends the message.
//
// The server adds and removes lines one packet at a time: a line goes into
// the board's list in constant time, and the board lays its lines out once,
// at the next frame. A message's line and its message window are found
// through checked references kept by message serial, not through the raw
// window slots of the message object (which only its release reads).
#include "gumps/controlbase.h"
#include "core/bounds.h"
#include "gumps/gump.h"
#include "gumps/redrawmark.h"
#include "world/objects.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class CContainerObj;
class CDynamicObj;
class CButtonGump;
class CInputControlGump;
class CBBLineGump;
class CThumbGump;

class CBBGump : public CGump {
public:
    static constexpr int kArt = 2170;
    static constexpr int kLineHeight = 18;
    static constexpr Rect kList{109, 159, 354, 324};

    CBBGump(CContainerObj* board, const char* boardName);
    ~CBBGump() override;
    int IsBBGump() override { return 1; }
    void Update() override;
    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnScroll(int position, int extent, CGump* thumb) override;

    // One message line; a reply goes after the last reply of its parent's
    // line. Null when the board holds bounds::kBoardLines lines already.
    CBBLineGump* AddLine(CDynamicObj* message, CDynamicObj* parentMessage, const char* author, const char* subject,
                         const char* time);
    // Deletes one of the board's lines.
    void RemoveLine(CGump* line);
    // Places the lines from the first shown one and decides which show.
    void LayOut();
    // The lines changed: the next frame lays them out (once).
    void MarkLayout() { layoutMark.Mark(); }
    // Moves the list by whole lines (the up and down areas).
    void ScrollBy(int lines);
    // Lines not hidden under a folded parent, and the thumb set to match.
    int ShownCount();
    void UpdateThumb();
    // Opens an empty compose form on the board.
    void Compose();
    uint32_t Serial() const;

    std::string boardName;
    // In list order; each line keeps its place in it.
    std::list<CBBLineGump*> lines;
    int firstShown = 0;
    int destroying = 0;
    ClickTracker click;
    CThumbGump* thumb = nullptr;
    // Layouts since the board opened (tests observe one a frame).
    int layouts = 0;
    RedrawMark layoutMark;
    // A message request is on its way; the reply-to serial its window takes.
    static int requestPending;
    static uint32_t requestParent;
    static GumpRef<CBBGump> requestBoard;

private:
    // The layout a mark asked for, done by the first of the update and the draw.
    void CatchUp();
    int shownCount = 0;
};

class CBBLineGump : public CGump {
public:
    // Links itself as a child of the board, last in its list.
    CBBLineGump(CDynamicObj* message, CBBGump* board);
    ~CBBLineGump() override;
    int IsBBLineGump() override { return 1; }
    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    // Paints the line now; MarkRepaint leaves it to its next draw.
    void Redraw();
    void MarkRepaint() { paintMark.Mark(); }
    uint32_t Serial() const;
    // Makes the line a reply of another line on its board: it moves to the
    // place after that line's last reply.
    void Answer(CBBLineGump* parentLine);

    // The message while it lives, and the serial of the message this one
    // answers (0 for a top-level line).
    ObjRef<CDynamicObj> message;
    uint32_t parentSerial = 0;
    int fold = -1; // -1 no replies, 0 folded, 1 unfolded
    int shown = 0;
    // Switches a line with replies between folded and unfolded.
    void ToggleFold();
    // Its place in its board's list; the line it answers (its destructor
    // clears the link) and the lines that answer it, in list order.
    std::list<CBBLineGump*>::iterator place;
    CBBLineGump* parentLine = nullptr;
    std::list<CBBLineGump*> replies;
    std::list<CBBLineGump*>::iterator replyPlace;
    RedrawMark paintMark;

    // The press: once it is a drag the board follows the pointer.
    ClickTracker click;
    std::string text;

private:
    bool OnFoldIcon(int x, int y) const;
};

class CBBMsgGump : public CGump {
public:
    static constexpr int kMaxLines = bounds::kBoardMessageLines, kMaxComposeLines = 79, kLineLength = 80;

    // owner: the message (view) or the board (compose).
    CBBMsgGump(CDynamicObj* owner, CBBGump* board, uint32_t replyTo, const char* author, const char* subject,
               const char* time, int compose);
    ~CBBMsgGump() override;
    int IsBBMsgGump() override { return 1; }
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleKey(int key) override;
    void OnScroll(int position, int extent, CGump* thumb) override;
    void OnResize(int width, int height, int mode) override;

    void AddBodyLine(const char* text);
    void RedrawBody();
    // The body is painted by the next update or draw, once however many
    // changes come before it.
    void MarkBody() { bodyMark.Mark(); }
    void Update() override;
    void Draw(const Rect& clip) override;
    bool PictureIsCurrent() override;
    void Post();
    void Reply();
    // Asks the server to take the viewed message off the board.
    void Remove();
    // A reply arrived: the message can no longer be removed.
    void DropRemoveButton();
    // The server's message window open on the message, or null.
    static CBBMsgGump* OpenOn(const CDynamicObj* message);
    // Moves the first shown body line by lines (the up and down buttons).
    void ScrollBody(int lines);
    std::string Subject() const;
    // Compose mode: the body's text lines; the caret's empty line follows them.
    int TextLines() const;

    int compose = 0;
    // View mode: the message while it lives.
    ObjRef<CDynamicObj> message;
    GumpRef<CBBGump> board; // the board window it was opened from
    uint32_t boardSerial = 0;
    uint32_t replyTo = 0;
    std::string author, subject, time;
    std::vector<std::string> body;
    int firstLine = 0;
    int caretLine = 0, caretColumn = 0;
    ClickTracker click;
    int bodyBottom = 0;
    CInputControlGump* subjectField = nullptr;
    CThumbGump* thumb = nullptr;
    CButtonGump* removeButton = nullptr;

private:
    RedrawMark bodyMark;
    // Body editing at the caret.
    void InsertChar(char c);
    void Backspace();
    void SplitLine();
    bool CaretRight();
};

// The object's board line and its message window, closed as it leaves the
// world.
void CloseBoardWindowsOf(const CDynamicObj* item);
