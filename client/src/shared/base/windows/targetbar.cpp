#include "windows/targetbar.h"

#include "gumps/gumpmgr.h"
#include "platform/report.h"
#include "world/objects.h"

CTargetGump::CTargetGump(CMobile* mobile, int isCombatant)
    : CGump(0, 0, nullptr, mobile, 0, 0, 0), mobileSerial(mobile ? mobile->serial : 0), combatant(isCombatant)
{
    name = "target gump";
}

namespace {

void OpenBar(CMobile* mobile, int combatant)
{
    if (!mobile)
        return;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next) {
        if (g->IsTargetGump()) {
            auto* bar = static_cast<CTargetGump*>(g);
            if (bar->mobileSerial == mobile->serial && bar->combatant == combatant) {
                bar->BringToFront(0);
                return;
            }
        }
    }
    auto* bar = new CTargetGump(mobile, combatant);
    bar->AddGump(nullptr);
}

} // namespace

void OpenCombatantGump(CMobile* mobile)
{
    OpenBar(mobile, 1);
}

void OpenLastTargetGump(CMobile* mobile)
{
    OpenBar(mobile, 0);
}

namespace {
int g_closeRequests[4] = {};
}

void CloseTargetGump(int kind)
{
    if (kind < 1 || kind > 3) {
        KSReport::error("CloseTargetGump: no target bar of kind %d.\n", kind);
        return;
    }
    ++g_closeRequests[kind];
}

int TargetGumpCloseRequests(int kind) { return kind >= 1 && kind <= 3 ? g_closeRequests[kind] : 0; }
