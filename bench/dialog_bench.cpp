// A server-described dialog of N pictures without a size, each one row lower
// than the last at the right edge, so that its bitmap is 2048 pixels wide
// and N high: opening it (parsing and rendering) is held against a memcpy of
// its bitmap (counter x_copy) and the limit of 8 such copies (x_limit). The
// cost grows with the bitmap's pixels, so x_copy stays the same from N = 250
// to N = 2000; a bitmap grown element by element would cost N times more.
#include "gumps/genericgump.h"
#include "gumps/gumpmgr.h"

#include "copy_limit.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr double kCopies = 8;

void BM_DialogOfSizelessPictures(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string layout;
    for (int i = 1; i <= n; ++i)
        layout += "{gumppic 2048 " + std::to_string(i) + " 65535}";
    const std::vector<std::u16string> lines;
    const size_t bytes = static_cast<size_t>(2048) * static_cast<size_t>(n) * sizeof(uint16_t);
    int height = 0;
    ksbench::RunAgainstCopy(
        state, bytes,
        [&] {
            auto* dialog = new GenericGump(0, 0, layout.c_str(), static_cast<int>(layout.size()), lines, 0, 1);
            height = dialog->height;
            benchmark::DoNotOptimize(dialog->CurrentBitmap());
            delete dialog;
        },
        kCopies);
    if (height != n)
        state.SkipWithError("the dialog does not have the height of its pictures");
}

BENCHMARK(BM_DialogOfSizelessPictures)->Arg(250)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
