/*
 * Gives the creation screens their messages, section texts and description box. The text functions
 * look the section up on each call and answer with an empty result when it is missing.
 */
#include "frontend/creationparts.h"

#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/msgbox.h"
#include "core/language.h"
#include "unicode/unistring.h"
#include "frontend/waitingbox.h"
#include "render/font.h"
#include "LanguageSection/LanguageSection.h"

#include <algorithm>

// The waiting box is closed first because the message then takes over CGumpManager::waitingGump.
void ShowCreationMessage(const char* text, CGump* owner)
{
    CloseWaitingBox();
    if (owner)
        owner->visible = 0;
    CGumpManager::waitingGump = CGumpManager::ShowMessageGump(text, owner, 1, 0, 0);
}

namespace {

const LanguageSection* Section(const char* section)
{
    return LanguageManager::loadSection(section, static_cast<const char*>(nullptr), section);
}

} // namespace

std::u16string CreationSectionText16(const char* section, int n)
{
    const LanguageSection* s = Section(section);
    if (!s || n < 0 || n >= s->getStringCount())
        return {};
    const CUnicodeString* t = s->getStr(n, true);
    if (!t || !t->GetText())
        return {};
    // Copying stops at the first zero character, even if the stored length is greater.
    std::u16string out;
    for (int32_t i = 0; i < t->GetLength() && t->GetText()[i]; ++i)
        out.push_back(t->GetText()[i]);
    return out;
}

std::string CreationSectionText(const char* section, int n)
{
    std::string out;
    // A character such as 0xE9 is kept as one byte, while 0x2019 becomes '?'.
    for (const char16_t c : CreationSectionText16(section, n))
        out.push_back(c < 256 ? static_cast<char>(c) : '?');
    return out;
}

int CreationSectionCount(const char* section)
{
    const LanguageSection* s = Section(section);
    return s ? std::max(s->getStringCount(), 0) : 0;
}

// The old box is deleted only while live. Callers must store the returned pointer, since the old
// one is then invalid.
HTMLBox* ReplaceCreationDescription(CGump* screen, CGump* old, int style, const HTMLBoxPlace& place,
                                    const std::u16string& text)
{
    if (old && CGumpManager::IsLive(old))
        delete old;
    auto* box = new HTMLBox(screen, 0, style, 0, 1);
    box->SetText(text.c_str(), 1);
    box->Resize(place);
    return box;
}
