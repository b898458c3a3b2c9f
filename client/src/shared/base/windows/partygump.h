#pragma once
// The party manifest: the member rows with "Tell" and (for the leader)
// "Kick" buttons, sending the party a message, leaving or disbanding, adding
// a member and whether the party may loot the player's corpse.
#include "gumps/controlbase.h"
#include "gumps/gump.h"

#include <cstdint>

class CButtonGump;
class CToggleControlGump;

class PartyGump : public CGump {
public:
    enum ButtonId {
        kTell = 10,
        kKick = 20,
        kAddMember = 50,
        kSendMessage = 60,
        kLeave = 70,
        kCancel = 98,
        kOk = 99,
    };
    static constexpr int kFrameWidth = 450, kHeight = 480;

    PartyGump();
    ~PartyGump() override;

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void HandleButtonPress(CGump* button) override;

    // The leader's buttons; the create calls do nothing unless the party
    // list's leader flag is set.
    void CreateMemberButtons();
    void DeleteMemberButtons();
    void CreateAddMemberButton();
    void DeleteAddMemberButton();
    // Paints the background, the rows and the texts again.
    void RedrawBackground();
    // Clears frame 1 (the texts that follow the check box); the next drawing
    // paints the rows and texts again from the party list.
    void BlankFollowingTexts();

    uint8_t canLootAtOpen = 1;
    CToggleControlGump* canLootBox = nullptr;
    CButtonGump* kickButtons[10] = {};
    CButtonGump* addMemberButton = nullptr;
    ClickTracker click;

private:
    int m_drawnChecked = -1;
};

// Raises and clamps the open manifest, or opens one.
PartyGump* OpenPartyGump();
