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

namespace {

__attribute__((no_sanitize("coverage"))) size_t CounterCount()
{
    uint8_t* start = __start___sancov_cntrs;
    uint8_t* stop = __stop___sancov_cntrs;
    return start && stop > start ? static_cast<size_t>(stop - start) : 0;
}

} // namespace

__attribute__((no_sanitize("coverage"))) void ForgetCoverageSoFar()
{
    if (const size_t n = CounterCount())
        std::memset(__start___sancov_cntrs, 0, n);
}

__attribute__((no_sanitize("coverage"))) void RunUncounted(void (*fn)())
{
    const size_t n = CounterCount();
    // Made once, for the whole run (no template of the library here: it
    // would be instrumented).
    static uint8_t* const kept = new uint8_t[n ? n : 1];
    if (n)
        std::memcpy(kept, __start___sancov_cntrs, n);
    fn();
    if (n)
        std::memcpy(__start___sancov_cntrs, kept, n);
}

// A plain loop over the bytes, which the compiler makes a vector loop (a
// word-at-a-time test with the sanitizers' checks cost most inputs more).
__attribute__((no_sanitize("coverage", "address", "undefined"))) void CountEdgesOnly()
{
    const size_t n = CounterCount();
    uint8_t* c = __start___sancov_cntrs;
    for (size_t i = 0; i < n; ++i)
        c[i] = c[i] != 0;
}

} // namespace ksfuzz
