// Feeds arbitrary bytes to the settings-file reader and the text converters.
#include "os/codepage.h"
#include "os/settings.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    os::SettingsStore store("/nonexistent/settings");
    store.LoadText(text);
    // Whatever was read must write and read back the same.
    std::string_view value = text.substr(0, size / 2);
    if (store.Set("Fuzz", value)) {
        auto back = os::SettingsStore::Unescape(os::SettingsStore::Escape(value));
        if (!back || *back != value)
            std::abort();
    }
    os::Utf8ToCp1252(text);
    os::Utf8ToUtf16(text);
    std::string round = os::Utf8ToCp1252(os::Cp1252ToUtf8(text));
    for (size_t i = 0; i < size; ++i)
        if (data[i] != 0 && round[i] != static_cast<char>(data[i]))
            std::abort();
    return 0;
}
