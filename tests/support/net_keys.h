#pragma once
// Generated protocol key files for tests: made-up values of the right shape,
// never anything a real server uses.
#include "wire/keys.h"

#include <cstdint>
#include <string>

namespace kstest {

// Deterministic key values from a seed.
ProtocolKeyValues MakeTestKeys(uint32_t seed);

// The values as a "keys.cfg" text.
std::string KeyFileText(const ProtocolKeyValues& keys);

// Generates keys from the seed, loads them into ProtocolKeys and returns them.
ProtocolKeyValues LoadTestKeys(uint32_t seed = 1);

} // namespace kstest
