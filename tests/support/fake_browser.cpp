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

std::string FakeBrowser::Received() const
{
    for (int waited = 0; waited < 3000; waited += 10) {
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
