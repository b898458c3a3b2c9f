#pragma once
// Speech bubbles. Stand-in until bubbles are drawn: a bubble writes its
// journal line when it is made and shows nothing.
#include <cstdint>
#include <string>

class CObj;
class CGump;

class CBarkGump {
public:
    CBarkGump(CObj* speaker, const char* text, uint16_t hue, int font, CGump* attached, int keep);
    virtual ~CBarkGump() = default;
    int GetKeepFlag() const { return m_keep; }
    const std::string& Text() const { return m_text; }
    uint16_t Hue() const { return m_hue; }
    int Font() const { return m_font; }
    CObj* Speaker() const { return m_speaker; }
    // The window the bubble is drawn over (a label over a paperdoll or a
    // container window), or null.
    CGump* AttachedGump() const { return m_attached; }

    // Moves the bubble with its stepping speaker; bubbles are not drawn yet.
    void FollowOwner() {}
    // Re-stacks the bubbles of a speaker; bubbles are not drawn yet.
    static void FitStack(CObj* /*speaker*/) {}

protected:
    // For derived bubbles that write their own journal line.
    CBarkGump(CObj* speaker, uint16_t hue, int font, int keep)
        : m_speaker(speaker), m_hue(hue), m_font(font), m_keep(keep) {}

    CObj* m_speaker;
    CGump* m_attached = nullptr;
    std::string m_text;
    uint16_t m_hue;
    int m_font;
    int m_keep;
};

// A UTF-16 bubble; an object holds it among its bubbles. Text() is its
// ASCII form ('?' for other characters).
class CUnicodeBarkGump : public CBarkGump {
public:
    CUnicodeBarkGump(CObj* speaker, const char16_t* text, uint16_t hue, int font, const char* language,
                     CGump* attached);
    const std::u16string& UnicodeText() const { return m_utext; }
    const char* Language() const { return m_language; }

protected:
    std::u16string m_utext;
    char m_language[4] = {};
};
