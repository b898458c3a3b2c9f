/*
 * Edits the steps of a macro as a list of rows, each with an action field and, depending on the
 * action, a text field or a second choice field. A click on a choice field opens a list box tied
 * to it. Changes travel upward through OnChildChanged: the row rebuilds its argument if the action
 * changed, the step list adds an empty row when its last one was used, and the parent window is
 * told. The y positions of the rows are their order, so scrolling and removing shift them by whole
 * steps.
 */
#include "windows/macroedit.h"

#include "world/skills.h"
#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/listbox.h"
#include "gumps/mouse.h"
#include "render/gumpart.h"
#include "windows/servicelinks.h"
#include "windows/spellbook.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kListArt = 2485;

// The index is the argument value a step stores, so the order of these names, and of the
// directions below, must not change.
constexpr const char* kWindowNames[12] = {"Configuration", "Paperdoll", "Status", "Journal",       "Skills",   "Spellbook",
                                          "Chat",          "Backpack",  "Overview", "Mail", "PartyManifest", "PartyChat"};
constexpr const char* kWalkNames[8] = {"NW (top)",       "N (topright)",    "NE (right)", "E (bottomright)",
                                       "SE (bottom)",    "S (bottomleft)",  "SW (left)",  "W (topleft)"};

// Inside CMacroKeyField the plain name kText means the input control's own constant, since class
// scope is searched first. In CMacroCmdGump it means this one.
enum Argument { kNone, kText, kWalk, kWindow, kSkill, kSpell, kHand };

// Decides which control BuildArgument makes and which entries OnChoiceFieldClicked offers. Kind 0,
// the empty row, falls to the default and takes no argument.
Argument ArgumentOf(int kind)
{
    switch (kind) {
    case 1: case 2: case 3: case 4: case 28: case 30: return kText;
    case 5: return kWalk;
    case 8: case 9: case 10: case 11: return kWindow;
    case 13: return kSkill;
    case 15: return kSpell;
    case 24: return kHand;
    default: return kNone;
    }
}

bool SkillUsable(int n)
{
    // The range is checked before the table is read; bit 0 of the entry marks a skill that can be
    // used.
    return n >= 0 && n < skillCount && (skillUsable[n] & 1);
}

std::string SpellName(int spell)
{
    const char* name = SpellNameOf(spell);
    return name ? name : "";
}

// A picker, not a text field: drawn as a choice field is, with its
// drop-down arrow (placed for the arts 2445 and 2446 these fields use).
CInputControlGump* ChoiceField(int fx, int art, int which)
{
    auto* f = new CInputControlGump(fx, 4, nullptr, art, 0, CInputControlGump::kChoice, 16, 1, 902, 0, 1, 0);
    f->topMargin = 4;
    // Holds 0 for the action field and 1 for the argument field, the same numbers
    // OnChoiceFieldClicked takes.
    f->userValue = which;
    return f;
}

void ScrollUpButton(CGump* parent)
{
    if (auto* list = static_cast<CMacroListGump*>(parent))
        list->ScrollUp();
}

void ScrollDownButton(CGump* parent)
{
    if (auto* list = static_cast<CMacroListGump*>(parent))
        list->ScrollDown();
}

} // namespace

const char* MacroWindowName(int window)
{
    return window >= 0 && window < 12 ? kWindowNames[window] : "";
}

bool MacroWindowMinimizable(int window)
{
    // Leaves out entries 8 and 9, "Overview" and "Mail".
    return window >= 0 && window < 12 && window != 8 && window != 9;
}

const char* MacroWalkChoiceName(int direction)
{
    return direction >= 0 && direction < 8 ? kWalkNames[direction] : "";
}

// ---------------------------------------------------------------- key field

CMacroKeyField::CMacroKeyField(int fx, int fy)
    : CInputControlGump(fx, fy, nullptr, 2443, 0, kText, 16, 1, 902, 1, 0, 0)
{
    leftMargin = 7;
    topMargin = 5;
}

// ---------------------------------------------------------------- step row

CMacroCmdGump::CMacroCmdGump(int rx, int ry, int kind, int argument, const char* text)
    : CGump(rx, ry, nullptr, nullptr, 1, kWidth, kHeight)
{
    name = "CMacroCmdGump";
    AllocFrame(0, kWidth, kHeight, "CMacroCmdGump pBMP");
    actionField = ChoiceField(4, 2445, 0);
    // Set before BuildArgument, which reads the action back through Kind. The defaults that call
    // fills in are then replaced by the given argument.
    actionField->number = kind;
    actionField->SetText(kind > 0 ? MacroActionNameOf(kind) : "");
    actionField->AddGump(this);
    BuildArgument();
    if (choiceField) {
        choiceField->number = argument;
        std::string shown;
        switch (ArgumentOf(kind)) {
        case kWalk: shown = MacroWalkChoiceName(argument); break;
        case kWindow: shown = MacroWindowName(argument); break;
        case kSkill:
            for (int n = std::max(argument, 0); n < skillCount; ++n)
                if (SkillUsable(n)) {
                    shown = skillNames[n];
                    break;
                }
            break;
        case kSpell: shown = SpellName(argument); break;
        case kHand: shown = argument == 1 ? "Left Hand" : argument == 2 ? "Right Hand" : ""; break;
        default: break;
        }
        choiceField->SetText(shown.c_str());
        choiceField->Redraw();
    } else if (textField) {
        textField->SetText(text ? text : "");
        textField->Redraw();
    }
    actionField->Redraw();
}

int CMacroCmdGump::Kind() const
{
    return actionField ? actionField->number : 0;
}

int CMacroCmdGump::ChoiceValue() const
{
    return choiceField ? choiceField->number : 0;
}

const char* CMacroCmdGump::ArgumentText() const
{
    // Null means that the action takes no text, as opposed to an empty text.
    return textField ? textField->text : nullptr;
}

void CMacroCmdGump::BuildArgument()
{
    // The old argument goes together with its control, so a changed action starts from a default.
    // Both pointers are cleared because at most one control is made again, and none for an action
    // without an argument.
    delete choiceField;
    delete textField;
    choiceField = textField = nullptr;
    const int ax = actionField->x + actionField->width + 4;
    const Argument a = ArgumentOf(Kind());
    if (a == kNone)
        return;
    if (a == kText) {
        textField = new CInputControlGump(ax, 4, nullptr, 2446, 0, CInputControlGump::kText, 80, 1, 902, 1, 0, 0);
        textField->leftMargin = 10;
        textField->topMargin = 4;
        textField->AddGump(this);
        textField->Redraw();
        return;
    }
    choiceField = ChoiceField(ax, 2446, 1);
    std::string shown;
    switch (a) {
    case kWalk: shown = kWalkNames[0]; break;
    case kWindow: shown = kWindowNames[0]; break;
    case kSkill:
        for (int n = 0; n < skillCount; ++n)
            if (SkillUsable(n)) {
                shown = skillNames[n];
                // The first usable skill need not be number 0, so the number is set along with the
                // name: if 0 and 1 are not usable, the field starts at 2.
                choiceField->number = n;
                break;
            }
        break;
    case kSpell: shown = SpellName(0); break;
    default: break;
    }
    choiceField->SetText(shown.c_str());
    choiceField->AddGump(this);
    choiceField->Redraw();
}

bool CMacroCmdGump::HitTest(int px, int py)
{
    // Rows scrolled out of view keep their place among the children, so they must refuse clicks
    // here.
    return visible && px >= 0 && py >= 0 && px < width && py < height;
}

void CMacroCmdGump::Draw(const Rect& clip)
{
    if (visible)
        CGump::Draw(clip);
}

void CMacroCmdGump::OnChoiceFieldClicked(int which)
{
    CInputControlGump* field = which == 0 ? actionField : choiceField;
    if (!field)
        return;
    // The field's lower left corner in its own coordinates, turned into screen coordinates, so
    // that the list opens right below the field.
    int sx = 0, sy = field->height;
    field->GumpToScreenCoords(&sx, &sy);
    std::vector<std::pair<int, std::string>> items;
    auto add = [&items](int key, const std::string& text) { items.emplace_back(key, text); };
    if (which == 0) {
        // Kind 30 is not offered here, though a row created with it still gets its text field.
        // "(NONE)" at the end is no action: picking it makes OnChildChanged remove the row.
        for (int k = 1; k < kMacroKindCount; ++k)
            if (k != 30)
                add(k, MacroActionNameOf(k));
        add(kNoneKey, "(NONE)");
    } else {
        switch (ArgumentOf(Kind())) {
        case kWalk:
            for (int d = 0; d < 8; ++d)
                add(d, kWalkNames[d]);
            break;
        case kWindow:
            // Kinds 8 and 9 offer all 12 windows, the other window actions only the 10 that can be
            // minimised.
            for (int w = 0; w < 12; ++w)
                if (Kind() == 8 || Kind() == 9 || MacroWindowMinimizable(w))
                    add(w, kWindowNames[w]);
            break;
        case kSkill:
            for (int i = 0; i < skillCount; ++i) {
                // Listed in alphabetical order, while the key stays the skill's own number.
                const int n = skillAlphaOrder[i];
                if (SkillUsable(n))
                    add(n, skillNames[n]);
            }
            break;
        case kSpell:
            for (int s = 0; s < 64; ++s) {
                const std::string n = SpellName(s);
                // The first spell without a name ends the list, even before 64.
                if (n.empty())
                    break;
                add(s, n);
            }
            break;
        case kHand:
            add(1, "Left Hand");
            add(2, "Right Hand");
            break;
        default: break;
        }
    }
    // A list longer than the screen shows the rows that fit and scrolls.
    const int fits = (CListBoxControlGump::kScrollingBottom - GumpArtHeight(kListArt) - GumpArtHeight(kListArt + 4)) /
                     CListBoxControlGump::kRowHeight;
    // Stays 0 when all the items fit. With room for 20, a list of 45 gets 20 rows; the minimum of
    // 1 covers a screen too low for a single row.
    const int rows = static_cast<int>(items.size()) > fits ? std::max(fits, 1) : 0;
    auto* list = new CListBoxControlGump(sx, sy, kListArt, 0, 0, 1, 902, rows);
    for (const auto& [key, text] : items)
        list->AddItem(key, text.c_str());
    list->inputControl = field;
    list->AddGump(nullptr);
    list->visible = 1;
    list->Redraw(-1);
    MouseManager::SetCapture(list);
    int cx = 0, cy = 0;
    MouseManager::GetCursorPos(&cx, &cy);
    list->ScreenToGumpCoords(&cx, &cy);
    // The cursor may already be over the new list, so one move is passed on at its present place
    // instead of waiting for the mouse to move.
    list->HandleMouseMoveCaptured(cx, cy);
}

void CMacroCmdGump::OnChildChanged(CGump* child)
{
    auto* list = static_cast<CMacroListGump*>(parent);
    if (child == actionField) {
        if (Kind() == kNoneKey) {
            if (list) {
                // No member may be used after this call; the list pointer is a local copy for that
                // reason. The null child in the next call skips the adding of a row and only
                // informs the window.
                list->RemoveRow(this); // deletes this row
                list->OnChildChanged(nullptr);
            }
            return;
        }
        BuildArgument();
    }
    if (list)
        list->OnChildChanged(this);
}

void CMacroCmdGump::OnLButtonDown(int, int)
{
    pressed = 1;
    CGump* window = parent ? parent->parent : nullptr;
    if (window)
        window->BringToFront(1);
}

void CMacroCmdGump::OnLButtonUp(int, int)
{
    pressed = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

// ---------------------------------------------------------------- step list

CMacroListGump::CMacroListGump(int lx, int ly, int w, int h, int, int rows)
    : CGump(lx, ly, nullptr, nullptr, 1, w, h), maximumRows(rows)
{
    name = "CMacroListGump";
    AllocFrame(0, w, h, "CMacroListGump pBMP");
    auto* up = new CButtonGump(w - 8, 4, 0, CButtonGump::kAutoRepeat, 0, ScrollUpButton, 2435, 0, 0);
    up->artHover = 2436;
    up->visible = 0;
    up->AddGump(this);
    upButton = up;
    auto* down = new CButtonGump(w - 8, h - 14, 0, CButtonGump::kAutoRepeat, 0, ScrollDownButton, 2437, 0, 0);
    down->artHover = 2438;
    down->visible = 0;
    down->AddGump(this);
    downButton = down;
}

bool CMacroListGump::HitTest(int px, int py)
{
    return px >= 0 && py >= 0 && px < width && py < height;
}

// Collects the rows afresh on each call, from top to bottom, including those scrolled out of view.
// The result is a copy, so callers can delete rows while they walk through it.
std::vector<CMacroCmdGump*> CMacroListGump::Rows() const
{
    std::vector<CMacroCmdGump*> rows;
    for (CGump* c = firstChild; c; c = c->next)
        if (c->IsMacroCmdGump())
            rows.push_back(static_cast<CMacroCmdGump*>(c));
    std::sort(rows.begin(), rows.end(), [](CGump* a, CGump* b) { return a->y < b->y; });
    return rows;
}

void CMacroListGump::AddRow(int kind, int argument, const char* text)
{
    const std::vector<CMacroCmdGump*> rows = Rows();
    // Placed one step below the lowest row, wherever scrolling has put that one.
    const int ry = rows.empty() ? kFirstRowY : rows.back()->y + kRowStep;
    auto* row = new CMacroCmdGump(10, ry, kind, argument, text);
    row->visible = !(ry < 8 || ry + kRowStep > height);
    row->AddGump(this);
    // The rows were collected before the new one was added, so one entry here means that there are
    // now two and the list can scroll.
    if (!rows.empty())
        downButton->visible = 1;
}

void CMacroListGump::RemoveRow(CMacroCmdGump* row)
{
    const std::vector<CMacroCmdGump*> rows = Rows();
    if (rows.empty())
        return;
    const bool lowest = rows.back() == row;
    // Worked out before anything is deleted. A full list whose last row has an action lacks the
    // usual empty row. With a maximum of 10, removing the third of 10 used rows leaves 9, and an
    // empty tenth is added.
    const bool fullWithAction = static_cast<int>(rows.size()) >= maximumRows && rows.back()->Kind() != 0;
    for (CMacroCmdGump* r : rows)
        if (r->y > row->y) {
            // Closes the gap: the rows below the removed one move up by one step.
            r->y -= kRowStep;
            r->visible = r->y >= 0 && r->y + kRowStep <= height;
        }
    delete row;
    if (lowest || fullWithAction)
        AddRow(0, 0, nullptr);
}

void CMacroListGump::RemoveAllRows()
{
    for (CMacroCmdGump* r : Rows())
        delete r;
    upButton->visible = downButton->visible = 0;
}

void CMacroListGump::OnChildChanged(CGump* child)
{
    if (child && child->IsMacroCmdGump()) {
        const std::vector<CMacroCmdGump*> rows = Rows();
        // Only a change in the last row adds an empty one, and only below the maximum. At the
        // maximum none is added until RemoveRow makes room.
        if (static_cast<int>(rows.size()) < maximumRows && !rows.empty() && rows.back() == child)
            AddRow(0, 0, nullptr);
    }
    if (parent)
        parent->OnChildChanged(this);
}

void CMacroListGump::ScrollUp()
{
    const std::vector<CMacroCmdGump*> rows = Rows();
    int above = 0;
    // Counts the rows hidden above the top edge. If there is just one, this step brings it back,
    // so the up arrow goes.
    for (CMacroCmdGump* r : rows)
        above += r->y < 0;
    if (above == 0)
        return;
    for (CMacroCmdGump* r : rows) {
        r->y += kRowStep;
        r->visible = r->y > 0 && r->y + kRowStep < height;
    }
    if (above == 1)
        upButton->visible = 0;
    downButton->visible = 1;
}

void CMacroListGump::ScrollDown()
{
    const std::vector<CMacroCmdGump*> rows = Rows();
    int below = 0;
    // Counts the top row in view as well, so fewer than 2 means that the last row is already at
    // the top. With 3 rows the first step finds 3, the second finds 2 and hides the down arrow,
    // and a third finds 1 and does nothing.
    for (CMacroCmdGump* r : rows)
        below += r->y > 0;
    if (below < 2)
        return;
    for (CMacroCmdGump* r : rows) {
        r->y -= kRowStep;
        r->visible = r->y > 0 && r->y + kRowStep < height;
    }
    if (below == 2)
        downButton->visible = 0;
    upButton->visible = 1;
}
