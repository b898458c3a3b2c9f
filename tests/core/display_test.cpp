#include "core/config.h"
#include "core/display.h"
#include "core/mainwindow.h"
#include "os/clock.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/window.h"
#include "render/rle.h"
#include "render/graphic.h"
#include "support/art_writer.h"
#include "support/cursor_art_writer.h"
#include "app/wndproc.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The unroll by blocks must equal the plain definition: screen pixel (x, y)
// shows ring pixel (d + y*w + x) mod (w*h).
void ExpectBlocksMatchModulo(int32_t d, int w, int h)
{
    const int total = w * h;
    std::vector<uint16_t> ring(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        ring[static_cast<size_t>(i)] = static_cast<uint16_t>(i + 1);
    std::vector<uint16_t> screen(static_cast<size_t>(total), 0);
    std::vector<int> writes(static_cast<size_t>(total), 0);
    PresentBlock blocks[4];
    int n = ComputePresentBlocks(d, w, h, blocks);
    ASSERT_GE(n, 1);
    for (int k = 0; k < n; ++k) {
        const PresentBlock& b = blocks[k];
        ASSERT_GT(b.width, 0);
        ASSERT_GT(b.height, 0);
        for (int r = 0; r < b.height; ++r)
            for (int c = 0; c < b.width; ++c) {
                int dx = b.dstX + c, dy = b.dstY + r, sx = b.srcX + c, sy = b.srcY + r;
                ASSERT_TRUE(dx >= 0 && dx < w && dy >= 0 && dy < h && sx >= 0 && sx < w && sy >= 0 && sy < h);
                screen[static_cast<size_t>(dy * w + dx)] = ring[static_cast<size_t>(sy * w + sx)];
                ++writes[static_cast<size_t>(dy * w + dx)];
            }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t i = static_cast<size_t>(y * w + x);
            ASSERT_EQ(writes[i], 1) << "d=" << d << " pixel " << x << "," << y;
            ASSERT_EQ(screen[i], ring[static_cast<size_t>((d + y * w + x) % total)]) << "d=" << d << " at " << x << "," << y;
        }
}

TEST(PresentBlocks, UnrollEqualsModuloReference)
{
    const int w = 12, h = 7;
    struct Case {
        const char* name;
        int32_t d;
        int blocks;
    } cases[] = {
        {"ring start 0", 0, 1},
        {"inside a row", 3 * w + 5, 4},
        {"row 0 with a column", 5, 3},
        {"column 0", 4 * w, 2},
        {"last pixel", w * h - 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectBlocksMatchModulo(c.d, w, h);
        PresentBlock b[4];
        EXPECT_EQ(ComputePresentBlocks(c.d, w, h, b), c.blocks);
    }
    for (int32_t d = 0; d < w * h; ++d)
        ExpectBlocksMatchModulo(d, w, h);
}

TEST(PresentBlocks, RingOffsetWrapsTheGameAreaOffset)
{
    EXPECT_EQ(RingOffset(0, 0, 0, 640, 480), 0);
    EXPECT_EQ(RingOffset(100, 10, 1, 640, 480), 100 - 650 + 640 * 480); // offset larger than ring start
    EXPECT_EQ(RingOffset(640 * 480 + 7, 0, 0, 640, 480), 7);
    EXPECT_EQ(RingOffset(-3 * 640 * 480 - 1, 0, 0, 640, 480), 640 * 480 - 1);
    EXPECT_EQ(RingOffset(5, 0, 0, 0, 480), 0);
}

// The screen unrolled from ring offset d: pixel (x, y) is ring pixel
// (d + y*w + x) mod (w*h).
std::vector<uint16_t> Unrolled(const std::vector<uint16_t>& ring, int32_t d)
{
    std::vector<uint16_t> screen(ring.size());
    for (size_t i = 0; i < ring.size(); ++i)
        screen[i] = ring[(static_cast<size_t>(d) + i) % ring.size()];
    return screen;
}

TEST(UnrollChanges, GivesTheSmallestRectangleHoldingEveryChangedPixel)
{
    constexpr int w = 16, h = 8, total = w * h;
    struct Case {
        const char* name;
        int32_t d;
        std::vector<int> changed; // ring indices given a new value
        PresentRect expected;
    };
    const Case cases[] = {
        {"nothing", 37, {}, {0, 0, 0, 0}},
        {"one pixel", 0, {5 * w + 3}, {3, 5, 1, 1}},
        {"two pixels span rows and columns", 0, {1 * w + 9, 4 * w + 2}, {2, 1, 8, 4}},
        // d = 37: ring pixel 0 is screen pixel total - 37 = (11, 5), and
        // ring pixel 36 the last one (15, 7).
        {"the ring's start inside a row", 37, {0, 36}, {11, 5, 5, 3}},
        {"a row that wraps round the ring's end", 37, {total - 1, 0}, {10, 5, 2, 1}},
        {"the first and the last screen pixel", 37, {37, 36}, {0, 0, 16, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> ring(total);
        for (int i = 0; i < total; ++i)
            ring[static_cast<size_t>(i)] = static_cast<uint16_t>(i + 1);
        std::vector<uint16_t> screen(total, 0);
        const PresentRect all = UnrollChanges(ring.data(), c.d, w, h, screen.data(), true);
        EXPECT_EQ(all.x, 0);
        EXPECT_EQ(all.y, 0);
        EXPECT_EQ(all.width, w);
        EXPECT_EQ(all.height, h);
        ASSERT_EQ(screen, Unrolled(ring, c.d));
        for (int i : c.changed)
            ring[static_cast<size_t>(i)] = 0x7FFF;
        const PresentRect r = UnrollChanges(ring.data(), c.d, w, h, screen.data(), false);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
        EXPECT_EQ(screen, Unrolled(ring, c.d));
    }
}

TEST(UnrollChanges, AMovedRingChangesTheScreenAndNoBufferIsNothing)
{
    constexpr int w = 8, h = 4;
    std::vector<uint16_t> ring(w * h);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = static_cast<uint16_t>(i % 5); // rows alike in places
    std::vector<uint16_t> screen(ring.size(), 0);
    UnrollChanges(ring.data(), 3, w, h, screen.data(), true);
    const PresentRect r = UnrollChanges(ring.data(), 3 + w, w, h, screen.data(), false);
    EXPECT_GT(r.width, 0);
    EXPECT_EQ(screen, Unrolled(ring, 3 + w));
    const PresentRect none = UnrollChanges(nullptr, 0, w, h, screen.data(), true);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(UnrollChanges(ring.data(), 0, 0, h, screen.data(), true).width, 0);
}

TEST(CopyRows, Converts555To565AndWrapsAtTheScreenWidth)
{
    EXPECT_EQ(Convert555To565(0x7FFF), 0xFFDF);
    EXPECT_EQ(Convert555To565(0x7C00), 0xF800); // red
    EXPECT_EQ(Convert555To565(0x03E0), 0x07C0); // green, low bit 0
    EXPECT_EQ(Convert555To565(0x001F), 0x001F); // blue
    EXPECT_EQ(Convert555To565(0x8000), 0x0000); // bit 15 is not a colour

    // A 4x3 screen on a surface with rows 6 pixels apart.
    const int w = 4, h = 3, pitch = 6;
    std::vector<uint16_t> buffer(static_cast<size_t>(w * h));
    for (int i = 0; i < w * h; ++i)
        buffer[static_cast<size_t>(i)] = static_cast<uint16_t>(0x0401 * (i + 1) & 0x7FFF);
    std::vector<uint16_t> surface(static_cast<size_t>(pitch * h), 0xAAAA);
    const int d = 6;
    CopyRows555To565(surface.data(), buffer.data(), 0, d, pitch, w * h - d, w, h, buffer.size());
    CopyRows555To565(surface.data(), buffer.data(), w * h - d, 0, pitch, d, w, h, buffer.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < pitch; ++x) {
            uint16_t got = surface[static_cast<size_t>(y * pitch + x)];
            if (x >= w)
                EXPECT_EQ(got, 0xAAAA) << "padding touched at " << x << "," << y;
            else
                EXPECT_EQ(got, Convert555To565(buffer[static_cast<size_t>((d + y * w + x) % (w * h))])) << x << "," << y;
        }

    // The copy stops at the surface's last row and at the buffer's end.
    std::vector<uint16_t> small(static_cast<size_t>(pitch * 2), 0xAAAA);
    CopyRows16(small.data(), buffer.data(), 0, 0, pitch, w * h, w, 2, buffer.size());
    EXPECT_EQ(small[static_cast<size_t>(pitch + w - 1)], buffer[static_cast<size_t>(2 * w - 1)]);
    std::vector<uint16_t> wide(static_cast<size_t>(pitch * h), 0xAAAA);
    CopyRows16(wide.data(), buffer.data(), 0, w * h - 2, pitch, 100, w, h, buffer.size());
    EXPECT_EQ(wide[0], buffer[static_cast<size_t>(w * h - 2)]);
    EXPECT_EQ(wide[1], buffer[static_cast<size_t>(w * h - 1)]);
    EXPECT_EQ(wide[2], 0xAAAA);
}

// Each form's copy of a ring onto a surface with padded rows: the ring's two
// parts (from d to its end, then from its start) land where the unrolled
// screen has them, the padding is left, and a copy stops at the surface's
// last row and at the buffer's end.
template <typename Pixel>
void ExpectRingCopy(void (*copy)(Pixel*, const uint16_t*, int, int, int, int, int, int, size_t), Pixel (*pixel)(uint16_t))
{
    const int w = 5, h = 3, pitch = 7, total = w * h;
    std::vector<uint16_t> ring(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        ring[static_cast<size_t>(i)] = static_cast<uint16_t>(0x0C63 * (i + 1));
    const Pixel pad = static_cast<Pixel>(0xA5A5A5A5u);
    for (int d : {0, 1, 7, total - 1}) {
        SCOPED_TRACE(d);
        std::vector<Pixel> surface(static_cast<size_t>(pitch * h), pad);
        copy(surface.data(), ring.data(), 0, d, pitch, total - d, w, h, ring.size());
        copy(surface.data(), ring.data(), total - d, 0, pitch, d, w, h, ring.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < pitch; ++x) {
                const Pixel got = surface[static_cast<size_t>(y * pitch + x)];
                const Pixel want = x < w ? pixel(ring[static_cast<size_t>((d + y * w + x) % total)]) : pad;
                ASSERT_EQ(got, want) << x << "," << y;
            }
    }
    std::vector<Pixel> twoRows(static_cast<size_t>(pitch * 2), pad);
    copy(twoRows.data(), ring.data(), 0, 0, pitch, total, w, 2, ring.size());
    EXPECT_EQ(twoRows.back(), pad);
    EXPECT_EQ(twoRows[static_cast<size_t>(pitch + w - 1)], pixel(ring[static_cast<size_t>(2 * w - 1)]));
    std::vector<Pixel> tail(static_cast<size_t>(pitch * h), pad);
    copy(tail.data(), ring.data(), 0, total - 2, pitch, 100, w, h, ring.size());
    EXPECT_EQ(tail[1], pixel(ring.back()));
    EXPECT_EQ(tail[2], pad);
    // Bad arguments copy nothing.
    std::vector<Pixel> none(static_cast<size_t>(pitch * h), pad);
    copy(none.data(), ring.data(), 0, 0, w - 1, total, w, h, ring.size()); // rows closer than the screen's width
    copy(none.data(), ring.data(), -1, 0, pitch, total, w, h, ring.size());
    copy(none.data(), nullptr, 0, 0, pitch, total, w, h, ring.size());
    EXPECT_EQ(none, std::vector<Pixel>(static_cast<size_t>(pitch * h), pad));
}

uint16_t Same(uint16_t p) { return p; }
uint32_t Channel(uint32_t c, int bits) { return bits == 5 ? (c << 3 | c >> 2) : (c << 2 | c >> 4); }
uint32_t Wide555(uint16_t p) { return Channel(p >> 10 & 31, 5) << 16 | Channel(p >> 5 & 31, 5) << 8 | Channel(p & 31, 5); }
uint32_t Wide565(uint16_t p) { return Channel(p >> 11 & 31, 5) << 16 | Channel(p >> 5 & 63, 6) << 8 | Channel(p & 31, 5); }

TEST(CopyRows, EveryFormUnrollsTheRingOntoPaddedRows)
{
    {
        SCOPED_TRACE("CopyRows16");
        ExpectRingCopy<uint16_t>(CopyRows16, Same);
    }
    {
        SCOPED_TRACE("CopyRows555To565");
        ExpectRingCopy<uint16_t>(CopyRows555To565, Convert555To565);
    }
    {
        SCOPED_TRACE("CopyRows555To32");
        ExpectRingCopy<uint32_t>(CopyRows555To32, Wide555);
    }
    {
        SCOPED_TRACE("CopyRows565To32");
        ExpectRingCopy<uint32_t>(CopyRows565To32, Wide565);
    }
}

const uint16_t* TestRamp(int hue)
{
    static uint16_t ramp[32];
    for (int i = 0; i < 32; ++i)
        ramp[i] = static_cast<uint16_t>(0x1000 + i);
    return hue == 5 ? ramp : nullptr;
}

TEST(CopyPixelsHued, SkipsZeroHuesGreyKeepsColours)
{
    Display::SetHueRampSource(TestRamp);
    const uint16_t grey16 = 16 << 10 | 16 << 5 | 16;
    const uint16_t src[] = {0, grey16, 0x7C00, 0x7FFF, 0x0421};
    uint16_t dst[] = {9, 9, 9, 9, 9};
    CopyPixelsHued(dst, src, 5, 5);
    EXPECT_EQ(dst[0], 9);       // zero source: destination kept
    EXPECT_EQ(dst[1], 0x1010);  // mid grey: ramp colour 16
    EXPECT_EQ(dst[2], 0x7C00);  // coloured: copied
    EXPECT_EQ(dst[3], 0x101F);  // white is grey 31
    EXPECT_EQ(dst[4], 0x1001);
    uint16_t plain[] = {9, 9};
    CopyPixelsHued(plain, src, 2, 77); // no ramp for the hue
    EXPECT_EQ(plain[0], 9);
    EXPECT_EQ(plain[1], grey16);
    Display::SetHueRampSource(nullptr);
}

int32_t g_ringStart = 0;
int32_t RingStart() { return g_ringStart; }

intptr_t IgnoreAll(os::Message&) { return 0; }

class DisplayWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MouseManager::startup();
        CGumpManager::startup();
        ASSERT_TRUE(os::InitVideo());
        ASSERT_TRUE(os::CreateMainWindow("display test", 64, 48, IgnoreAll));
        CApp::screenWidth = 64;
        CApp::screenHeight = 48;
        CApp::gameAreaX = CApp::gameAreaY = 0;
        GraphicManager::use565 = 0;
        Display::SetRingStartSource(RingStart);
    }
    void TearDown() override
    {
        Display::SetRingStartSource(nullptr);
        g_ringStart = 0;
        GraphicManager::use565 = 0;
        CGumpManager::shutdown();
        MouseManager::shutdown();
        os::ShutdownVideo();
        CApp::screenWidth = 640;
        CApp::screenHeight = 480;
    }
};

TEST_F(DisplayWindowTest, PresentShowsTheUnrolledRing)
{
    for (bool use565 : {false, true}) {
        SCOPED_TRACE(use565 ? "5-6-5" : "5-5-5");
        GraphicManager::use565 = use565;
        CGumpManager::RecreateMemoryDC();
        ASSERT_NE(BackBufferPixels(), nullptr);
        ASSERT_EQ(BackBufferPixelCount(), 64u * 48u);
        EXPECT_GE(CGumpManager::screenCopy.size(), 64u * 48u);
        uint16_t* back = BackBufferPixels();
        const int w = 64, h = 48;
        // Each pixel encodes its ring index in red and green/blue.
        auto colour = [&](int i) -> uint16_t {
            int r = i % 32, g = (i / 32) % 32, b = (i / 1024) % 32;
            return use565 ? static_cast<uint16_t>(r << 11 | g << 6 | b) : static_cast<uint16_t>(r << 10 | g << 5 | b);
        };
        for (int i = 0; i < w * h; ++i)
            back[i] = colour(i);
        g_ringStart = 7 * w + 13;
        CApp::gameAreaX = 3;
        CApp::gameAreaY = 1;
        PresentFrame();
        std::vector<uint32_t> shown;
        int sw = 0, sh = 0;
        ASSERT_TRUE(ReadPresentedPixels(shown, &sw, &sh));
        ASSERT_EQ(sw, w);
        ASSERT_EQ(sh, h);
        const int d = RingOffset(g_ringStart, 3, 1, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = shown[static_cast<size_t>(y * w + x)];
                int i = (d + y * w + x) % (w * h);
                int r = static_cast<int>(p >> 16 & 0xFF) >> 3, g = static_cast<int>(p >> 8 & 0xFF) >> (use565 ? 2 : 3),
                    b = static_cast<int>(p & 0xFF) >> 3;
                if (use565)
                    g >>= 1;
                ASSERT_EQ(r, i % 32) << x << "," << y;
                ASSERT_EQ(g, (i / 32) % 32) << x << "," << y;
                ASSERT_EQ(b, (i / 1024) % 32) << x << "," << y;
            }
        CApp::gameAreaX = CApp::gameAreaY = 0;
    }
}

TEST_F(DisplayWindowTest, AnUnchangedFrameIsPresentedAgainOnlyWhenTheWindowAsks)
{
    os::FakeClock clock(5000);
    CGumpManager::RecreateMemoryDC();
    ASSERT_NE(BackBufferPixels(), nullptr);
    uint16_t* back = BackBufferPixels();
    std::fill(back, back + BackBufferPixelCount(), 0x0421);
    PresentFrame();
    const uint32_t first = PresentedFrameCount();
    EXPECT_TRUE(LastFrameStillShown());
    clock.advance(50);
    PresentFrame();
    EXPECT_EQ(PresentedFrameCount(), first); // the window still shows it
    back[100] = 0x7C00;
    PresentFrame();
    EXPECT_EQ(PresentedFrameCount(), first + 1); // one pixel changed
    g_ringStart = 64;
    PresentFrame();
    EXPECT_EQ(PresentedFrameCount(), first + 2); // the ring moved
    for (uint32_t ms : {999u, 1u, 60000u}) {
        clock.advance(ms);
        PresentFrame();
        EXPECT_EQ(PresentedFrameCount(), first + 2) << "after " << ms << " ms more"; // no time makes it present again
        EXPECT_TRUE(LastFrameStillShown());
    }

    PresentNextFrameAgain(); // the window was exposed
    EXPECT_FALSE(LastFrameStillShown());
    const uint64_t uploaded = UploadedPixelCount();
    PresentFrame();
    EXPECT_EQ(PresentedFrameCount(), first + 3);
    EXPECT_EQ(UploadedPixelCount() - uploaded, 64u * 48u); // in full
    PresentFrame();
    EXPECT_EQ(PresentedFrameCount(), first + 3);

    SDL_SetWindowSize(os::MainNativeWindow(), 72, 50); // the window's size changed
    EXPECT_FALSE(LastFrameStillShown());
    PresentFrame();
    EXPECT_EQ(PresentedFrameCount(), first + 4);
    EXPECT_TRUE(LastFrameStillShown());
    PresentFrame();
    EXPECT_EQ(PresentedFrameCount(), first + 4);
    g_ringStart = 0;
}

// SDL frees the window's surface when the window's size changes and makes a
// new one, which holds nothing: the next frame is written in full into it.
// A window of another size than the frame shows it scaled; back at the
// frame's size, the frame again pixel for pixel.
TEST_F(DisplayWindowTest, AfterTheWindowsSurfaceIsMadeAgainTheNextFrameShowsInFull)
{
    os::FakeClock clock(5000);
    CGumpManager::RecreateMemoryDC();
    ASSERT_NE(BackBufferPixels(), nullptr);
    uint16_t* back = BackBufferPixels();
    const size_t n = BackBufferPixelCount();
    for (size_t i = 0; i < n; ++i)
        back[i] = static_cast<uint16_t>(((i * 2654435761u >> 8) & 0x7FFF) | 0x0421);
    PresentFrame();
    const std::vector<uint16_t> frame(back, back + n);
    auto rgb = [](uint16_t q) {
        return static_cast<uint32_t>((q >> 10 & 31) << 19 | (q >> 5 & 31) << 11 | (q & 31) << 3);
    };
    auto expectShown = [&](int ww, int wh) {
        std::vector<uint32_t> shown;
        int sw = 0, sh = 0;
        ASSERT_TRUE(ReadPresentedPixels(shown, &sw, &sh));
        ASSERT_EQ(sw, ww);
        ASSERT_EQ(sh, wh);
        if (ww != 64 || wh != 48) {
            // Scaled with its shape kept: the frame (no pixel of it black)
            // fills all but the bars beside it.
            const double scale = std::min(ww / 64.0, wh / 48.0);
            const size_t lit = static_cast<size_t>(std::count_if(
                shown.begin(), shown.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }));
            EXPECT_GE(static_cast<double>(lit), 0.95 * 64 * scale * 48 * scale) << ww << "x" << wh;
            return;
        }
        for (int y = 0; y < wh; ++y)
            for (int x = 0; x < ww; ++x) {
                const uint32_t p = shown[static_cast<size_t>(y * ww + x)] & 0xFFFFFF;
                ASSERT_EQ(p & 0xF8F8F8, rgb(frame[static_cast<size_t>(y * 64 + x)])) << x << "," << y;
            }
    };
    struct Size {
        int w, h;
    };
    for (const Size s : {Size{100, 70}, Size{64, 48}, Size{30, 20}, Size{64, 48}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        SDL_SetWindowSize(os::MainNativeWindow(), s.w, s.h);
        clock.advance(50);
        const uint32_t presented = PresentedFrameCount();
        PresentFrame(); // the same frame
        EXPECT_EQ(PresentedFrameCount(), presented + 1);
        expectShown(s.w, s.h);
        PresentFrame();
        EXPECT_EQ(PresentedFrameCount(), presented + 1);
        // A pixel changed and changed back: the window shows the frame.
        back[40 * 64 + 60] ^= 0x7FFF;
        PresentFrame();
        back[40 * 64 + 60] ^= 0x7FFF;
        PresentFrame();
        EXPECT_TRUE(LastFrameStillShown());
        expectShown(s.w, s.h);
    }
}

// A frame uploads only the rectangle in which it differs from the one
// shown, and the window still shows the whole frame: after small changes,
// changes across the ring's wrap, a moved ring, and an exposed window.
TEST_F(DisplayWindowTest, AFrameUploadsOnlyWhatChangedAndTheWindowShowsAllOfIt)
{
    os::FakeClock clock(5000);
    for (bool use565 : {false, true}) {
        SCOPED_TRACE(use565 ? "5-6-5" : "5-5-5");
        GraphicManager::use565 = use565;
        CGumpManager::RecreateMemoryDC();
        ASSERT_NE(BackBufferPixels(), nullptr);
        const int w = 64, h = 48;
        std::vector<uint16_t> ring(BackBufferPixels(), BackBufferPixels() + BackBufferPixelCount());
        for (size_t i = 0; i < ring.size(); ++i)
            ring[i] = static_cast<uint16_t>((i * 2654435761u >> 8) & (use565 ? 0xFFFF : 0x7FFF));
        auto show = [&](int32_t ringStart) {
            std::copy(ring.begin(), ring.end(), BackBufferPixels());
            g_ringStart = ringStart;
            const uint64_t before = UploadedPixelCount();
            PresentFrame();
            return UploadedPixelCount() - before;
        };
        auto expectShown = [&](int32_t d) {
            std::vector<uint32_t> shown;
            int sw = 0, sh = 0;
            ASSERT_TRUE(ReadPresentedPixels(shown, &sw, &sh));
            ASSERT_EQ(sw, w);
            ASSERT_EQ(sh, h);
            const std::vector<uint16_t> want = Unrolled(ring, d);
            for (size_t i = 0; i < want.size(); ++i) {
                const uint32_t p = shown[i], q = want[i];
                const uint32_t r = use565 ? q >> 11 & 31 : q >> 10 & 31, b = q & 31;
                const uint32_t g = use565 ? q >> 5 & 63 : q >> 5 & 31;
                ASSERT_EQ(p >> 19 & 31, r) << i;
                ASSERT_EQ(p >> (use565 ? 10 : 11) & (use565 ? 63 : 31), g) << i;
                ASSERT_EQ(p >> 3 & 31, b) << i;
            }
        };
        const int32_t d = 5 * w + 17;
        show(d);
        expectShown(d);

        clock.advance(50);
        ring[static_cast<size_t>(d + 2 * w + 4)] ^= 0x0421; // screen (4, 2)
        ring[static_cast<size_t>(d + 4 * w + 6)] ^= 0x0421; // screen (6, 4)
        EXPECT_EQ(show(d), 3u * 3u);
        expectShown(d);

        // Screen row 42 holds the ring's last pixels and then its first.
        clock.advance(50);
        ring.back() ^= 0x1084;
        ring.front() ^= 0x1084;
        EXPECT_EQ(show(d), 2u);
        expectShown(d);

        clock.advance(50);
        EXPECT_EQ(show(d + w), static_cast<uint64_t>(w * h)); // every row moved up one
        expectShown(d + w);

        clock.advance(50);
        const uint32_t presented = PresentedFrameCount();
        EXPECT_EQ(show(d + w), 0u); // unchanged: not presented
        EXPECT_EQ(PresentedFrameCount(), presented);

        PresentNextFrameAgain();
        EXPECT_EQ(show(d + w), static_cast<uint64_t>(w * h));
        expectShown(d + w);
    }
    g_ringStart = 0;
}

void PointerAt10x5(int* x, int* y)
{
    *x = 10;
    *y = 5;
}

TEST_F(DisplayWindowTest, SoftwareCursorIsDrawnAndTakenBack)
{
    kstest::FakeArtCache cache;
    kstest::IndexedFiles files;
    kstest::AddCursorArts(files); // 8 x 8, hot spot (2, 3)
    cache.setPair(kGumpIndexFile, kGumpDataFile, files);
    MouseManager::LoadCursors();
    MouseLinks links;
    links.pointerPos = PointerAt10x5;
    MouseManager::SetLinks(links);
    MouseManager::SetCursorKind(17); // outside the world: the peace-mode arrow, art 24691

    CGumpManager::RecreateMemoryDC();
    uint16_t* back = BackBufferPixels();
    std::fill(back, back + BackBufferPixelCount(), 0x1234);
    g_ringStart = 100;
    MouseManager::EnableSoftwareCursor(true);
    PresentFrame();
    std::vector<uint32_t> shown;
    int sw, sh;
    ASSERT_TRUE(ReadPresentedPixels(shown, &sw, &sh));
    // Shown pixels back to 5-5-5 (each channel's top five bits).
    auto to555 = [](uint32_t p) { return static_cast<uint16_t>((p >> 19 & 31) << 10 | (p >> 11 & 31) << 5 | (p >> 3 & 31)); };
    // The picture's corner is the pointer minus the hot spot: (8, 2).
    EXPECT_EQ(to555(shown[static_cast<size_t>(2 * sw + 9)]), kstest::CursorInk(24691));
    EXPECT_EQ(to555(shown[static_cast<size_t>(9 * sw + 15)]), 0x1234); // its transparent corner
    EXPECT_EQ(to555(shown[static_cast<size_t>(2 * sw + 7)]), 0x1234);  // left of it
    for (size_t i = 0; i < BackBufferPixelCount(); ++i)
        ASSERT_EQ(back[i], 0x1234) << i; // the back buffer is as before
    MouseManager::EnableSoftwareCursor(false);
    MouseManager::SetLinks(MouseLinks{});
}

TEST_F(DisplayWindowTest, BadScreenSizeGivesNoBackBuffer)
{
    CApp::screenWidth = 0;
    CGumpManager::RecreateMemoryDC();
    EXPECT_EQ(BackBufferPixels(), nullptr);
    PresentFrame(); // nothing to show, nothing breaks
}

// Full screen holds the game area in the world, whatever the full-screen
// resolution names, and 640 x 480 outside it; the window comes back.
TEST_F(DisplayWindowTest, FullScreenHoldsTheGameAreaAndComesBack)
{
    CGumpManager::RecreateMemoryDC();
    const auto kept = windowLinks.gameplaySize;
    windowLinks.gameplaySize = [](int* w, int* h) {
        *w = 800;
        *h = 600;
    };
    CApp::inGame = 1;
    for (const char* res : {"640x480", "1024x768", "huge"}) {
        SCOPED_TRACE(res);
        configSettings().fullScreenRes = res;
        {
            os::CriticalSectionGuard g(MouseManager::displayLock);
            ASSERT_TRUE(InitFullScreenDisplay());
        }
        EXPECT_EQ(CWinApp::fullScreen, 1);
        EXPECT_EQ(CApp::screenWidth, 800);
        EXPECT_EQ(CApp::screenHeight, 600);
        EXPECT_EQ(BackBufferPixelCount(), 800u * 600u);
        PresentFrame();
        ReleaseFullScreenDisplay();
        EXPECT_EQ(CWinApp::fullScreen, 0);
    }
    CApp::inGame = 0;
    ASSERT_TRUE(InitFullScreenDisplay());
    EXPECT_EQ(CApp::screenWidth, 640); // outside the world always 640 by 480
    ReleaseFullScreenDisplay();
    configSettings().fullScreenRes = "640x480";
    windowLinks.gameplaySize = kept;
}

TEST(CursorTimer, BusyFlagKeepsTheTickOut)
{
    MouseManager::startup();
    ASSERT_TRUE(StartCursorTimer(60000)); // ticks only when called here
    const uint32_t id = CurrentCursorTimerId();
    ASSERT_NE(id, 0u);
    MouseManager::SetCursorKind(17);
    ASSERT_TRUE(MouseManager::GetCursorChanged());

    AcquireTimerBusyFlag(); // music sets up its buffers
    CursorTimerProc(id, 1);
    EXPECT_TRUE(MouseManager::GetCursorChanged()); // nothing drawn
    ReleaseTimerBusyFlag();

    CursorTimerProc(id + 1, 1); // not the current timer
    CursorTimerProc(id, 0);     // wrong user value
    EXPECT_TRUE(MouseManager::GetCursorChanged());
    CursorTimerProc(id, 1);
    EXPECT_FALSE(MouseManager::GetCursorChanged());

    KillCursorTimer();
    EXPECT_FALSE(CursorTimerRunning());
    EXPECT_EQ(CurrentCursorTimerId(), 0u);
    MouseManager::shutdown();
}

// Waits up to five seconds for what the timer's thread does.
bool Within5s(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// With the pointer still and nothing changing the timer stops ticking; a
// moved pointer or a changed cursor has it tick again.
TEST(CursorTimer, WaitsWhileNothingMovesAndTicksAgainOnAChange)
{
    MouseManager::startup();
    ASSERT_TRUE(StartCursorTimer(1));
    ASSERT_TRUE(Within5s([] { return CursorTimerQuiet(); }));
    const uint32_t quiet = CursorTimerTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(CursorTimerTickCount(), quiet);
    EXPECT_TRUE(CursorTimerQuiet());

    MouseManager::SetCursorKind(17); // a changed cursor: drawn by the next tick
    EXPECT_TRUE(Within5s([] { return !MouseManager::GetCursorChanged(); }));
    EXPECT_GT(CursorTimerTickCount(), quiet);
    ASSERT_TRUE(Within5s([] { return CursorTimerQuiet(); }));

    const uint32_t before = CursorTimerTickCount();
    WakeCursorTimer(); // a message came: the pointer may have moved
    EXPECT_TRUE(Within5s([before] { return CursorTimerTickCount() > before; }));
    EXPECT_TRUE(Within5s([] { return CursorTimerQuiet(); }));

    KillCursorTimer();
    EXPECT_FALSE(CursorTimerRunning());
    EXPECT_FALSE(CursorTimerQuiet());
    MouseManager::shutdown();
}

// A process that ends without stopping the timer, as Xlib ends one whose X
// server went away, exits with its code rather than aborting on the thread.
TEST(CursorTimerDeathTest, AnExitWhileTheTimerRunsIsAnOrdinaryExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MouseManager::startup();
            if (StartCursorTimer(60000))
                std::exit(1);
            std::exit(2);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(CursorTimer, StartAndStopUnderTheDisplayLockNeverDeadlocks)
{
    MouseManager::startup();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int round = 0; round < 200; ++round) {
            ASSERT_TRUE(StartCursorTimer(round % 3)); // 0 to 2 ms: the timer is busy with the lock
            MouseManager::SetCursorKind(17);
            if (round % 2) {
                // Hold the display lock while the timer wants it, as a frame does.
                os::CriticalSectionGuard g(MouseManager::displayLock);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                KillCursorTimer(); // stops the timer; joins after the lock is left
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                KillCursorTimer();
            }
            ASSERT_FALSE(CursorTimerRunning());
        }
        done = true;
    });
    // A hang shows up as the test's time-out; join here either way.
    worker.join();
    EXPECT_TRUE(done);
    MouseManager::shutdown();
}

} // namespace
