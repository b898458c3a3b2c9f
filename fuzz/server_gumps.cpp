// Feeds arbitrary bytes to the server-gump layout parser and to the HTML
// engine. The first byte chooses: even bytes parse the rest as a layout
// (text lines cut from its tail at 0 bytes), odd bytes make an HTML document
// of the rest as 16-bit units with flags from the second byte, then lay it
// out, hit-test its links and walk its caret.
#include "quiet_report.h"

#include "gumps/gumplayout.h"
#include "gumps/htmldoc.h"
#include "render/unifont.h"

#include "support/unifont_writer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

const std::vector<uint8_t>& Font()
{
    static const std::vector<uint8_t> bytes = [] {
        std::map<char16_t, kstest::UniGlyph> glyphs;
        for (char16_t c = u'!'; c <= u'~'; ++c)
            glyphs[c] = kstest::UniBlock(3 + c % 3, 6, 0, 4);
        return kstest::UnifontFileBytes(glyphs);
    }();
    return bytes;
}

void ParseLayout(const uint8_t* data, size_t size)
{
    std::vector<std::u16string> lines;
    size_t end = size;
    // Up to eight lines from the tail, each ended by a 0 byte.
    for (int n = 0; n < 8 && end > 0; ++n) {
        size_t start = end;
        while (start > 0 && data[start - 1] != 0)
            --start;
        lines.emplace_back(data + start, data + end);
        end = start > 0 ? start - 1 : 0;
    }
    gumplayout::Measures m;
    m.gumpSize = [](int art, int* w, int* h) { *w = art % 97, *h = art % 89; };
    m.itemArtSize = [](int art, int* w, int* h) { *w = art % 45, *h = art % 50; };
    m.textWidth = [](const std::u16string& t) { return static_cast<int>(t.size()) * 4; };
    m.numberedText = [](int n) { return std::u16string(static_cast<size_t>(n % 1500), u'x'); };
    gumplayout::Parse(reinterpret_cast<const char*>(data), static_cast<int>(size), lines, m);
}

void RenderHtml(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const int flags = data[0] | (data[1] & 0x1F) << 8;
    std::u16string text;
    for (size_t i = 2; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        // Most units are printable ASCII so that tags form often.
        text.push_back(c & 0xFF00 ? c : static_cast<char16_t>(32 + (c & 0xFF) % 95));
    }
    HTMLDocument doc(text.c_str(), flags, 0x7BDE);
    static std::vector<uint16_t> pixels(120 * 90);
    const Rect clip{3, 2, 110, 80};
    const int h = doc.Render(pixels.data(), 120, 90, &clip, data[0] % 40, data[1] % 20 - 1, data[0] % 30 - 1, true);
    (void)h;
    std::u16string href;
    for (int y = 0; y < 90; y += 9)
        doc.HitLink((y * 7) % 120, y, &href);
    int x = 0, yy = 0;
    doc.CaretPosition(data[1] % 50, &x, &yy, &clip, 0);
    doc.CharIndexAt(data[0] % 120, data[1] % 90, &clip, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        ksfuzz::QuietReport("server_gumps");
        for (int f = 0; f < 3; ++f)
            UnicodeSetFontBytes(f, Font().data(), Font().size());
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    if (data[0] & 1)
        RenderHtml(data + 1, size - 1);
    else
        ParseLayout(data + 1, size - 1);
    HtmlVisitedPages().Clear();
    return 0;
}
