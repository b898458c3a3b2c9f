#include "gumps/bark.h"

#include "world/journal.h"

#include <cstring>

CBarkGump::CBarkGump(CObj* speaker, const char* text, uint16_t hue, int font, CGump* attached, int keep)
    : m_speaker(speaker), m_attached(attached), m_text(text ? text : ""), m_hue(hue), m_font(font), m_keep(keep)
{
    TextManager::AddBubbleText(m_text.c_str(), hue);
}

CUnicodeBarkGump::CUnicodeBarkGump(CObj* speaker, const char16_t* text, uint16_t hue, int font, const char* language,
                                   CGump* attached)
    : CBarkGump(speaker, hue, font, 0), m_utext(text ? text : u"")
{
    m_attached = attached;
    if (language)
        std::strncpy(m_language, language, 3);
    for (char16_t c : m_utext)
        m_text.push_back(c < 128 ? static_cast<char>(c) : '?');
    TextManager::AddBubbleUnicodeText(m_utext.c_str(), hue);
}
