/*
 * Writes animation data entries, kept by art number, as groups of eight behind a header. An art
 * that was never set is written as a default entry of zeros, so each group keeps its fixed size
 * and positions stay computable.
 */
#include "support/animdata_writer.h"

#include "support/mul_writer.h"

namespace kstest {

AnimDataWriter& AnimDataWriter::set(int art, const AnimEntrySpec& spec)
{
    m_entries[art] = spec;
    return *this;
}

void AnimDataWriter::putEntry(std::vector<uint8_t>& out, int art) const
{
    auto it = m_entries.find(art);
    AnimEntrySpec s = it == m_entries.end() ? AnimEntrySpec{} : it->second;
    for (size_t i = 0; i < 64; ++i)
        out.push_back(i < s.frames.size() ? static_cast<uint8_t>(s.frames[i]) : 0);
    out.push_back(s.start);
    out.push_back(s.count);
    out.push_back(s.interval);
    out.push_back(s.delay);
}

std::vector<uint8_t> AnimDataWriter::bytes(bool full) const
{
    std::vector<uint8_t> out;
    // The highest art decides the length: art 17 gives 17 / 8 + 1 = 3 groups, covering arts 0 to
    // 23.
    int groups = full ? 2048 : (m_entries.empty() ? 0 : m_entries.rbegin()->first / 8 + 1);
    for (int g = 0; g < groups; ++g) {
        PutLE32(out, kGroupHeader);
        for (int i = 0; i < 8; ++i)
            putEntry(out, g * 8 + i);
    }
    return out;
}

std::vector<uint8_t> AnimDataWriter::group(int group) const
{
    std::vector<uint8_t> out;
    PutLE32(out, kGroupHeader);
    for (int i = 0; i < 8; ++i)
        putEntry(out, group * 8 + i);
    return out;
}

} // namespace kstest
