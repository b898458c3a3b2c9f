#include "net/mobpackets.h"

uint16_t skillValues[kSkillTableSize] = {};
uint16_t skillRealValues[kSkillTableSize] = {};
uint8_t skillLocks[kSkillTableSize] = {};
