#pragma once
// The demo install's texts: the professions ("prof.txt" and the section
// "professn"), the start cities' descriptions ("citytext"), the credits
// ("credits.dat"), the tooltips (the sections "tooltips" and "gt_0000" to
// "gt_5400"), the intro's subtitles ("intro") and the skills' names.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace demo {

// The skill names, skill n at index n.
const std::vector<std::string>& SkillNames();

// Each text file and language section of the front end: its name below the
// install (a section as "<name>.enu", the first name the client looks for)
// and its bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> FrontEndTexts();

// The pictures prof.txt names: each profession's button art (its pressed
// look is the art + 1), in the file's order of professions.
const std::vector<int>& ProfessionPictures();

} // namespace demo
