#pragma once
// CHueGump: the free-standing hue picker. 200 swatches (10 rows of 20, five
// hues apart), a five-step brightness thumb with darker and brighter
// buttons, a preview and an OK button. The server opens one with 0x95 and
// hears the chosen hue when it closes, however it closes; an option picker
// hands its result (-1 when cancelled by a right click) to its opener.
#include "gumps/gump.h"

#include <cstdint>
#include <string>

class CThumbGump;
class CButtonGump;

class CHueGump : public CGump {
public:
    static constexpr int kBackgroundArt = 2310;
    static constexpr Rect kGrid{34, 34, 193, 113}; // inclusive
    using OptionResult = void (*)(int hue);

    // An option picker at (x, y) previewing gump art (textPreview 0) or the text.
    CHueGump(int x, int y, int previewGumpArt, int textPreview, const char* text, int hue);
    // A server request, centred, previewing the item art.
    CHueGump(uint32_t serial, uint16_t echo, uint16_t itemArt);
    ~CHueGump() override;

    // The hue under a grid point at the current brightness.
    int HueAt(int x, int y) const;
    void Redraw();
    void PrevShade();
    void NextShade();

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void OnScroll(int position, int range, CGump* child) override;
    int IsHueGump() override { return 1; }

    int gumpArtPreview = 0, textPreview = 0, itemArtPreview = 0;
    int picking = 0;
    int pressInGrid = 0;
    int replyToServer = 0;
    uint8_t replyToOption = 0;
    uint32_t serial = 0;
    uint16_t echo = 0;
    uint16_t previewItemArt = 0;
    std::string previewText;
    uint16_t chosenHue = 3;
    uint16_t brightness = 1;
    CThumbGump* thumb = nullptr;
    // Called by an option picker's destructor with the result.
    OptionResult optionResult = nullptr;

private:
    void Build();
};

// Set by a right click that closes an option picker; cleared when any hue picker is destroyed.
extern int hueCancelFlag;

// 0x95 from the server: serial, value, hue. An open picker for the serial is
// only kept on screen; otherwise a picker opens.
struct ReceivedPacket;
void HandleHuePickerPacket(ReceivedPacket& packet);
void RegisterHuePickerPacketHandler();
