/*
 * Builds sound entries in memory and hands them to the MulWriter under their sound number; the
 * index and data files come from there.
 */
#include "support/sound_writer.h"

#include <algorithm>

namespace kstest {

std::vector<uint8_t> SoundEntryBytes(const std::vector<int16_t>& samples, const std::string& name)
{
    std::vector<uint8_t> out(40, 0);
    // Cutting the name at 39 bytes keeps the header's last byte zero. Two samples make an entry of
    // 40 + 4 = 44 bytes.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 39), out.begin());
    for (int16_t s : samples)
        PutLE16(out, static_cast<uint16_t>(s));
    return out;
}

std::vector<int16_t> ConstantSamples(size_t n, int16_t value) { return std::vector<int16_t>(n, value); }

SoundWriter& SoundWriter::add(int sound, const std::vector<int16_t>& samples, const std::string& name)
{
    m_files.add(sound, SoundEntryBytes(samples, name));
    return *this;
}

SoundWriter& SoundWriter::raw(int sound, const std::vector<uint8_t>& bytes)
{
    m_files.add(sound, bytes);
    return *this;
}

SoundWriter& SoundWriter::missing(int sound)
{
    m_files.missing(sound);
    return *this;
}

} // namespace kstest
