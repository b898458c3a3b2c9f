#pragma once
// Work a window's picture waits for. A handler marks it (as often as its
// packets come); the frame step does it once: the window's per-frame update
// or its draw, whichever comes first, takes the mark and does the work.
#include "core/framedemand.h"

#include <utility>

class RedrawMark {
public:
    // The picture must be made again before it is next shown.
    void Mark()
    {
        m_marked = true;
        FrameDemand::AskFrame();
    }
    // True once after a mark: the caller does the work now.
    bool Take() { return std::exchange(m_marked, false); }
    // The work was done another way (the window made its picture at once).
    void Clear() { m_marked = false; }
    bool Marked() const { return m_marked; }

private:
    bool m_marked = false;
};
