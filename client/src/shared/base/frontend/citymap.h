#pragma once
// The start-city screen (COstmarchMapGump), the last step of character
// creation: a map with nine named cities (the first four always offered,
// the rest after the custom profession). A click selects a city, a double
// click or "next" sends the creation request the screens have filled.
#include "gumps/controlbase.h"
#include "gumps/gump.h"

class CButtonGump;

struct StartCity {
    const char* name;
    int textX, textY;
    int dotX, dotY;
};
inline constexpr int kStartCityCount = 9;
extern const StartCity kStartCities[kStartCityCount];

class COstmarchMapGump : public CGump {
public:
    COstmarchMapGump(CGump* owner, int art);
    ~COstmarchMapGump() override;

    // True when city i is drawn and hit: cities 1-4, the others only with
    // every city allowed, and none past the shard's start locations.
    static bool Offered(int city);
    // The offered city whose name holds the point, or -1.
    int CityAt(int x, int y) const;
    void Select(int city);
    void Render();

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseTick() override;
    // The arrows choose the offered city before or after the chosen one;
    // the screen holds the keyboard focus while it is up.
    void HandleKey(int key) override;
    int ClosesWithAll() override { return 0; }

    ClickTracker click;
    int tickToggle = 0;
    int pressed = 0;
    int selected = 2;
    CGump* descriptionBox = nullptr;
    Rect clipRect{0, 0, 640, 480};
    int chosen = 2;
    int hovered = 2;
    char selectedName[64] = {};
    CButtonGump* backButton = nullptr;
    CButtonGump* nextButton = nullptr;
    CGump* ownerScreen = nullptr;
    int ownerArt = 5528;
};

// The next button and the double click: fills the rest of the creation
// request from the appearance screen and the chosen city and sends it.
// False (logged, nothing sent) when a choice is outside its table.
bool SendCharacterCreation(CGump* screen);
void LeaveCityChoice(CGump* screen);
void LoadCityText(COstmarchMapGump* screen);
