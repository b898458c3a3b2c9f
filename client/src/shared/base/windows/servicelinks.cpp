/*
 * Lets window code call into higher layers through one table of function pointers, so it needs no
 * direct dependency on them. Each wrapper fetches its pointer with LinkOrReport and calls it if it
 * is set; otherwise the feature named in the wrapper is reported and the call ends quietly. The
 * pointer is looked up on each call, so a link wired later works from the next call on.
 */
#include "windows/servicelinks.h"

#include "core/unavailable.h"

WindowServiceLinks& windowServiceLinks()
{
    // Built on the first call, so code that wires links during static initialisation already finds
    // a constructed table. Start-up writes to the same instance that the wrappers read.
    static WindowServiceLinks links;
    return links;
}

const char* MacroActionNameOf(int kind)
{
    // Static because it has to outlive the call: a fresh object each time could not remember that
    // the report was already made. Each wrapper has its own, so one missing link does not silence
    // the report of another.
    static UnavailableFeature missing("The macro action names");
    auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::macroActionName, missing);
    // Gives an empty string instead of null, so a caller can print or measure the result without a
    // test.
    return link ? link(kind) : "";
}

const char* MacroKeyNameOf(int scanCode)
{
    static UnavailableFeature missing("The macro key names");
    auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::macroKeyName, missing);
    return link ? link(scanCode) : "";
}

void ReleaseMacroStep(MacroStep& step)
{
    static UnavailableFeature missing("Freeing a macro step");
    // With no link the step is left exactly as it was, its text included.
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::freeMacroStep, missing))
        link(step);
}

void EndMacroPlayback()
{
    static UnavailableFeature missing("Stopping a macro");
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::stopMacroPlayback, missing))
        link();
}

void StoreMacros()
{
    static UnavailableFeature missing("Saving the macros");
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::saveMacros, missing))
        link();
}

bool TakeSavedSkillsPlace(Desktop::SavedGump* out)
{
    static UnavailableFeature missing("The skills window's saved place");
    auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::takeSavedSkillsWindow, missing);
    // When the link is unset, false comes back and out is not written, so a caller must check the
    // result before reading the record.
    return link ? link(out) : false;
}

bool TakeSavedPaperdollPlace(Desktop::SavedGump* out)
{
    static UnavailableFeature missing("The paperdoll's saved place");
    auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::takeSavedPaperdollWindow, missing);
    // As with the skills window, out holds a record only after true.
    return link ? link(out) : false;
}

void ShowMessageList()
{
    static UnavailableFeature missing("The message list window");
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::openMessageList, missing))
        link();
}

void ShowChatWindow(bool keepOnScreen)
{
    static UnavailableFeature missing("The chat window");
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::raiseOrRequestChat, missing))
        link(keepOnScreen);
}

void ConfirmQuit(CGump* prompt)
{
    static UnavailableFeature missing("Logging out");
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::confirmLogout, missing))
        link(prompt);
}

void RequestPartyAddMember(uint32_t serial)
{
    static UnavailableFeature missing("The party add request");
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::partyAddMember, missing))
        link(serial);
}

void RequestPartyRemoveMember(uint32_t serial)
{
    static UnavailableFeature missing("The party remove request");
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::partyRemoveMember, missing))
        link(serial);
}

void RequestPartyCanLoot()
{
    static UnavailableFeature missing("The party loot request");
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::partyCanLoot, missing))
        link();
}

void ReportQuestArrowClick(int rightButton)
{
    static UnavailableFeature missing("The quest arrow click");
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::questArrowClick, missing))
        link(rightButton);
}

void AnswerTargetWith(CObj* target)
{
    static UnavailableFeature missing("Answering a target request");
    // The pointer is handed on as given; a null target is not filtered out here.
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::targetObject, missing))
        link(target);
}

void MakeLastTargetMobile(uint32_t serial)
{
    static UnavailableFeature missing("The last target");
    if (auto link = LinkOrReport(windowServiceLinks(), &WindowServiceLinks::setLastTargetMobile, missing))
        link(serial);
}
