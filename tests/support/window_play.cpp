/*
 * Runs the client program against a demo shard inside the test and plays it through an X session,
 * comparing its window with golden pictures. Start() comes first: it writes an install, starts the
 * thread that pumps the shard, forks the client and finds its window. The login and play steps
 * then build on one another, each from the screen the last one reached. The test and the pump
 * thread share the shard, so m_shardLock is held for each use once that thread runs.
 */
#include "support/window_play.h"

#include "demo/world.h"
#include "support/golden.h"
#include "support/install_misses.h"
#include "support/net_keys.h"

#include <SDL.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kstest {

// Starts the client in dir with exactly the environment given. The parent gets the child's pid, or
// a negative value when the fork fails. The child never returns from here: if chdir or execve
// fails it leaves with 127 by _exit, which skips the exit handlers and stream buffers copied from
// the test process.
pid_t SpawnClient(const std::string& dir, std::vector<std::string> env, bool quiet)
{
    const std::string binary = KS_BINARY_DIR "/kestrava";
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // These pointers lead into the strings of env, so env must not change between here and execve.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    // execve finds the end of the list by this null pointer.
    envp.push_back(nullptr);
    if (quiet) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    if (::chdir(dir.c_str()) == 0)
        ::execve(binary.c_str(), argv, envp.data());
    ::_exit(127);
}
namespace {

using Clock = std::chrono::steady_clock;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool Updating()
{
    const char* u = std::getenv("KS_UPDATE_GOLDEN");
    return u && std::string(u) == "1";
}

std::string Golden(const std::string& stage) { return "window/" + stage; }

// A BMP file as 5-5-5 pixels.
bool LoadPicture(const std::string& path, ScreenPicture* out)
{
    SDL_Surface* raw = SDL_LoadBMP(path.c_str());
    if (!raw)
        return false;
    // Brings whatever pixel format the file has to one 16-bit value per pixel, as ScreenPicture
    // holds them.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGB555, 0);
    SDL_FreeSurface(raw);
    if (!s)
        return false;
    out->width = s->w;
    out->height = s->h;
    out->pixels.resize(static_cast<size_t>(s->w) * s->h);
    for (int y = 0; y < s->h; ++y) {
        // Rows lie pitch bytes apart, which can be more than width x 2, so they are copied one at
        // a time to leave the padding out.
        const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        std::copy(row, row + s->w, out->pixels.begin() + static_cast<size_t>(y) * s->w);
    }
    SDL_FreeSurface(s);
    return true;
}

} // namespace

std::string WindowPlay::Display()
{
    // Both the client's DISPLAY and the test's own X session take this name, so the input reaches
    // the server the window is on.
    const char* d = std::getenv("KS_TEST_XDISPLAY");
    return d ? d : "";
}

WindowPlay::WindowPlay(const Options& options) : m_options(options) {}

WindowPlay::~WindowPlay()
{
    // SIGTERM lets the client end by itself; after 5 s it is killed and reaped. WaitForExit() sets
    // m_pid to -1 when it has reaped the child, so no signal goes to a pid that is no longer ours.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        if (WaitForExit(5000) < 0 && m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The pump runs until the client is gone, so the shard still answers while the client shuts
    // down. It must be joined before the members it uses are destroyed.
    m_stop = true;
    if (m_pump.joinable())
        m_pump.join();
}

bool WindowPlay::Start(std::string* why)
{
    // One set of keys serves both ends: the shard takes it here and the install gets it as text
    // below. With different keys the two could not read each other's streams.
    const ProtocolKeyValues keys = MakeTestKeys(51);
    demo::ShardOptions shard;
    shard.account = "demo";
    shard.password = "demo";
    shard.wanderMs = m_options.wanderMs;
    shard.moveLimit = m_options.moveLimit;
    // The shard's log stays in the build folder for a look after a failure.
    const std::filesystem::path logs = std::filesystem::path(KS_BINARY_DIR) / "golden" / "window";
    std::filesystem::create_directories(logs);
    auto log = std::make_shared<std::ofstream>(logs / (m_options.renderer + ".shard.log"), std::ios::trunc);
    // The callback shares ownership of the log, so the stream stays open for as long as the shard
    // keeps the callback.
    m_shard = std::make_unique<demo::DemoShard>(keys, shard, [log](const std::string& line) { *log << line << '\n'; });
    // The comma operator stores the message and then yields false; the other failures below use
    // the same form.
    if (!m_shard->listening())
        return *why = "the demo shard does not listen", false;

    const std::string install = m_dir.file("install") + "/";
    demo::InstallOptions io;
    io.keysText = KeyFileText(keys);
    // The port is asked of the listening shard, which is why the shard is made before the install.
    io.loginServer = "127.0.0.1," + std::to_string(m_shard->loginPort());
    std::vector<std::string> written;
    if (!demo::WriteInstall(install, io, &written, why))
        return false;
    // Opened for appending, so the settings already in the file stay.
    if (!m_options.tipsAtLogin && !(std::ofstream(install + "ks.cfg", std::ios::app) << "ShowTips=no\r\n"))
        return *why = "cannot write the install's ks.cfg", false;
    for (const auto& [path, text] : m_options.installFiles) {
        const std::filesystem::path file = std::filesystem::path(install) / path;
        std::filesystem::create_directories(file.parent_path());
        if (!(std::ofstream(file) << text))
            return *why = "cannot write " + file.string(), false;
    }
    // A home, runtime and working directory of its own keep the client away from the settings of
    // the user who runs the tests.
    const std::string home = m_dir.file("home"), runtime = m_dir.file("runtime"), run = m_dir.file("run");
    m_dir.write("home/.config/kestrava/settings", "ExePath=" + install + "\n");
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(run);
    ::chmod(runtime.c_str(), 0700);

    m_pump = std::thread([this] {
        const auto start = Clock::now();
        while (!m_stop) {
            {
                // From here on two threads use the shard. The lock covers one Pump() and is free
                // during the pause, so WaitForShard() and WithShard() get their turn.
                std::lock_guard<std::mutex> g(m_shardLock);
                // The shard's clock counts milliseconds from the start of this thread.
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                m_shard->Pump(static_cast<uint64_t>(ms));
            }
            Pause(2);
        }
    });

    // This is the client's whole environment, not an addition to the test's: a variable that is
    // neither listed here, nor in the options, nor kept below does not reach it.
    std::vector<std::string> env = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "DISPLAY=" + Display(),
                                    "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=" + m_options.renderer,
                                    "KS_FRAME_DUMP=" + m_dir.file("frame.bmp"),
                                    "KS_SECRET_DIR=" + m_dir.file("secrets")};
    env.insert(env.end(), m_options.env.begin(), m_options.env.end());
    // The system's own libraries may keep what they allocate to the end.
    env.push_back("LSAN_OPTIONS=suppressions=" + m_dir.write("lsan.supp", std::string("leak:libdbus\n")));
    // XAUTHORITY: the cookie of an X server that asks for one (xvfb-run's does).
    for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "XAUTHORITY"})
        if (const char* v = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    m_pid = SpawnClient(run, std::move(env), false);
    if (m_pid < 0)
        return *why = "cannot fork", false;
    m_hands = std::make_unique<XSession>(Display());
    if (!m_hands->ok())
        return *why = "cannot open the X display " + Display(), false;
    if (!m_hands->FindWindow(m_pid, 30000)) {
        // A program that ended says how; its output is in the test's log.
        const int code = WaitForExit(0);
        *why = code < 0 ? "the program's window did not appear in 30 s"
                        : "the program ended (" + std::to_string(code) + ") before its window appeared";
        return false;
    }
    // The pointer over the main menu's sky, which has no tooltip: where a
    // fresh X server puts it (over the password field) or where a program
    // played before on this server left it (over Quit), a tooltip would show
    // in the first pictures once the machine is slow to draw them.
    m_hands->MoveTo(500, 200);
    return true;
}

::testing::AssertionResult WindowPlay::Shows(const std::string& stage, int tolerance, int timeoutMs)
{
    // Works in two ways: when updating, it waits for a steady picture and hands that over as the
    // golden one; otherwise it grabs the window until a picture is near enough or time runs out.
    const std::string name = Golden(stage);
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ScreenPicture last, now;
    if (Updating()) {
        // Written once the picture holds still for a while.
        Pause(700);
        // The picture must equal the one before it four times running, at 200 ms each, so it has
        // to hold for about 0.8 s. Any change starts the count again.
        int still = 0;
        while (Clock::now() < end && still < 4) {
            if (m_hands->Grab(&now))
                still = now == last ? still + 1 : 0;
            last = now;
            Pause(200);
        }
        // If the time ran out first, the last picture is used as it is.
        return MatchesGolden(name, last.pixels.data(), last.width, last.height);
    }
    // The window is looked at once even with a time-out of 0.
    do {
        if (m_hands->Grab(&now)) {
            last = now;
            const int bad = GoldenDifference(name, now.pixels.data(), now.width, now.height);
            // A negative result is no count of differing pixels, so it must not pass as being
            // within the tolerance.
            if (bad >= 0 && bad <= tolerance)
                return ::testing::AssertionSuccess();
        }
        Pause(100);
    } while (Clock::now() < end);
    if (last.pixels.empty())
        return ::testing::AssertionFailure() << stage << ": the window could not be read";
    // Compares the last picture once more, so that the failure carries the message of
    // MatchesGolden().
    return MatchesGolden(name, last.pixels.data(), last.width, last.height, tolerance);
}

::testing::AssertionResult WindowPlay::LogInToTheCharacterList(bool again)
{
    // Each screen is awaited before the next input, since a click sent too early would land on the
    // screen before it.
    if (auto shown = Shows(again ? "login_again" : "login"); !shown)
        return shown;
    // The two fields of the login screen, by their heights. Both take "demo", the account and the
    // password Start() gave the shard.
    for (int fieldY : {357, 397}) {
        m_hands->Click(430, fieldY);
        // On a second login the fields may still hold text; twelve strokes are more than enough
        // for the four letters typed the first time.
        for (int i = 0; again && i < 12; ++i)
            m_hands->Key("BackSpace");
        m_hands->Type("demo");
    }
    m_hands->Key("Return");
    if (auto shown = Shows("shards"); !shown)
        return shown;
    m_hands->Click(265, 108); // a tap on the shard chooses it
    return Shows(again ? "characters_again" : "characters");
}

::testing::AssertionResult WindowPlay::PlayTheFirstCharacter()
{
    std::string why;
    if (!Start(&why))
        return ::testing::AssertionFailure() << why;
    if (auto listed = LogInToTheCharacterList(); !listed)
        return listed;
    m_hands->Click(335, 163);
    m_hands->Click(621, 456);
    // Asks the shard and not the window, so success means the player is in the world there; the
    // window may not show it yet.
    if (!WaitForShard([](const demo::DemoShard& s) { return s.inWorld(); }, 20000))
        return ::testing::AssertionFailure() << "the shard never saw the player enter the world";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult WindowPlay::OpenTheFirstCharactersPaperdoll()
{
    if (auto played = PlayTheFirstCharacter(); !played)
        return played;
    if (auto world = Shows("world"); !world)
        return world;
    m_hands->DoubleClick(320, 205);
    // Puts the pointer at a fixed place away from the double click before the picture is compared.
    m_hands->MoveTo(200, 440);
    return Shows("skills_paperdoll");
}

::testing::AssertionResult WindowPlay::ShowsItsBackBuffer()
{
    const std::string dump = m_dir.file("frame.bmp");
    // With an earlier dump removed, the file can only appear in answer to this signal.
    std::filesystem::remove(dump);
    ::kill(m_pid, SIGUSR1);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(dump) && Clock::now() < end)
        Pause(20);
    ScreenPicture frame, shown;
    if (!LoadPicture(dump, &frame))
        return ::testing::AssertionFailure() << "the program wrote no picture of its frame";
    // The window takes the frame a moment after it is written.
    for (int i = 0; i < 20; ++i) {
        if (m_hands->Grab(&shown) && shown == frame)
            return ::testing::AssertionSuccess();
        Pause(50);
    }
    // On failure both pictures go to the build folder, where they outlast the test's own
    // directory.
    const std::filesystem::path out = std::filesystem::path(KS_BINARY_DIR) / "golden" / "window";
    std::filesystem::create_directories(out);
    WritePng555((out / "back_buffer.frame.png").string(), frame.pixels.data(), frame.width, frame.height);
    WritePng555((out / "back_buffer.shown.png").string(), shown.pixels.data(), shown.width, shown.height);
    // Pixels are counted only when the sizes agree, as one index serves both pictures. With
    // unequal sizes the message says 0 pixels differ, and the two sizes in it tell the cause.
    int bad = 0;
    if (shown.width == frame.width && shown.height == frame.height)
        for (size_t i = 0; i < frame.pixels.size(); ++i)
            bad += shown.pixels[i] != frame.pixels[i];
    return ::testing::AssertionFailure() << "the window (" << shown.width << "x" << shown.height
                                         << ") does not show the back buffer (" << frame.width << "x"
                                         << frame.height << "): " << bad << " pixels differ; see "
                                         << out.string() << "/back_buffer.*.png";
}

// Tries done() at least once and then every 20 ms. It runs under the shard's lock, so it must not
// call this method or WithShard(): the mutex is not recursive and the thread would block itself.
bool WindowPlay::WaitForShard(const std::function<bool(const demo::DemoShard&)>& done, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        {
            std::lock_guard<std::mutex> g(m_shardLock);
            if (done(*m_shard))
                return true;
        }
        // Outside the lock, or the pump could not move the shard on towards the condition.
        Pause(20);
    } while (Clock::now() < end);
    return false;
}

void WindowPlay::WithShard(const std::function<void(demo::DemoShard&)>& work)
{
    // The pump stands still while work runs, so long work also holds up what the shard sends to
    // the client.
    std::lock_guard<std::mutex> g(m_shardLock);
    work(*m_shard);
}

// The program writes its report into its working directory.
std::string WindowPlay::InstallFile(const std::string& below) const { return m_dir.file("install") + "/" + below; }

std::string WindowPlay::ReportFile() const { return m_dir.file("run") + "/KSReport0.log"; }

std::vector<std::string> WindowPlay::ReportWarnings() const { return ReportFileWarnings(ReportFile()); }

std::vector<std::string> WindowPlay::ReportErrors() const { return ReportFileLines(ReportFile(), "error"); }

// Polls for the client's end and returns its exit code, or -1 when it is still running at the
// time-out or there is no client to wait for. A time-out of 0 checks once.
int WindowPlay::WaitForExit(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child is reaped and the system may give its pid to another process, so it is
            // forgotten at once; later calls return -1.
            m_pid = -1;
            // A death by signal is told as shells do: signal 11 gives 128 + 11 = 139.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        Pause(50);
    } while (Clock::now() < end);
    return -1;
}

} // namespace kstest
