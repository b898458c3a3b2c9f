#pragma once
// Writer of standard MIDI files (format 0, one track): a tempo, a program
// per channel and notes; the file ends with the end-of-track event.
#include <cstdint>
#include <vector>

namespace kstest {

struct MidiNote {
    int start = 0;  // ticks
    int length = 0; // ticks
    int key = 60;
    int velocity = 100;
    int channel = 0;
};

struct MidiSong {
    int ticksPerQuarter = 96;
    int microsecondsPerQuarter = 500000;
    int program = 0; // General MIDI program of channel 0
    std::vector<MidiNote> notes;
};

// Notes one after the other, each `length` ticks long.
MidiSong MidiScale(int noteCount, int length, int firstKey = 60);

std::vector<uint8_t> MidiFileBytes(const MidiSong& song);

} // namespace kstest
