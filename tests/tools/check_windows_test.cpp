// The check that every window a packet opens passes CGump::AddGump inside
// the dispatcher's ServerWork (tools/check-windows), on small trees of its
// own and on this checkout.
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The root goes inside single quotes in a shell command, so it must not hold a single quote
// itself. 2>&1 joins the error stream to the output, so a message is found whichever stream the
// script prints it on.
kstest::CommandRun RunWindowCheck(const std::string& root)
{
    return kstest::RunCommand("python3 '" KS_SOURCE_DIR "/tools/check-windows' --root '" + root + "' 2>&1");
}

class CheckWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The owners of the list and of the handler table, as the client has them.
        tmp.write("client/src/shared/base/gumps/gump.cpp", "void Link() { CGumpManager::gumpList = this; }\n");
        // The chained assignment writes both head and tail. It passes here because of the file it
        // stands in; the same kind of write under net/ or windows/ is refused below.
        tmp.write("client/src/shared/base/gumps/gumpmgr.cpp", "void Start() { gumpList = gumpListTail = 0; }\n");
        tmp.write("client/src/shared/base/wire/receive.cpp",
                  "PacketHandler g_handlers[256];\nPacketHandler GetPacketHandler(uint8_t id) { return "
                  "g_handlers[id]; }\n");
        // Near misses that must pass: a write inside a comment, a name inside a string, and a
        // comparison, whose == must not be read as an assignment.
        tmp.write("client/src/shared/base/net/fine.cpp",
                  "// gumpList = 0 in a comment, and \"GetPacketHandler\" in a string\n"
                  "bool Same() { return CGumpManager::gumpList == nullptr; }\n"
                  "void Open() { (new CGump())->AddGump(nullptr); }\n");
    }

    kstest::TempDir tmp;
};

TEST_F(CheckWindowsTest, WindowsLinkedThroughAddGumpAndHandlersRunByTheDispatcherPass)
{
    const kstest::CommandRun run = RunWindowCheck(tmp.path().string());
    EXPECT_EQ(run.status, 0) << run.output;
}

// A table of what the check refuses: each file alone makes it fail, naming it.
TEST_F(CheckWindowsTest, AWindowLinkedOrAHandlerRunAnyOtherWayFails)
{
    struct Case {
        const char* file;
        const char* code;
        const char* says;
    };
    // The first two write the list's head and tail, the last two reach a handler by calling the
    // getter and by declaring the table.
    const Case cases[] = {
        {"client/src/shared/base/net/link.cpp", "void Open(CGump* g) { CGumpManager::gumpList = g; }\n",
         "writes the top-level gump list"},
        {"client/src/shared/base/windows/tail.cpp", "void Drop() { CGumpManager::gumpListTail = nullptr; }\n",
         "writes the top-level gump list"},
        {"client/src/shared/base/app/replay.cpp", "void Replay(ReceivedPacket& p) { GetPacketHandler(0xB0)(p); }\n",
         "runs a packet handler past CClientSock::Dispatch"},
        {"client/src/shared/base/net/table.h", "extern PacketHandler g_handlers[256];\n",
         "runs a packet handler past CClientSock::Dispatch"},
    };
    for (const Case& c : cases) {
        // A fresh tree for each case keeps the bad file of an earlier case from causing this one's
        // failure.
        kstest::TempDir tree;
        tree.write("client/src/shared/base/gumps/gump.cpp", "void Link() { CGumpManager::gumpList = this; }\n");
        tree.write(c.file, c.code);
        const kstest::CommandRun run = RunWindowCheck(tree.path().string());
        // Python also exits with 1 on an uncaught exception, so the message check below is what
        // ties the status to the finding.
        EXPECT_EQ(run.status, 1) << c.file << "\n" << run.output;
        // The code of each case stands on its file's first line, hence ":1: ".
        EXPECT_NE(run.output.find(std::string(c.file) + ":1: " + c.says), std::string::npos) << run.output;
    }
}

TEST(CheckWindowsTree, ThisCheckoutPasses)
{
    const kstest::CommandRun run = RunWindowCheck(KS_SOURCE_DIR);
    EXPECT_EQ(run.status, 0) << run.output;
}

} // namespace
