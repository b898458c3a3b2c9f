#include "app/quietframe.h"

#include "app/mainloop.h"
#include "core/config.h"
#include "core/display.h"
#include "gumps/button.h"
#include "gumps/effects.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "render/drawmgr.h"
#include "services/gmslinks.h"
#include "windows/bill.h"
#include "windows/container.h"
#include "windows/questarrow.h"
#include "windows/radar.h"
#include "windows/servermenus.h"
#include "windows/targetbar.h"
#include "wire/receive.h"

#include <algorithm>
#include <cstring>

namespace {

// A gump whose pixels change with time alone, without a message or a packet.
bool ChangesByItself(CGump* g)
{
    if (g->IsButtonGump())
        return static_cast<CButtonGump*>(g)->flashArt != 0;
    if (g->IsContainerGump())
        return g->artId == CContainerGump::kAnimatedArt;
    if (g->IsRadarGump() || g->IsQuestArrowGump() || g->IsTargetGump() || g->IsMissileGump())
        return true;
    if (g->IsBillGump())
        return static_cast<CBillGump*>(g)->signing != 0;
    if (auto* picker = dynamic_cast<CObjPickerGump*>(g))
        return picker->scrolling != 0;
    return false;
}

// Appends what the gumps from g on (siblings and children) show besides
// their bitmaps' pixels; true when one of them changes by itself.
bool AppendGumps(CGump* g, std::vector<intptr_t>& out, int depth)
{
    bool self = false;
    for (; g && depth < 64; g = g->next) {
        if (!KS_VALID_POINTER(g))
            return true; // a broken list: draw, the manager reports it
        const GumpFrame* f = g->frames && g->currentFrame >= 0 && g->currentFrame < g->frameCount
                                 ? &g->frames[g->currentFrame]
                                 : nullptr;
        const intptr_t fields[] = {reinterpret_cast<intptr_t>(g), g->x, g->y, g->width, g->height, g->visible,
                                   g->minimized, g->page, g->currentFrame, g->artId,
                                   reinterpret_cast<intptr_t>(f ? f->pBMP : nullptr)};
        out.insert(out.end(), std::begin(fields), std::end(fields));
        self = ChangesByItself(g) || self;
        self = AppendGumps(g->firstChild, out, depth + 1) || self;
        out.push_back(-1); // the end of a child list
    }
    return self;
}

// A tooltip shows once the pointer has rested on a gump with one for the
// delay: until it shows, frames have to be drawn.
bool TooltipWaits(uint32_t now)
{
    if (!configSettings().useToolTips)
        return false;
    int cx = 0, cy = 0;
    MouseManager::GetCursorPos(&cx, &cy);
    CGump* g = CGumpManager::GetGumpAt(cx, cy, nullptr, 0);
    if (!g || std::strcmp(g->name, "tutorial gump") == 0 || g->GetTooltipAt(cx, cy) == -1)
        return false;
    const uint32_t delay = static_cast<uint32_t>(std::max(100, configSettings().toolTipPreDelay));
    return g != CGumpManager::hoverGump || now - CGumpManager::hoverStart <= delay + 2 * 100;
}

} // namespace

bool QuietFrames::Changed(uint32_t now)
{
    m_scratch.clear();
    const bool self = AppendGumps(CGumpManager::gumpList, m_scratch, 0);
    int cx = 0, cy = 0;
    MouseManager::GetCursorPos(&cx, &cy);
    const intptr_t manager[] = {reinterpret_cast<intptr_t>(CGumpManager::focusGump),
                                reinterpret_cast<intptr_t>(CGumpManager::modalGump),
                                reinterpret_cast<intptr_t>(CGumpManager::waitingGump),
                                reinterpret_cast<intptr_t>(CGumpManager::mouseonGump),
                                cx,
                                cy,
                                MouseManager::GetCursorKind(),
                                MouseManager::HelpHoverState(),
                                DrawManager::ringStart};
    m_scratch.insert(m_scratch.end(), std::begin(manager), std::end(manager));
    const bool changed = self || m_scratch != m_state;
    return changed || TooltipWaits(now) || DispatchedMessageCount() != m_messages ||
           HandledPacketCount() != m_packets || DrawManager::dirtyCount > 0 ||
           DrawManager::fullRedrawPending != 0 || DrawManager::deathFadeCounter != 0 || !LastFrameStillShown() ||
           configSettings().frameCounter != 0 || GmsConnected();
}

bool QuietFrames::MustDraw(uint32_t now)
{
    // What the frame is drawn from: a change made while it is drawn (an
    // animation step, a packet handled) differs from it in the next frame.
    m_drawingMessages = DispatchedMessageCount();
    m_drawingPackets = HandledPacketCount();
    const bool changed = Changed(now) || !m_valid;
    m_resting = !(changed || m_again || now - m_drawnTick >= kLongestQuietMs);
    if (!m_resting) {
        m_again = changed;
        return true;
    }
    ++m_quiet;
    return false;
}

void QuietFrames::Drawn(uint32_t now)
{
    ++m_drawn;
    m_valid = true;
    m_drawnTick = now;
    m_messages = m_drawingMessages;
    m_packets = m_drawingPackets;
    m_state.swap(m_scratch); // filled by MustDraw before the frame was drawn
}

QuietFrames& ProgramQuietFrames()
{
    static QuietFrames frames;
    return frames;
}
