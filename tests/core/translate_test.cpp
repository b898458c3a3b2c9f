/*
 * Exercises the translation client over a real loopback socket against a scripted peer. The
 * fixture gives each test its own runtime directory, settings and reset client. Start then holds
 * the running marker, enables and installs the client, accepts its connection and picks the target
 * language. Requests go out through requestTranslation, Packet::update reads the replies, and
 * Record gathers what the callbacks deliver in a global list that the tests compare. The last test
 * leaves the marker out, so that install has to launch the server program itself.
 */
#include "core/translate.h"

#include "os/clock.h"
#include "os/instance_lock.h"
#include "os/socket.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "support/translation_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using LTS = LanguageTranslationServer;

// One call of the callback. The prefix is optional so that a null pointer stays distinct from an
// empty string.
struct Answer {
    intptr_t userData;
    uint32_t value;
    std::optional<std::u16string> prefix;
    std::u16string text;
};
// Global because Record is a plain function and cannot capture a test's state; SetUp empties it
// for each test.
std::vector<Answer> g_answers;

void Record(intptr_t userData, uint32_t value, const char16_t* prefix, const char16_t* text)
{
    // Both strings are copied here, so an answer does not depend on the pointers after the
    // callback returns. Only prefix may be null; text goes straight into a string.
    g_answers.push_back({userData, value, prefix ? std::optional<std::u16string>(prefix) : std::nullopt, text});
}

// A scripted server on 127.0.0.1 that the client finds already running (its
// marker is held in a runtime directory of the test's own).
class TranslateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old)
            oldRuntime = old;
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        // Saved before the address and port are overwritten, so TearDown can put back the settings
        // as they were.
        saved = configSettings();
        configSettings().translationAddress = kTranslationServerAddress;
        configSettings().translationPort = peer.port();
        LTS::resetForTesting();
        LTS::setUserLanguageCode("enu");
        g_answers.clear();
    }
    void TearDown() override
    {
        // The client is reset first, while the test's settings, runtime directory, marker and peer
        // still exist.
        LTS::resetForTesting();
        configSettings() = saved;
        if (oldRuntime)
            setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // The server runs and accepts: the client connects at install.
    void Start()
    {
        // With the marker held before install, the client takes the server to be running and
        // connects instead of starting a program.
        ASSERT_EQ(marker.Create(LTS::kRunningMarker), os::InstanceMarker::Result::Created);
        LTS::enable();
        LTS::install();
        // This holds before the peer accepts, because the system completes a loopback connection
        // from the listen queue.
        ASSERT_TRUE(LTS::isConnected());
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(LTS::setTargetLanguageCode("deu"));
    }
    // Runs the main loop's reply checks until done holds.
    static bool UpdateUntil(const std::function<bool()>& done)
    {
        // Gives up after 2000 rounds, at least two seconds of sleeping. A condition that already
        // holds runs no update.
        for (int i = 0; i < 2000 && !done(); ++i) {
            LTS::Packet::update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asked once more because the last round's update may have fulfilled it.
        return done();
    }

    // Declared first and so destroyed last: the marker is released before its directory goes.
    kstest::TempDir runtime;
    std::optional<std::string> oldRuntime;
    os::InstanceMarker marker;
    kstest::TranslationPeer peer;
    ConfigSettings saved;
};

TEST_F(TranslateTest, ARequestGoesToTheServerAndItsReplyReachesTheCallback)
{
    Start();
    const int id = LTS::requestTranslation(u"Grub: ", u"hallo welt", Record, 7, 0x77);
    EXPECT_EQ(id, 1);
    kstest::TranslationPeer::Request r;
    ASSERT_TRUE(peer.ReadRequest(&r));
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.bytes, 34u); // a 10-character text
    EXPECT_EQ(r.text, u"hallo welt");
    EXPECT_EQ(r.targetWord, LTS::languageWord("deu"));
    EXPECT_EQ(r.userWord, LTS::languageWord("enu"));
    // The shift leaves the whole upper half, so the third letter sits in bits 16 to 23 and the top
    // byte is zero.
    EXPECT_EQ(LTS::languageWord("deu") >> 16, static_cast<uint32_t>('u'));

    // The reply arrives in two pieces; nothing is answered before it is whole.
    const std::vector<uint8_t> reply = kstest::TranslationPeer::Reply(1, u"hello world");
    ASSERT_TRUE(peer.Send({reply.begin(), reply.begin() + 15}));
    for (int i = 0; i < 50; ++i)
        LTS::Packet::update();
    EXPECT_TRUE(g_answers.empty());
    ASSERT_TRUE(peer.Send({reply.begin() + 15, reply.end()}));
    ASSERT_TRUE(UpdateUntil([] { return !g_answers.empty(); }));
    ASSERT_EQ(g_answers.size(), 1u);
    EXPECT_EQ(g_answers[0].userData, 7);
    EXPECT_EQ(g_answers[0].value, 0x77u);
    EXPECT_EQ(g_answers[0].prefix, std::u16string(u"Grub: "));
    EXPECT_EQ(g_answers[0].text, u"hello world");
    // The callback gets prefix and text apart, while the stored translation has them joined.
    EXPECT_EQ(std::u16string(LTS::translationOf(1)), u"Grub: hello world");
}

TEST_F(TranslateTest, RepliesRunTogetherUnknownIdsAndRepeatsAreHandledEachInTurn)
{
    Start();
    ASSERT_EQ(LTS::requestTranslation(nullptr, u"eins", Record, 0, 1), 1);
    ASSERT_EQ(LTS::requestTranslation(nullptr, u"zwei", Record, 0, 2), 2);
    kstest::ReportCapture reports;
    std::vector<uint8_t> block;
    // Four replies give three answers: 2, then 1 twice. The unknown 99 only leaves a warning, and
    // the repeat replaces the stored text of request 1.
    for (const auto& [id, text] : std::vector<std::pair<int, std::u16string>>{
             {2, u"two"}, {99, u"nobody asked"}, {1, u"one"}, {1, u"one again"}}) {
        const std::vector<uint8_t> r = kstest::TranslationPeer::Reply(id, text);
        block.insert(block.end(), r.begin(), r.end());
    }
    // Sent as one block, so the client has to find where each reply ends.
    ASSERT_TRUE(peer.Send(block));
    ASSERT_TRUE(UpdateUntil([] { return g_answers.size() == 3; }));
    EXPECT_EQ(g_answers[0].text, u"two");
    EXPECT_EQ(g_answers[0].prefix, std::nullopt);
    EXPECT_EQ(g_answers[1].text, u"one");
    EXPECT_EQ(g_answers[2].text, u"one again");
    EXPECT_EQ(std::u16string(LTS::translationOf(1)), u"one again");
    EXPECT_EQ(reports.count(KSReport::Warning, "Packet already translated!"), 1);
    EXPECT_EQ(reports.count(KSReport::Warning, "unknown request 99"), 1);
    EXPECT_TRUE(LTS::isConnected());
}

TEST_F(TranslateTest, TargetLanguagesAndRequestsAreRefusedWhereNothingCanBeTranslated)
{
    struct Case {
        const char* code;
        bool accepted;
    };
    // Accepted codes may be in either case, as deu and FRA show.
    for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"ENU", false}, Case{"eng", false},
                          Case{"deu", true}, Case{"FRA", true}})
        EXPECT_EQ(LTS::setTargetLanguageCode(c.code), c.accepted) << (c.code ? c.code : "null");
    EXPECT_STREQ(LTS::getTargetLanguageCode(), "FRA"); // refused codes changed nothing

    // Not enabled: nothing is started or sent.
    LTS::install();
    EXPECT_TRUE(LTS::isInstalled());
    EXPECT_FALSE(LTS::isRunning());
    EXPECT_EQ(LTS::requestTranslation(nullptr, u"salut", Record, 0, 0), -1);

    LTS::resetForTesting();
    LTS::setUserLanguageCode("enu");
    Start();
    EXPECT_EQ(LTS::requestTranslation(nullptr, nullptr, Record, 0, 0), -1);
    // One unit over the limit, the shortest text refused for its length.
    const std::u16string huge(LTS::kMaxTextUnits + 1, u'a');
    EXPECT_EQ(LTS::requestTranslation(nullptr, huge.c_str(), Record, 0, 0), -1);
    // The user's own language is not translated.
    LTS::setUserLanguageCode("deu");
    // The languages are compared at each request: deu was accepted as the target while the user's
    // language was still enu.
    EXPECT_EQ(LTS::requestTranslation(nullptr, u"hallo", Record, 0, 0), -1);
    LTS::setUserLanguageCode("enu");
    // Id 1 shows that the refused requests used up no ids.
    EXPECT_EQ(LTS::requestTranslation(nullptr, u"hallo", Record, 0, 0), 1);

    // Once the server has gone, requests are refused (the caller shows the
    // text as it is) until it accepts again.
    peer.CloseClient();
    ASSERT_TRUE(UpdateUntil([] { return !LTS::isConnected(); }));
    EXPECT_EQ(LTS::requestTranslation(nullptr, u"hallo", Record, 0, 0), -1);
}

TEST_F(TranslateTest, OnlyTheLocalAddressIsUsed)
{
    // The marker is held, so the address alone keeps the client from connecting.
    ASSERT_EQ(marker.Create(LTS::kRunningMarker), os::InstanceMarker::Result::Created);
    configSettings().translationAddress = 0x0A000001; // 10.0.0.1
    LTS::enable();
    LTS::install();
    EXPECT_TRUE(LTS::isInstalled());
    EXPECT_FALSE(LTS::isRunning());
    EXPECT_FALSE(LTS::isConnected());
    EXPECT_FALSE(peer.Accept(100));

    // The socket class refuses the address too; the local socket below, on the same port, is
    // valid.
    CStreamSock remote(0x0A000001, peer.port());
    EXPECT_FALSE(remote.valid());
    EXPECT_FALSE(remote.Connect());
    CStreamSock local(kTranslationServerAddress, peer.port());
    EXPECT_TRUE(local.valid());
}

TEST_F(TranslateTest, AServerThatNeverEndsAReplyIsDroppedInsteadOfFillingTheClient)
{
    Start();
    ASSERT_EQ(LTS::requestTranslation(nullptr, u"hallo", Record, 0, 0), 1);
    kstest::TranslationPeer::Request r;
    ASSERT_TRUE(peer.ReadRequest(&r));
    kstest::ReportCapture reports;
    std::vector<uint8_t> endless(12, 1);
    // Two bytes for each unit of the longest text and 64 more, with no zero byte anywhere in the
    // block.
    endless.insert(endless.end(), 2 * LTS::kMaxTextUnits + 64, 'x');
    ASSERT_TRUE(peer.Send(endless));
    ASSERT_TRUE(UpdateUntil([] { return !LTS::isConnected(); }));
    EXPECT_EQ(reports.count(KSReport::Error, "was dropped"), 1);
    EXPECT_TRUE(peer.ClientClosed());
    // The unanswered request gets its own text back, so it is still shown.
    ASSERT_EQ(g_answers.size(), 1u);
    EXPECT_EQ(g_answers[0].text, u"hallo");
}

TEST_F(TranslateTest, ARequestTheServerDoesNotAnswerInTimeComesBackUntranslated)
{
    // Set up before Start, so that the requests are timed by this clock.
    os::FakeClock clock(1000);
    Start();
    ASSERT_EQ(LTS::requestTranslation(u"Grub: ", u"eins", Record, 3, 4), 1);
    clock.advance(LTS::kReplyWaitMs / 2);
    ASSERT_EQ(LTS::requestTranslation(nullptr, u"zwei", Record, 0, 0), 2);
    LTS::Packet::update();
    EXPECT_TRUE(g_answers.empty());
    // For a wait of 1000 ms, say, the first request is now 1001 ms old and the second 501.
    clock.advance(LTS::kReplyWaitMs / 2 + 1);
    LTS::Packet::update();
    ASSERT_EQ(g_answers.size(), 1u); // only the older one waited long enough
    EXPECT_EQ(g_answers[0].userData, 3);
    EXPECT_EQ(g_answers[0].prefix, std::u16string(u"Grub: "));
    EXPECT_EQ(g_answers[0].text, u"eins");

    // Its late reply is dropped; the other one still gets its translation.
    kstest::ReportCapture reports;
    std::vector<uint8_t> block = kstest::TranslationPeer::Reply(1, u"one");
    const std::vector<uint8_t> two = kstest::TranslationPeer::Reply(2, u"two");
    block.insert(block.end(), two.begin(), two.end());
    ASSERT_TRUE(peer.Send(block));
    // Nothing advances the fake clock during this loop, so the second request cannot time out
    // while its reply is awaited. Reply 1 comes first in the block, so a second answer reading
    // "two" shows that it added none.
    ASSERT_TRUE(UpdateUntil([] { return g_answers.size() == 2; }));
    EXPECT_EQ(g_answers[1].text, u"two");
    EXPECT_EQ(reports.count(KSReport::Warning, "shown untranslated"), 1);
}

TEST_F(TranslateTest, RequestIdsRestartAtOneWhenTheCounterWraps)
{
    // Counting past INT_MAX would overflow a signed int, and ids must not meet the -1 that marks a
    // refusal.
    LTS::Packet::setNextId(INT_MAX);
    EXPECT_EQ(LTS::Packet::generateId(), INT_MAX);
    EXPECT_EQ(LTS::Packet::generateId(), 1);
    EXPECT_EQ(LTS::Packet::generateId(), 2);
}

TEST_F(TranslateTest, TheServerProgramIsStartedFromTheInstallWithItsPortAndDirectory)
{
    // A stand-in program that writes its arguments beside itself and waits.
    kstest::TempDir install;
    // Each argument goes on a line of its own. The exec puts sleep in the shell's place, so ending
    // the started process leaves no child behind.
    const std::string program = install.write(LTS::kProgramName, "#!/bin/sh\n"
                                                                 "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                                                                 "exec sleep 30\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // Only the directory of this path matters here; the test writes no such file.
    const std::string exe = install.file("client");
    FileManager::setInstallValueReader([exe](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "ExePath")
            return exe;
        return std::nullopt;
    });
    FileManager::startup();
    LTS::enable();
    LTS::install();
    EXPECT_TRUE(LTS::isRunning());
    EXPECT_TRUE(LTS::isConnected()); // the scripted server listens on the port
    EXPECT_TRUE(peer.Accept());

    std::string args;
    // Waits for two complete lines, up to 500 sleeps of 10 ms. Without a first newline, npos + 1
    // wraps to 0 and the outer search fails as well, so an absent or half-written file means
    // another round.
    for (int i = 0; i < 500 && args.find('\n', args.find('\n') + 1) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(program + ".args");
        std::stringstream text;
        text << in.rdbuf();
        args = text.str();
    }
    const std::string dir = install.path().string() + "/";
    EXPECT_EQ(args, "-p=" + std::to_string(peer.port()) + "\n-d=" + dir + "\n");

    LTS::uninstall(); // ends the program it started
    EXPECT_FALSE(LTS::isInstalled());
    EXPECT_FALSE(LTS::isRunning());
    EXPECT_TRUE(peer.ClientClosed());
    FileManager::shutdown();
    // The reader names a directory that is deleted with this test, so it must not stay set for
    // later ones.
    FileManager::setInstallValueReader(nullptr);
}

} // namespace
