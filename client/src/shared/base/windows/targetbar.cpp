#include "windows/targetbar.h"

#include "platform/report.h"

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
