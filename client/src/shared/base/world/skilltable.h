#pragma once
// The player's skills as the server last told them, by skill number.
#include <cstdint>

// The size of the tables kept per skill number.
inline constexpr int kSkillTableSize = 50;

// Tenths of a point, by skill number.
extern uint16_t skillValues[kSkillTableSize];
extern uint16_t skillRealValues[kSkillTableSize];
// 0 up, 1 down, 2 locked.
extern uint8_t skillLocks[kSkillTableSize];
