#pragma once
// The vendor's shop window: in buy mode the items of the vendor's two shop
// containers (layers 26 and 27), in sell mode the player's items the vendor
// will buy. Double-clicking a row adds it to the shopping list the window
// owns; the bill (windows/bill.h) shows that list and sends it.
#include "gumps/controlbase.h"
#include "gumps/gump.h"
#include "gumps/redrawmark.h"
#include "wire/requests.h"

#include <cstdint>
#include <string>
#include <vector>

class CBillGump;
class CDynamicObj;
class CMobile;
class CObj;
class CThumbGump;

// A row of the vendor's sell list.
struct SellRecord {
    uint32_t serial = 0;
    uint16_t art = 0;
    uint16_t hue = 0;
    uint16_t amount = 0;
    uint16_t price = 0;
    std::string name;
};

class CShopGump : public CGump {
public:
    static constexpr int kBuyLayer = 26;
    static constexpr int kResaleLayer = 27;
    static constexpr int kMaxAmount = 999;

    // Buy mode (buyMode is kept for the callers that name it; any value opens the buy list).
    CShopGump(int x, int y, CMobile* vendor, int buyMode);
    // Sell mode over the vendor's sell list.
    CShopGump(int x, int y, CMobile* vendor, std::vector<SellRecord> records);
    ~CShopGump() override;

    int IsShopGump() override { return 1; }
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void OnScroll(int position, int extent, CGump* thumb) override;

    // Redraws the list.
    void Redraw();
    // The server's word changed what the list shows: the next frame (the
    // window's update or draw, whichever comes first) redraws it, once.
    void RedrawAtFrame() { redrawMark.Mark(); }
    void Update() override;
    void Draw(const Rect& clip) override;
    bool PictureIsCurrent() override
    {
        RedrawIfMarked();
        return true;
    }
    // A vendor item changed or left its container.
    void OnItemRemoved(uint32_t serial);
    void ChangeBuyAmount(int layer, uint32_t serial, int delta);
    void ChangeSellAmount(int sellIndex, int delta);
    // One step of the selected row into the shopping list.
    void AddSelectedRow();
    // The next amount step: the repeat counter rises to 100; 1, 2, 5 or 10.
    int NextStep();
    // The shown rows: buy mode the vendor's layer-26 items then layer-27 items.
    int RowCount() const;
    // The buy row's item and its layer; NULL past the end.
    CDynamicObj* BuyRow(int index, int* layer) const;
    void ScrollBy(int rows);
    CMobile* Vendor() const;
    // The price of a shopping-list node (0 for an item no longer found).
    uint32_t PriceOf(const ShopListNode& node) const;

    int buyMode = 1;
    int sellMode = 0;
    int sent = 0;
    int firstRow = 0;
    int selectedRow = -1;
    int rowSelected = 0;
    std::vector<SellRecord> sellRecords;
    std::vector<ShopListNode> shoppingList;
    // The player's extended value 1, shown on the buy bill.
    uint16_t billValue = 0;
    // Repaints since the window opened.
    int redrawCount = 0;
    CThumbGump* slider = nullptr;
    CBillGump* bill = nullptr;
    ClickTracker click;

private:
    void RedrawIfMarked();

    RedrawMark redrawMark;
    void Build();
    int RowHeight(int art, const char* name, uint32_t price, int* raw) const;
    const char* RowName(int index, int* art, int* hue, uint32_t* price, int* available) const;
    int NodeOf(uint32_t serial) const;
    void RemoveNode(int index);
    void DrawSeparator(const Surface& s, int x, int y, const Rect& clip);
};

// Deletes every open shop window of the vendor (its bill with it) without
// sending anything.
void CloseShopWindowsOf(const CObj* vendor);
