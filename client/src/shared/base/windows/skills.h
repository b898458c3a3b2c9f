#pragma once
// The skills window: the skills sorted into groups the player names, each
// skill row with its value, a lock button that cycles the skill's lock (and
// tells the server) and, for skills used actively, a use button. The groups
// are kept in "skillgrp.mul" (per character when one is chosen).
#include "gumps/controlbase.h"
#include "gumps/simplebutton.h"
#include "gumps/gump.h"
#include "world/skilltable.h"

#include <cstdint>

class CThumbGump;
class CToggleControlGump;
class CInputControlGump;

inline constexpr int kSkillGroupMax = 12;
inline constexpr int kSkillGroupNameSize = 17;
extern int skillGroupCount;
extern char skillGroupNames[kSkillGroupMax][kSkillGroupNameSize];
// The group of each skill; -1 lists the skill above every group.
extern int32_t skillGroupOfSkill[kSkillTableSize];

// Reads the groups: one "Miscellaneous" group when no file opens; a file cut
// short is read as far as it goes.
void LoadSkillGroups();
// Writes the groups; false when no file opens for writing.
bool SaveSkillGroups();
void ResetSkillGroupsForTesting();

// The skill used last through a use button or a macro (-1 none).
extern int lastSkillUsed;

class CSkillGump : public CGump {
public:
    static constexpr int kRowHeight = 17;
    CSkillGump(int x, int y);
    ~CSkillGump() override;
    int IsSkillGump() override { return 1; }

    void SetSkill(int skill, uint16_t value, uint16_t realValue, uint8_t lock);
    void SetUseOwnValues(bool on) { useOwnValues = on; }
    // Repaints the list (row -1: the whole window).
    void DrawSkillList(int row);

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void HandleKey(int key) override;
    void OnEnter() override;
    void OnChildChanged(CGump* child) override;
    void OnScroll(int position, int travel, CGump* thumb) override;
    void OnResize(int width, int height, int mode) override;

    void NewGroup();
    void ScrollUp();
    void ScrollDown();
    // A row a notch, as the arrows do.
    void OnMouseWheel(int notches) override;
    // Ends a rename in progress, taking a non-empty name when keep.
    void EndRename(bool keep, bool repaint = true);

    // One row of the list: a header of group id, or the skill id.
    struct Row {
        bool header = false;
        int id = 0;
    };
    int RowCount();
    // The row under window point (x, y) and its top; false outside the rows.
    bool HitTestRow(int x, int y, Row* row, int* top);

    // What the packets gave this window (the player's tables are drawn).
    uint16_t values[kSkillTableSize] = {};
    uint16_t realValues[kSkillTableSize] = {};
    uint8_t locks[kSkillTableSize] = {};
    bool useOwnValues = false;
    bool showsOther = false; // another mobile's skills: the locks are read-only
    int listDrawCount = 0;   // DrawSkillList calls

    int groupOpen[kSkillGroupMax] = {};
    int firstRow = 0; // index of the first visible row
    int selectedGroup = -1;
    int draggedSkill = -1;
    int dropGroup = -2;
    uint8_t showReal = 0;
    Rect list{28, 74, 255, 0};
    CThumbGump* thumb = nullptr;
    CToggleControlGump* showRealToggle = nullptr;
    CInputControlGump* renameField = nullptr;
    int renamedGroup = -1;

private:
    void Paint();
    void RebuildRowButtons(const std::vector<std::pair<Row, int>>& shown);
    std::vector<Row> Rows() const;
    void PlaceThumb();
    // The first visible row as the player sees it (past a skill being
    // dragged away), and putting that row back on top after the rows changed.
    Row FirstShownRow() const;
    void KeepFirstRow(const Row& first);
    // A drag begun (a skill's or the window's), at a move or a press held on.
    void StartDrag();
    // The single click at the press point: a header opens or closes, or
    // selects or renames its group; elsewhere the selection ends.
    void ClickRow();
    ClickTracker click;
    int dragging = 0;
    bool pressOnRow = false;
    Row pressRow;
    int pressTop = 0;
    std::vector<CGump*> rowButtons;
};

// The lock button of a skill row: up, down, locked.
class CSkillStateButton : public CSimpleButton {
public:
    static constexpr int kLockArts[3] = {2436, 2438, 2092};
    CSkillStateButton(int skill, uint8_t lock, bool readOnly);
    int IsSkillStateButton() override { return 1; }
    void Repaint();
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    int skill = 0;
    bool readOnly = false;
};

// The use button's callback: asks the server to use the button's skill.
void UseSkillButton(CGump* button);

// Whether the player asked for the skills window (it opens with the answer).
bool IsSkillGumpRequested();
void SetSkillGumpRequested(bool on);
