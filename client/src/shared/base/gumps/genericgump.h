#pragma once
// A dialog the server describes whole (packet 0xB0): its layout becomes a
// tree of pictures, frames, texts, entries, buttons and switches drawn into
// one colour-keyed bitmap. It answers once with packet 0xB1: the button that
// closed it, the ticked switches and the text of every entry.
#include "gumps/gump.h"
#include "gumps/gumplayout.h"

#include <cstdint>
#include <string>
#include <vector>

class PacketOut;

class GenericGump : public CGump {
public:
    // x, y are screen coordinates. Links the dialog on top of the gump list.
    // The dialog keeps the lines once: every element that shows one points
    // at it.
    GenericGump(int x, int y, const char* layout, int layoutLength, std::vector<std::u16string> lines,
                uint32_t serial, uint32_t gumpId);
    ~GenericGump() override;

    // Sends 0xB1 with the button id (nothing for serial 0 or without a connection).
    void SendReply(int buttonId);
    // Builds the reply into packet; false when it does not fit.
    bool BuildReply(PacketOut& packet, int buttonId) const;
    // When the gump id matches: replies with the button id and deletes the dialog.
    // True when it was deleted.
    bool CloseIfId(uint32_t gumpId, int buttonId);
    // The focused entry loses its caret.
    void EndTextEntry();
    // Renders the bitmap again.
    void Rebuild();

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleKey(int key) override;
    int ClosesWithAll() override { return closesWithAll; }
    int IsGenericGump() override { return 1; }
    int IsColorKeyed() override { return 1; }
    bool PictureIsCurrent() override { return true; } // painted by each change

    // Element tree and state (tests read them).
    const std::vector<std::unique_ptr<GenericGumpElement>>& Elements() const { return m_elements; }
    GenericGumpElement* FocusedEntry() const { return m_focused; }

    int currentPage = 1;
    int buttonHeld = 0;
    int pressX = 0, pressY = 0;
    int movable = 1;
    int closesWithAll = 1;
    int rightClickCloses = 1;
    uint32_t serial = 0;
    uint32_t gumpId = 0;

    // The measures the parser uses in the program: gump art, item art and the Unicode font.
    static gumplayout::Measures ProgramMeasures();
    // A dialog from the server (packet 0xB0), made and linked on top; the
    // server's windows hold it to the bounds of dialogs (gumps/serverwindows.h),
    // and one that has to go closes without a reply.
    static GenericGump* Open(int x, int y, const char* layout, int layoutLength, std::vector<std::u16string> lines,
                             uint32_t serial, uint32_t gumpId);
    // Deletes every open dialog with the gump id after its reply (the server's close command).
    static void CloseById(uint32_t gumpId, int buttonId);

private:
    GenericGumpElement* FindAt(GenericGumpElement& e, int px, int py);
    GenericGumpElement* FindTopAt(int px, int py);
    bool Visible(const GenericGumpElement& e) const;
    void DrawElement(const GenericGumpElement& e);
    void DrawTree(const std::vector<std::unique_ptr<GenericGumpElement>>& list, bool parentVisible);
    // The union of the visible elements drawn into the bitmap (from 1 x 1).
    void Measure(const std::vector<std::unique_ptr<GenericGumpElement>>& list, int* right, int* bottom) const;
    void Grow(int right, int bottom);
    void CopyBuffer(const std::vector<uint16_t>& buf, int w, int h, int x, int y, bool convert);
    // Returns false when the dialog was deleted.
    bool ReleaseOn(GenericGumpElement& e, int rx, int ry);

    // The text cropped to the element's width, from the line's width known.
    std::u16string CroppedText(const GenericGumpElement& e, int width);

    const std::vector<std::u16string> m_lines;
    std::vector<int> m_lineWidths; // GumpLayout::lineWidths
    std::vector<std::unique_ptr<GenericGumpElement>> m_elements;
    GenericGumpElement* m_pressed = nullptr;
    GenericGumpElement* m_focused = nullptr;
    // While a rendering draws: the bitmap's pixels (pitch m_pitch, m_rows
    // rows, the size of the whole rendering) and the part of it the elements
    // drawn so far reach, which grows as each element is drawn.
    uint16_t* m_canvas = nullptr;
    int m_pitch = 1, m_rows = 1;
    int m_canvasW = 1, m_canvasH = 1;
    long long m_pixelsUsed = 0;
    bool m_overBudget = false;
};
