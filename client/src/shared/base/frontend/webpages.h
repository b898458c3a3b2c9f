#pragma once
// The web pages the front end's side buttons open. Each page's address is a
// value of the settings file, read here and nowhere else:
// "GMWebToolUrl", "AccountPageUrl", "RegistrationPageUrl", "SupportPageUrl".
#include <string>

enum class WebPage { GMWebTool, Account, Registration, Support };

// The settings name of the page's address.
const char* WebPageSetting(WebPage page);

// The address set for the page, or "" when none is set.
std::string WebPageAddress(WebPage page);

// Leaves full screen and opens the page in the system's browser. Without an
// address it opens nothing and reports once (warning) that none is set.
void OpenWebPage(WebPage page);

// Forgets which missing addresses were reported (tests).
void ResetWebPageReports();
