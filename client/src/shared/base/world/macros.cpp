#include "world/macros.h"

#include "platform/report.h"
#include "world/app.h"

int FindMacroForKey(const MacroRecord* list, int virtualKey, bool ctrl, bool alt, bool shift)
{
    int position = 0;
    for (const MacroRecord* m = list; m; m = m->next, ++position) {
        if (m->virtualKey == virtualKey && (m->ctrl != 0) == ctrl && (m->alt != 0) == alt && (m->shift != 0) == shift)
            return position;
    }
    return -1;
}

// Stand-in until the macro player lands: nothing plays yet.
void CApp::StartMacro(int position) { KSReport::trace("CApp::StartMacro: %d (macros not yet played)\n", position); }

// Stand-ins until the macro reader and player land: no macros are read, so
// none play, and the arm/disarm lock-out never starts.
int macroArmLockout = 0;

void CApp::LoadMacros() { KSReport::trace("CApp::LoadMacros: macros not yet read\n"); }

void CApp::UpdateMacro() {}
