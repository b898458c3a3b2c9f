/*
 * Sorts the player's skills into named groups, stores those groups in a file, and shows them in a
 * resizable window of headers and skill rows. The group tables are globals that outlive the
 * window, so a window opened later shows the same groups. Rows() turns the tables, the open flags
 * and a drag in progress into one flat list; painting, hit testing and scrolling all index that
 * list through firstRow. A press records the row under it, and the release or a later tick decides
 * between a click and a drag. Changes to names, membership or the number of groups end in
 * SaveSkillGroups().
 */
#include "windows/skills.h"

#include "world/skills.h"
#include "gumps/button.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "gumps/resizehandle.h"
#include "gumps/thumb.h"
#include "gumps/tooltip.h"
#include "gumps/toggle.h"
#include "world/skilltable.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/keys.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "report/report.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "windows/servicelinks.h"
#include "core/app.h"
#include "world/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

int skillGroupCount = 1;
// Slot 0 is not in the group file: saving starts at group 1 and loading puts this name back.
char skillGroupNames[kSkillGroupMax][kSkillGroupNameSize] = {"Miscellaneous"};
// The group of each skill; -1 means no group, and Rows() lists such skills above the first header.
int32_t skillGroupOfSkill[kSkillTableSize] = {};
int lastSkillUsed = -1;

namespace {

bool g_requested = false;
constexpr const char* kGroupFile = "skillgrp.mul";

// A row's texts stand on one baseline, the ascent of "Aq" in font 9 below
// the row's top, level with the row's buttons.
int RowTextBaseline()
{
    int baseline = 0;
    FontManager::CalcInfo(9, "Aq", nullptr, nullptr, &baseline);
    return baseline + 1;
}

// The choice also sets the window's width: the constructor takes the art's own width for 8000 and
// a fixed 345 for 2080.
int FrameArt()
{
    return GumpArtWidth(8000) > 0 ? 8000 : 2080;
}

// The character's own file is tried first; when it cannot be opened, the plain name is used.
FILE* OpenGroupFile(const char* mode)
{
    FILE* f = nullptr;
    if (std::optional<std::string> per = PerCharacterPath(kGroupFile))
        f = FileManager::open(per->c_str(), mode);
    if (!f)
        f = FileManager::open(kGroupFile, mode);
    return f;
}

// Lowest byte first, built from single bytes so that neither alignment nor the machine's byte
// order matters. Four bytes of 255 give -1, the mark of a skill without a group.
int32_t ReadInt(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The reverse of ReadInt; the shift is done unsigned so that a negative group such as -1 is
// written as its plain bit pattern.
void PutInt(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Skill values are kept in tenths: 755 gives "75.5".
std::string TenthsText(int value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%d.%d", value / 10, value % 10);
    return text;
}

int TextWidth(int font, const char* text)
{
    int w = 0;
    FontManager::CalcInfo(font, text, &w, nullptr, nullptr);
    return w;
}

// Tests the table size as well as skillCount, since the arrays indexed by skill have
// kSkillTableSize entries whatever the count says.
bool Listed(int skill)
{
    return skill >= 0 && skill < skillCount && skill < kSkillTableSize;
}

// Reads the stored groups, not the drop target, so a skill being dragged counts for its old group
// until it is let go.
int GroupSkillCount(int group)
{
    int n = 0;
    for (int s = 0; s < skillCount && s < kSkillTableSize; ++s)
        n += skillGroupOfSkill[s] == group;
    return n;
}

void MinimizeButton(CGump* parent)
{
    if (parent)
        parent->Minimize();
}

// The cast is unchecked: give this callback, and the two scroll callbacks below, only to buttons
// whose parent is a CSkillGump.
void NewGroupButton(CGump* parent)
{
    static_cast<CSkillGump*>(parent)->NewGroup();
}

void ScrollUpButton(CGump* parent)
{
    static_cast<CSkillGump*>(parent)->ScrollUp();
}

void ScrollDownButton(CGump* parent)
{
    static_cast<CSkillGump*>(parent)->ScrollDown();
}

CButtonGump* ArtButton(CGump* parent, int bx, int by, int art, CButtonGump::Callback cb, int kind)
{
    auto* b = new CButtonGump(bx, by, 0, kind, 0, cb, art, 0, 0);
    b->AddGump(parent);
    return b;
}

} // namespace

// ---------------------------------------------------------------- groups

void ResetSkillGroupsForTesting()
{
    skillGroupCount = 1;
    std::memset(skillGroupNames, 0, sizeof skillGroupNames);
    std::strcpy(skillGroupNames[0], "Miscellaneous");
    std::memset(skillGroupOfSkill, 0, sizeof skillGroupOfSkill);
    lastSkillUsed = -1;
}

// The file holds a 4-byte count, the names of groups 1 and up in fixed-size slots, then a 4-byte
// group for each slot of the skill table. A count of 3 is thus followed by two names.
void LoadSkillGroups()
{
    // Nothing of the character before stays: a skill the file does not
    // place is in the first group.
    skillGroupCount = 1;
    std::strcpy(skillGroupNames[0], "Miscellaneous");
    std::fill(std::begin(skillGroupOfSkill), std::end(skillGroupOfSkill), 0);
    FILE* f = OpenGroupFile("rb");
    if (!f)
        return;
    // The count, then exactly the names and the skills' groups it calls for:
    // only a file cut short reads short.
    std::vector<uint8_t> bytes(4);
    // A file without a whole count leaves the defaults set above: one group with all skills in it.
    if (FileManager::read(bytes.data(), 1, 4, f) != 4) {
        FileManager::close(f);
        KSReport::error("LoadSkillGroups: '%s' holds no group count.\n", kGroupFile);
        return;
    }
    int count = ReadInt(bytes.data());
    if (count < 1 || count > kSkillGroupMax) {
        KSReport::error("LoadSkillGroups: '%s' names %d groups; 1 to %d are read.\n", kGroupFile, count,
                        kSkillGroupMax);
        // The count sizes the buffer and limits the index into the names, so it is brought into
        // range before either use; 0 or -5 becomes 1.
        count = std::clamp(count, 1, kSkillGroupMax);
    }
    bytes.resize(4 + static_cast<size_t>(count - 1) * kSkillGroupNameSize + 4 * kSkillTableSize);
    // Cuts the buffer to the bytes really read, so the bounds tests below stop at the end of the
    // data.
    bytes.resize(4 + FileManager::read(bytes.data() + 4, 1, bytes.size() - 4, f));
    FileManager::close(f);
    size_t off = 4;
    int read = 1;
    for (; read < count && off + kSkillGroupNameSize <= bytes.size(); ++read, off += kSkillGroupNameSize) {
        std::memcpy(skillGroupNames[read], bytes.data() + off, kSkillGroupNameSize);
        // A name in the file may fill its slot without a terminator, so the last byte is forced to
        // zero.
        skillGroupNames[read][kSkillGroupNameSize - 1] = 0;
    }
    // Counts only the names read whole, not the number the file claims; the last loop then moves
    // skills out of groups above it.
    skillGroupCount = read;
    int skills = 0;
    for (; skills < kSkillTableSize && off + 4 <= bytes.size(); ++skills, off += 4)
        skillGroupOfSkill[skills] = ReadInt(bytes.data() + off);
    if (read < count || skills < kSkillTableSize)
        KSReport::error("LoadSkillGroups: '%s' is cut short; %d groups and %d skills were read.\n", kGroupFile, read,
                        skills);
    // A skill in a group that is gone joins the first group.
    for (int32_t& g : skillGroupOfSkill)
        if (g < -1 || g >= skillGroupCount)
            g = 0;
}

// Writes the layout LoadSkillGroups() reads. The whole skill table goes out, unlisted slots
// included, so the file's length depends only on the number of groups.
bool SaveSkillGroups()
{
    std::vector<uint8_t> out;
    PutInt(out, skillGroupCount);
    for (int g = 1; g < skillGroupCount; ++g)
        out.insert(out.end(), skillGroupNames[g], skillGroupNames[g] + kSkillGroupNameSize);
    for (int32_t g : skillGroupOfSkill)
        PutInt(out, g);
    // A failed save leaves the old groups and is told; play goes on.
    const std::string per = PerCharacterPathForWriting(kGroupFile).value_or("");
    return FileManager::saveFile({per, kGroupFile}, out.data(), out.size());
}

bool IsSkillGumpRequested()
{
    return g_requested;
}

void SetSkillGumpRequested(bool on)
{
    g_requested = on;
}

// ---------------------------------------------------------------- window

CSkillGump::CSkillGump(int xx, int yy) : CGump(xx, yy, nullptr, nullptr, 2, 0, 0)
{
    name = "skill gump";
    // Comes before the first Paint(), which draws the names.
    ReloadSkillNames();
    const int art = FrameArt();
    width = art == 8000 ? GumpArtWidth(8000) : 345;
    width = std::max(width, 2);
    height = 300;
    stride = width;
    GetGumpSize(2105, &minimizedWidth, &minimizedHeight);
    // Frame 1 is the minimized picture. It is drawn once here; Paint() touches frame 0 only.
    if (WindowBitmap* small =
            AllocFrame(1, std::max(minimizedWidth, 1), std::max(minimizedHeight, 1), "skill gump frame1"))
        DrawGump(SpanCopy, 2105, 0, 0, WindowBitmapSurface(small));
    const int bottomArt = GumpArtHeight(2094);
    // OnResize() repeats this sum and must stay in step with it. With a bottom art 30 high, the
    // list of a 300-high window ends at 200.
    list.bottom = height - bottomArt - 70;
    ArtButton(this, 137, 0, 2093, MinimizeButton, CButtonGump::kPush);
    ArtButton(this, 294, 56, 2084, ScrollUpButton, CButtonGump::kAutoRepeat);
    ArtButton(this, 60, height - 56, 2106, NewGroupButton, CButtonGump::kPush);
    ArtButton(this, 294, height - bottomArt - 66, 2085, ScrollDownButton, CButtonGump::kAutoRepeat);
    (new CResizeHandleGump(137, height - bottomArt - 3, 2094, 2095, BeginResizeSkillWindow))->AddGump(this);
    thumb = new CThumbGump(width - 50, 72, 1, 72 + height - bottomArt - 70, nullptr, 2088);
    thumb->AddGump(this);
    showRealToggle = new CToggleControlGump(200, 32, this, 210, 211, 1, 902, "Show Real", 0, 0, 0);
    showRealToggle->AddGump(this);
    Desktop::SavedGump saved;
    // The saved place is applied once the children exist, since OnResize() moves them. x and y are
    // set before it because the height limit depends on y.
    if (TakeSavedSkillsPlace(&saved)) {
        x = saved.x;
        y = saved.y;
        if (saved.height > 0)
            OnResize(width, saved.height, 0);
        ClampToScreen(); // the desktop file is outside input
        if (saved.minimized)
            Minimize();
    }
    Paint();
}

void CSkillGump::OnResize(int newWidth, int newHeight, int)
{
    // Rounds the width up to a multiple of 8, so 345 becomes 352.
    newWidth = (std::max(newWidth, 8) + 7) & ~7;
    // The inner max keeps the clamp's upper bound from falling below its lower one when the window
    // stands near the screen's bottom. With a screen 600 high and y at 100, the height may reach
    // 480.
    newHeight = std::clamp(newHeight, 220, std::max(220, CApp::screenHeight - y - 20));
    const int dw = newWidth - width, dh = newHeight - height;
    // Children past the old middle keep their distance from the right or bottom edge; the others
    // stay put. Growing from 300 to 400 moves the new-group button from y 244 to 344 and leaves
    // the minimize button at 0.
    const int middleX = width / 2, middleY = height / 2;
    for (CGump* c = firstChild; c; c = c->next) {
        if (c == thumb) {
            // The thumb's track gets longer or shorter at its lower end; its upper end stays at
            // the top of the list.
            thumb->highY += dh;
            continue;
        }
        if (c->x > middleX)
            c->x += dw;
        if (c->y > middleY)
            c->y += dh;
    }
    width = newWidth;
    height = newHeight;
    stride = width;
    AllocFrame(0, width, height, "skill gump frame0");
    list.bottom = height - GumpArtHeight(2094) - 70;
    Paint();
    // Follows Paint(), which may have pulled firstRow back into range.
    PlaceThumb();
}

CSkillGump::~CSkillGump()
{
    // Keeps the name typed so far but does not paint, as the window is going away.
    if (renameField)
        EndRename(true, false);
    selectedGroup = -1;
    // Clears the manager's pointer only if it still names this window, so another window
    // registered since is left alone.
    if (CGumpManager::skillGump == this)
        CGumpManager::skillGump = nullptr;
}

// Stores the numbers without painting; DrawSkillList() shows them.
void CSkillGump::SetSkill(int skill, uint16_t value, uint16_t realValue, uint8_t lock)
{
    if (skill < 0 || skill >= kSkillTableSize) {
        KSReport::error("CSkillGump::SetSkill: skill %d out of range.\n", skill);
        return;
    }
    values[skill] = value;
    realValues[skill] = realValue;
    locks[skill] = lock;
}

void CSkillGump::DrawSkillList(int)
{
    ++listDrawCount;
    Paint();
}

// Ungrouped skills come first, then each header, followed by its skills in alphabetical order if
// the group is open. A header's id is its group; a skill's id is its place in skillAlphaOrder, not
// the skill number. With group 0 open on two skills and group 1 closed, the rows are header,
// skill, skill, header.
std::vector<CSkillGump::Row> CSkillGump::Rows() const
{
    std::vector<Row> rows;
    // A dragged skill is listed under its drop target, which previews the move without touching
    // the stored groups. "No target" is -2 because -1 is a real target, the ungrouped skills.
    const auto groupOf = [this](int s) { return s == draggedSkill && dropGroup != -2 ? dropGroup : skillGroupOfSkill[s]; };
    const auto skillsOf = [&](int g) {
        for (int i = 0; i < skillCount; ++i) {
            const int s = skillAlphaOrder[i];
            if (Listed(s) && groupOf(s) == g)
                rows.push_back({false, i});
        }
    };
    skillsOf(-1);
    for (int g = 0; g < skillGroupCount; ++g) {
        rows.push_back({true, g});
        if (groupOpen[g])
            skillsOf(g);
    }
    return rows;
}

int CSkillGump::RowCount()
{
    return static_cast<int>(Rows().size());
}

void CSkillGump::PlaceThumb()
{
    if (thumb)
        thumb->SetPosition(firstRow, RowCount());
}

// Redraws frame 0 from the current state and replaces the row buttons, so a change to rows,
// selection or drag shows only after this runs.
void CSkillGump::Paint()
{
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp || bmp->width != width || bmp->height != height)
        bmp = AllocFrame(0, width, height, "skill gump frame0");
    if (!bmp)
        return;
    // The transparent copies below leave some pixels untouched, so the previous picture must go
    // first.
    ClearWindowBitmap(bmp);
    const int top2093 = GumpArtHeight(2093), h2094 = GumpArtHeight(2094);
    DrawStretchedGumpV(FrameArt(), 2, bmp, std::max(top2093 - 1, 0), h2094);
    const Surface dest = WindowBitmapSurface(bmp);
    DrawGump(SpanCopyTransparent, 2100, 118, top2093 + 10, dest);
    DrawGump(SpanCopyTransparent, 2102, 30, height - h2094 - 56, dest);
    DrawGump(SpanCopyTransparent, 2091, 30, top2093 + 36, dest);
    DrawGump(SpanCopyTransparent, 2091, 31, height - h2094 - 70, dest);

    const int textY = RowTextBaseline();
    const std::vector<Row> rows = Rows();
    // Closing or deleting a group can leave firstRow past the end; with 5 rows, 9 becomes 4.
    firstRow = std::clamp(firstRow, 0, std::max(static_cast<int>(rows.size()) - 1, 0));
    std::vector<std::pair<Row, int>> shown;
    const uint16_t fill = MakeColor16(169, 152, 99);
    const Rect all{0, 0, width, height};
    for (size_t r = static_cast<size_t>(firstRow), top = static_cast<size_t>(list.top + 2); r < rows.size();
         ++r, top += kRowHeight) {
        const int rowTop = static_cast<int>(top);
        // Only whole rows are drawn. HitTestRow() makes the same test, and the two must agree or
        // clicks would land on rows that are not shown.
        if (rowTop + kRowHeight > list.bottom - 2)
            break;
        const Row& row = rows[r];
        shown.push_back({row, rowTop});
        if (row.header) {
            const int g = row.id;
            const char* name = skillGroupNames[g];
            // Makes the width odd, 40 becoming 41; the fill and the line after the name both build
            // on it.
            int nameW = TextWidth(6, name) | 1;
            // A closed group hides the skill dragged into it, so its header is marked instead to
            // show the target.
            const bool marked = g == selectedGroup || (draggedSkill >= 0 && g == dropGroup && !groupOpen[g]);
            if (marked) {
                // During a rename the fill spans the list, behind the input field; otherwise it
                // ends with the name.
                const int right = g == renamedGroup ? list.right - 2 : list.left + 16 + nameW;
                FillRect16(list.left + 16, rowTop, right, rowTop + kRowHeight - 2, fill, bmp);
            }
            // An empty group gets no arrow, matching ClickRow(), which does not toggle one.
            if (GroupSkillCount(g) > 0)
                DrawGump(SpanCopyTransparent, groupOpen[g] ? 2086 : 2087, list.left, rowTop - 1, dest);
            if (g != renamedGroup) {
                FontManager::DrawStringBufEllips(list.left + 16, rowTop + textY, 6, 0, name, dest,
                                                 Rect{0, 0, list.right - 2, height});
                DrawGumpArtTiledH(list.left + 20 + nameW, rowTop + 4, 2101, bmp,
                                  Rect{0, 0, list.right - 12, height});
            }
        } else {
            const int s = skillAlphaOrder[row.id];
            if (s == draggedSkill) {
                // The right edge is kept odd: a width of 352 gives 302, so 301 is used, while 345
                // gives 295 at once.
                int right = width - 50;
                if (right % 2 == 0)
                    right = width - 51;
                FillRect16(list.left + 22, rowTop, right, rowTop + kRowHeight - 2, fill, bmp);
            }
            FontManager::DrawStringBufEllips(list.left + 22, rowTop + textY, 9, 648, skillNames[s], dest,
                                             Rect{0, 0, width - 90, height});
            // Subtracting the text's width lines the numbers up on their right edge, 74 pixels
            // from the window's.
            const std::string v = TenthsText(showReal ? skillRealValues[s] : skillValues[s]);
            FontManager::DrawString(width - 74 - TextWidth(9, v.c_str()), rowTop + textY, 9, 648, v.c_str(), dest, all);
        }
    }
    // The total adds up the real values whichever kind the rows show: 500 and 255 make "75.5".
    int total = 0;
    for (int s = 0; s < kSkillTableSize; ++s)
        total += skillRealValues[s];
    const std::string t = TenthsText(total);
    FontManager::DrawString(width - 110, height - 42, 3, 101, t.c_str(), dest, all);
    RebuildRowButtons(shown);
}

// Runs at the end of each Paint(), so a pointer to a row button must not be kept across one, and a
// row button's own handler must not paint the window while it still needs itself.
void CSkillGump::RebuildRowButtons(const std::vector<std::pair<Row, int>>& shown)
{
    // A button may already have been destroyed elsewhere, so only live ones are deleted.
    for (CGump* b : rowButtons)
        if (CGumpManager::IsLive(b))
            delete b;
    rowButtons.clear();
    for (const auto& [row, top] : shown) {
        if (row.header)
            continue;
        const int s = skillAlphaOrder[row.id];
        auto* lock = new CSkillStateButton(s, skillLocks[s], showsOther);
        lock->x = list.right + 24;
        lock->y = top;
        lock->AddGump(this);
        rowButtons.push_back(lock);
        if (skillUsable[s] & 1) {
            auto* use = new CButtonGump(list.left + 8, top + 1, 0, CButtonGump::kPush, 0, UseSkillButton, 2103, 0, 0);
            use->artHover = 2104;
            // The callback receives the window, not the button, so the skill travels as the
            // button's id and UseSkillButton() reads it back from pressedButtonId.
            use->buttonId = s;
            use->passId = 1;
            use->AddGump(this);
            rowButtons.push_back(use);
        }
    }
}

void CSkillGump::Draw(const Rect& clip) { DrawMinimizable(clip); }

// Or a child, such as the resize handle below the frame.
bool CSkillGump::HitTest(int px, int py) { return HitTestMinimizableFrame(px, py); }

// Walks the rows with the same geometry as Paint(). The outputs are written only when it returns
// true.
bool CSkillGump::HitTestRow(int px, int py, Row* out, int* outTop)
{
    if (px < list.left + 2 || px >= list.right - 2 || py < list.top + 2 || py >= list.bottom - 2)
        return false;
    const std::vector<Row> rows = Rows();
    int top = list.top + 2;
    for (size_t r = static_cast<size_t>(firstRow); r < rows.size(); ++r, top += kRowHeight) {
        if (top + kRowHeight > list.bottom - 2)
            break;
        if (py < top || py >= top + kRowHeight)
            continue;
        const Row& row = rows[r];
        if (row.header) {
            // The hit area ends 52 pixels plus the name's width from the list's left edge; a press
            // further right counts as no row and can drag the window.
            if (px < list.left + 2 || px >= list.left + 2 + 50 + TextWidth(6, skillGroupNames[row.id]))
                return false;
        } else {
            const int s = skillAlphaOrder[row.id];
            char text[120];
            // This text is measured, not drawn: a value of 755 is measured as the name followed by
            // " - 75%".
            std::snprintf(text, sizeof text, "%s - %d%%", skillNames[s], skillValues[s] / 10);
            const int w = TextWidth(9, text) + ((skillUsable[s] & 2) ? 30 : 0);
            if (px < list.left + 22 || px >= list.left + 22 + w)
                return false;
        }
        *out = row;
        *outTop = top;
        return true;
    }
    return false;
}

void CSkillGump::OnLButtonDown(int px, int py)
{
    BringToFront(1);
    ListPress(this, click, nullptr, px, py);
    // The row is remembered because the click or drag it starts is resolved later, in the release,
    // a move or a tick.
    pressOnRow = !minimized && HitTestRow(px, py, &pressRow, &pressTop);
    // A header acts at its release, without waiting for a second click.
    if (pressOnRow && pressRow.header)
        click.clickState = 0;
}

void CSkillGump::StartDrag()
{
    dragging = 1;
    EndRename(true);
    selectedGroup = -1;
    // Only a skill row drags a skill; a press on a header or beside the rows drags the window.
    if (pressOnRow && !pressRow.header) {
        draggedSkill = skillAlphaOrder[pressRow.id];
        // The target starts as the skill's own group, so letting go at once moves nothing.
        dropGroup = skillGroupOfSkill[draggedSkill];
        Paint();
    } else {
        draggedSkill = -1;
    }
}

void CSkillGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    click.Moved(px - dragAnchorX, py - dragAnchorY);
    if (click.dragFlag && !dragging)
        StartDrag();
    if (!dragging)
        return;
    if (draggedSkill < 0) {
        MoveGump(px - dragAnchorX, py - dragAnchorY);
        return;
    }
    Row row;
    int top = 0;
    // Away from the rows the target falls back to the stored group, so a drop there leaves the
    // skill where it was.
    int target = skillGroupOfSkill[draggedSkill];
    if (HitTestRow(px, py, &row, &top))
        target = row.header ? row.id : skillGroupOfSkill[skillAlphaOrder[row.id]];
    if (target != dropGroup) {
        // The top row is noted before the target changes, because the move shifts the rows
        // between. If a skill at row 2 goes to an open group further down, the row that was fifth
        // becomes fourth and firstRow follows it.
        const Row first = FirstShownRow();
        dropGroup = target;
        KeepFirstRow(first);
        Paint();
    }
}

CSkillGump::Row CSkillGump::FirstShownRow() const
{
    const std::vector<Row> rows = Rows();
    if (rows.empty())
        return {};
    size_t i = std::min(static_cast<size_t>(std::max(firstRow, 0)), rows.size() - 1);
    // The dragged skill is about to move: the row after it stays on top.
    if (!rows[i].header && draggedSkill >= 0 && skillAlphaOrder[rows[i].id] == draggedSkill && i + 1 < rows.size())
        ++i;
    return rows[i];
}

// Finds the row by its kind and id, not its old index. If it is no longer listed, the index is
// only brought into range.
void CSkillGump::KeepFirstRow(const Row& first)
{
    const std::vector<Row> rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].header == first.header && rows[i].id == first.id) {
            firstRow = static_cast<int>(i);
            return;
        }
    firstRow = std::clamp(firstRow, 0, std::max(static_cast<int>(rows.size()) - 1, 0));
}

void CSkillGump::HandleMouseTick()
{
    // A first click resolves after the double-click time: held, it is a
    // drag; let go, the single click acts.
    const int state = click.clickState;
    click.Tick();
    if (state == 1 && click.clickState == 0) {
        if (!click.dragFlag) {
            ClickRow();
            return;
        }
        if (!dragging)
            StartDrag();
    }
    // A skill dragged past the list's top or bottom scrolls it a row a tick.
    if (!dragging || draggedSkill < 0)
        return;
    int px = 0, py = 0;
    MouseManager::GetCursorPos(&px, &py);
    ScreenToGumpCoords(&px, &py);
    if (py < list.top && firstRow > 0) {
        --firstRow;
    } else if (py > list.bottom && firstRow + 1 < RowCount()) {
        ++firstRow;
    } else {
        // Leaves early when nothing scrolled, which spares a full repaint on each tick of the
        // drag.
        return;
    }
    Paint();
    PlaceThumb();
}

void CSkillGump::OnLButtonUp(int, int)
{
    // Taken before ListRelease(), which is handed the tracker and may change it.
    const int state = click.clickState;
    ListRelease(this, click);
    if (dragging) {
        dragging = 0;
        const Row first = FirstShownRow();
        if (draggedSkill >= 0 && dropGroup != -2) {
            // The preview becomes the stored group only here, and is saved at once.
            skillGroupOfSkill[draggedSkill] = dropGroup;
            SaveSkillGroups();
        }
        // The drag state is cleared before KeepFirstRow(), so that Rows() works from the stored
        // groups again.
        draggedSkill = -1;
        dropGroup = -2;
        KeepFirstRow(first);
        Paint();
        PlaceThumb();
        return;
    }
    if (state == 2) {
        if (minimized)
            Restore();
    } else if (state == 0) {
        ClickRow();
    }
}

// A click off the headers drops the selection. On a header, the left end opens or closes the
// group; the name is selected by a first click and opened for renaming by another.
void CSkillGump::ClickRow()
{
    if (!pressOnRow || !pressRow.header) {
        EndRename(true);
        if (selectedGroup != -1) {
            selectedGroup = -1;
            Paint();
        }
        return;
    }
    const int g = pressRow.id;
    // The row was recorded at the press, so its group is checked against the present count.
    if (g < 0 || g >= skillGroupCount)
        return;
    if (dragAnchorX <= list.left + 20) {
        EndRename(true);
        selectedGroup = -1;
        if (GroupSkillCount(g) > 0) {
            groupOpen[g] = !groupOpen[g];
            Paint();
            PlaceThumb();
        }
        return;
    }
    // Ending an open rename also clears selectedGroup, so a click on that same header then selects
    // it and does not start a second rename.
    EndRename(true);
    if (g == selectedGroup) {
        // The window gives up the focus before the field exists, so that
        // losing it does not end the rename it starts.
        CGumpManager::KillFocusGump();
        renamedGroup = g;
        // Over the name: 8 pixels above the row's text baseline, as high as font 6 and 4 more.
        int nameHeight = 0, baseline = 0;
        FontManager::CalcInfo(6, "Aq", nullptr, &nameHeight, &baseline);
        renameField = new CInputControlGump(list.left + 13, pressTop + RowTextBaseline() - 8, nullptr,
                                            InputControlSize{list.right - list.left, nameHeight + 4},
                                            CInputControlGump::kText, 16, 6, 0, 1, 0, 0);
        renameField->AddGump(this);
        renameField->SetText(skillGroupNames[g]);
        renameField->caret = renameField->TextLength();
        renameField->Redraw();
        CGumpManager::SetFocusGump(renameField);
    } else {
        selectedGroup = g;
        // The window takes the focus so that the Delete key reaches HandleKey() for the selected
        // group.
        CGumpManager::SetFocusGump(this);
    }
    Paint();
}

void CSkillGump::OnRButtonUp(int, int)
{
    // Capture is given up first so that the mouse manager does not keep a pointer to a deleted
    // window. No member may be used after the delete.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    delete this;
}

void CSkillGump::EndRename(bool keep, bool repaint)
{
    if (!renameField)
        return;
    CInputControlGump* field = renameField;
    // Cleared before the field is deleted: if losing the field brings control back here, the test
    // above ends that call.
    renameField = nullptr;
    const int g = renamedGroup;
    renamedGroup = -1;
    // An empty field keeps the old name.
    if (keep && g >= 0 && g < skillGroupCount && field->TextLength() > 0) {
        // The slot is wiped whole because it is saved whole, and at most size - 1 bytes are
        // copied, which leaves a terminator.
        std::memset(skillGroupNames[g], 0, kSkillGroupNameSize);
        std::memcpy(skillGroupNames[g], field->text,
                    std::min<size_t>(std::strlen(field->text), kSkillGroupNameSize - 1));
    }
    if (CGumpManager::IsLive(field))
        delete field;
    selectedGroup = -1;
    if (repaint)
        Paint();
    SaveSkillGroups();
}

void CSkillGump::OnEnter()
{
    EndRename(true);
}

void CSkillGump::OnChildChanged(CGump* child)
{
    if (child == showRealToggle) {
        showReal = showRealToggle->checked;
        Paint();
    }
}

void CSkillGump::HandleKey(int key)
{
    if (key != 0xE000 + static_cast<int>(os::vk::Delete) || selectedGroup < 0)
        return;
    const int g = selectedGroup;
    // Group 0 has to stay, since the skills of deleted groups go there.
    if (g == 0) {
        CGumpManager::ShowMessageGump("Cannot delete this group.", nullptr, 0, 0, 0);
        return;
    }
    int moved = 0;
    // Groups above the deleted one move down a number. Deleting 2 sends its skills to 0 and turns
    // 3 into 2 and 4 into 3; ungrouped skills, at -1, match neither test.
    for (int s = 0; s < kSkillTableSize; ++s) {
        if (skillGroupOfSkill[s] == g) {
            skillGroupOfSkill[s] = 0;
            // Only skills the window can list count towards the message, though the whole table is
            // renumbered.
            moved += Listed(s);
        } else if (skillGroupOfSkill[s] > g) {
            --skillGroupOfSkill[s];
        }
    }
    // Names and open flags shift the same way as the numbers above, or skills would appear under
    // the wrong header.
    for (int k = g; k + 1 < skillGroupCount; ++k) {
        std::memcpy(skillGroupNames[k], skillGroupNames[k + 1], kSkillGroupNameSize);
        groupOpen[k] = groupOpen[k + 1];
    }
    // Lowered only after the copying, which needs the old count; the new count is then the index
    // of the freed slot.
    --skillGroupCount;
    std::memset(skillGroupNames[skillGroupCount], 0, kSkillGroupNameSize);
    groupOpen[skillGroupCount] = 0;
    selectedGroup = -1;
    Paint();
    PlaceThumb();
    SaveSkillGroups();
    if (moved)
        ShowSystemMessage(0, 3, "Skills moved to Miscellaneous.");
}

void CSkillGump::NewGroup()
{
    EndRename(true);
    // The name and open-flag arrays have fixed sizes, so the limit is tested before the count is
    // raised.
    if (skillGroupCount >= kSkillGroupMax) {
        CGumpManager::ShowMessageGump("Too many skill groups.", nullptr, 0, 0, 0);
        return;
    }
    const int g = skillGroupCount++;
    std::snprintf(skillGroupNames[g], kSkillGroupNameSize, "%s", "New Group");
    groupOpen[g] = 0;
    // Brings the new header to the top of the list; being the last group and closed, it is the
    // last row.
    const std::vector<Row> rows = Rows();
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].header && rows[r].id == g)
            firstRow = static_cast<int>(r);
    Paint();
    PlaceThumb();
    SaveSkillGroups();
}

void CSkillGump::OnMouseWheel(int notches)
{
    if (minimized)
        return;
    // More notches than rows scroll no further than the rows go.
    const int steps = std::min(std::abs(notches), RowCount());
    for (int i = 0; i < steps; ++i)
        notches > 0 ? ScrollUp() : ScrollDown();
}

void CSkillGump::ScrollUp()
{
    // The input field stands at a fixed place and would not move with its row, so a rename ends
    // before the list scrolls.
    EndRename(true);
    if (firstRow > 0) {
        --firstRow;
        Paint();
        PlaceThumb();
    }
}

void CSkillGump::ScrollDown()
{
    EndRename(true);
    // The last row may be scrolled up to the top of the list, but no further.
    if (firstRow + 1 < RowCount()) {
        ++firstRow;
        Paint();
        PlaceThumb();
    }
}

void CSkillGump::OnScroll(int position, int travel, CGump*)
{
    EndRename(true);
    if (travel <= 0)
        return;
    // Scales the thumb's position to rows: 50 of 200 with 40 rows gives row 10. At the very end
    // the sum gives 40, which is held to 39.
    firstRow = std::clamp(position * RowCount() / travel, 0, std::max(RowCount() - 1, 0));
    Paint();
}

// ---------------------------------------------------------------- buttons

CSkillStateButton::CSkillStateButton(int skill_, uint8_t lock, bool readOnly_)
    : CSimpleButton(kLockArts[0], kLockArts[0], kLockArts[0], nullptr, 0), skill(skill_), readOnly(readOnly_)
{
    name = "CSkillStateButton";
    // The state lives in the shared table, not in the button, so it is stored before Repaint()
    // reads it.
    if (skill >= 0 && skill < kSkillTableSize)
        skillLocks[skill] = lock;
    Repaint();
}

void CSkillStateButton::Repaint()
{
    // States above 2 are drawn as 2, and a skill out of range as 0, which keeps the index inside
    // the three states.
    const int state = skill >= 0 && skill < kSkillTableSize ? std::min<int>(skillLocks[skill], 2) : 0;
    int w = 0, h = 0;
    GetGumpSize(kLockArts[state], &w, &h);
    // Art with no size still gets a frame of 1 by 1.
    w = std::max(w, 1);
    h = std::max(h, 1);
    width = w;
    height = h;
    stride = w;
    if (WindowBitmap* bmp = AllocFrame(0, w, h, "CSkillStateButton frame0"))
        DrawGump(SpanCopyTransparent, kLockArts[state], 0, 0, WindowBitmapSurface(bmp));
}

void CSkillStateButton::OnLButtonDown(int, int)
{
    pressed = 1;
}

void CSkillStateButton::HandleMouseMove(int px, int py)
{
    CGump::HandleMouseMove(px, py);
}

void CSkillStateButton::HandleMouseMoveAway() {}

void CSkillStateButton::OnLButtonUp(int, int)
{
    pressed = 0;
    if (skill >= 0 && skill < kSkillTableSize) {
        // Steps 0, 1, 2 and back to 0. The table changes first because both the packet and
        // Repaint() read it.
        if (!readOnly)
            skillLocks[skill] = static_cast<uint8_t>((skillLocks[skill] + 1) % 3);
        PacketBuf<6> packet;
        BuildSkillLockPacket(packet, skill, skillLocks[skill]);
        CClientSock::Send(CApp::pClientSock, packet);
        Repaint();
    }
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void UseSkillButton(CGump* window)
{
    if (!window)
        return;
    // The command's text is the skill number and a zero: skill 21 sends "21 0".
    const int skill = window->pressedButtonId;
    char text[24];
    std::snprintf(text, sizeof text, "%d %d", skill, 0);
    PacketBuf<32> packet;
    BuildTextCommandPacket(packet, 36, text, -1);
    CClientSock::Send(CApp::pClientSock, packet);
    // Recorded on sending, without waiting for an answer.
    lastSkillUsed = skill;
}
