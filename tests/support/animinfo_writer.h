#pragma once
// Writer of "animinfo.mul": per body id a pair of signed bytes (walk, run).
#include <cstdint>
#include <utility>
#include <vector>

namespace kstest {

// The pairs in order (1,000 for a whole file).
std::vector<uint8_t> AnimInfoBytes(const std::vector<std::pair<int8_t, int8_t>>& pairs);

} // namespace kstest
