#include "support/fuzz_coverage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The linker's bounds of the section. This file has no instrumented code:
// in a file with some, the compiler's own declarations of these names would
// be renamed apart from these, and its counters never registered.
extern "C" {
__attribute__((weak)) extern uint8_t __start___sancov_cntrs[];
__attribute__((weak)) extern uint8_t __stop___sancov_cntrs[];
}

namespace ksfuzz {

__attribute__((no_sanitize("coverage"))) void ForgetCoverageSoFar()
{
    uint8_t* start = __start___sancov_cntrs;
    uint8_t* stop = __stop___sancov_cntrs;
    if (!start || stop <= start)
        return;
    std::memset(start, 0, static_cast<size_t>(stop - start));
}

} // namespace ksfuzz
