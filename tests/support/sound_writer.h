#pragma once
// Writer of the sound files "soundidx.mul" and "sound.mul": entry n is sound
// n, a 40-byte header (the sound's name, zero-padded) followed by mono signed
// 16-bit little-endian samples.
#include "support/mul_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

std::vector<uint8_t> SoundEntryBytes(const std::vector<int16_t>& samples, const std::string& name = "");

// n samples of one value.
std::vector<int16_t> ConstantSamples(size_t n, int16_t value);

class SoundWriter {
public:
    SoundWriter& add(int sound, const std::vector<int16_t>& samples, const std::string& name = "");
    // An entry of exactly these bytes (a short or damaged entry).
    SoundWriter& raw(int sound, const std::vector<uint8_t>& bytes);
    SoundWriter& missing(int sound);

    // The index/data pair for CacheFiles::pair(7, ...).
    const MulWriter& files() const { return m_files; }
    std::vector<uint8_t> index() const { return m_files.index(); }
    std::vector<uint8_t> data() const { return m_files.data(); }

private:
    MulWriter m_files;
};

} // namespace kstest
