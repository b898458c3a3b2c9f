#pragma once
// The frame step's test whether a frame may differ from the one the window
// shows. A frame is drawn when a source asked for one (core/framedemand.h:
// a message, a packet, a dirty rectangle, a step of an animation or an
// effect, a bubble's end, a tooltip's delay, ...), the gumps' places, sizes,
// frames or the pointers the manager keeps changed, the cursor moved or
// changed, the window lost its picture, or a second passed. A change drawn
// is drawn once more, for what a frame prepares for the next one (status
// bars, tooltips).
#include <cstdint>
#include <vector>

class QuietFrames {
public:
    static constexpr uint32_t kLongestQuietMs = 1000;

    // Whether the frame at `now` has to be drawn. Names the second's frame,
    // and after a change keeps the updates from resting before the next.
    bool MustDraw(uint32_t now);
    // After a drawn frame: it showed the state MustDraw read before it.
    void Drawn(uint32_t now);
    void Reset() { *this = QuietFrames(); }

    // Frames drawn and left undrawn since the start (tests, diagnostics).
    uint32_t drawnCount() const { return m_drawn; }
    uint32_t quietCount() const { return m_quiet; }

private:
    bool GumpsChanged();

    bool m_valid = false;
    bool m_again = false; // the last drawn frame showed a change
    uint32_t m_drawnTick = 0;
    std::vector<intptr_t> m_state, m_scratch;
    uint32_t m_drawn = 0, m_quiet = 0;
};

// The program's one instance, used by the frame step.
QuietFrames& ProgramQuietFrames();
