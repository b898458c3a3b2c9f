#pragma once
// The option items of the options window: one editable setting each, drawn
// as a row of its tab into the window bitmap. An item keeps a working value
// read from the option tables and writes it back only on Apply.
#include <cstdint>
#include <string>
#include <vector>

class OptionsGump;
struct Rect;
struct WindowBitmap;

// The colour of every label and text of the options window.
inline constexpr uint16_t optionsTextColor = 0x0842;

// The options window's text style (Unicode font 0, spaces 6 pixels wide,
// normal spacing) for as long as it lives; the previous one comes back.
class OptionsTextStyle {
public:
    OptionsTextStyle();
    ~OptionsTextStyle();
    OptionsTextStyle(const OptionsTextStyle&) = delete;
    OptionsTextStyle& operator=(const OptionsTextStyle&) = delete;

private:
    static constexpr int32_t kSpaceWidth = 6;
    bool loaded;
    int font;
    int32_t spaceWidth;
    uint8_t compact;
};

class OptionItem {
public:
    OptionItem(int tab, std::u16string label, std::u16string key, OptionsGump* owner);
    virtual ~OptionItem() = default;
    OptionItem(const OptionItem&) = delete;
    OptionItem& operator=(const OptionItem&) = delete;

    virtual int GetHeight() = 0;
    virtual void Draw(WindowBitmap* bmp, int top, const Rect& clip) = 0;
    virtual void Apply() = 0;
    // A press or drag at window point (x, y) on the row whose top is top;
    // true asks for the later mouse moves.
    virtual bool OnClick(int x, int y, int top) = 0;
    virtual void ResetToDefault() {}

    int tab = 0;
    std::u16string label;
    std::u16string key;
    OptionsGump* owner = nullptr;

protected:
    // The label's height wrapped to wrap pixels in the window's text style.
    int LabelHeight(int wrap) const;
    void DrawLabel(WindowBitmap* bmp, int x, int top, int wrap, const Rect& clip) const;
    void Changed();
};

class CheckboxOptionItem : public OptionItem {
public:
    CheckboxOptionItem(int tab, std::u16string label, std::u16string key, OptionsGump* owner);
    int GetHeight() override;
    void Draw(WindowBitmap* bmp, int top, const Rect& clip) override;
    void Apply() override;
    bool OnClick(int x, int y, int top) override;
    void ResetToDefault() override;
    uint8_t value = 0;
};

class ColorOptionItem : public OptionItem {
public:
    ColorOptionItem(int tab, std::u16string label, std::u16string key, OptionsGump* owner, bool hue);
    int GetHeight() override;
    void Draw(WindowBitmap* bmp, int top, const Rect& clip) override;
    void Apply() override;
    bool OnClick(int x, int y, int top) override;
    void ResetToDefault() override;
    // The swatch in the display's pixel format, lowest bit set.
    uint16_t SwatchColour() const;
    // The hue picker's answer (-1 cancelled).
    void TakePickedHue(int pickedHue);
    int32_t value = 0;
    bool hue = false;
};

class SliderOptionItem : public OptionItem {
public:
    SliderOptionItem(int tab, std::u16string label, std::u16string key, OptionsGump* owner, int minimum,
                     int maximum);
    int GetHeight() override;
    void Draw(WindowBitmap* bmp, int top, const Rect& clip) override;
    void Apply() override;
    bool OnClick(int x, int y, int top) override;
    void ResetToDefault() override;
    static int BarWidth();
    int32_t value = 0, minimum = 0, maximum = 0;
};

class UnifontOptionItem : public OptionItem {
public:
    UnifontOptionItem(int tab, std::u16string label, std::u16string key, OptionsGump* owner);
    int GetHeight() override;
    void Draw(WindowBitmap* bmp, int top, const Rect& clip) override;
    void Apply() override;
    bool OnClick(int x, int y, int top) override;
    void ResetToDefault() override;
    int32_t value = 0;
};

class RadioOptionItem : public OptionItem {
public:
    static constexpr int kMaxChoices = 12;
    // line: the whole keyword line, whose bracketed list gives the choices.
    RadioOptionItem(int tab, std::u16string label, std::u16string key, OptionsGump* owner,
                    const std::u16string& line);
    int GetHeight() override;
    void Draw(WindowBitmap* bmp, int top, const Rect& clip) override;
    void Apply() override;
    bool OnClick(int x, int y, int top) override;
    void ResetToDefault() override;
    int CurrentChoice() const;
    std::u16string current;
    std::vector<std::u16string> choices;
};

class DummyOptionItem : public OptionItem {
public:
    using OptionItem::OptionItem;
    int GetHeight() override { return 0; }
    void Draw(WindowBitmap*, int, const Rect&) override {}
    void Apply() override {}
    bool OnClick(int, int, int) override { return false; }
};

// Texts compared ignoring ASCII case.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);
