/*
 * Prepares the ground for window tests: the program's wiring over the control fixture, a 640 x 480
 * screen, a temporary install and block fonts. SetUp points the install's two path values at
 * directories inside the temporary one, but starts no file or language manager. A test writes its
 * files first and then calls startInstall. TearDown stops the managers and puts the global
 * settings back before the control fixture's own teardown.
 */
#include "windows/windows_fixture.h"

#include "LanguageSection/LanguageSection.h"
#include "gumps/gumpmgr.h"
#include "os/messages.h"
#include "files/filemgr.h"
#include "core/language.h"
#include "core/options.h"
#include "app/wndproc.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "support/section_writer.h"
#include "support/unifont_writer.h"
#include "core/app.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace kstest {

void WindowsFixture::SetUp()
{
    ControlFixture::SetUp();
    ResetOptionsForTesting();
    wired.emplace();
    SetArtSource(&FakeArtCache::Lookup); // the wiring's own art source reads the install
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
    CGumpManager::RecreateMemoryDC();
    std::filesystem::create_directories(tmp.path() / "hd");
    std::filesystem::create_directories(tmp.path() / "cd");
    const std::string hd = hdDir() + "client", cd = (tmp.path() / "cd").string() + "/";
    // The reader holds its own copies of both paths, because it is called long after SetUp has
    // returned. "ExePath" names a file inside "hd", while "InstCDPath" is a directory ending in a
    // slash.
    FileManager::setInstallValueReader([hd, cd](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "ExePath")
            return hd;
        if (std::string(name) == "InstCDPath")
            return cd;
        return std::nullopt;
    });
    LanguageSection::setFatalReports(false);
    std::map<char16_t, UniGlyph> glyphs;
    for (char16_t c = u'!'; c < 0x7F; ++c)
        glyphs[c] = UniBlock(5, 8);
    glyphs[u' '] = UniBlock(0, 0);
    unifontBytes = UnifontFileBytes(glyphs);
    // All three fonts share the one member buffer, which must stay unchanged until TearDown resets
    // them.
    for (int f = 0; f < 3; ++f)
        UnicodeSetFontBytes(f, unifontBytes.data(), unifontBytes.size());
}

void WindowsFixture::TearDown()
{
    CGumpManager::shutdown();
    LanguageManager::shutdown();
    LanguageSection::setFatalReports(true);
    UnicodeResetFontsForTesting();
    CApp::FreeMacros();
    ResetOptionsForTesting();
    wired.reset();
    FileManager::shutdown();
    FileManager::setInstallValueReader(nullptr);
    ControlFixture::TearDown();
}

std::string WindowsFixture::readHd(const std::string& name) const
{
    // A missing file reads as an empty string, not as a failure.
    std::ifstream in(hdFile(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WindowsFixture::writeSection(const std::string& name, const std::vector<std::u16string>& texts) const
{
    tmp.write("hd/language/" + name + ".enu", SectionWriter("enu", name).text(texts).bytes());
}

void WindowsFixture::startInstall()
{
    FileManager::startup();
    LanguageManager::startup();
}

void WindowsFixture::KeyDownWithScan(uint32_t virtualKey, int scanCode, uint32_t mods)
{
    os::Message m;
    m.mods = mods;
    m.id = os::msg::KeyDown;
    m.wParam = virtualKey;
    // The scan code sits from bit 16 up, over a repeat count of 1: scan code 0x1E gives
    // 0x001E0001.
    m.lParam = static_cast<uint32_t>(scanCode) << 16 | 1u;
    MainWndProc(m);
}

} // namespace kstest
