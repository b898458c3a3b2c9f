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

} // namespace ksfuzz
