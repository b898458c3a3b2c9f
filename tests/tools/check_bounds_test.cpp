// The check that every bound takes its figure from core/bounds.h
// (tools/check-bounds), on small trees of its own and on this checkout.
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The source directory is a string literal joined in at compile time. The root stands in single
// quotes for the shell, so it must not hold one itself. Error output is merged into the captured
// text, where the tests look for messages.
kstest::CommandRun RunBoundCheck(const std::string& root)
{
    return kstest::RunCommand("python3 '" KS_SOURCE_DIR "/tools/check-bounds' --root '" + root + "' 2>&1");
}

constexpr const char* kBoundsFile = "client/src/shared/base/core/bounds.h";
// One plain figure and one window kind, the two forms of row that the cases below imitate outside
// this file.
constexpr const char* kBoundsRows = "namespace bounds {\n"
                                    "inline constexpr int kThings = 8;\n"
                                    "inline constexpr WindowKind kBoxes{\"boxes\", 8, 0, Past::Refused};\n"
                                    "}\n";

// Bounds read from their rows, in the forms the client writes them.
TEST(CheckBoundsTest, FiguresNamedFromTheirRowsPass)
{
    kstest::TempDir tree;
    tree.write(kBoundsFile, kBoundsRows);
    // The literals in the first line stand in a comment and a string and must not count. The rest
    // reaches its figure through bounds:: names, a cast, or the "most" field of a kind; the second
    // argument of Crossed may be any amount.
    tree.write("client/src/shared/base/world/fine.cpp",
               "// g_tally.Crossed(64) in a comment, and \"ReportLimit r(5, x)\" in a string\n"
               "BoundTally g_tally(\"Fine\", \"things\", BoundTally::Past::Refused);\n"
               "ReportLimit g_faults(bounds::kThings, \"no more.\\n\");\n"
               "void Add(int n) {\n"
               "    if (n >= bounds::kThings)\n"
               "        g_tally.Crossed(static_cast<long long>(bounds::kThings),\n"
               "                        n - bounds::kThings);\n"
               "}\n"
               "void Kind(const WindowKind& kind, State* s) { s->tally.Crossed(kind.most); "
               "s->other.Crossed(s->kind->most, 2); }\n");
    const kstest::CommandRun run = RunBoundCheck(tree.path().string());
    EXPECT_EQ(run.status, 0) << run.output;
}

// A table of bounds written beside their code: each file alone makes the
// check fail, naming its line.
TEST(CheckBoundsTest, AFigureWrittenBesideItsCodeFails)
{
    struct Case {
        const char* file;
        const char* code;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"client/src/shared/base/net/literal.cpp", "void Full() { g_tally.Crossed(64); }\n", 1,
         "a bound crossed at 64, which is no row of core/bounds.h"},
        {"client/src/shared/base/gumps/local.cpp",
         "constexpr int kMaxThings = 64;\nvoid Full(Tally* t) {\n    t->Crossed(kMaxThings, 3);\n}\n", 3,
         "a bound crossed at kMaxThings"},
        {"client/src/shared/base/render/cap.cpp", "ReportLimit g_faults(50, \"no more.\\n\");\n", 1,
         "a report cap of 50, which is no row of core/bounds.h"},
        {"client/src/shared/base/render/braced.cpp", "static ReportLimit s_faults{kCap, \"no more.\\n\"};\n", 1,
         "a report cap of kCap"},
        {"client/src/shared/base/windows/kind.cpp",
         "constexpr WindowKind kMine{\"mine\", 4, 0, BoundTally::Past::OldestGone};\n", 1,
         "a window kind made outside core/bounds.h"},
        {"client/src/shared/base/services/rows.h", "namespace bounds {\ninline constexpr int kMine = 4;\n}\n", 1,
         "namespace bounds outside core/bounds.h"},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so that the file of one case cannot make the next one fail.
        kstest::TempDir tree;
        tree.write(kBoundsFile, kBoundsRows);
        tree.write(c.file, c.code);
        const kstest::CommandRun run = RunBoundCheck(tree.path().string());
        EXPECT_EQ(run.status, 1) << c.file << "\n" << run.output;
        // Builds, for instance, "client/src/shared/base/net/literal.cpp:1: ", so place and message
        // have to stand together in the output.
        const std::string where = std::string(c.file) + ":" + std::to_string(c.line) + ": ";
        EXPECT_NE(run.output.find(where + c.says), std::string::npos) << run.output;
    }
}

// Runs on the real sources, so a bound newly written beside client code shows up here, with the
// checker's output as the failure text.
TEST(CheckBoundsTree, ThisCheckoutPasses)
{
    const kstest::CommandRun run = RunBoundCheck(KS_SOURCE_DIR);
    EXPECT_EQ(run.status, 0) << run.output;
}

} // namespace
