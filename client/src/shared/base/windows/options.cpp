/*
 * Builds and runs the options window: tabs of setting rows described by the language section
 * "options", a macro page and a filter page. Setting rows are painted into the window bitmap by
 * RedrawPage and found again by ItemAt, while the two special pages are child gumps switched by
 * page number. Edits stay in the items, the controls and a private copy of the macro list until
 * Apply writes them to the option tables and CApp. A changed filter password is the exception and
 * takes effect at once. Button presses and control changes come back through HandleButtonPress and
 * OnChildChanged.
 */
#include "windows/options.h"

#include "LanguageSection/LanguageSection.h"
#include "gumps/button.h"
#include "gumps/dumbgump.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "gumps/toggle.h"
#include "core/config.h"
#include "core/language.h"
#include "core/options.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "unicode/unistring.h"
#include "unicode/unitext.h"
#include "core/mainwindow.h"
#include "render/drawmgr.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "gumps/inputcontrol.h"
#include "gumps/unicodeedit.h"
#include "render/font.h"
#include "windows/editlist.h"
#include "windows/macroedit.h"
#include "windows/optionitems.h"
#include "windows/servicelinks.h"
#include "windows/skills.h"
#include "core/app.h"
#include "world/speech.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {


constexpr int kHeight = 480;

struct TabArt {
    int selected, normal, x, y; // x < 0: from the right edge (width + x)
};
// Indexed by tab number: five tabs down the left edge and five down the right, 66 pixels apart.
// TabBox resolves the negative x values, so a tab at -57 in a window 600 wide is drawn at 543.
constexpr TabArt kTabs[OptionsGump::kTabCount] = {
    {217, 218, 10, 45},   {219, 220, 10, 111},  {221, 222, 10, 177},  {223, 224, 10, 243},  {236, 237, 10, 309},
    {225, 226, -57, 45},  {227, 228, -57, 111}, {229, 230, -57, 177}, {231, 232, -57, 243}, {234, 235, -57, 309},
};

// A text shorter than the keyword just yields a shorter view, which compares unequal, so no length
// test is needed.
bool StartsWith(std::u16string_view text, std::u16string_view keyword)
{
    return text.substr(0, keyword.size()) == keyword;
}

// A missing text and an empty one both come back empty. Where the difference matters, LoadLayout
// asks HasText first.
std::u16string Text(const LanguageSection* s, int n)
{
    const CUnicodeString* t = s ? s->getStr(n, true) : nullptr;
    if (!t || !t->GetText())
        return {};
    return std::u16string(t->GetText(), static_cast<size_t>(t->GetLength()));
}

bool HasText(const LanguageSection* s, int n)
{
    const CUnicodeString* t = s ? s->getStr(n, true) : nullptr;
    return t && t->GetText();
}

void MacroButton(CGump* parent)
{
    ForwardButtonPress(parent);
}

// Every button made here forwards its press to the window, where HandleButtonPress tells them
// apart by id. The page decides with which page the button is shown.
CButtonGump* Button(OptionsGump* w, int x, int y, int id, int up, int down, int hover, int kind, uint8_t page)
{
    auto* b = new CButtonGump(x, y, 0, kind, 0, MacroButton, up, down, 0);
    b->artHover = hover;
    b->buttonId = id;
    b->passId = 1;
    b->page = page;
    b->AddGump(w);
    return b;
}

// A one-line text label in the window's style.
void Label(OptionsGump* w, int x, int y, const std::u16string& text, uint8_t page)
{
    if (!UnicodeFontsLoaded() || text.empty())
        return;
    OptionsTextStyle style;
    int tw = 0, th = 0, third = 0;
    UnicodeCalcInfo(text.c_str(), &tw, &th, &third);
    // The width is rounded up to an even number of at least 2, so 37 becomes 38, and the height is
    // at least 1. The bitmap is therefore never requested with an empty size.
    tw = std::max(tw + (tw & 1), 2);
    th = std::max(th, 1);
    auto* label = new CDumbGump(x, y, tw, th, 0);
    if (WindowBitmap* bmp = label->AllocFrame(0, tw, th, "options label pBMP"))
        UnicodeDrawLine(WindowBitmapSurface(bmp), text.c_str(), 0, 0, optionsTextColor, Rect{0, 0, tw, th});
    label->page = page;
    label->AddGump(w);
}

// Goes through all the step slots rather than just the first stepCount. The record itself stays
// allocated, since OnChildChanged refills the same one.
void FreeSteps(MacroRecord* m)
{
    for (MacroStep& s : m->steps)
        ReleaseMacroStep(s);
}

} // namespace

// Makes a deep copy in the same order. The record copy first shares the step texts with the
// source, so each text must be duplicated before either list is freed. If malloc fails, the copied
// step has a null text instead of a shared pointer. An empty list gives null.
MacroRecord* CopyMacroList(const MacroRecord* list)
{
    MacroRecord* head = nullptr;
    MacroRecord** tail = &head;
    for (const MacroRecord* m = list; m; m = m->next) {
        auto* copy = new MacroRecord(*m);
        copy->next = nullptr;
        for (MacroStep& s : copy->steps)
            if (s.text) {
                // Step texts are malloc'ed: ReleaseMacroStep frees them.
                const size_t n = std::strlen(s.text);
                char* t = static_cast<char*>(std::malloc(n + 1));
                if (t)
                    std::memcpy(t, s.text, n + 1);
                s.text = t;
            }
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

void FreeMacroList(MacroRecord* list)
{
    while (list) {
        // The link is read before the record that holds it is deleted.
        MacroRecord* next = list->next;
        FreeSteps(list);
        delete list;
        list = next;
    }
}

CGump* CreateOptionsGump()
{
    return new OptionsGump();
}

// ---------------------------------------------------------------- window

OptionsGump::OptionsGump() : CGump(0, 0, nullptr, nullptr, 1, 0, 0)
{
    name = "OptionsGump";
    // Its text is in the Unicode fonts, which load at their first use: the
    // page labels made here would miss them otherwise.
    LoadUnicodeFont();
    width = 555 + GumpArtWidth(202) + GumpArtWidth(203);
    height = kHeight;
    stride = width;
    AllocFrame(0, width, height, "OptionsGump pBMP");
    x = (CApp::screenWidth - width) / 2;
    y = (CApp::screenHeight - kHeight) / 2;
    // The layout has to be loaded before the two pages are created, because CreatePageLabels takes
    // their label texts from the loaded items.
    LoadLayout();
    CreateBottomButtons();
    CreateFilterPage();
    CreateMacroPage();
    // The scroll bar is made once, as soon as one of its three pieces of art is found. With none
    // of them scrollBar stays unset, so its users test it first.
    for (int art : {255, 256, 257})
        if (GumpArtWidth(art) || GumpArtHeight(art)) {
            auto* bar = new OptScrollBar(this, 565, 45, 360);
            bar->AddGump(this);
            scrollBar = bar;
            break;
        }
    // Comes last, as it draws the first page and sets the scroll bar, both of which need
    // everything above.
    SelectTab(0);
}

CGump* OptionsGump::openHuePicker = nullptr;
OptionItem* OptionsGump::pendingColorItem = nullptr;

OptionsGump::~OptionsGump()
{
    // A picker still open goes with the window; its answer is dropped.
    if (CGump* picker = openHuePicker) {
        pendingColorItem = nullptr;
        openHuePicker = nullptr;
        // The picker may already have been destroyed elsewhere, so it is deleted only if the
        // manager still knows it.
        if (CGumpManager::IsLive(picker))
            delete picker;
    }
    for (OptionItem* item : items)
        if (item == pendingColorItem)
            pendingColorItem = nullptr;
    // macroCurrent points into the macroHead list and owns nothing, so freeing the list once
    // covers both.
    FreeMacroList(macroHead);
    macroHead = macroCurrent = nullptr;
    for (OptionItem* item : items)
        delete item;
    items.clear();
}

// Walks the section's numbered texts. Text 0 is the restart notice. From text 1 on, "##" starts a
// tab header of four texts (the mark, "#TAB" with a digit, title, description), and anything else
// is a pair of label and keyword line. Reading stops at "#END", at the first missing text or at a
// malformed entry; items added before that stay.
void OptionsGump::LoadLayout()
{
    LanguageSection* s = LanguageManager::isStarted()
                             ? LanguageManager::loadSection("options", static_cast<const char*>(nullptr), "options")
                             : nullptr;
    if (!s) {
        KSReport::warning("OptionsGump::LoadLayout: no section 'options'.\n");
        return;
    }
    restartNotice = Text(s, 0);
    int tab = -1;
    for (int n = 1;;) {
        if (!HasText(s, n))
            return;
        const std::u16string t = Text(s, n);
        if (EqualsIgnoringAsciiCase(t, u"#END"))
            return;
        if (EqualsIgnoringAsciiCase(t, u"##")) {
            const std::u16string head = Text(s, n + 1);
            // The length is tested before head[4] is read, and the digit test limits the tab to 0
            // to 9, which keeps the title and description indexes in range. "#TAB3" selects tab 3
            // for the items that follow.
            if (!StartsWith(head, u"#TAB") || head.size() < 5 || head[4] < u'0' || head[4] > u'9' ||
                !HasText(s, n + 2) || !HasText(s, n + 3)) {
                KSReport::warning("OptionsGump::LoadLayout: bad tab header at text %d.\n", n + 1);
                return;
            }
            tab = head[4] - u'0';
            tabTitles[tab] = Text(s, n + 2);
            tabDescriptions[tab] = Text(s, n + 3);
            n += 4;
            continue;
        }
        if (tab < 0 || !HasText(s, n + 1)) {
            KSReport::warning("OptionsGump::LoadLayout: an item at text %d has no tab or keyword line.\n", n);
            return;
        }
        const std::u16string line = Text(s, n + 1);
        // The option key is everything after the first percent sign; a line without one gives an
        // empty key.
        const size_t percent = line.find(u'%');
        const std::u16string key = percent == std::u16string::npos ? u"" : line.substr(percent + 1);
        OptionItem* item = nullptr;
        if (StartsWith(line, u"#CHECKBOX")) {
            // A checkbox or colour whose key the option tables do not know creates no item. Its
            // two texts are still skipped below, so the entries after it are read correctly.
            if (IsCheckboxConfigOption(key))
                item = new CheckboxOptionItem(tab, t, key, this);
        } else if (StartsWith(line, u"#COLOR")) {
            if (IsColorConfigOption(key))
                item = new ColorOptionItem(tab, t, key, this, false);
        } else if (StartsWith(line, u"#HUE")) {
            if (IsColorConfigOption(key))
                item = new ColorOptionItem(tab, t, key, this, true);
        } else if (StartsWith(line, u"#RADIO")) {
            item = new RadioOptionItem(tab, t, key, this, line);
        } else if (StartsWith(line, u"#UNIFONT")) {
            item = new UnifontOptionItem(tab, t, key, this);
        } else if (StartsWith(line, u"#SLIDER")) {
            int32_t lo = 0, hi = 0;
            CUnicodeString(line.c_str()).ParseRange(lo, hi);
            item = new SliderOptionItem(tab, t, key, this, lo, hi);
        } else if (StartsWith(line, u"#DUMMY")) {
            item = new DummyOptionItem(tab, t, key, this);
        } else {
            KSReport::warning("OptionsGump::LoadLayout: unknown keyword line at text %d.\n", n + 1);
            return;
        }
        if (item)
            AddItem(item);
        n += 2;
    }
}

// The ids are handled in HandleButtonPress: 20 closes without applying, 22 applies, 23 resets the
// current tab, and 21 applies and closes.
void OptionsGump::CreateBottomButtons()
{
    Button(this, 164, 405, 20, 243, 241, 242, CButtonGump::kPush, 0);
    Button(this, 258, 405, 22, 239, 240, 238, CButtonGump::kPush, 0);
    Button(this, 356, 405, 23, 246, 244, 245, CButtonGump::kPush, 0);
    Button(this, 453, 405, 21, 249, 248, 247, CButtonGump::kPush, 0);
}

namespace {

// The flags and margins are set after construction, so the field is redrawn at the end to show
// them.
CInputControlGump* PasswordField(OptionsGump* w, int fx, int fy, uint8_t page)
{
    auto* f = new CInputControlGump(fx, fy, nullptr, 2440, 0, CInputControlGump::kText, 16, 1, 902, 1, 0, 0);
    f->password = 1;
    f->leftMargin = 8;
    f->topMargin = 5;
    f->page = page;
    f->AddGump(w);
    f->Redraw();
    return f;
}

CToggleControlGump* FilterToggle(OptionsGump* w, int tx, int ty, int checked)
{
    auto* t = new CToggleControlGump(tx, ty, w, 2151, 2153, 1, 902, "", checked, 2152, 2154);
    t->page = OptionsGump::kFilterTab;
    t->AddGump(w);
    return t;
}

} // namespace

// Spreads the controls over several page numbers. kFilterTab is the normal page, 60 asks for the
// password, 50 changes it, and 99 hides a control because ShowPage is never called with it. The
// prompt exists only if the password was on when the window opened, and SelectTab goes by that
// pointer.
void OptionsGump::CreateFilterPage()
{
    constexpr uint8_t kPage = kFilterTab;
    if (CApp::filterPasswordOn) {
        passwordPrompt = PasswordField(this, 210, 171, 60);
        passwordOk = Button(this, 272, 203, 1, 2450, 2451, 2452, CButtonGump::kPush, 60);
    }
    ignoreList = new CEditListGump(291, 141, 2433, kMaxIgnoredSpeakers);
    ignoreList->rowX = 4;
    ignoreList->page = kPage;
    ignoreList->AddGump(this);
    const UserWordLists& lists = userWordLists();
    for (int i = 0; i < lists.ignoreCount; ++i)
        ignoreList->AddRow(lists.ignored[i].name, lists.ignored[i].serial);
    // Both lists end in a spare row for a new entry. Apply skips the last row of each list, so
    // this one must stay last.
    ignoreList->AddRow("(new)", 0);
    static const int kLabels[4][2] = {{162, 115}, {312, 115}, {162, 247}, {332, 247}};
    CreatePageLabels(kFilterTab, kLabels, 4, kPage);
    obscenityToggle = FilterToggle(this, 128, 110, CApp::obscenityFilter);
    passwordToggle = FilterToggle(this, 128, 242, CApp::filterPasswordOn);
    profanityList = new CUnicodeEditListGump(122, 141, 0, 0, 2431, kMaxObsceneWords, kObsceneWordUnits - 1);
    // The list starts hidden on page 99. Until button 2 is pressed, the hot spot and the hint text
    // take its place.
    profanityList->page = 99;
    profanityList->AddGump(this);
    for (int i = 0; i < lists.obsceneCount; ++i)
        profanityList->AddRow(lists.obscene[i], 0);
    profanityList->AddRow(u"", 0);
    // Over the list's own box only: the password lock's box lies below it.
    profanityHotSpot = new CButtonGump(122, 141, 122 + profanityList->width, 141 + profanityList->height, 0,
                                       CButtonGump::kPush, 0, MacroButton, 0);
    profanityHotSpot->buttonId = 2;
    profanityHotSpot->passId = 1;
    profanityHotSpot->page = kPage;
    profanityHotSpot->AddGump(this);
    changePassword = Button(this, 300, 242, 3, 2472, 2473, 2474, CButtonGump::kPush, kPage);
    newPassword = PasswordField(this, 213, 145, 50);
    confirmPassword = PasswordField(this, 212, 193, 50);
    cancelPassword = Button(this, 234, 227, 4, 2455, 2454, 2453, CButtonGump::kPush, 50);
    acceptPassword = Button(this, 305, 226, 5, 2450, 2451, 2452, CButtonGump::kPush, 50);
    const char* hint = "Click to edit Profanity List";
    // The hint is measured with the same font and wrap width it is drawn with, and its size is
    // rounded as in Label.
    int hw = 0, hh = 0, hb = 0;
    FontManager::CalcInfoWrap(1, hint, 152, &hw, &hh, &hb, 2);
    hw = std::max(hw + (hw & 1), 2);
    hh = std::max(hh, 1);
    profanityHint = new CDumbGump(132, 160, hw, hh, 0);
    if (WindowBitmap* bmp = profanityHint->AllocFrame(0, hw, hh, "profanity hint pBMP"))
        FontManager::DrawstringBuf(0, 0, 1, 902, hint, 152, WindowBitmapSurface(bmp), Rect{0, 0, hw, hh}, 2, 0,
                                   false);
    profanityHint->page = kPage;
    profanityHint->AddGump(this);
}

// The items of the macro and filter tabs are not drawn as rows; their labels are placed here, the
// k-th item at the k-th position. An item with an empty label still uses up its position, so the
// others keep theirs. Items beyond room get no label.
void OptionsGump::CreatePageLabels(int tab, const int (*where)[2], int room, uint8_t labelPage)
{
    int k = 0;
    for (OptionItem* item : TabItems(tab)) {
        if (k >= room)
            break;
        Label(this, where[k][0], where[k][1], item->label, labelPage);
        ++k;
    }
}

void OptionsGump::CreateMacroPage()
{
    // The page edits a copy, so closing the window without Apply leaves CApp::macroList as it was.
    macroHead = CopyMacroList(CApp::macroList);
    macroCurrent = macroHead;
    constexpr uint8_t kPage = kMacroTab;
    stepList = new CMacroListGump(130, 220, 314, 70, 0, kMacroStepMax);
    stepList->page = kPage;
    stepList->AddGump(this);
    Button(this, 162, 111, 10, 2460, 2461, 2462, CButtonGump::kAutoRepeat, kPage);
    Button(this, 215, 111, 11, 2463, 2464, 2465, CButtonGump::kPush, kPage);
    Button(this, 283, 111, 12, 2466, 2467, 2468, CButtonGump::kPush, kPage);
    Button(this, 367, 111, 13, 2469, 2470, 2471, CButtonGump::kPush, kPage);
    auto toggle = [this](int tx, int ty) {
        auto* t = new CToggleControlGump(tx, ty, this, 2151, 2153, 1, 902, "", 0, 2152, 2154);
        t->page = kPage;
        t->AddGump(this);
        return t;
    };
    shiftToggle = toggle(258, 130);
    altToggle = toggle(258, 158);
    ctrlToggle = toggle(258, 186);
    keyField = new CMacroKeyField(143, 163);
    keyField->page = kPage;
    keyField->AddGump(this);
    static const int kLabels[6][2] = {{147, 135}, {212, 163}, {294, 135}, {294, 163}, {294, 191}, {147, 215}};
    CreatePageLabels(kMacroTab, kLabels, 6, kPage);
    // Fills in the controls, so it must follow the creation of all of them.
    RefreshMacroPage();
}

// Copies macroCurrent into the controls, replacing all step rows. Without a current macro the key
// name is empty, the toggles are off and one blank row is shown. It must run whenever macroCurrent
// changes.
void OptionsGump::RefreshMacroPage()
{
    if (keyField) {
        // The scan code is kept shifted up by 16 bits, so a stored 0x001E0000 looks up the name
        // for 0x1E.
        keyField->SetText(macroCurrent ? MacroKeyNameOf((macroCurrent->scanCode >> 16) & 0xFF) : "");
        keyField->Redraw();
    }
    const auto set = [](CToggleControlGump* t, int on) {
        if (t) {
            t->checked = on ? 1 : 0;
            t->Redraw();
        }
    };
    set(ctrlToggle, macroCurrent ? macroCurrent->ctrl : 0);
    set(altToggle, macroCurrent ? macroCurrent->alt : 0);
    set(shiftToggle, macroCurrent ? macroCurrent->shift : 0);
    if (!stepList)
        return;
    stepList->RemoveAllRows();
    // The count is limited to the size of the steps array before it is used as an index bound.
    const int steps = macroCurrent ? std::min(macroCurrent->stepCount, kMacroStepMax) : 0;
    for (int i = 0; i < steps; ++i) {
        const MacroStep& s = macroCurrent->steps[i];
        stepList->AddRow(s.action, s.number, s.text);
    }
    // A blank row of kind 0 follows the steps while there is room for another. OnChildChanged
    // ignores such rows, so it never becomes a step.
    if (steps < kMacroStepMax)
        stepList->AddRow(0, 0, nullptr);
}

// Gives the tab's items in the order they were added, which fixes the row order and what a scroll
// offset counts. The window keeps ownership of the pointers.
std::vector<OptionItem*> OptionsGump::TabItems(int tab) const
{
    std::vector<OptionItem*> out;
    for (OptionItem* item : items)
        if (item->tab == tab)
            out.push_back(item);
    return out;
}

void OptionsGump::TabBox(int tab, int windowWidth, int* art, int* tx, int* ty, bool selected)
{
    const TabArt& t = kTabs[tab];
    *art = selected ? t.selected : t.normal;
    *tx = t.x < 0 ? windowWidth + t.x : t.x;
    *ty = t.y;
}

void OptionsGump::ShowPage(int p)
{
    page = static_cast<uint8_t>(p);
    // A field of a page no longer shown keeps no keys; a password page's
    // first field takes them.
    CGump* focus = CGumpManager::GetFocusGump();
    // Only a direct child on another page loses the focus. Page 0 belongs to no particular tab, so
    // a field there keeps it.
    if (focus && focus->parent == this && focus->page != 0 && focus->page != page)
        CGumpManager::KillFocusGump();
    CInputControlGump* field = p == 60 ? passwordPrompt : p == 50 ? newPassword : nullptr;
    if (field && CGumpManager::GetFocusGump() != field) {
        CGumpManager::KillFocusGump();
        CGumpManager::SetFocusGump(field);
        field->Redraw();
    }
}

// Selecting the current tab again does nothing, so its scroll position stays. Leaving a special
// tab first goes to page 0, which takes its controls off the screen. Entering the filter tab shows
// the password prompt each time if there is one.
void OptionsGump::SelectTab(int tab)
{
    if (tab == currentTab || tab < 0 || tab >= kTabCount)
        return;
    if (currentTab == kMacroTab || currentTab == kFilterTab)
        ShowPage(0);
    currentTab = tab;
    scrollOffset = 0;
    // The offset counts items, not pixels. Its limit is the item count less one, so the last item
    // can reach the top: five items allow offsets 0 to 4. The special tabs do not scroll.
    maxScrollOffset =
        tab == kMacroTab || tab == kFilterTab ? 0 : std::max(static_cast<int>(TabItems(tab).size()) - 1, 0);
    if (scrollBar)
        static_cast<OptScrollBar*>(scrollBar)->SetPosition(0, maxScrollOffset);
    RedrawPage();
    if (tab == kMacroTab)
        ShowPage(kMacroTab);
    if (tab == kFilterTab)
        ShowPage(passwordPrompt ? 60 : kFilterTab);
}

// Repaints the whole bitmap: frame, tabs, title, description and then the visible rows. It must be
// called after any change to a row's value, the tab or the scroll offset, since the rows exist
// only as pixels here.
void OptionsGump::RedrawPage()
{
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    NinePieceFrameRect frame;
    frame.x = 50;
    frame.y = 0;
    frame.width = 550;
    frame.height = 450;
    frame.firstArt = 2600;
    frame.bmp = bmp;
    frame.noOrnaments = 1;
    DrawNinePieceFrameRect(frame);
    const Surface dest = WindowBitmapSurface(bmp);
    for (int t = 0; t < kTabCount; ++t) {
        int art = 0, tx = 0, ty = 0;
        TabBox(t, width, &art, &tx, &ty, t == currentTab);
        DrawGump(SpanCopy, art, tx, ty, dest);
    }
    if (currentTab < 0)
        return;
    // Stays alive until the function ends, because the items' DrawLabel depends on this style
    // being set.
    OptionsTextStyle style;
    const Rect all{0, 0, width, height};
    if (UnicodeFontsLoaded()) {
        const std::u16string& title = tabTitles[currentTab];
        if (!title.empty())
            UnicodeDrawText(dest, width, title.c_str(), 0, 20, optionsTextColor, all, true);
        const std::u16string& text = tabDescriptions[currentTab];
        if (!text.empty())
            UnicodeDrawText(dest, width - 150, text.c_str(), 70, 50, optionsTextColor, all, false);
    }
    if (currentTab == kMacroTab || currentTab == kFilterTab)
        return;
    int skip = scrollOffset;
    int top = kFirstRowY;
    for (OptionItem* item : TabItems(currentTab)) {
        if (skip > 0) {
            --skip;
            continue;
        }
        const int bottom = top + item->GetHeight();
        // A row that does not fit completely is left out along with all rows after it. ItemAt
        // stops at the same place, so an undrawn row cannot be clicked.
        if (bottom > kLastRowY)
            break;
        item->Draw(bmp, top, all);
        top = bottom;
    }
}

// Repeats the row walk of RedrawPage without drawing, so any change to that layout must be made in
// both. rowTop is written only when an item is returned.
OptionItem* OptionsGump::ItemAt(int py, int* rowTop)
{
    if (currentTab == kMacroTab || currentTab == kFilterTab)
        return nullptr;
    OptionsTextStyle style;
    int skip = scrollOffset;
    int top = kFirstRowY;
    for (OptionItem* item : TabItems(currentTab)) {
        if (skip > 0) {
            --skip;
            continue;
        }
        const int bottom = top + item->GetHeight();
        if (bottom > kLastRowY)
            return nullptr;
        if (py >= top && py < bottom) {
            *rowTop = top;
            return item;
        }
        top = bottom;
    }
    return nullptr;
}

void OptionsGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    CGump::Draw(clip);
}

// The whole rectangle belongs to the window, including places where its bitmap is empty.
bool OptionsGump::HitTest(int px, int py)
{
    return px >= 0 && py >= 0 && px < width && py < height;
}

// Tabs are tried first, by the pixels of their art, then the rows. An item that returns true
// captures the drag; with any other press, later moves drag the window from the grab point.
void OptionsGump::OnLButtonDown(int px, int py)
{
    grabX = px;
    grabY = py;
    dragging = 1;
    BringToFront(0);
    for (int t = 0; t < kTabCount; ++t) {
        int art = 0, tx = 0, ty = 0;
        TabBox(t, width, &art, &tx, &ty, t == currentTab);
        if (GetGumpPixel(art, px - tx, py - ty) != 0) {
            SelectTab(t);
            return;
        }
    }
    int top = 0;
    OptionItem* item = ItemAt(py, &top);
    capturedItem = nullptr;
    if (item && item->OnClick(px, py, top)) {
        capturedItem = item;
        // The row's top is kept so that later moves are measured against the same row, even after
        // the pointer has left it.
        capturedTop = top;
    }
}

void OptionsGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!dragging)
        return;
    if (capturedItem) {
        OptionsTextStyle style;
        capturedItem->OnClick(px, py, capturedTop);
    } else if (px != grabX || py != grabY) {
        // The coordinates are relative to the window, so the distance from the grab point is the
        // step to move: grabbed at 100, 50 and now at 110, 45 means 10 right and 5 up.
        MoveGump(px - grabX, py - grabY);
    }
}

void OptionsGump::OnLButtonUp(int, int)
{
    dragging = 0;
    capturedItem = nullptr;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

// Closes the window and drops edits that were not applied. The capture is released before the
// delete, so the mouse manager keeps no pointer to a deleted window. Nothing may touch the object
// afterwards.
void OptionsGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    delete this;
}

// Moves by one item. At either end it returns early, so an auto-repeating arrow button causes no
// needless redraws.
void OptionsGump::ScrollStep(bool down)
{
    if (down && scrollOffset < maxScrollOffset)
        ++scrollOffset;
    else if (!down && scrollOffset > 0)
        --scrollOffset;
    else
        return;
    if (scrollBar)
        static_cast<OptScrollBar*>(scrollBar)->SetPosition(scrollOffset, maxScrollOffset);
    RedrawPage();
}

// Scales the thumb's position to an item offset: position 50 of travel 200 with a maximum of 8
// gives 2. A travel of 0 would divide by zero and is ignored. The page is redrawn only when the
// offset really changes.
void OptionsGump::ScrollTo(int position, int travel)
{
    if (travel <= 0)
        return;
    const int offset = std::clamp(position * maxScrollOffset / travel, 0, maxScrollOffset);
    if (offset != scrollOffset) {
        scrollOffset = offset;
        RedrawPage();
    }
}

// Commits the working state of every tab, not just the visible one, and saves it. The window stays
// usable afterwards, since the Apply button does not close it.
void OptionsGump::Apply()
{
    KSReport::trace("OptionsGump::Apply: begin.\n");
    // Cleared before the items are applied and tested at the end, so the restart notice depends on
    // this run alone.
    configRestartNeeded = 0;
    KSReport::trace("OptionsGump::Apply: handle generic items.\n");
    for (int t = 0; t < kTabCount; ++t)
        for (OptionItem* item : TabItems(t))
            item->Apply();
    KSReport::trace("OptionsGump::Apply: handle macros.\n");
    // The macros the file holds for keys unknown here stay for the save.
    EndMacroPlayback();
    // Playback is ended before the list it may be using is freed. CApp then gets its own copy, so
    // later edits in the window do not reach the live macros.
    FreeMacroList(CApp::macroList);
    CApp::macroList = CopyMacroList(macroHead);
    CApp::macroCount = 0;
    for (MacroRecord* m = CApp::macroList; m; m = m->next)
        ++CApp::macroCount;
    KSReport::trace("OptionsGump::Apply: save macros.\n");
    StoreMacros();
    KSReport::trace("OptionsGump::Apply: handle filters.\n");
    // If a toggle does not exist, the setting keeps its present value.
    CApp::filterPasswordOn = passwordToggle ? passwordToggle->checked : CApp::filterPasswordOn;
    CApp::obscenityFilter = obscenityToggle ? obscenityToggle->checked : CApp::obscenityFilter;
    if (ignoreList && profanityList) {
        ClearUserWordLists();
        const std::vector<CInputControlGump*>& rows = ignoreList->Rows();
        // Leaves out the last row, the "(new)" entry. Writing the test as i + 1 avoids the
        // unsigned wrap that size() - 1 would have on an empty list.
        for (size_t i = 0; i + 1 < rows.size(); ++i)
            AddIgnoredSpeaker(rows[i]->text, static_cast<uint32_t>(rows[i]->userValue));
        for (auto* r = profanityList->firstRow; r && r != profanityList->lastRow; r = r->next)
            if (r->control)
                AddObsceneWord(r->control->Text().c_str());
    }
    KSReport::trace("OptionsGump::Apply: save filters.\n");
    CApp::SaveIgnoreLists(0);
    CApp::SaveIgnoreLists(1);
    KSReport::trace("OptionsGump::Apply: save config options.\n");
    SaveConfigOptions();
    SaveSkillGroups();
    CGumpManager::SaveDesktop();
    DrawManager::InvalidateScreen();
    if (configRestartNeeded) {
        std::string notice;
        // The message gump takes narrow text, so only the low byte of each character is kept;
        // characters up to 0xFF survive.
        for (char16_t c : restartNotice)
            notice.push_back(static_cast<char>(c & 0xFF));
        CGumpManager::ShowMessageGump(notice.c_str(), nullptr, 0, 0, 0);
    }
}

// Changes working values only; the tables follow on Apply. The items set changed when a value
// really differs, so one redraw covers the whole tab.
void OptionsGump::ResetTabToDefaults()
{
    changed = false;
    for (OptionItem* item : TabItems(currentTab))
        item->ResetToDefault();
    if (changed)
        RedrawPage();
    // The page test keeps this from running while the password prompt or the change page is
    // showing. The words are replaced by a single empty row, the spare row Apply expects at the
    // end.
    if (currentTab == kFilterTab && page == kFilterTab && profanityList) {
        obscenityToggle->checked = 0;
        obscenityToggle->Redraw();
        while (profanityList->firstRow)
            profanityList->RemoveRow(profanityList->firstRow);
        profanityList->AddRow(u"", 0);
    }
}

void OptionsGump::HandleButtonPress(CGump* button)
{
    // The press is identified by the id stored in the window, not by the button passed in.
    const int id = pressedButtonId;
    (void)button;
    KSReport::trace("OptionsGump::HandleButtonPress: begin. param=%d\n", id);
    // The macro buttons take the focus from the key field, so the next key pressed is not recorded
    // for the macro that has just become current.
    if (id >= 10 && id <= 13 && keyField && CGumpManager::focusGump == keyField)
        CGumpManager::KillFocusGump();
    switch (id) {
    case 1:
        if (passwordPrompt && std::strcmp(passwordPrompt->text, CApp::filterPassword) == 0)
            ShowPage(kFilterTab);
        else
            CGumpManager::ShowMessageGump("Password incorrect!", nullptr, 0, 0, 0);
        break;
    case 2:
        // Swaps the cover for the list: the hot spot and the hint go to the hidden page, and the
        // list comes to the visible one.
        profanityHotSpot->page = 99;
        profanityHint->page = 99;
        profanityList->page = kFilterTab;
        break;
    case 3:
        // Old entries are cleared before the page appears; ShowPage then gives the first field the
        // focus.
        newPassword->SetText("");
        newPassword->Redraw();
        confirmPassword->SetText("");
        confirmPassword->Redraw();
        ShowPage(50);
        break;
    case 4: ShowPage(kFilterTab); break;
    case 5:
        if (std::strcmp(newPassword->text, confirmPassword->text) == 0) {
            // At most 31 characters of the entry are kept, and snprintf ends the string within the
            // buffer.
            std::snprintf(CApp::filterPassword, sizeof CApp::filterPassword, "%.31s", newPassword->text);
            // Kept for the next start (in the protected store): the lock
            // still locks after a restart.
            saveConfigDirective(ConfigDirectiveId::FilterPassword, CApp::filterPassword);
            ShowPage(kFilterTab);
        } else {
            CGumpManager::ShowMessageGump("Passwords did not match!", nullptr, 0, 0, 0);
        }
        break;
    case 10: {
        auto* m = new MacroRecord;
        // Walking a pointer to the link appends the new macro at the end without a special case
        // for an empty list. The blank record becomes current at once, ready for its key and
        // steps.
        MacroRecord** tail = &macroHead;
        while (*tail)
            tail = &(*tail)->next;
        *tail = m;
        macroCurrent = m;
        RefreshMacroPage();
        break;
    }
    case 11:
        if (MacroRecord* m = macroCurrent) {
            MacroRecord* previous = nullptr;
            for (MacroRecord* p = macroHead; p && p != m; p = p->next)
                previous = p;
            (previous ? previous->next : macroHead) = m->next;
            macroCurrent = m->next ? m->next : previous;
            RefreshMacroPage();
            FreeSteps(m);
            delete m;
        }
        break;
    case 12: {
        // The list has forward links only, so the predecessor is searched from the head. On the
        // first macro none is found and nothing happens.
        MacroRecord* previous = nullptr;
        for (MacroRecord* p = macroHead; p && p != macroCurrent; p = p->next)
            previous = p;
        if (previous && macroCurrent) {
            macroCurrent = previous;
            RefreshMacroPage();
        }
        break;
    }
    case 13:
        if (macroCurrent && macroCurrent->next) {
            macroCurrent = macroCurrent->next;
            RefreshMacroPage();
        }
        break;
    case 20: delete this; break;
    case 21:
        // Apply must finish before the delete, as it reads the items and controls the destructor
        // frees. After the delete only the break may follow.
        Apply();
        delete this;
        break;
    case 22: Apply(); break;
    case 23: ResetTabToDefaults(); break;
    default: break;
    }
}

// Carries an edit from a control into macroCurrent. Without a current macro there is nowhere to
// store it; for the key field the refresh then clears the shown name again.
void OptionsGump::OnChildChanged(CGump* child)
{
    if (!child)
        return;
    if (child == keyField) {
        if (macroCurrent) {
            macroCurrent->virtualKey = static_cast<int32_t>(CWinApp::capturedKey);
            // Keep the scan code only: the repeat and transition bits are not part of the key.
            macroCurrent->scanCode = static_cast<int32_t>(CWinApp::capturedKeyFlags & 0x00FF0000u);
        }
        RefreshMacroPage();
        return;
    }
    if (macroCurrent) {
        if (child == ctrlToggle)
            macroCurrent->ctrl = ctrlToggle->checked;
        else if (child == altToggle)
            macroCurrent->alt = altToggle->checked;
        else if (child == shiftToggle)
            macroCurrent->shift = shiftToggle->checked;
    }
    if (child == stepList && macroCurrent) {
        // The steps are rebuilt from all rows on each change, so the old texts are released first
        // and every reused slot is reset. Blank rows are skipped and the rest close up: kinds 3,
        // 0, 5 become steps 3 and 5 with a stepCount of 2.
        FreeSteps(macroCurrent);
        int n = 0;
        for (CMacroCmdGump* row : stepList->Rows()) {
            if (n >= kMacroStepMax)
                break;
            const int kind = row->Kind();
            if (kind == 0)
                continue;
            MacroStep& s = macroCurrent->steps[n++];
            s = MacroStep{};
            s.action = kind;
            s.number = row->ChoiceValue();
            if (const char* text = row->ArgumentText()) {
                // Longer text is cut to kMacroTextMax characters, with one more byte for the
                // terminator. If malloc fails, the step stays without text.
                const size_t len = std::min<size_t>(std::strlen(text), kMacroTextMax);
                s.text = static_cast<char*>(std::malloc(len + 1));
                if (s.text) {
                    std::memcpy(s.text, text, len);
                    s.text[len] = 0;
                }
            }
        }
        macroCurrent->stepCount = n;
    }
}

// ---------------------------------------------------------------- scroll bar

namespace {
void ScrollBarButton(CGump* parent)
{
    ForwardButtonPress(parent);
}
} // namespace

// The ids set here, 0 for up and 1 for down, are what HandleButtonPress reads. SetLayout comes
// last because it needs both buttons to place the lower one and to size the thumb's track.
OptScrollBar::OptScrollBar(OptionsGump* w, int bx, int by, int h)
    : CGump(bx, by, nullptr, nullptr, 1, 0, 0), window(w)
{
    name = "OptScrollBar";
    up = new CButtonGump(0, 0, 0, CButtonGump::kAutoRepeat, 0, ScrollBarButton, 250, 251, 0);
    up->buttonId = 0;
    up->passId = 1;
    up->AddGump(this);
    down = new CButtonGump(0, 0, 0, CButtonGump::kAutoRepeat, 0, ScrollBarButton, 252, 253, 0);
    down->buttonId = 1;
    down->passId = 1;
    down->AddGump(this);
    SetLayout(bx, by, h);
}

void OptScrollBar::SetLayout(int bx, int by, int h)
{
    x = bx;
    y = by;
    width = std::max(GumpArtWidth(257), 2);
    height = std::max(h, 1);
    stride = width;
    WindowBitmap* bmp = AllocFrame(0, width, height, "OptScrollBar pBMP");
    if (bmp) {
        const Surface dest = WindowBitmapSurface(bmp);
        DrawGump(SpanCopy, 257, 0, 0, dest);
        const int bottom = height - GumpArtHeight(255);
        const int step = GumpArtHeight(256);
        // A height of 0 for the middle art would make this loop endless, hence the test. The tiles
        // are clipped at bottom: from 20 to 340 in steps of 60, the last one starts at 320 and
        // shows 20 rows, leaving the end piece uncovered.
        if (step > 0)
            for (int ty = GumpArtHeight(257); ty < bottom; ty += step)
                DrawGumpClipped(SpanCopy, 256, Rect{0, 0, width, bottom}, 0, ty, dest);
        DrawGump(SpanCopy, 255, 0, bottom, dest);
    }
    down->y = height - down->height;
    // The track depends on the height, so the thumb is rebuilt to fit between the two buttons.
    // SetPosition then gives the new thumb the remembered offset.
    delete thumb;
    thumb = new CThumbGump(0, up->height, 1, height - down->height, nullptr, 254);
    thumb->AddGump(this);
    SetPosition(offset, maximum);
}

// Offsets run from 0 to m, which makes m + 1 positions for the thumb. The values are stored as
// well, so SetLayout can restore them.
void OptScrollBar::SetPosition(int o, int m)
{
    offset = o;
    maximum = m;
    if (thumb)
        thumb->SetPosition(o, m + 1);
}

// Passes a thumb drag on to the window, which turns it into an item offset.
void OptScrollBar::OnScroll(int position, int travel, CGump*)
{
    if (window)
        window->ScrollTo(position, travel);
}

void OptScrollBar::OnLButtonDown(int px, int py) { track.Press(thumb, up, down, px, py); }

void OptScrollBar::HandleButtonPress(CGump*)
{
    // Id 1 is the down button, so any other id scrolls up.
    if (window)
        window->ScrollStep(pressedButtonId == 1);
}
