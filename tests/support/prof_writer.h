#pragma once
// Writer of "prof.txt": one Begin ... End block per profession or category.
#include <string>
#include <utility>
#include <vector>

namespace kstest {

struct ProfessionSpec {
    std::string name;
    std::string trueName;
    int desc = 0;
    int gump = 0;
    bool topLevel = false;
    bool category = false;
    std::vector<std::string> children;
    std::vector<std::pair<std::string, int>> stats;  // "Str", "Dex", "Int"
    std::vector<std::pair<std::string, int>> skills; // keyword, value
};

std::string ProfessionFileText(const std::vector<ProfessionSpec>& records);

} // namespace kstest
