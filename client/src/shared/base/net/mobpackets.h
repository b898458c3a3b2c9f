#pragma once
// Mobile status, skills and combat packets. Stand-in until those handlers
// land: the player's skill tables that the skills packet fills.
#include <cstdint>

inline constexpr int kSkillTableSize = 50;

// Tenths of a point, by skill number.
extern uint16_t skillValues[kSkillTableSize];
extern uint16_t skillRealValues[kSkillTableSize];
// 0 up, 1 down, 2 locked.
extern uint8_t skillLocks[kSkillTableSize];
