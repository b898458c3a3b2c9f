#pragma once
// Blocking message boxes. With a display they are SDL boxes; headless (no
// display, SDL's dummy video driver, or KS_HEADLESS=1) the text goes to the
// report and stderr and the default answer is taken. Tests install a hook
// that sees every box instead.
#include <cstddef>
#include <functional>
#include <string>

namespace os {

enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxIcon { None, Information, Warning, Error };
enum class BoxAnswer { Ok, Cancel, Yes, No };

struct BoxRequest {
    std::string text;
    std::string caption;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
    BoxAnswer defaultAnswer = BoxAnswer::Ok;
};

using BoxHook = std::function<BoxAnswer(const BoxRequest&)>;

// Texts are 8-bit (the client's code page); they are shown converted.
BoxAnswer ShowMessageBox(const BoxRequest& request);
BoxAnswer ShowMessageBox(const std::string& text, const std::string& caption,
                         BoxButtons buttons = BoxButtons::Ok, BoxIcon icon = BoxIcon::None);

// A hook replaces every box (null restores the real ones).
void SetMessageBoxHook(BoxHook hook);

bool IsHeadless();

// A box's lines are wrapped at this many characters: the system's boxes
// grow as wide as their longest line, and one of the program's long
// sentences is wider than a 1024-pixel screen.
constexpr size_t kBoxTextColumns = 72;
// The text with each line longer than columns broken at its last space
// within them (the spaces at the break are dropped); a word longer than
// columns is cut into pieces of that length. Line breaks of the text, and
// every other character, are kept.
std::string WrapBoxText(const std::string& text, size_t columns = kBoxTextColumns);

// Makes the report's fatal box (KSReport::setMessageBoxHook) one of these.
void InstallReportMessageBox();

} // namespace os
