#pragma once
// Whether the next frame is drawn and how long the main loop may rest: one
// decision, fed by every source of what the window shows. A source that
// changed what is shown asks for a frame; one that counts update passes or
// watches the clock asks for the next update; one that will change what is
// shown at a known time names it. The loop rests only while nothing has
// asked, and wakes at the earliest time named. Main thread only.
#include <cstdint>

namespace FrameDemand {

// The longest rest when no time is named.
inline constexpr uint32_t kNoTimeNamed = 0xFFFFFFFFu;

// What is shown changed: the next frame is drawn, and no rest comes first.
void AskFrame();
// The source works in the next update pass: no rest comes first.
void AskUpdate();
// What is shown changes at `tick`: no rest lasts past it, and the frame
// then is drawn.
void AskFrameAt(uint32_t tick);

// The frame step's side. At the start of an update that runs the world
// tier: a named time that has come becomes a frame asked.
void TimesCame(uint32_t now);
// At the start of an update that runs every tier: TimesCame, and the asks
// for updates and the times named are forgotten; every source asks again
// as it runs. (A pass that runs one tier keeps them: the sources of the
// other would not ask again.)
void BeginPass(uint32_t now);
// What the frame of this pass is drawn for, if anything: a change a source
// asked a frame for, or only a named time that came by the pass's start.
// Taken: the next frame is asked for anew.
enum class Asked { Nothing, TimeCame, Change };
Asked TakeFrame();
// How long from `now` the updates may rest: 0 while a frame or an update is
// asked or a named time has come (the next pass draws it), else until the
// earliest time named (kNoTimeNamed when none is).
uint32_t RestMs(uint32_t now);

// Whether something is asked, for tests and diagnostics.
bool FrameAsked();
bool UpdateAsked();

void Reset();

} // namespace FrameDemand
