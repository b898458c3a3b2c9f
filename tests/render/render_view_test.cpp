// The view tool on installs on disk: the fixture world, the install of the
// settings file, and installs with files missing or damaged.
#include "support/golden.h"
#include "support/temp_dir.h"
#include "support/world_install.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What one run of the tool left behind. An exit code lies in 0 to 255, so -1 cannot be mistaken
// for one, and a test that only rules out a crash checks code >= 0.
struct ToolRun {
    int code = -1; // exit code, -1 for a signal
    std::string out, err;
};

// A file that is missing or empty gives an empty string, not an error.
std::string ReadText(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class RenderViewTest : public ::testing::Test {
protected:
    // Runs the tool in its own directory with the arguments.
    ToolRun run(const std::vector<std::string>& args, const std::string& settings = "")
    {
        // The counter goes up first, so the first run works in work1, and several runs in one test
        // never overwrite each other's output files.
        const std::string work = (tmp.path() / ("work" + std::to_string(++runs))).string();
        std::filesystem::create_directories(work);
        // This is the whole environment of the tool, as execve passes on nothing from the test's
        // own. The dummy SDL drivers need no display or sound device, and without given settings
        // the path names a file that no test here writes.
        std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "KS_HEADLESS=1",
                                        "HOME=" + tmp.path().string(),
                                        "KS_SETTINGS_FILE=" + (settings.empty() ? tmp.file("none") : settings)};
        // envp and argp hold pointers into the strings of env and argv, so both vectors must stay
        // unchanged from here until execve.
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string binary = KS_BINARY_DIR "/render_view";
        std::vector<std::string> argv = {binary};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (auto& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        const std::string outPath = work + "/stdout.txt", errPath = work + "/stderr.txt";
        // The argument arrays are built before the fork, which leaves the child little more than
        // system calls to make.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child leaves by _exit, so it neither flushes the test's buffered output a second
            // time nor runs its destructors. 97 means the directory could not be entered, 98 that
            // the tool could not be started.
            if (::chdir(work.c_str()) != 0)
                ::_exit(97);
            const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::execve(binary.c_str(), argp.data(), envp.data());
            ::_exit(98);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ToolRun r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read only after waitpid, when the tool has finished writing.
        r.out = ReadText(outPath);
        r.err = ReadText(errPath);
        return r;
    }

    kstest::TempDir tmp;
    int runs = 0;
};

TEST_F(RenderViewTest, DrawsTheInstallAroundThePointWithTheHouseRoofCut)
{
    const std::string install = kstest::WorldInstall().writeTo(tmp, "install");
    const std::string png = tmp.file("view.png");
    const ToolRun r = run({"--install", install, "--at", "30,30", "--multi", "1", png});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("wrote"), std::string::npos);
    std::vector<uint16_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(kstest::ReadPng555(png, &px, &w, &h));
    // The crop below computes its indexes from 800 x 600, so another size has to stop the test
    // here.
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    // The player's part of the view: the house's walls without its roof.
    std::vector<uint16_t> middle(400 * 400);
    // Copies columns 200 to 599 and rows 100 to 499, the centre of the picture: middle[0] comes
    // from px[100 * 800 + 200], index 80200.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            middle[static_cast<size_t>(y) * 400 + x] = px[static_cast<size_t>(y + 100) * 800 + x + 200];
    EXPECT_TRUE(kstest::MatchesGolden("render_view_house", middle.data(), 400, 400));
}

TEST_F(RenderViewTest, TheInstallDefaultsToTheSettingsFilesExePath)
{
    const std::string install = kstest::WorldInstall().writeTo(tmp, "install");
    // File names are appended directly to the path from writeTo, so it has to end in a separator.
    // The run gets no --install, which leaves ExePath to lead to the data.
    const std::string settings = tmp.write("settings", "ExePath=" + install + "kestrava\n");
    const std::string png = tmp.file("view.png");
    const ToolRun r = run({"--at", "20,20", "--size", "640x480", "--night", "--season", "2", png}, settings);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<uint16_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(kstest::ReadPng555(png, &px, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(RenderViewTest, MissingOrBadInputEndsWithTheClientsReportAndAFailure)
{
    const std::string png = tmp.file("view.png");
    // No install at all.
    ToolRun r = run({"--at", "20,20", png});
    EXPECT_NE(r.code, 0);
    // A nonzero code could also be the child's 97 or 98, which leave stderr empty; the message
    // shows that the tool itself refused.
    EXPECT_NE(r.err.find("does not appear to be installed"), std::string::npos) << r.err;

    // An install without its map.
    const std::string install = kstest::WorldInstall().writeTo(tmp, "install");
    std::filesystem::remove(install + "map0.mul");
    r = run({"--install", install, "--at", "20,20", png});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("map0.mul"), std::string::npos) << r.err;
}

// An install with its art index damaged.
std::string DamagedInstall(const kstest::TempDir& tmp)
{
    const std::string damaged = kstest::WorldInstall().writeTo(tmp, "damaged");
    // The whole index becomes 30 bytes of 0xFF, so a signed field read from it is -1. The
    // temporary stream closes at the end of the statement, before the tool opens the file.
    std::ofstream(damaged + "artidx.mul", std::ios::binary | std::ios::trunc) << std::string(30, '\xff');
    return damaged;
}

TEST_F(RenderViewTest, ADamagedArtIndexIsDrawnWithoutTheBrokenRecords)
{
    // Drawn without the broken records, never a crash.
    const ToolRun r = run({"--install", DamagedInstall(tmp), "--at", "20,20", tmp.file("view.png")});
    EXPECT_GE(r.code, 0) << "ended by a signal";
}

TEST_F(RenderViewTest, ShortAndGarbledDataFilesNeverEndItBySignal)
{
    const std::string garbled = kstest::WorldInstall().writeTo(tmp, "garbled");
    // Each file is cut to 37 bytes of 0x80. As 37 is prime, records of 2 to 36 bytes cannot fill
    // it evenly and the last one is incomplete.
    for (const char* name : {"map0.mul", "staidx0.mul", "statics0.mul", "tiledata.mul", "multi.idx", "lightidx.mul",
                             "anim.idx", "hues.mul"})
        std::ofstream(garbled + name, std::ios::binary | std::ios::trunc) << std::string(37, '\x80');
    const ToolRun r = run({"--install", garbled, "--at", "20,20", "--night", "--multi", "1", tmp.file("view.png")});
    // Refusing the files with an error code passes as well as drawing them does.
    EXPECT_GE(r.code, 0) << "ended by a signal: " << r.err;
}

TEST_F(RenderViewTest, SizesTheClientDoesNotDrawAndBadArgumentsFail)
{
    const std::string png = tmp.file("view.png");
    const ToolRun r = run({"--install", DamagedInstall(tmp), "--at", "20,20", "--size", "100x100", png});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("640x480"), std::string::npos) << r.err;
    // Exactly 2 is expected for bad arguments: an x that is no number, a point without its y, and
    // no output file.
    EXPECT_EQ(run({"--at", "x,20", png}).code, 2);
    EXPECT_EQ(run({"--at", "20", png}).code, 2);
    EXPECT_EQ(run({"--at", "20,20"}).code, 2);
}

} // namespace
