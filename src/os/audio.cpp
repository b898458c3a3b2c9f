/*
 * Mixes mono 16-bit sounds into stereo and plays them through SDL. SDL's audio thread enters
 * SdlOutput::Callback, Fill clears an accumulator, the registered sources add their samples
 * through MixInto, and ClampSamples writes the 16-bit result. Fill holds the output's lock while a
 * mixer takes its own, so code that holds a mixer's lock must not call AddSource or RemoveSource.
 * OpenAudio, CurrentAudio and CloseAudio share g_output without a lock, so opening or closing must
 * not overlap with other calls to them.
 */
#include "os/audio.h"

#include "os/byte_order.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace os {

AudioMixer::AudioMixer(int buffers, int outputRate)
    : m_buffers(static_cast<size_t>(std::max(buffers, 0))), m_outputRate(std::max(outputRate, 1))
{
}

uint64_t AudioMixer::stepFor(int rate) const
{
    // The step is source samples per output frame in 32.32 fixed point: a rate of 11024 into 22048
    // gives 0x80000000, half a sample, so each sample is heard for two frames. A rate of zero or
    // below counts as 1.
    return (static_cast<uint64_t>(std::max(rate, 1)) << 32) / static_cast<uint64_t>(m_outputRate);
}

void AudioMixer::Play(int b, const uint8_t* le16, size_t count, int rate, bool loop)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!valid(b))
        return;
    Buffer& buf = m_buffers[static_cast<size_t>(b)];
    // A null pointer empties the buffer, which then counts as not playing. The resize needs the
    // lock because MixInto reads the same storage on the audio thread.
    buf.samples.resize(le16 ? count : 0);
    for (size_t i = 0; i < buf.samples.size(); ++i)
        buf.samples[i] = static_cast<int16_t>(ReadLE16(le16 + 2 * i));
    buf.pos = 0;
    buf.rate = rate;
    buf.step = stepFor(rate);
    buf.loop = loop;
    buf.playing = !buf.samples.empty();
}

void AudioMixer::Stop(int b)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (valid(b))
        m_buffers[static_cast<size_t>(b)].playing = false;
}

void AudioMixer::SetGains(int b, float left, float right)
{
    auto fixed = [](float g) { return static_cast<int32_t>(std::clamp(g, 0.0f, 4.0f) * 65536.0f + 0.5f); };
    std::lock_guard<std::mutex> g(m_lock);
    if (!valid(b))
        return;
    m_buffers[static_cast<size_t>(b)].left = fixed(left);
    m_buffers[static_cast<size_t>(b)].right = fixed(right);
}

void AudioMixer::SetRate(int b, int rate)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!valid(b))
        return;
    m_buffers[static_cast<size_t>(b)].rate = rate;
    m_buffers[static_cast<size_t>(b)].step = stepFor(rate);
}

int AudioMixer::Rate(int b) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return valid(b) ? m_buffers[static_cast<size_t>(b)].rate : 0;
}

bool AudioMixer::IsPlaying(int b) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return valid(b) && m_buffers[static_cast<size_t>(b)].playing;
}

size_t AudioMixer::Position(int b) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return valid(b) ? static_cast<size_t>(m_buffers[static_cast<size_t>(b)].pos >> 32) : 0;
}

uint32_t AudioMixer::PlayingMask() const
{
    std::lock_guard<std::mutex> g(m_lock);
    uint32_t mask = 0;
    // The mask has 32 bits, so buffers from 32 on are left out rather than shifted past its width.
    for (size_t i = 0; i < m_buffers.size() && i < 32; ++i)
        if (m_buffers[i].playing)
            mask |= 1u << i;
    return mask;
}

void AudioMixer::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_paused = paused;
}

bool AudioMixer::Paused() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_paused;
}

void AudioMixer::MixInto(int32_t* acc, int frames)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_paused)
        return;
    for (Buffer& buf : m_buffers) {
        if (!buf.playing)
            continue;
        const int16_t* s = buf.samples.data();
        // Play sets the playing flag only for a sound with samples, so end is not zero here and
        // the modulo below has a valid divisor.
        const uint64_t end = static_cast<uint64_t>(buf.samples.size()) << 32;
        int32_t* out = acc;
        for (int i = 0; i < frames; ++i, out += 2) {
            if (buf.pos >= end) {
                if (!buf.loop) {
                    buf.playing = false;
                    break;
                }
                // Keeps the overshoot, so the timing stays even across the repeat: in a 4-sample
                // loop, position 4.5 becomes 0.5.
                buf.pos %= end;
            }
            // Takes the sample at the whole part of the position, without interpolation. With a
            // gain of 32768 a sample of 1000 adds 500.
            const int32_t v = s[buf.pos >> 32];
            out[0] += (v * buf.left) >> 16;
            out[1] += (v * buf.right) >> 16;
            buf.pos += buf.step;
        }
        // A sound that ends exactly with the last frame stops now; otherwise IsPlaying would still
        // report it until the next mix.
        if (buf.playing && !buf.loop && buf.pos >= end)
            buf.playing = false;
    }
}

void ClampSamples(const int32_t* acc, int16_t* out, size_t samples)
{
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(acc[i], -32768, 32767));
}

namespace {

class NullOutput final : public AudioOutput {
public:
    const char* Name() const override { return "null"; }
    bool Audible() const override { return false; }
    void AddSource(AudioSource*) override {}
    void RemoveSource(AudioSource*) override {}
};

class SdlOutput final : public AudioOutput {
public:
    ~SdlOutput() override
    {
        // Closing the device first waits for a running callback, so nothing uses the lock or the
        // source list when the members are destroyed.
        if (m_device)
            SDL_CloseAudioDevice(m_device);
        if (m_initialised)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(std::string* error)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error)
                *error = SDL_GetError();
            return false;
        }
        // Set before the device is opened, so the destructor also undoes the subsystem start when
        // that opening fails.
        m_initialised = true;
        SDL_AudioSpec want{};
        want.freq = kMixRate;
        want.format = AUDIO_S16SYS;
        want.channels = kMixChannels;
        want.samples = 1024;
        want.callback = &SdlOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // Allowing no changes makes SDL convert for the device, so Fill can count on 16-bit stereo
        // frames at kMixRate.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!m_device) {
            if (error)
                *error = SDL_GetError();
            return false;
        }
        // Must be sized before the unpause below starts the callback. It holds at least one frame,
        // as a chunk of zero would keep Fill looping for ever.
        m_acc.resize(static_cast<size_t>(std::max<int>(have.samples, 1)) * kMixChannels);
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    const char* Name() const override { return "sdl"; }
    bool Audible() const override { return true; }

    void AddSource(AudioSource* source) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        // A source listed twice would be mixed twice.
        if (source && std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
            m_sources.push_back(source);
    }

    void RemoveSource(AudioSource* source) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
    }

private:
    static void Callback(void* self, Uint8* stream, int len) { static_cast<SdlOutput*>(self)->Fill(stream, len); }

    void Fill(Uint8* stream, int len)
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto* out = reinterpret_cast<int16_t*>(stream);
        const int chunkFrames = static_cast<int>(m_acc.size() / kMixChannels);
        int frames = len / static_cast<int>(sizeof(int16_t) * kMixChannels);
        while (frames > 0) {
            const int n = std::min(frames, chunkFrames);
            std::fill_n(m_acc.begin(), static_cast<size_t>(n) * kMixChannels, 0);
            for (AudioSource* s : m_sources)
                s->MixInto(m_acc.data(), n);
            ClampSamples(m_acc.data(), out, static_cast<size_t>(n) * kMixChannels);
            out += n * kMixChannels;
            frames -= n;
        }
    }

    std::mutex m_lock; // the source list; held by the callback while it runs
    std::vector<AudioSource*> m_sources;
    std::vector<int32_t> m_acc;
    SDL_AudioDeviceID m_device = 0;
    bool m_initialised = false;
};

std::unique_ptr<AudioOutput> g_output;
std::string g_openError;

} // namespace

AudioOutput& OpenAudio(std::string* error)
{
    // A null output from a failed open stays in place, so later calls report the kept error and do
    // not try the device again until CloseAudio.
    if (!g_output) {
        auto sdl = std::make_unique<SdlOutput>();
        g_openError.clear();
        if (sdl->Open(&g_openError))
            g_output = std::move(sdl);
        else
            g_output = std::make_unique<NullOutput>();
    }
    if (error)
        *error = g_openError;
    return *g_output;
}

AudioOutput* CurrentAudio() { return g_output.get(); }

void CloseAudio()
{
    g_output.reset();
    g_openError.clear();
}

} // namespace os
