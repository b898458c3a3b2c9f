/*
 * Packs walk and run values as adjacent bytes, in the order given, with negative values keeping
 * their bits.
 */
#include "support/animinfo_writer.h"

namespace kstest {

std::vector<uint8_t> AnimInfoBytes(const std::vector<std::pair<int8_t, int8_t>>& pairs)
{
    std::vector<uint8_t> out;
    for (const auto& [walk, run] : pairs) {
        out.push_back(static_cast<uint8_t>(walk));
        out.push_back(static_cast<uint8_t>(run));
    }
    return out;
}

} // namespace kstest
