#pragma once
// A fresh install for each test: an "hd" and a "cd" directory in a temp dir,
// the install values that point at them, and the reports the test caused.
#include "core/config.h"
#include "files/save.h"
#include "core/configfiles.h"
#include "files/filemgr.h"
#include "core/options.h"
#include "report/report.h"
#include "support/config_writer.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "core/app.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kstest {

inline std::string ReadText(const std::string& path)
{
    auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Lines of the player's own notes, which every save keeps.
inline std::string NoteLines(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "; the player's note " + std::to_string(i) + "\r\n";
    return lines;
}

// The disk gives the first `good` bytes of each file read whole, then fails
// (files/save.h's reads; null the hook again after).
inline void FailReadsAfter(size_t good)
{
    files::SetReadForTesting([good](const char*, int fd, void* buffer, size_t size, size_t offset) -> long {
        if (offset >= good) {
            errno = EIO;
            return -1;
        }
        return static_cast<long>(::read(fd, buffer, std::min(size, good - offset)));
    });
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(tmp.path() / "hd");
        std::filesystem::create_directories(tmp.path() / "cd");
        exePath = hdDir() + "client";
        cdValue = cdRoot();
        FileManager::setInstallValueReader([this](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "ExePath")
                return exePath;
            if (std::string(name) == "InstCDPath")
                return cdValue;
            return std::nullopt;
        });
    }

    void TearDown() override
    {
        configfiles::ResetForTesting(); // settings the test changed go with its install
        files::SetReadForTesting(nullptr);
        FileManager::shutdown();
        FileManager::setInstallValueReader(nullptr);
        FileManager::setRenameForTesting(nullptr);
    }

    std::string hdDir() const { return (tmp.path() / "hd").string() + "/"; }
    std::string cdRoot() const { return (tmp.path() / "cd").string() + "/"; }
    // Files of the CD install live below its "client" folder.
    std::string writeHd(const std::string& name, const std::string& bytes) const { return tmp.write("hd/" + name, bytes); }
    std::string writeCd(const std::string& name, const std::string& bytes) const
    {
        return tmp.write("cd/client/" + name, bytes);
    }

    TempDir tmp;
    std::optional<std::string> exePath;
    std::optional<std::string> cdValue;
    ReportCapture reports;
};

// The install above, started, with every configuration value at its default.
class ConfigFileTest : public InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        ResetOptionsForTesting();
        FileManager::startup();
    }
    void TearDown() override
    {
        ResetOptionsForTesting();
        InstallTest::TearDown();
    }

    // Chooses an account, shard and character, so a per-character path exists.
    void chooseCharacter(const char* account, const char* shard, const char* character)
    {
        std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", account);
        std::snprintf(CApp::shardName, sizeof CApp::shardName, "%s", shard);
        std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", character);
    }

    std::string hdFile(const std::string& name) const { return hdDir() + name; }
    // The file below "hd" once the held changes are saved.
    std::string savedText(const std::string& name) const
    {
        SaveConfigNow();
        return ReadText(hdDir() + name);
    }
    void writeConfig(const std::string& name, const ConfigWriter& w) const { w.writeTo(tmp, "hd/" + name); }
};

} // namespace kstest
