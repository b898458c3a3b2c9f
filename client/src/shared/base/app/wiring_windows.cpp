/*
 * Points the windows' service table at the macro, saved-window, chat, party and targeting
 * functions, writing straight into the shared table so that each entry holds from its assignment
 * on.
 */
#include "app/wiring_windows.h"

#include "frontend/mainmenu.h"
#include "net/extended.h"
#include "net/target.h"
#include "services/chatgump.h"
#include "services/messagelist.h"
#include "session/desktop.h"
#include "session/macros.h"
#include "windows/servicelinks.h"
#include "core/app.h"

void WireWindowServiceLinks()
{
    WindowServiceLinks& w = windowServiceLinks();
    w.macroActionName = MacroActionName;
    w.macroKeyName = MacroKeyNameForScanCode;
    w.freeMacroStep = FreeMacroStep;
    w.stopMacroPlayback = StopMacroPlayback;
    w.saveMacros = CApp::SaveMacros;
    w.takeSavedSkillsWindow = TakeSavedSkillsWindow;
    w.takeSavedPaperdollWindow = TakeSavedPaperdollWindow;
    w.openMessageList = [] { OpenMessageListWindow(); };
    w.raiseOrRequestChat = RaiseOrRequestChatWindow;
    w.confirmLogout = ConfirmLogout;
    w.partyAddMember = SendPartyAddMember;
    w.partyRemoveMember = SendPartyRemoveMember;
    w.partyCanLoot = SendPartyCanLoot;
    w.questArrowClick = SendQuestArrowClick;
    w.targetObject = [](CObj* target) { SendTargetObject(target); };
    // Kind and serial describe one target and are set together; changing the serial alone would
    // leave it paired with the kind of an earlier target.
    w.setLastTargetMobile = [](uint32_t serial) {
        lastTargetKind = 1;
        lastTargetSerial = serial;
    };
}
