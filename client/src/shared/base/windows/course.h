#pragma once
// The course map: a map item's picture with its course, a numbered chain of
// at most 50 pins joined by lines. While the server grants editing the
// player adds pins by clicking, inserts them by clicking near a line, drags
// them to move them or off the map to remove them, and clears the course;
// every edit goes to the server (0x56) and is applied here at once.
#include "gumps/gump.h"

#include <cstdint>

class CButtonGump;
class CMapObj;
class PacketOut;

class CCourseGump : public CGump {
public:
    static constexpr int kMaxPins = 50;
    static constexpr int kPinArt = 5020, kOverviewArt = 5021;
    static constexpr int kMapX = 24, kMapY = 31; // the map picture in the window
    enum Action { kAppend = 1, kInsert = 2, kMove = 3, kRemove = 4, kClear = 5, kToggleEdit = 6, kEditMode = 7,
                  kEditDenied = 8 };

    CCourseGump(int x, int y, int art, CMapObj* map, int x1, int y1, int x2, int y2, int w, int h);
    ~CCourseGump() override;
    int IsCourseGump() override { return 1; }

    void RenderMap();
    // A pin edit or edit-mode answer from the server (x and y in picture pixels).
    void ApplyServerPin(int action, int index, int x, int y);

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;

    // Adds a pin at the point or inserts one on the line near it.
    void ClickAddPin(int x, int y);

    CMapObj* map = nullptr;
    uint32_t mapSerial = 0;
    int art = 0;
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, mapWidth = 0, mapHeight = 0;
    CButtonGump* clearButton = nullptr;
    CButtonGump* editButton = nullptr;
    int editable = 0;
    int pressed = 0, dragging = 0;
    int pressX = 0, pressY = 0;
    int grabbedPin = -1;

private:
    void Send(int action, int index, int x, int y);
};

// 0x56: a course edit; x and y are window positions, sent less the picture's offset.
void BuildCoursePinPacket(PacketOut& packet, uint32_t mapSerial, int action, int index, int x, int y);
