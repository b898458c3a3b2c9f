#pragma once
// The real program played in a real X server, for tests of what a person
// sees: a fresh demo install, the demo shard on free ports beside the test
// (its wanderers standing still), and the `kestrava` binary with its own
// home, runtime directory and renderer, driven only through the X server.
// Each stage waits, within a time-out, until the window shows its golden
// picture (tests/golden/window/<stage>.png; KS_UPDATE_GOLDEN=1 writes them
// once the picture holds still).
#include "demo/shard.h"
#include "support/temp_dir.h"
#include "support/x_session.h"

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kstest {

// Starts the `kestrava` binary in dir with exactly the environment env (its
// output to /dev/null when quiet): its pid, or -1 when it cannot fork.
pid_t SpawnClient(const std::string& dir, std::vector<std::string> env, bool quiet);

class WindowPlay {
public:
    struct Options {
        std::string renderer;  // SDL_RENDER_DRIVER
        int moveLimit = 0;     // the shard's limit on the player's moves
        int wanderMs = 24 * 3600 * 1000; // the shard's wanderers' pace (by default they stand still)
        std::vector<std::string> env; // more NAME=value lines for the program
        // Files written into the install after it, by path below it (a
        // character's own settings under Desktop/, say).
        std::vector<std::pair<std::string, std::string>> installFiles;
        // The shard's tip of the day at each login; without it the install's
        // settings say ShowTips=no, as "Don't show again" leaves them.
        bool tipsAtLogin = false;
    };
    // The X display the tests play on: $KS_TEST_XDISPLAY, empty when unset.
    static std::string Display();

    explicit WindowPlay(const Options& options);
    ~WindowPlay();
    WindowPlay(const WindowPlay&) = delete;
    WindowPlay& operator=(const WindowPlay&) = delete;

    // Starts the program and waits for its window; false with a reason.
    bool Start(std::string* why);
    XSession& hands() { return *m_hands; }
    pid_t pid() const { return m_pid; }

    // Waits until the window shows the stage's golden picture, with up to
    // `tolerance` pixels differing.
    ::testing::AssertionResult Shows(const std::string& stage, int tolerance = 0, int timeoutMs = 20000);
    // Logs in as demo/demo and taps the shard, up to the character list.
    // Again (`again`): the fields still hold the last login's texts.
    ::testing::AssertionResult LogInToTheCharacterList(bool again = false);
    // Starts the program, logs in and plays the shard's first character,
    // Aldric, up to the shard's word that he is in the world.
    ::testing::AssertionResult PlayTheFirstCharacter();
    // Then Aldric's paperdoll, opened by a double click on him (the stage
    // "skills_paperdoll").
    ::testing::AssertionResult OpenTheFirstCharactersPaperdoll();
    // The window shows exactly the frame the program last presented from
    // its back buffer (asked for with SIGUSR1, written to its dump file).
    ::testing::AssertionResult ShowsItsBackBuffer();
    // Reads the shard under its lock, or waits until `done` holds.
    bool WaitForShard(const std::function<bool(const demo::DemoShard&)>& done, int timeoutMs);
    // Works on the shard under its lock (a scripted server's sends).
    void WithShard(const std::function<void(demo::DemoShard&)>& work);
    // A file of the program's install, by its path below it.
    std::string InstallFile(const std::string& below) const;
    // The program's report file, and its warnings and errors so far.
    std::string ReportFile() const;
    std::vector<std::string> ReportWarnings() const;
    std::vector<std::string> ReportErrors() const;
    // Waits for the program to end; its exit code, or -1 after the time-out.
    int WaitForExit(int timeoutMs);

private:
    Options m_options;
    TempDir m_dir;
    std::unique_ptr<demo::DemoShard> m_shard;
    std::mutex m_shardLock;
    std::thread m_pump;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<XSession> m_hands;
    pid_t m_pid = -1;
};

} // namespace kstest
