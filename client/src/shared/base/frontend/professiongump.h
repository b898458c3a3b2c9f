#pragma once
// The profession screen, the first step of character creation: a tree of
// professions read from "prof.txt" (categories lead to their children, a
// profession sets the stats and three skills), and the custom choice where
// the player sets stats and skill values on sliders and picks three skills.
#include "gumps/simplebutton.h"
#include "gumps/sliders.h"
#include "gumps/choice.h"
#include "gumps/gump.h"
#include "gumps/inputcontrol.h"

#include <cstdio>
#include <string>
#include <vector>

struct ProfessionRecord {
    std::string name;
    std::string trueName;
    int description = 0;
    int picture = 0;
    uint8_t category = 0;
    uint8_t topLevel = 0;
    int16_t strength = 0, dexterity = 0, intelligence = 0;
    struct Skill {
        int16_t number = -1, value = 0;
    };
    std::vector<Skill> skills;
    std::vector<std::string> children;
    ProfessionRecord* parent = nullptr;
};

// Reads profession records from a text file; parents are linked.
std::vector<ProfessionRecord*> ParseProfessionFile(FILE* file);

class CProfessionGump;

class CProfessionButton : public CGump {
public:
    CProfessionButton(ProfessionRecord* record, CProfessionGump* screen);
    void Render();
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    int ClosesWithAll() override { return 0; }

    ProfessionRecord* record = nullptr;
    CProfessionGump* screen = nullptr;
    int pressed = 0;
};

class CProfessionInputGump : public CFramedInputControlGump {
public:
    CProfessionInputGump(int x, int y, CSliderListener* listener, int code);
    void OnLButtonUp(int x, int y) override;

    CSliderListener* listener = nullptr;
    int code = 0;
};

class CSkillChoiceGump : public CScrollChoiceGump {
public:
    static constexpr int kNotifyCode = 10;
    CSkillChoiceGump(CGump* owner, int x, int y, CSliderListener* listener);
    void ChooseAt(int x, int y) override;
    bool HitTest(int x, int y) override;
    void Draw(const Rect& clip) override;

    CSliderListener* listener = nullptr;
    int chosenRow = -1;
};

class CProfessionGump : public CGump, public CSliderListener {
public:
    CProfessionGump();
    ~CProfessionGump() override;

    void OnNotify(int code) override;
    void Render();
    void DeleteButtons();

    bool HitTest(int, int) override { return true; }
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    int ClosesWithAll() override { return 0; }

    CGump* descriptionBox = nullptr;
    CSkillChoiceGump* skillList = nullptr;
    CSimpleButton* upButton = nullptr;
    CProfessionInputGump* skillFields[3] = {};
    CSliderGroup statGroup{65, 65, 11, nullptr};
    CSliderGump* statSliders[3] = {};
    CSliderGroup skillGroup{100, 100, 12, nullptr};
    CSliderGump* skillSliders[3] = {};
    int chosenSkills[3] = {};
    ProfessionRecord* current = nullptr;
    ProfessionRecord* previous = nullptr;
    uint8_t showValues = 0;
    std::vector<ProfessionRecord*> records;
    int editedField = 0;
    std::vector<CProfessionButton*> buttons;
};

void ReadProfessionFile(CProfessionGump* screen);
void BuildProfessionLevel(CProfessionGump* screen, ProfessionRecord* record);
void SelectProfessionNode(CProfessionGump* screen, CProfessionButton* button);
void ShowProfessionDescription(CProfessionGump* screen);
void ExportProfessionChoice(CProfessionGump* screen);
void OnProfessionNext(CGump* screen);
void OnProfessionBack(CGump* screen);
bool IsSkillOffered(int skill);
// Opens the profession screen (replacing none that is open) as CGumpManager::professionGump.
void OpenProfessionScreen();
