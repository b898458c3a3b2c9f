/*
 * Builds the text of a profession file by appending one tab-indented block per record, in list
 * order. Optional lines are left out when their field is empty, zero or false, and names are
 * written as given, without escaping.
 */
#include "support/prof_writer.h"

namespace kstest {

std::string ProfessionFileText(const std::vector<ProfessionSpec>& records)
{
    std::string out;
    for (const ProfessionSpec& r : records) {
        out += "Begin\n";
        out += "\tName\t" + r.name + "\n";
        if (!r.trueName.empty())
            out += "\tTrueName\t\"" + r.trueName + "\"\n";
        out += "\tDesc\t" + std::to_string(r.desc) + "\n";
        if (r.topLevel)
            out += "\tTopLevel\ttrue\n";
        out += std::string("\tType\t") + (r.category ? "Category" : "Profession") + "\n";
        if (r.gump)
            out += "\tGump\t" + std::to_string(r.gump) + "\n";
        if (!r.children.empty()) {
            out += "\tChildren\t";
            // The separator goes before every child but the first, so A and B give "A, B" with
            // nothing trailing.
            for (size_t i = 0; i < r.children.size(); ++i)
                out += (i ? ", " : "") + r.children[i];
            out += "\n";
        }
        // Each pair gets its own line, so a stat listed twice is written twice.
        for (const auto& [stat, value] : r.stats)
            out += "\tStat\t" + stat + " " + std::to_string(value) + "\n";
        for (const auto& [skill, value] : r.skills)
            out += "\tSkill\t" + skill + " " + std::to_string(value) + "\n";
        out += "End\n\n";
    }
    return out;
}

} // namespace kstest
