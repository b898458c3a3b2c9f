// Text a server sends, laid out and drawn, at 1k to 32k characters of each
// shape a hostile server can choose: characters no font has (which break
// like spaces), the same centred, a run without a space, a tag with a long
// tail, the wrapped Unicode text of bubbles, chat and the journal, and
// speech through the word filter, a masked word after another. Each
// benchmark times its text (parse, layout and drawing into a 300 x 170
// picture) and, in the same run, the text of the same shape at 1k; it prints
// the cost a character (ns_per_char), its ratio to the 1k text's
// (per_char_x_1k) and that ratio's share of the limit 2 (x_limit): the cost
// a character stays flat, where a wrap that measured the rest of the run at
// each character would cost 32 times more a character at 32k.
#include "gumps/htmldoc.h"
#include "render/unifont.h"
#include "world/speech.h"
#include "support/unicode_fonts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 300, kHeight = 170;
constexpr double kFlatLimit = 2;
constexpr int kReference = 1000;

enum Shape { kNoGlyph, kNoGlyphCentred, kNoSpace, kTagTail, kUnicodeWrap, kFilteredSpeech };

std::u16string Text(Shape shape, int n)
{
    switch (shape) {
    case kNoGlyph:
    case kUnicodeWrap:
        return std::u16string(static_cast<size_t>(n), u'\u0100');
    case kNoGlyphCentred:
        return u"<CENTER>" + std::u16string(static_cast<size_t>(n), u'\u0100');
    case kNoSpace:
        return std::u16string(static_cast<size_t>(n), u'x');
    case kFilteredSpeech: {
        std::u16string text;
        while (static_cast<int>(text.size()) < n)
            text += u"bad";
        return text;
    }
    case kTagTail:
        return u"<BODY TEXT=" + std::u16string(static_cast<size_t>(n / 2), u'9') +
               std::u16string(static_cast<size_t>(n - n / 2), u'z') + u">x<A HREF=\"y\" " +
               std::u16string(static_cast<size_t>(n), u'q') + u">link</A>";
    }
    return {};
}

// Parses, lays out and draws the text; the result keeps the work.
int LayOut(Shape shape, const std::u16string& text, std::vector<uint16_t>& pixels)
{
    std::fill(pixels.begin(), pixels.end(), 0);
    if (shape == kFilteredSpeech) {
        std::u16string speech = text;
        FilterObsceneUnicode(speech.data());
        return speech[0];
    }
    if (shape == kUnicodeWrap) {
        int w = 0, h = 0, third = 0;
        UnicodeCalcInfoWrapped(text.c_str(), kWidth, &w, &h, &third);
        UnicodeDrawText(Surface::Plain(pixels.data(), kWidth, kHeight), kWidth, text.c_str(), 0, 0, 0x7FFF,
                        Rect{0, 0, kWidth, kHeight}, false);
        return h;
    }
    HTMLDocument document(text.c_str(), 0x2002, 0x7FFF);
    const Rect clip{6, 6, kWidth - 16, kHeight - 6};
    return document.Render(pixels.data(), kWidth, kHeight, &clip, 0, -1, -1, false);
}

// The fastest of at least 5 runs and 50 ms, in nanoseconds.
double Fastest(Shape shape, const std::u16string& text, std::vector<uint16_t>& pixels)
{
    double best = 1e30;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 5 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(50);
         ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(LayOut(shape, text, pixels));
        best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void BM_TextPerCharacter(benchmark::State& state)
{
    const auto shape = static_cast<Shape>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    kstest::TestUnicodeFonts fonts;
    ClearUserWordLists();
    AddObsceneWord(u"bad");
    std::vector<uint16_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    const std::u16string reference = Text(shape, kReference), text = Text(shape, n);
    const double referencePerChar = Fastest(shape, reference, pixels) / static_cast<double>(reference.size());
    double best = 1e30;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(LayOut(shape, text, pixels));
        best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    const double perChar = best / static_cast<double>(text.size());
    state.counters["ns_per_char"] = perChar;
    state.counters["per_char_x_1k"] = referencePerChar > 0 ? perChar / referencePerChar : 0;
    state.counters["x_limit"] = state.counters["per_char_x_1k"] / kFlatLimit;
}

void Shapes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"shape", "chars"});
    for (int shape : {kNoGlyph, kNoGlyphCentred, kNoSpace, kTagTail, kUnicodeWrap, kFilteredSpeech})
        for (int n : {1000, 4000, 16000, 32000})
            b->Args({shape, n});
}

BENCHMARK(BM_TextPerCharacter)->Apply(Shapes)->Unit(benchmark::kMillisecond);

} // namespace
