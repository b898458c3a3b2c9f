#include "support/fake_browser.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace kstest {

FakeBrowser::FakeBrowser()
{
    m_record = m_dir.file("args.txt");
    const std::string script = m_dir.write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                                               m_record + ".part\"\nmv \"" + m_record + ".part\" \"" +
                                                               m_record + "\"\n");
    chmod(script.c_str(), 0755);
    if (const char* p = std::getenv("PATH"))
        m_savedPath = p;
    setenv("PATH", (m_dir.path() / "bin").string().append(":").append(m_savedPath).c_str(), 1);
}

FakeBrowser::~FakeBrowser() { setenv("PATH", m_savedPath.c_str(), 1); }

namespace {

// Whether this process has a child, running or not yet reaped. The browser is
// started as one (a spawn that returns once it runs), and the fake writes its
// record before it ends.
bool AnyChild()
{
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "children");
        std::string pid;
        if (!in || in >> pid)
            return true; // unknown counts as one
    }
    return ec.value() != 0;
}

} // namespace

std::string FakeBrowser::Received() const
{
    for (int waited = 0; waited < 3000; waited += 10) {
        // No child and no record: nothing was started (the record is
        // looked for after the children, so a fake that just ended has
        // written it).
        if (!AnyChild() && !std::filesystem::exists(m_record))
            return "";
        if (std::filesystem::exists(m_record)) {
            std::ifstream in(m_record);
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

bool FakeBrowser::Ran() const { return std::filesystem::exists(m_record); }

} // namespace kstest
