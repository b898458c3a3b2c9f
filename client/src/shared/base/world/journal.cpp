#include "world/journal.h"

#include "platform/report.h"

void ShowSystemMessage(uint16_t hue, int font, const char* text)
{
    (void)hue;
    (void)font;
    KSReport::message("ShowSystemMessage: %s\n", text ? text : "");
}
