#pragma once
// The course map: a map item's picture with its course, a numbered chain of
// at most 50 pins joined by lines. While the server grants editing the
// player adds pins by clicking, inserts them by clicking near a line, drags
// them to move them or off the map to remove them, and clears the course;
// every edit goes to the server (0x56) and is applied here at once. For art
// 5021 the picture is the world overview "mruvuvap.rle" scaled to the part
// of the world the item shows.
#include "gumps/controlbase.h"
#include "gumps/gump.h"
#include "gumps/redrawmark.h"

#include <cstdint>
#include <vector>

class CButtonGump;
class CMapObj;
class PacketOut;

class CCourseGump : public CGump {
public:
    static constexpr int kMaxPins = 50;
    static constexpr int kPinArt = 5020, kOverviewArt = 5021, kFrameArt = 5170;
    static constexpr int kOverviewHue = 349;
    static constexpr int kMapX = 24, kMapY = 31; // the map picture in the window
    enum Action { kAppend = 1, kInsert = 2, kMove = 3, kRemove = 4, kClear = 5, kToggleEdit = 6, kEditMode = 7,
                  kEditDenied = 8 };

    CCourseGump(int x, int y, int art, CMapObj* map, int x1, int y1, int x2, int y2, int w, int h);
    ~CCourseGump() override;
    int IsCourseGump() override { return 1; }

    void RenderMap();
    // A pin edit or edit-mode answer from the server (x and y in picture
    // pixels). The pins change at once; the picture at the next frame, once
    // however many edits come before it.
    void ApplyServerPin(int action, int index, int x, int y);

    void Update() override;
    void Draw(const Rect& clip) override;
    bool PictureIsCurrent() override
    {
        CatchUp();
        return true;
    }
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;

    // Adds a pin at the point or inserts one on the line near it.
    void ClickAddPin(int x, int y);

    CMapObj* map = nullptr;
    uint32_t mapSerial = 0;
    int art = 0;
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, mapWidth = 0, mapHeight = 0;
    CButtonGump* clearButton = nullptr;
    CButtonGump* editButton = nullptr;
    int editable = 0;
    // When the server's packet made it (os::GetTickCount).
    uint32_t madeTick = 0;
    // Renderings of the picture since the window opened, and the one the
    // server's edits ask for.
    int renderCount = 0;
    RedrawMark renderMark;
    // The press: the window (or the grabbed pin) follows the pointer.
    ClickTracker click;
    int grabbedPin = -1;

    // A pin dragged: its old place, its neighbours (numbered as without it)
    // and the rubber band drawn from the pointer to them.
    struct Neighbour {
        int present = 0;
        int number = 0;
        int x = 0, y = 0;
    };
    int pinDragging = 0;
    int draggedIndex = -1;
    Neighbour before, after;
    int neighbourLineHidden = 0; // the line between the two neighbours is left out
    int neighbourLineShown = 0;  // drawn back while the pointer is outside
    int bandDrawn = 0;
    int bandX = 0, bandY = 0;

    // The insertion mark: the midpoint of the line under the pointer.
    int markOn = 0;
    int markX = 0, markY = 0;

    // The overview's land counts per picture pixel, read once.
    std::vector<uint8_t> overviewCounts;
    int overviewLevels = 0;
    int overviewRead = 0;

private:
    // The rendering a mark asked for, done by the first of the update, the
    // draw and a hit test.
    void CatchUp();
    void Send(int action, int index, int x, int y);
    void ReadOverview();
    void DrawOverview(WindowBitmap* bmp);
    void DrawPin(WindowBitmap* bmp, int number, int x, int y);
    // The line nearest the point, closer than 10 pixels with the point's foot
    // between its ends (index of its second pin), or -1; grow > 0 also asks
    // the point to lie in the line's box grown by that much.
    int LineNear(int x, int y, int grow) const;
    int PinAt(int x, int y) const;
    void StartDragging(int x, int y);
    void BeginPinDrag(int x, int y);
    void MoveRubberBand(int x, int y);
    void EraseRubberBand();
    void EndPinDrag(int x, int y);
    void SetMark(int on, int x, int y);
};

// 0x56: a course edit; x and y are window positions, sent less the picture's offset.
void BuildCoursePinPacket(PacketOut& packet, uint32_t mapSerial, int action, int index, int x, int y);
