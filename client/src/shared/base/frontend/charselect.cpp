/*
 * Runs the character list and the prompts opened from it: playing, entering a password, creating
 * and deleting. CGumpManager::loginGump holds the list, and button handlers look it up again
 * through Selection() because it may have gone since the button was made. Filled rows are packed
 * from the top, and slotNumbers maps each row to its server slot, so row and slot can differ.
 * Prompts hide the list instead of deleting it, and cancelling one reveals it again. Leaving
 * deletes the list, lets the connection go and opens the main menu.
 */
#include "frontend/charselect.h"

#include "frontend/frontendlinks.h"
#include "frontend/mainmenu.h"
#include "frontend/professiongump.h"
#include "gumps/button.h"
#include "gumps/controlbase.h"
#include "gumps/fieldkeys.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "gumps/msgbox.h"
#include "frontend/charchoices.h"
#include "wire/clientsock.h"
#include "wire/closing.h"
#include "core/config.h"
#include "core/configfiles.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"
#include "frontend/waitingbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// How long the selection waits for the server's answer to a deletion.
constexpr uint32_t kDeleteAnswerMs = 20000;

// Returns null when no list exists or the stored gump is no longer live, so callers must test the
// result. The cast relies on loginGump holding nothing but a CLoginGump.
CLoginGump* Selection()
{
    CGump* g = CGumpManager::loginGump;
    return g && CGumpManager::IsLive(g) ? static_cast<CLoginGump*>(g) : nullptr;
}

// A front-end message box owned by the screen (shown again when it closes).
void Message(const char* text, CGump* owner)
{
    // The old waiting box has to go first, because waitingGump is overwritten below and would no
    // longer lead to it.
    CloseWaitingBox();
    if (owner)
        owner->visible = 0;
    CGumpManager::waitingGump = CGumpManager::ShowMessageGump(text, owner, 1, 0, 0);
}

// The selected character plays: name, slot, hues, the remembered choice,
// and the play request.
void Play(CLoginGump* selection, const char* password)
{
    const int slot = selection->SelectedSlot();
    // An entry holds at most kNameLength characters (AddCharacter cuts the name).
    char name[CLoginGump::kNameLength + 1];
    std::snprintf(name, sizeof name, "%.*s", CLoginGump::kNameLength, selection->SelectedName());
    std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", name);
    CApp::defaultChar = slot;
    char index[16];
    std::snprintf(index, sizeof index, "%d", selection->selected);
    for (auto save : {saveConfigDirective, saveGlobalConfigDirective}) {
        save(ConfigDirectiveId::PlayerName, name);
        save(ConfigDirectiveId::DefaultChar, index);
    }
    // A row cleared by RemoveCharacter has slot -1, which would read before the start of the hue
    // arrays.
    if (slot >= 0 && slot < CLoginGump::kEntries) {
        CApp::speechHue = CApp::charSpeechHues[slot];
        CApp::emoteHue = CApp::charEmoteHues[slot];
    }
    selection->visible = 0;
    frontend::PlayCharacter(name, password, slot);
}

} // namespace

// ---- CLoginGump ----

CLoginGump::CLoginGump() : CGump(0, 0, nullptr, nullptr, 1, 640, 480)
{
    name = "Login gump";
    artId = 1100;
    tooltipNumber = -1;
    int w = 0, h = 0;
    // The size of art 2600 shifts the title, rows and buttons to match the border that Draw paints
    // from the same art.
    GetGumpSize(2600, &w, &h);
    AllocFrame(0, 640, 480, "Login frame0 pBMP");

    auto* title = new CInputControlGump(w + 220, h + 60, nullptr, InputControlSize{320, 30}, CInputControlGump::kText,
                                        63, 2, 847, 0, 0, 0);
    title->SetText("Character Selection");
    title->Redraw();
    title->AddGump(this);
    // Rows are 40 apart and 30 high: row 2 covers y 230 to 260 and row 3 starts at 270.
    for (int i = 0; i < kEntries; ++i) {
        auto* e = new CFramedInputControlGump(w + 180, 150 + 40 * i, nullptr, InputControlSize{280, 30},
                                              CInputControlGump::kText, kNameLength, 5, 902, 0, 1, 0);
        e->locked = 1;
        e->hoverHue = 696;
        e->focusHue = 35;
        e->tooltipNumber = 100023;
        e->leftMargin = i == 3 ? 11 : 22;
        e->Redraw();
        e->AddGump(this);
        entries[i] = e;
    }
    newButton = AddPushButton(this, w + 180, 350, 5533, 5535, 5534, 100025, OnNewCharacter);
    deleteButton = AddPushButton(this, w + 398, 350, 5530, 5532, 5531, 100024, OnDeleteCharacter);
    playButton = AddPushButton(this, 610, 445, 5540, 5542, 5541, 100027, OnPlayCharacter);
    backButton = AddPushButton(this, 586, 445, 5537, 5539, 5538, 100026, ReconnectToLoginServer);
    AddMainMenuButtons(this);

    // Clamping keeps entries[selected] in bounds whatever was remembered: -1 becomes row 0. The
    // highlight is set directly because Select() ignores the row that is already selected.
    selected = std::clamp(CApp::defaultChar, 0, kEntries - 1);
    entries[selected]->highlighted = 1;
    entries[selected]->Redraw();
}

CLoginGump::~CLoginGump()
{
    // Only its own pointer is cleared, so deleting an older screen cannot drop a newer one from
    // loginGump.
    if (CGumpManager::loginGump == this)
        CGumpManager::loginGump = nullptr;
}

// Sets text, tooltip and slot together so that a row never shows one character and plays another.
// The text must not be null, since its first character picks the tooltip. The count is left to the
// callers.
void CLoginGump::SetEntry(int i, const char* text, int slot)
{
    entries[i]->SetText(text);
    entries[i]->tooltipNumber = text[0] ? 100022 : 100023;
    slotNumbers[i] = slot;
    entries[i]->Redraw();
}

// Fills the next free row, so empty slots leave no gaps: names in slots 0 and 2 land in rows 0 and
// 1, with slotNumbers 0 and 2. Null or empty names and names beyond the last row are ignored.
void CLoginGump::AddCharacter(const char* characterName, const char*, int slot)
{
    if (!characterName || !characterName[0] || count >= kEntries)
        return;
    char clean[kNameLength + 1];
    // A name that is refused, or has nothing left after the copy, takes no row; count stays as it
    // was and the next name goes there.
    if (!CopyCleanName(characterName, kNameLength, kNameLength - 1, clean, sizeof clean) || !clean[0]) {
        KSReport::error("CLoginGump::AddCharacter: the name of slot %d holds a control character; not shown.\n",
                        slot);
        return;
    }
    SetEntry(count, clean, slot);
    if (CGumpManager::focusGump == entries[count])
        entries[count]->HandleKey(0xE023);
    ++count;
}

// Finds the row by slot and moves the rows below it up, keeping rows 0 to count - 1 filled. With
// slots 0, 1 and 2 listed, removing slot 1 puts slot 2 in row 1 and clears row 2. A slot that is
// not listed changes nothing. The selected index does not move, so it may end on an empty row,
// which is why the button handlers check the name.
void CLoginGump::RemoveCharacter(int slot)
{
    int i = 0;
    while (i < count && slotNumbers[i] != slot)
        ++i;
    if (i >= count)
        return;
    for (; i < count - 1; ++i) {
        // The string gives SetEntry its own terminated copy, independent of the row it came from.
        const std::string below(entries[i + 1]->Text());
        SetEntry(i, below.c_str(), slotNumbers[i + 1]);
    }
    SetEntry(count - 1, "", -1);
    --count;
}

// Hands out the row's own text, not a copy, so the pointer should not be kept once the row may
// change.
const char* CLoginGump::SelectedName() const { return entries[selected]->text; }

// This is the server's slot, not the row index, and is -1 for a row that RemoveCharacter cleared.
int CLoginGump::SelectedSlot() const { return slotNumbers[selected]; }

void CLoginGump::Draw(const Rect& clip)
{
    // The border is painted once into the frame's bitmap. The flag is set only when a bitmap
    // exists, so until then each Draw tries again.
    if (!framePainted && frames && frames[0].pBMP) {
        framePainted = true;
        int w = 0, h = 0;
        GetGumpSize(2600, &w, &h);
        // Between the borders this leaves a width of 320, the width of the title; the 280 wide
        // rows start 20 inside it.
        DrawNinePieceFrameRect({160, 70, 2 * w + 320, 2 * h + 255, 2600, frames[0].pBMP, 0});
    }
    CGump::Draw(clip);
}

bool CLoginGump::HitTest(int px, int py) { return px >= 0 && py >= 0 && px < width && py < height; }

void CLoginGump::OnLButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CLoginGump::OnRButtonUp(int x_, int y_) { OnLButtonUp(x_, y_); }

void CLoginGump::HandleMouseMove(int, int)
{
    for (CFramedInputControlGump* e : entries)
        e->Redraw();
    MouseManager::SetCursorKind(17);
}

// Indexes outside the rows are ignored, so HandleKey may pass -1 when Up is pressed on row 0. The
// old row must lose its highlight before selected changes, as that index is the only record of it.
void CLoginGump::Select(int index)
{
    if (index == selected || index < 0 || index >= kEntries)
        return;
    entries[selected]->highlighted = 0;
    entries[selected]->Redraw();
    selected = index;
    entries[selected]->highlighted = 1;
    entries[selected]->Redraw();
}

// A child that is not a row leaves the selection alone. A hidden screen does not take the focus,
// which a prompt opened over it may hold.
void CLoginGump::OnChildClicked(CGump* child)
{
    for (int i = 0; i < kEntries; ++i)
        if (entries[i] == child)
            Select(i);
    // The press raised the screen, which took the keys from it: Enter and
    // Esc are the screen's again.
    if (visible)
        CGumpManager::SetFocusGump(this);
}

// After the single click's work, a child that is not the selected row, such as a button, stops
// here. A named row plays and an empty one starts a new character.
void CLoginGump::OnChildDoubleClicked(CGump* child)
{
    OnChildClicked(child);
    if (entries[selected] != child)
        return;
    if (SelectedName()[0])
        OnPlayCharacter(this);
    else
        OnNewCharacter(this);
}

// The arrow keys land only on filled rows. With two characters and row 4 selected, Up gives min(3,
// 1), the last character; Down stops at row count - 1.
void CLoginGump::HandleKey(int key)
{
    if (key == 13)
        OnEnter();
    else if (key == 27)
        OnEscape();
    else if (key == FieldKeys::kUp && count > 0)
        Select(std::min(selected - 1, count - 1)); // from an empty entry to the last character
    else if (key == FieldKeys::kDown && selected + 1 < count)
        Select(selected + 1);
}

void CLoginGump::OnEnter() { OnPlayCharacter(this); }

// This deletes the screen, so neither this method nor HandleKey may touch a member afterwards.
void CLoginGump::OnEscape() { LeaveCharacterSelection(this); }

namespace {
// Offers each slot in order and lets AddCharacter skip the empty ones; k travels along as the slot
// number.
void FillEntries(CLoginGump* g)
{
    for (int k = 0; k < CLoginGump::kEntries; ++k)
        g->AddCharacter(CApp::characterNames[k], CApp::characterPasswords[k], k);
}
} // namespace

void ShowCharacterSelection()
{
    CloseCharacterSelection();
    auto* g = new CLoginGump();
    FillEntries(g);
    CGumpManager::loginGump = g;
    g->AddGump(nullptr);
    CGumpManager::KillFocusGump();
    CGumpManager::SetFocusGump(g);
}

// Reuses a live screen, which keeps the selected row. RemoveCharacter works by slot and skips
// those not listed, so after the loop the list is empty and can be filled from row 0.
void RefillCharacterSelection()
{
    CLoginGump* g = Selection();
    if (!g) {
        ShowCharacterSelection();
        return;
    }
    for (int k = 0; k < CLoginGump::kEntries; ++k)
        g->RemoveCharacter(k);
    FillEntries(g);
    RevealCharacterSelection();
}

void RevealCharacterSelection()
{
    CLoginGump* g = Selection();
    if (!g)
        return;
    g->visible = 1;
    CGumpManager::KillFocusGump();
    CGumpManager::SetFocusGump(g);
}

void CloseCharacterSelection()
{
    if (CLoginGump* g = Selection())
        delete g;
    // The destructor already clears the pointer of a deleted screen; this also covers a pointer to
    // a gump that is no longer live.
    CGumpManager::loginGump = nullptr;
}

// ---- the selection's buttons ----

void OnPlayCharacter(CGump*)
{
    CLoginGump* selection = Selection();
    if (!selection)
        return;
    if (!selection->SelectedName()[0]) {
        Message("No character to login with.", selection);
        return;
    }
    const int slot = selection->SelectedSlot();
    // The stored password decides only whether to ask; Play receives what is typed in the prompt,
    // or an empty string when there is no prompt.
    if (slot >= 0 && slot < CLoginGump::kEntries && CApp::characterPasswords[slot][0]) {
        auto* prompt = new CPlayCharGump(selection->SelectedName());
        prompt->AddGump(nullptr);
        selection->visible = 0;
        return;
    }
    Play(selection, "");
}

void OnPlayWithPassword(CGump* prompt)
{
    CLoginGump* selection = Selection();
    if (!prompt || !CGumpManager::IsLive(prompt))
        return;
    auto* p = static_cast<CPlayCharGump*>(prompt);
    // The typed text is only a view into the field, so it is copied before the prompt is deleted.
    // The copy is cut to leave room for the terminating zero.
    const std::string_view typed = p->passwordField ? p->passwordField->Text() : std::string_view();
    const size_t n = std::min(typed.size(), sizeof CApp::playerPassword - 1);
    std::memcpy(CApp::playerPassword, typed.data(), n);
    CApp::playerPassword[n] = 0;
    delete prompt;
    if (!selection)
        return;
    if (!selection->SelectedName()[0]) {
        Message("No character to login with.", selection);
        return;
    }
    Play(selection, CApp::playerPassword);
}

void OnNewCharacter(CGump*)
{
    CLoginGump* selection = Selection();
    // With no owner passed, Message leaves the list visible.
    if (selection && selection->count >= CLoginGump::kEntries) {
        Message("You already have 5 characters.", nullptr);
        return;
    }
    if (selection)
        selection->visible = 0;
    OpenProfessionScreen();
}

void OnDeleteCharacter(CGump*)
{
    CLoginGump* selection = Selection();
    if (!selection)
        return;
    if (!selection->SelectedName()[0]) {
        Message("No character to delete.", selection);
        return;
    }
    selection->visible = 0;
    auto* dialog = new DeleteChar(selection->SelectedName());
    dialog->AddGump(nullptr);
}

// Sends the request but removes no row; the waiting box stays up for the server's answer. The
// selection is checked again because the list may have changed while the dialog was open.
void DeleteSelectedCharacter(CGump* dialog)
{
    CLoginGump* selection = Selection();
    if (!selection || !selection->SelectedName()[0]) {
        if (dialog && CGumpManager::IsLive(dialog))
            delete dialog;
        Message("No character to delete.", nullptr);
        return;
    }
    CloseWaitingBox();
    if (dialog && CGumpManager::IsLive(dialog))
        delete dialog;
    if (!frontend::DeleteCharacter(selection->SelectedSlot())) {
        Message("No character to delete.", nullptr);
        return;
    }
    auto* box = new CWaitingGump(-1, -1, "Deleting character... ", selection, 0, 0, kBoxPlain, 0);
    // Without its button the box cannot be clicked away while the deletion is pending, so the
    // timeout below matters.
    if (CButtonGump* b = box->Button())
        b->visible = 0;
    // A server that never answers must not keep the player waiting.
    box->SetTimeout(kDeleteAnswerMs, "The server did not answer; the character may not be deleted.");
    box->AddGump(nullptr);
    CGumpManager::waitingGump = box;
    selection->visible = 0;
}

// The prompt goes first, so that the list takes the focus last. A prompt that calls this on itself
// must not use its members afterwards.
void CancelFrontEndPrompt(CGump* prompt)
{
    if (prompt && CGumpManager::IsLive(prompt))
        delete prompt;
    RevealCharacterSelection();
}

void LeaveCharacterSelection(CGump* gump)
{
    SaveConfigNow(); // leaving the world: the settings files are written now
    if (gump && CGumpManager::IsLive(gump))
        delete gump;
    if (CClientSock* c = CApp::pClientSock) {
        // Let go with its farewell, which the main loop's poll sends; the
        // next login makes a fresh connection.
        ClosingConnections::LetGo({c});
        CApp::pClientSock = new CClientSock();
    }
    // Needed when the gump passed in was null or not the list, since then no destructor has
    // cleared the pointer.
    CGumpManager::loginGump = nullptr;
    characterSelection().open = false;
    OpenMainMenu();
    CApp::connectPending = 0;
    SetMainWindowTitle("");
}

// ---- the prompts ----

CFrontEndPrompt::CFrontEndPrompt(int x_, int y_, int w, int h) : CGump(x_, y_, nullptr, nullptr, 1, w, h)
{
    tooltipNumber = -1;
}

// Remembers where the prompt was grabbed and captures the mouse, so the drag goes on when the
// pointer slips off it.
void CFrontEndPrompt::OnLButtonDown(int px, int py)
{
    dragging = 1;
    dragAnchorX = px;
    dragAnchorY = py;
    MouseManager::SetCapture(this);
}

void CFrontEndPrompt::HandleMouseMoveCaptured(int px, int py)
{
    // The distance from the grab point is the move: grabbed at (40, 20) and now at (45, 18), it
    // asks for (5, -2).
    if (dragging)
        MoveGump(px - dragAnchorX, py - dragAnchorY, 1, nullptr, 1);
}

void CFrontEndPrompt::OnLButtonUp(int, int)
{
    dragging = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CFrontEndPrompt::OnRButtonUp(int, int)
{
    // Capture must be released before the cancel, which deletes this prompt and would leave the
    // mouse manager with a dead pointer.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    CancelFrontEndPrompt(this);
}

void CFrontEndPrompt::OnEscape() { CancelFrontEndPrompt(this); }

// Enter runs the derived prompt's own OnEnter. Either branch may delete the prompt, so nothing may
// follow them.
void CFrontEndPrompt::HandleKey(int key)
{
    if (key == 13)
        OnEnter();
    else if (key == 27)
        OnEscape();
}

// The prompt takes its size from art 1140, with a minimum of 1 in case the art has no size. If no
// frame can be allocated, the texts are skipped but the field and buttons are still made.
CPlayCharGump::CPlayCharGump(const char* characterName)
    : CFrontEndPrompt(121, 102, std::max(GumpArtWidth(1140), 1), std::max(GumpArtHeight(1140), 1))
{
    name = "PlayChar gump";
    artId = 1140;
    if (WindowBitmap* bmp = AllocFrame(0, width, height, "PlayChar frame0 pBMP")) {
        const Surface dest = WindowBitmapSurface(bmp);
        DrawGump(SpanCopyTransparent, 1140, 0, 0, dest);
        const Rect all{0, 0, width, height};
        FontManager::DrawString(60, 125, 2, 902, "Password", dest, all);
        char question[96];
        std::snprintf(question, sizeof question, "Play as %s?", characterName ? characterName : "");
        FontManager::DrawstringBuf(60, 50, 2, 902, question, std::max(width - 120, 1), dest, all, 0, 0, false);
    }
    passwordField = new CInputControlGump(60, 130, nullptr, 1141, 1141, CInputControlGump::kText, 30, 1, 902, 1, 0, 0);
    passwordField->password = 1;
    passwordField->hoverArt = 1142;
    passwordField->highlightArt = 1143;
    passwordField->leftMargin = 12;
    passwordField->topMargin = 5;
    passwordField->highlighted = 1;
    passwordField->AddGump(this);
    AddPushButton(this, 117, 190, 1147, 1148, 1149, -1, OnPlayWithPassword);
    AddPushButton(this, 204, 190, 1144, 1145, 1146, -1, CancelFrontEndPrompt);
    CGumpManager::KillFocusGump();
    CGumpManager::SetFocusGump(passwordField);
    passwordField->Redraw();
}

CPlayCharGump::~CPlayCharGump() = default;

bool CPlayCharGump::HitTest(int px, int py) { return HitTestFrameBox(this, px, py); }

void CPlayCharGump::OnEnter() { OnPlayWithPassword(this); }

// The base gets zeros because the size depends on art measured in the body; width, height and
// stride must be set before AllocFrame. With 20 by 20 border art the dialog is 308 by 164.
DeleteChar::DeleteChar(const char* characterName) : CFrontEndPrompt(0, 0, 0, 0)
{
    name = "DeleteChar gump";
    artId = 2600;
    int w = 0, h = 0;
    GetGumpSize(2600, &w, &h);
    int w1 = 0, h1 = 0;
    GetGumpSize(1150, &w1, &h1);
    width = 2 * w + 268;
    height = 2 * h + 124;
    stride = width;
    // Centres the dialog: a half width of 400 and a dialog width of 308 give x = 246.
    x = restoreX = GraphicManager::getGameplayWindowHalfWidth() - width / 2;
    y = restoreY = GraphicManager::getGameplayWindowHalfHeight() - height / 2;
    if (WindowBitmap* bmp = AllocFrame(0, width, height, "DeleteChar frame0 pBMP")) {
        DrawNinePieceFrame(2600, bmp, 0);
        char question[96];
        std::snprintf(question, sizeof question, "Permanently delete %s?", characterName ? characterName : "");
        FontManager::DrawstringBuf(60, 50, 2, 902, question, std::max(width - 120, 1), WindowBitmapSurface(bmp),
                                   Rect{w, h, w + 268, h + 124}, 0, 0, false);
    }
    // Two buttons with a gap of two button widths span 4 * w1, and m centres them. For width 308
    // and w1 50, m is 54: the buttons start at 54 and 204, and the second ends 54 from the right
    // edge.
    const int m = (width - 4 * w1) / 2;
    AddPushButton(this, m, height - 2 * h1, 1153, 1155, 1154, -1, DeleteSelectedCharacter);
    AddPushButton(this, m + 3 * w1, height - 2 * h1, 1150, 1152, 1151, -1, CancelFrontEndPrompt);
    // The dialog itself takes the focus, so Enter confirms the deletion and Esc cancels it through
    // HandleKey.
    CGumpManager::KillFocusGump();
    CGumpManager::SetFocusGump(this);
}

void DeleteChar::OnEnter() { DeleteSelectedCharacter(this); }
