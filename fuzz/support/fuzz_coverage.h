#pragma once
// The coverage counters of the whole program (the inline 8-bit counters the
// compiler places in one section), for targets that build a large fixture
// every input: what the build and the reset cover is the same each time, and
// counting it costs the fuzzer more than running it (every input would carry
// the fixture's thousands of features).

namespace ksfuzz {

// Forgets what the input has covered so far: only what runs after counts.
void ForgetCoverageSoFar();

// Runs fn without counting what it covers: the counters are as they were
// before the call.
void RunUncounted(void (*fn)());

// Counts every place reached once, however often it ran: the fuzzer then
// tells inputs apart by the edges they reach. A target whose every input
// plays a whole session reaches thousands of edges, each in several
// counts, and the fuzzer's bookkeeping of so many features costs it most
// of its time.
void CountEdgesOnly();

} // namespace ksfuzz
