#include "app/quietframe.h"

#include "core/display.h"
#include "core/framedemand.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "render/drawmgr.h"

#include <iterator>

namespace {

// Appends what the gumps from g on (siblings and children) show besides
// their bitmaps' pixels; false when a list is broken.
bool AppendGumps(CGump* g, std::vector<intptr_t>& out, int depth)
{
    for (; g && depth < 64; g = g->next) {
        if (!KS_VALID_POINTER(g))
            return false; // the manager reports it
        const GumpFrame* f = g->frames && g->currentFrame >= 0 && g->currentFrame < g->frameCount
                                 ? &g->frames[g->currentFrame]
                                 : nullptr;
        const intptr_t fields[] = {reinterpret_cast<intptr_t>(g), g->x, g->y, g->width, g->height, g->visible,
                                   g->minimized, g->page, g->currentFrame, g->artId,
                                   reinterpret_cast<intptr_t>(f ? f->pBMP : nullptr)};
        out.insert(out.end(), std::begin(fields), std::end(fields));
        if (!AppendGumps(g->firstChild, out, depth + 1))
            return false;
        out.push_back(-1); // the end of a child list
    }
    return true;
}

} // namespace

// The gumps, the manager's pointers, the cursor and the ring start: what a
// frame shows besides the world view's dirty rectangles and the pixels of
// the gumps' bitmaps, which their changers ask frames for.
bool QuietFrames::GumpsChanged()
{
    m_scratch.clear();
    const bool whole = AppendGumps(CGumpManager::gumpList, m_scratch, 0);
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
    return !whole || m_scratch != m_state;
}

bool QuietFrames::MustDraw(uint32_t now)
{
    // What the frame is drawn from: a change made while it is drawn (an
    // animation step, a packet handled, a status bar's paint) asks for the
    // next frame.
    const FrameDemand::Asked asked = FrameDemand::TakeFrame();
    const bool gumps = GumpsChanged(); // also the state a drawn frame shows
    const bool changed = asked == FrameDemand::Asked::Change || gumps || !LastFrameStillShown() || !m_valid;
    const bool draw = changed || asked != FrameDemand::Asked::Nothing || now - m_drawnTick >= kLongestQuietMs;
    // The frame a second after the last drawn one.
    FrameDemand::AskFrameAt((draw ? now : m_drawnTick) + kLongestQuietMs);
    if (!draw)
        ++m_quiet;
    return draw;
}

void QuietFrames::Drawn(uint32_t now)
{
    ++m_drawn;
    m_valid = true;
    m_drawnTick = now;
    m_state.swap(m_scratch); // filled by MustDraw before the frame was drawn
    // A present that failed, or a window that wants its picture again.
    if (!LastFrameStillShown())
        FrameDemand::AskFrame();
}

QuietFrames& ProgramQuietFrames()
{
    static QuietFrames frames;
    return frames;
}
