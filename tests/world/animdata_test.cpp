/*
 * Drives the animated-art table through fake world objects. Each test builds animdata records with
 * a writer, loads them, links FakeObj instances into a list and calls Update once per tick. The
 * hooks installed in SetUp let the animation code walk that list and write offsets back, so a test
 * can check both the offset and the ticks at which it was set. The expected tick numbers are
 * absolute, so the count has to start from zero in each test.
 */
#include "world/animdata.h"

#include "files/filemgr.h"
#include "report/report.h"
#include "support/animdata_writer.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A stand-in world object on the animated list.
struct FakeObj {
    int art = 0;
    bool hidden = false;
    bool valid = true;
    int offset = 0;
    std::vector<uint32_t> ticks; // ticks at which it was repositioned
    FakeObj* next = nullptr;
};

FakeObj* g_head = nullptr;

// The cast pointer is only a handle: the hooks turn it back into a FakeObj before reading it, so
// no CObj member may be touched through it.
CObj* asObj(FakeObj* o) { return reinterpret_cast<CObj*>(o); }
FakeObj* asFake(CObj* o) { return reinterpret_cast<FakeObj*>(o); }

class AnimDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string exe = dir.file("client");
        FileManager::setInstallValueReader([exe](const char* name) -> std::optional<std::string> {
            return std::string(name) == "ExePath" ? std::optional<std::string>(exe) : std::nullopt;
        });
        FileManager::startup();
        animCrap::WorldHooks h;
        h.first = [] { return asObj(g_head); };
        h.next = [](CObj* o) { return asObj(asFake(o)->next); };
        h.isValid = [](CObj* o) { return asFake(o)->valid; };
        h.isHidden = [](CObj* o) { return asFake(o)->hidden; };
        h.artId = [](CObj* o) { return asFake(o)->art; };
        h.setArtOffset = [](CObj* o, int offset) {
            asFake(o)->offset = offset;
            asFake(o)->ticks.push_back(animCrap::tick());
        };
        animCrap::SetWorldHooks(h);
    }
    void TearDown() override
    {
        // The linked objects are locals of the test body and are already gone here, so the list
        // head must not survive into the next test.
        g_head = nullptr;
        animCrap::SetWorldHooks({});
        animCrap::Clear();
        FileManager::shutdown();
        FileManager::setInstallValueReader(nullptr);
    }
    kstest::TempDir dir;
    void link(std::vector<FakeObj*> objs)
    {
        // Only the links between neighbours are written; the last object keeps the null next it
        // was created with, which ends the walk.
        for (size_t i = 0; i + 1 < objs.size(); ++i)
            objs[i]->next = objs[i + 1];
        g_head = objs.empty() ? nullptr : objs[0];
    }
    void load(const kstest::AnimDataWriter& w)
    {
        std::vector<uint8_t> bytes = w.bytes();
        animCrap::LoadFromBytes(bytes.data(), bytes.size());
    }
    void run(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            animCrap::Update();
    }
};

TEST_F(AnimDataTest, IntervalThreeDelayOneAdvancesOnTicksTwoFiveEight)
{
    kstest::AnimDataWriter w;
    // The record reads frames, start frame, frame count, interval, start delay. A step falls where
    // tick plus delay is a multiple of the interval: 2 + 1, 5 + 1 and 8 + 1 for interval 3 and
    // delay 1.
    w.set(0x0a15, {{0, 1, 2, 3}, 0, 4, 3, 1});
    load(w);
    FakeObj torch;
    torch.art = 0x0a15;
    link({&torch});
    std::vector<int> offsets;
    for (int t = 1; t <= 9; ++t) {
        animCrap::Update();
        offsets.push_back(torch.offset);
    }
    EXPECT_EQ(torch.ticks, (std::vector<uint32_t>{2, 5, 8}));
    EXPECT_EQ(offsets, (std::vector<int>{0, 1, 1, 1, 2, 2, 2, 3, 3}));
}

TEST_F(AnimDataTest, ObjectsOfOneArtShareAFrameAndTheCycleWraps)
{
    kstest::AnimDataWriter w;
    w.set(7, {{10, 20, -30}, 0, 3, 1, 0});
    load(w);
    FakeObj a, b;
    a.art = b.art = 7;
    link({&a, &b});
    std::vector<int> seen;
    for (int t = 0; t < 4; ++t) {
        animCrap::Update();
        EXPECT_EQ(a.offset, b.offset);
        seen.push_back(a.offset);
    }
    // Update steps before it writes the offset, so frame 0 is not seen first: the frames are 1, 2,
    // 0, 1. Four steps over three frames leave the entry at 4 % 3 = 1, however many objects share
    // the art.
    EXPECT_EQ(seen, (std::vector<int>{20, -30, 10, 20}));
    EXPECT_EQ(animCrap::Entry(7).frame, 1);
}

TEST_F(AnimDataTest, MissingFileKeepsOffsetZeroAndRepositionsEveryEighthTick)
{
    EXPECT_FALSE(animCrap::Load());
    FakeObj o;
    o.art = 1234;
    // A nonzero start value shows that the offset is really written: a cleared entry has interval
    // 8 and zero frames, so ticks 8 and 16 set it to 0.
    o.offset = 99;
    link({&o});
    run(17);
    EXPECT_EQ(o.ticks, (std::vector<uint32_t>{8, 16}));
    EXPECT_EQ(o.offset, 0);
    EXPECT_EQ(animCrap::Entry(0x3fff).interval, 8);
}

TEST_F(AnimDataTest, LoadsThroughTheFileManagerAndShortFileLeavesTheRestCleared)
{
    kstest::AnimDataWriter w;
    // Entry 9 lies in the second group of eight, so the writer emits two groups, entries 0 to 15.
    w.set(9, {{1, 2}, 1, 2, 5, 4});
    std::vector<uint8_t> bytes = w.bytes();
    ASSERT_EQ(bytes.size(), static_cast<size_t>(2 * animCrap::kGroupSize));
    bytes.resize(bytes.size() - 10); // entry 15 is cut
    dir.write("animdata.mul", bytes);
    ASSERT_TRUE(animCrap::Load());
    EXPECT_EQ(animCrap::Entry(9).interval, 5);
    EXPECT_EQ(animCrap::Entry(9).startDelay, 4);
    EXPECT_EQ(animCrap::Entry(9).frame, 1);
    EXPECT_EQ(animCrap::Entry(14).interval, 0); // inside the file, all zero
    EXPECT_EQ(animCrap::Entry(15).interval, 8); // cut: stays cleared
    EXPECT_EQ(animCrap::Entry(16).interval, 8);
}

TEST_F(AnimDataTest, FrameCountAndStartFrameAreBounded)
{
    // The count is capped at 64 first, then a start frame at or past the capped count becomes 0.
    // So {63, 65} keeps frame 63 of 64, while {70, 200} starts at 0.
    struct Case {
        uint8_t start, count;
        uint8_t frame, frameCount;
    } cases[] = {
        {0, 1, 0, 1}, {3, 4, 3, 4}, {4, 4, 0, 4}, {200, 4, 0, 4}, {70, 200, 0, 64}, {63, 65, 63, 64}, {1, 0, 0, 0},
    };
    kstest::AnimDataWriter w;
    for (size_t i = 0; i < std::size(cases); ++i)
        w.set(static_cast<int>(i), {{}, cases[i].start, cases[i].count, 1, 0});
    load(w);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(animCrap::Entry(static_cast<int>(i)).frame, cases[i].frame);
        EXPECT_EQ(animCrap::Entry(static_cast<int>(i)).frameCount, cases[i].frameCount);
    }
    // Stepping the oversized record many times never leaves the 64 frames.
    std::vector<int8_t> frames(64);
    for (int i = 0; i < 64; ++i)
        frames[i] = static_cast<int8_t>(i);
    w.set(4, {frames, 70, 200, 1, 0});
    load(w);
    FakeObj o;
    o.art = 4;
    link({&o});
    run(130);
    // Frame i holds offset i, so the offset names the current frame. Start 70 became 0, and 130
    // steps over 64 frames end on frame 2.
    EXPECT_EQ(o.offset, 130 % 64);
}

TEST_F(AnimDataTest, FrameCountOneKeepsOffsetZero)
{
    kstest::AnimDataWriter w;
    w.set(3, {{0, 5, 6}, 0, 1, 1, 0});
    load(w);
    FakeObj o;
    o.art = 3;
    link({&o});
    run(5);
    // With one frame the step wraps back to frame 0 each time, but the object is still
    // repositioned on all five ticks.
    EXPECT_EQ(o.ticks.size(), 5u);
    EXPECT_EQ(o.offset, 0);
}

TEST_F(AnimDataTest, HiddenObjectsAreSkippedAndAnInvalidOneEndsTheWalk)
{
    kstest::AnimDataWriter w;
    w.set(1, {{0, 4}, 0, 2, 1, 0});
    load(w);
    FakeObj hidden, shown, broken, after;
    hidden.art = shown.art = broken.art = after.art = 1;
    hidden.hidden = true;
    broken.valid = false;
    // The order matters: the hidden object comes first to show that the walk goes on past it, and
    // a valid one follows the broken object to show that the walk stops there.
    link({&hidden, &shown, &broken, &after});
    kstest::ReportCapture reports;
    animCrap::Update();
    EXPECT_TRUE(hidden.ticks.empty());
    EXPECT_EQ(shown.offset, 4);
    EXPECT_TRUE(after.ticks.empty());
    EXPECT_TRUE(reports.contains("animCrap::Update: either pointer 'pObj' is not valid"));
}

TEST_F(AnimDataTest, ArtOutsideTheTableAndIntervalZeroAreNotStepped)
{
    kstest::AnimDataWriter w;
    w.set(2, {{0, 9}, 0, 2, 0, 0});
    load(w);
    FakeObj still, outside;
    still.art = 2;
    outside.art = 0x4000;
    link({&still, &outside});
    // Sixteen ticks cover two rounds of the cleared interval of 8, so an entry wrongly treated as
    // cleared would show up. Art 0x4000 is the first id past the last entry, 0x3fff.
    run(16);
    EXPECT_TRUE(still.ticks.empty());
    EXPECT_TRUE(outside.ticks.empty());
}

TEST_F(AnimDataTest, PatchGroupReplacesEightEntries)
{
    kstest::AnimDataWriter patch;
    // Group 2047 is the last one: 8 x 2047 = 0x3ff8, and adding 7 gives 0x3fff. The count of 99 is
    // there to show that patches get the same cap of 64 as a loaded file.
    patch.set(8 * 2047, {{5}, 0, 1, 2, 0}).set(8 * 2047 + 7, {{}, 0, 99, 3, 0});
    std::vector<uint8_t> group = patch.group(2047);
    ASSERT_EQ(group.size(), static_cast<size_t>(animCrap::kGroupSize));
    EXPECT_TRUE(animCrap::PatchGroup(2047, group.data(), static_cast<int>(group.size())));
    EXPECT_EQ(animCrap::Entry(0x3ff8).frames[0], 5);
    EXPECT_EQ(animCrap::Entry(0x3ff8).interval, 2);
    EXPECT_EQ(animCrap::Entry(0x3fff).frameCount, 64);
    EXPECT_EQ(animCrap::Entry(0x3ff9).interval, 0); // written as zero by the patch

    EXPECT_FALSE(animCrap::PatchGroup(2048, group.data(), static_cast<int>(group.size())));
    EXPECT_FALSE(animCrap::PatchGroup(-1, group.data(), static_cast<int>(group.size())));
    EXPECT_FALSE(animCrap::PatchGroup(0, group.data(), animCrap::kGroupSize - 1));
    // Group 0 came one byte short and was refused as a whole, so its entries keep the cleared
    // interval.
    EXPECT_EQ(animCrap::Entry(0).interval, 8);
}

} // namespace
