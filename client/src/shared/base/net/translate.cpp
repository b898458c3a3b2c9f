/*
 * Keeps the installed flag and the user's language code of a translation client that has no server
 * behind it; the methods share one State, and uninstalling also clears the code.
 */
#include "net/translate.h"

#include "platform/report.h"

#include <cstring>

namespace {

struct State {
    bool installed = false;
    bool enabled = false;
    char userLanguageCode[4] = {0, 0, 0, 0};
};

// Built on first use, so callers do not depend on the order in which static objects start.
State& S()
{
    static State s;
    return s;
}

} // namespace

void LanguageTranslationServer::enable()
{
    KSReport::warning("LanguageTranslationServer::enable: no translation server in this build; texts stay "
                      "untranslated.\n");
}

void LanguageTranslationServer::install()
{
    State& s = S();
    if (s.installed)
        return;
    // Without the enabling directive there is nothing to start.
    s.installed = true;
}

void LanguageTranslationServer::uninstall()
{
    State& s = S();
    if (!s.installed)
        return;
    std::memset(s.userLanguageCode, 0, sizeof s.userLanguageCode);
    s.installed = false;
}

bool LanguageTranslationServer::isInstalled() { return S().installed; }

bool LanguageTranslationServer::isEnabled() { return S().enabled; }

void LanguageTranslationServer::setUserLanguageCode(const char* code)
{
    if (!code) {
        KSReport::warning("LanguageTranslationServer::setUserLanguageCode: ! ul. not setting user language code\n");
        return;
    }
    State& s = S();
    std::memset(s.userLanguageCode, 0, sizeof s.userLanguageCode);
    // At most three letters are copied into the cleared four bytes, so the last stays zero: "engl"
    // is kept as "eng".
    std::strncpy(s.userLanguageCode, code, 3);
}

// Points into the shared state, so a later set or uninstall changes the text the caller holds.
const char* LanguageTranslationServer::getUserLanguageCode() { return S().userLanguageCode; }

void LanguageTranslationServer::Packet::update() {}
