#include "windows/servicelinks.h"

#include "core/unavailable.h"

WindowServiceLinks& windowServiceLinks()
{
    static WindowServiceLinks links;
    return links;
}

namespace {

// The link in the slot; null, after saying once that the feature is missing,
// when the program left it unset.
template <typename F> F Linked(F WindowServiceLinks::*slot, UnavailableFeature& missing)
{
    F link = windowServiceLinks().*slot;
    if (!link)
        missing.report();
    return link;
}

} // namespace

const char* MacroActionNameOf(int kind)
{
    static UnavailableFeature missing("The macro action names");
    auto link = Linked(&WindowServiceLinks::macroActionName, missing);
    return link ? link(kind) : "";
}

const char* MacroKeyNameOf(int scanCode)
{
    static UnavailableFeature missing("The macro key names");
    auto link = Linked(&WindowServiceLinks::macroKeyName, missing);
    return link ? link(scanCode) : "";
}

void ReleaseMacroStep(MacroStep& step)
{
    static UnavailableFeature missing("Freeing a macro step");
    if (auto link = Linked(&WindowServiceLinks::freeMacroStep, missing))
        link(step);
}

void EndMacroPlayback()
{
    static UnavailableFeature missing("Stopping a macro");
    if (auto link = Linked(&WindowServiceLinks::stopMacroPlayback, missing))
        link();
}

bool TakeSavedSkillsPlace(Desktop::SavedGump* out)
{
    static UnavailableFeature missing("The skills window's saved place");
    auto link = Linked(&WindowServiceLinks::takeSavedSkillsWindow, missing);
    return link ? link(out) : false;
}

bool TakeSavedPaperdollPlace(Desktop::SavedGump* out)
{
    static UnavailableFeature missing("The paperdoll's saved place");
    auto link = Linked(&WindowServiceLinks::takeSavedPaperdollWindow, missing);
    return link ? link(out) : false;
}

void ShowMessageList()
{
    static UnavailableFeature missing("The message list window");
    if (auto link = Linked(&WindowServiceLinks::openMessageList, missing))
        link();
}

void ShowChatWindow(bool keepOnScreen)
{
    static UnavailableFeature missing("The chat window");
    if (auto link = Linked(&WindowServiceLinks::raiseOrRequestChat, missing))
        link(keepOnScreen);
}

void ConfirmQuit(CGump* prompt)
{
    static UnavailableFeature missing("Logging out");
    if (auto link = Linked(&WindowServiceLinks::confirmLogout, missing))
        link(prompt);
}

void RequestPartyAddMember(uint32_t serial)
{
    static UnavailableFeature missing("The party add request");
    if (auto link = Linked(&WindowServiceLinks::partyAddMember, missing))
        link(serial);
}

void RequestPartyRemoveMember(uint32_t serial)
{
    static UnavailableFeature missing("The party remove request");
    if (auto link = Linked(&WindowServiceLinks::partyRemoveMember, missing))
        link(serial);
}

void RequestPartyCanLoot()
{
    static UnavailableFeature missing("The party loot request");
    if (auto link = Linked(&WindowServiceLinks::partyCanLoot, missing))
        link();
}

void ReportQuestArrowClick(int rightButton)
{
    static UnavailableFeature missing("The quest arrow click");
    if (auto link = Linked(&WindowServiceLinks::questArrowClick, missing))
        link(rightButton);
}

void AnswerTargetWith(CObj* target)
{
    static UnavailableFeature missing("Answering a target request");
    if (auto link = Linked(&WindowServiceLinks::targetObject, missing))
        link(target);
}

void MakeLastTargetMobile(uint32_t serial)
{
    static UnavailableFeature missing("The last target");
    if (auto link = Linked(&WindowServiceLinks::setLastTargetMobile, missing))
        link(serial);
}
