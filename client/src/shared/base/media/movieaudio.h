#pragma once
// The movie's sound track: audio chunks decoded once into 16-bit stereo
// samples in the player's audio ring, and a feeder thread that streams them
// into a looping stream buffer played by the platform audio output. The
// feeder keeps the audio clock the player paces its frames by. Without an
// audible output a simulated play position moves 882 bytes (10 ms) a poll.
#include "os/audio.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct MovieState;

// A looping stereo 16-bit buffer the output plays at the stream's rate.
class MovieStreamBuffer : public os::AudioSource {
public:
    MovieStreamBuffer(size_t bytes, int rate);
    // In bytes: two 16-bit samples a frame.
    size_t Size() const { return m_frames.size() * sizeof(int16_t); }
    // Byte offset of the next frame to be played.
    size_t PlayCursor() const;
    // Copies bytes (whole frames) in at a byte offset, wrapping at the end.
    void Write(size_t at, const uint8_t* data, size_t bytes);
    void Zero(size_t at, size_t bytes);
    void MixInto(int32_t* acc, int frames) override;

private:
    mutable std::mutex m_lock;
    std::vector<int16_t> m_frames; // interleaved left, right
    uint64_t m_pos = 0;            // 32.32 fixed point, in frames
    uint64_t m_step = 0;
};

struct MovieSoundTrack {
    // Decoder history.
    int16_t history[2][2] = {}; // 4-bit ADPCM: [channel][latest, previous]
    uint32_t imaPredictors = 0; // left low 16 bits, right high
    uint32_t imaIndices = 0;
    // Stream buffer.
    size_t size = 0, writePos = 0, asked = 32768;
    size_t slotDone = 0; // bytes of the current slot already handed over
    // How far the play position still has to go until the sound handed over
    // has played (the feeder writes a whole buffer ahead of it), and the
    // play position the feeder saw last.
    std::atomic<size_t> unplayed{0};
    size_t lastPlay = 0;
    std::atomic<int> ready{0};
    int simulated = 0;
    size_t simulatedPos = 0;
    std::atomic<int> run{0};
    std::thread feeder;
    os::AudioOutput* output = nullptr;
    MovieStreamBuffer* stream = nullptr;
};

namespace MovieAudio {
// With the sound-track flag: the audio output to use and the size asked for.
void OpenDevice(MovieState* state);
// Makes the stream buffer and starts it playing; the simulated mode when
// the output is not audible. Both ways the buffer is ready afterwards.
void CreateStreamBuffer(MovieState* state);
int StartThread(MovieState* state);
// 0 once the feeder has answered the stop, 1 when none runs.
int StopThread(MovieState* state);
void ReleaseStreamBuffer(MovieState* state);
void CloseDevice(MovieState* state);
// One poll of the feeder (15 ms apart on its thread).
void FeedOnce(MovieState* state);

// 4-bit ADPCM with the four prediction filters: `units` units of 28 frames,
// 15 bytes (mono) or 30 bytes (stereo) each, into stereo frames at out.
void DecodeMono(int units, const uint8_t* in, int16_t history[2], int16_t* out);
void DecodeStereo(int units, const uint8_t* in, int16_t historyLeft[2], int16_t historyRight[2], int16_t* out);
} // namespace MovieAudio

// Two-channel IMA ADPCM: each byte is one stereo frame (left code in the high
// nibble). The predictors and step indices carry over between calls.
void ImaAdpcmDecode(const uint8_t* in, int16_t* out, size_t bytes, uint32_t* predictors, uint32_t* indices);

// Audio header payload (tags "SCHl", "lHCS", "1SNh"): sets the format fields.
// False when the records run past the payload.
bool ParseMovieAudioFields(MovieState* state, const uint8_t* payload, size_t size);
// Decodes an audio data payload into the audio ring and its slot: Queued;
// Damaged when the payload is damaged or of a compression not decoded;
// NoRoom when no slot or no ring space is free until the feeder has taken
// queued chunks (nothing is changed then).
enum class MovieAudioQueue { Queued, Damaged, NoRoom };
MovieAudioQueue QueueMovieAudioPayload(MovieState* state, const uint8_t* payload, size_t size);
// Where an audio data payload of `size` bytes would go, from its first
// leadSize bytes (the plain format's frame count is in the first 4): the
// verdict QueueMovieAudioPayload would give (Queued: there is room now),
// with the frames, the bytes of samples and their place in the ring.
struct MovieAudioPlace {
    size_t frames = 0;
    size_t bytes = 0;
    size_t start = 0;
};
MovieAudioQueue PlaceMovieAudioPayload(const MovieState* state, const uint8_t* lead, size_t leadSize, size_t size,
                                       MovieAudioPlace* place);
// Reads and handles the payloads of the file (moviechunk results).
int ParseMovieAudioHeader(MovieState* state, int payloadSize);
int QueueMovieAudioChunk(MovieState* state, int payloadSize);
