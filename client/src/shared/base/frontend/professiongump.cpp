/*
 * Lets the player walk a tree of professions loaded from prof.txt, or set stats and skills by
 * hand, and writes the outcome into the shared character creation request. A click on a choice
 * button ends in SelectProfessionNode, which rebuilds the level and its description; the sliders,
 * fields and skill list report numbered codes to OnNotify. Both paths then export the values and
 * redraw. The screen owns the records while the buttons and the current choice point into them, so
 * the records must outlive both. Old buttons must be deleted before a new level is built, because
 * building only appends.
 */
#include "frontend/professiongump.h"

#include "frontend/appearance.h"
#include "frontend/charselect.h"
#include "frontend/creationparts.h"
#include "frontend/mainmenu.h"
#include "world/skills.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "frontend/charchoices.h"
#include "os/message_box.h"
#include "files/filemgr.h"
#include "report/report.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "core/app.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr char kSection[] = "professn";
// The read buffer is two bytes longer, so fgets takes at most 255 characters at a time; the rest
// of a longer line comes back as a line of its own.
constexpr int kMaxLine = 254;

// The next token of s from *pos, split at any of seps; "" at the end.
std::string Token(const char* s, size_t* pos, const char* seps)
{
    // Leading separators are skipped, so a run of blanks counts as one and a token is empty only
    // at the end of the string. *pos is left just after the token: from "Gump 5504" the first call
    // gives "Gump" and leaves 4, the second gives "5504".
    size_t p = *pos;
    while (s[p] && std::strchr(seps, s[p]))
        ++p;
    const size_t start = p;
    while (s[p] && !std::strchr(seps, s[p]))
        ++p;
    *pos = p;
    return std::string(s + start, p - start);
}

constexpr char kWordSeps[] = " \t\n\r";
constexpr char kNameSeps[] = " \t\n\r\"";
constexpr char kListSeps[] = " ,.\t\n\r\"";

// Text without a leading number gives 0, and values outside 16 bits are held at the ends, so 40000
// becomes 32767 instead of wrapping to a negative.
int16_t Number(const std::string& t) { return static_cast<int16_t>(std::clamp(std::atoi(t.c_str()), -32768, 32767)); }

// Gives null when no screen is open or the stored pointer no longer names a live gump. The next
// and back callbacks use this instead of their argument.
CProfessionGump* Screen()
{
    CGump* g = CGumpManager::professionGump;
    return g && CGumpManager::IsLive(g) ? static_cast<CProfessionGump*>(g) : nullptr;
}

} // namespace

// The caller owns the returned records, and a null file gives an empty list. Parents are linked
// after the whole file is read, as a child may stand before or after its category.
std::vector<ProfessionRecord*> ParseProfessionFile(FILE* file)
{
    std::vector<ProfessionRecord*> out;
    if (!file)
        return out;
    ProfessionRecord* cur = nullptr;
    char line[kMaxLine + 2];
    while (std::fgets(line, sizeof line, file)) {
        // Begin and End are sought anywhere in the line and with matching case, unlike the
        // keywords below. A second Begin before an End drops the unfinished record.
        if (std::strstr(line, "Begin")) {
            delete cur;
            cur = new ProfessionRecord();
            continue;
        }
        if (std::strstr(line, "End")) {
            if (cur)
                out.push_back(cur);
            cur = nullptr;
            continue;
        }
        if (!cur)
            continue;
        size_t pos = 0;
        const std::string key = Token(line, &pos, kWordSeps);
        auto is = [&](const char* k) { return strcasecmp(key.c_str(), k) == 0; };
        if (is("Name")) {
            cur->name = Token(line, &pos, kNameSeps);
        } else if (is("TrueName")) {
            // The true name may hold blanks, so it is taken whole between the first two quotes;
            // when either quote is absent it is empty.
            const char* q = std::strchr(line + pos, '"');
            const char* e = q ? std::strchr(q + 1, '"') : nullptr;
            cur->trueName = q && e ? std::string(q + 1, e) : std::string();
        } else if (is("Desc")) {
            cur->description = Number(Token(line, &pos, kWordSeps));
        } else if (is("TopLevel")) {
            cur->topLevel = strcasecmp(Token(line, &pos, kWordSeps).c_str(), "true") == 0;
        } else if (is("Gump")) {
            cur->picture = Number(Token(line, &pos, kWordSeps));
        } else if (is("Type")) {
            cur->category = strcasecmp(Token(line, &pos, kWordSeps).c_str(), "Category") == 0;
        } else if (is("Children")) {
            // An empty token means the end of the line and stops the loop. Children are kept by
            // name because their records may not have been read yet.
            for (std::string t = Token(line, &pos, kListSeps); !t.empty(); t = Token(line, &pos, kListSeps))
                cur->children.push_back(t);
        } else if (is("Stat")) {
            const std::string stat = Token(line, &pos, kListSeps);
            const int16_t v = Number(Token(line, &pos, kListSeps));
            if (strcasecmp(stat.c_str(), "Str") == 0)
                cur->strength = v;
            else if (strcasecmp(stat.c_str(), "Dex") == 0)
                cur->dexterity = v;
            else if (strcasecmp(stat.c_str(), "Int") == 0)
                cur->intelligence = v;
        } else if (is("Skill")) {
            ProfessionRecord::Skill s;
            s.number = static_cast<int16_t>(SkillIndexByName(Token(line, &pos, kListSeps).c_str()));
            s.value = Number(Token(line, &pos, kListSeps));
            cur->skills.push_back(s);
        }
    }
    // A record still open at the end of the file is dropped; after a proper End cur is null, which
    // delete accepts.
    delete cur;
    // Names are compared with case here. When two categories list the same child, the later one in
    // the file becomes its parent, and that is where the up button leads.
    for (ProfessionRecord* r : out)
        for (const std::string& child : r->children)
            for (ProfessionRecord* c : out)
                if (c->name == child)
                    c->parent = r;
    return out;
}

// Compared by name without regard to case, so the rule holds whatever number the skill has.
bool IsSkillOffered(int skill)
{
    const char* n = SkillName(skill);
    for (const char* refused : {"stealth", "remove trap", "necromancy"})
        if (strcasecmp(n, refused) == 0)
            return false;
    return true;
}

// ---- CProfessionButton ----

CProfessionButton::CProfessionButton(ProfessionRecord* r, CProfessionGump* s)
    : CGump(0, 0, nullptr, nullptr, 1, 0, 0), record(r), screen(s)
{
    name = "profession button";
    GetGumpSize(1417, &width, &height);
    // At least one pixel each way leaves a frame to allocate even when the art gives no size.
    width = std::max(width, 1);
    height = std::max(height, 1);
    stride = width;
    AllocFrame(0, width, height, "frame0");
    Render();
}

void CProfessionButton::Render()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    const Surface dest = WindowBitmapSurface(bmp);
    DrawGump(SpanCopyTransparent, 1417, 0, 0, dest);
    // The pressed picture of a profession is the gump right after its normal one, so 5000 would
    // change to 5001. A button without a record stands for the custom choice and has its own pair.
    if (record)
        DrawGump(SpanCopyTransparent, record->picture + (pressed ? 1 : 0), 9, 8, dest);
    else
        DrawGump(SpanCopyTransparent, pressed ? 5506 : 5504, 9, 8, dest);
}

bool CProfessionButton::HitTest(int px, int py) { return px >= 0 && py >= 0 && px < width && py < height; }

void CProfessionButton::OnLButtonDown(int, int)
{
    pressed = 1;
    Render();
}

// SelectProfessionNode must stay the last call: it deletes the level's buttons, this one among
// them, so no member may be touched after it. The capture is given up first, so that it does not
// keep pointing at a deleted button.
void CProfessionButton::OnLButtonUp(int, int)
{
    pressed = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    Render();
    SelectProfessionNode(screen, this);
}

// ---- CProfessionInputGump ----

CProfessionInputGump::CProfessionInputGump(int x_, int y_, CSliderListener* l, int c)
    : CFramedInputControlGump(x_, y_, nullptr, InputControlSize{105, 25}, CInputControlGump::kText, 30, 1, 902, 0, 0,
                              0),
      listener(l), code(c)
{
    hoverHue = 696;
    focusHue = 35;
    tooltipNumber = -1;
    SetText("Click here");
    Redraw();
}

// The field serves as a button: a release reports the code to the listener, and the base class's
// own release handling is not run.
void CProfessionInputGump::OnLButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (listener)
        listener->OnNotify(code);
}

// ---- CSkillChoiceGump ----

CSkillChoiceGump::CSkillChoiceGump(CGump* owner, int x_, int y_, CSliderListener* l)
    : CScrollChoiceGump(owner, 3000, x_, y_, 224, 214, nullptr, 0, 0), listener(l)
{
    font = 9;
}

// A hidden list must not take clicks meant for what lies under it.
bool CSkillChoiceGump::HitTest(int px, int py) { return visible && CScrollChoiceGump::HitTest(px, py); }

void CSkillChoiceGump::Draw(const Rect& clip)
{
    if (visible)
        CScrollChoiceGump::Draw(clip);
}

void CSkillChoiceGump::ChooseAt(int px, int py)
{
    const int row = EntryAt(px, py);
    if (row < 0 || row >= entries.count)
        return;
    visible = 0;
    // Set before the listener is told, since OnNotify reads the row back from the list.
    chosenRow = row;
    // The list stays to be opened again: the press that chose ends here, as
    // its release goes to whatever lies under the hidden list.
    click = ClickTracker{};
    chooseCounter = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (listener)
        listener->OnNotify(kNotifyCode);
}

// ---- CProfessionGump ----

CProfessionGump::CProfessionGump() : CGump(0, 0, nullptr, nullptr, 1, 640, 480)
{
    name = "profession gump";
    tooltipNumber = -1;
    stride = 640;
    AllocFrame(0, 640, 480, "frame0");
    statGroup.listener = this;
    skillGroup.listener = this;
    AddMainMenuButtons(this);
    // The records must be in place before BuildProfessionLevel asks for the top level; if the file
    // cannot be opened, just the custom button appears there.
    ReadProfessionFile(this);

    upButton = new CSimpleButton(4506, 4509, 4510, this, 0);
    upButton->x = 200;
    upButton->y = 356;
    upButton->AddGump(this);

    // Codes 1 to 3 are the stat sliders, 4 to 6 the skill sliders, 7 to 9 the skill fields and 10
    // the skill list. The start values meet the group totals: 44 + 11 + 10 = 65, and 50 + 50 + 0 =
    // 100.
    const int statIds[3] = {1, 2, 3}, statValues[3] = {44, 11, 10}, statY[3] = {137, 167, 197};
    for (int i = 0; i < 3; ++i) {
        auto* s = new CSliderGump(500, statY[i], statIds[i], &statGroup);
        s->SetRange(10, 45);
        s->SetValue(statValues[i]);
        s->visible = 0;
        s->AddGump(this);
        statGroup.Add(s);
        statSliders[i] = s;
    }
    const int skillValues[3] = {50, 50, 0}, skillY[3] = {256, 289, 319};
    for (int i = 0; i < 3; ++i) {
        auto* s = new CSliderGump(500, skillY[i], 4 + i, &skillGroup);
        s->SetRange(0, 50);
        s->SetValue(skillValues[i]);
        s->visible = 0;
        s->AddGump(this);
        skillGroup.Add(s);
        skillSliders[i] = s;
        auto* f = new CProfessionInputGump(350, skillY[i], this, 7 + i);
        f->visible = 0;
        f->AddGump(this);
        skillFields[i] = f;
    }

    skillList = new CSkillChoiceGump(this, 120, 137, this);
    // Each row keeps k, its place in the alphabetical order, not the skill number. Refused skills
    // leave gaps: if only k = 3 is left out, row 3 holds k = 4, so a chosen row has to be
    // translated through its entry's value.
    for (int k = 0; k < skillCount && k < kSkillNameCount; ++k)
        if (IsSkillOffered(skillAlphaOrder[k]))
            skillList->AddItem(k, SkillName(skillAlphaOrder[k]), 902);
    skillList->Redraw();
    skillList->visible = 0;
    skillList->AddGump(this);

    AddPushButton(this, 610, 445, 5540, 5542, 5541, -1, OnProfessionNext);
    AddPushButton(this, 586, 445, 5537, 5539, 5538, -1, OnProfessionBack);

    // Must follow the creation of the sliders and fields, since it hides them through the arrays
    // filled above.
    BuildProfessionLevel(this, nullptr);
    for (int& c : chosenSkills)
        c = 0;
    CharacterCreation& req = charCreateRequest();
    std::fill(std::begin(req.skill), std::end(req.skill), uint8_t{0});
    ShowProfessionDescription(this);
    Render();
}

CProfessionGump::~CProfessionGump()
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    for (ProfessionRecord* r : records)
        delete r;
    // Cleared only while it still names this screen, so that the entry of a newer screen is left
    // alone.
    if (CGumpManager::professionGump == this)
        CGumpManager::professionGump = nullptr;
}

void CProfessionGump::DeleteButtons()
{
    // A button may already have been deleted elsewhere, so each is checked before it is freed; the
    // list is emptied in either case.
    for (CProfessionButton* b : buttons)
        if (CGumpManager::IsLive(b))
            delete b;
    buttons.clear();
}

void ReadProfessionFile(CProfessionGump* screen)
{
    FILE* f = FileManager::open("prof.txt", "rt");
    if (!f) {
        KSReport::error("%s: cannot open \"prof.txt\".\n", __FILE__);
        return;
    }
    screen->records = ParseProfessionFile(f);
    FileManager::close(f);
}

namespace {

ProfessionRecord* FindRecord(CProfessionGump* screen, const std::string& name)
{
    for (ProfessionRecord* r : screen->records)
        if (r->name == name)
            return r;
    return nullptr;
}

void AddButton(CProfessionGump* screen, ProfessionRecord* r)
{
    auto* b = new CProfessionButton(r, screen);
    b->x = 500;
    // The list's size before the push gives the row, so the buttons stand at y 100, 179, 258 and
    // so on.
    b->y = 100 + 79 * static_cast<int>(screen->buttons.size());
    b->AddGump(screen);
    screen->buttons.push_back(b);
}

void ShowValueControls(CProfessionGump* screen, int shown)
{
    for (int i = 0; i < 3; ++i) {
        screen->statSliders[i]->visible = shown;
        screen->skillSliders[i]->visible = shown;
    }
}

} // namespace

// Null is the top level, a category lists its children, and a profession shows its values with no
// buttons. The caller has to run DeleteButtons first and to set current itself.
void BuildProfessionLevel(CProfessionGump* screen, ProfessionRecord* r)
{
    ShowValueControls(screen, 0);
    for (CProfessionInputGump* f : screen->skillFields)
        f->visible = 0;
    screen->showValues = 0;
    CApp::allCitiesAllowed = 0;
    if (!r || r->category) {
        // A level of choices has no profession chosen: the last one's skills
        // go with it, so "next" cannot take them on unseen.
        for (int& c : screen->chosenSkills)
            c = 0;
    }
    if (!r) {
        for (ProfessionRecord* t : screen->records)
            if (t->topLevel)
                AddButton(screen, t);
        AddButton(screen, nullptr);
    } else if (r->category) {
        for (const std::string& child : r->children) {
            ProfessionRecord* c = FindRecord(screen, child);
            // A missing child ends the level here. Buttons added before it stay, and the caller
            // does the drawing that this early return leaves out.
            if (!c) {
                char text[256];
                std::snprintf(text, sizeof text,
                              "Couldn't find Profession %s in profession.txt.  Please insure that KS is fully "
                              "installed on your computer.",
                              child.c_str());
                os::ShowMessageBox(text, "Profession Gump", os::BoxButtons::Ok, os::BoxIcon::Error);
                return;
            }
            AddButton(screen, c);
        }
    } else {
        ShowValueControls(screen, 1);
        screen->showValues = 1;
        const int stats[3] = {r->strength, r->dexterity, r->intelligence};
        for (int i = 0; i < 3; ++i)
            screen->statSliders[i]->SetValue(stats[i]);
        for (int i = 0; i < 3; ++i) {
            // A profession with fewer than three skills fills the rest with skill 0 at value 0,
            // and skills past the third are ignored.
            const bool has = i < static_cast<int>(r->skills.size());
            const int number = has ? r->skills[static_cast<size_t>(i)].number : 0;
            screen->skillSliders[i]->SetValue(has ? r->skills[static_cast<size_t>(i)].value : 0);
            screen->chosenSkills[i] = number;
        }
        // Values from the file that miss the totals are balanced like a moved slider.
        if (screen->statGroup.Sum() != screen->statGroup.total)
            screen->statGroup.OnNotify(1);
        // Codes 1 and 4 name the first slider of each group as the one moved. Skills of 50, 40 and
        // 0, for example, sum to 90 instead of 100 and so go to the group.
        if (screen->skillGroup.Sum() != screen->skillGroup.total)
            screen->skillGroup.OnNotify(4);
    }
    screen->Render();
}

void SelectProfessionNode(CProfessionGump* screen, CProfessionButton* button)
{
    if (!screen || !CGumpManager::IsLive(screen))
        return;
    // Read before DeleteButtons, which frees the button passed in.
    ProfessionRecord* r = button->record;
    if (r) {
        screen->DeleteButtons();
        BuildProfessionLevel(screen, r);
        screen->previous = screen->current;
        // Has to be set before the description is built below, as that reads it; the up button
        // climbs from here as well.
        screen->current = r;
    } else {
        // The custom choice has no record, so current stays null and this flag tells
        // ShowProfessionDescription to show its text instead of the general one.
        // BuildProfessionLevel clears it again.
        CApp::allCitiesAllowed = 1;
        screen->DeleteButtons();
        ShowValueControls(screen, 1);
        for (CProfessionInputGump* f : screen->skillFields)
            f->visible = 1;
        screen->showValues = 1;
        for (int& c : screen->chosenSkills)
            c = 0;
        if (screen->descriptionBox && CGumpManager::IsLive(screen->descriptionBox))
            delete screen->descriptionBox;
        screen->descriptionBox = nullptr;
    }
    ShowProfessionDescription(screen);
    ExportProfessionChoice(screen);
    screen->Render();
}

void ShowProfessionDescription(CProfessionGump* screen)
{
    // Titles from text 0, one empty text at E, then the descriptions.
    const int count = CreationSectionCount(kSection);
    int e = -1;
    for (int i = 0; i < count; ++i)
        if (CreationSectionText16(kSection, i).empty()) {
            e = i;
            break;
        }
    // Title 0 is the custom choice, and a record's title stands one past its description number.
    // With E = 4, text 5 is the general description shown before a choice; a record with
    // description 1 gets n = 2, so title text 2 and description text 4 + 2 + 2 = 8.
    const int n = screen->current ? screen->current->description + 1 : CApp::allCitiesAllowed ? 0 : -1;
    std::u16string text;
    if (e >= 0) {
        if (n < 0)
            text = CreationSectionText16(kSection, e + 1);
        else if (n < e)
            text = CreationSectionText16(kSection, n) + u"\n" + CreationSectionText16(kSection, e + 2 + n);
    }
    // Plain text in the small frame, read-only.
    screen->descriptionBox = ReplaceCreationDescription(screen, screen->descriptionBox, 0x2022, {120, 137, 219, 214},
                                                        text);
}

// The request holds bytes, so values are clamped before the cast: a skill number of -1 goes out as
// 0, not 255. Stats are raised to at least 10, the lower end of their sliders.
void ExportProfessionChoice(CProfessionGump* screen)
{
    CharacterCreation& req = charCreateRequest();
    for (int i = 0; i < 3; ++i) {
        req.skillValue[i] = static_cast<uint8_t>(std::clamp(screen->skillSliders[i]->value, 0, 255));
        req.skill[i] = static_cast<uint8_t>(std::clamp(screen->chosenSkills[i], 0, 255));
    }
    req.strength = static_cast<uint8_t>(std::clamp(screen->statSliders[0]->value, 10, 255));
    req.dexterity = static_cast<uint8_t>(std::clamp(screen->statSliders[1]->value, 10, 255));
    req.intelligence = static_cast<uint8_t>(std::clamp(screen->statSliders[2]->value, 10, 255));
}

void CProfessionGump::OnNotify(int code)
{
    // Goes up one level. A top-level record has a null parent, which rebuilds the top; with no
    // current record there is no level to leave.
    if (code == 0) {
        if (current) {
            current = current->parent;
            DeleteButtons();
            BuildProfessionLevel(this, current);
            ShowProfessionDescription(this);
        }
    } else if (code >= 7 && code <= 9) {
        // One list serves all three fields, so editedField remembers which one opened it: code 8
        // gives 1, the second field.
        skillList->visible = 1;
        skillList->BringToFront(0);
        editedField = code - 7;
    } else if (code == CSkillChoiceGump::kNotifyCode) {
        // Leads from the row to the entry's k, then through the alphabetical order to the skill
        // number. Each index is range-checked before its array is read.
        const int row = skillList->chosenRow;
        if (row >= 0 && row < skillList->entries.count) {
            const int k = skillList->entries.values[row];
            if (k >= 0 && k < skillCount && k < kSkillNameCount) {
                const int skill = skillAlphaOrder[k];
                chosenSkills[editedField] = skill;
                skillFields[editedField]->SetText(SkillName(skill));
                skillFields[editedField]->Redraw();
            }
        }
    }
    // Codes with no branch above, such as those of the sliders, come straight here to have the
    // present values exported and drawn.
    ExportProfessionChoice(this);
    Render();
}

// A press on the picture of the current choice does the same as the up button.
void CProfessionGump::OnLButtonDown(int px, int py)
{
    int w = 0, h = 0;
    GetGumpSize(5545, &w, &h);
    if (px > 231 && px < 231 + w && py > 51 && py < 51 + h)
        OnNotify(0);
}

void CProfessionGump::OnLButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

constexpr uint32_t kProfessionTitleStyle = 18;

void CProfessionGump::Render()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    const Surface dest = WindowBitmapSurface(bmp);
    const Rect all{0, 0, 640, 480};
    DrawNinePieceFrameRect({80, 80, 546, 352, 2600, bmp, 0});
    DrawGump(SpanCopy, 1419, 145, 57, dest);
    DrawGump(SpanCopyTransparent, 1417, 222, 44, dest);
    if (showValues) {
        const char* statNames[3] = {"Strength", "Dexterity", "Intelligence"};
        const int statY[3] = {146, 176, 206}, skillY[3] = {270, 303, 333};
        char v[16];
        for (int i = 0; i < 3; ++i) {
            FontManager::DrawString(360, statY[i], 1, 1, statNames[i], dest, all);
            std::snprintf(v, sizeof v, "%d", statSliders[i]->value);
            FontManager::DrawString(460, statY[i], 1, 1, v, dest, all);
            // A long name is cut with an ellipsis before its value.
            FontManager::DrawStringBufEllips(360, skillY[i], 1, 1, SkillName(chosenSkills[i]), dest,
                                             Rect{0, 0, 456, 480});
            std::snprintf(v, sizeof v, "%d", skillSliders[i]->value);
            FontManager::DrawString(460, skillY[i], 1, 1, v, dest, all);
        }
    }
    // The titles in 16-bit style 18, in the brightest colour of hue 1 (the
    // screen's other texts).
    uint16_t titleColour = HueManager::Ramp(0)[31];
    if (GraphicManager::use565)
        titleColour = To565(titleColour);
    // Pushed before the titles are measured, so that measuring and drawing use the same style, and
    // popped once after the loop.
    UnicodePushStyle(kProfessionTitleStyle);
    for (CProfessionButton* b : buttons) {
        const std::u16string title = CreationSectionText16(kSection, b->record ? b->record->description + 1 : 0);
        int tw = 0, th = 0, third = 0;
        // The title wraps at 145 pixels, ends at the button's left edge and is centred over a
        // height of 85: one 25 high starts 30 below the button's top.
        UnicodeCalcInfoWrapped(title.c_str(), 145, &tw, &th, &third);
        UnicodeDrawText(dest, 145, title.c_str(), b->x - tw, b->y + (85 - th) / 2, titleColour, all, false);
    }
    UnicodePopStyle();
    DrawGump(SpanCopyTransparent, current ? current->picture : 5504, 231, 51, dest);
}

// ---- next and back ----

void OnProfessionNext(CGump*)
{
    CProfessionGump* screen = Screen();
    if (!screen)
        return;
    const int* s = screen->chosenSkills;
    // The three zeros that a level of choices leaves in chosenSkills fail this test, so the player
    // cannot go on before choosing.
    bool valid = s[0] != s[1] && s[0] != s[2] && s[1] != s[2];
    for (int i = 0; i < 3; ++i)
        valid = valid && s[i] >= 0 && s[i] < kSkillNameCount;
    if (!valid) {
        ShowCreationMessage("You must have three unique skills chosen!", screen);
        return;
    }
    if (screen->statGroup.Sum() != screen->statGroup.total || screen->skillGroup.Sum() != screen->skillGroup.total) {
        KSReport::warning("OnProfessionNext: the stats or skill values miss their totals; not taken.\n");
        ShowCreationMessage("You must have three unique skills chosen!", screen);
        return;
    }
    // The screen is hidden, not deleted, so OpenProfessionScreen can show it again with the
    // choices kept. The export comes last and leaves this screen's values in the request.
    ShowAppearanceScreen();
    screen->visible = 0;
    ExportProfessionChoice(screen);
}

void OnProfessionBack(CGump*)
{
    CProfessionGump* screen = Screen();
    CGump* sel = CGumpManager::loginGump;
    // A live login gump with a count of at least one gives a character selection to return to;
    // otherwise the way back is to reconnect.
    if (sel && CGumpManager::IsLive(sel) && static_cast<CLoginGump*>(sel)->count >= 1)
        RevealCharacterSelection();
    else
        ReconnectToLoginServer(screen);
    // Looked up again, because a screen closed during the calls above must not be deleted a second
    // time.
    if ((screen = Screen()))
        delete screen;
    CGumpManager::professionGump = nullptr;
}

void OpenProfessionScreen()
{
    // A hidden screen still counts as open and is just made visible, keeping its state.
    if (CProfessionGump* open = Screen()) {
        open->visible = 1;
        return;
    }
    auto* g = new CProfessionGump();
    CGumpManager::professionGump = g;
    g->AddGump(nullptr);
}
