#include "frontend/creationparts.h"

#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/msgbox.h"
#include "platform/language.h"
#include "platform/unistring.h"
#include "world/login.h"
#include "render/font.h"
#include "LanguageSection/LanguageSection.h"

#include <algorithm>

CButtonGump* AddCreationButton(CGump* parent, int x, int y, int up, int down, int hover, int tooltip,
                               CButtonGump::Callback fn)
{
    auto* b = new CButtonGump(x, y, 0, CButtonGump::kPush, 0, fn, up, down, 0);
    b->artHover = hover;
    b->tooltipNumber = tooltip;
    b->AddGump(parent);
    return b;
}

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

std::string CreationSectionText(const char* section, int n)
{
    const LanguageSection* s = Section(section);
    if (!s || n < 0 || n >= s->getStringCount())
        return {};
    const CUnicodeString* t = s->getStr(n, true);
    if (!t || !t->GetText())
        return {};
    std::string out;
    for (int32_t i = 0; i < t->GetLength() && t->GetText()[i]; ++i) {
        const char16_t c = t->GetText()[i];
        out.push_back(c < 256 ? static_cast<char>(c) : '?');
    }
    return out;
}

int CreationSectionCount(const char* section)
{
    const LanguageSection* s = Section(section);
    return s ? std::max(s->getStringCount(), 0) : 0;
}

CDescriptionBox::CDescriptionBox(int x_, int y_, int w, int h, const std::string& text_)
    : CGump(x_, y_, nullptr, nullptr, 1, w, h), text(text_)
{
    name = "description box";
    stride = w;
    if (WindowBitmap* bmp = AllocFrame(0, std::max(w, 1), std::max(h, 1), "description frame0")) {
        DrawNinePieceFrameRect({0, 0, w, h, 3000, bmp, 0});
        // Each line break starts a new paragraph; an empty one keeps a line free.
        int lineHeight = 0, baseline = 0;
        FontManager::CalcInfo(1, "Aq", nullptr, &lineHeight, &baseline);
        lineHeight = std::max(lineHeight, 1);
        int top = 10;
        for (size_t start = 0; start <= text.size() && top < h - 8;) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string paragraph = text.substr(start, end - start);
            const int used = paragraph.empty() ? 0
                                               : FontManager::DrawstringBuf(12, top, 1, 1, paragraph.c_str(),
                                                                            std::max(w - 24, 1),
                                                                            WindowBitmapSurface(bmp),
                                                                            Rect{8, 8, w - 8, h - 8}, 0, 0, false);
            top += std::max(used, lineHeight);
            start = end + 1;
        }
    }
}

bool CDescriptionBox::HitTest(int px, int py) { return visible && px >= 0 && py >= 0 && px < width && py < height; }

void CDescriptionBox::OnLButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}
