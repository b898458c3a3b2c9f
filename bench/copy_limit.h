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

// Fastest of many memcpy runs of `bytes` bytes, in nanoseconds: at least
// 2,000 runs and 100 ms of them, so that a busy moment of the machine does
// not decide the limit.
inline double CopyLimitNs(size_t bytes)
{
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    double best = 1e30;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 2000 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(100);
         ++round) {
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
// work on the machine weighs on neither), and the two times. With `times`,
// the body is held to that many copies: "x_limit" is x_copy / times.
template <class Body>
void RunAgainstCopy(benchmark::State& state, size_t bytes, Body&& body, double times = 0)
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
    if (times > 0)
        state.counters["x_limit"] = state.counters["x_copy"] / times;
}

} // namespace ksbench
