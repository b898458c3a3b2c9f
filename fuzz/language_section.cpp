// Feeds arbitrary bytes to the language readers. The first byte picks the
// reader: a section (then every lookup on what was loaded), the language code
// list, or the token filler over 16-bit text and arguments cut from the
// input. Problems are logged, never fatal, so every refusal path runs; the
// sanitizers catch any read outside the image.
#include "quiet_report.h"
#include "LanguageSection/LanguageSection.h"
#include "os/byte_order.h"
#include "files/filemgr.h"
#include "core/language.h"
#include "report/report.h"
#include "unicode/unistring.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void querySection(const LanguageSection& s, const uint8_t* data, size_t size)
{
    const int32_t count = s.getStringCount();
    for (int32_t n : {-1, 0, count - 1, count, INT32_MIN, INT32_MAX})
        if (const CUnicodeString* str = s.getStr(n, true))
            (void)str->GetLength();
    for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        const int32_t n = int32_t(os::ReadLE32(data + i));
        (void)s.getStr(n, true);
        int32_t index = 0;
        if (s.getStrForFrame(n, index) && index != -1)
            (void)s.getStr(index, true);
        uint32_t rgb;
        int32_t a, b;
        (void)s.getColor(n, rgb);
        (void)s.getFont(n, a);
        (void)s.getPosition(n, a, b);
        (void)s.getFrameRange(n, a, b);
    }
}

void fillTokens(const uint8_t* data, size_t size)
{
    // Text and arguments as 16-bit units, split at the first 0xFFFF unit.
    std::u16string text, args;
    bool inArgs = false;
    for (size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c == 0xFFFF && !inArgs) {
            inArgs = true;
            continue;
        }
        if (c == 0)
            c = u' ';
        // Numbered-text tokens would search the disk for files; keep the run in memory.
        if (c == u'#')
            c = u'0';
        (inArgs ? args : text) += c;
    }
    CUnicodeString s(text.c_str());
    FormatClilocText(s, args.c_str(), 500000);
    (void)s.GetLength();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ksfuzz::QuietReport("lang");
    LanguageSection::setFatalReports(false);
    // An empty install in the private directory: the manager finds no files.
    const std::string root = ksfuzz::QuietDir().string() + "/";
    FileManager::setInstallValueReader([root](const char* name) -> std::optional<std::string> {
        return std::string(name) == "ExePath" ? std::optional<std::string>(root + "client") : root;
    });
    LanguageManager::startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The image is an exact-size copy, so a read past its end is caught.
    std::vector<uint8_t> image(data + 1, data + size);
    const void* p = image.empty() ? nullptr : image.data();
    switch (data[0] % 3) {
    case 0: {
        LanguageSection s;
        if (s.loadImage(p, image.size(), "fuzz"))
            querySection(s, image.data(), image.size());
        break;
    }
    case 1:
        LanguageManager::readLanguageCodes(p, image.size(), "langcode.iff");
        if (LanguageManager::getLanguageCount() > 256) { // keep the list from growing without end
            LanguageManager::shutdown();
            LanguageManager::startup();
        }
        for (int i = 0; i < LanguageManager::getLanguageCount(); ++i)
            (void)LanguageManager::getLanguageNumber(LanguageManager::getLanguage(i)->code);
        break;
    default: fillTokens(image.data(), image.size()); break;
    }
    return 0;
}
