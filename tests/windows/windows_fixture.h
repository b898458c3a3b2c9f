#pragma once
// The in-game window tests' ground: the control fixture's screen, art,
// fonts and hands on a 640 x 480 screen, the program's own wiring, a fresh
// install directory for the files the windows save ("ks.cfg", "macros.txt",
// "skillgrp.mul") and Unicode fonts whose glyphs are blocks.
#include "support/control_fixture.h"
#include "support/temp_dir.h"
#include "support/wired_program.h"

#include <optional>
#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

class WindowsFixture : public ControlFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string hdDir() const { return (tmp.path() / "hd").string() + "/"; }
    std::string hdFile(const std::string& name) const { return hdDir() + name; }
    std::string readHd(const std::string& name) const;
    void writeHd(const std::string& name, const std::string& bytes) const { tmp.write("hd/" + name, bytes); }
    // A language section file of the user's language ("enu").
    void writeSection(const std::string& name, const std::vector<std::u16string>& texts) const;
    // Starts the file and language managers over the install.
    void startInstall();
    // A key press with its scan code, as the platform delivers it.
    void KeyDownWithScan(uint32_t virtualKey, int scanCode, uint32_t mods = 0);

    TempDir tmp;
    std::vector<uint8_t> unifontBytes; // the fonts read them in place
    std::optional<WiredProgram> wired;
};

} // namespace kstest
