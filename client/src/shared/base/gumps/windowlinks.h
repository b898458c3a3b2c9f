#pragma once
// Calls from the gump framework into the window families and services built
// on it; the program wires them at start-up. A call through an unset link reports once
// that it is not available and does nothing (a null or false result).
#include <cstdint>

class CGump;

struct GumpWindowLinks {
    // The bill that comes up with a shop window, or null.
    CGump* (*shopBill)(CGump* shop) = nullptr;
    // A profile, stack, book, bulletin-message or edit-list window that lost
    // the focus finishes its edit or drops its caret.
    void (*finishEdit)(CGump* lost) = nullptr;
    // Whether field is the group-name field of the skill window.
    bool (*isSkillRenameField)(CGump* window, CGump* field) = nullptr;
    // A status bar catches up with what changed since its last paint; true
    // when its pictures may have changed.
    bool (*redrawStatusBar)(CGump* bar) = nullptr;
    // An internal link: the page is asked of the GM services' server and
    // kept for the web page window's Back button.
    void (*openServicePage)(const char16_t* href) = nullptr;
    // The serial of the help-queue entry's caller (0: none).
    uint32_t (*helpQueueCaller)() = nullptr;
};
GumpWindowLinks& gumpWindowLinks();

// The calls through the links, safe when a link is unset.
CGump* ShopBillOf(CGump* shop);
void FinishWindowEdit(CGump* lost);
bool IsSkillRenameField(CGump* window, CGump* field);
bool RedrawStatusBar(CGump* bar);
void OpenServicePage(const char16_t* href);
uint32_t HelpQueueCallerSerial();
