#pragma once
// A fake "xdg-open" first on PATH for the life of the object: it writes each
// of its arguments on a line of its own into a file.
#include "support/temp_dir.h"

#include <string>

namespace kstest {

class FakeBrowser {
public:
    FakeBrowser();
    ~FakeBrowser();
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    // The lines the fake received, once it has run ("" when nothing was
    // started, or after 3 s without).
    std::string Received() const;
    bool Ran() const;
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::string m_record;
    std::string m_savedPath;
};

} // namespace kstest
