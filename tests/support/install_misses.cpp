/*
 * Filters report texts down to those that point at a fault of the install. ReportFileLines turns a
 * report file into bare texts of one level, and InstallFileFaults picks the faults out of such a
 * list by their wording and the file name they quote.
 */
#include "support/install_misses.h"

#include <fstream>

namespace kstest {
namespace {

bool PlayersOwn(const std::string& name)
{
    return name.rfind("Desktop/", 0) == 0 || name == "skillgrp.mul" || name == "ignore.lst" ||
           name == "ksobscene.lst";
}

} // namespace

std::vector<std::string> InstallFileFaults(const std::vector<std::string>& warnings)
{
    std::vector<std::string> faults;
    for (const std::string& text : warnings) {
        // These two wordings count as faults whatever name they quote; the player's-file exception
        // applies only to the open and read failures below.
        if (text.find("cannot load from file") != std::string::npos || text.find("no song") != std::string::npos) {
            faults.push_back(text);
            continue;
        }
        if (text.find("failed to open") == std::string::npos && text.find("lies beyond") == std::string::npos)
            continue;
        // The name is what stands between the first two quotes: "failed to open 'ignore.lst'"
        // gives ignore.lst and is dropped. Without a quoted pair the whole text stands in as the
        // name, so the warning is normally kept.
        const size_t open = text.find('\''), close = text.find('\'', open + 1);
        const std::string name = open == std::string::npos || close == std::string::npos
                                     ? text
                                     : text.substr(open + 1, close - open - 1);
        if (!PlayersOwn(name))
            faults.push_back(text);
    }
    return faults;
}

std::vector<std::string> ReportFileLines(const std::string& path, const std::string& level)
{
    const std::string prefix = "KSReport::" + level + ": ";
    std::vector<std::string> lines;
    // A report that cannot be opened yields no lines, so the result is empty, just as for a report
    // with nothing at this level.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size()));
    return lines;
}

} // namespace kstest
