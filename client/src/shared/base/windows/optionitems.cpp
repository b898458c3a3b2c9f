/*
 * Holds the editable rows of the options window, from loading a setting to writing it back. Items
 * with a value read it from the saved table when constructed, change it in OnClick or
 * ResetToDefault, and store it in Apply, so a value that is never applied leaves the table alone.
 * GetHeight, Draw and OnClick must agree on one layout, which is the wrapped label height plus a
 * fixed part for the controls. Clicks ask the owner to redraw, while resets only mark it as
 * changed. A colour item gets its answer later, through a picker and two static pointers of
 * OptionsGump.
 */
#include "windows/optionitems.h"

#include "gumps/huegump.h"
#include "core/options.h"
#include "report/report.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "unicode/unitext.h"
#include "windows/options.h"
#include "core/app.h"

#include <algorithm>

namespace {

// The right and bottom edges are outside: art 20 pixels wide at ax 70 covers x 70 to 89. Art with
// a size of 0 is never hit.
bool InsideArt(int art, int ax, int ay, int x, int y)
{
    int w = 0, h = 0;
    GetGumpSize(art, &w, &h);
    return x >= ax && x < ax + w && y >= ay && y < ay + h;
}

// Only A to Z are folded, by the fixed ASCII distance of 32. Accented letters stay as they are and
// so must match exactly.
char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// Going through unsigned char keeps bytes above 127 in the range 128 to 255; a signed char would
// be sign-extended to a large code unit.
std::u16string Widen(const std::string& s)
{
    std::u16string out;
    for (unsigned char c : s)
        out.push_back(c);
    return out;
}

// Turns a y position into a row index for rows 25 pixels high below a label of height h. With top
// 100, h 20 and y 171 the offset is 51 and the row is 2. A press on the label gives row 0, and one
// below the rows gives last.
int RowChoice(int y, int top, int h, int last)
{
    const int offset = y - top - h;
    if (offset < 0)
        return 0;
    return std::min(offset / 25, last);
}

// The text is placed by the width of art 208 even when 209 is drawn, so it does not shift when the
// row is chosen. It uses whichever font is selected at the time, which UnifontOptionItem::Draw
// relies on for its samples.
void DrawChoiceRow(WindowBitmap* bmp, int y, bool chosen, const char16_t* text, const Rect& clip)
{
    const Surface dest = WindowBitmapSurface(bmp);
    DrawGumpClipped(SpanCopyTransparent, chosen ? 209 : 208, clip, 70, y, dest);
    if (UnicodeFontsLoaded())
        UnicodeDrawLine(dest, text, GumpArtWidth(208) + 76, y, optionsTextColor, clip);
}

} // namespace

// The old settings are captured by the member initializers, before the body changes anything.
// Styles can therefore nest, each one restoring what it found. The font is touched only if the
// fonts were loaded at this point, and the destructor goes by the same flag.
OptionsTextStyle::OptionsTextStyle()
    : loaded(UnicodeFontsLoaded()), font(loaded ? UnicodeGetFont() : 0), spaceWidth(UnicodeGetSpaceWidth()),
      compact(UnicodeGetCompactSpacing())
{
    if (loaded)
        UnicodeSetFont(0);
    UnicodeSetSpaceWidth(kSpaceWidth);
    UnicodeSetCompactSpacing(0);
}

OptionsTextStyle::~OptionsTextStyle()
{
    if (loaded)
        UnicodeSetFont(font);
    UnicodeSetSpaceWidth(spaceWidth);
    UnicodeSetCompactSpacing(compact);
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

OptionItem::OptionItem(int tab_, std::u16string label_, std::u16string key_, OptionsGump* owner_)
    : tab(tab_), label(std::move(label_)), key(std::move(key_)), owner(owner_)
{
}

// Sets the text style itself, because OnClick also needs the height when no caller holds a style.
// Without fonts or label text the height is 0, and the controls move up to the row's top.
int OptionItem::LabelHeight(int wrap) const
{
    if (!UnicodeFontsLoaded() || label.empty())
        return 0;
    OptionsTextStyle style;
    int w = 0, h = 0, third = 0;
    UnicodeCalcInfoWrapped(label.c_str(), wrap, &w, &h, &third);
    return h;
}

// Sets no style of its own, unlike LabelHeight: the caller must hold an OptionsTextStyle, as
// RedrawPage does while it draws the items. Otherwise the text would not match the measured
// height.
void OptionItem::DrawLabel(WindowBitmap* bmp, int x, int top, int wrap, const Rect& clip) const
{
    if (!UnicodeFontsLoaded() || label.empty())
        return;
    UnicodeDrawText(WindowBitmapSurface(bmp), wrap, label.c_str(), x, top, optionsTextColor, clip, false);
}

// Only sets a flag. ResetTabToDefaults clears it first, resets a whole tab and then redraws once
// if any item set it.
void OptionItem::Changed()
{
    if (owner)
        owner->changed = true;
}

// ---------------------------------------------------------------- check box

CheckboxOptionItem::CheckboxOptionItem(int t, std::u16string l, std::u16string k, OptionsGump* o)
    : OptionItem(t, std::move(l), std::move(k), o)
{
    value = GetSavedCheckboxConfigOption(key);
}

// The label starts at x 96, right of the box at 70, so it wraps at 434 instead of 460. Both kinds
// of label end at x 530. Draw must use the same wrap width as this.
int CheckboxOptionItem::GetHeight()
{
    return LabelHeight(434) + 1;
}

void CheckboxOptionItem::Draw(WindowBitmap* bmp, int top, const Rect& clip)
{
    DrawGumpClipped(SpanCopy, value ? 211 : 210, clip, 70, top, WindowBitmapSurface(bmp));
    DrawLabel(bmp, 96, top, 434, clip);
}

void CheckboxOptionItem::Apply()
{
    KSReport::trace("CheckboxOptionItem::Apply: begin.\n");
    SetSavedCheckboxConfigOption(key, value);
    // This option also drives two CApp flags, of which exactly one is set. The test is against the
    // default, not against 1: with a default of 1, a value of 0 clears translateOnClick and sets
    // translateIncoming.
    if (EqualsIgnoringAsciiCase(key, u"TranslationServerAutomatic")) {
        const bool atDefault = value == GetDefaultCheckboxConfigOption(key);
        CApp::translateOnClick = atDefault ? 1 : 0;
        CApp::translateIncoming = atDefault ? 0 : 1;
    }
}

// Only the box toggles the value, not the label. Returning false keeps later mouse moves away, so
// a drag across the box cannot flip it again and again.
bool CheckboxOptionItem::OnClick(int x, int y, int top)
{
    if (InsideArt(210, 70, top, x, y))
        value = value ? 0 : 1;
    if (owner)
        owner->RedrawPage();
    return false;
}

void CheckboxOptionItem::ResetToDefault()
{
    const uint8_t d = GetDefaultCheckboxConfigOption(key);
    if (d != value) {
        value = d;
        Changed();
    }
}

// ---------------------------------------------------------------- colour

ColorOptionItem::ColorOptionItem(int t, std::u16string l, std::u16string k, OptionsGump* o, bool isHue)
    : OptionItem(t, std::move(l), std::move(k), o), hue(isHue)
{
    value = GetSavedColorConfigOption(key);
}

int ColorOptionItem::GetHeight()
{
    return LabelHeight(434) + 1;
}

// A hue shows entry 16 of its ramp; a plain colour is its own 15 bits. For 565 displays red and
// green move up one bit, so 0x7FFF becomes 0xFFDF. The lowest bit is forced on so that black is
// not 0, the pixel value Draw treats as unfilled.
uint16_t ColorOptionItem::SwatchColour() const
{
    uint16_t c = 0;
    if (hue) {
        c = HueManager::RampOf(static_cast<uint32_t>(value))[16];
    } else {
        c = static_cast<uint16_t>(value & 0x7FFF);
    }
    if (GraphicManager::use565)
        c = static_cast<uint16_t>(((c >> 5) << 6) | (c & 0x1F));
    return static_cast<uint16_t>(c | 1);
}

void ColorOptionItem::Draw(WindowBitmap* bmp, int top, const Rect& clip)
{
    const Surface dest = WindowBitmapSurface(bmp);
    DrawGumpClipped(SpanCopy, 212, clip, 70, top, dest);
    int w = 0, h = 0;
    GetGumpSize(212, &w, &h);
    const uint16_t swatch = SwatchColour();
    uint16_t* px = WindowBitmapPixels(bmp);
    // The box art is drawn first, then its zero pixels inside the clip and the bitmap are filled
    // with the swatch. Nonzero pixels, such as a border, keep their colour.
    for (int yy = std::max(top, clip.top); yy < std::min({top + h, clip.bottom, int(bmp->height)}); ++yy)
        for (int xx = std::max(70, clip.left); xx < std::min({70 + w, clip.right, int(bmp->width)}); ++xx)
            if (px[static_cast<size_t>(yy) * bmp->width + xx] == 0)
                px[static_cast<size_t>(yy) * bmp->width + xx] = swatch;
    DrawLabel(bmp, 96, top, 434, clip);
}

void ColorOptionItem::Apply()
{
    KSReport::trace("ColorOptionItem::Apply: begin.\n");
    SetSavedColorConfigOption(key, value);
}

// The answer of the hue picker a colour item opened (-1: cancelled).
static void ApplyPickedOptionColor(int pickedHue)
{
    // Both pointers are cleared before the answer is used, and on a cancel too, since OnClick
    // opens no new picker while openHuePicker is set. A null item means there is nobody left to
    // take the answer.
    auto* item = static_cast<ColorOptionItem*>(OptionsGump::pendingColorItem);
    OptionsGump::pendingColorItem = nullptr;
    OptionsGump::openHuePicker = nullptr;
    if (item && pickedHue != -1)
        item->TakePickedHue(pickedHue);
}

// One picker serves all colour items. The item stays registered in pendingColorItem until the
// picker answers, so it must not be deleted without clearing that pointer; the window's destructor
// does this.
bool ColorOptionItem::OnClick(int x, int y, int top)
{
    if (OptionsGump::openHuePicker) {
        // The press raised the options window: the picker comes back above it.
        OptionsGump::openHuePicker->BringToFront(0);
        OptionsGump::openHuePicker->ClampToScreen();
        return false;
    }
    if (!InsideArt(212, 70, top, x, y))
        return false;
    auto* picker = new CHueGump(100, 100, 120, 0, "", 3);
    picker->replyToOption = 1;
    picker->optionResult = ApplyPickedOptionColor;
    picker->AddGump(nullptr);
    OptionsGump::openHuePicker = picker;
    OptionsGump::pendingColorItem = this;
    return false;
}

void ColorOptionItem::TakePickedHue(int pickedHue)
{
    if (pickedHue < 0)
        return;
    int32_t v = pickedHue;
    // The picker answers with a hue number. A plain colour item stores the 15-bit colour of that
    // hue's ramp entry 16 instead of the number.
    if (!hue)
        v = HueManager::RampOf(static_cast<uint32_t>(pickedHue))[16] & 0x7FFF;
    if (v != value) {
        value = v;
        if (owner)
            owner->RedrawPage();
    }
}

void ColorOptionItem::ResetToDefault()
{
    const int32_t d = GetDefaultColorConfigOption(key);
    if (d != value) {
        value = d;
        Changed();
    }
}

// ---------------------------------------------------------------- slider

SliderOptionItem::SliderOptionItem(int t, std::u16string l, std::u16string k, OptionsGump* o, int lo, int hi)
    : OptionItem(t, std::move(l), std::move(k), o), minimum(lo), maximum(hi)
{
    value = GetSavedSliderConfigOption(key);
}

// Adds up the same pieces Draw lays out: left end, three middle parts, right end. OnClick maps x
// over this width, so the two must change together.
int SliderOptionItem::BarWidth()
{
    return GumpArtWidth(213) + 3 * GumpArtWidth(214) + GumpArtWidth(215);
}

int SliderOptionItem::GetHeight()
{
    return LabelHeight(460) + 21;
}

void SliderOptionItem::Draw(WindowBitmap* bmp, int top, const Rect& clip)
{
    DrawLabel(bmp, 70, top, 460, clip);
    const int y = top + LabelHeight(460);
    const Surface dest = WindowBitmapSurface(bmp);
    int x = 70;
    DrawGumpClipped(SpanCopyTransparent, 213, clip, x, y, dest);
    x += GumpArtWidth(213);
    for (int i = 0; i < 3; ++i, x += GumpArtWidth(214))
        DrawGumpClipped(SpanCopyTransparent, 214, clip, x, y, dest);
    DrawGumpClipped(SpanCopyTransparent, 215, clip, x, y, dest);
    const int W = BarWidth();
    if (UnicodeFontsLoaded()) {
        const std::u16string text = Widen(std::to_string(value));
        UnicodeDrawLine(dest, text.c_str(), 70 + W + 6, y, optionsTextColor, clip);
    }
    if (maximum > minimum) {
        // The thumb travels the bar width less its own width, so at the maximum it ends flush with
        // the bar. With W 200, a thumb of 20, range 0 to 100 and value 50, it is drawn at 70 + 50
        // * 180 / 100 = 160. The enclosing test prevents a division by zero.
        const int thumb = 70 + (value - minimum) * (W - GumpArtWidth(216)) / (maximum - minimum);
        DrawGumpClipped(SpanCopyTransparent, 216, clip, thumb, y, dest);
    }
}

void SliderOptionItem::Apply()
{
    KSReport::trace("SliderOptionItem::Apply: begin.\n");
    SetSavedSliderConfigOption(key, value);
}

// Maps x linearly onto the range and clamps outside the bar: with W 200 and range 0 to 100, x 120
// gives 50 * 100 / 200 = 25. Returning true keeps the moves coming, and y is ignored, so a drag
// may leave the row.
bool SliderOptionItem::OnClick(int x, int, int)
{
    const int W = BarWidth();
    int v = 0;
    if (x <= 70)
        v = minimum;
    else if (x >= 70 + W || W <= 0)
        v = maximum;
    else
        v = static_cast<int>(minimum + (int64_t{maximum} - minimum) * (x - 70) / W); // any range from the text
    if (v != value) {
        value = v;
        if (owner)
            owner->RedrawPage();
    }
    return true;
}

void SliderOptionItem::ResetToDefault()
{
    const int32_t d = GetDefaultSliderConfigOption(key);
    if (d != value) {
        value = d;
        Changed();
    }
}

// ---------------------------------------------------------------- Unicode font

UnifontOptionItem::UnifontOptionItem(int t, std::u16string l, std::u16string k, OptionsGump* o)
    : OptionItem(t, std::move(l), std::move(k), o)
{
    value = GetSavedFontConfigOption(key);
}

// Three sample rows of 25 pixels plus one pixel of space.
int UnifontOptionItem::GetHeight()
{
    return LabelHeight(460) + 76;
}

// The label is drawn and measured before the loop switches fonts. Each sample row then appears in
// the font it stands for, and the font found on entry is put back for the items drawn next.
void UnifontOptionItem::Draw(WindowBitmap* bmp, int top, const Rect& clip)
{
    DrawLabel(bmp, 70, top, 460, clip);
    const int h = LabelHeight(460);
    const bool fonts = UnicodeFontsLoaded();
    const int font = fonts ? UnicodeGetFont() : 0;
    for (int i = 0; i < 3; ++i) {
        if (fonts)
            UnicodeSetFont(i);
        DrawChoiceRow(bmp, top + h + 25 * i, i == value, u"This Font", clip);
    }
    if (fonts)
        UnicodeSetFont(font);
}

void UnifontOptionItem::Apply()
{
    KSReport::trace("UnifontOptionItem::Apply: begin.\n");
    SetSavedFontConfigOption(key, value);
}

bool UnifontOptionItem::OnClick(int, int y, int top)
{
    const int v = RowChoice(y, top, LabelHeight(460), 2);
    if (v != value) {
        value = v;
        if (owner)
            owner->RedrawPage();
    }
    return true;
}

void UnifontOptionItem::ResetToDefault()
{
    const int32_t d = GetDefaultFontConfigOption(key);
    if (d != value) {
        value = d;
        Changed();
    }
}

// ---------------------------------------------------------------- radio

RadioOptionItem::RadioOptionItem(int t, std::u16string l, std::u16string k, OptionsGump* o,
                                 const std::u16string& line)
    : OptionItem(t, std::move(l), std::move(k), o)
{
    // Splits the bracketed list at each bar: "[Low|High]" gives "Low" and "High". A choice is
    // stored when its bar or closing bracket is reached. The list is never left empty, so
    // choices.front() here and the row index in OnClick always have an element to refer to.
    size_t i = line.find(u'[');
    if (i != std::u16string::npos) {
        std::u16string choice;
        for (++i; i < line.size(); ++i) {
            const char16_t c = line[i];
            if (c == u'|' || c == u']') {
                if (static_cast<int>(choices.size()) < kMaxChoices)
                    choices.push_back(choice);
                else
                    KSReport::warning("RadioOptionItem: more than %d choices; the rest are dropped.\n", kMaxChoices);
                choice.clear();
                if (c == u']')
                    break;
            } else {
                choice.push_back(c);
            }
        }
    }
    if (choices.empty())
        choices.emplace_back();
    // A saved text that matches no choice is replaced by the first one in the working value only;
    // the table changes on Apply.
    current = Widen(GetSavedRadioConfigOption(key));
    if (CurrentChoice() < 0)
        current = choices.front();
}

int RadioOptionItem::CurrentChoice() const
{
    for (size_t i = 0; i < choices.size(); ++i)
        if (EqualsIgnoringAsciiCase(choices[i], current))
            return static_cast<int>(i);
    return -1;
}

int RadioOptionItem::GetHeight()
{
    return LabelHeight(460) + 25 * static_cast<int>(choices.size()) + 1;
}

void RadioOptionItem::Draw(WindowBitmap* bmp, int top, const Rect& clip)
{
    DrawLabel(bmp, 70, top, 460, clip);
    const int h = LabelHeight(460);
    const int chosen = CurrentChoice();
    for (size_t i = 0; i < choices.size(); ++i)
        DrawChoiceRow(bmp, top + h + 25 * static_cast<int>(i), static_cast<int>(i) == chosen, choices[i].c_str(),
                      clip);
}

void RadioOptionItem::Apply()
{
    KSReport::trace("RadioOptionItem::Apply: begin.\n");
    SetSavedRadioConfigOption(key, current);
}

// RowChoice limits the row to the last choice, and the constructor guarantees at least one, so the
// index is valid. The page is redrawn only when a drag reaches a different choice.
bool RadioOptionItem::OnClick(int, int y, int top)
{
    const int row = RowChoice(y, top, LabelHeight(460), static_cast<int>(choices.size()) - 1);
    if (!EqualsIgnoringAsciiCase(choices[static_cast<size_t>(row)], current)) {
        current = choices[static_cast<size_t>(row)];
        if (owner)
            owner->RedrawPage();
    }
    return true;
}

void RadioOptionItem::ResetToDefault()
{
    const std::u16string d = Widen(GetDefaultRadioConfigOption(key));
    if (!EqualsIgnoringAsciiCase(d, current)) {
        current = d;
        Changed();
    }
}
