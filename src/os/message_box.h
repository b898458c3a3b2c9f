#pragma once
// Blocking message boxes. With a display they are SDL boxes; headless (no
// display, SDL's dummy video driver, or KS_HEADLESS=1) the text goes to the
// report and stderr and the default answer is taken. Tests install a hook
// that sees every box instead.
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

// Makes the report's fatal box (KSReport::setMessageBoxHook) one of these.
void InstallReportMessageBox();

} // namespace os
