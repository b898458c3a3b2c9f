#pragma once
// The appearance screen (CharCreation), the second step of character
// creation: name, gender, hair and facial hair styles, and the skin, hair
// and clothing colours, with a preview of the character as chosen.
#include "gumps/gump.h"

class CButtonGump;
class CFramedInputControlGump;
class CHueControlGump;
class CInputControlGump;
class CPanelChoiceGump;

struct StyleRow {
    const char* name;
    int maleItem, femaleItem;
};
inline constexpr int kHairRows = 11;
inline constexpr int kFacialHairRows = 8;
extern const StyleRow kHairStyles[kHairRows];
extern const StyleRow kFacialHairStyles[kFacialHairRows];

class CharCreation : public CGump {
public:
    enum Colour { kSkin, kHair, kFacialHair, kShirt, kPants, kColourCount };

    CharCreation();
    ~CharCreation() override;

    void RedrawPreview();

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnChoiceFieldClicked(int value) override;
    void OnChildChanged(CGump* child) override;
    void OnEnter() override;
    void OnEscape() override;
    int GetTooltipAt(int, int) override { return -1; }
    int ClosesWithAll() override { return 0; }
    int IsCharCreationGump() override { return 1; }

    CFramedInputControlGump* hairField = nullptr;
    CFramedInputControlGump* facialHairField = nullptr;
    CButtonGump* maleButton = nullptr;
    CButtonGump* femaleButton = nullptr;
    CHueControlGump* controls[kColourCount] = {};
    CPanelChoiceGump* hairPanel = nullptr;
    CPanelChoiceGump* facialHairPanel = nullptr;
    CPanelChoiceGump* skinPanel = nullptr;
    CPanelChoiceGump* shirtPanel = nullptr;
    CPanelChoiceGump* pantsPanel = nullptr;
    CPanelChoiceGump* skirtPanel = nullptr;
    CInputControlGump* facialHairLabel = nullptr;
    CInputControlGump* nameField = nullptr;
    int colours[kColourCount] = {};
    int previewX = 238, previewY = 98;
    int hairRow = 1, facialHairRow = 0;
    int hairItem = 0, facialHairItem = 0;
    uint8_t gender = 0;
};

void ToggleCharacterGender(CGump* screen);
void OnCharCreationNext(CGump* screen);
void OnCharCreationBack(CGump* screen);
// Shows the appearance screen, creating it as CGumpManager::charCreationGump when there is none.
void ShowAppearanceScreen();
// Deletes the profession, appearance and start-city screens.
void CloseCreationScreens();
