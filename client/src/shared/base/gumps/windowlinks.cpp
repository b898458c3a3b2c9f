#include "gumps/windowlinks.h"

#include "core/unavailable.h"

GumpWindowLinks& gumpWindowLinks()
{
    static GumpWindowLinks links;
    return links;
}

CGump* ShopBillOf(CGump* shop)
{
    static UnavailableFeature missing("The shop window's bill");
    if (!gumpWindowLinks().shopBill) {
        missing.report();
        return nullptr;
    }
    return gumpWindowLinks().shopBill(shop);
}

void FinishWindowEdit(CGump* lost)
{
    static UnavailableFeature missing("The end of a window's edit");
    if (!gumpWindowLinks().finishEdit) {
        missing.report();
        return;
    }
    gumpWindowLinks().finishEdit(lost);
}

bool IsSkillRenameField(CGump* window, CGump* field)
{
    static UnavailableFeature missing("The skill window's group names");
    if (!gumpWindowLinks().isSkillRenameField) {
        missing.report();
        return false;
    }
    return gumpWindowLinks().isSkillRenameField(window, field);
}

void RedrawStatusBar(CGump* bar)
{
    static UnavailableFeature missing("The status bars' redraw");
    if (!gumpWindowLinks().redrawStatusBar) {
        missing.report();
        return;
    }
    gumpWindowLinks().redrawStatusBar(bar);
}

void OpenServicePage(const char16_t* href)
{
    static UnavailableFeature missing("The GM services' pages");
    if (!gumpWindowLinks().openServicePage) {
        missing.report();
        return;
    }
    gumpWindowLinks().openServicePage(href);
}

uint32_t HelpQueueCallerSerial()
{
    static UnavailableFeature missing("The help queue's caller");
    if (!gumpWindowLinks().helpQueueCaller) {
        missing.report();
        return 0;
    }
    return gumpWindowLinks().helpQueueCaller();
}
