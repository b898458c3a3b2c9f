#pragma once
// Sliders of the profession screen: CSliderGump (a track of 96 pixels with
// its thumb CSliderThumbGump) holds a value between a minimum and a maximum;
// CSliderGroup keeps the sum of its sliders at a total by moving the other
// members whenever one moves. All of them report through CSliderListener.
#include "gumps/gump.h"

#include <vector>

class CSliderListener {
public:
    virtual ~CSliderListener() = default;
    virtual void OnNotify(int code) = 0;
};

class CSliderGump;

class CSliderThumbGump : public CGump {
public:
    static constexpr int kArt = 216;
    explicit CSliderThumbGump(CSliderGump* slider);

    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    int ClosesWithAll() override { return 0; }

    CSliderGump* slider = nullptr;
    int dragging = 0;
    int grabX = 0;

private:
    void Render();
};

class CSliderGump : public CGump, public CSliderListener {
public:
    static constexpr int kTravel = 96;

    // The track at (x, y) with its thumb at the start; id is the code it
    // reports to group after every change.
    CSliderGump(int x, int y, int id, CSliderListener* group);

    // Thumb moved to x: value = minimum + x * (maximum - minimum) / 96,
    // clamped; then the group hears the id.
    void OnNotify(int thumbX) override;
    // Sets the value from outside (clamped) and places the thumb for it;
    // nobody is told.
    void SetValue(int value);
    // Thumb position of a value: (value - minimum) * 96 / (maximum - minimum).
    int ThumbXFor(int value) const;
    void SetRange(int minimum, int maximum);

    bool HitTest(int x, int y) override;
    int ClosesWithAll() override { return 0; }

    CSliderThumbGump* thumb = nullptr;
    int id = 0;
    CSliderListener* group = nullptr;
    int minimum = 0;
    int maximum = 100;
    int value = 0;
};

class CSliderGroup : public CSliderListener {
public:
    CSliderGroup(int total, int minimumTotal, int notifyCode, CSliderListener* listener);

    void Add(CSliderGump* slider) { sliders.push_back(slider); }
    // Balances the group around the slider with this id, then tells the
    // listener the notify code.
    void OnNotify(int id) override;
    int Sum() const;

    int total = 0;
    int minimumTotal = 0;
    int notifyCode = 0;
    CSliderListener* listener = nullptr;
    int lastId = 0;
    std::vector<CSliderGump*> sliders;
};
