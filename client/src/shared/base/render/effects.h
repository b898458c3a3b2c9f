#pragma once
// Graphical effects in the world view. Stand-in until effects land: there
// are no running effects, so there is nothing to move.

// Moves every missile effect by (dx, dy) view pixels after the view scrolled.
void ShiftAllEffects(int dx, int dy);
