/*
 * Keeps one static place per window kind, made with its defaults on first use and handed out by
 * reference, so a change made through one caller is what the next one reads.
 */
#include "services/pageplaces.h"

#include "core/app.h"

#include <algorithm>

namespace Desktop {

PageGeometry& WebPageGeometry()
{
    static PageGeometry place;
    return place;
}

PageGeometry& MessageListGeometry()
{
    static PageGeometry place;
    return place;
}

PageGeometry& GMChatGeometry()
{
    static PageGeometry place;
    return place;
}

PageGeometry PageSizedForScreen(const PageGeometry& saved, int minWidth, int minHeight)
{
    PageGeometry g = saved;
    // std::clamp needs its lower limit not above its upper one, so the upper limit is raised to
    // the minimum on a smaller screen: 80 pixels against a minimum of 93 gives 93.
    g.width = std::clamp(saved.width, minWidth, std::max(CApp::screenWidth, minWidth));
    g.height = std::clamp(saved.height, minHeight, std::max(CApp::screenHeight, minHeight));
    return g;
}

ChatGeometry& ChatWindowPlace()
{
    static ChatGeometry place;
    return place;
}

const ChatGeometry& SavedChatWindow() { return ChatWindowPlace(); }

} // namespace Desktop
