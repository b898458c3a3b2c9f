#pragma once
// The credits: a modal loop outside the gump system that reads
// "credits.dat", plays its songs and scrolls centred 16-bit text lines up
// the screen at a steady pace until the last line has left it or the
// player presses a key or a mouse button.
#include "core/bounds.h"

#include <cstdint>
#include <string>
#include <vector>

// The cyclic list of songs "credits.dat" names (at most kMax).
struct SongList {
    static constexpr int kMax = bounds::kCreditsSongs;
    int count = 0;
    int current = 0;
    int songs[kMax] = {};

    void Clear() { count = current = 0; }
    int Current() const { return count > 0 ? songs[current] : -1; }
    int Next();
    void Push(int song);
};

// Paces the loop at 33 ms a frame; when frames run late the balance goes
// negative and the late intervals are taken as extra scroll steps.
struct FrameTimer {
    int framesPerSecond = 30;
    int interval = 33;
    uint32_t frameStart = 0, frameEnd = 0;
    int balance = 0;

    void StartFrame();
    void EndFrame();
    void Settle() { balance += static_cast<int>(frameStart + static_cast<uint32_t>(interval) - frameEnd); }
    bool IsBehind() const { return balance < 0; }
    // Whole intervals behind; the remainder stays in the balance.
    int TakeLateFrames();
    // The whole balance, which becomes 0.
    int TakeSpareTime();
};

struct CreditLine {
    std::u16string text;
    int colour = 0x7777;
    int font = 0;
    int width = 0, height = 18, third = 0;
};

class CreditsScreen {
public:
    static constexpr int kMaxLines = bounds::kCreditsLines;

    CreditsScreen() = default;
    ~CreditsScreen() = default;

    // False when "credits.dat" yields no line; otherwise plays the credits to
    // the end and puts the main menu's picture back.
    bool Run();
    void Frame();
    void Draw();
    // Reads "credits.dat"; false when it gives no line.
    bool Parse();

    int firstLine = 0;
    int offset = -30;
    uint8_t done = 0;
    std::vector<CreditLine> lines;
    SongList songs;
    FrameTimer timer;

private:
    void Handle(uint32_t id);
    int lastSong = -1;
};

// The defaults "defaultcolor" and "defaultfont" set, kept between runs.
extern int creditsDefaultColour;
extern int creditsDefaultFont;
