// The layer check (tools/check-layers) run on small trees of its own.
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using CheckRun = kstest::CommandRun;

// Gives each test a temporary tree that passes the check; a test then adds the files that break it
// or bend it.
class CheckLayersTest : public ::testing::Test {
protected:
    void SetUp() override { writeTree(); }

    // Three layers, each file including only what is below it.
    void writeTree() const
    {
        // A row holds a layer's name and then its paths, which may be folders or single files such
        // as main.cpp. The order of the rows is the order of the layers.
        tmp.write("tools/layers/layers.txt", "# top first\n"
                                             "high  client/src/shared/base/high client/src/main.cpp\n"
                                             "low   client/src/shared/base/low\n"
                                             "src   src\n");
        // Starts with no exceptions, so an upward include fails unless a test lists it.
        exceptions("");
        tmp.write("src/os/os.h", "#pragma once\n");
        tmp.write("client/src/shared/base/low/low.h", "#pragma once\n#include \"os/os.h\"\n");
        tmp.write("client/src/shared/base/high/high.h", "#pragma once\n#include \"low/low.h\"\n");
        tmp.write("client/src/main.cpp", "#include \"high/high.h\"\n");
    }

    void exceptions(const std::string& text) const { tmp.write("tools/layers/exceptions.txt", text); }

    // The options go into the shell command unquoted, so several can be passed in one string.
    CheckRun check(const std::string& options = "") const
    {
        const std::string command =
            "python3 '" KS_SOURCE_DIR "/tools/check-layers' --root '" + tmp.path().string() + "' " + options + " 2>&1";
        return kstest::RunCommand(command);
    }

    kstest::TempDir tmp;
};

TEST_F(CheckLayersTest, IncludesThatGoDownPass)
{
    const CheckRun run = check();
    EXPECT_EQ(run.status, 0) << run.output;
    // The count shows that the tree passes by its includes alone and not through a listed
    // exception.
    EXPECT_NE(run.output.find("0 exceptions"), std::string::npos) << run.output;
}

TEST_F(CheckLayersTest, EachProblemFailsTheCheckWithItsOwnLine)
{
    const std::string upward = "#include \"high/high.h\"\n";
    // An exception names the including file by its path from the root, the header as the include
    // writes it, and a reason after "#".
    const std::string listed = "client/src/shared/base/low/low.cpp -> high/high.h  # the low side calls up\n";
    // Empty strings mean that the file is not written. The same upward include fails alone and
    // passes once listed, while a listed line without its include fails as stale. For src/
    // including the client, even an exception with a reason does not help.
    struct Case {
        const char* name;
        std::string lowSource;   // client/src/shared/base/low/low.cpp
        std::string srcSource;   // src/os/os.cpp
        std::string exceptions;
        std::string extraFile;   // a file in no layer when set
        int status;
        const char* says;
    } cases[] = {
        {"upward include", upward, "", "", "", 1, "low/low.cpp:1: includes \"high/high.h\" of layer high from layer low"},
        {"listed exception", upward, "", listed, "", 0, "1 exceptions"},
        {"exception no longer needed", "", "", listed, "", 1, "is no longer needed"},
        {"exception without a reason", upward, "", "client/src/shared/base/low/low.cpp -> high/high.h\n", "", 1,
         "says no reason"},
        {"src includes the client", "", "#include \"low/low.h\"\n",
         "src/os/os.cpp -> low/low.h  # never allowed\n", "", 1, "src/ includes the client"},
        {"a folder in no layer", "", "", "", "client/src/shared/base/other/other.h", 1, "in no layer"},
    };
    for (const Case& c : cases) {
        // The cases share one tree. This puts back the base files and the empty exceptions, but
        // does not touch the optional files, which are removed next so that none survives from an
        // earlier case. Removing a file that is not there is no error.
        writeTree();
        std::filesystem::remove(tmp.path() / "client/src/shared/base/low/low.cpp");
        std::filesystem::remove(tmp.path() / "src/os/os.cpp");
        std::filesystem::remove_all(tmp.path() / "client/src/shared/base/other");
        if (!c.lowSource.empty())
            tmp.write("client/src/shared/base/low/low.cpp", c.lowSource);
        if (!c.srcSource.empty())
            tmp.write("src/os/os.cpp", c.srcSource);
        // The content is harmless, so the file's place is all that can fail.
        if (!c.extraFile.empty())
            tmp.write(c.extraFile, "#pragma once\n");
        exceptions(c.exceptions);
        const CheckRun run = check();
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << "\n" << run.output;
    }
}

TEST_F(CheckLayersTest, ACAppMethodUsedBelowTheLayerThatDefinesItFailsTheCheck)
{
    const std::string high = "client/src/shared/base/high/app_high.cpp";
    const std::string low = "client/src/shared/base/low/app_low.cpp";
    // Defines CApp::Up in the high layer, with an include that goes down and is allowed.
    const std::string defineUp = "#include \"low/low.h\"\nvoid CApp::Up()\n{\n}\n";
    // Uses are found by name, without any include: qualified calls, pointers, and bare calls
    // inside a CApp body. Expected lines count from 1 in the low source, so the bare Up() is at 4.
    // The same name in a comment, in a string or after the body's closing brace is no use.
    struct Case {
        const char* name;
        std::string highSource;
        std::string lowSource;
        int status;
        const char* says;
    } cases[] = {
        {"a call from below", defineUp, "void Low()\n{\n    CApp::Up();\n}\n", 1,
         "low/app_low.cpp:3: uses CApp::Up, defined in client/src/shared/base/high/app_high.cpp of layer high, "
         "from layer low below it"},
        {"a function pointer taken below", defineUp, "void (*up)() = &CApp::Up;\n", 1, "low/app_low.cpp:1: uses CApp::Up"},
        {"a bare call in a CApp body below", defineUp, "void CApp::Low()\n{\n    if (1)\n        Up();\n}\n", 1,
         "low/app_low.cpp:4: uses CApp::Up"},
        {"a call from above", "void High()\n{\n    CApp::Low();\n}\n", "void CApp::Low()\n{\n}\n", 0,
         "no CApp method is used below its layer"},
        {"names in comments and texts", defineUp,
         "// CApp::Up() is called above\nconst char* text = \"CApp::Up()\";\n/* CApp::Up(); */\n", 0,
         "no CApp method is used below its layer"},
        {"a bare call after the body ends", defineUp, "void CApp::Low()\n{\n}\nvoid Up();\n", 0,
         "no CApp method is used below its layer"},
    };
    for (const Case& c : cases) {
        // Both files are written anew for every case, so nothing has to be removed between them.
        tmp.write(high, c.highSource);
        tmp.write(low, c.lowSource);
        const CheckRun run = check();
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << "\n" << run.output;
    }
}

TEST_F(CheckLayersTest, ListPrintsEveryUpwardIncludeAsAnExceptionLine)
{
    tmp.write("client/src/shared/base/low/low.cpp", "#include \"low/low.h\"\n#include \"high/high.h\"\n");
    const CheckRun run = check("--list");
    // Listing succeeds although the tree holds an upward include that the plain check would
    // refuse.
    EXPECT_EQ(run.status, 0);
    // The whole output is compared, which also proves that the include within the low layer is not
    // listed. The text after the last colon is empty, where the reason would stand.
    EXPECT_EQ(run.output, "client/src/shared/base/low/low.cpp -> high/high.h  # low -> high: \n");
}

} // namespace
