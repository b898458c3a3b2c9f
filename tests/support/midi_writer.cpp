/*
 * Turns a list of notes into the bytes of a MIDI file. MidiFileBytes expands the notes into events
 * at absolute ticks, sorts them, and writes each with its distance from the event before. The
 * track is built on its own first because its length goes ahead of it.
 */
#include "support/midi_writer.h"

#include <algorithm>
#include <tuple>

namespace kstest {
namespace {

void PutBE(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Seven bits a byte, high group first, with the top bit set on all but the last byte. 200 becomes
// 0x81 0x48, and 0 still gives one byte because the loop tests at its end.
void PutVarLen(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n-- > 0)
        out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

struct Event {
    int tick;
    int order; // offs before ons at one tick
    std::vector<uint8_t> bytes;
};

} // namespace

MidiSong MidiScale(int noteCount, int length, int firstKey)
{
    MidiSong song;
    for (int i = 0; i < noteCount; ++i)
        song.notes.push_back(MidiNote{i * length, length, firstKey + i, 100, 0});
    return song;
}

std::vector<uint8_t> MidiFileBytes(const MidiSong& song)
{
    std::vector<Event> events;
    const uint32_t tempo = static_cast<uint32_t>(song.microsecondsPerQuarter);
    events.push_back({0, 0, {0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)}});
    events.push_back({0, 0, {0xC0, static_cast<uint8_t>(song.program & 0x7F)}});
    int last = 0;
    for (const MidiNote& n : song.notes) {
        const auto ch = static_cast<uint8_t>(n.channel & 0x0F);
        const auto key = static_cast<uint8_t>(n.key & 0x7F);
        events.push_back({n.start, 1, {static_cast<uint8_t>(0x90 | ch), key, static_cast<uint8_t>(n.velocity & 0x7F)}});
        events.push_back({n.start + n.length, 0, {static_cast<uint8_t>(0x80 | ch), key, 0}});
        last = std::max(last, n.start + n.length);
    }
    // With offs first, a key struck again at the tick where it ends is not cut off. The stable
    // sort keeps the tempo and program, pushed first, at the head of tick 0.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return std::tie(a.tick, a.order) < std::tie(b.tick, b.order); });
    // Added after the sort, at the tick where the last note ends, so no event can follow it;
    // without notes that is tick 0.
    events.push_back({last, 2, {0xFF, 0x2F, 0x00}});

    std::vector<uint8_t> track;
    int at = 0;
    for (const Event& e : events) {
        PutVarLen(track, static_cast<uint32_t>(e.tick - at));
        at = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    PutBE(out, 6, 4);
    PutBE(out, 0, 2); // format 0
    PutBE(out, 1, 2); // one track
    PutBE(out, static_cast<uint32_t>(song.ticksPerQuarter), 2);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBE(out, static_cast<uint32_t>(track.size()), 4);
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

} // namespace kstest
