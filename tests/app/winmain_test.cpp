/*
 * Checks the program's outer shell at three levels: polling the list of connections, wiring the
 * modules together, and running the built client as a process of its own. The first two work on
 * globals inside the test process, so their fixtures put that state back after each test. The
 * process tests fork the client into a temporary folder with an environment made for it, wait for
 * a line in its log, end it with a signal, and then judge it by its log, its stderr and its exit
 * code.
 */
#include "wire/clientsock.h"
#include "wire/closing.h"
#include "wire/keys.h"
#include "core/config.h"
#include "core/configfiles.h"
#include "core/display.h"
#include "files/filemgr.h"
#include "core/mainwindow.h"
#include "gumps/inputwin.h"
#include "gumps/mouse.h"
#include "gumps/tooltip.h"
#include "net/objpackets.h"
#include "render/drawmgr.h"
#include "session/macros.h"
#include "render/itemdraw.h"
#include "render/mobdraw.h"
#include "render/lights.h"
#include "world/pathfind.h"
#include "world/walk.h"
#include "render/land.h"
#include "world/map.h"
#include "render/graphic.h"
#include "render/rle.h"
#include "world/cache.h"
#include "os/instance_lock.h"
#include "net/extended.h"
#include "app/winmain.h"
#include "os/clock.h"
#include "app/linkregistry.h"
#include "gumps/gumpmgr.h"
#include "core/options.h"
#include "core/unavailable.h"
#include "media/sound.h"
#include "render/seethrough.h"
#include "app/update.h"
#include "support/install_writer.h"
#include "support/net_app.h"
#include "support/temp_dir.h"
#include "support/wired_program.h"
#include "support/scoped_env.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// ---- the shell's connection walk ----

class PollConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override { kstest::ResetNetworkGlobals(); }
    void TearDown() override { kstest::ResetNetworkGlobals(); }

    // Appends a record with a socket that is not connected yet, so the order of the calls is the
    // order in the list. A test that needs a live connection sets m_sock on the result before it
    // polls. The pointer is of use only while the record stays listed.
    ConnectionRecord* add(const char* shard)
    {
        auto* c = new CClientSock();
        ConnectionRecord* r = NewConnectionRecord(shard, c);
        AppendConnectionRecord(r);
        return r;
    }
};

TEST_F(PollConnectionsTest, ADroppedRecordEndsThePassAndTheNextPassPollsTheRest)
{
    // Unconnected sockets: each poll runs the disconnect handling, which
    // drops its record.
    add(nullptr);
    // Kept because it must have become the head of the list once the first record is gone.
    ConnectionRecord* second = add(nullptr);
    kstest::ReportCapture reports;
    // Dropping a record changes the list under the walk, so the pass stops there: two records need
    // two passes, and the count goes 2, 1, 0.
    PollConnections();
    EXPECT_EQ(CApp::currentConnection, nullptr);
    EXPECT_EQ(CApp::connectionCount, 1);
    EXPECT_EQ(CApp::connectionList, second);
    PollConnections();
    EXPECT_EQ(CApp::connectionCount, 0);
    EXPECT_EQ(CApp::currentConnection, nullptr);
}

TEST_F(PollConnectionsTest, EveryRecordIsPolledWhileNoneDrops)
{
    // Each connection's peer has sent the first byte of a longer packet: a
    // poll takes it into the receive buffer, where it waits for the rest.
    std::vector<int> peers;
    for (const char* shard : {"A", "B", "C"}) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // The record gets one end of the pair and the test keeps the other, so it can play the
        // server.
        add(shard)->connection->m_sock = pair[0];
        const uint8_t first = 0x00;
        ASSERT_EQ(::write(pair[1], &first, 1), 1);
        peers.push_back(pair[1]);
    }
    PollConnections();
    EXPECT_EQ(CApp::connectionCount, 3);
    EXPECT_EQ(CApp::currentConnection, nullptr);
    ConnectionRecord* r = CApp::connectionList;
    // One byte in each receive buffer shows that the walk reached every record and did not stop at
    // the first.
    for (int i = 0; i < 3; ++i, r = r->next)
        EXPECT_EQ(r->connection->m_recvCount, 1) << r->shardName;
    for (int fd : peers)
        ::close(fd);
}

TEST_F(PollConnectionsTest, ACloseFlagClosesTheSocketBeforeItsPoll)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ConnectionRecord* r = add(nullptr);
    r->connection->m_sock = pair[0];
    // The peer is still there and the socket healthy, so only this flag can make the pass drop the
    // record.
    r->closeFlag = 1;
    PollConnections();
    EXPECT_EQ(CApp::connectionCount, 0);
    char byte;
    // A read of 0 means end of stream: the client's end was really closed, not just taken off the
    // list.
    EXPECT_EQ(::read(pair[1], &byte, 1), 0); // the peer sees the close
    ::close(pair[1]);
}

// While a farewell goes out the loop's sleeps stay short however long the
// frames could rest, so that it is given up on time; its socket, never read,
// ends no sleep though its server talks. A new login's connection is listed
// beside it.
TEST_F(PollConnectionsTest, AFarewellGoingOutKeepsTheSleepsShortAndIsGivenUpOnTime)
{
    os::FakeClock clock(1000);
    int quiet[2], talking[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, quiet), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, talking), 0);
    ConnectionRecord* login = add("Shard");
    login->connection->m_sock = quiet[0];
    CApp::pClientSock = login->connection;

    auto* leaving = new CClientSock();
    leaving->m_sock = talking[0];
    // 60000 bytes cannot fit into so small a buffer, and the other end never reads, so the
    // farewell stays unfinished until it is given up.
    const int small = 4096;
    ::setsockopt(talking[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // Without this a write to the full buffer would block the test itself.
    ASSERT_TRUE(leaving->SetNonBlocking());
    const std::vector<uint8_t> farewell(60000, 0x5A);
    ASSERT_TRUE(leaving->Append(farewell.data(), static_cast<int>(farewell.size())));
    // From here on the closing list deals with the socket, and the test does not touch it again.
    ClosingConnections::HandOver(leaving);
    ASSERT_EQ(::write(talking[1], "hello", 5), 5);

    // The program's own pass, with only the frame work and the wish for rest replaced, so the
    // polling and sleeping under test are the real ones.
    MainLoopPass pass = ProgramMainLoopPass();
    pass.update = [](int) {};          // what the frames do is not looked at here
    pass.restMs = [] { return 1000u; }; // frames that could rest a second
    FramePacer pacer;
    pacer.Reset(clock.tick());
    // The fake clock has not moved since the hand-over, so this is the moment from which the time
    // to give up is measured.
    const uint32_t handedOver = clock.tick();
    uint32_t longest = 0, closedAt = 0;
    // The bound makes a farewell that is never given up fail the checks below instead of hanging
    // the test.
    for (int i = 0; i < 10000 && ClosingConnections::Count() > 0; ++i) {
        // A pass polls at its start, then sleeps.
        const uint32_t polledAt = clock.tick();
        int code = 0;
        ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
        // The closing happens in the poll at the start of the pass, so its time is polledAt and
        // not the tick after the sleep. The other passes only add to the longest sleep seen.
        if (ClosingConnections::Count() == 0)
            closedAt = polledAt;
        else
            longest = std::max(longest, clock.tick() - polledAt);
    }
    EXPECT_EQ(ClosingConnections::Count(), 0u);
    EXPECT_LE(longest, kMaxIdleWaitMs);
    EXPECT_GE(closedAt - handedOver, ClosingConnections::kGiveUpMs);
    // The limit can run out just after a poll, and then it is noticed only after one more sleep,
    // hence the extra kMaxIdleWaitMs.
    EXPECT_LE(closedAt - handedOver, ClosingConnections::kGiveUpMs + kMaxIdleWaitMs);
    EXPECT_EQ(FindConnectionRecord(login->connection), login) << "the login stays";
    ::close(quiet[1]);
    ::close(talking[1]);
}

// ---- the wiring ----

class WiringTest : public ::testing::Test {
protected:
    // Undoes what a test may have started, whether or not it did: keys and files, the managers,
    // the hooks, and last the two settings that the option test changes, the circle's radius and
    // the sound.
    void TearDown() override
    {
        ProtocolKeys::Unload();
        FileManager::shutdown();
        FileManager::setInstallValueReader(nullptr);
        GraphicManager::resetForTesting();
        DrawManager::resetForTesting();
        configHooks() = ConfigHooks();
        SetArtSource(nullptr);
        // Everything else WireModules set, so later tests in this process
        // see an unwired program.
        wired.reset();
        CircleTrans::resetForTesting();
        SoundManager::Enable(true);
    }
    // Wiring waits for this call, so that a test can first set the settings file or look at the
    // unwired state.
    void wire() { wired.emplace(); }
    std::optional<kstest::WiredProgram> wired;
    kstest::TempDir tmp;
    kstest::ScopedEnv settingsFile{"KS_SETTINGS_FILE"};
};

TEST_F(WiringTest, TheInstallComesFromTheSettingsStoreAndKeysFromTheInstall)
{
    // The path returned ends in a slash, so file names are added to it directly. ExePath names the
    // program in that folder, and getHDPath must give back the folder alone, slash included.
    const std::string install = kstest::InstallWriter().writeTo(tmp, "install");
    const std::string settings = tmp.write("settings", "ExePath=" + install + "kestrava\n");
    // Must come before the start-up, which finds the install through this file.
    settingsFile.Set(settings);
    wire();
    FileManager::startup();
    EXPECT_EQ(std::string(FileManager::getHDPath()), install);
    // Starting the file manager alone loads no keys; that is a separate step, and it needs the
    // install path found above.
    EXPECT_FALSE(ProtocolKeys::Loaded());
    LoadProtocolKeys();
    EXPECT_TRUE(ProtocolKeys::Loaded());
}

TEST_F(WiringTest, TheProgramLeavesNoLinkUnset)
{
    // Taken before wire() as the yardstick for ResetLinks, which must bring back exactly this
    // list. It depends on earlier tests having left the process unwired.
    const std::vector<std::string> before = UnsetLinks();
    EXPECT_FALSE(before.empty()); // the check sees an unwired program
    wire();
    EXPECT_EQ(UnsetLinks(), std::vector<std::string>{});
    ResetLinks();
    EXPECT_EQ(UnsetLinks(), before);
}

TEST_F(WiringTest, OptionChangesReachTheManagersThatOwnThem)
{
    wire();
    // The saved option is set through the config code, and the manager's own value is read, so the
    // hook between them is what is tested.
    SetSavedSliderConfigOption(u"CircleTransRadius", 100);
    EXPECT_EQ(CircleTrans::radius, 100);
    SetSavedCheckboxConfigOption(u"Sound", 0);
    EXPECT_FALSE(SoundManager::IsEnabled());
    SetSavedCheckboxConfigOption(u"Sound", 1);
    EXPECT_TRUE(SoundManager::IsEnabled());
    // Stops the test here if the hook is not wired, as the next line calls it.
    ASSERT_TRUE(configHooks().setGamePlayWindowSize);
    configHooks().setGamePlayWindowSize(800, 600);
    EXPECT_EQ(GraphicManager::getGameplayWindowPixelWidth(), 800);
    EXPECT_EQ(GraphicManager::getGameplayWindowPixelHeight(), 600);

    // The presented image starts where the draw manager's ring starts.
    DrawManager::ringStart = 1234;
    // Two different values show that the offset is read at each call and not copied once at wiring
    // time.
    EXPECT_EQ(CurrentRingOffset(), 1234);
    DrawManager::ringStart = 77;
    EXPECT_EQ(CurrentRingOffset(), 77);
}

TEST_F(WiringTest, AMissingFeatureIsReportedOnceAtWarningLevel)
{
    wire();
    kstest::ReportCapture reports;
    // These are the steps the wiring installed, not recorders.
    const FrameSteps& steps = CurrentFrameSteps();
    ASSERT_TRUE(steps.restoreDone);
    EXPECT_TRUE(steps.restoreDone()); // nothing is queued, so the frame goes on
    EXPECT_EQ(steps.saveSettings, &SaveConfigIfDue); // held settings reach the disk from the frame
    // The spell table is wired: a macro names spells by it.
    EXPECT_STREQ(CurrentMacroLinks().spellName(0), "Kindle");
    EXPECT_EQ(CurrentMacroLinks().lastSpell(), -1);
    // A feature not built yet, asked for twice, says so once.
    static UnavailableFeature notBuilt("a window not built yet");
    notBuilt.report();
    notBuilt.report();
    EXPECT_EQ(reports.count(KSReport::Warning, "'a window not built yet' is not available yet."), 1);
    // The help-mail link is built: it reports nothing more.
    const ExtendedCommandLinks& extended = extendedCommandLinks();
    ASSERT_TRUE(extended.composeHelpMail);
    const char16_t* const lines[4] = {u"gm@x", u"GM", u"", u""};
    extended.composeHelpMail(u"help", lines);
    // A shorter text than above, so it matches a notice for any feature. The count staying at 1
    // means that the help mail added none.
    EXPECT_EQ(reports.count(KSReport::Warning, "not available yet"), 1);
}

// ---- the real program ----

bool Contains(const std::string& path, const std::string& text)
{
    // Reads the whole file anew each time, so a caller can poll a log that is still growing.
    auto bytes = kstest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
}

std::string ReadAll(const std::string& path)
{
    auto bytes = kstest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Gives each test its own install, settings file and runtime folder, and keeps track of the
// clients it started. start() launches one, waitFor() holds the test until a line is in its log,
// and wait() collects its exit code; a client not collected by then is ended in TearDown.
class ClientProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        install = kstest::InstallWriter().writeTo(tmp, "install");
        // The start-up steps these tests wait for are traces.
        settings = tmp.write("settings", "ExePath=" + install + "kestrava\nReportTraces=on\n");
        // All clients of one test share this folder, while each has its own working folder for its
        // log, so that they can see each other's markers without mixing their output.
        runtime = (tmp.path() / "run").string();
        std::filesystem::create_directories(runtime);
    }
    void TearDown() override
    {
        // Reached with entries when a check ended the test early. It also makes sure that no
        // client is still writing when the temporary folder goes.
        for (pid_t pid : running) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Starts the client with its working directory and stderr in dir.
    pid_t start(const std::string& dirName, const std::vector<std::string>& extraEnv = {})
    {
        const std::string dir = (tmp.path() / dirName).string();
        std::filesystem::create_directories(dir);
        // The environment is built from nothing, so the settings and home folder of whoever runs
        // the tests do not reach the client. Only the sanitizer options and PATH are passed on.
        std::vector<std::string> env = {"KS_SETTINGS_FILE=" + settings, "XDG_RUNTIME_DIR=" + runtime,
                                        "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "KS_HEADLESS=1",
                                        "HOME=" + tmp.path().string()};
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "PATH"})
            if (const char* v = std::getenv(keep))
                env.push_back(std::string(keep) + "=" + v);
        for (const std::string& e : extraEnv) {
            // The name keeps its '=', so the match is on the whole name.
            // "SDL_VIDEODRIVER=no-such-driver" gives "SDL_VIDEODRIVER=", which takes out the dummy
            // entry before the new one is added; otherwise both would be in the list.
            const std::string name = e.substr(0, e.find('=') + 1);
            env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; }),
                      env.end());
            env.push_back(e);
        }
        std::vector<char*> envp;
        // These pointers lead into the strings of env, so env must not change from here until the
        // execve.
        for (auto& e : env)
            envp.push_back(e.data());
        // execve finds the end of the list by this null.
        envp.push_back(nullptr);
        const std::string binary = KS_BINARY_DIR "/kestrava";
        // Paths are put together before the fork, so the child has only system calls to make
        // before it becomes the client.
        const std::string errPath = dir + "/stderr.txt";
        pid_t pid = ::fork();
        // In the child. The codes 97 and 98 tell a failed chdir from a failed execve, and _exit
        // leaves without running the test program's own exit handlers.
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0)
                ::_exit(97);
            int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // If the file cannot be opened, the client still runs, with the stderr it inherited.
            if (fd >= 0) {
                ::dup2(fd, 2);
                ::close(fd);
            }
            char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
            ::execve(binary.c_str(), argv, envp.data());
            ::_exit(98);
        }
        running.push_back(pid);
        return pid;
    }

    // Waits for the process to end; its exit code, or -1 when a signal ended it.
    int wait(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Once collected, the pid may be given to another process, so TearDown must not find it in
        // the list and kill it.
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Polls a file for a text until the process ends or a generous deadline.
    bool waitFor(pid_t pid, const std::string& path, const std::string& text)
    {
        // 1200 rounds of 50 ms make about a minute, room enough for a slow sanitizer build.
        for (int i = 0; i < 1200; ++i) {
            if (Contains(path, text))
                return true;
            // WNOHANG only asks and does not block. When the client has ended, this call also
            // collects it, so it leaves the list here too.
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                running.erase(std::remove(running.begin(), running.end(), pid), running.end());
                // Looks once more, because the client may have written the text between the read
                // above and its end.
                return Contains(path, text);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The instance number is part of the log's name: a client started beside a running one writes
    // KSReport1.log.
    std::string log(const std::string& dirName, int instance = 0) const
    {
        return (tmp.path() / dirName / ("KSReport" + std::to_string(instance) + ".log")).string();
    }
    std::string err(const std::string& dirName) const { return (tmp.path() / dirName / "stderr.txt").string(); }

    kstest::TempDir tmp;
    std::string install, settings, runtime;
    std::vector<pid_t> running;
};

TEST_F(ClientProcessTest, StartsRunsItsLoopRefusesASecondCopyAndStopsOnSigterm)
{
    pid_t first = start("first");
    // The first client must have reached its loop before the second starts, and before SIGTERM is
    // sent.
    ASSERT_TRUE(waitFor(first, log("first"), "WinMain: just before main program loop.")) << ReadAll(log("first"))
                                                                                        << ReadAll(err("first"));
    EXPECT_TRUE(Contains(log("first"), "reached winmain!"));
    EXPECT_TRUE(Contains(log("first"), "CMapGump::CMapGump(): begin."));
    EXPECT_FALSE(Contains(log("first"), "KSReport::error: ProtocolKeys"));

    pid_t second = start("second");
    // The second copy ends by itself, with code 0 and a message on stderr, and without going
    // through CApp::shutdown.
    EXPECT_EQ(wait(second), 0);
    EXPECT_TRUE(Contains(err("second"), "Another copy of KS is already running!"));
    EXPECT_TRUE(Contains(log("second", 1), "reached winmain!"));
    EXPECT_FALSE(Contains(log("second", 1), "CApp::shutdown"));

    ::kill(first, SIGTERM);
    // Code 0 shows that the client handled SIGTERM and left in its own way; had the signal killed
    // it, wait() would give -1.
    EXPECT_EQ(wait(first), 0);
    const std::string text = ReadAll(log("first"));
    const size_t app = text.find("CApp::shutdown: begin.");
    const size_t files = text.find("FileManager::shutdown: stopping...");
    const size_t memory = text.find("MemoryManager::shutdown: stopping...");
    const size_t stop = text.find("KSReport: stopping...");
    // A text that is not found gives npos, the largest size_t. As the last in the chain it would
    // pass every "less than", so it is checked by itself; a missing middle line fails the
    // comparison in which it stands on the left.
    ASSERT_NE(stop, std::string::npos) << text;
    ASSERT_NE(app, std::string::npos);
    EXPECT_LT(app, files);
    EXPECT_LT(files, memory);
    EXPECT_LT(memory, stop);
    // The first launch is over: nothing asked the intro to play.
    EXPECT_FALSE(Contains(log("first"), "PlayIntro"));
}

TEST_F(ClientProcessTest, ManagersStartInTheirOrderAndStopInTheReverseOrder)
{
    pid_t pid = start("order");
    ASSERT_TRUE(waitFor(pid, log("order"), "WinMain: just before main program loop.")) << ReadAll(log("order"));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(wait(pid), 0);
    const std::string text = ReadAll(log("order"));
    // Looks for each line only after the end of the one before, so other lines may stand between
    // them, but a swapped pair fails. It stops at the first line not found, since there is no
    // place to search on from.
    auto inOrder = [&](const std::vector<std::string>& lines) {
        size_t at = 0;
        for (const std::string& line : lines) {
            const size_t found = text.find(line, at);
            if (found == std::string::npos) {
                ADD_FAILURE() << "'" << line << "' missing or out of order";
                return;
            }
            at = found + line.size();
        }
    };
    inOrder({"FileManager::startup: starting...", "MouseManager::startup: begin.", "GraphicManager::startup: begin.",
             "DrawManager::startup: begin.", "TextManager::startup: begin.", "MapManager::startup: begin.",
             "CVersionManager::startup: begin.", "HueManager::startup: begin.", "FontManager::startup: starting...",
             "CObjectManager::startup: begin.", "CGumpManager::startup(): begin.", "PacketManager::startup: begin.",
             "CWinApp::startup(): begin.", "CDHDCache::startup(): begin.", "MusicManager::CMusicManager(): begin.",
             "SoundManager::CSoundManager(): begin.", "PathManager::startup: begin.", "MruvuVanager::startup: begin.",
             "WeatherManager::startup: begin.", "WinMain: just before main program loop."});
    // A new call searches from the top again, so the loop line serves as the anchor that puts the
    // shutdown lines after it.
    inOrder({"WinMain: just before main program loop.", "CApp::shutdown: begin.", "PacketManager::shutdown: begin.",
             "CGumpManager::shutdown(): begin.", "FileManager::shutdown: stopping...",
             "MemoryManager::shutdown: stopping...", "KSReport: stopping..."});
}

TEST_F(ClientProcessTest, RunningInstancesAndTheUpdaterAreRefusedAtOnce)
{
    struct Case {
        const char* marker;
        const char* text;
    };
    for (const Case& c : {Case{"KsClientApp", "Another instance of KS is already running."},
                          Case{"KsPatchApp", "An instance of KS Patch is already running."}}) {
        SCOPED_TRACE(c.marker);
        // The test holds the marker itself and so plays the other program. It lasts to the end of
        // this round of the loop, longer than the client it has to stop.
        os::InstanceMarker held;
        ASSERT_EQ(held.Create(c.marker, runtime), os::InstanceMarker::Result::Created);
        // A folder for each case, so that one client's log and stderr are not taken for the
        // other's.
        const std::string dir = std::string("refused-") + c.marker;
        pid_t pid = start(dir);
        // Refusal over a marker ends with 1, unlike the second copy in the first test, which ends
        // with 0.
        EXPECT_EQ(wait(pid), 1);
        EXPECT_TRUE(Contains(err(dir), std::string("[ERROR] ") + c.text)) << ReadAll(err(dir));
        // Ended at once: the exit list did not run.
        EXPECT_FALSE(Contains(log(dir), "KSReport: stopping..."));
    }
}

TEST_F(ClientProcessTest, AnInstanceMarkerThatCannotBeMadeIsNamedNotTakenForAnotherCopy)
{
    const std::string missing = (tmp.path() / "no-such-dir").string();
    // start() reads this member when it builds the environment, so changing it here is enough to
    // send the client to a folder that does not exist.
    runtime = missing;
    pid_t pid = start("no-marker");
    EXPECT_EQ(wait(pid), 1);
    const std::string text = ReadAll(err("no-marker"));
    EXPECT_TRUE(Contains(err("no-marker"), "[ERROR] Kestrava cannot start: its instance marker '" + missing +
                                               "/KsClientApp.lock' cannot be created (No such file or directory)."))
        << text;
    // Failing to create the marker must not look like finding one, or the player would search for
    // a copy that is not running.
    EXPECT_FALSE(Contains(err("no-marker"), "already running")) << text;
    EXPECT_FALSE(Contains(log("no-marker"), "KSReport: stopping..."));
}

TEST_F(ClientProcessTest, AFatalReportAtStartUpShowsTheReportBox)
{
    // No video driver of that name: the start-up's fatal report ends the
    // program through the report's box (headless, its "[caption] text" line).
    pid_t pid = start("fatal", {"SDL_VIDEODRIVER=no-such-driver"});
    EXPECT_EQ(wait(pid), 1);
    const std::string text = ReadAll(err("fatal"));
    EXPECT_TRUE(Contains(err("fatal"), "[KSReport::fatal: ] WinMain: the video output cannot be started.")) << text;
    EXPECT_TRUE(Contains(log("fatal"), "WinMain: the video output cannot be started."));
}

TEST_F(ClientProcessTest, TheFirstLaunchPlaysTheIntroAndIsThenSavedAsOver)
{
    // Written over the install from SetUp, in the same folder, so that the ExePath in the settings
    // file still leads to it.
    install = kstest::InstallWriter{true, {}}.writeTo(tmp, "install");
    pid_t pid = start("launch");
    ASSERT_TRUE(waitFor(pid, log("launch"), "WinMain: just before main program loop."));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(wait(pid), 0);
    EXPECT_TRUE(Contains(log("launch"), "PlayIntro"));
    // Read only after the client has ended, when its settings are on disk.
    const std::string cfg = ReadAll(install + "ks.cfg");
    // Both checks are needed: the old value has to be gone, not merely followed by a second line
    // with the new one.
    EXPECT_EQ(cfg.find("ClientFirstLaunch=yes"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("ClientFirstLaunch=no"), std::string::npos) << cfg;
}


// Strays of a save that a crash cut short go at the start, the program's
// own only: below the install, beside the settings file, in the password
// store's folder.
TEST_F(ClientProcessTest, TheStartRemovesTheTemporariesOfCrashedSavesAndNothingElse)
{
    // Handed to the client below as KS_SECRET_DIR, so the stray written there lies in the folder
    // its password store uses.
    const std::string secrets = (tmp.path() / "secrets").string();
    // Each name is that of a file the program saves, then ".kssave-" and six letters or digits.
    // The one deep under Desktop shows that the install is searched through its subfolders.
    const std::vector<std::string> strays = {
        tmp.write("install/ks.cfg.kssave-AbC123", "cut short"),
        tmp.write("install/Desktop/acct/Shard/Bob/desktop.kss.kssave-000000", "cut short"),
        tmp.write("settings.kssave-x1Y2z3", "cut short"),
        tmp.write("secrets/secrets.kssave-Zz0000", "cut short"),
    };
    // Each misses by one thing: the first has no ".kssave-" ending, the second has three
    // characters after it instead of six, and the third has the right ending on a file that is not
    // the settings file.
    const std::vector<std::string> kept = {
        tmp.write("install/ks.cfg.backup", "another program's"),
        tmp.write("install/ks.cfg.kssave-ABC", "another program's"),
        tmp.write("notes.txt.kssave-AbC123", "beside the settings, not its own"),
    };
    pid_t pid = start("strays", {"KS_SECRET_DIR=" + secrets});
    // The removal belongs to the start-up, so it is over once the loop line is in the log.
    ASSERT_TRUE(waitFor(pid, log("strays"), "WinMain: just before main program loop.")) << ReadAll(log("strays"));
    for (const std::string& s : strays)
        EXPECT_FALSE(std::filesystem::exists(s)) << s;
    for (const std::string& k : kept)
        EXPECT_TRUE(std::filesystem::exists(k)) << k;
    EXPECT_TRUE(Contains(log("strays"), "temporary file left by an unfinished save"));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(wait(pid), 0);
}

} // namespace
