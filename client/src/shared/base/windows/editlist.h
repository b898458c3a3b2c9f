#pragma once
// The ignore list of the options window's filter page: rows of names, each
// filled by picking a player (a double click on the row), ending in a
// "(new)" row; Delete removes the selected row.
#include "gumps/controlbase.h"
#include "gumps/gump.h"

#include <cstdint>
#include <vector>

class CInputControlGump;
class CButtonGump;

class CEditListGump : public CGump {
public:
    static constexpr int kRowWidth = 136, kRowHeight = 17, kMaxLength = 29;
    static constexpr uint16_t kRowHue = 902, kSelectedHue = 88;

    CEditListGump(int x, int y, int art, int maximumRows);
    int IsEditListGump() override { return 1; }
    bool HitTest(int x, int y) override;
    void OnChildChanged(CGump* child) override;
    void OnChildClicked(CGump* child) override;
    void HandleKey(int key) override;
    void OnTab() override;
    void OnLButtonDown(int x, int y) override { ListPress(this, click, this, x, y); }
    void OnLButtonUp(int, int) override { ListRelease(this, click); }
    void HandleMouseMoveCaptured(int x, int y) override { ListPressMove(this, click, x, y); }
    void HandleMouseTick() override { click.Tick(); }

    void AddRow(const char* text, uint32_t value);
    void RemoveRow(CInputControlGump* row);
    void ScrollUp();
    void ScrollDown();
    void CommitEdit();
    void RedrawBackground();
    // The rows from the top.
    const std::vector<CInputControlGump*>& Rows() const { return rows; }

    int art = 0;
    int maximumRows = 0;
    int rowX = 10;
    int firstVisible = 0;
    CInputControlGump* selected = nullptr;
    int selectedHue = 0;
    CButtonGump* upButton = nullptr;
    CButtonGump* downButton = nullptr;
    ClickTracker click;

private:
    // The y of the k-th row below the first visible one.
    static int RowY(int k);
    void PlaceRows();
    std::vector<CInputControlGump*> rows;
};
