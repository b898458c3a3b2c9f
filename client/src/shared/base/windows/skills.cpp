#include "windows/skills.h"

#include "platform/report.h"

namespace {
bool g_requested = false;
}

CSkillGump::CSkillGump(int xx, int yy) : CGump(xx, yy, nullptr, nullptr, 0, 0, 0)
{
    name = "skill gump";
}

void CSkillGump::SetSkill(int skill, uint16_t value, uint16_t realValue, uint8_t lock)
{
    if (skill < 0 || skill >= kSkillTableSize) {
        KSReport::error("CSkillGump::SetSkill: skill %d out of range.\n", skill);
        return;
    }
    values[skill] = value;
    realValues[skill] = realValue;
    locks[skill] = lock;
}

bool IsSkillGumpRequested()
{
    return g_requested;
}

void SetSkillGumpRequested(bool on)
{
    g_requested = on;
}
