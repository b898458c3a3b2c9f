#pragma once
// A fresh temporary directory that is the working directory while alive.
#include "support/temp_dir.h"

#include <filesystem>

namespace kstest {

// Changes into the new directory on construction and back to the previous
// working directory on destruction, before the directory is removed.
class TempCwd : public TempDir {
public:
    TempCwd();
    ~TempCwd();

private:
    std::filesystem::path m_previous;
};

} // namespace kstest
