/*
 * Builds and runs the screen where a new character's gender, hair, colours and name are chosen.
 * The constructor makes the child gumps; their changes come back through OnChildChanged, which
 * updates the row, item and colour fields and calls RedrawPreview to draw the figure from them.
 * The button handlers ignore their argument and look up the one live screen through
 * CGumpManager::charCreationGump. Next and Back hide the screen instead of deleting it, so the
 * choices are still there on return, until CloseCreationScreens deletes it.
 */
#include "frontend/appearance.h"

#include "frontend/citymap.h"
#include "frontend/creationparts.h"
#include "frontend/mainmenu.h"
#include "frontend/professiongump.h"
#include "gumps/button.h"
#include "gumps/choice.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/huecontrol.h"
#include "gumps/inputcontrol.h"
#include "gumps/listbox.h"
#include "gumps/mouse.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"

#include <algorithm>
#include <cstring>

// The last row is for women only. It has to stay last, because the list and the checks for men
// leave out row kHairRows - 1.
const StyleRow kHairStyles[kHairRows] = {
    {"NONE", 0, 0},          {"Short", 0x203B, 0x203B},   {"Long", 0x203C, 0x203C},     {"Pony Tail", 0x203D, 0x203D},
    {"Mohawk", 0x2044, 0x2044}, {"Pageboy", 0x2045, 0x2045}, {"Topknot", 0x204A, 0x204A}, {"Curly", 0x2047, 0x2047},
    {"Receding", 0x2048, 0x2048}, {"2 Tails", 0x2049, 0x2049}, {"Buns", 0, 0x2046},
};
const StyleRow kFacialHairStyles[kFacialHairRows] = {
    {"NONE", 0, 0},
    {"Goatee", 0x2040, 0x2040},
    {"Long beard", 0x203E, 0x203E},
    {"Short beard", 0x203F, 0x203F},
    {"Moustache", 0x2041, 0x2041},
    {"Short beard/moustache", 0x204B, 0x204B},
    {"Long beard/moustache", 0x204C, 0x204C},
    {"Vandyke", 0x204D, 0x204D},
};

namespace {

// Null when no screen was made or the stored pointer is no longer live, so callers have to test
// the result.
CharCreation* Screen()
{
    CGump* g = CGumpManager::charCreationGump;
    return g && CGumpManager::IsLive(g) ? static_cast<CharCreation*>(g) : nullptr;
}

// Hidden behind the next screen, which its name field's keys must not reach.
void HideScreen(CharCreation* s)
{
    s->visible = 0;
    if (CGumpManager::GetFocusGump() == s->nameField)
        CGumpManager::KillFocusGump();
}

CInputControlGump* Label(CGump* parent, int x, int y, const char* text, int tooltip)
{
    auto* l = new CInputControlGump(x, y, nullptr, InputControlSize{160, 30}, CInputControlGump::kText, 30, 9, 1153,
                                    0, 0, 0);
    l->locked = 1;
    l->tooltipNumber = tooltip;
    l->SetText(text);
    l->Redraw();
    l->AddGump(parent);
    return l;
}

CPanelChoiceGump* Panel(CharCreation* screen, int y, const char* label, int tooltip, uint16_t hue)
{
    auto* p = new CPanelChoiceGump(490, y, 130, 40, screen, nullptr, 3500, 0);
    p->entries.Add(0, label, hue);
    p->tooltipNumber = tooltip;
    p->Redraw();
    p->AddGump(screen);
    return p;
}

// Gives 0 for no hair or an unknown item, and the caller then draws nothing. Item 0x203B gives
// 1875 for a man and 1847 for a woman.
int HairArt(int item, bool female)
{
    struct A {
        int item, male, female;
    };
    static const A arts[] = {{0x203B, 1875, 1847}, {0x203C, 1876, 1842}, {0x203D, 1879, 1845}, {0x2044, 1877, 1843},
                             {0x2045, 1871, 1844}, {0x2046, 1841, 1841}, {0x2047, 1873, 1839}, {0x2048, 1880, 1846},
                             {0x2049, 1870, 1836}, {0x204A, 1874, 1840}};
    for (const A& a : arts)
        if (a.item == item)
            return female ? a.female : a.male;
    return 0;
}

int FacialHairArt(int item)
{
    static const int arts[][2] = {{0x203E, 1883}, {0x203F, 1885}, {0x2040, 1881}, {0x2041, 1884},
                                  {0x204B, 1886}, {0x204C, 1882}, {0x204D, 1887}};
    for (const auto& a : arts)
        if (a[0] == item)
            return a[1];
    return 0;
}

// Draws art hued with a chosen colour (a hue-table entry; 0 draws plain).
void DrawHued(int art, int colour, int x, int y, const Surface& dest)
{
    if (colour > 0) {
        // The hue reaches the span routine through spanHue, not as an argument, so it has to be
        // set before the draw.
        spanHue = colour;
        DrawGump(SpanHueTransparent, art, x, y, dest);
    } else {
        DrawGump(SpanCopyTransparent, art, x, y, dest);
    }
}

} // namespace

CharCreation::CharCreation() : CGump(0, 0, nullptr, nullptr, 1, 640, 480)
{
    name = "CharCreation gump";
    artId = 1260;
    tooltipNumber = -1;
    stride = 640;
    // RedrawPreview returns at once without a bitmap, so the frame has to exist before the call at
    // the end of the constructor.
    AllocFrame(0, 640, 480, "CharCreation frame0 pBMP");
    hairItem = kHairStyles[hairRow].femaleItem;
    facialHairItem = kFacialHairStyles[facialHairRow].maleItem;

    struct C {
        Colour which;
        int kind, tooltip;
        bool random;
    };
    const C made[] = {{kHair, 1, 100035, false},
                      {kFacialHair, 2, 100037, false},
                      {kSkin, 0, 100039, false},
                      {kShirt, 3, 100040, true},
                      {kPants, 4, 100041, true}};
    for (const C& c : made) {
        auto* h = new CHueControlGump(489, 138, 125, 280, c.kind, this, 3604, c.random);
        h->tooltipNumber = c.tooltip;
        // Hidden until its panel is clicked; OnChildChanged then shows it.
        h->visible = 0;
        h->AddGump(this);
        controls[c.which] = h;
        // Shirt and pants start with the hue their control picked at random. The others start at
        // 0, which draws the art plain.
        colours[c.which] = c.random ? h->selectedHue : 0;
    }

    nameField = new CInputControlGump(250, 63, nullptr, InputControlSize{210, 30}, CInputControlGump::kText, 16, 5,
                                      902, 1, 0, 0);
    nameField->noBackground = 1;
    nameField->leftMargin = 7;
    nameField->topMargin = 2;
    nameField->nameCharactersOnly = 1;
    nameField->tooltipNumber = 100043;
    nameField->Redraw();
    nameField->AddGump(this);

    Label(this, 97, 140, "Hair Style", 100036);
    hairField = new CFramedInputControlGump(97, 154, nullptr, InputControlSize{121, 24}, CInputControlGump::kChoice,
                                            10, 9, 902, 0, 0, 0);
    // The user values 1 and 2 are the numbers by which OnChoiceFieldClicked tells the two fields
    // apart.
    hairField->userValue = 1;
    hairField->tooltipNumber = 100036;
    hairField->AddGump(this);
    facialHairLabel = Label(this, 97, 185, "Facial Hair Style", 100037);
    facialHairField = new CFramedInputControlGump(97, 199, nullptr, InputControlSize{121, 24},
                                                  CInputControlGump::kChoice, 30, 1, 902, 0, 0, 0);
    facialHairField->userValue = 2;
    facialHairField->tooltipNumber = 100037;
    facialHairField->AddGump(this);

    skinPanel = Panel(this, 140, "Skin Tone", 100039, 902);
    shirtPanel = Panel(this, 185, "Shirt Color", 100040, 902);
    pantsPanel = Panel(this, 230, "Pants Color", 100041, 1153);
    // Lies exactly over the pants panel, so only one of the two may be visible;
    // ToggleCharacterGender swaps them.
    skirtPanel = Panel(this, 230, "Skirt Color", 100042, 902);
    skirtPanel->visible = 0;
    hairPanel = Panel(this, 275, "Hair Color", 100035, 902);
    facialHairPanel = Panel(this, 320, "Facial Hair Color", 100037, 1153);

    maleButton = AddPushButton(this, 310, 408, 1808, 1810, 1809, 100038, ToggleCharacterGender);
    // Shares its place with maleButton. The visible one shows the present gender, and a click on
    // either switches it.
    femaleButton = AddPushButton(this, 310, 408, 1805, 1807, 1806, 100038, ToggleCharacterGender);
    femaleButton->visible = 0;

    AddPushButton(this, 610, 445, 5540, 5542, 5541, 100045, OnCharCreationNext);
    AddPushButton(this, 586, 445, 5537, 5539, 5538, 100044, OnCharCreationBack);
    AddMainMenuButtons(this);
    // Has to come last: it writes to both choice fields and reads the colours set above.
    RedrawPreview();
}

// Lets go of the mouse and clears the manager's pointer, each only if it still refers to this
// screen, so a newer holder is left alone.
CharCreation::~CharCreation()
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (CGumpManager::charCreationGump == this)
        CGumpManager::charCreationGump = nullptr;
}

// Draws the whole picture anew from gender, items and colours, back to front: body, clothes, hair,
// then beard, all at the same preview position. Whoever changes one of those values has to call it
// afterwards.
void CharCreation::RedrawPreview()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    const bool female = gender != 0;
    const int body = female ? 1888 : 1889;
    int bw = 0, bh = 0;
    GetGumpSize(body, &bw, &bh);
    // The size of the body art serves as the test for whether the art can be drawn. Without it the
    // picture stays empty, but the choice fields below are still brought up to date.
    if (bw > 0 && bh > 0) {
        const Surface dest = WindowBitmapSurface(bmp);
        DrawNinePieceFrameRect({82, 125, 151, 310, 3600, bmp, 0});
        DrawNinePieceFrameRect({475, 125, 151, 310, 3600, bmp, 0});
        DrawGump(SpanCopyTransparent, 1800, 238, 98, dest);
        DrawGump(SpanCopyTransparent, 1801, 280, 53, dest);
        DrawGump(SpanCopyTransparent, 1802, 240, 73, dest);
        DrawGump(SpanCopyTransparent, 1803, 247, 73, dest);
        DrawGump(SpanCopyTransparent, 1804, 463, 73, dest);
        DrawHued(body, colours[kSkin], previewX, previewY, dest);
        DrawGump(SpanCopyTransparent, female ? 1891 : 1890, previewX, previewY, dest);
        DrawHued(female ? 1892 : 1848, colours[kPants], previewX, previewY, dest);
        DrawHued(female ? 1812 : 1849, colours[kShirt], previewX, previewY, dest);
        if (const int hair = HairArt(hairItem, female))
            DrawHued(hair, colours[kHair], previewX, previewY, dest);
        // A woman's preview skips the beard but facialHairItem is kept, so switching back to a man
        // brings it back.
        if (!female)
            if (const int beard = FacialHairArt(facialHairItem))
                DrawHued(beard, colours[kFacialHair], previewX, previewY, dest);
        // Indexed by Colour, so the order has to follow that enum. Each swatch starts 14 below the
        // top of its panel: the panel at 275 has its swatch at 289.
        const int swatchY[kColourCount] = {154, 289, 334, 199, 244};
        for (int c = 0; c < kColourCount; ++c) {
            if (c == kFacialHair && female)
                continue;
            const uint16_t colour = HueSwatchColour(colours[c]);
            FillRect16(490, swatchY[c], 490 + 121 - 1, swatchY[c] + 24 - 1, colour, bmp);
        }
    }
    // Writing the stored row back also undoes a pick that OnChildChanged refused.
    hairField->SetText(kHairStyles[hairRow].name);
    hairField->number = hairRow;
    hairField->Redraw();
    facialHairField->SetText(kFacialHairStyles[facialHairRow].name);
    facialHairField->number = facialHairRow;
    facialHairField->Redraw();
}

bool CharCreation::HitTest(int px, int py) { return px >= 0 && py >= 0 && px < width && py < height; }

void CharCreation::OnLButtonDown(int px, int py)
{
    dragAnchorX = px;
    dragAnchorY = py;
}

void CharCreation::OnLButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

// Opens a drop-down list over the clicked field. Unknown values do nothing, nor does the beard
// field while the character is a woman.
void CharCreation::OnChoiceFieldClicked(int value)
{
    CFramedInputControlGump* field = value == 1 ? hairField : value == 2 ? facialHairField : nullptr;
    if (!field || (field == facialHairField && gender))
        return;
    const bool hair = field == hairField;
    const int x0 = hair ? field->x : field->x + 3;
    // The rows grow the list from the height of its frame's bottom edge, so
    // that the last row stays inside the frame.
    int edgeW = 0, edgeH = 0;
    GetGumpSize(3000 + 7, &edgeW, &edgeH);
    // The list is a top-level gump, not a child of this screen, so the field's position needs the
    // screen's own x and y added.
    auto* list = new CFramedListBoxControlGump(x + x0, y + field->y, 3000, hair ? 130 : 170, std::max(edgeH, 0), 0, 1,
                                               902, 0);
    if (hair) {
        // A man's list stops before the women-only last row.
        for (int r = 0; r < (gender ? kHairRows : kHairRows - 1); ++r)
            list->AddItem(r, kHairStyles[r].name);
    } else {
        for (int r = 0; r < kFacialHairRows; ++r)
            list->AddItem(r, kFacialHairStyles[r].name);
    }
    list->inputControl = field;
    list->hotRow = -1;
    list->Redraw(-1);
    list->visible = 1;
    list->AddGump(nullptr);
    MouseManager::SetCapture(list);
    int mx = 0, my = 0;
    // The cursor may already rest over the list, so its position is passed on at once instead of
    // with the next mouse move.
    MouseManager::GetCursorPos(&mx, &my);
    list->ScreenToGumpCoords(&mx, &my);
    list->HandleMouseMoveCaptured(mx, my);
}

// Handles three kinds of children: a panel opens its hue control, a hue control delivers a colour,
// and a choice field delivers a row.
void CharCreation::OnChildChanged(CGump* child)
{
    auto show = [](CHueControlGump* c) {
        // The hue controls share one place on the screen, so the one asked for has to come to the
        // front as well.
        c->visible = 1;
        c->FillSwatches();
        c->BringToFront(0);
    };
    if (child == hairPanel)
        return show(controls[kHair]);
    if (child == facialHairPanel) {
        if (!gender)
            show(controls[kFacialHair]);
        return;
    }
    if (child == skinPanel)
        return show(controls[kSkin]);
    if (child == shirtPanel)
        return show(controls[kShirt]);
    // Pants and skirt share one hue control and one colour, so the colour stays when the gender
    // changes.
    if (child == pantsPanel || child == skirtPanel)
        return show(controls[kPants]);
    for (int c = 0; c < kColourCount; ++c)
        if (child == controls[c]) {
            colours[c] = controls[c]->selectedHue;
            RedrawPreview();
            return;
        }
    if (child == hairField) {
        const int row = hairField->number;
        // The field's number is checked before it indexes the table, and the women-only row is
        // refused for a man.
        if (row >= 0 && row < kHairRows && (gender || row < kHairRows - 1)) {
            hairRow = row;
            // In the rows a man can choose both items are equal, so femaleItem serves for both
            // genders.
            hairItem = kHairStyles[row].femaleItem;
        }
        RedrawPreview();
    } else if (child == facialHairField) {
        const int row = facialHairField->number;
        if (row >= 0 && row < kFacialHairRows) {
            facialHairRow = row;
            facialHairItem = kFacialHairStyles[row].maleItem;
        }
        RedrawPreview();
    }
}

void CharCreation::OnEnter() { OnCharCreationNext(this); }

void CharCreation::OnEscape() { OnCharCreationBack(this); }

void ToggleCharacterGender(CGump*)
{
    CharCreation* s = Screen();
    if (!s)
        return;
    s->gender = s->gender ? 0 : 1;
    const bool male = s->gender == 0;
    s->maleButton->visible = male;
    s->femaleButton->visible = !male;
    // A man cannot keep the women-only style, so he goes back to row 0, no hair. The other styles
    // stay as chosen.
    if (male && s->hairRow == kHairRows - 1) {
        s->hairRow = 0;
        s->hairItem = 0;
    }
    s->facialHairField->visible = male;
    s->facialHairLabel->visible = male;
    s->facialHairPanel->visible = male;
    s->pantsPanel->visible = male;
    s->skirtPanel->visible = !male;
    // Closes the beard colour control if it was open. For a man nothing is shown here, as a click
    // on the panel opens it.
    if (!male)
        s->controls[CharCreation::kFacialHair]->visible = 0;
    s->RedrawPreview();
}

void OnCharCreationNext(CGump*)
{
    CharCreation* s = Screen();
    if (!s)
        return;
    char typed[sizeof CApp::playerName];
    // The length comes from size(), so the text need not end in a 0. It is cut to fit playerName,
    // and the checks below see the same cut name that is stored.
    std::snprintf(typed, sizeof typed, "%.*s", static_cast<int>(s->nameField->Text().size()),
                  s->nameField->Text().data());
    // A name needs at least two characters.
    if (std::strlen(typed) <= 1) {
        ShowCreationMessage("Your character name is too short.", s);
        return;
    }
    // A nonzero result means the name is refused.
    if (CApp::ValidateName(typed)) {
        ShowCreationMessage("Unacceptable name.", s);
        return;
    }
    // Hidden only after both checks pass, so after a refusal the player can correct the name here.
    HideScreen(s);
    std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", typed);
    // The city map is made on the first pass and only shown again on later ones.
    if (!CGumpManager::cityChoiceGump) {
        auto* city = new COstmarchMapGump(s, 5528);
        CGumpManager::cityChoiceGump = city;
        city->AddGump(nullptr);
        AddMainMenuButtons(city);
    } else {
        CGumpManager::cityChoiceGump->visible = 1;
    }
    CGumpManager::SetFocusGump(CGumpManager::cityChoiceGump); // the arrows choose the city
}

// Brings back the profession screen, or opens a new one if none is live, even when there is no
// creation screen to hide.
void OnCharCreationBack(CGump*)
{
    CharCreation* s = Screen();
    if (CGump* p = CGumpManager::professionGump; p && CGumpManager::IsLive(p))
        p->visible = 1;
    else
        OpenProfessionScreen();
    if (s)
        HideScreen(s);
}

void ShowAppearanceScreen()
{
    CharCreation* s = Screen();
    if (s) {
        // The old screen is used again, with its name, colours and styles as they were left.
        s->visible = 1;
    } else {
        s = new CharCreation();
        CGumpManager::charCreationGump = s;
        s->AddGump(nullptr);
    }
    // The name is typed at once, and Enter and Esc reach the screen through it.
    CGumpManager::KillFocusGump();
    CGumpManager::SetFocusGump(s->nameField);
    s->nameField->Redraw();
}

// Deletes what is still live and clears all three pointers; a pointer that is no longer live is
// cleared without a delete. The city map goes first, as it was made with a pointer to the creation
// screen.
void CloseCreationScreens()
{
    for (CGump** slot : {&CGumpManager::cityChoiceGump, &CGumpManager::charCreationGump, &CGumpManager::professionGump}) {
        if (*slot && CGumpManager::IsLive(*slot))
            delete *slot;
        *slot = nullptr;
    }
}
