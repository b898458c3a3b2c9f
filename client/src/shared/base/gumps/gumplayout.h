#pragma once
// The layout language of server-described gumps: braced commands of a
// keyword and decimal arguments, turned into a tree of elements. The layout
// and the text lines come from the server, so every number is bounded here:
// a command with missing, malformed or out-of-range arguments is dropped with
// a log line, and the tree holds only what parsed soundly.
#include "core/bounds.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HTMLBox;

enum class GumpElementKind : int {
    Group = 0,
    Picture = 1,
    ItemPicture = 2,
    Frame = 3,
    Text = 4,
    Button = 5,
    CheckBox = 6,
    Radio = 7,
    TextEntry = 8,
    CroppedText = 9,
    Html = 10,
};

struct GenericGumpElement {
    GenericGumpElement* parent = nullptr;
    int page = 0;
    int childPage = 1;
    int group = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;
    int art = 0;
    int pressedArt = 0;
    GumpElementKind kind = GumpElementKind::Group;
    // The text it shows: one of the layout's lines, shared with every element
    // that names it (never copied), or its own (an entry's text, which the
    // player edits; a numbered text).
    const std::u16string* line = nullptr;
    std::u16string text;
    const std::u16string& Text() const { return line ? *line : text; }
    int flags = 0; // buttons: bit 0 reply button, bit 1 page button
    int value = 0; // button id, switch id or entry id
    int param = 0; // page of a page button; initial state of a switch
    int state = 0;
    // HTML boxes: the background and scroll-bar arguments.
    int background = 0;
    int scrollbar = 0;
    HTMLBox* box = nullptr; // made by the dialog; a child gump of it
    std::vector<std::unique_ptr<GenericGumpElement>> children;

    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct GumpLayout {
    bool movable = true;
    bool closesWithAll = true;
    bool rightClickCloses = true;
    std::vector<std::unique_ptr<GenericGumpElement>> elements;
    int elementCount = 0;
    // The width of each text line (Measures::textWidth), measured once when
    // an element first needs it; -1 until then.
    std::vector<int> lineWidths;
    int droppedCommands = 0; // commands skipped as unknown or malformed
};

namespace gumplayout {

inline constexpr int kMaxCommandLength = 1023;
inline constexpr int kMaxElements = bounds::kDialogElements;
inline constexpr int kMaxGroupDepth = 32;
inline constexpr int kMaxPage = 255;
inline constexpr int kMaxCoordinate = 2048;  // x and y lie in -kMaxCoordinate..kMaxCoordinate
inline constexpr int kMaxSize = 2048;        // widths and heights the layout gives
inline constexpr int kMaxFramePixels = 959998;
inline constexpr int kMaxEntryLength = 239;
inline constexpr int kMaxHtmlTextLength = 1023;
inline constexpr int kMaxLoggedProblems = bounds::kLayoutProblemReports; // per layout; the rest are counted

// Measures the layout needs, so that the parser runs without art or fonts
// (tests, the fuzzer). Unset entries measure 0.
struct Measures {
    void (*gumpSize)(int art, int* width, int* height) = nullptr;
    void (*itemArtSize)(int art, int* width, int* height) = nullptr;
    int (*textWidth)(const std::u16string& text) = nullptr;
    // The numbered text of xmfhtmlgump.
    std::u16string (*numberedText)(int number) = nullptr;
};

// Parses the layout (8-bit, up to its first 0 byte or length bytes) with the
// given text lines. Never reads past either. The elements point into lines,
// which must stay unchanged while they live.
GumpLayout Parse(const char* layout, int length, const std::vector<std::u16string>& lines, const Measures& measures);

// The width of line t (lines as given to Parse), measured on first use and
// kept in widths (GumpLayout::lineWidths).
int LineWidth(std::vector<int>& widths, const std::vector<std::u16string>& lines, size_t t, const Measures& measures);

} // namespace gumplayout
