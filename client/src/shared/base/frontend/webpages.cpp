/*
 * Maps each front-end page to a settings name, reads its address on each request and hands it to
 * the browser. A page without an address sets its flag in g_reportedMissing, which keeps later
 * calls quiet until ResetWebPageReports clears the flags.
 */
#include "frontend/webpages.h"

#include "gumps/gumpmgr.h"
#include "os/settings.h"
#include "core/browser.h"
#include "report/report.h"
#include "core/mainwindow.h"

namespace {

// Must cover each WebPage enumerator, since Index uses the enumerator's value as the array
// subscript.
constexpr int kPageCount = 4;
bool g_reportedMissing[kPageCount] = {};

int Index(WebPage page) { return static_cast<int>(page); }

} // namespace

const char* WebPageSetting(WebPage page)
{
    switch (page) {
    case WebPage::GMWebTool:
        return "GMWebToolUrl";
    case WebPage::Account:
        return "AccountPageUrl";
    case WebPage::Registration:
        return "RegistrationPageUrl";
    case WebPage::Support:
        return "SupportPageUrl";
    }
    return "";
}

std::string WebPageAddress(WebPage page)
{
    std::optional<std::string> value = os::ReadSetting(WebPageSetting(page));
    return value ? *value : std::string();
}

void OpenWebPage(WebPage page)
{
    const std::string address = WebPageAddress(page);
    if (address.empty()) {
        // A reference, so setting it below marks this page alone; another page without an address
        // still gets its own report.
        bool& reported = g_reportedMissing[Index(page)];
        if (!reported) {
            KSReport::warning("OpenWebPage: no address is set for this page (setting '%s'); nothing is opened.\n",
                              WebPageSetting(page));
            // The player is told once too, in a box of its own: a waiting
            // box open now stays open.
            CGumpManager::ShowMessageGump("No address is set for this page.", nullptr, 1, 0, 0);
        }
        reported = true;
        return;
    }
    LeaveFullScreen();
    OpenWebBrowser(address.c_str());
}

void ResetWebPageReports()
{
    for (bool& r : g_reportedMissing)
        r = false;
}
