/*
 * Decodes a movie's audio chunks into a ring of 16-bit stereo samples and streams them to the
 * sound output. The queuing side checks a payload, finds free ring space, decodes into it and
 * publishes a slot. The feeder thread polls for slots, copies their samples ahead of the play
 * position of a looping buffer, and writes silence when none wait. Both sides share the ring, the
 * slots and atomic counters, and a release store by one pairs with an acquire load by the other.
 * The feeder must be stopped before its stream buffer is released.
 */
#include "media/movieaudio.h"

#include "media/movie.h"
#include "report/report.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr size_t kSimulatedStep = 882; // 10 ms of 22050 Hz 16-bit stereo
constexpr size_t kStreamBytes = 32768;

// Step sizes grow by roughly a tenth from entry to entry. The step index goes straight into this
// table, so code that changes it has to keep it within 0..88.
const int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};
const int kImaIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
// Weights of the latest and the previous sample, in 1/256.
const int kFilters[4][2] = {{0, 0}, {240, 0}, {460, -208}, {392, -220}};

int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Bits 4, 2 and 1 of the code add the step, its half and its quarter to a base of one eighth; bit
// 8 negates the sum. Code 5 at index 0 (step 7) from predictor 0 gives 0 + 7 + 1 = 8, and the
// index moves up to 4.
int ImaStep(int code, int* predictor, int* index)
{
    const int step = kImaSteps[*index];
    int diff = step >> 3;
    if (code & 4)
        diff += step;
    if (code & 2)
        diff += step >> 1;
    if (code & 1)
        diff += step >> 2;
    if (code & 8)
        diff = -diff;
    *predictor = std::clamp(*predictor + diff, -32768, 32767);
    *index = std::clamp(*index + kImaIndexChange[code & 7], 0, 88);
    return *predictor;
}

// The nibble goes to the top of 32 bits so that the right shift extends its sign. Code 15 with
// shift 8, filter 1 and a latest sample of 100 gives -4096 + 24000 + 128 = 20032, and >> 8 makes
// that 78. The 128 rounds to the nearest value.
int16_t XaSample(int code, int shift, int filter, int16_t history[2])
{
    const int32_t signedCode = static_cast<int32_t>(static_cast<uint32_t>(code) << 28) >> (shift + 8);
    const int k1 = kFilters[filter & 3][0], k2 = kFilters[filter & 3][1];
    const int v = (signedCode + k1 * history[0] + k2 * history[1] + 128) >> 8;
    const int16_t s = Clamp16(v);
    // The latest sample moves down before it is replaced; the other order would lose it.
    history[1] = history[0];
    history[0] = s;
    return s;
}

int Le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// Whether [start, start + size) of the ring is free of every queued slot.
template <typename Slot>
bool RingSpaceFree(const uint8_t* base, const Slot* slots, int read, int written, size_t start, size_t size,
                   int (*bytesOf)(const Slot&))
{
    // read and written are running counts, so the slot is found by the remainder.
    for (int i = read; i < written; ++i) {
        const Slot& s = slots[i % MovieState::kSlots];
        if (!s.data)
            continue;
        const size_t from = static_cast<size_t>(s.data - base), to = from + static_cast<size_t>(bytesOf(s));
        // The ranges are half open: a slot over 1000..3000 does not clash with a chunk that starts
        // at 3000.
        if (start < to && from < start + size)
            return false;
    }
    return true;
}

// The exchange looks at the run word and sets it back to 1 in one step, so a 0 stored by
// StopThread is seen at the next look, after at most the current sleep and poll.
void FeederMain(MovieState* state)
{
    MovieSoundTrack& t = state->sound;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    if (t.run.exchange(1) == 0)
        return;
    for (;;) {
        MovieAudio::FeedOnce(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        if (t.run.exchange(1) == 0)
            return;
    }
}

} // namespace

// ---- the stream buffer ----

MovieStreamBuffer::MovieStreamBuffer(size_t bytes, int rate)
    : m_frames(std::max<size_t>(bytes / 4, 1) * 2, 0),
      m_step((static_cast<uint64_t>(std::clamp(rate, 1000, 192000)) << 32) / os::kMixRate)
{
}

// The upper 32 bits of m_pos are the frame number. The fraction is dropped, so the offset is a
// multiple of 4.
size_t MovieStreamBuffer::PlayCursor() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return static_cast<size_t>(m_pos >> 32) % (m_frames.size() / 2) * 4;
}

// The offset is rounded down to a frame, and a tail shorter than 4 bytes is ignored.
void MovieStreamBuffer::Write(size_t at, const uint8_t* data, size_t bytes)
{
    std::lock_guard<std::mutex> g(m_lock);
    const size_t frames = m_frames.size() / 2;
    size_t frame = at / 4 % frames;
    for (size_t i = 0; i + 4 <= bytes; i += 4, frame = (frame + 1) % frames) {
        m_frames[2 * frame] = static_cast<int16_t>(Le16(data + i));
        m_frames[2 * frame + 1] = static_cast<int16_t>(Le16(data + i + 2));
    }
}

// The buffer loops, so a stretch without new sound has to be cleared or the old samples would be
// heard again.
void MovieStreamBuffer::Zero(size_t at, size_t bytes)
{
    std::lock_guard<std::mutex> g(m_lock);
    const size_t frames = m_frames.size() / 2;
    size_t frame = at / 4 % frames;
    for (size_t i = 0; i + 4 <= bytes; i += 4, frame = (frame + 1) % frames)
        m_frames[2 * frame] = m_frames[2 * frame + 1] = 0;
}

// Adds to what is already in acc and takes the frame at m_pos without interpolating. A stream at
// half the mix rate has a step of 0.5, so its frames are played twice.
void MovieStreamBuffer::MixInto(int32_t* acc, int frames)
{
    std::lock_guard<std::mutex> g(m_lock);
    const uint64_t total = m_frames.size() / 2;
    for (int i = 0; i < frames; ++i) {
        const size_t f = static_cast<size_t>((m_pos >> 32) % total);
        acc[2 * i] += m_frames[2 * f];
        acc[2 * i + 1] += m_frames[2 * f + 1];
        m_pos += m_step;
        // Only whole frames are subtracted; the fraction stays, so the wrap does not shift the
        // timing.
        if ((m_pos >> 32) >= total)
            m_pos -= total << 32;
    }
}

// ---- decoders ----

void ImaAdpcmDecode(const uint8_t* in, int16_t* out, size_t bytes, uint32_t* predictors, uint32_t* indices)
{
    // A packed 0x0005FFFF means left -1 and right 5; the casts bring the signs back.
    int left = static_cast<int16_t>(*predictors & 0xFFFF), right = static_cast<int16_t>(*predictors >> 16);
    // The caller's indices are clamped because ImaStep looks them up in the table unchecked.
    int li = std::clamp(static_cast<int>(*indices & 0xFFFF), 0, 88), ri = std::clamp(static_cast<int>(*indices >> 16), 0, 88);
    for (size_t i = 0; i < bytes; ++i) {
        out[2 * i] = static_cast<int16_t>(ImaStep(in[i] >> 4, &left, &li));
        out[2 * i + 1] = static_cast<int16_t>(ImaStep(in[i] & 0xF, &right, &ri));
    }
    *predictors = static_cast<uint16_t>(left) | static_cast<uint32_t>(static_cast<uint16_t>(right)) << 16;
    *indices = static_cast<uint32_t>(li) | static_cast<uint32_t>(ri) << 16;
}

namespace MovieAudio {

// A unit is one header byte (filter high, shift low) and 14 bytes of codes, high nibble first.
// That makes 28 samples, each written to both sides. The history runs on from unit to unit, so
// their order matters.
void DecodeMono(int units, const uint8_t* in, int16_t history[2], int16_t* out)
{
    for (int u = 0; u < units; ++u, in += 15) {
        const int filter = in[0] >> 4, shift = in[0] & 0xF;
        for (int j = 0; j < 28; ++j) {
            const int code = j % 2 == 0 ? in[1 + j / 2] >> 4 : in[1 + j / 2] & 0xF;
            const int16_t s = XaSample(code, shift, filter, history);
            *out++ = s;
            *out++ = s;
        }
    }
}

// The two header bytes hold both filters, then both shifts, left in the high nibble. Each of the
// 28 bytes after them carries one left and one right code.
void DecodeStereo(int units, const uint8_t* in, int16_t historyLeft[2], int16_t historyRight[2], int16_t* out)
{
    for (int u = 0; u < units; ++u, in += 30) {
        const int lf = in[0] >> 4, rf = in[0] & 0xF, ls = in[1] >> 4, rs = in[1] & 0xF;
        for (int j = 0; j < 28; ++j) {
            *out++ = XaSample(in[2 + j] >> 4, ls, lf, historyLeft);
            *out++ = XaSample(in[2 + j] & 0xF, rs, rf, historyRight);
        }
    }
}

// Without the flag the output stays null, which sends CreateStreamBuffer into the simulated mode.
// An output given in the params goes before the current one.
void OpenDevice(MovieState* state)
{
    MovieParams* p = state->params;
    MovieSoundTrack& t = state->sound;
    t.asked = kStreamBytes;
    t.output = nullptr;
    if (p->flags & movieflag::SoundTrack)
        t.output = p->audio ? p->audio : os::CurrentAudio();
}

// The playback step is worked out from sampleRate here, so the format fields have to be set by
// now.
void CreateStreamBuffer(MovieState* state)
{
    MovieSoundTrack& t = state->sound;
    t.writePos = 0;
    t.lastPlay = 0;
    t.unplayed = 0;
    if (t.output && t.output->Audible()) {
        t.stream = new MovieStreamBuffer(t.asked, state->sampleRate);
        t.size = t.stream->Size();
        t.simulated = 0;
        t.output->AddSource(t.stream);
    } else {
        t.size = kStreamBytes;
        t.simulated = 1;
        t.simulatedPos = 0;
    }
    // Set last, because FeedOnce does nothing until it sees ready and then relies on the size and
    // positions above.
    t.ready = 1;
}

int StartThread(MovieState* state)
{
    MovieSoundTrack& t = state->sound;
    // Set before the thread exists; a feeder that found 0 at its first look would end at once.
    t.run = 1;
    try {
        t.feeder = std::thread(FeederMain, state);
    } catch (const std::system_error&) {
        t.run = 0;
        KSReport::error("MovieAudio::StartThread: cannot start the sound feeder.\n");
        return 1;
    }
    return 0;
}

int StopThread(MovieState* state)
{
    MovieSoundTrack& t = state->sound;
    // Not joinable means never started or already joined, so a second stop is harmless.
    if (!t.feeder.joinable())
        return 1;
    t.run.exchange(0);
    t.feeder.join(); // the feeder ends at its next look at the run word
    return 0;
}

// Comes after StopThread, since FeedOnce uses the stream without a lock, and before CloseDevice,
// which clears the output needed here. The source is taken off the output before it is deleted.
void ReleaseStreamBuffer(MovieState* state)
{
    MovieSoundTrack& t = state->sound;
    if (t.stream) {
        if (t.output)
            t.output->RemoveSource(t.stream);
        delete t.stream;
        t.stream = nullptr;
    }
    t.ready = 0;
}

void CloseDevice(MovieState* state) { state->sound.output = nullptr; }

// Brings the play position up to date, then hands over data from at most one chunk, or silence if
// none waits. In the simulated mode no samples are copied, but positions, slots and clock move all
// the same.
void FeedOnce(MovieState* state)
{
    MovieSoundTrack& t = state->sound;
    if (!t.ready || t.size == 0)
        return;
    size_t play;
    if (t.simulated) {
        t.simulatedPos = (t.simulatedPos + kSimulatedStep) % t.size;
        play = t.simulatedPos;
    } else {
        play = t.stream->PlayCursor();
    }
    // The distance is taken around the loop: from 32000 to 500 in 32768 bytes is 1268. A poll must
    // come before the cursor has gone a full lap.
    const size_t played = (play + t.size - t.lastPlay) % t.size;
    t.lastPlay = play;
    const size_t unplayed = t.unplayed.load();
    t.unplayed.store(unplayed > played ? unplayed - played : 0);
    // Free bytes from the write position up to the play position. Equal positions give 0 and count
    // as no room.
    size_t space = (play + t.size - t.writePos) % t.size;
    // The handoff: the player fills a slot and its samples, then counts it
    // written (release); seen written here (acquire), the slot is this
    // thread's to read until it is counted read (release), after which the
    // player may fill it and its ring space again. This side never writes a
    // slot.
    const int read = state->audioSlotsRead.load(std::memory_order_relaxed);
    if (read < state->audioSlotsWritten.load(std::memory_order_acquire)) {
        const MovieAudioSlot& slot = state->audioSlots[read % MovieState::kSlots];
        // A chunk waits until it fits; one larger than the buffer goes in parts.
        const size_t left = static_cast<size_t>(slot.bytes) - t.slotDone;
        const size_t n = std::min(left, space) / 4 * 4;
        // The cut is at half the buffer: with 32768 bytes, a chunk of up to 16384 waits for a poll
        // that can take it whole.
        if (n < left && static_cast<size_t>(slot.bytes) <= t.size / 2)
            return;
        if (t.stream && n)
            t.stream->Write(t.writePos, slot.data + t.slotDone, n);
        t.writePos = (t.writePos + n) % t.size;
        // What was just written ends at or before the play position one lap on, so a full buffer
        // is the upper bound of what is left to play.
        if (n)
            t.unplayed.store(t.size);
        t.slotDone += n;
        if (t.slotDone < static_cast<size_t>(slot.bytes))
            return;
        t.slotDone = 0;
        // The slot's clock is read before the slot is counted read, because the player may refill
        // it right after that.
        state->audioClock.exchange(slot.chunkClock);
        state->audioSlotsRead.fetch_add(1, std::memory_order_release);
        state->audioQueued.fetch_sub(1, std::memory_order_release);
        return;
    }
    // Nothing is queued: all the free space gets silence, and the clock goes up by one a poll
    // instead of being set from a chunk.
    space = space / 4 * 4;
    if (t.stream && space)
        t.stream->Zero(t.writePos, space);
    t.writePos = (t.writePos + space) % t.size;
    state->audioClock.fetch_add(1);
}

} // namespace MovieAudio

// ---- audio chunks ----

bool ParseMovieAudioFields(MovieState* state, const uint8_t* payload, size_t size)
{
    // Skips the 4-byte tag, then steps over records of tag, length and data until 0xFD. A length
    // that leads past the end is caught at the top of the next round.
    size_t i = 4;
    for (;;) {
        if (i >= size)
            return false;
        if (payload[i] == 0xFD) {
            ++i;
            break;
        }
        if (i + 2 > size)
            return false;
        i += 2 + payload[i + 1];
    }
    // Fields the payload does not name keep their present values.
    int channels = state->channels, rate = state->sampleRate, width = state->sampleWidth,
        compression = state->compression;
    for (;;) {
        if (i >= size)
            return false;
        const uint8_t tag = payload[i];
        if (tag == 0x8A)
            break;
        if (i + 2 > size)
            return false;
        const size_t n = payload[i + 1];
        if (i + 2 + n > size)
            return false;
        int32_t value = 0;
        // Values are big-endian and sign-extended: the bytes 0x56 0x22 give 22050, a single 0xFF
        // gives -1. Lengths of 0 or above 4 leave the value 0.
        if (n >= 1 && n <= 4) {
            uint32_t u = 0;
            for (size_t k = 0; k < n; ++k)
                u = u << 8 | payload[i + 2 + k];
            value = n < 4 ? static_cast<int32_t>(u << (32 - 8 * n)) >> (32 - 8 * n) : static_cast<int32_t>(u);
        }
        switch (tag) {
        case 0x82: channels = value; break;
        case 0x83: compression = value; break;
        case 0x84: rate = value; break;
        case 0x81: width = value; break;
        default: break;
        }
        i += 2 + n;
    }
    // Checked before anything is stored, so a refused header leaves the state as it was. The
    // compression is judged later, when a payload is placed.
    if ((channels != 1 && channels != 2) || rate < 4000 || rate > 96000)
        return false;
    state->channels = channels;
    state->sampleRate = rate;
    state->sampleWidth = width;
    state->compression = compression;
    return true;
}

MovieAudioQueue PlaceMovieAudioPayload(const MovieState* state, const uint8_t* lead, size_t leadSize, size_t size,
                                       MovieAudioPlace* place)
{
    size_t frames = 0;
    switch (state->compression) {
    case 0:
        if (size < 4 || leadSize < 4)
            return MovieAudioQueue::Damaged;
        frames = static_cast<size_t>(lead[0] | lead[1] << 8 | lead[2] << 16) | static_cast<size_t>(lead[3]) << 24;
        // Dividing the payload size, rather than multiplying the count, keeps a huge count from
        // overflowing.
        if (frames > (size - 4) / (2 * static_cast<size_t>(state->channels)))
            return MovieAudioQueue::Damaged;
        break;
    case 7:
        if (size < 12)
            return MovieAudioQueue::Damaged;
        // 12 bytes come before the units, and a partial unit at the end is dropped: 72 stereo
        // bytes hold 2 units, or 56 frames.
        frames = (size - 12) / (state->channels == 2 ? 30 : 15) * 28;
        break;
    case 10:
        frames = size;
        break;
    default:
        return MovieAudioQueue::Damaged;
    }
    place->frames = frames;
    place->bytes = frames * 4;
    place->start = state->audioWrite;
    if (place->bytes == 0)
        return MovieAudioQueue::Queued;
    // A payload within the read limit decodes to at most half the ring.
    if (place->bytes > state->audioRing.size())
        return MovieAudioQueue::Damaged;
    // The slots the feeder counted read (acquire) are free again, with their
    // ring space.
    if (state->audioQueued.load(std::memory_order_acquire) >= MovieState::kSlots)
        return MovieAudioQueue::NoRoom;
    // A chunk is kept in one piece. If it does not fit before the end of the ring, it goes to the
    // start and the tail stays unused.
    if (place->start + place->bytes > state->audioRing.size())
        place->start = 0;
    auto bytesOf = [](const MovieAudioSlot& s) { return s.bytes; };
    if (!RingSpaceFree<MovieAudioSlot>(state->audioRing.data(), state->audioSlots,
                                       state->audioSlotsRead.load(std::memory_order_acquire),
                                       state->audioSlotsWritten.load(std::memory_order_relaxed), place->start,
                                       place->bytes, bytesOf))
        return MovieAudioQueue::NoRoom;
    return MovieAudioQueue::Queued;
}

MovieAudioQueue QueueMovieAudioPayload(MovieState* state, const uint8_t* payload, size_t size)
{
    MovieSoundTrack& t = state->sound;
    MovieAudioPlace place;
    const MovieAudioQueue verdict = PlaceMovieAudioPayload(state, payload, size, size, &place);
    // A payload without frames counts as Queued but takes no slot.
    if (verdict != MovieAudioQueue::Queued || place.bytes == 0)
        return verdict;
    const size_t frames = place.frames, bytes = place.bytes, start = place.start;
    state->audioWrite = start;
    uint8_t* at = state->audioRing.data() + state->audioWrite;
    int16_t* out = reinterpret_cast<int16_t*>(at);
    switch (state->compression) {
    case 0:
        for (size_t f = 0; f < frames; ++f) {
            const uint8_t* s = payload + 4 + f * 2 * state->channels;
            out[2 * f] = static_cast<int16_t>(Le16(s));
            out[2 * f + 1] = static_cast<int16_t>(state->channels == 2 ? Le16(s + 2) : Le16(s));
        }
        break;
    case 7: {
        // The chunk brings its own history, so it decodes without the one before it. The units
        // start at byte 12 for mono too, though only 4 of the 8 history bytes are used.
        const uint8_t* h = payload + 4;
        if (state->channels == 2) {
            t.history[0][0] = static_cast<int16_t>(Le16(h));
            t.history[0][1] = static_cast<int16_t>(Le16(h + 2));
            t.history[1][0] = static_cast<int16_t>(Le16(h + 4));
            t.history[1][1] = static_cast<int16_t>(Le16(h + 6));
            MovieAudio::DecodeStereo(static_cast<int>(frames / 28), payload + 12, t.history[0], t.history[1], out);
        } else {
            t.history[0][0] = static_cast<int16_t>(Le16(h));
            t.history[0][1] = static_cast<int16_t>(Le16(h + 2));
            MovieAudio::DecodeMono(static_cast<int>(frames / 28), payload + 12, t.history[0], out);
        }
        break;
    }
    case 10:
        // Here the predictors and indices come from the previous chunk, so payloads have to be
        // queued in file order.
        ImaAdpcmDecode(payload, out, size, &t.imaPredictors, &t.imaIndices);
        break;
    }
    // An audio chunk read as a refill's extra read, after an audio chunk.
    if (state->lastExtraRead == moviechunk::Audio)
        state->params->chunkClockMode = 1;
    MovieAudioSlot& slot = state->audioSlots[state->audioSlotsWritten.load() % MovieState::kSlots];
    slot.data = at;
    slot.bytes = static_cast<int>(bytes);
    // Stamped before the counter moves on below; FeedOnce copies it into the audio clock once the
    // whole chunk has been handed over.
    slot.chunkClock = state->chunkClock.load();
    slot.audioCounter = state->audioCounter.load();
    state->audioWrite += bytes;
    state->audioSlotsWritten.fetch_add(1, std::memory_order_release); // the slot and its samples go over
    state->audioQueued.fetch_add(1);
    state->audioCounter.fetch_add(1);
    if (state->params->chunkClockMode)
        state->chunkClock.fetch_add(1);
    return MovieAudioQueue::Queued;
}
