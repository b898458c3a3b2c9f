#pragma once
// The scroll-bar thumb: a picture dragged along its track between two
// limits. While dragged it tells its parent OnScroll (position, extent,
// thumb) and on release OnScrollEnd, position counted from the low limit.
#include "gumps/gump.h"

class CThumbGump : public CGump {
public:
    // travelEnd: the parent coordinate where the thumb's far edge stops.
    CThumbGump(int x, int y, int vertical, int travelEnd, CGump* ignoredParent, int art);

    // Places the thumb for item index of count: low + index * (travel + 1) /
    // count, kept between the limits. A count of 0 or less counts as 1.
    void SetPosition(int index, int count);
    // The thumb's offset from its low limit, and the travel (high - low).
    int Position() const;
    int Extent() const;

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonDown(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    void HandleMouseMoveCaptured(int x, int y) override;
    int IsThumbGump() override { return 1; }

    int vertical = 0;
    int hover = 0;
    int lowX = 0, highX = 0;
    int lowY = 0, highY = 0;
    uint16_t hoverArt = 0;
    int dragging = 0;
};
