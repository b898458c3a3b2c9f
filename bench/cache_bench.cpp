// Cost of a data-cache lookup beside a plain copy of the record it returns:
// on the hard-disk path (a pointer into the mapping) and on the cache-file
// path, for a record already cached and for one that must be copied in.
#include "files/filemgr.h"
#include "report/report.h"
#include "support/mul_writer.h"
#include "world/cache.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRecord = 4096; // a typical art record
constexpr int kEntries = 400; // 1.6 MB: more than the 0.9 MB data area
constexpr int kIdx = 3, kData = 4;

struct Install {
    std::vector<uint8_t> index, data, area;
    Install()
    {
        kstest::MulWriter w;
        for (int n = 0; n < kEntries; ++n)
            w.add(n, kstest::Pattern(kRecord, static_cast<uint8_t>(n)));
        index = w.index();
        data = w.data();
        area.resize(1000000);
    }
};

Install& install()
{
    static Install in;
    return in;
}

void start(bool indexOnHD, bool dataOnHD)
{
    static bool once = [] {
        KSReport::setListener([](KSReport::Level, const char*, const char*) {});
        FileManager::setInstallValueReader([](const char* name) -> std::optional<std::string> {
            return std::string(name) == "ExePath" ? std::optional<std::string>("/nonexistent-ks/client") : std::nullopt;
        });
        return true;
    }();
    (void)once;
    Install& in = install();
    CDHDCache::FileView views[CDHDCache::kNumFiles];
    views[kIdx] = {in.index.data(), static_cast<int64_t>(in.index.size()), indexOnHD};
    views[kData] = {in.data.data(), static_cast<int64_t>(in.data.size()), dataOnHD};
    CDHDCache::startup();
    CDHDCache::InitFromViews(views, in.area.data(), 1);
}

void BM_MemcpyRecord(benchmark::State& state)
{
    Install& in = install();
    std::vector<uint8_t> dst(kRecord);
    int n = 0;
    for (auto _ : state) {
        std::memcpy(dst.data(), in.data.data() + static_cast<size_t>(n) * kRecord, kRecord);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        n = (n + 1) % kEntries;
    }
    state.SetBytesProcessed(state.iterations() * kRecord);
}

// Every lookup names the same entry (cached after the first).
void lookupSame(benchmark::State& state, bool onHD)
{
    start(onHD, onHD);
    int size = 0;
    for (auto _ : state) {
        const uint8_t* p = CDHDCache::GetCacheItem(kIdx, kData, 7, &size, nullptr);
        benchmark::DoNotOptimize(p);
    }
    CDHDCache::shutdown();
}

// Lookups cycle over more entries than the cache holds, so on the cache-file
// path each one evicts the oldest block and copies its record in.
void lookupCycle(benchmark::State& state, bool onHD)
{
    start(onHD, onHD);
    int size = 0, n = 0;
    for (auto _ : state) {
        const uint8_t* p = CDHDCache::GetCacheItem(kIdx, kData, n, &size, nullptr);
        benchmark::DoNotOptimize(p);
        n = (n + 1) % kEntries;
    }
    state.counters["copies/lookup"] =
        benchmark::Counter(static_cast<double>(CDHDCache::GetStats().copies) / static_cast<double>(state.iterations()));
    CDHDCache::shutdown();
}

void BM_HdCached(benchmark::State& state) { lookupSame(state, true); }
void BM_HdUncached(benchmark::State& state) { lookupCycle(state, true); }
void BM_CacheFileHit(benchmark::State& state) { lookupSame(state, false); }
void BM_CacheFileMiss(benchmark::State& state) { lookupCycle(state, false); }

BENCHMARK(BM_MemcpyRecord);
BENCHMARK(BM_HdCached);
BENCHMARK(BM_HdUncached);
BENCHMARK(BM_CacheFileHit);
BENCHMARK(BM_CacheFileMiss);

} // namespace
