#pragma once
// Target health bars: a small translucent bar under a mobile in the world
// view showing its first stat bar in its notoriety hue. Kind 1 follows the
// last target, kind 2 the combatant; at most one of each. A bar follows its
// mobile every update and closes when the mobile is gone.
#include "gumps/gump.h"

#include <cstdint>

class CMobile;

class CTargetGump : public CGump {
public:
    static constexpr int kArt = 4200, kFillArt = 4201, kFillWidth = 34;
    static constexpr int kLastTarget = 1, kCombatant = 2;

    // combatant: the combatant's bar (kind 2), else a last-target bar (kind 1).
    CTargetGump(CMobile* mobile, int combatant);
    ~CTargetGump() override;

    void Draw(const Rect& clip) override;
    void Update() override;
    void OnLButtonDown(int, int) override;
    void OnLButtonUp(int, int) override;
    void OnRButtonDown(int, int) override;
    void OnRButtonUp(int, int) override;
    int IsTargetGump() override { return 1; }

    void SetBar(uint16_t maximum, uint16_t current)
    {
        barMaximum = maximum;
        barCurrent = current;
        RedrawBar();
    }
    // Repaints the bar when its hue or its fill changed; true if it did.
    bool RedrawBar();

    int kind = 0;
    int combatant = 0;
    uint16_t barMaximum = 1, barCurrent = 1;
    uint32_t mobileSerial = 0;
    CMobile* mobile = nullptr;

private:
    // What the bar was last painted with; -1 before the first paint.
    struct Painted {
        int hue = -1, fill = -1, fillHue = -1;
        bool operator==(const Painted&) const = default;
    };
    Painted painted;
};

// Replaces the combatant's bar.
void OpenCombatantGump(CMobile* mobile);
// Replaces the last target's bar and records the last target.
void OpenLastTargetGump(CMobile* mobile);
// Closes the first open bar of that kind (1, 2 or 3).
void CloseTargetGump(int kind);
// The first open bar of the mobile, or none.
CTargetGump* FindTargetGump(uint32_t serial);
// Close requests made, by kind 1..3.
int TargetGumpCloseRequests(int kind);
