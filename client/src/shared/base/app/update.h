#pragma once
// The game frame, CApp::Update (declared in core/app.h): it stamps the
// frame's time, runs the 33 ms tier (game clock, mouse, gumps) and the 76 ms
// tier (speech, path walk, music, sound, step animation, movement, weather,
// macros, the browser openers' verdicts, a season's view reload, drawing,
// keep-alive, the settings files' save, desktop restore), each measured on
// the frame's own tick stamp.
#include <cstdint>

// The calls of the frame into the other managers, in the order they run. A
// null entry is skipped. DefaultFrameSteps holds the managers that exist;
// WireModules adds the rest. Tests replace them to watch the frame.
struct FrameSteps {
    // 33 ms tier.
    void (*mouseUpdate)() = nullptr;
    void (*gumpUpdate)() = nullptr;
    void (*expireOverheadTexts)() = nullptr; // once a game-clock second
    // 76 ms tier.
    void (*flushSpeechQueue)() = nullptr;
    void (*followWalkPath)() = nullptr;
    void (*musicUpdate)() = nullptr;
    void (*soundUpdate)() = nullptr;
    void (*walkerAnimate)() = nullptr;
    void (*updateMovement)() = nullptr;
    void (*weatherUpdate)() = nullptr;
    void (*updateMacro)() = nullptr;
    void (*checkBrowserOpeners)() = nullptr;
    void (*macroLockoutTick)() = nullptr;
    void (*reloadView)() = nullptr; // the view reload a season change asked for
    void (*drawGameFrame)() = nullptr;
    void (*sendKeepAlive)() = nullptr;
    void (*saveSettings)() = nullptr; // the held changes of the settings files, when due
    bool (*restoreDone)() = nullptr;  // null: the restore is done
    void (*sendNextRestoreRequest)() = nullptr;
};

FrameSteps DefaultFrameSteps();
void SetFrameSteps(const FrameSteps& steps);
const FrameSteps& CurrentFrameSteps();

// One real second of the game clock: 20 of them make a game minute.
void StepGameClock();

// Drains CApp::speechBudget by SpamLimit characters a second since the last
// drain. The fraction of a character left over is carried to the next drain.
void DecaySpeechBudget(uint32_t now, int32_t spamLimit);

// Whether the keep-alive clock runs: the login is confirmed or the current
// connection is a game connection.
bool KeepAliveActive();

// How long from now the frame updates may rest: 0 while a source asks for
// a frame or an update, else until the earliest time a source named (the
// next second's frame at the latest; core/framedemand.h).
uint32_t FrameRestMs(uint32_t now);

// Returns the frame stamps, the game clock, the speech remainder and the
// steps to their start state (tests only).
void ResetUpdateForTesting();
