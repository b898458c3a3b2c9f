/*
 * Shows the party manifest from two bitmaps: frame 0 holds the background, member rows and fixed
 * labels, frame 1 the loot line. RedrawBackground paints both from partyList, and Draw calls it
 * again whenever the check box no longer matches m_drawnChecked, then blits both frames and draws
 * the child buttons over them. Button presses reach HandleButtonPress as ids, where the Tell and
 * Kick ranges carry the slot number as an offset. Ok, Cancel and a right click delete the window,
 * and its destructor clears the manager's pointer so that OpenPartyGump can build a new one.
 */
#include "windows/partygump.h"

#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputwin.h"
#include "gumps/mouse.h"
#include "gumps/toggle.h"
#include "gumps/frames.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "windows/party.h"
#include "windows/servicelinks.h"
#include "core/app.h"
#include "world/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kTextHue = 902;

void Clear(WindowBitmap* bmp)
{
    if (bmp)
        ClearWindowBitmap(bmp);
}

void Text(WindowBitmap* bmp, int x, int y, int font, const char* text)
{
    if (!bmp)
        return;
    const Rect clip{0, 0, bmp->width, bmp->height};
    FontManager::DrawString(x, y, font, kTextHue, text, WindowBitmapSurface(bmp), clip);
}

// CalcInfo fills three values; only the width is needed, for centring text.
int TextWidth(int font, const char* text)
{
    int w = 0, h = 0, b = 0;
    FontManager::CalcInfo(font, text, &w, &h, &b);
    return w;
}

void Say(const char* text) { ShowSystemMessage(0, 3, text); }

bool PlayerInParty() { return partyList.IsMember(CApp::playerSerial); }

// The id given here is what HandleButtonPress later decodes, so the ids of one window must stay
// distinct.
CButtonGump* MakeButton(PartyGump* g, int id, int x, int y, int up, int down, int hover)
{
    auto* b = new CButtonGump(x, y, 0, CButtonGump::kPush, 0, ForwardButtonPress, up, down, 0);
    b->buttonId = id;
    b->passId = 1;
    b->artHover = hover;
    b->AddGump(g);
    return b;
}

} // namespace

PartyGump::PartyGump()
    : CGump(0, 0, nullptr, nullptr, 2, kFrameWidth + 5 + GumpArtWidth(202) + GumpArtWidth(203), kHeight)
{
    name = "party gump";
    // Centres the window: a screen 800 wide and a window 500 wide give x = 150. A window larger
    // than the screen starts at 0 instead of a negative position.
    x = std::max(0, (CApp::screenWidth - width) / 2);
    y = std::max(0, (CApp::screenHeight - height) / 2);
    AllocFrame(0, width, height, "party frame0");
    AllocFrame(1, width, height, "party frame1");
    // Remembered so that Ok can tell whether the loot setting changed and a request is needed.
    canLootAtOpen = partyList.canLoot;
    canLootBox = new CToggleControlGump(70, 335, this, 4002, 4009, 2, kTextHue, "", partyList.canLoot ? 1 : 0, 0, 0);
    canLootBox->AddGump(this);
    // Slot and id are tied by kTell + slot, and rows are 25 apart starting at 50, so slot 3 sits
    // at y = 125. RedrawBackground places the row art with the same formula, so both must change
    // together.
    for (int slot = 0; slot < CPartyList::kMembers; ++slot)
        MakeButton(this, kTell + slot, 35, 50 + 25 * slot, 4029, 4031, 4030);
    MakeButton(this, kSendMessage, 70, 310, 4029, 4031, 4030);
    MakeButton(this, kLeave, 70, 360, 4014, 4016, 4015);
    const int ok = GumpArtWidth(249);
    MakeButton(this, kOk, (kFrameWidth - ok) / 2 - ok, 430, 249, 248, 247);
    MakeButton(this, kCancel, 425 - 3 * GumpArtWidth(243), 430, 243, 241, 0);
    CreateMemberButtons();
    CreateAddMemberButton();
    // The two calls above return without painting when the player is not the leader, so the first
    // picture has to be drawn here.
    RedrawBackground();
}

PartyGump::~PartyGump()
{
    if (CGumpManager::partyGump == this)
        CGumpManager::partyGump = nullptr;
}

void PartyGump::CreateMemberButtons()
{
    if (!partyList.leader)
        return;
    // Only empty entries are filled, so a repeated call adds no second button to a row.
    for (int slot = 0; slot < CPartyList::kMembers; ++slot)
        if (!kickButtons[slot])
            kickButtons[slot] = MakeButton(this, kKick + slot, 80, 50 + 25 * slot, 4017, 4019, 4018);
    RedrawBackground();
}

void PartyGump::DeleteMemberButtons()
{
    // Deleting a null entry does nothing, so this also works when no buttons were made. Resetting
    // the pointers lets CreateMemberButtons build them again.
    for (CButtonGump*& b : kickButtons) {
        delete b;
        b = nullptr;
    }
    RedrawBackground();
}

void PartyGump::CreateAddMemberButton()
{
    if (!partyList.leader || addMemberButton)
        return;
    addMemberButton = MakeButton(this, kAddMember, 70, 385, 4008, 4010, 4009);
    RedrawBackground();
}

void PartyGump::DeleteAddMemberButton()
{
    delete addMemberButton;
    addMemberButton = nullptr;
    RedrawBackground();
}

void PartyGump::RedrawBackground()
{
    // Both frames are needed, since the static texts and the loot line go to different bitmaps.
    if (!frames || frameCount < 2)
        return;
    WindowBitmap* back = frames[0].pBMP;
    WindowBitmap* follow = frames[1].pBMP;
    Clear(back);
    Clear(follow);
    NinePieceFrameRect frame;
    frame.width = kFrameWidth;
    frame.height = kHeight;
    frame.firstArt = 2600;
    frame.bmp = back;
    frame.noOrnaments = 1;
    DrawNinePieceFrameRect(frame);
    const bool leader = partyList.leader != 0;
    const int rowArt = 1141;
    const int rowX = (kFrameWidth - GumpArtWidth(rowArt)) / 2 + 45;
    for (int slot = 0; slot < CPartyList::kMembers; ++slot) {
        const int rowY = 50 + 25 * slot;
        if (back)
            DrawGump(SpanCopyTransparent, rowArt, rowX, rowY, WindowBitmapSurface(back));
        // The precision caps the name at 32 characters even if its array has no terminator. The
        // longest label, "[10] " plus 32 characters and the terminator, takes 38 of the 48 bytes.
        char label[48];
        std::snprintf(label, sizeof label, "[%d] %.*s", slot + 1, CPartyList::kNameLength,
                      partyList.members[slot].name);
        // Half the difference between the row art's width and the label's width centres the label
        // on the row.
        Text(back, rowX + (GumpArtWidth(rowArt) - TextWidth(2, label)) / 2, rowY + 3, 2, label);
    }
    Text(back, (kFrameWidth - TextWidth(2, "Party Manifest")) / 2, 20, 2, "Party Manifest");
    Text(back, 40, 35, 1, "Tell");
    if (leader)
        Text(back, 80, 35, 1, "Kick");
    const int textX = 80 + GumpArtWidth(4008);
    Text(back, textX, 307, 2, "Send the party a message");
    const bool checked = canLootBox && canLootBox->checked;
    Text(follow, textX, 334, 2, checked ? "Party can loot me" : "Party CANNOT loot me");
    if (leader) {
        Text(back, textX, 360, 2, "Disband the party");
        Text(back, textX, 385, 2, "Add New Member");
    } else {
        Text(back, textX, 360, 2, "Leave the party");
    }
    // Records the painted state, so Draw repaints only after the box changes.
    m_drawnChecked = checked ? 1 : 0;
}

void PartyGump::BlankFollowingTexts()
{
    if (frames && frameCount >= 2)
        Clear(frames[1].pBMP);
    // The value -1 equals neither 0 nor 1, so the next visible Draw sees a mismatch and repaints
    // both frames from the list as it is then.
    m_drawnChecked = -1;
}

void PartyGump::Draw(const Rect& clip)
{
    if (!visible || !frames || frameCount < 2)
        return;
    const int checked = canLootBox && canLootBox->checked ? 1 : 0;
    if (checked != m_drawnChecked)
        RedrawBackground();
    Surface target = CGumpManager::BackBufferSurface();
    // Frame 0 is blitted before frame 1, which puts the loot line on top of the background.
    if (target.valid())
        for (int i = 0; i < 2; ++i)
            if (WindowBitmap* bmp = frames[i].pBMP)
                BlitBufferClipped(SpanCopyTransparent, WindowBitmapPixels(bmp), clip, bmp->width, bmp->height, x, y,
                                  target);
    for (CGump* c = lastChild; c; c = c->previous)
        c->Draw(clip);
}

bool PartyGump::HitTest(int px, int py)
{
    // The bounds are checked before the pixel lookup, which would otherwise read outside the
    // bitmap. Inside them, a zero pixel counts as a miss.
    WindowBitmap* bmp = frames && frameCount >= 2 ? frames[minimized ? 1 : 0].pBMP : nullptr;
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

void PartyGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    click.PressAt(this, px, py);
    MouseManager::SetCapture(this);
}

void PartyGump::HandleMouseTick() { click.Tick(); }

void PartyGump::OnLButtonUp(int, int)
{
    click.Release(); // a double click does nothing
    MouseManager::SetCapture(nullptr);
}

void PartyGump::OnRButtonUp(int, int)
{
    MouseManager::SetCapture(nullptr);
    // Capture is released first because the object no longer exists after this line.
    delete this;
}

void PartyGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    click.MovedTo(this, px, py);
    MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void PartyGump::HandleButtonPress(CGump* button)
{
    // A sender that is null or not a button falls back to pressedButtonId.
    const int id = button && button->IsButtonGump() ? static_cast<CButtonGump*>(button)->buttonId : pressedButtonId;
    CInputWindow* line = CInputWindow::instance;
    if (id >= kTell && id < kTell + CPartyList::kMembers) {
        const int slot = id - kTell;
        if (!partyList.members[slot].serial) {
            Say("There is no one in that party slot.");
        } else if (line) {
            char text[8];
            // Starts the party line with the one-based slot number: slot 0 gives "1 " and slot 9
            // gives "10 ".
            std::snprintf(text, sizeof text, "%d ", slot + 1);
            line->SetLine(text, kSpeechParty);
        }
        return;
    }
    if (id >= kKick && id < kKick + CPartyList::kMembers) {
        const uint32_t serial = partyList.members[id - kKick].serial;
        if (!serial) {
            Say("There is no one in that party slot.");
        } else if (!partyList.leader) {
            Say("You are not the party leader. You shouldn't have this button.");
        } else {
            RequestPartyRemoveMember(serial);
            // The serial was copied out beforehand, so wiping a matching record does not change
            // what the loop compares with. The row empties at once, without waiting for a reply to
            // the request.
            for (CPartyList::Member& m : partyList.members)
                if (m.serial == serial)
                    m = CPartyList::Member{};
            RedrawBackground();
        }
        return;
    }
    switch (id) {
    case kSendMessage:
        if (!PlayerInParty())
            Say("You are not in a party.");
        else if (line)
            line->SetLine(" ", kSpeechParty);
        break;
    case kLeave:
        if (!PlayerInParty()) {
            Say("You are not in a party.");
        } else {
            RequestPartyRemoveMember(CApp::playerSerial);
            // Unlike a kick, leaving does not touch the local records; the repaint shows the list
            // as it stands.
            RedrawBackground();
        }
        break;
    case kAddMember:
        // No new request is made while a target cursor is already up.
        if (!CApp::targetCursorUp)
            RequestPartyAddMember(0);
        break;
    case kOk:
        // The choice is stored even outside a party, but it is sent only for a party member and
        // only if it differs from the value at opening.
        partyList.canLoot = canLootBox && canLootBox->checked ? 1 : 0;
        if (PlayerInParty() && partyList.canLoot != canLootAtOpen) {
            RequestPartyCanLoot();
            canLootAtOpen = partyList.canLoot;
        }
        delete this;
        break;
    case kCancel:
        // partyList.canLoot is written only by Ok, so a changed check box is dropped here.
        delete this;
        break;
    default:
        break;
    }
}

PartyGump* OpenPartyGump()
{
    if (CGumpManager::partyGump && CGumpManager::IsLive(CGumpManager::partyGump)) {
        CGumpManager::partyGump->BringToFront(0);
        // A reused window may have been dragged partly off the screen, so it is brought back into
        // view as well as raised.
        CGumpManager::partyGump->ClampToScreen();
        return static_cast<PartyGump*>(CGumpManager::partyGump);
    }
    auto* g = new PartyGump();
    g->AddGump(nullptr);
    CGumpManager::partyGump = g;
    return g;
}
