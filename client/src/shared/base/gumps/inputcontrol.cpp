/*
 * Edits and paints a single field that holds text, a number or a choice. A press takes the
 * keyboard focus and places the caret; keys then pass through FieldKeys::Handle to Insert or
 * DeleteBeforeCaret, which change the buffer, repaint and tell the parent. The caret and
 * firstShown, the first character drawn, are both indexes into the text and are clamped before use
 * because the text can change under them. A double click can also start a target pick, whose
 * answer returns through PickMobileForInputControl and the shared pendingNameControl.
 */
#include "gumps/inputcontrol.h"

#include "gumps/fieldkeys.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/codepage.h"
#include "report/report.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

CGump* pendingNameControl = nullptr;

namespace {

InputControlLinks g_links;

// Stands in while no sendNameRequest link is set, and warns only on the first call.
void SendNameRequestUnwired(uint32_t)
{
    static bool said = false;
    if (!said) {
        said = true;
        KSReport::warning("CInputControlGump: the mobile-name request is not available.\n");
    }
}

// The 8-bit character a typed key stands for, or -1.
int CharacterOf(int key)
{
    // Editing keys start at 0xE000 and are no characters. Codes below 0x100 pass unchanged, and
    // higher units go through the code page: the euro sign, 0x20AC, becomes 0x80.
    if (key < 0 || key >= 0xE000)
        return -1;
    if (key < 0x100)
        return key;
    return os::Utf16ToCp1252(static_cast<uint16_t>(key));
}

bool IsAlphanumeric(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Text drawing that leaves an empty text alone (no font is needed for it).
void Line(int x, int y, int font, int hue, const char* t, const Surface& dest, const Rect& clip)
{
    if (t && *t)
        FontManager::DrawString(x, y, font, hue, t, dest, clip);
}
void Ellipsis(int x, int y, int font, int hue, const char* t, const Surface& dest, const Rect& clip)
{
    if (t && *t)
        FontManager::DrawStringBufEllips(x, y, font, hue, t, dest, clip);
}
void Wrapped(int x, int y, int font, int hue, const char* t, int wrapWidth, const Surface& dest, const Rect& clip,
             int indent, int step, bool centre)
{
    if (t && *t)
        FontManager::DrawstringBuf(x, y, font, hue, t, wrapWidth, dest, clip, indent, step, centre);
}

} // namespace

void SetInputControlLinks(const InputControlLinks& links) { g_links = links; }

// ---- construction ----

CInputControlGump::CInputControlGump(int x_, int y_, CGump*, InputControlSize size, int mode_, int maximum_,
                                     int font_, int hue_, int editable_, int centred_, int threePiece)
    : CGump(x_, y_, nullptr, nullptr, 1, static_cast<uint16_t>(size.width), static_cast<uint16_t>(size.height))
{
    artId = 0;
    // With this set the base DrawBackground paints nothing, and the field shows the cleared bitmap
    // behind its text.
    noBackground = 1;
    threePieceBackground = threePiece;
    Init(mode_, maximum_, font_, hue_, editable_, centred_);
}

CInputControlGump::CInputControlGump(int x_, int y_, CGump*, int backgroundArt, int alternateArt_, int mode_,
                                     int maximum_, int font_, int hue_, int editable_, int centred_, int widthOr0)
    : CGump(x_, y_, nullptr, nullptr, 1, 0, 0)
{
    artId = backgroundArt;
    alternateArt = alternateArt_;
    // The size has to be known before Init, which allocates the bitmap from it.
    GetGumpSize(backgroundArt, &width, &height);
    height += 1;
    if (widthOr0) {
        width = widthOr0;
        threePieceBackground = 1;
    }
    // Rounds up to a multiple of 8: a width of 100 gives 104.
    stride = (width + 7) & ~7;
    Init(mode_, maximum_, font_, hue_, editable_, centred_);
}

CInputControlGump::CInputControlGump(CGump* parent_, int x_, int y_, int width_)
    : CInputControlGump(x_, y_, parent_, InputControlSize{width_, 20}, kText, kTextCapacity - 1, 1, 902, 1, 0, 0)
{
}

// Shared by the constructors, and run after they have set the size and art. In number mode the
// maximum is kept as given, since the buffer limit concerns typed text.
void CInputControlGump::Init(int mode_, int maximum_, int font_, int hue_, int editable_, int centred_)
{
    name = "InputControl gump";
    mode = static_cast<uint8_t>(mode_);
    // The text holds at most 183 characters whatever the caller asks.
    maximum = mode == kNumber ? maximum_ : std::clamp(maximum_, 0, kTextCapacity - 1);
    font = static_cast<uint16_t>(font_);
    hue = static_cast<uint16_t>(hue_);
    editable = editable_;
    centred = centred_;
    // A number field starts out showing "0", so the caret goes behind that one digit.
    caret = mode == kNumber ? 1 : 0;
    AllocFrame(0, std::max(width, 1), std::max(height, 1), "inpctrl frame0");
    // During construction this virtual call reaches the base versions of the drawing hooks, which
    // is why the framed class repaints in its own constructor.
    Redraw();
    redrawCount = 0;
}

CInputControlGump::~CInputControlGump()
{
    // Both globals may still point here; clearing them keeps a later pick or key from reaching a
    // deleted field.
    if (pendingNameControl == this)
        pendingNameControl = nullptr;
    if (CGumpManager::focusGump == this)
        CGumpManager::focusGump = nullptr;
    if (password) {
        // A typed password does not outlive its field.
        volatile char* p = text;
        // The volatile pointer forces the writes, which the compiler could otherwise drop because
        // the memory is about to be released.
        for (size_t i = 0; i < sizeof text; ++i)
            p[i] = 0;
    }
}

// Cuts the text at 183 characters and treats null as empty. It neither repaints nor moves the
// caret, so the caller redraws; drawing and editing clamp a caret or firstShown left beyond the
// new end.
void CInputControlGump::SetText(const char* t)
{
    std::snprintf(text, sizeof text, "%s", t ? t : "");
}

int CInputControlGump::TextLength() const { return static_cast<int>(std::strlen(text)); }

bool CInputControlGump::HasFocus() const { return CGumpManager::focusGump == this; }

// ---- drawing ----

int CInputControlGump::ChosenArt() const
{
    // The first match wins: highlight, hover, empty text, then locked or normal. An art of 0
    // counts as not set and falls through, and a locked field without text shows emptyArt if there
    // is one.
    if (highlighted && highlightArt)
        return highlightArt;
    if (hover && hoverArt)
        return hoverArt;
    if (text[0] == 0 && emptyArt)
        return emptyArt;
    return locked ? alternateArt : artId;
}

void CInputControlGump::DrawBackground(WindowBitmap* bmp)
{
    if (noBackground)
        return;
    if (threePieceBackground)
        DrawThreePieceBar({ChosenArt(), bmp});
    else
        DrawGump(SpanCopyTransparent, ChosenArt(), 0, 0, WindowBitmapSurface(bmp));
}

void CInputControlGump::Redraw()
{
    ++redrawCount;
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    DrawBackground(bmp);
    const Surface dest = WindowBitmapSurface(bmp);
    const int lm = leftMargin, tm = topMargin;
    const Rect area{lm, tm, width - lm, height - tm};
    int b = 0;
    // Measuring a fixed sample instead of the content keeps the text at the same height whatever
    // is typed.
    FontManager::CalcInfo(font, "Aq", nullptr, nullptr, &b);
    const int textHue = TextHue();
    const bool focused = HasFocus();
    const int y0 = tm + b;

    std::string shown;
    if (mode != kText && mode != kChoice)
        shown = std::to_string(number);
    else if (password)
        shown.assign(static_cast<size_t>(TextLength()), '*');
    else
        shown = text;
    // SetText may have shortened the text, so the scroll position is limited before it is used as
    // an offset.
    const int first = std::clamp(firstShown, 0, static_cast<int>(shown.size()));
    const char* from = shown.c_str() + first;
    const int wrapWidth = width - 2 * lm;
    auto drawCaret = [&](int cx, int cy) { Line(cx, cy, font, kCaretHue, "_", dest, area); };

    if (mode != kText && mode != kChoice) {
        if (focused) {
            Line(lm, y0, font, textHue, from, dest, area);
            // Counts the characters between the first one shown and the caret; their width places
            // the caret mark. With caret 5 and firstShown 2, three characters lie before it.
            const int n = std::clamp(caret - first, 0, static_cast<int>(shown.size()) - first);
            drawCaret(lm + FontManager::GetStringWidthN(font, n, from), y0 + 2);
        } else if (centred) {
            int w = 0;
            FontManager::CalcInfo(font, shown.c_str(), &w, nullptr, nullptr);
            Line((width - w) / 2, y0, font, textHue, shown.c_str(), dest, area);
        } else {
            Line(lm, y0, font, textHue, from, dest, area);
        }
    } else if (focused) {
        const int n = std::clamp(caret - first, 0, static_cast<int>(shown.size()) - first);
        if (wordWrap) {
            Wrapped(lm, y0, font, textHue, from, wrapWidth, dest, area, 0, 0, false);
            // Wrapped text needs both coordinates of the caret, so the end of the first n
            // characters is found with the same wrap width as the drawing.
            int cx = 0, cy = 0;
            FontManager::GetStringWrapEndXY(font, n, from, wrapWidth, &cx, &cy);
            drawCaret(lm + cx, y0 + 2 + cy);
        } else {
            Line(lm, y0, font, textHue, from, dest, area);
            drawCaret(lm + FontManager::GetStringWidthN(font, n, from), y0 + 2);
        }
    } else if (password) {
        // This has to come before the centred and wrapped cases: the centred one draws text
        // itself, not the asterisks in shown.
        Line(lm, y0, font, textHue, from, dest, area);
    } else if (centred) {
        int w = 0;
        FontManager::CalcInfo(font, text, &w, nullptr, nullptr);
        // The text is centred only if it fits between the margins, otherwise it is shortened with
        // an ellipsis. At width 100 and margin 3, a text 93 pixels wide is centred and one of 94
        // is shortened.
        const bool fits = locked ? w < wrapWidth : w + 2 * lm < width;
        if (fits)
            Line((width - w) / 2, y0, font, textHue, text, dest, area);
        else
            Ellipsis(lm, y0, font, textHue, text, dest, area);
        // An unlocked centred field without the focus also gets a small piece of art at its right
        // end, placed to suit the background art.
        if (!locked) {
            if (artId == 2445)
                DrawGump(SpanCopyTransparent, 2437, width - lm - 11, tm + 2, dest);
            else if (artId == 2446)
                DrawGump(SpanCopyTransparent, 2437, width - lm - 15, tm + 2, dest);
            else
                DrawGump(SpanCopyTransparent, 5009, width - lm - 9, 1, dest);
        }
    } else if (wordWrap) {
        Wrapped(lm, y0, font, textHue, from, wrapWidth, dest, area, 0, 0, false);
    } else {
        Line(lm, y0, font, textHue, from, dest, area);
    }
    // Comes last so that a derived class's additions lie on top of the text.
    DrawExtras(bmp);
}

// ---- mouse ----

bool CInputControlGump::HitTest(int px, int py) { return HitTestFrameBox(this, px, py); }

// The parent is raised and told of the click in every state, even when the field is locked. After
// that an editable field takes the focus and the caret, while a choice field that can't be edited
// passes its userValue to the parent.
void CInputControlGump::OnLButtonDown(int px, int py)
{
    if (parent) {
        parent->BringToFront(0);
        parent->OnChildClicked(this);
    }
    if (editable && !locked) {
        // A press in the field that has the focus only moves the caret: losing
        // the focus to itself would end the edit (a rename deletes the field).
        if (CGumpManager::GetFocusGump() != this) {
            CGumpManager::KillFocusGump();
            CGumpManager::SetFocusGump(this);
        }
        if (mode != kText && mode != kChoice) {
            // In a number field the caret goes behind the last digit wherever the press lands.
            caret = static_cast<int>(std::to_string(number).size());
        } else {
            // The asterisks are measured in place of the password, so the caret lands where the
            // drawn text suggests.
            std::string shown = password ? std::string(static_cast<size_t>(TextLength()), '*') : std::string(text);
            const int first = std::clamp(firstShown, 0, static_cast<int>(shown.size()));
            const char* from = shown.c_str() + first;
            // The fitting functions count from the first character shown, so firstShown is added
            // back: with 4 scrolled off and 3 fitting before the press, the caret becomes 7.
            caret = first + (wordWrap ? FontManager::FitStringInBox(font, from, width - 6, px - 1, py)
                                      : FontManager::GetFittingLength(font, from, px - 1));
            caret = std::clamp(caret, 0, TextLength());
        }
        Redraw();
    } else if (mode == kChoice && !locked && parent) {
        parent->OnChoiceFieldClicked(userValue);
    }
    click.Press();
    dragAnchorX = px;
    dragAnchorY = py;
}

void CInputControlGump::OnLButtonUp(int, int)
{
    if (click.Release()) {
        // No pick begins while a target cursor is already up, so the earlier request keeps its
        // callback. The callback receives only the picked object, so pendingNameControl has to
        // remember which field asked.
        if (mobilePick && !CApp::targetCursorUp) {
            ShowSystemMessage(0, 3, "Select a player.");
            pendingNameControl = this;
            CApp::SetTargetCursor();
            CApp::targetType = 2;
            CApp::targetCallback = PickMobileForInputControl;
        }
        if (parent)
            parent->OnChildDoubleClicked(this);
    }
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CInputControlGump::OnRButtonUp(int px, int py) { PassRButtonUpToParent(this, px, py); }

void CInputControlGump::HandleMouseMove(int px, int py)
{
    CGump::HandleMouseMove(px, py);
    // Moves arrive repeatedly while the pointer is over the field; the flag limits the repaint to
    // the first one.
    if (!hover) {
        hover = 1;
        if (HoverRedraws())
            Redraw();
    }
}

void CInputControlGump::HandleMouseMoveAway()
{
    if (hover) {
        hover = 0;
        if (HoverRedraws())
            Redraw();
    }
}

void CInputControlGump::HandleMouseTick() { click.Tick(); }

// ---- keys ----

void CInputControlGump::NotifyChanged()
{
    if (parent)
        parent->OnChildChanged(this);
}

// At or past the end it cuts the last character, elsewhere the one before the caret, and at
// position 0 it removes nothing. The repaint and the notice to the parent follow in each case.
void CInputControlGump::DeleteBeforeCaret()
{
    const int length = TextLength();
    if (length > 0) {
        if (caret >= length) {
            text[length - 1] = 0;
            caret = length - 1;
        } else if (caret > 0) {
            // The count includes the terminator. For "abcd" with caret 2, the three bytes "cd" and
            // the zero move down by one, leaving "acd" with caret 1.
            std::memmove(text + caret - 1, text + caret, static_cast<size_t>(length - caret + 1));
            --caret;
        }
        // Scrolls back 8 characters at a time, so some text before the caret comes into view:
        // firstShown 10 with caret 9 becomes 2.
        if (caret < firstShown)
            firstShown = std::max(firstShown - 8, 0);
    }
    Redraw();
    NotifyChanged();
}

// Adds one character at the caret if the font has it, the field's filters allow it and there is
// room; a refused character leaves the text as it was.
void CInputControlGump::Insert(int ch)
{
    if (!FontManager::HasGlyph(font, ch))
        return;
    if (alphanumericOnly && !IsAlphanumeric(ch))
        return;
    // Name fields also accept separators and digits, even where IsInvalidNameChar rejects them.
    if (nameCharactersOnly && CApp::IsInvalidNameChar(ch) && !CApp::IsNameSeparator(ch) && !(ch >= '0' && ch <= '9'))
        return;
    const int length = TextLength();
    if (length >= maximum)
        return;
    caret = std::clamp(caret, 0, length);
    // Opens a gap of one byte and moves the terminator too. Init caps the maximum of a text field
    // at 183, so a length below it leaves room in the 184-byte buffer.
    std::memmove(text + caret + 1, text + caret, static_cast<size_t>(length - caret + 1));
    text[caret] = static_cast<char>(ch);
    ++caret;
    ScrollToCaret();
    if (fixedWidth || wordWrap) {
        // The fit is tested after inserting, with the caret mark added, so that the caret still
        // has room behind the last character. Wrapped fields are limited by height, fixed-width
        // ones by width.
        const std::string withCaret = std::string(text) + "_";
        int w = 0, h = 0;
        bool refused;
        if (wordWrap) {
            FontManager::CalcInfoWrap(font, withCaret.c_str(), width - 6, &w, &h, nullptr, 0);
            refused = h >= height;
        } else {
            FontManager::CalcInfo(font, withCaret.c_str(), &w, nullptr, nullptr);
            refused = w >= width - 6;
        }
        if (refused) {
            // Key 8, backspace, takes the new character out again through the normal delete path,
            // which also repaints and notifies; hence the early return.
            HandleKey(8);
            return;
        }
    }
    Redraw();
    NotifyChanged();
}

void CInputControlGump::HandleKey(int key)
{
    FieldKeys::Handle(
        *this, key, mode != kText && mode != kChoice, TextLength(),
        [this](int k) {
            if (k == FieldKeys::kDelete) {
                // Delete is done as a step to the right followed by a backspace: in "abcd" with
                // caret 1 the caret goes to 2, "b" is removed and the caret returns to 1. At the
                // end there is nothing to delete.
                if (caret >= TextLength())
                    return;
                ++caret;
            }
            DeleteBeforeCaret();
        },
        [this](int k) {
            const int ch = CharacterOf(k);
            // Drops control codes as well as the -1 that CharacterOf gives for keys that are no
            // character.
            if (ch >= 32)
                Insert(ch);
        });
}

// Scrolls forward only; going back is handled where text is deleted. Fixed-width fields never
// scroll, because Insert refuses what doesn't fit.
void CInputControlGump::ScrollToCaret()
{
    if (fixedWidth)
        return;
    const int length = TextLength();
    firstShown = std::clamp(firstShown, 0, length);
    const int n = FontManager::GetFittingLength(font, text + firstShown, width - 12);
    if (caret <= firstShown + n)
        return;
    // d is the width of the text between the visible part and the caret, and characters leave on
    // the left until that much is freed. If d is 8 and the first characters are 5 wide each, two
    // go: 8, 3, -2. The loop stops early enough to keep the last character shown.
    int d = FontManager::GetStringWidthN(font, caret - (firstShown + n), text + firstShown + n);
    while (d > 0 && firstShown < length - 1) {
        d -= FontManager::GetCharWidth(font, static_cast<unsigned char>(text[firstShown]));
        ++firstShown;
    }
}

// ---- framed ----

CFramedInputControlGump::CFramedInputControlGump(int x_, int y_, CGump* p, InputControlSize size, int mode_,
                                                 int maximum_, int font_, int hue_, int editable_, int centred_,
                                                 int threePiece)
    : CInputControlGump(x_, y_, p, size, mode_, maximum_, font_, hue_, editable_, centred_, threePiece)
{
    Redraw(); // with the frame now that the framed parts exist
    redrawCount = 0;
}

// Unlike the base version this ignores noBackground, which the constructor with an explicit size
// sets, so the frame is painted regardless.
void CFramedInputControlGump::DrawBackground(WindowBitmap* bmp) { DrawNinePieceFrame(3000, bmp, 0); }

// The highlight is tested last and so wins over hover; a hue of 0 means not set. focusHue follows
// the highlighted flag, not the keyboard focus.
int CFramedInputControlGump::TextHue() const
{
    int h = hue;
    if (hover && hoverHue)
        h = hoverHue;
    if (highlighted && focusHue)
        h = focusHue;
    return h;
}

void CFramedInputControlGump::DrawExtras(WindowBitmap* bmp)
{
    // Negative means no icon, which leaves art 0 usable. The icon ends 3 pixels from the right
    // edge: 16 wide in a field of 100, it starts at 81.
    if (iconArt < 0)
        return;
    int w = 0, h = 0;
    GetGumpSize(iconArt, &w, &h);
    DrawGump(SpanCopyTransparent, iconArt, width - w - 3, 2, WindowBitmapSurface(bmp));
}

// ---- mobile pick ----

void PickMobileForInputControl(CObj* picked)
{
    CGump* pending = pendingNameControl;
    // The field may have been closed while the cursor was up, so it is checked with IsLive before
    // any call on it, and its type before the cast.
    if (picked && picked->IsMobile() && pending && CGumpManager::IsLive(pending) && pending->IsInputControlGump()) {
        auto* control = static_cast<CInputControlGump*>(pending);
        // The serial goes into number while the text shows only a placeholder, so the parent reads
        // the picked mobile from number. pendingNameControl stays set, still marking the field the
        // name is meant for.
        control->number = static_cast<int>(static_cast<CDynamicObj*>(picked)->serial);
        control->SetText("(mobile)");
        control->Redraw();
        if (control->parent)
            control->parent->OnChildChanged(control);
        (g_links.sendNameRequest ? g_links.sendNameRequest : SendNameRequestUnwired)(
            static_cast<uint32_t>(control->number));
    } else {
        // Also reached when nothing was picked or the waiting field is gone.
        ShowSystemMessage(0, 3, "Not a mobile.");
    }
    CApp::ClearTargetCursor();
    CApp::targetKind = 0;
}
