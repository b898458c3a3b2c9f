#pragma once
// Sound output. Sources (a mixer of sound buffers, the music synthesiser)
// add their samples into one 32-bit stereo accumulator; the output clamps it
// to 16 bits. The output is opened once: the SDL audio device, whose
// callback runs the sources, or the null output when no device opens, where
// nothing is heard and no source is ever run.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace os {

constexpr int kMixRate = 22048; // frames per second of the output
constexpr int kMixChannels = 2; // interleaved left, right

// Adds `frames` interleaved stereo frames into acc. Runs on the audio thread;
// a source locks its own state.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual void MixInto(int32_t* acc, int frames) = 0;
};

// A fixed set of sound buffers, each one mono 16-bit sound with its own
// rate, left and right gain and loop flag. Every call takes the mixer's lock.
class AudioMixer : public AudioSource {
public:
    explicit AudioMixer(int buffers, int outputRate = kMixRate);

    int BufferCount() const { return static_cast<int>(m_buffers.size()); }

    // Starts buffer b from its first sample on a copy of `count` signed
    // 16-bit little-endian samples (unaligned bytes are fine). The copy reuses
    // the buffer's storage, so it allocates only for a longer sound.
    void Play(int b, const uint8_t* le16, size_t count, int rate, bool loop);
    void Stop(int b);
    // Linear gains, 1.0 = unchanged.
    void SetGains(int b, float left, float right);
    void SetRate(int b, int rate);
    int Rate(int b) const;
    bool IsPlaying(int b) const;
    // Samples of the buffer's sound played so far; a looping sound counts
    // from its start again at every repeat.
    size_t Position(int b) const;
    // Bit b set for each buffer that is playing.
    uint32_t PlayingMask() const;

    // While paused the mixer adds nothing and its buffers keep their place.
    void SetPaused(bool paused);
    bool Paused() const;

    void MixInto(int32_t* acc, int frames) override;

private:
    struct Buffer {
        std::vector<int16_t> samples;
        uint64_t pos = 0;  // 32.32 fixed point, in samples
        uint64_t step = 0; // per output frame
        int rate = 0;
        int32_t left = 65536, right = 65536; // 16.16 gains
        bool playing = false, loop = false;
    };
    bool valid(int b) const { return b >= 0 && b < BufferCount(); }
    uint64_t stepFor(int rate) const;

    mutable std::mutex m_lock;
    std::vector<Buffer> m_buffers;
    int m_outputRate;
    bool m_paused = false;
};

// Clamps an accumulator to 16-bit samples.
void ClampSamples(const int32_t* acc, int16_t* out, size_t samples);

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // "sdl" or "null".
    virtual const char* Name() const = 0;
    // False for the null output.
    virtual bool Audible() const = 0;
    // Sources stay registered until removed; removing waits for a running
    // callback to finish, so the source may be destroyed afterwards.
    virtual void AddSource(AudioSource* source) = 0;
    virtual void RemoveSource(AudioSource* source) = 0;
};

// Opens the output on the first call (SDL's driver as SDL_AUDIODRIVER names
// it, stereo 16-bit at kMixRate); when no device opens, the null output, and
// *error (when given) says why. Later calls return the same output.
AudioOutput& OpenAudio(std::string* error = nullptr);
// The output opened, or null before OpenAudio.
AudioOutput* CurrentAudio();
// Closes the device and forgets the output (shutdown, tests).
void CloseAudio();

} // namespace os
