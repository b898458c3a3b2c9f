/*
 * Provides a top-level window that logs the callbacks it gets from its children, so a control test
 * can use it as the parent and compare what arrived. Named events share one list in order of
 * arrival, while scrolls, scroll ends and pressed buttons have lists of their own.
 */
#pragma once
// A window for the control tests that records what its children tell it.
#include "gumps/gump.h"
#include "support/control_fixture.h"

#include <string>
#include <vector>

namespace gtest_controls {

struct Window : CGump {
    // The window is painted only if AllocFrame gives it a bitmap. It adds itself at the end, so a
    // test must not add it again.
    Window(int x, int y, int w, int h) : CGump(x, y, nullptr, nullptr, 1, w, h)
    {
        if (WindowBitmap* b = AllocFrame(0, w, h))
            for (int i = 0; i < w * h; ++i)
                WindowBitmapPixels(b)[i] = 0x0421;
        AddGump(nullptr);
    }
    // A change is logged twice, by name and by sender.
    void OnChildChanged(CGump* c) override { events.push_back("changed"), changed.push_back(c); }
    void OnChildClicked(CGump*) override { events.push_back("clicked"); }
    void OnChildDoubleClicked(CGump*) override { events.push_back("double"); }
    void OnChoiceFieldClicked(int value) override { events.push_back("choice " + std::to_string(value)); }
    void OnTab() override { events.push_back("tab"); }
    void OnEnter() override { events.push_back("enter"); }
    void OnEscape() override { events.push_back("escape"); }
    void OnScroll(int p, int e, CGump*) override { scrolls.push_back({p, e}); }
    void OnScrollEnd(int p, int e, CGump*) override { scrollEnds.push_back({p, e}); }
    void OnChoiceListClosed() override { events.push_back("list closed"); }
    void HandleButtonPress(CGump* b) override { pressedButtons.push_back(b); }
    int Count(const std::string& e) const
    {
        int n = 0;
        for (const std::string& s : events)
            n += s == e;
        return n;
    }
    std::vector<std::string> events;
    std::vector<CGump*> changed, pressedButtons;
    std::vector<std::pair<int, int>> scrolls, scrollEnds;
};

} // namespace gtest_controls
