#pragma once
// Calls from the windows into the macros, the desktop, the services, the
// front end and the packet handlers above them; the program wires them at
// start-up. A call through an unset link reports once that it is not
// available and does nothing (false, null or "" for a result).
#include "windows/macrorecord.h"
#include "windows/savedgump.h"

#include <cstdint>

class CGump;
class CObj;

struct WindowServiceLinks {
    // The macro list's names: an action kind's name ("NULL" for 0 and out of
    // range) and a key's name by scan code ("" for a code without a key).
    const char* (*macroActionName)(int kind) = nullptr;
    const char* (*macroKeyName)(int scanCode) = nullptr;
    // Frees a step's text and clears the step.
    void (*freeMacroStep)(MacroStep& step) = nullptr;
    // Ends any macro playback before the macro list is replaced.
    void (*stopMacroPlayback)() = nullptr;
    // Writes the macro list to "macros.txt".
    void (*saveMacros)() = nullptr;
    // The saved desktop's record of the skills window or the player's
    // paperdoll, taken out of the table; false when there is none.
    bool (*takeSavedSkillsWindow)(Desktop::SavedGump* out) = nullptr;
    bool (*takeSavedPaperdollWindow)(Desktop::SavedGump* out) = nullptr;
    // The messenger's list window, and the chat window raised or asked for.
    void (*openMessageList)() = nullptr;
    void (*raiseOrRequestChat)(bool keepOnScreen) = nullptr;
    // The yes answer of the quit question.
    void (*confirmLogout)(CGump* prompt) = nullptr;
    // Party requests to the server.
    void (*partyAddMember)(uint32_t serial) = nullptr;
    void (*partyRemoveMember)(uint32_t serial) = nullptr;
    void (*partyCanLoot)() = nullptr;
    // The quest arrow was clicked (right button 1, left 0).
    void (*questArrowClick)(int rightButton) = nullptr;
    // Answers the pending target request with the object.
    void (*targetObject)(CObj* target) = nullptr;
    // Makes the mobile the last target.
    void (*setLastTargetMobile)(uint32_t serial) = nullptr;
};
WindowServiceLinks& windowServiceLinks();

// The calls through the links, safe when a link is unset.
const char* MacroActionNameOf(int kind);
const char* MacroKeyNameOf(int scanCode);
void ReleaseMacroStep(MacroStep& step);
void EndMacroPlayback();
void StoreMacros();
bool TakeSavedSkillsPlace(Desktop::SavedGump* out);
bool TakeSavedPaperdollPlace(Desktop::SavedGump* out);
void ShowMessageList();
void ShowChatWindow(bool keepOnScreen);
void ConfirmQuit(CGump* prompt);
void RequestPartyAddMember(uint32_t serial);
void RequestPartyRemoveMember(uint32_t serial);
void RequestPartyCanLoot();
void ReportQuestArrowClick(int rightButton);
void AnswerTargetWith(CObj* target);
void MakeLastTargetMobile(uint32_t serial);
