#pragma once
// Clipboard text as the client's 8-bit code page (1252). Needs the video
// started (os::InitVideo).
#include <string>
#include <string_view>

namespace os {

// Empty when the clipboard holds no text. Characters outside the code page
// become '?'.
std::string GetClipboardText8();
bool SetClipboardText8(std::string_view text8);

} // namespace os
