#pragma once
// The `kestrava` binary played in a real window for the benchmarks of the
// whole program: an X server of the benchmark's own (or the one
// $KS_TEST_XDISPLAY names), the window tests' player with the demo shard,
// and the frame times the program writes to a file.
#include "demo/shard.h"
#include "support/temp_dir.h"
#include "support/window_play.h"
#include "support/x_server.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ksbench {

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

inline std::string FileText(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The benchmark's own X server, where the window tests look for theirs;
// none is started when $KS_TEST_XDISPLAY already names one.
struct OwnDisplay {
    std::unique_ptr<kstest::XServer> server;
    std::string display;
    OwnDisplay()
    {
        if (const char* given = std::getenv("KS_TEST_XDISPLAY"); given && *given) {
            display = given;
            return;
        }
        server = std::make_unique<kstest::XServer>();
        display = server->display();
        if (!display.empty())
            ::setenv("KS_TEST_XDISPLAY", display.c_str(), 1);
    }
    ~OwnDisplay()
    {
        if (server)
            ::unsetenv("KS_TEST_XDISPLAY");
    }
    bool ok() const { return !display.empty(); }
};

// The program started through the window tests' player, with the demo
// shard's wanderers walking and the frame times written to a file.
struct Played {
    OwnDisplay x;
    kstest::TempDir dir;
    std::string frameTimes = dir.file("frames.txt");
    std::unique_ptr<kstest::WindowPlay> play;

    // The wanderers step every wanderMs (0: they stand still); env: more
    // NAME=value lines for the program.
    bool Start(const std::string& renderer, std::string* why, int wanderMs = 900,
               const std::vector<std::string>& env = {})
    {
        if (!x.ok())
            return *why = "no X server (Xvfb) could be started", false;
        kstest::WindowPlay::Options o;
        o.renderer = renderer;
        if (wanderMs > 0)
            o.wanderMs = wanderMs;
        o.env = env;
        o.env.push_back("KS_FRAME_TIMES=" + frameTimes);
        play = std::make_unique<kstest::WindowPlay>(o);
        return play->Start(why);
    }
    bool EnterTheWorld(std::string* why)
    {
        if (auto listed = play->LogInToTheCharacterList(); !listed)
            return *why = listed.message(), false;
        play->hands().Click(335, 163);
        play->hands().Click(621, 456);
        if (!play->WaitForShard([](const demo::DemoShard& s) { return s.inWorld(); }, 20000))
            return *why = "the player did not enter the world", false;
        Pause(3000); // the world's first pictures and sounds
        return true;
    }
    // The frame times written since `from` bytes into the file, in ms.
    std::vector<double> FrameMs(size_t from) const
    {
        const std::string text = FileText(frameTimes);
        std::istringstream in(from < text.size() ? text.substr(from) : std::string());
        std::vector<double> ms;
        for (long long us = 0; in >> us;)
            ms.push_back(static_cast<double>(us) / 1000.0);
        return ms;
    }
    size_t FrameBytes() const { return FileText(frameTimes).size(); }
};

} // namespace ksbench
