#pragma once
// The typed-text line: a one-line picture of what the player is typing, at
// the bottom left of the game window. The text input window keeps one and
// hands it every change of the line. All instances share one pixel buffer,
// which only grows. It is drawn as the other gumps are (its inked pixels),
// on top of them: each redraw raises it.
#include "gumps/gump.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CInputGump : public CGump {
public:
    // Linked at the top with no parent; 8-bit text, or UTF-16 when unicode.
    CInputGump(const void* text, uint16_t hue, int font, bool unicode);
    ~CInputGump() override;

    // 8-bit text in an 8-bit font; a font that is not loaded keeps the old size.
    void Redraw(const char* text, uint16_t hue, int font);
    // UTF-16 text in the bubble font (BarkFontNumber), outlined.
    void RedrawUnicode(const char16_t* text, uint16_t hue);

    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonDown(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    int IsInputGump() override { return 1; }
    int IsGameAreaRelative() override { return 1; }
    int ClosesWithAll() override { return 0; }

    // The shared buffer: a window bitmap header and its pixels.
    static std::vector<uint16_t> pixelBuffer;
    static size_t pixelBufferBytes() { return pixelBuffer.size() * sizeof(uint16_t); }

private:
    // What the line's pixels show: a redraw of the same is skipped, so that
    // an unchanged line marks nothing dirty.
    struct Shown {
        std::u16string text;
        bool unicode = false;
        bool fontLoaded = false;
        uint16_t hue = 0;
        int font = 0;
        int bottom = 0; // the gameplay window's height
        bool operator==(const Shown&) const = default;
    };
    // False when the line already shows `now`; else remembers it.
    bool Changes(Shown now);
    // Makes the shared buffer hold width x height pixels and clears them.
    void Prepare(const char* traceName);
    uint32_t lastRedraw = 0;
    Shown m_shown;
    bool m_shownValid = false;
};
