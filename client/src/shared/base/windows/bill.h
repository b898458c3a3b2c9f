#pragma once
// The bill beside a shop window: the shopping list's rows with amount, name,
// price and + / - buttons, the total, a clear button and the signature line.
// Signing draws the player's name across the line, then sends the purchase
// (0x3B) or the sale (0x9F). The bill and its shop close together.
#include "gumps/controlbase.h"
#include "gumps/gump.h"
#include "gumps/redrawmark.h"

#include <cstdint>

class CShopGump;
class CThumbGump;

class CBillGump : public CGump {
public:
    static constexpr int kSignatureX = 74, kSignatureY = 194;

    CBillGump(int x, int y, CShopGump* shop, int sellMode);
    ~CBillGump() override;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnScroll(int position, int extent, CGump* thumb) override;
    void Update() override;
    void Draw(const Rect& clip) override;
    bool PictureIsCurrent() override
    {
        RedrawIfMarked();
        return true;
    }

    void Redraw();
    // The next frame (the window's update or draw, whichever comes first)
    // redraws it, once.
    void RedrawAtFrame() { redrawMark.Mark(); }
    void ComputeTotal();
    // Moves and creates the rows' + and - buttons.
    void UpdateRowButtons();
    void SendBill();
    void ScrollBy(int rows);

    int sellMode = 0;
    int signing = 0;
    CShopGump* shop = nullptr;
    int firstNode = 0;
    int total = 0;
    int signatureWidth = 0;
    // Repaints since the window opened.
    int redrawCount = 0;
    ClickTracker click;
    CThumbGump* slider = nullptr;

private:
    void RedrawIfMarked();

    RedrawMark redrawMark;
};
