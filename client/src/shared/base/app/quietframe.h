#pragma once
// The frame step's test whether a frame may differ from the one the window
// shows. A frame is drawn when a source asked for one (core/framedemand.h:
// a message, a packet, a dirty rectangle, a step of an animation or an
// effect, a bubble's end, a tooltip's delay, ...), the gumps' places, sizes,
// frames or the pointers the manager keeps changed, the cursor moved or
// changed, the window lost its picture, or a second passed.
#include <cstdint>
#include <vector>

class QuietFrames {
public:
    static constexpr uint32_t kLongestQuietMs = 1000;

    // Whether the frame at `now` has to be drawn. Names the second's frame.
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
    uint32_t m_drawnTick = 0;
    std::vector<intptr_t> m_state, m_scratch;
    uint32_t m_drawn = 0, m_quiet = 0;
};

// The program's one instance, used by the frame step.
QuietFrames& ProgramQuietFrames();
