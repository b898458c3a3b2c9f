#pragma once
// A container window that records the repaints the world model asks of it
// instead of painting.
#include "windows/container.h"

namespace kstest {

class ContainerWindowSpy : public CContainerGump {
public:
    using CContainerGump::CContainerGump;
    void Redraw(const Rect& clip) override
    {
        ++redrawCount;
        lastRedraw = clip;
    }
    void RedrawItem(CDynamicObj* shown) override
    {
        if (containerFillInProgress)
            return;
        ++itemRedrawCount;
        lastRedrawnItem = shown;
    }

    int redrawCount = 0;
    Rect lastRedraw{};
    int itemRedrawCount = 0;
    CDynamicObj* lastRedrawnItem = nullptr;
};

} // namespace kstest
