// A checked reference to a window whose memory a draw item takes once the
// window is deleted: windows and draw items join the same registry and draw
// their spawn numbers from the same count.
#include "gumps/gump.h"
#include "render/drawitem.h"
#include "windows/freed_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A draw item the size of a plain window, every word past the item's own
// fields holding one number.
class WordsDrawItem : public CDrawItem {
public:
    explicit WordsDrawItem(uint32_t word)
    {
        for (uint32_t& w : words)
            w = word;
    }
    void DrawClip(const Rect*) override {}
    void ComputeBounds() override {}
    uint32_t words[(sizeof(CGump) - sizeof(CDrawItem)) / sizeof(uint32_t)];
};
static_assert(sizeof(WordsDrawItem) == sizeof(CGump));

TEST(GumpRef, ADrawItemInADeletedWindowsMemoryIsNoWindow)
{
    auto* g = new CGump();
    const GumpRef<> ref(g);
    ASSERT_EQ(ref.Get(), g);
    const void* memory = g;
    const uint32_t spawn = g->spawn;
    WordsDrawItem* item = nullptr;
    {
        const kstest::FreedMemoryReuse reuse(sizeof(CGump));
        delete g;
        item = new WordsDrawItem(spawn); // the window's number where a window keeps it
    }
    ASSERT_EQ(static_cast<const void*>(item), memory) << "the draw item took the window's memory";
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_FALSE(ref.Is(reinterpret_cast<CGump*>(item)));
    delete item;
}

} // namespace
