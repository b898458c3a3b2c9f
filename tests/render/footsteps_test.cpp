// Footsteps in the running client: a human walks through the world by the
// server's move packets, the frames go by on the program's clock and the
// view is drawn each frame, once through its dirty parts and once in full.
// Each step frame that sounds plays its footstep once.
#include "media/sound.h"
#include "support/scene_client.h"
#include "support/world_install.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using kstest::SceneClient;

TEST(Footsteps, AWalkingHumanPlaysEachStepFramesFootstepOnceHoweverOftenItIsDrawn)
{
    kstest::WorldInstall install;
    SceneClient client(install);
    client.enter(0x1234, 20, 20, 0);
    constexpr uint32_t kWalker = 0x500;
    client.feed(SceneClient::Mobile(kWalker, 400, 21, 20, 0, 2));
    client.redraw();
    auto* m = dynamic_cast<CMobile*>(CObjectManager::FindObject(kWalker));
    ASSERT_NE(m, nullptr);

    int expected = 0, played = 0;
    std::set<int> sounds;
    std::set<int> seen{m->frameCounter};
    for (int cell = 0; cell < 4; ++cell) {
        client.feed(SceneClient::Move(kWalker, 400, 22 + cell, 20, 0, 2));
        for (int f = 0; f < 40 && (m->framesLeft > 0 || m->pendingCount > 0 || f == 0); ++f) {
            const int before = SoundManager::RequestCount();
            client.frame();
            client.draw();
            client.redraw();
            client.redraw();
            const int now = SoundManager::RequestCount() - before;
            played += now;
            if (now)
                sounds.insert(SoundManager::LastRequest().sound);
            // A sounding frame of the walk cycle (1 and 6 of 9) met for the first time.
            const int c = m->frameCounter;
            if (seen.insert(c).second && (c % 9 == 1 || c % 9 == 6))
                ++expected;
            EXPECT_LE(now, 1) << "frame counter " << c;
        }
    }
    EXPECT_GT(expected, 1) << "the walk passes sounding frames";
    EXPECT_EQ(played, expected);
    EXPECT_EQ(sounds, (std::set<int>{299, 300}));
    EXPECT_TRUE(SoundManager::LastRequest().positioned);
}

} // namespace
