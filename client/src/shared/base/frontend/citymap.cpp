/*
 * Runs the last creation step: one start city is chosen on a map, and the choices made so far
 * become a creation request. Clicks, held-button ticks and arrow keys go through Select, which
 * keeps selected and chosen equal and reloads the city's text, and then Render, which repaints the
 * whole frame. Offered decides which cities are painted, hit and reached by keys.
 * SendCharacterCreation and LeaveCityChoice ignore their argument and find the screen through
 * CGumpManager::cityChoiceGump, so that pointer has to name the live screen.
 */
#include "frontend/citymap.h"

#include "frontend/appearance.h"
#include "frontend/charselect.h"
#include "frontend/creationparts.h"
#include "frontend/frontendlinks.h"
#include "gumps/button.h"
#include "gumps/fieldkeys.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "frontend/charchoices.h"
#include "core/config.h"
#include "report/report.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/rle.h"
#include "core/app.h"

#include <algorithm>
#include <cstring>
#include <string>

// The order matters: a city's index also picks its entry in CApp::startLocationIds and its block
// in "citytext". Text and dot positions are separate because Millhaven's dot stands 60 pixels
// right of its name (395 against 335).
const StartCity kStartCities[kStartCityCount] = {
    {"Harrowgate", 101, 143, 101, 143},  {"Brightwater", 247, 96, 247, 96}, {"Kestrel Ford", 173, 203, 173, 203},
    {"Millhaven", 335, 160, 395, 160},   {"Stonebridge", 200, 307, 200, 307}, {"Greywick", 335, 252, 335, 252},
    {"Ashmoor", 161, 396, 161, 396},     {"Fenhollow", 99, 247, 99, 247},   {"Thornbury", 277, 133, 277, 133},
};

namespace {

// The liveness check comes before the cast, so a pointer to a gump that is already gone gives
// null.
COstmarchMapGump* Screen()
{
    CGump* g = CGumpManager::cityChoiceGump;
    return g && CGumpManager::IsLive(g) ? static_cast<COstmarchMapGump*>(g) : nullptr;
}

} // namespace

COstmarchMapGump::COstmarchMapGump(CGump* owner_, int art) : CGump(0, 0, nullptr, nullptr, 1, 640, 480)
{
    name = "map gump";
    tooltipNumber = -1;
    ownerScreen = owner_;
    ownerArt = art;
    stride = 640;
    // The frame has to exist before Render, which paints into the current bitmap and returns early
    // without one.
    AllocFrame(0, 640, 480, "text frame0");
    nextButton = AddPushButton(this, 610, 445, 5540, 5542, 5541, -1,
                                   [](CGump* g) { SendCharacterCreation(g); });
    backButton = AddPushButton(this, 586, 445, 5537, 5539, 5538, -1, LeaveCityChoice);
    // A shard whose list stops before the usual start city starts the
    // choice on the first city it has.
    for (int i = 0; !Offered(selected) && i < kStartCityCount; ++i)
        if (Offered(i))
            selected = chosen = hovered = i;
    // With two start locations the preset city 2 is not offered, so city 1 is taken, or city 0
    // when all cities are allowed. If no city is offered, 2 stays and its name is still copied.
    std::snprintf(selectedName, sizeof selectedName, "%s", kStartCities[selected].name);
    LoadCityText(this);
    Render();
}

// Both global references are dropped only when they name this screen, so a newer screen's capture
// or pointer survives.
COstmarchMapGump::~COstmarchMapGump()
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (CGumpManager::cityChoiceGump == this)
        CGumpManager::cityChoiceGump = nullptr;
}

// Without a start location list only the city rule below applies. With three locations and not all
// cities allowed, just cities 1 and 2 remain.
bool COstmarchMapGump::Offered(int city)
{
    if (city < 0 || city >= kStartCityCount)
        return false;
    // The city's number indexes the shard's start locations: a city past
    // the character list's locations cannot be asked for.
    if (CApp::startLocationIds && city >= CApp::startLocationCount)
        return false;
    return (city >= 1 && city <= 4) || CApp::allCitiesAllowed;
}

// The lowest index wins where areas overlap. The name's area runs from one text height above textY
// to one below it.
int COstmarchMapGump::CityAt(int px, int py) const
{
    for (int i = 0; i < kStartCityCount; ++i) {
        if (!Offered(i))
            continue;
        int w = 0, h = 0, b = 0;
        FontManager::CalcInfo(3, kStartCities[i].name, &w, &h, &b);
        const StartCity& c = kStartCities[i];
        if (px >= c.textX && px <= c.textX + w && py >= c.textY - h && py <= c.textY + h)
            return i;
        // The city's dot chooses it too (one dot stands apart from its name).
        int dw = 0, dh = 0;
        // The size is taken from the same art Render draws for this state, so the hit area follows
        // the visible dot.
        GetGumpSize(i == selected ? 1210 : 1209, &dw, &dh);
        if (px >= c.dotX && px < c.dotX + dw && py >= c.dotY && py < c.dotY + dh)
            return i;
    }
    return -1;
}

// A miss (-1) leaves the choice alone. The early return for an unchanged city also keeps the
// description box from being rebuilt on each repeat from HandleMouseTick. Nothing is painted here,
// so callers follow with Render.
void COstmarchMapGump::Select(int city)
{
    if (city < 0 || city == chosen)
        return;
    selected = chosen = city;
    std::snprintf(selectedName, sizeof selectedName, "%s", kStartCities[city].name);
    LoadCityText(this);
}

void COstmarchMapGump::Render()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    const Surface dest = WindowBitmapSurface(bmp);
    DrawGump(SpanCopyTransparent, ownerArt, 57, 49, dest);
    DrawGump(SpanCopyTransparent, 5536, 0, 4, dest);
    for (int i = 0; i < kStartCityCount; ++i) {
        if (!Offered(i))
            continue;
        const StartCity& c = kStartCities[i];
        DrawGump(SpanCopyTransparent, i == selected ? 1210 : 1209, c.dotX, c.dotY, dest);
        // Selection outranks hovering. A hovered value of -1 matches no city, so the names then
        // show only the selected or the plain hue.
        const int hue = i == selected ? 1153 : i == hovered ? 153 : 88;
        FontManager::DrawStringBufEllips(c.textX, c.textY, 3, hue, c.name, dest, clipRect);
    }
}

void COstmarchMapGump::HandleKey(int key)
{
    const int step = key == FieldKeys::kLeft || key == FieldKeys::kUp      ? -1
                     : key == FieldKeys::kRight || key == FieldKeys::kDown ? 1
                                                                           : 0;
    if (step == 0)
        return;
    // Cities that are not offered are stepped over, and the ends do not wrap. From city 4 without
    // all cities allowed, a step right runs through 5 to 8 and changes nothing.
    for (int city = chosen + step; city >= 0 && city < kStartCityCount; city += step)
        if (Offered(city)) {
            Select(city);
            Render();
            return;
        }
}

void COstmarchMapGump::Draw(const Rect& clip) { CGump::Draw(clip); }

// The area reaches 200 pixels past the right edge and 150 past the bottom; there is no lower limit
// on either coordinate.
bool COstmarchMapGump::HitTest(int px, int py) { return px < width + 200 && py < height + 150; }

void COstmarchMapGump::HandleMouseMove(int px, int py)
{
    MouseManager::SetCursorKind(17);
    hovered = CityAt(px, py);
    Render();
}

void COstmarchMapGump::OnLButtonDown(int px, int py)
{
    Select(CityAt(px, py));
    Render();
    // The press point is kept for HandleMouseTick, which repeats the selection there while the
    // button is held.
    dragAnchorX = px;
    dragAnchorY = py;
    pressed = 1;
    BringToFront(CGumpManager::GetFocusGump() == this); // the arrows stay the screen's
    click.Press();
}

void COstmarchMapGump::OnLButtonUp(int, int)
{
    pressed = 0;
    const bool twice = click.Release();
    // Capture is given up before the double click is acted on, so the request does not start with
    // the mouse still held by this screen.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (twice) {
        click.clickState = 0;
        SendCharacterCreation(this);
    }
}

// While the button is held, every second tick selects again at the press point; moving the mouse
// does not shift that point. The toggle starts at 0, so the first such tick acts.
void COstmarchMapGump::HandleMouseTick()
{
    click.Tick();
    if (!pressed)
        return;
    tickToggle ^= 1;
    if (tickToggle) {
        Select(CityAt(dragAnchorX, dragAnchorY));
        Render();
    }
}

// Gathers the paragraphs of one block, joined by blank lines. For city 2 the texts after the third
// ".END" are taken, up to the fourth; block 0 belongs to no city.
void LoadCityText(COstmarchMapGump* screen)
{
    if (screen->selected < 0)
        return;
    // Blocks end at ".END"; city i is block i + 1.
    const int count = CreationSectionCount("citytext");
    if (count <= 0)
        return;
    int block = 0;
    std::u16string text;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        const std::u16string t = CreationSectionText16("citytext", i);
        if (t == u".END") {
            if (block == screen->selected + 1) {
                found = true;
                break;
            }
            ++block;
            continue;
        }
        if (block == screen->selected + 1)
            text += (text.empty() ? u"" : u"\n\n") + t;
    }
    // A last block without its closing ".END" still counts. If the section ends before the wanted
    // block, the old description stays.
    if (!found && block != screen->selected + 1)
        return;
    // Read-only, in the small frame.
    screen->descriptionBox = ReplaceCreationDescription(screen, screen->descriptionBox, 0x2002, {452, 60, 173, 367},
                                                        text);
}

// Copies the appearance choices into the shared request, adds city, shard and slot, and passes it
// to the link. True means it was handed over, not that the server accepted it.
bool SendCharacterCreation(CGump*)
{
    COstmarchMapGump* screen = Screen();
    CGump* a = CGumpManager::charCreationGump;
    if (!screen || !a || !CGumpManager::IsLive(a))
        return false;
    auto* look = static_cast<CharCreation*>(a);
    CharacterCreation& req = charCreateRequest();
    // All colours are checked before the request is touched, because the casts to 16 bits below
    // would hide a negative or oversized value. Valid values run from 0 to kEntryCount - 1.
    for (int colour : look->colours)
        if (colour < 0 || colour + 1 > HueManager::kEntryCount) {
            KSReport::error("SendCharacterCreation: colour %d is outside the hue table; nothing sent.\n", colour);
            return false;
        }
    req.female = look->gender ? 1 : 0;
    req.skinHue = static_cast<uint16_t>(look->colours[CharCreation::kSkin]);
    req.hairStyle = static_cast<uint16_t>(look->hairItem);
    req.hairHue = static_cast<uint16_t>(look->colours[CharCreation::kHair]);
    // A female character gets facial hair style 0 whatever was picked; its hue is still copied.
    req.facialHairStyle = static_cast<uint16_t>(look->gender ? 0 : look->facialHairItem);
    req.facialHairHue = static_cast<uint16_t>(look->colours[CharCreation::kFacialHair]);
    req.shirtHue = static_cast<uint16_t>(look->colours[CharCreation::kShirt]);
    req.pantsHue = static_cast<uint16_t>(look->colours[CharCreation::kPants]);

    const int city = std::max(screen->chosen, 0);
    if (CApp::startLocationIds) {
        if (city >= CApp::startLocationCount) {
            KSReport::error("SendCharacterCreation: city %d is past the %d start locations; nothing sent.\n", city,
                            CApp::startLocationCount);
            char text[160];
            std::snprintf(text, sizeof text, "This shard has no start location in %s. Choose a city shown on the map.",
                          kStartCities[std::min(city, kStartCityCount - 1)].name);
            ShowCreationMessage(text, screen);
            return false;
        }
        req.startLocationIndex = static_cast<uint8_t>(CApp::startLocationIds[city] & 0xFF);
    } else {
        // Without a start location list, 255 goes out in place of a location id.
        req.startLocationIndex = 255;
    }
    req.shardIndex = static_cast<uint8_t>(CApp::lastServerID & 0xFF);

    // Finds the lowest slot no entry uses: with 0, 1 and 3 taken it stops at 2. The entries are
    // rescanned for each candidate because slot numbers need not be in order. Without a live
    // selection screen the slot is 0.
    int slot = 0;
    if (CGump* g = CGumpManager::loginGump; g && CGumpManager::IsLive(g)) {
        auto* sel = static_cast<CLoginGump*>(g);
        for (bool taken = true; taken && slot < CLoginGump::kEntries; ) {
            taken = false;
            for (int i = 0; i < sel->count; ++i)
                if (sel->slotNumbers[i] == slot)
                    taken = true;
            if (taken)
                ++slot;
        }
    }
    CApp::defaultChar = slot;
    // When all slots are taken the search ends at kEntries, and this test keeps that index out of
    // characterNames. The name is cut to 29 characters, leaving room for the terminator.
    if (slot < CLoginGump::kEntries)
        std::snprintf(CApp::characterNames[slot], sizeof CApp::characterNames[slot], "%.29s", CApp::playerName);
    CApp::speechHue = 90;
    CApp::emoteHue = 549;
    saveConfigDirective(ConfigDirectiveId::PlayerName, CApp::playerName);
    char value[16];
    std::snprintf(value, sizeof value, "%d", slot);
    saveConfigDirective(ConfigDirectiveId::DefaultChar, value);
    frontend::CreateCharacter(req);
    // Looked up only after the request, which is what puts up the waiting box.
    if (CGump* box = CGumpManager::waitingGump; box && CGumpManager::IsLive(box))
        box->waitOwnerGump = screen;
    return true;
}

// The screen is fetched first, and the appearance screen is shown before this one is hidden and
// deleted. The final assignment also clears a pointer that no longer named a live gump, which the
// destructor would not do.
void LeaveCityChoice(CGump*)
{
    COstmarchMapGump* screen = Screen();
    ShowAppearanceScreen();
    if (screen) {
        screen->visible = 0;
        delete screen;
    }
    CGumpManager::cityChoiceGump = nullptr;
}
