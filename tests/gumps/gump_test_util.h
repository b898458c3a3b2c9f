#pragma once
// Fixture of the gump tests: a 64 x 48 in-memory back buffer, the gump and
// mouse managers started, and a test gump that records what reaches it.
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/tooltip.h"
#include "core/config.h"
#include "core/display.h"
#include "render/graphic.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace gtest_gumps {

// A colour-keyed gump whose bitmap is filled with one colour.
struct TestGump : CGump {
    TestGump(int x, int y, int w, int h, uint16_t colour, CGump* parent = nullptr)
        : CGump(x, y, parent, nullptr, 1, w, h)
    {
        if (WindowBitmap* b = AllocFrame(0, w, h))
            for (int i = 0; i < w * h; ++i)
                WindowBitmapPixels(b)[i] = colour;
        AddGump(parent);
    }
    void Update() override
    {
        ++updates;
        if (onUpdate)
            onUpdate(this);
    }
    void OnLButtonDown(int, int) override
    {
        if (onPress)
            onPress(this);
    }
    void OnResize(int w, int h, int mode) override { resized = {w, h, mode}; }
    std::function<void(TestGump*)> onUpdate, onPress;
    int updates = 0;
    std::vector<int> resized;
};

class GumpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CApp::screenWidth = 64;
        CApp::screenHeight = 48;
        CApp::gameAreaX = CApp::gameAreaY = 0;
        GraphicManager::use565 = false;
        Display::SetRingStartSource(RingStart);
        ringStart = 0;
        configSettings() = ConfigSettings{};
        MouseManager::startup();
        CGumpManager::startup();
        CGumpManager::RecreateMemoryDC();
        CGumpManager::noBackBuffer = 1; // nothing is presented without a window
        ASSERT_NE(BackBufferPixels(), nullptr);
        ASSERT_EQ(BackBufferPixelCount(), 64u * 48u);
    }
    void TearDown() override
    {
        CGumpManager::shutdown();
        MouseManager::shutdown();
        Display::SetRingStartSource(nullptr);
        SetTooltipTextSource(nullptr);
        SetTooltipTextRenderer({});
        CApp::screenWidth = 640;
        CApp::screenHeight = 480;
    }
    static int32_t RingStart() { return ringStart; }
    // The pixel shown at screen (x, y).
    static uint16_t Screen(int x, int y) { return CGumpManager::BackBufferSurface().pixels[CGumpManager::BackBufferSurface().indexOf(x, y)]; }
    // Fills the world image with a pattern that differs per screen pixel.
    static void PaintWorld()
    {
        Surface s = CGumpManager::BackBufferSurface();
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                s.pixels[s.indexOf(x, y)] = World(x, y);
    }
    static uint16_t World(int x, int y) { return static_cast<uint16_t>(1 + x + 64 * y); }
    static inline int32_t ringStart = 0;
};

} // namespace gtest_gumps
