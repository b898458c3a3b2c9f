/*
 * Forwards calls from the gump framework through a table of function pointers. Each wrapper takes
 * its pointer from the one shared table at the moment of the call, so a link set later works from
 * the next call on, and falls back to null, false, 0 or no action when there is none.
 */
#include "gumps/windowlinks.h"

#include "core/unavailable.h"

GumpWindowLinks& gumpWindowLinks()
{
    // Built on first use, so start-up code can fill it without depending on the order of static
    // initialisation.
    static GumpWindowLinks links;
    return links;
}

CGump* ShopBillOf(CGump* shop)
{
    // Static, so the same object serves each call and the missing link is not reported anew every
    // time.
    static UnavailableFeature missing("The shop window's bill");
    auto link = LinkOrReport(gumpWindowLinks(), &GumpWindowLinks::shopBill, missing);
    return link ? link(shop) : nullptr;
}

void FinishWindowEdit(CGump* lost)
{
    static UnavailableFeature missing("The end of a window's edit");
    if (auto link = LinkOrReport(gumpWindowLinks(), &GumpWindowLinks::finishEdit, missing))
        link(lost);
}

bool IsSkillRenameField(CGump* window, CGump* field)
{
    static UnavailableFeature missing("The skill window's group names");
    auto link = LinkOrReport(gumpWindowLinks(), &GumpWindowLinks::isSkillRenameField, missing);
    return link ? link(window, field) : false;
}

bool RedrawStatusBar(CGump* bar)
{
    static UnavailableFeature missing("The status bars' redraw");
    auto link = LinkOrReport(gumpWindowLinks(), &GumpWindowLinks::redrawStatusBar, missing);
    return link ? link(bar) : false;
}

void OpenServicePage(const char16_t* href)
{
    static UnavailableFeature missing("The GM services' pages");
    if (auto link = LinkOrReport(gumpWindowLinks(), &GumpWindowLinks::openServicePage, missing))
        link(href);
}

uint32_t HelpQueueCallerSerial()
{
    static UnavailableFeature missing("The help queue's caller");
    auto link = LinkOrReport(gumpWindowLinks(), &GumpWindowLinks::helpQueueCaller, missing);
    return link ? link() : 0;
}
