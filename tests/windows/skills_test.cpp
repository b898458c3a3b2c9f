#include "windows/skills.h"

#include "world/skills.h"
#include "session/desktop.h"
#include "gumps/gumpmgr.h"
#include "world/objects.h"
#include "wire/clientsock.h"
#include "net/mobpackets.h"
#include "wire/receive.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "os/clock.h"
#include "os/keys.h"
#include "render/font.h"
#include "support/net_app.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "support/golden.h"
#include "support/server_packet.h"
#include "windows/tips.h"
#include "windows/windows_fixture.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

class SkillsWindowTest : public kstest::WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        for (int a = 2080; a <= 2083; ++a)
            AddArt(a, 345, 40, kstest::FramedPixels(345, 40, static_cast<uint16_t>(0x5EF7 - (a - 2080) * 0x0421), 0x2D6B));
        AddArt(2093, 40, 12, kstest::FramedPixels(40, 12, 0x3DEF, 0x0842));
        AddArt(2094, 40, 10, kstest::FramedPixels(40, 10, 0x3DEF, 0x0842));
        AddArt(2084, 12, 12, 0x03E0);
        AddArt(2085, 12, 12, 0x7C00);
        AddArt(2086, 12, 12, 0x7FE0);
        AddArt(2087, 12, 12, 0x03FF);
        AddArt(2088, 12, 14, 0x4210);
        AddArt(2091, 230, 2, 0x0842);
        AddArt(2100, 90, 14, 0x4631);
        AddArt(2101, 8, 2, 0x2108);
        AddArt(2102, 60, 12, 0x4631);
        AddArt(2103, 10, 10, 0x001F);
        AddArt(2105, 60, 20, 0x3DEF);
        AddArt(2106, 30, 12, 0x7C1F);
        AddArt(2436, 10, 12, 0x03E0); // up
        AddArt(2438, 10, 12, 0x7C00); // down
        AddArt(2092, 10, 12, 0x0010); // locked
        AddArt(210, 14, 14, kstest::FramedPixels(14, 14, 0x7FFF, 0x0842));
        AddArt(211, 14, 14, kstest::FramedPixels(14, 14, 0x001F, 0x0842));
        UseArts();
        startInstall();
        ResetSkillGroupsForTesting();
        sock = new CClientSock();
        CApp::pClientSock = sock;
    }
    void TearDown() override
    {
        CGumpManager::shutdown();
        CApp::pClientSock = nullptr;
        delete sock;
        ResetMobilePacketsForTesting();
        ResetSkillGroupsForTesting();
        WindowsFixture::TearDown();
    }
    static void Feed(const kstest::ServerPacket& p)
    {
        ReceivedPacket r = p.received();
        HandleSkillsPacket(r);
    }
    // The names (usable flag, name) and then the player's full list, asked for first.
    void ServerSendsSkills()
    {
        kstest::ServerPacket names(0x3A);
        names.u8(254).u16(3);
        for (auto [usable, name] : {std::pair{1, "Tracking"}, {0, "Alchemy"}, {1, "Fishing"}})
            names.u8(usable).u8(static_cast<uint32_t>(std::strlen(name))).raw({name, name + std::strlen(name)});
        Feed(names);
        SetSkillGumpRequested(true);
        kstest::ServerPacket list(0x3A);
        list.u8(0);
        list.u16(1).u16(1234).u16(1200).u8(0); // Tracking 123.4
        list.u16(2).u16(505).u16(505).u8(1);
        list.u16(3).u16(7).u16(7).u8(2);
        list.u16(0);
        Feed(list);
    }
    CSkillGump* Window() const { return static_cast<CSkillGump*>(CGumpManager::skillGump); }
    void ClickWindow(int px, int py)
    {
        Window()->GumpToScreenCoords(&px, &py);
        Click(px, py);
    }
    std::vector<uint8_t> Sent() const { return {sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount}; }
    // Row r's top in the window.
    int RowTop(int r) const { return Window()->list.top + 2 + CSkillGump::kRowHeight * r; }
    CClientSock* sock = nullptr;
};

TEST_F(SkillsWindowTest, TheListFromThePacketOpensInGroupsAndALockClickSendsTheLock)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->RowCount(), 1) << "one closed group, \"Miscellaneous\"";
    ClickWindow(w->list.left + 5, RowTop(0) + 5); // its arrow
    ASSERT_EQ(w->RowCount(), 4);
    // Alphabetical: Alchemy (skill 1), Fishing (2), Tracking (0).
    CSkillGump::Row row;
    int top = 0;
    ASSERT_TRUE(w->HitTestRow(w->list.left + 24, RowTop(3) + 5, &row, &top));
    EXPECT_EQ(skillAlphaOrder[row.id], 0);

    // Tracking's lock is up; a click turns it down and tells the server.
    int lx = w->list.right + 24 + 3, ly = RowTop(3) + 3;
    w->GumpToScreenCoords(&lx, &ly);
    CGump* lock = CGumpManager::GetGumpAt(lx, ly);
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(lock->IsSkillStateButton());
    Click(lx, ly);
    EXPECT_EQ(skillLocks[0], 1);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x3A, 0x00, 0x06, 0x00, 0x00, 0x01}));
    // Locked Fishing cycles back to up.
    lx = w->list.right + 24 + 3, ly = RowTop(2) + 3;
    w->GumpToScreenCoords(&lx, &ly);
    Click(lx, ly);
    EXPECT_EQ(skillLocks[2], 0);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x3A, 0x00, 0x06, 0x00, 0x00, 0x01, 0x3A, 0x00, 0x06, 0x00, 0x02, 0x00}));
}

TEST_F(SkillsWindowTest, ASkillDraggedToANewGroupIsThereWhenTheWindowOpensAgain)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(w->list.left + 5, RowTop(0) + 5); // open "Miscellaneous"
    ClickWindow(60 + 5, w->height - 56 + 5);        // New group
    ASSERT_EQ(skillGroupCount, 2);
    EXPECT_STREQ(skillGroupNames[1], "New Group");
    w->firstRow = 0;
    w->DrawSkillList(-1);
    // Drag Fishing (row 2) onto the new group's header (row 4).
    int px = w->list.left + 30, py = RowTop(2) + 5;
    w->GumpToScreenCoords(&px, &py);
    Press(px, py);
    MoveTo(px, py + 10);
    MoveTo(px, py + 2 * CSkillGump::kRowHeight);
    EXPECT_EQ(w->dropGroup, 1);
    Release(px, py + 2 * CSkillGump::kRowHeight);
    EXPECT_EQ(skillGroupOfSkill[2], 1);

    delete w;
    ResetSkillGroupsForTesting();
    kstest::ReportCapture reports;
    LoadSkillGroups(); // read back from "skillgrp.mul"
    EXPECT_FALSE(reports.contains("items_read")) << "a whole file reads whole";
    EXPECT_EQ(skillGroupCount, 2);
    EXPECT_STREQ(skillGroupNames[1], "New Group");
    EXPECT_EQ(skillGroupOfSkill[2], 1);
    EXPECT_EQ(skillGroupOfSkill[0], 0);
}

TEST_F(SkillsWindowTest, AGroupSaveThatCannotWriteIsReportedAndThePlayGoesOn)
{
    std::filesystem::create_directories(hdFile("skillgrp.mul") + "/in the way");
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    kstest::ReportCapture reports;
    ClickWindow(60 + 5, w->height - 56 + 5); // New group: saved at once
    EXPECT_EQ(skillGroupCount, 2) << "the window keeps the new group";
    EXPECT_TRUE(reports.contains("Save: cannot save 'skillgrp.mul'"));
    EXPECT_TRUE(CGumpManager::IsLive(w));
}

TEST_F(SkillsWindowTest, AGroupFileCutShortIsReadAsFarAsItGoes)
{
    std::string bytes("\x03\x00\x00\x00", 4);
    bytes += std::string("Crafts") + std::string(11, '\0');
    writeHd("skillgrp.mul", bytes); // the second name and the skills are missing
    LoadSkillGroups();
    EXPECT_EQ(skillGroupCount, 2);
    EXPECT_STREQ(skillGroupNames[0], "Miscellaneous");
    EXPECT_STREQ(skillGroupNames[1], "Crafts");
    EXPECT_EQ(skillGroupOfSkill[5], 0);

    writeHd("skillgrp.mul", std::string("\x63\x00\x00\x00", 4)); // 99 groups
    LoadSkillGroups();
    EXPECT_EQ(skillGroupCount, 1);
}

// Each character's groups come from its own file: a character without one
// has every skill in the first group, whatever the one before had.
TEST_F(SkillsWindowTest, ASecondCharacterWithoutAGroupFileSeesAllItsSkills)
{
    std::string groups = std::string("\x02\x00\x00\x00", 4) + "Crafts" + std::string(11, '\0');
    for (int skill = 0; skill < kSkillTableSize; ++skill)
        groups += std::string(skill == 1 ? "\x01" : "\x00", 1) + std::string(3, '\0'); // Alchemy in "Crafts"
    writeHd("Desktop/acct/Harbour/Hero/skillgrp.mul", groups);
    {
        kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
        CGumpManager::LoadDesktop(); // the hero enters the world
        ASSERT_EQ(skillGroupCount, 2);
    }
    kstest::ChosenCharacter mage("acct", "Harbour", "Mage");
    CGumpManager::LoadDesktop(); // then the mage, who has no group file
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(w->list.left + 5, RowTop(0) + 5); // "Miscellaneous" opens
    EXPECT_EQ(w->RowCount(), 4) << "the group and all three skills";

    ASSERT_TRUE(SaveSkillGroups());
    const std::vector<uint8_t> saved = kstest::ReadFileBytes(hdFile("Desktop/acct/Harbour/Mage/skillgrp.mul"));
    ASSERT_EQ(saved.size(), 4u + 4u * kSkillTableSize);
    EXPECT_EQ(saved[4 + 4 * 1], 0) << "the mage's file has none of the hero's groups";
}

TEST_F(SkillsWindowTest, GoldenSkillsWindow)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(w->list.left + 5, RowTop(0) + 5);
    w->x = w->y = 0;
    CGumpManager::DrawAllGumps({0, 0, 640, 480}, 0);
    std::vector<uint16_t> screen(static_cast<size_t>(w->width) * w->height);
    for (int yy = 0; yy < w->height; ++yy)
        for (int xx = 0; xx < w->width; ++xx)
            screen[static_cast<size_t>(yy) * w->width + xx] = Screen(xx, yy);
    EXPECT_TRUE(kstest::MatchesGolden("skills_window", screen.data(), w->width, w->height));
}

} // namespace

namespace {

TEST_F(SkillsWindowTest, AGroupIsRenamedInPlaceAndDeletedWithTheDeleteKey)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(60 + 5, w->height - 56 + 5); // New group, shown first
    w->firstRow = 0;
    w->DrawSkillList(-1);
    skillGroupOfSkill[1] = 1; // Alchemy in the new group
    ClickWindow(w->list.left + 30, RowTop(1) + 5); // select
    EXPECT_EQ(w->selectedGroup, 1);
    ClickWindow(w->list.left + 30, RowTop(1) + 5); // again: the name field
    ASSERT_NE(w->renameField, nullptr);
    EXPECT_EQ(w->renameField->Text(), "New Group");
    ASSERT_EQ(CGumpManager::focusGump, w->renameField);
    {
        // Over the header's name: 8 pixels above the row's text baseline, as high as font 6 and 4 more.
        int ascent = 0, nameHeight = 0, baseline = 0;
        FontManager::CalcInfo(9, "Aq", nullptr, nullptr, &ascent);
        FontManager::CalcInfo(6, "Aq", nullptr, &nameHeight, &baseline);
        EXPECT_EQ(w->renameField->x, w->list.left + 13);
        EXPECT_EQ(w->renameField->y, RowTop(1) + ascent + 1 - 8);
        EXPECT_EQ(w->renameField->height, nameHeight + 4);
    }
    for (int i = 0; i < 9; ++i)
        Char(8);
    Type("Crafts");
    Char(13);
    EXPECT_EQ(w->renameField, nullptr);
    EXPECT_STREQ(skillGroupNames[1], "Crafts");

    // An empty name keeps the old one.
    ClickWindow(w->list.left + 30, RowTop(1) + 5);
    ClickWindow(w->list.left + 30, RowTop(1) + 5);
    ASSERT_NE(w->renameField, nullptr);
    for (int i = 0; i < 6; ++i)
        Char(8);
    Char(13);
    EXPECT_STREQ(skillGroupNames[1], "Crafts");

    ClickWindow(w->list.left + 30, RowTop(0) + 5); // "Miscellaneous" cannot go
    KeyDown(os::vk::Delete);
    ASSERT_NE(CGumpManager::modalGump, nullptr);
    delete CGumpManager::modalGump;
    EXPECT_EQ(skillGroupCount, 2);

    ClickWindow(w->list.left + 30, RowTop(1) + 5);
    EXPECT_EQ(w->selectedGroup, 1);
    KeyDown(os::vk::Delete);
    EXPECT_EQ(skillGroupCount, 1);
    EXPECT_EQ(skillGroupOfSkill[1], 0);
    ResetSkillGroupsForTesting();
    LoadSkillGroups();
    EXPECT_EQ(skillGroupCount, 1) << "the deletion was saved";
}

TEST_F(SkillsWindowTest, ARenameKeepsItsFieldWhenClickedAndEndsWithItsNameWhenTheFocusGoesElsewhere)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(60 + 5, w->height - 56 + 5); // New group, shown first
    w->firstRow = 0;
    w->DrawSkillList(-1);
    ClickWindow(w->list.left + 30, RowTop(1) + 5); // select
    ClickWindow(w->list.left + 30, RowTop(1) + 5); // again: the name field
    CInputControlGump* field = w->renameField;
    ASSERT_NE(field, nullptr);
    for (int i = 0; i < 9; ++i)
        Char(8);
    Type("Crafts");
    // A click at the field's start moves the caret there; the rename goes on.
    int fx = 1, fy = 4;
    field->GumpToScreenCoords(&fx, &fy);
    Click(fx, fy);
    ASSERT_EQ(w->renameField, field);
    EXPECT_EQ(CGumpManager::focusGump, field);
    Type("Fine ");
    EXPECT_EQ(field->Text(), "Fine Crafts");

    // A press on another window takes the focus: the name is kept and saved.
    OpenTipsWindow(0, 0, {"a notice"}, 0);
    CGump* notice = CGumpManager::gumpList;
    ASSERT_TRUE(notice && notice != w);
    Click(notice->x + 2, notice->y + 100);
    EXPECT_EQ(w->renameField, nullptr);
    EXPECT_EQ(CGumpManager::focusGump, nullptr);
    EXPECT_STREQ(skillGroupNames[1], "Fine Crafts");
    EXPECT_EQ(w->selectedGroup, -1);
    ResetSkillGroupsForTesting();
    LoadSkillGroups();
    EXPECT_STREQ(skillGroupNames[1], "Fine Crafts") << "the name was saved";
}

TEST_F(SkillsWindowTest, TheTwelfthGroupIsTheLast)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 11; ++i)
        w->NewGroup();
    EXPECT_EQ(skillGroupCount, 12);
    EXPECT_EQ(CGumpManager::modalGump, nullptr);
    w->NewGroup();
    EXPECT_EQ(skillGroupCount, 12);
    ASSERT_NE(CGumpManager::modalGump, nullptr) << "\"Too many skill groups.\"";
}

} // namespace

namespace {

TEST_F(SkillsWindowTest, ASavedDesktopAsksForTheWindowAndPlacesIt)
{
    CPlayerMobile player(0x1, 400);
    CApp::pPlayer = &player;
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    w->x = 50;
    w->y = 60;
    w->OnResize(w->width, 261, 0);
    EXPECT_EQ(w->height, 261);
    const std::vector<uint8_t> bytes = Desktop::SaveToBytes();
    delete w;
    Desktop::Reset();
    sock->m_sendCount = 0;
    ASSERT_TRUE(Desktop::LoadFromBytes(bytes.data(), bytes.size(), false));
    EXPECT_TRUE(IsSkillGumpRequested());
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x34, 0xED, 0xED, 0xED, 0xED, 0x05, 0x00, 0x00, 0x00, 0x01}));
    ServerSendsSkills();
    w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->x, 50);
    EXPECT_EQ(w->y, 60);
    EXPECT_EQ(w->height, 261);
    EXPECT_EQ(w->list.bottom, 261 - 10 - 70);
    CApp::pPlayer = nullptr;
    Desktop::Reset();
}

} // namespace

namespace {

TEST_F(SkillsWindowTest, TheUseButtonAsksToUseItsSkillAndShowRealShowsTheRealValues)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(w->list.left + 5, RowTop(0) + 5);
    int ux = w->list.left + 8 + 3, uy = RowTop(2) + 1 + 3; // Fishing, skill 2
    w->GumpToScreenCoords(&ux, &uy);
    ASSERT_NE(CGumpManager::GetGumpAt(ux, uy), nullptr);
    EXPECT_TRUE(CGumpManager::GetGumpAt(ux, uy)->IsButtonGump());
    Click(ux, uy);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x12, 0x00, 0x08, 36, '2', ' ', '0', 0x00}));
    EXPECT_EQ(lastSkillUsed, 2);
    // Alchemy cannot be used: no button on its row.
    ux = w->list.left + 8 + 3, uy = RowTop(1) + 1 + 3;
    w->GumpToScreenCoords(&ux, &uy);
    EXPECT_EQ(CGumpManager::GetGumpAt(ux, uy), w);

    ClickWindow(200 + 3, 32 + 3); // "Show Real"
    EXPECT_EQ(w->showReal, 1);
}

} // namespace

namespace {

TEST_F(SkillsWindowTest, TheResizeHandleDragsTheWindowTaller)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    int hx = 137 + 5, hy = w->height - 10 - 3 + 5;
    w->GumpToScreenCoords(&hx, &hy);
    CGump* handle = CGumpManager::GetGumpAt(hx, hy);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle, w);
    Press(hx, hy);
    MoveTo(hx, hy + 40);
    Release(hx, hy + 40);
    // The outline's corner follows the pointer: the new height is the pointer's y in the window.
    EXPECT_EQ(w->height, 292 + 40);
    EXPECT_EQ(w->list.bottom, 292 + 40 - 10 - 70);
}

} // namespace

namespace {

TEST_F(SkillsWindowTest, ASkillHeldBelowTheListScrollsItARowATick)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(w->list.left + 5, RowTop(0) + 5);
    int px = w->list.left + 30, py = RowTop(1) + 5;
    w->GumpToScreenCoords(&px, &py);
    Press(px, py);
    MoveTo(px, py + 10);
    ASSERT_GE(w->draggedSkill, 0);
    const int below = w->y + w->list.bottom + 10;
    MoveTo(px, below);
    EXPECT_GT(w->firstRow, 0);
    for (int i = 0; i < 5; ++i)
        MoveTo(px, below);
    EXPECT_EQ(w->firstRow, 3) << "it stops at the last row";
    Release(px, below);
    EXPECT_EQ(w->draggedSkill, -1);
}

// A skill dropped into a group listed above the top row pushes the rows below
// it down by one; the row on top stays the one the player was looking at.
TEST_F(SkillsWindowTest, ADroppedSkillKeepsTheTopRowInPlace)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(60 + 5, w->height - 56 + 5); // New group
    ASSERT_EQ(skillGroupCount, 2);
    skillGroupOfSkill[1] = 1; // Alchemy in the new group
    w->groupOpen[0] = w->groupOpen[1] = 1;
    // Rows: Miscellaneous, Fishing, Tracking, New Group, Alchemy; Fishing on top.
    w->firstRow = 1;
    w->DrawSkillList(-1);
    auto top = [w] {
        CSkillGump::Row row;
        int rowTop = 0;
        return w->HitTestRow(w->list.left + 24, w->list.top + 2 + 5, &row, &rowTop) && !row.header
                   ? skillAlphaOrder[row.id]
                   : -1;
    };
    ASSERT_EQ(top(), 2) << "Fishing";
    // Alchemy (fourth shown row) dragged onto Fishing joins "Miscellaneous", above Fishing.
    int px = w->list.left + 30, py = RowTop(3) + 5;
    w->GumpToScreenCoords(&px, &py);
    Press(px, py);
    MoveTo(px, py + 6);
    ASSERT_EQ(w->draggedSkill, 1);
    MoveTo(px, py - 3 * CSkillGump::kRowHeight);
    EXPECT_EQ(w->dropGroup, 0);
    EXPECT_EQ(top(), 2) << "Fishing stays on top while Alchemy is shown above it";
    Release(px, py - 3 * CSkillGump::kRowHeight);
    EXPECT_EQ(skillGroupOfSkill[1], 0);
    EXPECT_EQ(w->firstRow, 2);
    EXPECT_EQ(top(), 2);
}

} // namespace

namespace {

// The window's presses on its own clock: a click resolves once the
// double-click time has passed; a press held that long is a drag.
class SkillsPressTest : public SkillsWindowTest {
protected:
    void Wait(uint32_t ms)
    {
        clock.advance(ms);
        Tick();
    }
    os::FakeClock clock{100000};
};

TEST_F(SkillsPressTest, AClickOnASkillActsOnlyOnceTheDoubleClickTimeHasPassed)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(w->list.left + 5, RowTop(0) + 5); // its arrow opens "Miscellaneous"
    ASSERT_EQ(w->RowCount(), 4);
    Wait(MouseManager::kDoubleClickMs + 1);
    ClickWindow(w->list.left + 40, RowTop(0) + 5); // its name selects it, at the release
    EXPECT_EQ(w->selectedGroup, 0);

    Wait(MouseManager::kDoubleClickMs + 1);
    ClickWindow(w->list.left + 30, RowTop(1) + 5); // a skill
    Wait(MouseManager::kDoubleClickMs / 2);
    EXPECT_EQ(w->selectedGroup, 0) << "the click waits for a second one";
    Wait(MouseManager::kDoubleClickMs);
    EXPECT_EQ(w->selectedGroup, -1) << "then ends the selection";
}

TEST_F(SkillsPressTest, APressHeldPastTheDoubleClickTimeDragsTheSkillWithoutAMove)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(w->list.left + 5, RowTop(0) + 5);
    ClickWindow(60 + 5, w->height - 56 + 5); // New group, row 4
    ASSERT_EQ(skillGroupCount, 2);
    w->firstRow = 0; // back to the top: the new group made itself the first row
    w->DrawSkillList(-1);
    Wait(MouseManager::kDoubleClickMs + 1);
    int px = w->list.left + 30, py = RowTop(2) + 5; // Fishing
    w->GumpToScreenCoords(&px, &py);
    Press(px, py);
    Wait(MouseManager::kDoubleClickMs / 2);
    EXPECT_EQ(w->draggedSkill, -1);
    Wait(MouseManager::kDoubleClickMs);
    ASSERT_EQ(w->draggedSkill, 2) << "held on: the drag starts where it was pressed";
    EXPECT_EQ(w->dropGroup, 0);
    MoveTo(px, py + 2 * CSkillGump::kRowHeight); // onto "New Group"
    EXPECT_EQ(w->dropGroup, 1);
    Release(px, py + 2 * CSkillGump::kRowHeight);
    EXPECT_EQ(skillGroupOfSkill[2], 1);
    EXPECT_EQ(w->draggedSkill, -1);
}

TEST_F(SkillsPressTest, APressHeldOnTheBackgroundMovesTheWindowFromThePressOn)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    const int x0 = w->x, y0 = w->y;
    int px = 100, py = 50; // the title area: no row, no control
    w->GumpToScreenCoords(&px, &py);
    ASSERT_EQ(CGumpManager::GetGumpAt(px, py), w);
    Press(px, py);
    MoveTo(px + 3, py + 2);
    EXPECT_EQ(w->x, x0) << "a move of 4 pixels or less is still a click";
    Wait(MouseManager::kDoubleClickMs + 1);
    MoveTo(px + 3, py + 2);
    EXPECT_EQ(w->x, x0 + 3) << "held on: the window follows the pointer";
    EXPECT_EQ(w->y, y0 + 2);
    Release(px + 3, py + 2);
    MoveTo(px + 30, py + 30);
    EXPECT_EQ(w->x, x0 + 3);
}

// Minimised by its button, the window shows its small picture alone; a
// double click on it restores the window, and a drag moves it.
TEST_F(SkillsPressTest, TheMinimisedWindowDrawsOnlyItsPictureAndADoubleClickRestoresIt)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(w->list.left + 5, RowTop(0) + 5); // rows with their lock and use buttons
    ClickWindow(137 + 5, 5);                      // minimise
    ASSERT_TRUE(w->minimized);
    w->x = w->y = 0;
    CGumpManager::DrawAllGumps({0, 0, CApp::screenWidth, CApp::screenHeight}, 0);
    int outside = 0, inside = 0;
    for (int yy = 0; yy < CApp::screenHeight; ++yy)
        for (int xx = 0; xx < CApp::screenWidth; ++xx) {
            const bool in = xx < 60 && yy < 20;
            (in ? inside : outside) += Screen(xx, yy) != (in ? 0x3DEF : 0);
        }
    EXPECT_EQ(outside, 0) << "no control is drawn around the small picture";
    EXPECT_EQ(inside, 0);

    Wait(MouseManager::kDoubleClickMs + 1);
    Press(10, 10);
    MoveTo(20, 15);
    Release(20, 15);
    EXPECT_TRUE(w->minimized);
    EXPECT_EQ(w->x, 10);
    EXPECT_EQ(w->y, 5);
    Wait(MouseManager::kDoubleClickMs + 1);
    ClickWindow(5, 5);
    ClickWindow(5, 5);
    EXPECT_FALSE(w->minimized);
}

} // namespace

namespace {

// A skill's name stands in its own row, level with its use button: each
// run of screen rows the names cover lies within one row of the list, and
// Fishing's meets its button.
TEST_F(SkillsWindowTest, ASkillsNameStandsLevelWithItsUseButton)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(w->list.left + 5, RowTop(0) + 5);
    w->x = w->y = 0;
    CGumpManager::DrawAllGumps({0, 0, 640, 480}, 0);
    const int textX = w->list.left + 24, bareX = w->list.left + 19;
    std::vector<std::pair<int, int>> runs; // first and last screen row of each
    for (int y = RowTop(1); y < RowTop(4); ++y) {
        if (Screen(textX, y) == Screen(bareX, y))
            continue;
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.push_back({y, y});
    }
    ASSERT_EQ(runs.size(), 3u) << "the three names";
    for (size_t r = 0; r < runs.size(); ++r) {
        EXPECT_GE(runs[r].first, RowTop(1 + static_cast<int>(r))) << r;
        EXPECT_LT(runs[r].second, RowTop(2 + static_cast<int>(r))) << r;
    }
    const int buttonTop = RowTop(2) + 1, buttonBottom = buttonTop + 10; // Fishing's; art 2103 is 10 high
    EXPECT_TRUE(runs[1].first < buttonBottom && runs[1].second >= buttonTop)
        << "name " << runs[1].first << ".." << runs[1].second;
}

} // namespace

namespace {

// The wheel over the list, or over a row's button, scrolls a row a notch as
// the arrows do, and stops at either end; the thumb follows.
TEST_F(SkillsWindowTest, TheWheelScrollsTheListARowANotch)
{
    ServerSendsSkills();
    CSkillGump* w = Window();
    ASSERT_NE(w, nullptr);
    ClickWindow(w->list.left + 5, RowTop(0) + 5); // Miscellaneous opened: four rows
    ASSERT_EQ(w->firstRow, 0);
    int px = w->list.left + 60, py = RowTop(1) + 5;
    w->GumpToScreenCoords(&px, &py);
    Wheel(px, py, -2);
    EXPECT_EQ(w->firstRow, 2);
    const int thumbY = w->thumb->y;
    Wheel(px, py, -10);
    EXPECT_EQ(w->firstRow, 3) << "the last row";
    EXPECT_GT(w->thumb->y, thumbY);
    int bx = w->list.left + 8 + 3, by = RowTop(0) + 1 + 3; // the top row is Tracking now, with its use button
    w->GumpToScreenCoords(&bx, &by);
    ASSERT_TRUE(CGumpManager::GetGumpAt(bx, by)->IsButtonGump());
    Wheel(bx, by, 1);
    EXPECT_EQ(w->firstRow, 2);
    Wheel(px, py, 5);
    EXPECT_EQ(w->firstRow, 0);
    EXPECT_EQ(Sent().size(), 0u) << "a wheel over a button uses no skill";
}

} // namespace
