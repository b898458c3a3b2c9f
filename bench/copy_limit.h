#pragma once
// The copy limit a drawing benchmark is held against: the time a memcpy of
// the bytes it writes takes on this machine, measured in the same run, and
// the counter that prints the benchmark's time as a multiple of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace ksbench {

// Fastest of many memcpy runs of `bytes` bytes, in nanoseconds.
inline double CopyLimitNs(size_t bytes)
{
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    double best = 1e30;
    for (int round = 0; round < 200; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Times the loop body and prints, as counter "x_copy", its fastest
// iteration over the copy limit of `bytes` (both fastest runs, so that other
// work on the machine weighs on neither), and the two times.
template <class Body>
void RunAgainstCopy(benchmark::State& state, size_t bytes, Body&& body)
{
    const double limit = CopyLimitNs(bytes);
    double best = 1e30;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["copy_ns"] = limit;
    state.counters["best_ns"] = best;
    state.counters["x_copy"] = limit > 0 ? best / limit : 0;
}

} // namespace ksbench
