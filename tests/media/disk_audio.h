#pragma once
// The media tests' audio output: SDL's "disk" driver writing the mixed
// stereo frames into a file of a temp directory. CTest names the dummy
// driver for every test, so the environment is set here before the output
// opens, and put back afterwards.
#include "os/audio.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kstest {

class DiskAudio {
public:
    DiskAudio() : m_file(m_dir.file("out.raw"))
    {
        os::CloseAudio();
        if (const char* d = std::getenv("SDL_AUDIODRIVER"))
            m_saved = d;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_file.c_str(), 1);
    }
    ~DiskAudio()
    {
        os::CloseAudio();
        if (m_saved.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", m_saved.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
    DiskAudio(const DiskAudio&) = delete;
    DiskAudio& operator=(const DiskAudio&) = delete;

    // Before the output opens: the driver writes a buffer every ms
    // milliseconds instead of at the pace of its sound, which runs the
    // sources' time (a song's notes and its end) faster than real time.
    static void Pace(int ms) { setenv("SDL_DISKAUDIODELAY", std::to_string(ms).c_str(), 1); }

    // Waits until the output has written a sample other than silence (the
    // music's sound font loads on a thread of its own); false after timeoutMs.
    bool WaitForSound(int timeoutMs) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            for (uint8_t b : ReadFileBytes(m_file))
                if (b != 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // Closes the output and returns the interleaved stereo samples written.
    std::vector<int16_t> Finish()
    {
        os::CloseAudio();
        const std::vector<uint8_t> bytes = ReadFileBytes(m_file);
        std::vector<int16_t> out(bytes.size() / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return out;
    }

private:
    TempDir m_dir;
    std::string m_file;
    std::string m_saved;
};

// Polls in real time (a fake clock may be installed) until cond holds.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 3000)
{
    for (int waited = 0; waited < ms; waited += 5) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
}

inline void SleepReal(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace kstest
