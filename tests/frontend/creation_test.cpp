// Character creation as a player makes it: from the selection's "new"
// button through the profession, appearance and start-city screens to the
// creation request, driven by mouse and key messages into the window
// procedure; the colour grid; the screens' pictures.
#include "frontend/appearance.h"
#include "frontend/charselect.h"
#include "frontend/citymap.h"
#include "frontend/creationparts.h"
#include "frontend/frontend_scene.h"
#include "frontend/professiongump.h"
#include "world/skills.h"
#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "gumps/huecontrol.h"
#include "gumps/inputcontrol.h"
#include "gumps/listbox.h"
#include "gumps/mouse.h"
#include "gumps/msgbox.h"
#include "net/charlist.h"
#include "wire/clientsock.h"
#include "os/clock.h"
#include "os/codepage.h"
#include "os/keys.h"
#include "os/messages.h"
#include "core/config.h"
#include "core/display.h"
#include "files/filemgr.h"
#include "core/language.h"
#include "app/wndproc.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/unifont.h"
#include "support/unicode_fonts.h"
#include "render/font.h"
#include "support/fonts_writer.h"
#include "support/golden.h"
#include "support/hues_writer.h"
#include "support/login_servers.h"
#include "support/net_app.h"
#include "support/prof_writer.h"
#include "support/report_capture.h"
#include "support/section_writer.h"
#include "support/unifont_writer.h"
#include "support/temp_dir.h"
#include "support/test_peer.h"
#include "support/wired_program.h"
#include "support/scoped_env.h"
#include "core/app.h"
#include "net/login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The text a creation screen's description box shows, when it is the
// read-only HTML box of that style.
std::u16string Described(CGump* box, int style)
{
    auto* html = dynamic_cast<HTMLBox*>(box);
    if (!html || !CGumpManager::IsLive(box) || html->style != style || !html->Document())
        return u"(no description box of that style)";
    std::u16string text;
    for (const HTMLRun& run : html->Document()->runs)
        text += run.text;
    return text;
}

using kstest::Bytes;

const char* const kSkillNames[kSkillNameCount] = {
    "Alchemy",      "Anatomy",     "Animal Lore", "Item Identification", "Arms Lore",   "Parrying",  "Begging",
    "Blacksmithy",  "Bowcraft",    "Peacemaking", "Camping",             "Carpentry",   "Cartography", "Cooking",
    "Detect Hidden", "Enticement", "Evaluating Intelligence", "Healing", "Fishing", "Forensic Evaluation", "Herding",
    "Hiding",       "Provocation", "Inscription", "Lockpicking",         "Magery",      "Resisting Spells", "Tactics",
    "Snooping",     "Musicianship", "Poisoning",  "Archery",             "Spirit Speak", "Stealing", "Tailoring",
    "Animal Taming", "Taste Identification", "Tinkering", "Tracking",     "Veterinary",  "Swordsmanship",
    "Mace Fighting", "Fencing",    "Wrestling",   "Lumberjacking",       "Mining",      "Meditation", "Stealth",
    "Remove Trap"};

const uint8_t* SkillRecord(int entry, uint32_t* size)
{
    static std::vector<uint8_t> record;
    record.assign(1, 1);
    for (const char* c = kSkillNames[entry]; *c; ++c)
        record.push_back(static_cast<uint8_t>(*c));
    *size = static_cast<uint32_t>(record.size());
    return record.data();
}

// 555 swatch colours that tell hue entries apart.
uint16_t EntryColour(int i)
{
    return static_cast<uint16_t>(((i * 7) % 32) << 10 | ((i * 13) % 32) << 5 | ((i * 3) % 32));
}

class CreationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kstest::ResetNetworkGlobals();
        secretDir.Set(tmp.file("secrets"));
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        wired.emplace();
        kstest::UseEmptyInstall(tmp);
        fonts.emplace(); // the description boxes draw in the Unicode fonts
        configSettings().useToolTips = 0;
        std::memset(CApp::characterNames, 0, sizeof CApp::characterNames);
        std::memset(CApp::characterPasswords, 0, sizeof CApp::characterPasswords);
        CApp::defaultChar = 0;
        CApp::playerPassword[0] = 0;
        CApp::allCitiesAllowed = 0;
        charCreateRequest() = CharacterCreation{};
        MouseManager::startup();
        CGumpManager::startup();
        scene = std::make_unique<kstest::FrontEndScene>();
        std::map<int, kstest::HueRecord> hues;
        for (int i = 0; i < 1300; ++i) {
            kstest::HueRecord r;
            r.ramp.fill(EntryColour(i));
            hues[i] = r;
        }
        for (int hue : {35, 53, 88, 153, 696, 846, 847, 902, 995, 1153})
            hues[hue - 1] = kstest::HueWithRamp(static_cast<uint16_t>(0x1000 + hue * 7));
        hues[0] = kstest::HueWithRamp(0x6300); // the description texts
        const std::vector<uint8_t> hueBytes = kstest::HuesFileBytes(hues);
        HueManager::LoadFromBytes(hueBytes.data(), hueBytes.size());
        LoadSkillNamesFrom(SkillRecord);
        WriteProfessions();
        CApp::pClientSock = new CClientSock();
    }
    void TearDown() override
    {
        CGumpManager::modalGump = nullptr;
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        kstest::ResetNetworkGlobals();
        scene.reset();
        CGumpManager::shutdown();
        MouseManager::shutdown();
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        std::memset(CApp::characterNames, 0, sizeof CApp::characterNames);
        CApp::FreeCharacterList();
        CApp::allCitiesAllowed = 0;
        wired.reset();
        kstest::DropEmptyInstall();
    }

    void WriteProfessions()
    {
        kstest::ProfessionSpec warrior{"warrior", "Warrior", 1, 6001, true, true, {"smith"}, {}, {}};
        kstest::ProfessionSpec smith{"smith", "Smith", 2, 6001, false, false, {},
                                     {{"Str", 45}, {"Dex", 10}, {"Int", 10}},
                                     {{"Blacksmith", 50}, {"ArmsLore", 30}, {"Mining", 20}}};
        kstest::ProfessionSpec mage{"mage", "Mage", 0, 6001, true, false, {},
                                    {{"Str", 60}, {"Dex", 10}, {"Int", 40}}, // misses the total
                                    {{"Magery", 50}, {"Meditation", 50}}};
        std::ofstream(tmp.file("hd") + "/prof.txt") << kstest::ProfessionFileText({warrior, smith, mage});
        // Titles, the empty divider, then the descriptions.
        tmp.write("hd/professn.enu",
                  kstest::SectionWriter("enu", "professn")
                      .text({u"Advanced", u"Mage", u"Warrior", u"Smith", u"", u"Choose a profession.",
                             u"Set your own skills.", u"Masters of the arcane.", u"Fighters all.", u"Works metal \u2014 and steel."})
                      .bytes());
        tmp.write("hd/citytext.enu", kstest::SectionWriter("enu", "citytext")
                                         .text({u"Intro", u".END", u"City zero.", u".END", u"City one.", u".END",
                                                u"City two.", u".END", u"A harbour town.", u"With a market."})
                                         .bytes());
        LanguageManager::setUserLanguageCodeString("enu");
    }

    static void Send(uint32_t id, uint32_t wParam, uint32_t lParam)
    {
        os::Message m;
        m.id = id;
        m.wParam = wParam;
        m.lParam = lParam;
        MainWndProc(m);
    }
    static void MoveTo(int x, int y)
    {
        Send(os::msg::MouseMove, 0, os::MakeLParam(x, y));
        MouseManager::SetCursorPos(x, y);
        MouseManager::Update();
    }
    // A press held for one tick of the mouse manager (lists choose then),
    // and the release; QuickClick leaves the click pending for a second one.
    static void QuickClick(int x, int y)
    {
        MoveTo(x, y);
        Send(os::msg::LButtonDown, 0, os::MakeLParam(x, y));
        MouseManager::Update();
        Send(os::msg::LButtonUp, 0, os::MakeLParam(x, y));
    }
    void Click(int x, int y)
    {
        QuickClick(x, y);
        clock.advance(MouseManager::kDoubleClickMs + 10);
        MouseManager::Update();
    }
    static void Drag(int x, int y, int toX)
    {
        MoveTo(x, y);
        Send(os::msg::LButtonDown, 0, os::MakeLParam(x, y));
        for (int px = x; px != toX; px += px < toX ? 1 : -1)
            MoveTo(px, y);
        MoveTo(toX, y);
        Send(os::msg::LButtonUp, 0, os::MakeLParam(toX, y));
    }
    static void Type(const std::string& text)
    {
        for (char16_t unit : os::Utf8ToUtf16(text))
            Send(os::msg::Char, unit, 1);
    }
    static std::string BoxText()
    {
        auto* box = static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump());
        return box ? box->Text() : "";
    }
    void CloseBox()
    {
        auto* box = static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump());
        ASSERT_NE(box, nullptr);
        int bx = box->Button()->x + 4, by = box->Button()->y + 4;
        box->GumpToScreenCoords(&bx, &by);
        Click(bx, by);
    }
    static Bytes Sent()
    {
        const CClientSock* c = CApp::pClientSock;
        return Bytes(c->m_sendBuf, c->m_sendBuf + c->m_sendCount);
    }
    static CProfessionGump* Profession() { return static_cast<CProfessionGump*>(CGumpManager::professionGump); }
    static CharCreation* Appearance() { return static_cast<CharCreation*>(CGumpManager::charCreationGump); }
    static COstmarchMapGump* City() { return static_cast<COstmarchMapGump*>(CGumpManager::cityChoiceGump); }
    static CLoginGump* Selection() { return static_cast<CLoginGump*>(CGumpManager::loginGump); }

    void ShowSelection(const std::vector<std::string>& names)
    {
        for (size_t k = 0; k < names.size(); ++k)
            std::snprintf(CApp::characterNames[k], sizeof CApp::characterNames[k], "%s", names[k].c_str());
        characterScreenLinks().showCharacterSelection();
        ASSERT_NE(Selection(), nullptr);
    }
    // The selection's "new" button.
    void PressNew() { Click(8 + 180 + 5, 355); }
    // The k-th profession button of the level shown.
    void PressProfession(int k) { Click(510, 100 + 79 * k + 10); }
    void PressNext() { Click(615, 450); }
    void PressBack() { Click(590, 450); }

    // Picks the skill of that name for skill field i through the list.
    void PickSkill(int field, const char* skill)
    {
        const int fieldY[3] = {256, 289, 319};
        Click(360, fieldY[field] + 10);
        CSkillChoiceGump* list = Profession()->skillList;
        ASSERT_EQ(list->visible, 1);
        int row = -1;
        for (int i = 0; i < list->entries.count; ++i)
            if (std::strcmp(list->entries.texts[i], skill) == 0)
                row = i;
        ASSERT_GE(row, 0) << skill;
        for (int py = 0; py < list->height; ++py)
            if (list->EntryAt(40, py) == row) {
                Click(list->x + 40, list->y + py);
                return;
            }
        FAIL() << "row " << row << " is not shown";
    }
    // A colour picked through its panel and a cell of its grid.
    void PickColour(int panelY, CharCreation::Colour which, int cellX, int cellY)
    {
        Click(500, panelY + 15);
        CHueControlGump* grid = Appearance()->controls[which];
        ASSERT_EQ(grid->visible, 1);
        Click(grid->x + cellX, grid->y + cellY);
        EXPECT_EQ(grid->visible, 0);
    }
    // Creates through every screen with the custom profession up to the city screen.
    void ThroughAppearance(const char* name, const std::vector<std::string>& characters = {"Hero", "Mage"})
    {
        ShowSelection(characters);
        PressNew();
        ASSERT_NE(Profession(), nullptr);
        PressProfession(2); // the custom choice after the two top-level records
        ASSERT_EQ(Profession()->showValues, 1);
        PickSkill(0, "Archery");
        PickSkill(1, "Alchemy");
        PickSkill(2, "Cooking");
        PressNext();
        ASSERT_NE(Appearance(), nullptr);
        ASSERT_EQ(Appearance()->visible, 1);
        Click(300, 75); // the name field
        Type(name);
        PressNext();
    }

    os::FakeClock clock{100000};
    kstest::TempDir tmp;
    kstest::ScopedEnv secretDir{"KS_SECRET_DIR"};
    std::optional<kstest::WiredProgram> wired;
    std::unique_ptr<kstest::FrontEndScene> scene;
    std::optional<kstest::TestUnicodeFonts> fonts;
};

// The start location ids as the character list leaves them: on the C heap,
// which CApp::FreeCharacterList releases.
int* StartLocationIds(std::initializer_list<int> ids)
{
    int* out = static_cast<int*>(std::malloc(ids.size() * sizeof(int)));
    std::copy(ids.begin(), ids.end(), out);
    return out;
}

TEST_F(CreationTest, ThePlayerCreatesACharacterAndTheRequestCarriesEveryChoice)
{
    CApp::lastServerID = 5;
    CApp::startLocationCount = 5;
    CApp::startLocationIds = StartLocationIds({10, 11, 0x112, 13, 14});
    ShowSelection({"Hero", "Mage"});
    PressNew();
    EXPECT_EQ(Selection()->visible, 0);
    ASSERT_NE(Profession(), nullptr);
    PressProfession(2);
    CProfessionGump* p = Profession();
    EXPECT_EQ(CApp::allCitiesAllowed, 1);
    // Strength from 44 down by dragging its thumb; the group keeps 65.
    const int thumbX = 500 + p->statSliders[0]->thumb->x + 2;
    Drag(thumbX, 137 + 4, thumbX - 40);
    EXPECT_LT(p->statSliders[0]->value, 44);
    EXPECT_EQ(p->statSliders[0]->value + p->statSliders[1]->value + p->statSliders[2]->value, 65);
    // The second skill value down; the total stays 100.
    const int skillThumb = 500 + p->skillSliders[1]->thumb->x + 2;
    Drag(skillThumb, 289 + 4, skillThumb - 20);
    EXPECT_EQ(p->skillSliders[0]->value + p->skillSliders[1]->value + p->skillSliders[2]->value, 100);
    PickSkill(0, "Archery");
    PickSkill(1, "Alchemy");
    PickSkill(2, "Cooking");
    EXPECT_EQ(std::string(p->skillFields[1]->Text()), "Alchemy");
    const int str = p->statSliders[0]->value, dex = p->statSliders[1]->value, intel = p->statSliders[2]->value;
    const int v0 = p->skillSliders[0]->value, v1 = p->skillSliders[1]->value, v2 = p->skillSliders[2]->value;
    PressNext();
    ASSERT_NE(Appearance(), nullptr);
    EXPECT_EQ(p->visible, 0);

    CharCreation* a = Appearance();
    Click(300, 75);
    Type("Brannoc");
    // Facial hair style from its drop-down: the list opens on the press and
    // the next press chooses the row under the pointer.
    Click(110, 205);
    CGump* list = CGumpManager::gumpList;
    ASSERT_NE(list, nullptr);
    ASSERT_STREQ(list->name, "ListBoxControl gump");
    {
        // Every row, the last one too, stands above the frame's bottom edge.
        int edgeW = 0, edgeH = 0;
        GetGumpSize(3007, &edgeW, &edgeH);
        ASSERT_GT(edgeH, 0);
        EXPECT_GE(list->height - edgeH, 14 * kFacialHairRows);
    }
    MoveTo(list->x + 20, list->y + 8 + 14 * 1 + 5); // row 1: Goatee
    Click(list->x + 20, list->y + 8 + 14 * 1 + 5);
    EXPECT_EQ(a->facialHairRow, 1);
    EXPECT_EQ(a->facialHairItem, 0x2040);
    PickColour(140, CharCreation::kSkin, 20, 40);     // row 1, column 1 of the 8 x 8 skin grid
    PickColour(275, CharCreation::kHair, 30, 40);     // 6 columns of 20: column 1, row 1
    PickColour(320, CharCreation::kFacialHair, 5, 5); // the first cell
    const int skin = a->controls[CharCreation::kSkin]->selectedHue;
    EXPECT_EQ(skin, 1001 + 1 + 8 * 1);
    EXPECT_EQ(a->colours[CharCreation::kHair], 1101 + 1 + 8 * 1);
    const int shirt = a->colours[CharCreation::kShirt], pants = a->colours[CharCreation::kPants];
    EXPECT_GT(shirt, 0); // random start colours
    EXPECT_GT(pants, 0);
    PressNext();
    ASSERT_NE(City(), nullptr);
    EXPECT_EQ(a->visible, 0);
    EXPECT_STREQ(CApp::playerName, "Brannoc");

    COstmarchMapGump* city = City();
    EXPECT_EQ(city->chosen, 2);
    const StartCity& c4 = kStartCities[4];
    Click(c4.textX + 2, c4.textY + 2);
    EXPECT_EQ(city->chosen, 4);
    ASSERT_TRUE(Sent().empty());
    PressNext();

    const Bytes sent = Sent();
    ASSERT_EQ(sent.size(), 104u);
    EXPECT_EQ(BoxText(), "Creating character... ");
    auto u16 = [&](size_t o) { return sent[o] << 8 | sent[o + 1]; };
    auto u32 = [&](size_t o) { return static_cast<uint32_t>(u16(o)) << 16 | static_cast<uint32_t>(u16(o + 2)); };
    struct Field {
        const char* what;
        size_t offset;
        int size;
        uint32_t value;
    } const fields[] = {
        {"id", 0, 1, 0x00},
        {"unused serial", 1, 4, 0xEDEDEDED},
        {"female", 70, 1, 0},
        {"strength", 71, 1, static_cast<uint32_t>(str)},
        {"dexterity", 72, 1, static_cast<uint32_t>(dex)},
        {"intelligence", 73, 1, static_cast<uint32_t>(intel)},
        {"first skill", 74, 1, 31},
        {"its value", 75, 1, static_cast<uint32_t>(v0)},
        {"second skill", 76, 1, 0},
        {"its value", 77, 1, static_cast<uint32_t>(v1)},
        {"third skill", 78, 1, 13},
        {"its value", 79, 1, static_cast<uint32_t>(v2)},
        {"skin hue", 80, 2, static_cast<uint32_t>(skin + 1)},
        {"hair", 82, 2, 0x203B},
        {"hair hue", 84, 2, 1101 + 9 + 1},
        {"facial hair", 86, 2, 0x2040},
        {"facial hair hue", 88, 2, 1101 + 1},
        {"shard", 90, 1, 5},
        {"start location", 91, 1, 14},
        {"slot", 92, 4, 2},
        {"shirt hue", 100, 2, static_cast<uint32_t>(shirt + 1)},
        {"pants hue", 102, 2, static_cast<uint32_t>(pants + 1)},
    };
    for (const Field& f : fields) {
        const uint32_t got = f.size == 1 ? sent[f.offset] : f.size == 2 ? static_cast<uint32_t>(u16(f.offset))
                                                                        : u32(f.offset);
        EXPECT_EQ(got, f.value) << f.what;
    }
    EXPECT_EQ(kstest::FieldText(sent, 10, 30), "Brannoc");
    EXPECT_EQ(kstest::FieldText(sent, 40, 30), "");
    EXPECT_EQ(str + dex + intel, 65);
    EXPECT_EQ(v0 + v1 + v2, 100);
    EXPECT_EQ(CApp::defaultChar, 2);
    EXPECT_STREQ(CApp::characterNames[2], "Brannoc");
    EXPECT_EQ(CApp::speechHue, 90);
    EXPECT_EQ(CApp::emoteHue, 549);
}

TEST_F(CreationTest, EachScreenGoesBackToTheOneBefore)
{
    ThroughAppearance("Brannoc");
    ASSERT_NE(City(), nullptr);
    PressBack();
    EXPECT_EQ(City(), nullptr);
    ASSERT_NE(Appearance(), nullptr);
    EXPECT_EQ(Appearance()->visible, 1);
    EXPECT_EQ(std::string(Appearance()->nameField->Text()), "Brannoc"); // the choices stay
    PressBack();
    EXPECT_EQ(Appearance()->visible, 0);
    ASSERT_NE(Profession(), nullptr);
    EXPECT_EQ(Profession()->visible, 1);
    PressBack();
    EXPECT_EQ(Profession(), nullptr);
    ASSERT_NE(Selection(), nullptr);
    EXPECT_EQ(Selection()->visible, 1);
    EXPECT_TRUE(Sent().empty());
    // The selection has the keys again: Enter plays the character chosen.
    Send(os::msg::KeyDown, os::vk::Return, 1);
    Send(os::msg::Char, 13, 1);
    const Bytes sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], 0x5D);
}

// The appearance screen takes the name as it opens; Enter goes on to the
// cities and Esc back to the professions, and neither reaches a screen
// hidden behind another.
TEST_F(CreationTest, TheNameIsTypedAtOnceAndEnterAndEscLeadOnAndBack)
{
    auto key = [](uint32_t vk, uint32_t ch) {
        Send(os::msg::KeyDown, vk, 1);
        Send(os::msg::Char, ch, 1);
    };
    ShowSelection({"Hero"});
    PressNew();
    PressProfession(2);
    PickSkill(0, "Archery");
    PickSkill(1, "Alchemy");
    PickSkill(2, "Cooking");
    PressNext();
    ASSERT_NE(Appearance(), nullptr);
    Type("Brannoc");
    EXPECT_EQ(std::string(Appearance()->nameField->Text()), "Brannoc");

    key(os::vk::Escape, 27);
    EXPECT_EQ(Appearance()->visible, 0);
    ASSERT_NE(Profession(), nullptr);
    EXPECT_EQ(Profession()->visible, 1);
    Type("x");
    key(os::vk::Escape, 27);
    EXPECT_EQ(Profession()->visible, 1);
    EXPECT_EQ(std::string(Appearance()->nameField->Text()), "Brannoc");

    PressNext();
    EXPECT_EQ(Appearance()->visible, 1);
    Type("s");
    key(os::vk::Return, 13);
    ASSERT_NE(City(), nullptr);
    EXPECT_EQ(City()->visible, 1);
    EXPECT_EQ(Appearance()->visible, 0);
    EXPECT_STREQ(CApp::playerName, "Brannocs");
    key(os::vk::Escape, 27);
    EXPECT_EQ(City()->visible, 1);
    EXPECT_EQ(Profession()->visible, 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CreationTest, ProfessionsComeFromTheFileAndTheUpButtonReturnsToTheirLevel)
{
    ShowSelection({"Hero"});
    PressNew();
    CProfessionGump* p = Profession();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->records.size(), 3u);
    ASSERT_EQ(p->buttons.size(), 3u); // warrior, mage, the custom choice
    auto described = [&] { return Described(p->descriptionBox, 0x2022); };
    EXPECT_EQ(described(), u"Choose a profession.");
    PressProfession(0);               // the category
    ASSERT_EQ(p->buttons.size(), 1u);
    EXPECT_EQ(p->current->name, "warrior");
    EXPECT_EQ(described(), u"Warrior\nFighters all.");
    PressProfession(0); // the smith
    EXPECT_EQ(described(), u"Smith\nWorks metal \u2014 and steel.") << "characters past 255 stay";
    EXPECT_EQ(p->buttons.size(), 0u);
    EXPECT_EQ(p->showValues, 1);
    EXPECT_EQ(p->statSliders[0]->value, 45);
    EXPECT_EQ(p->chosenSkills[0], 7);
    EXPECT_EQ(p->chosenSkills[1], 4);
    EXPECT_EQ(p->chosenSkills[2], 45);
    EXPECT_EQ(p->skillSliders[1]->value, 30);
    Click(200 + 12, 356 + 10); // up
    EXPECT_EQ(p->current->name, "warrior");
    EXPECT_EQ(p->buttons.size(), 1u);
    Click(200 + 12, 356 + 10);
    EXPECT_EQ(p->current, nullptr);
    EXPECT_EQ(p->buttons.size(), 3u);

    // The mage's stats miss the total in the file; the group brings them to it.
    PressProfession(1);
    EXPECT_EQ(p->statGroup.Sum(), 65);
    EXPECT_EQ(p->skillGroup.Sum(), 100);
    EXPECT_EQ(p->chosenSkills[2], 0); // a missing third skill counts as skill 0
}

// Up from a profession to its category: "next" asks for a profession and
// does not go on with the one left.
TEST_F(CreationTest, NextOnACategoryLeftForItsProfessionAsksForThreeSkills)
{
    ShowSelection({"Hero"});
    PressNew();
    PressProfession(0); // the warriors
    PressProfession(0); // the smith
    ASSERT_EQ(Profession()->showValues, 1);
    Click(200 + 12, 356 + 10); // up: the warriors again
    ASSERT_EQ(Profession()->current->name, "warrior");
    PressNext();
    EXPECT_EQ(BoxText(), "You must have three unique skills chosen!");
    EXPECT_EQ(Appearance(), nullptr);
    CloseBox();
    PressProfession(0);
    PressNext();
    EXPECT_NE(Appearance(), nullptr) << "the smith chosen again goes on";
}

TEST_F(CreationTest, AClickInTheDescriptionBoxLeavesTheScreenAnswering)
{
    ShowSelection({"Hero"});
    PressNew();
    CProfessionGump* p = Profession();
    ASSERT_NE(p, nullptr);
    Click(200, 240); // inside the description box
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    PressProfession(0);
    ASSERT_NE(p->current, nullptr);
    EXPECT_EQ(p->current->name, "warrior");
}

// The skill list as a player uses it: its rows drawn in font 9 (here half
// as tall as the lists' usual font 5), a press held for ticks on the row
// drawn under the pointer, the release; then the next field's list, which
// stays open while the pointer wanders over it without a press.
TEST_F(CreationTest, TheSkillListChoosesTheRowDrawnUnderThePointerAndStaysOpenUntilAChoice)
{
    std::vector<kstest::FontSpec> fonts(10);
    for (int f = 0; f < 10; ++f)
        for (int c = 32; c < 128; ++c)
            fonts[f].glyphs[c] = kstest::SolidGlyph(5, f == 9 ? 7 : 14, 0, 0x7FFF);
    const std::vector<uint8_t> fontBytes = kstest::FontsFileBytes(fonts);
    FontManager::LoadFontsFromBytes(fontBytes.data(), fontBytes.size());
    int rowHeight = 0, baseline = 0;
    FontManager::CalcInfo(9, "Aq", nullptr, &rowHeight, &baseline);
    ASSERT_EQ(rowHeight, 7);

    ShowSelection({"Hero"});
    PressNew();
    PressProfession(2);
    CProfessionGump* p = Profession();
    CSkillChoiceGump* list = p->skillList;
    auto rowOf = [&](const char* skill) {
        for (int i = 0; i < list->entries.count; ++i)
            if (std::strcmp(list->entries.texts[i], skill) == 0)
                return i;
        return -1;
    };
    const int fieldY[3] = {256, 289, 319};
    const char* const picks[3] = {"Anatomy", "Archery", "Begging"};
    for (int field = 0; field < 3; ++field) {
        Click(360, fieldY[field] + 10);
        ASSERT_EQ(list->visible, 1) << field;
        // Over every row, a tick at each: nothing is chosen without a press.
        for (int py = list->list.top; py < list->list.bottom; py += 3) {
            MoveTo(list->x + 40, list->y + py);
            clock.advance(60);
            MouseManager::Update();
        }
        ASSERT_EQ(list->visible, 1) << "the list closed under the pointer at field " << field;
        EXPECT_EQ(p->skillFields[field]->Text(), "Click here");
        const int row = rowOf(picks[field]);
        ASSERT_GE(row, 0);
        const int y = list->y + list->list.top + row * rowHeight + rowHeight / 2;
        MoveTo(list->x + 40, y);
        Send(os::msg::LButtonDown, 0, os::MakeLParam(list->x + 40, y));
        for (int tick = 0; tick < 4; ++tick) {
            clock.advance(60);
            MouseManager::Update();
        }
        Send(os::msg::LButtonUp, 0, os::MakeLParam(list->x + 40, y));
        clock.advance(MouseManager::kDoubleClickMs + 10);
        MouseManager::Update();
        EXPECT_EQ(list->visible, 0);
        EXPECT_EQ(p->skillFields[field]->Text(), picks[field]);
    }
    EXPECT_EQ(charCreateRequest().skill[0], 1);  // Anatomy
    EXPECT_EQ(charCreateRequest().skill[1], 31); // Archery
    EXPECT_EQ(charCreateRequest().skill[2], 6);  // Begging
    PressNext();
    EXPECT_EQ(BoxText(), "");
    ASSERT_NE(Appearance(), nullptr);
    EXPECT_EQ(Appearance()->visible, 1);
}

TEST_F(CreationTest, RefusedChoicesGiveTheirMessagesAndNothingIsSent)
{
    ShowSelection({"Hero"});
    PressNew();
    PressProfession(2);
    PickSkill(0, "Archery");
    PickSkill(1, "Archery");
    PressNext();
    EXPECT_EQ(BoxText(), "You must have three unique skills chosen!");
    EXPECT_EQ(Profession()->visible, 0);
    CloseBox();
    EXPECT_EQ(Profession()->visible, 1);
    EXPECT_EQ(Appearance(), nullptr);
    // The stealthy skills are never offered.
    for (int i = 0; i < Profession()->skillList->entries.count; ++i) {
        EXPECT_STRNE(Profession()->skillList->entries.texts[i], "Stealth");
        EXPECT_STRNE(Profession()->skillList->entries.texts[i], "Remove Trap");
    }
    PickSkill(1, "Alchemy");
    PickSkill(2, "Cooking");
    PressNext();
    ASSERT_NE(Appearance(), nullptr);

    struct Case {
        const char* name;
        const char* message;
    } const cases[] = {{"", "Your character name is too short."},
                       {"B", "Your character name is too short."},
                       {"9lives", "Unacceptable name."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Appearance()->nameField->SetText(c.name);
        PressNext();
        EXPECT_EQ(BoxText(), c.message);
        EXPECT_EQ(Appearance()->visible, 0);
        CloseBox();
        EXPECT_EQ(Appearance()->visible, 1);
        EXPECT_EQ(City(), nullptr);
    }
    // A name typed long is cut to its field.
    Click(300, 75);
    Appearance()->nameField->SetText("");
    Type("Abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Appearance()->nameField->Text().size(), 16u);

    // A start city past the server's list is refused.
    Appearance()->nameField->SetText("Brannoc");
    PressNext();
    ASSERT_NE(City(), nullptr);
    CApp::startLocationCount = 2;
    CApp::startLocationIds = StartLocationIds({1, 2});
    kstest::ReportCapture reports;
    PressNext(); // city 2 is past two locations
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(reports.contains(KSReport::Error, "past the 2 start locations"));
    // The player is told why, and gets the map back when the box closes.
    EXPECT_EQ(BoxText(), "This shard has no start location in Kestrel Ford. Choose a city shown on the map.");
    EXPECT_EQ(City()->visible, 0);
    CloseBox();
    EXPECT_EQ(City()->visible, 1);
}

TEST_F(CreationTest, TheCityMapOffersOnlyTheCitiesOfTheShardsStartLocations)
{
    CApp::startLocationCount = 2;
    CApp::startLocationIds = StartLocationIds({7, 9});
    ThroughAppearance("Brannoc"); // the custom profession: every city allowed
    COstmarchMapGump* city = City();
    ASSERT_NE(city, nullptr);
    for (int i = 0; i < kStartCityCount; ++i)
        EXPECT_EQ(COstmarchMapGump::Offered(i), i < 2) << i;
    // The usual start city is past the list: the choice starts on the first one.
    EXPECT_EQ(city->chosen, 0);
    const StartCity& c4 = kStartCities[4];
    Click(c4.textX + 2, c4.textY + 2); // drawn on the map art, but not offered
    EXPECT_EQ(city->chosen, 0);
    const StartCity& c1 = kStartCities[1];
    Click(c1.textX + 2, c1.textY + 2);
    EXPECT_EQ(city->chosen, 1);
    PressNext();
    const Bytes sent = Sent();
    ASSERT_EQ(sent.size(), 104u);
    EXPECT_EQ(sent[91], 9);
}

TEST_F(CreationTest, AFemaleCharacterSendsNoFacialHairAndLosesBunsAsMale)
{
    ThroughAppearance("Brannoc");
    PressBack(); // back to the appearance screen
    CharCreation* a = Appearance();
    ASSERT_NE(a, nullptr);
    a->facialHairItem = 0x2040;
    Click(315, 412); // the gender button
    EXPECT_EQ(a->gender, 1);
    EXPECT_EQ(a->femaleButton->visible, 1);
    EXPECT_EQ(a->facialHairField->visible, 0);
    EXPECT_EQ(a->skirtPanel->visible, 1);
    a->hairField->number = 10; // "Buns", as the list would set it
    a->OnChildChanged(a->hairField);
    EXPECT_EQ(a->hairItem, 0x2046);
    PressNext();
    ASSERT_NE(City(), nullptr);
    PressNext();
    const Bytes sent = Sent();
    ASSERT_EQ(sent.size(), 104u);
    EXPECT_EQ(sent[70], 1);
    EXPECT_EQ(sent[82] << 8 | sent[83], 0x2046);
    EXPECT_EQ(sent[86] << 8 | sent[87], 0); // no facial hair
    EXPECT_EQ(sent[91], 255);               // the server sent no start locations

    CloseWaitingBox();
    PressBack();
    ASSERT_EQ(a->visible, 1);
    Click(315, 412); // back to male: buns become no hair
    EXPECT_EQ(a->gender, 0);
    EXPECT_EQ(a->hairRow, 0);
    EXPECT_EQ(a->hairItem, 0);
}

TEST_F(CreationTest, TheCityMapOffersFourCitiesWithoutTheCustomProfessionAndSendsOnDoubleClick)
{
    ShowSelection({"Hero"});
    PressNew();
    PressProfession(0);
    PressProfession(0); // the smith
    PressNext();
    Click(300, 75);
    Type("Brannoc");
    PressNext();
    COstmarchMapGump* city = City();
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(CApp::allCitiesAllowed, 0);
    for (int i = 0; i < kStartCityCount; ++i)
        EXPECT_EQ(COstmarchMapGump::Offered(i), i >= 1 && i <= 4) << i;
    const StartCity& c0 = kStartCities[0];
    Click(c0.textX + 2, c0.textY + 2); // not offered
    EXPECT_EQ(city->chosen, 2);
    const StartCity& c1 = kStartCities[1];
    Click(c1.textX + 2, c1.textY + 2);
    EXPECT_EQ(city->chosen, 1);
    // A dot chooses its city as the name does; city 3's stands apart from its name.
    const StartCity& c3 = kStartCities[3];
    ASSERT_GT(c3.dotX, c3.textX + 50); // past the name, 45 pixels in the test font
    Click(c3.dotX + 2, c3.dotY + 2);
    EXPECT_EQ(city->chosen, 3);
    ASSERT_NE(city->descriptionBox, nullptr);
    EXPECT_EQ(Described(city->descriptionBox, 0x2002), u"A harbour town.\n\nWith a market.");
    EXPECT_TRUE(Sent().empty());
    // A press held past the double-click time sends nothing.
    MoveTo(c3.textX + 2, c3.textY + 2);
    Send(os::msg::LButtonDown, 0, os::MakeLParam(c3.textX + 2, c3.textY + 2));
    MouseManager::Update();
    clock.advance(MouseManager::kDoubleClickMs + 10);
    MouseManager::Update();
    Send(os::msg::LButtonUp, 0, os::MakeLParam(c3.textX + 2, c3.textY + 2));
    Click(20, 20);
    EXPECT_TRUE(Sent().empty());
    QuickClick(c3.textX + 2, c3.textY + 2);
    EXPECT_TRUE(Sent().empty());
    QuickClick(20, 20); // the second press within the double-click time, anywhere
    const Bytes sent = Sent();
    ASSERT_EQ(sent.size(), 104u);
    EXPECT_EQ(sent[74], 7); // the smith's skills
    EXPECT_EQ(sent[75], 50);
    EXPECT_EQ(sent[95], 1); // slot 1: slot 0 holds the hero
}

TEST(ProfessionFileTest, RecordsFieldsAndParentsAreReadAndUnknownSkillsKeepMinusOne)
{
    const std::string text = "Begin\n"
                             "  Name cat\n  TrueName \"The Cat\"\n  Type Category\n  TopLevel TRUE\n"
                             "  Children one, two.\n  Desc 4\n  Gump 77\nEnd\n"
                             "xBeginx\n  name one\n  STAT str 30\n  Stat Int, 20\n  Skill magery 40\n"
                             "  Skill Juggling 10\n  Bogus 3\nEnd\n"
                             "Begin\n  Name two\nEnd\n"
                             "  Name stray\n";
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::rewind(f);
    std::vector<ProfessionRecord*> records = ParseProfessionFile(f);
    std::fclose(f);
    ASSERT_EQ(records.size(), 3u);
    const ProfessionRecord& cat = *records[0];
    EXPECT_EQ(cat.name, "cat");
    EXPECT_EQ(cat.trueName, "The Cat");
    EXPECT_EQ(cat.category, 1);
    EXPECT_EQ(cat.topLevel, 1);
    EXPECT_EQ(cat.children, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(cat.description, 4);
    EXPECT_EQ(cat.picture, 77);
    const ProfessionRecord& one = *records[1];
    EXPECT_EQ(one.parent, records[0]);
    EXPECT_EQ(records[2]->parent, records[0]);
    EXPECT_EQ(cat.parent, nullptr);
    EXPECT_EQ(one.strength, 30);
    EXPECT_EQ(one.intelligence, 20);
    ASSERT_EQ(one.skills.size(), 2u);
    EXPECT_EQ(one.skills[0].number, 25);
    EXPECT_EQ(one.skills[0].value, 40);
    EXPECT_EQ(one.skills[1].number, -1); // no such keyword
    for (ProfessionRecord* r : records)
        delete r;
}

TEST_F(CreationTest, TheNewCharacterTakesTheLowestFreeSlot)
{
    struct Case {
        std::vector<std::string> characters;
        int slot;
    } const cases[] = {{{"Hero", "Mage"}, 2}, {{"Hero", "", "Mage"}, 1}, {{"", "Hero"}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        ThroughAppearance("Brannoc", c.characters);
        ASSERT_NE(City(), nullptr);
        PressNext();
        const Bytes sent = Sent();
        ASSERT_EQ(sent.size(), 104u);
        EXPECT_EQ(sent[95], c.slot);
        EXPECT_EQ(CApp::defaultChar, c.slot);
        CloseWaitingBox();
        CloseCreationScreens();
        CApp::pClientSock->m_sendCount = 0;
        std::memset(CApp::characterNames, 0, sizeof CApp::characterNames);
    }
}

// Skin, hair and facial hair left as the screen starts them: the preview
// draws them without a hue, and the request carries none (0), not the hue
// of the table's first entry (1).
TEST_F(CreationTest, ColoursNeverChosenGoOutWithoutAHue)
{
    ThroughAppearance("Brannoc");
    ASSERT_NE(City(), nullptr);
    EXPECT_EQ(Appearance()->colours[CharCreation::kSkin], 0);
    EXPECT_EQ(Appearance()->colours[CharCreation::kHair], 0);
    PressNext();
    const Bytes sent = Sent();
    ASSERT_EQ(sent.size(), 104u);
    auto u16 = [&](size_t o) { return sent[o] << 8 | sent[o + 1]; };
    EXPECT_EQ(u16(80), 0) << "skin";
    EXPECT_EQ(u16(84), 0) << "hair";
    EXPECT_EQ(u16(88), 0) << "facial hair";
    // The clothes start with colours of their own, each sent plus one.
    EXPECT_EQ(u16(100), Appearance()->colours[CharCreation::kShirt] + 1);
    EXPECT_EQ(u16(102), Appearance()->colours[CharCreation::kPants] + 1);
}

struct GridCase {
    int kind, row, column, hue;
};

TEST_F(CreationTest, TheColourGridsHoldTheirHueTablesAndAClickPicksTheHueUnderIt)
{
    const GridCase cases[] = {{0, 0, 0, 1001}, {0, 7, 0, 1008}, {0, 0, 1, 1009}, {0, 7, 7, 1057},
                              {1, 0, 0, 1101}, {1, 7, 5, 1148}, {3, 0, 0, 201},  {3, 1, 0, 401},
                              {3, 2, 0, 801},  {3, 3, 0, 102},  {3, 0, 19, 296}, {3, 2, 19, 896},
                              {9, 0, 0, 1001}};
    for (const GridCase& c : cases) {
        CHueControlGump g(0, 0, 125, 280, c.kind, nullptr, 3604, false);
        EXPECT_EQ(g.HueAt(c.row, c.column), c.hue) << c.kind << " " << c.row << "," << c.column;
    }

    struct Notified : CGump {
        Notified() : CGump(100, 50, nullptr, nullptr, 1, 300, 300) { AllocFrame(0, 300, 300); }
        bool HitTest(int, int) override { return true; }
        void OnChildChanged(CGump* child) override { changes.push_back(static_cast<CHueControlGump*>(child)->selectedHue); }
        std::vector<int> changes;
    };
    auto* owner = new Notified();
    owner->AddGump(nullptr);
    auto* grid = new CHueControlGump(10, 10, 125, 280, 0, owner, 3604, false);
    grid->AddGump(owner);
    // 8 columns of 15 with a margin of 2; 8 rows of 35.
    MoveTo(100 + 10 + 2 + 15 * 3 + 4, 50 + 10 + 35 * 5 + 4); // hovering previews
    ASSERT_FALSE(owner->changes.empty());
    EXPECT_EQ(owner->changes.back(), 1001 + 5 + 8 * 3);
    EXPECT_EQ(grid->visible, 1);
    Click(100 + 10 + 2 + 15 * 6 + 4, 50 + 10 + 35 * 2 + 4);
    EXPECT_EQ(grid->selectedHue, 1001 + 2 + 8 * 6);
    EXPECT_EQ(owner->changes.back(), 1001 + 2 + 8 * 6);
    EXPECT_EQ(grid->visible, 0);
    // A point left of and above the swatches takes column and row 0.
    grid->SelectAt(-5, -5);
    EXPECT_EQ(grid->selectedHue, 1001);
    grid->SelectAt(500, 500);
    EXPECT_EQ(grid->selectedHue, 1057);
}

// A chosen skill's name too long for its place is cut before its value.
TEST_F(CreationTest, ALongSkillNameStopsBeforeItsValue)
{
    ShowSelection({"Hero"});
    PressNew();
    PressProfession(2); // the custom choice
    CProfessionGump* p = Profession();
    ASSERT_NE(p, nullptr);
    // The columns just before the first skill's value, over the name's rows.
    auto gap = [&] {
        WindowBitmap* bmp = p->CurrentBitmap();
        std::vector<uint16_t> out;
        for (int y = 256; y < 290; ++y)
            for (int x = 454; x < 460; ++x)
                out.push_back(WindowBitmapPixels(bmp)[y * bmp->width + x]);
        return out;
    };
    PickSkill(0, "Archery");
    const std::vector<uint16_t> shortName = gap();
    p->chosenSkills[0] = 36; // "Taste Identification", past the list's first rows
    p->Render();
    EXPECT_EQ(gap(), shortName);
}

// Each button's title is drawn in the 16-bit bold style, wrapped at 145
// pixels, and ends at the button's left edge.
TEST_F(CreationTest, ButtonTitlesAreSixteenBitTextEndingAtTheirButtons)
{
    ShowSelection({"Hero"});
    PressNew();
    if (BackBufferPixelCount() != 640u * 480u)
        CreateBackBuffer();
    std::fill(BackBufferPixels(), BackBufferPixels() + BackBufferPixelCount(), uint16_t{0});
    CGumpManager::DrawAllGumps(Rect{0, 0, 640, 480}, 0);
    uint16_t ink = HueManager::Ramp(0)[31];
    if (GraphicManager::use565)
        ink = To565(ink);
    ASSERT_FALSE(Profession()->buttons.empty());
    int checked = 0;
    for (CProfessionButton* b : Profession()->buttons) {
        const std::u16string title =
            CreationSectionText16("professn", b->record ? b->record->description + 1 : 0);
        int tw = 0, th = 0, third = 0;
        UnicodePushStyle(18);
        UnicodeCalcInfoWrapped(title.c_str(), 145, &tw, &th, &third);
        UnicodePopStyle();
        int left = 640, right = -1;
        for (int y = b->y; y < b->y + 85 && y < 480; ++y)
            for (int x = std::max(0, b->x - 200); x < b->x; ++x)
                if (BackBufferPixels()[y * 640 + x] == ink)
                    left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(right, 0) << "no title beside the button at " << b->x << "," << b->y;
        EXPECT_EQ(left, b->x - tw) << "the title of the button at " << b->x << "," << b->y;
        EXPECT_GE(right, b->x - 8) << "the title ends at its button's left edge";
        ++checked;
    }
    EXPECT_GT(checked, 1);
}

TEST_F(CreationTest, TheCreationScreensLookAsDrawn)
{
    // Block glyphs, so that the description boxes show their lines.
    std::map<char16_t, kstest::UniGlyph> glyphs;
    for (char16_t c = u'!'; c < 0x7F; ++c)
        glyphs[c] = kstest::UniBlock(5, 8);
    const std::vector<uint8_t> unifont = kstest::UnifontFileBytes(glyphs);
    for (int f = 0; f < kUnicodeFontCount; ++f)
        UnicodeSetFontBytes(f, unifont.data(), unifont.size());
    ShowSelection({"Hero"});
    PressNew();
    PressProfession(2);
    PickSkill(0, "Archery");
    if (BackBufferPixelCount() != 640u * 480u)
        CreateBackBuffer();
    ASSERT_EQ(BackBufferPixelCount(), 640u * 480u);
    const Rect all{0, 0, 640, 480};
    auto draw = [&] {
        std::fill(BackBufferPixels(), BackBufferPixels() + BackBufferPixelCount(), uint16_t{0});
        CGumpManager::DrawAllGumps(all, 0);
    };
    draw();
    EXPECT_TRUE(kstest::MatchesGolden("creation_profession", BackBufferPixels(), 640, 480));
    PickSkill(1, "Alchemy");
    PickSkill(2, "Cooking");
    std::srand(7); // the random start colours of shirt and pants
    PressNext();
    Click(300, 75);
    Type("Brannoc");
    Click(500, 140 + 15); // the skin panel opens its grid
    draw();
    EXPECT_TRUE(kstest::MatchesGolden("creation_appearance_skin_grid", BackBufferPixels(), 640, 480));
    Click(Appearance()->controls[CharCreation::kSkin]->x + 60, Appearance()->controls[CharCreation::kSkin]->y + 100);
    draw();
    EXPECT_TRUE(kstest::MatchesGolden("creation_appearance", BackBufferPixels(), 640, 480));
    PressNext();
    draw();
    EXPECT_TRUE(kstest::MatchesGolden("creation_city", BackBufferPixels(), 640, 480));
    UnicodeResetFontsForTesting();
}

} // namespace

// A press on a slider's track beside its thumb, or on the track's left end,
// leaves the value as it was and hands the mouse back on the release: the
// buttons and keys of the screen answer again.
TEST_F(CreationTest, APressOnASlidersTrackBesideItsThumbLeavesTheScreenAnswering)
{
    struct Case {
        const char* what;
        int slider;  // 0..2 the stat sliders, 3..5 the skill sliders
        int trackX;  // on the track, from its left end
        int dragTo;  // -1: released where pressed
    } const cases[] = {
        {"a skill slider beside its thumb", 3, 30, -1},
        {"a skill slider's left end cap", 4, 1, -1},
        {"a skill slider beside its thumb, dragged", 5, 60, 20},
        {"a stat slider beside its thumb, dragged", 1, 70, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowSelection({"Hero"});
        PressNew();
        ASSERT_NE(Profession(), nullptr);
        PressProfession(2);
        PickSkill(0, "Archery");
        PickSkill(1, "Alchemy");
        PickSkill(2, "Cooking");
        CProfessionGump* p = Profession();
        CSliderGump* s = c.slider < 3 ? p->statSliders[c.slider] : p->skillSliders[c.slider - 3];
        ASSERT_GT(std::abs(c.trackX - s->thumb->x), 8) << "the press misses the thumb";
        const int values[6] = {p->statSliders[0]->value, p->statSliders[1]->value, p->statSliders[2]->value,
                               p->skillSliders[0]->value, p->skillSliders[1]->value, p->skillSliders[2]->value};
        const int px = s->x + c.trackX, py = s->y + 4;
        if (c.dragTo < 0)
            Click(px, py);
        else
            Drag(px, py, s->x + c.dragTo);
        EXPECT_EQ(MouseManager::GetCapture(), nullptr);
        const int after[6] = {p->statSliders[0]->value, p->statSliders[1]->value, p->statSliders[2]->value,
                              p->skillSliders[0]->value, p->skillSliders[1]->value, p->skillSliders[2]->value};
        EXPECT_TRUE(std::equal(values, values + 6, after)) << "no value moves";
        // The screen's buttons answer: next goes on, back comes back, back again leaves.
        PressNext();
        ASSERT_NE(Appearance(), nullptr);
        EXPECT_EQ(Appearance()->visible, 1);
        Send(os::msg::KeyDown, os::vk::Escape, 1);
        Send(os::msg::Char, 27, 1);
        EXPECT_EQ(Appearance()->visible, 0) << "Esc on the appearance screen goes back";
        ASSERT_EQ(Profession(), p);
        EXPECT_EQ(p->visible, 1);
        PressBack();
        EXPECT_EQ(Profession(), nullptr);
        ASSERT_NE(Selection(), nullptr);
        EXPECT_EQ(Selection()->visible, 1);
        TearDown();
        SetUp();
    }
}

// The hair style list takes the row pressed on, also when the pointer came
// there and pressed between two updates of the mouse.
TEST_F(CreationTest, TheHairListTakesTheRowPressedOnAfterAQuickMove)
{
    ThroughAppearance("Brannoc");
    PressBack(); // from the cities back to the appearance
    CharCreation* a = Appearance();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->visible, 1);
    ASSERT_EQ(a->hairRow, 1);
    Click(110, 160); // the hair field
    CGump* list = CGumpManager::gumpList;
    ASSERT_NE(list, nullptr);
    ASSERT_STREQ(list->name, "ListBoxControl gump");
    const int rowX = list->x + 20, top = list->y;
    auto rowY = [top](int row) { return top + 14 * row + 7; };
    MoveTo(rowX, rowY(2)); // hovered: "Long"
    // A quick move to "Mohawk" and a press there before the next update.
    Send(os::msg::MouseMove, 0, os::MakeLParam(rowX, rowY(4)));
    Send(os::msg::LButtonDown, 0, os::MakeLParam(rowX, rowY(4)));
    Send(os::msg::LButtonUp, 0, os::MakeLParam(rowX, rowY(4)));
    EXPECT_EQ(a->hairRow, 4);
    EXPECT_EQ(a->hairItem, 0x2044);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
}

// The arrows move the selection over the characters listed; Enter plays the
// one they reached.
TEST_F(CreationTest, TheArrowsMoveOverTheListedCharactersAndEnterPlaysTheOneReached)
{
    auto key = [](uint32_t vk) { Send(os::msg::KeyDown, vk, 1); };
    CApp::defaultChar = 4; // an empty entry
    ShowSelection({"Hero", "Mage", "Thief"});
    CLoginGump* g = Selection();
    ASSERT_EQ(g->selected, 4);
    key(os::vk::Up);
    EXPECT_EQ(g->selected, 2) << "from the empty entry to the last character";
    key(os::vk::Down);
    EXPECT_EQ(g->selected, 2) << "no further than the last character";
    key(os::vk::Up);
    key(os::vk::Up);
    EXPECT_EQ(g->selected, 0);
    key(os::vk::Up);
    EXPECT_EQ(g->selected, 0);
    key(os::vk::Down);
    EXPECT_EQ(g->selected, 1);
    EXPECT_EQ(g->entries[1]->highlighted, 1);
    EXPECT_EQ(g->entries[0]->highlighted, 0);
    key(os::vk::Return);
    Send(os::msg::Char, 13, 1);
    const Bytes sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], 0x5D);
    EXPECT_EQ(kstest::FieldText(sent, 5, 30), "Mage");
}

// On the city screen the arrows choose the offered city before or after the
// chosen one, also after a click on the map; next sends the city reached.
TEST_F(CreationTest, TheArrowsChooseTheStartCity)
{
    CApp::startLocationCount = 9;
    CApp::startLocationIds = StartLocationIds({20, 21, 22, 23, 24, 25, 26, 27, 28});
    ThroughAppearance("Brannoc"); // the custom profession: every city offered
    COstmarchMapGump* city = City();
    ASSERT_NE(city, nullptr);
    ASSERT_EQ(city->chosen, 2);
    auto key = [](uint32_t vk) { Send(os::msg::KeyDown, vk, 1); };
    key(os::vk::Right);
    EXPECT_EQ(city->chosen, 3);
    EXPECT_EQ(city->selected, 3);
    key(os::vk::Up);
    key(os::vk::Left);
    key(os::vk::Left);
    EXPECT_EQ(city->chosen, 0);
    key(os::vk::Left);
    EXPECT_EQ(city->chosen, 0) << "the first city is the end";
    const StartCity& c7 = kStartCities[7];
    Click(c7.textX + 2, c7.textY + 2);
    ASSERT_EQ(city->chosen, 7);
    key(os::vk::Down);
    EXPECT_EQ(city->chosen, 8);
    key(os::vk::Right);
    EXPECT_EQ(city->chosen, 8) << "the last city is the end";
    key(os::vk::Left);
    EXPECT_EQ(city->chosen, 7);
    PressNext();
    const Bytes sent = Sent();
    ASSERT_EQ(sent.size(), 104u);
    EXPECT_EQ(sent[91], 27) << "the start location of the city reached";
}
