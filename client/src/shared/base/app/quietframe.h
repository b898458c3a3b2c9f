#pragma once
// The frame loop's test whether a frame may differ from the one the window
// shows. A frame is drawn when a message was dispatched or a packet handled
// since the last drawn frame, the world view has dirty rectangles, the gumps'
// places, sizes, frames or the pointers the manager keeps changed, a gump
// that changes by itself (a flashing button, the radar, an animated
// container, the quest arrow, a target bar, a missile, a signing bill, a
// scrolling picker) is open, a tooltip waits for its delay, the cursor moved
// or changed, the window lost its picture, or a second passed. A change drawn
// is drawn once more, for what a frame prepares for the next one (status
// bars, animation steps, tooltips).
#include <cstdint>
#include <vector>

class QuietFrames {
public:
    static constexpr uint32_t kLongestQuietMs = 1000;

    // Whether the frame at `now` has to be drawn.
    bool MustDraw(uint32_t now);
    // After a drawn frame: it showed the state MustDraw read before it.
    void Drawn(uint32_t now);
    void Reset() { *this = QuietFrames(); }
    // The last frame was left undrawn; then the frame a second after the last
    // drawn one is due in UntilDue(now) ms.
    bool resting() const { return m_resting; }
    uint32_t UntilDue(uint32_t now) const
    {
        const uint32_t since = now - m_drawnTick;
        return since >= kLongestQuietMs ? 0 : kLongestQuietMs - since;
    }

    // Frames drawn and left undrawn since the start (tests, diagnostics).
    uint32_t drawnCount() const { return m_drawn; }
    uint32_t quietCount() const { return m_quiet; }

private:
    bool Changed(uint32_t now);

    bool m_valid = false;
    bool m_again = false; // the last drawn frame showed a change
    bool m_resting = false;
    uint32_t m_drawnTick = 0;
    uint32_t m_messages = 0, m_packets = 0;
    uint32_t m_drawingMessages = 0, m_drawingPackets = 0; // read by MustDraw
    std::vector<intptr_t> m_state, m_scratch;
    uint32_t m_drawn = 0, m_quiet = 0;
};

// The program's one instance, used by the frame step.
QuietFrames& ProgramQuietFrames();
