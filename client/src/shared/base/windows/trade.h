#pragma once
// The secure trade window with a partner: the player's offer and the
// partner's offer as two container windows, an accept box for each side and
// both names. The server opens, updates and closes it (0x6F); the window
// only asks for the player's accept changes and the cancel.
#include "gumps/gump.h"

#include <cstdint>
#include <string>

class CContainerGump;
class CMobile;
class CToggleControlGump;

class CTradeGump : public CGump {
public:
    CTradeGump(CMobile* partner, uint32_t myContainer, uint32_t theirContainer, const char* partnerName);
    ~CTradeGump() override;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnChildChanged(CGump* child) override;
    int IsTradeGump() override { return 1; }
    // Closing all windows leaves the trade open.
    int ClosesWithAll() override { return 0; }

    // The server's accept states: non-zero ticks the box.
    void SetAccepted(uint32_t mine, uint32_t theirs);

    // Why the object serial names cannot be a side of a trade whose other
    // side is otherSide, or null when it can. A side is an item container
    // the trade alone shows: never a mobile (the player, the partner or
    // another), never both sides, never a container open in a window. A
    // serial that names no container gives an empty side.
    static const char* RefusedSide(uint32_t serial, uint32_t otherSide);

    std::string partnerName;
    uint32_t myContainerSerial = 0;
    uint32_t theirContainerSerial = 0;
    CContainerGump* myWindow = nullptr;
    CContainerGump* theirWindow = nullptr;
    CToggleControlGump* myBox = nullptr;
    CToggleControlGump* theirBox = nullptr;
    int dragging = 0;
};
