#pragma once
// The size of the tables kept per skill number.
inline constexpr int kSkillTableSize = 50;
