#include "gumps/genericgump.h"

#include "gumps/bark.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "gumps/mouse.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "core/language.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "unicode/unistring.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "core/app.h"
#include "core/bounds.h"

#include <algorithm>
#include <cstring>

namespace {

// The bitmap never grows past this, whatever the layout places.
constexpr int kMaxCanvas = 2048;
constexpr int kTextColourIndex = 30;
// A text element draws one line: rows below it hold nothing.
constexpr int kTextRows = 24;
// No glyph draws further left of its pen than this.
constexpr int kGlyphReach = 64;

uint16_t TextColour(int hue)
{
    const uint16_t c = HueManager::Ramp(hue)[kTextColourIndex];
    return c ? c : 1;
}

void ItemArtSize(int art, int* w, int* h)
{
    const SkipArtImage image(GetArt(art));
    *w = image ? image.width : 0;
    *h = image ? image.height : 0;
}

int TextWidth(const std::u16string& text)
{
    int w = 0, h = 0, third = 0;
    UnicodeCalcInfo(text.c_str(), &w, &h, &third);
    return w;
}

std::u16string NumberedText(int number)
{
    CUnicodeString text;
    GetClilocText(text, number);
    return text.GetText() ? std::u16string(text.GetText(), static_cast<size_t>(std::max(0, text.GetLength())))
                          : std::u16string();
}

// The text a cropped text shows, of a text wider than width: cut before "...".
std::u16string CropWithDots(const std::u16string& text, int width)
{
    const int dots = TextWidth(u"...");
    if (dots >= width)
        return text + u"...";
    int w = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        w += UnicodeCharWidth(text[k]);
        if (w + dots >= width)
            return text.substr(0, k) + u"...";
    }
    return text + u"...";
}

template <typename List, typename Fn>
void WalkDepthFirst(List& list, Fn&& fn)
{
    for (const auto& e : list) {
        WalkDepthFirst(e->children, fn);
        fn(*e);
    }
}

BoundTally g_drawTally("GenericGump::Rebuild", "pixels drawn in one rendering", "the rest is not drawn", "renderings",
                       "were cut short");
BoundTally g_boxTally("GenericGump", "pixels of HTML boxes in one dialog", "the rest are not made", "dialogs",
                      "went without some of their HTML boxes");

} // namespace

gumplayout::Measures GenericGump::ProgramMeasures()
{
    gumplayout::Measures m;
    m.gumpSize = GetGumpSize;
    m.itemArtSize = ItemArtSize;
    m.textWidth = TextWidth;
    m.numberedText = NumberedText;
    return m;
}

GenericGump::GenericGump(int gx, int gy, const char* layout, int layoutLength, std::vector<std::u16string> lines,
                         uint32_t replySerial, uint32_t id)
    : CGump(gx, gy, nullptr, nullptr, 1, 1, 1), serial(replySerial), gumpId(id), m_lines(std::move(lines))
{
    name = "generic gump";
    GumpLayout parsed = gumplayout::Parse(layout, layoutLength, m_lines, ProgramMeasures());
    movable = parsed.movable ? 1 : 0;
    closesWithAll = parsed.closesWithAll ? 1 : 0;
    rightClickCloses = parsed.rightClickCloses ? 1 : 0;
    m_elements = std::move(parsed.elements);
    m_lineWidths = std::move(parsed.lineWidths);
    long long boxPixels = 0;
    bool overBox = false;
    WalkDepthFirst(m_elements, [&](GenericGumpElement& e) {
        if (e.kind != GumpElementKind::Html)
            return;
        // Every box keeps a bitmap of its own size: their sum is bounded.
        const long long pixels = static_cast<long long>(std::max(e.width, 1)) * std::max(e.height, 1);
        if (boxPixels + pixels > bounds::kDialogBoxPixels) {
            if (!overBox)
                g_boxTally.Crossed(bounds::kDialogBoxPixels);
            overBox = true;
            return;
        }
        boxPixels += pixels;
        int boxStyle = e.background ? 0x2002 : 0x2082;
        if (!e.scrollbar)
            boxStyle |= HTMLBox::kNoScrollBar;
        e.box = new HTMLBox(this, 0, boxStyle, 0, 1);
        const std::u16string text = e.Text().substr(0, gumplayout::kMaxHtmlTextLength);
        e.box->SetText(text.c_str(), e.scrollbar && !e.background ? 0x7BDE : 1);
        e.box->Resize(HTMLBoxPlace{e.x, e.y, e.width, e.height});
    });
    if (!overBox)
        g_boxTally.Held();
    Rebuild();
    AddGump(nullptr);
}

GenericGump::~GenericGump() = default;

GenericGump* GenericGump::Open(int gx, int gy, const char* layout, int layoutLength, std::vector<std::u16string> lines,
                               uint32_t replySerial, uint32_t id)
{
    return new GenericGump(gx, gy, layout, layoutLength, std::move(lines), replySerial, id);
}

bool GenericGump::BuildReply(PacketOut& packet, int buttonId) const
{
    PacketStart(packet, 0xB1);
    PacketPutLong(packet, serial);
    PacketPutLong(packet, gumpId);
    PacketPutLong(packet, static_cast<uint32_t>(buttonId));
    std::vector<uint32_t> switches;
    std::vector<const GenericGumpElement*> entries;
    WalkDepthFirst(m_elements, [&](const GenericGumpElement& e) {
        if ((e.kind == GumpElementKind::CheckBox || e.kind == GumpElementKind::Radio) && e.state == 1)
            switches.push_back(static_cast<uint32_t>(e.value));
        else if (e.kind == GumpElementKind::TextEntry)
            entries.push_back(&e);
    });
    PacketPutLong(packet, static_cast<uint32_t>(switches.size()));
    for (uint32_t s : switches)
        PacketPutLong(packet, s);
    PacketPutLong(packet, static_cast<uint32_t>(entries.size()));
    for (const GenericGumpElement* e : entries) {
        const size_t n = std::min(e->text.size(), static_cast<size_t>(gumplayout::kMaxEntryLength));
        PacketPutShort(packet, static_cast<uint16_t>(e->value));
        PacketPutShort(packet, static_cast<uint16_t>(n));
        for (size_t i = 0; i < n; ++i)
            PacketPutShort(packet, static_cast<uint16_t>(e->text[i]));
    }
    return !packet.overflowed();
}

void GenericGump::SendReply(int buttonId)
{
    if (serial == 0 || !CApp::pClientSock)
        return;
    std::vector<uint8_t> storage(kMaxPacketLength);
    PacketOut packet(storage.data(), kMaxPacketLength);
    if (!BuildReply(packet, buttonId)) {
        KSReport::error("GenericGump::SendReply: the reply of gump 0x%08X does not fit one packet; it is not sent.\n",
                        gumpId);
        return;
    }
    CClientSock::Send(CApp::pClientSock, packet);
}

bool GenericGump::CloseIfId(uint32_t id, int buttonId)
{
    if (id != gumpId)
        return false;
    SendReply(buttonId);
    delete this;
    return true;
}

void GenericGump::CloseById(uint32_t id, int buttonId)
{
    for (CGump* g = CGumpManager::gumpList; g;) {
        CGump* next = g->next;
        if (g->IsGenericGump() && static_cast<GenericGump*>(g)->CloseIfId(id, buttonId))
            return;
        g = next;
    }
}

void GenericGump::EndTextEntry()
{
    if (!m_focused)
        return;
    m_focused->state = 0;
    m_focused = nullptr;
    Rebuild();
}

// ---- rendering ----

std::u16string GenericGump::CroppedText(const GenericGumpElement& e, int width)
{
    // A line's width is measured once for the dialog, however many elements show it.
    const int whole = e.line && !m_lines.empty()
                          ? gumplayout::LineWidth(m_lineWidths, m_lines, static_cast<size_t>(e.line - m_lines.data()),
                                                  ProgramMeasures())
                          : TextWidth(e.Text());
    return whole <= width ? e.Text() : CropWithDots(e.Text(), width);
}

bool GenericGump::Visible(const GenericGumpElement& e) const
{
    const int shown = e.parent ? e.parent->childPage : currentPage;
    return e.page == 0 || e.page == shown;
}

void GenericGump::Grow(int right, int bottom)
{
    // The pixels past the part drawn so far are 0 already.
    m_canvasW = std::max(m_canvasW, std::clamp(right, 1, m_pitch));
    m_canvasH = std::max(m_canvasH, std::clamp(bottom, 1, m_rows));
}

void GenericGump::CopyBuffer(const std::vector<uint16_t>& buf, int w, int h, int ox, int oy, bool convert)
{
    for (int row = 0; row < h; ++row) {
        const int ty = oy + row;
        if (ty < 0 || ty >= m_canvasH)
            continue;
        for (int col = 0; col < w; ++col) {
            const int tx = ox + col;
            const uint16_t p = buf[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)];
            if (p == 0 || tx < 0 || tx >= m_canvasW)
                continue;
            m_canvas[static_cast<size_t>(ty) * static_cast<size_t>(m_pitch) + static_cast<size_t>(tx)] =
                convert ? To565(p) : p;
        }
    }
}

void GenericGump::DrawElement(const GenericGumpElement& e)
{
    if (e.kind == GumpElementKind::Group || e.kind == GumpElementKind::Html)
        return;
    Grow(e.x + e.width, e.y + e.height);
    const bool convert = GraphicManager::use565;
    const bool text = e.kind == GumpElementKind::Text || e.kind == GumpElementKind::TextEntry ||
                      e.kind == GumpElementKind::CroppedText;
    const int w = std::min(e.width, kMaxCanvas), h = std::min(e.height, text ? kTextRows : kMaxCanvas);
    m_pixelsUsed += static_cast<long long>(std::max(w, 0)) * std::max(h, 0);
    if (m_pixelsUsed > bounds::kDialogDrawPixels) {
        if (!m_overBudget)
            g_drawTally.Crossed(bounds::kDialogDrawPixels);
        m_overBudget = true;
        return;
    }
    switch (e.kind) {
    case GumpElementKind::Picture:
    case GumpElementKind::Button:
    case GumpElementKind::CheckBox:
    case GumpElementKind::Radio: {
        Surface canvas;
        canvas.pixels = m_canvas;
        canvas.size = m_pitch * m_rows;
        canvas.pitch = m_pitch;
        canvas.width = m_canvasW;
        canvas.height = m_canvasH;
        DrawGump(SpanCopyTransparent, e.state == 1 ? e.pressedArt : e.art, e.x, e.y, canvas);
        break;
    }
    case GumpElementKind::ItemPicture: {
        if (w <= 0 || h <= 0)
            break;
        std::vector<uint16_t> buf(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        const SkipArtImage image(GetArt(0x4000 + e.art));
        if (image) {
            DrawTargetScope into(Surface::Plain(buf.data(), w, h));
            SkipBlit(SpanCopy, &image, 0, 0);
        }
        CopyBuffer(buf, w, h, e.x, e.y, convert);
        break;
    }
    case GumpElementKind::Frame: {
        if (w <= 0 || h <= 0)
            break;
        WindowBitmap* frame = CreateWindowBitmap(w, h, "generic gump frame");
        if (!frame)
            break;
        DrawNinePieceFrame(e.art, frame, 1);
        const uint16_t* px = WindowBitmapPixels(frame);
        CopyBuffer(std::vector<uint16_t>(px, px + static_cast<size_t>(w) * static_cast<size_t>(h)), w, h, e.x, e.y,
                   false);
        DeleteWindowBitmap(frame, "generic gump frame");
        break;
    }
    case GumpElementKind::Text:
    case GumpElementKind::TextEntry:
    case GumpElementKind::CroppedText: {
        if (w <= 0 || h <= 0)
            break;
        // Only an entry with its caret and a cropped text show a text of their own.
        std::u16string own;
        const std::u16string* shown = &e.Text();
        if (e.kind == GumpElementKind::TextEntry && e.state == 1)
            shown = &(own = e.Text() + u"_");
        else if (e.kind == GumpElementKind::CroppedText)
            shown = &(own = CroppedText(e, w));
        // Only what can reach the buffer is drawn: a line may run on far past it.
        const size_t reach = static_cast<size_t>(UnicodeGetFittingLength(shown->c_str(), w + kGlyphReach)) + 1;
        if (reach < shown->size())
            shown = &(own = shown->substr(0, reach));
        std::vector<uint16_t> buf(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        UnicodeDrawLine(buf.data(), w, h, shown->c_str(), 1, 1, TextColour(e.art), Rect{0, 0, w, h});
        OutlineGlyphPixels(buf.data(), w, h, 1);
        CopyBuffer(buf, w, h, e.x, e.y, convert);
        break;
    }
    default:
        break;
    }
}

void GenericGump::DrawTree(const std::vector<std::unique_ptr<GenericGumpElement>>& list, bool parentVisible)
{
    for (const auto& e : list) {
        const bool visible = parentVisible && Visible(*e);
        if (e->box && CGumpManager::IsLive(e->box))
            e->box->visible = visible ? 1 : 0;
        if (!visible)
            continue;
        if (m_canvas)
            DrawElement(*e);
        DrawTree(e->children, true);
    }
}

void GenericGump::Measure(const std::vector<std::unique_ptr<GenericGumpElement>>& list, int* right,
                          int* bottom) const
{
    for (const auto& e : list) {
        if (!Visible(*e))
            continue;
        if (e->kind != GumpElementKind::Group && e->kind != GumpElementKind::Html) {
            *right = std::max(*right, std::clamp(e->x + e->width, 1, kMaxCanvas));
            *bottom = std::max(*bottom, std::clamp(e->y + e->height, 1, kMaxCanvas));
        }
        Measure(e->children, right, bottom);
    }
}

void GenericGump::Rebuild()
{
    // The size first, so that the bitmap is made once: growing it element by
    // element would copy it again for each one.
    int w = 1, h = 1;
    Measure(m_elements, &w, &h);
    WindowBitmap* bmp = AllocFrame(0, w, h, "generic gump frame0");
    width = w;
    height = h;
    m_canvas = bmp ? WindowBitmapPixels(bmp) : nullptr; // without one only the boxes follow the page
    m_pitch = w;
    m_rows = h;
    m_canvasW = m_canvasH = 1;
    m_pixelsUsed = 0;
    m_overBudget = false;
    DrawTree(m_elements, true);
    m_canvas = nullptr;
    if (!m_overBudget)
        g_drawTally.Held();
}

// ---- input ----

GenericGumpElement* GenericGump::FindAt(GenericGumpElement& e, int px, int py)
{
    GenericGumpElement* found = nullptr;
    for (auto& c : e.children)
        if (Visible(*c))
            if (GenericGumpElement* f = FindAt(*c, px, py))
                found = f;
    if (found)
        return found;
    if (e.kind == GumpElementKind::Html)
        return e.box && e.Contains(px, py) ? &e : nullptr;
    if (e.kind != GumpElementKind::Group && e.Contains(px, py))
        return &e;
    return nullptr;
}

GenericGumpElement* GenericGump::FindTopAt(int px, int py)
{
    GenericGumpElement* found = nullptr;
    for (auto& e : m_elements)
        if (Visible(*e))
            if (GenericGumpElement* f = FindAt(*e, px, py))
                found = f;
    return found;
}

bool GenericGump::HitTest(int px, int py) { return FindTopAt(px, py) != nullptr; }

void GenericGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    buttonHeld = 1;
    pressX = px;
    pressY = py;
    for (auto& top : m_elements) {
        if (!Visible(*top))
            continue;
        GenericGumpElement* e = FindAt(*top, px, py);
        if (!e)
            continue;
        switch (e->kind) {
        case GumpElementKind::Button:
            m_pressed = e;
            e->state = 1;
            Rebuild();
            break;
        case GumpElementKind::CheckBox:
        case GumpElementKind::Radio:
            m_pressed = e;
            break;
        case GumpElementKind::TextEntry:
            CGumpManager::KillFocusGump();
            CGumpManager::SetFocusGump(this);
            m_focused = e;
            e->state = 1;
            Rebuild();
            break;
        default:
            break;
        }
    }
}

bool GenericGump::ReleaseOn(GenericGumpElement& e, int rx, int ry)
{
    const bool inside = e.Contains(rx, ry);
    switch (e.kind) {
    case GumpElementKind::Button:
        if (inside && (e.flags & 1)) {
            SendReply(e.value);
            MouseManager::SetCapture(nullptr);
            delete this;
            return false;
        }
        if (inside && (e.flags & 2))
            (e.parent ? e.parent->childPage : currentPage) = e.param;
        e.state = 0;
        Rebuild();
        break;
    case GumpElementKind::CheckBox:
        if (inside) {
            e.state ^= 1;
            Rebuild();
        }
        break;
    case GumpElementKind::Radio:
        if (inside) {
            if (!e.state) {
                auto& set = e.parent ? e.parent->children : m_elements;
                for (auto& other : set)
                    if (other->kind == GumpElementKind::Radio)
                        other->state = 0;
                e.state = 1;
            }
            Rebuild();
        }
        break;
    default:
        break;
    }
    return true;
}

void GenericGump::OnLButtonUp(int rx, int ry)
{
    buttonHeld = 0;
    m_pressed = nullptr;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        GenericGumpElement& top = *m_elements[i];
        if (!Visible(top))
            continue;
        if (GenericGumpElement* e = FindAt(top, pressX, pressY))
            if (!ReleaseOn(*e, rx, ry))
                return; // the dialog is gone
    }
    MouseManager::SetCapture(nullptr);
}

void GenericGump::OnRButtonUp(int, int)
{
    MouseManager::SetCapture(nullptr);
    if (!rightClickCloses)
        return;
    SendReply(0);
    delete this;
}

void GenericGump::HandleMouseMove(int, int)
{
    // Only HTML boxes act on hover.
}

void GenericGump::HandleMouseMoveCaptured(int mx, int my)
{
    if (movable && buttonHeld && !m_pressed)
        MoveGump(mx - pressX, my - pressY);
}

void GenericGump::HandleKey(int key)
{
    if (!m_focused)
        return;
    std::u16string& text = m_focused->text;
    if (key == 8 || key == 0xE02E) {
        if (!text.empty()) {
            text.pop_back();
            Rebuild();
        }
        return;
    }
    if (key == 9 || (key >= 0xE023 && key <= 0xE028))
        return;
    if (key == 13 || key == 27) {
        CGumpManager::KillFocusGump();
        return;
    }
    if (key < 32 || key > 0xFFFF || !UnicodeHasGlyph(key))
        return;
    if (text.size() >= static_cast<size_t>(gumplayout::kMaxEntryLength))
        return;
    text.push_back(static_cast<char16_t>(key));
    Rebuild();
}
