/*
 * Turns a press on the track into a held press of one arrow button, chosen once in Press and kept
 * as the target for Tick and Release.
 */
#include "gumps/scrolltrack.h"

#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"

void ScrollBarTrack::Press(const CGump* thumb, CButtonGump* up, CButtonGump* down, int px, int py)
{
    if (!CGumpManager::IsLive(thumb) || !CGumpManager::IsLive(up) || !CGumpManager::IsLive(down))
        return;
    // A press level with the thumb's top edge counts as below it.
    target = py < thumb->y ? up : down;
    held = 1;
    target->OnLButtonDown(px - target->x, py - target->y); // fires once and starts repeating
}

void ScrollBarTrack::Tick()
{
    // The arrow may have gone since the press.
    if (held && CGumpManager::IsLive(target))
        target->HandleMouseTick();
}

void ScrollBarTrack::Release(int px, int py)
{
    held = 0;
    MouseManager::SetCapture(nullptr);
    if (CGumpManager::IsLive(target))
        target->OnLButtonUp(px - target->x, py - target->y);
}
