// Feeds arbitrary bytes to both font readers. The first byte picks the
// reader. Bitmap fonts: the rest is a fonts file; every loaded font then
// draws, measures and wraps texts into a small bitmap. Unicode fonts: the
// rest gives offsets for a few characters and the glyph area that follows
// the offset table, so offsets land anywhere, inside or past the file.
#include "fuzz_input.h"
#include "os/message_box.h"
#include "report/report.h"
#include "render/font.h"
#include "render/unifont.h"

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kW = 40, kH = 24;
constexpr size_t kTable = 65536 * 4;
const char16_t kCodes[] = {u'a', u'b', u'W', u'\x4E00', u'\x4E01', u'.', u'x', u'\xE9'};

void FuzzBitmapFonts(const uint8_t* p, size_t n)
{
    std::vector<uint8_t> file(p, p + n); // its own allocation, so overreads are caught
    FontManager::LoadFontsFromBytes(file.data(), file.size());
    std::vector<uint16_t> px(kW * kH);
    const Rect clips[] = {{0, 0, kW, kH}, {3, 2, 20, 9}, {-50, -50, 500, 500}};
    const char* texts[] = {"ab Wa b.c", "a b", "", "\xe9\xff\x20 long text with several words in it"};
    char big[300];
    std::memset(big, 'a', sizeof big - 1);
    big[sizeof big - 1] = 0;
    for (int font = 0; font < FontManager::kFontCount; ++font) {
        if (!FontManager::HasFont(font))
            continue;
        for (const Rect& clip : clips)
            for (const char* t : texts) {
                FontManager::DrawString(-3, 5, font, 0, t, px.data(), kW, kH, clip);
                FontManager::DrawStringBufEllips(2, 10, font, 7, t, px.data(), kW, kH, clip);
                FontManager::DrawUnicodeStringBuf(0, 30, font, 0, u"ab\x4E00 c", px.data(), kW, kH, clip);
                FontManager::DrawstringBuf(1, -4, font, 3, t, 17, px.data(), kW, kH, clip, 40, 0, true);
                int w, h, b, x, y;
                FontManager::CalcInfo(font, t, &w, &h, &b);
                FontManager::CalcInfoWrap(font, t, 9, &w, &h, &b, 3);
                FontManager::GetStringWrapEndXY(font, 5, t, 11, &x, &y);
                FontManager::FitStringInBox(font, t, 11, 20, 20);
                FontManager::FindWrapPosition(font, t, 6);
                FontManager::GetFittingLength(font, t, 12);
            }
        FontManager::DrawstringBuf(0, 0, font, 0, big, 3, px.data(), kW, kH, clips[0], 300, 2, false);
    }
    FontManager::shutdown();
}

// The Unicode font file: the offset table, then the glyph area. One buffer
// serves the whole run (a fresh 256 KiB one an input costs more than the
// reading); the bytes past the file are poisoned, so a read beyond it is
// caught as one beyond an allocation of its own would be.
uint8_t* UnicodeFontFile(size_t glyphBytes)
{
    static std::vector<uint8_t> file(kTable + 4096);
    ASAN_UNPOISON_MEMORY_REGION(file.data(), file.size());
    if (file.size() < kTable + glyphBytes)
        file.resize(kTable + glyphBytes);
    ASAN_POISON_MEMORY_REGION(file.data() + kTable + glyphBytes, file.size() - kTable - glyphBytes);
    return file.data();
}

void FuzzUnicodeFonts(const uint8_t* p, size_t n)
{
    uint32_t offsets[sizeof kCodes / sizeof kCodes[0]] = {};
    for (uint32_t& v : offsets)
        if (n >= 4) {
            // Small values point into the glyph area; the top bit keeps raw offsets.
            v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            if (!(v & 0x80000000u))
                v = static_cast<uint32_t>(kTable + (v & 0xFFFF));
            p += 4;
            n -= 4;
        }
    uint8_t* file = UnicodeFontFile(n);
    const size_t size = kTable + n;
    for (size_t i = 0; i < sizeof kCodes / sizeof kCodes[0]; ++i)
        std::memcpy(file + size_t(kCodes[i]) * 4, &offsets[i], 4);
    if (n)
        std::memcpy(file + kTable, p, n);
    UnicodeResetFontsForTesting();
    UnicodeSetFontBytes(0, file, size);
    UnicodeSetFontBytes(1, file, size);
    std::vector<uint16_t> px(kW * kH);
    const char16_t* texts[] = {u"ab Wa\r\n\x4E00\x4E01x.", u"a b", u"", u"\xE9 W W W ab ab ab ab"};
    const uint32_t styles[] = {0, 0x18, 0x120, 0x2};
    for (uint32_t style : styles) {
        UnicodePushStyle(style);
        for (const char16_t* t : texts) {
            UnicodeDrawText(px.data(), 15, kW, kH, t, -2, -3, 0x7FFF, {0, 0, kW, kH}, true);
            UnicodeDrawTextSelected(px.data(), 15, kW, kH, t, 5, 4, 0x1, {-9, -9, 99, 99}, 0x2, 1, 4);
            int w, h, third, x, y;
            UnicodeCalcInfo(t, &w, &h, &third);
            UnicodeCalcInfoWrapped(t, 7, &w, &h, &third);
            UnicodeCalcInfoWrappedN(4, t, 7, &x, &y);
            UnicodeFitTextInBox(t, 7, 10, 20);
            UnicodeWordWidth(t);
            UnicodeGetFittingLength(t, 9);
        }
        UnicodePopStyle();
    }
    UnicodeResetFontsForTesting();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        ksfuzz::SilenceListener();
        os::SetMessageBoxHook([](const os::BoxRequest&) { return os::BoxAnswer::Ok; });
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    if (data[0] & 1)
        FuzzUnicodeFonts(data + 1, size - 1);
    else
        FuzzBitmapFonts(data + 1, size - 1);
    return 0;
}
