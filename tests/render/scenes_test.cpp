// Golden scenes: a world on a fixture install, started as the client starts
// it, changed by server packets and drawn by the draw manager, compared
// pixel for pixel with the pictures in tests/golden/ (KS_UPDATE_GOLDEN=1
// rewrites them).
#include "render/drawmgr.h"
#include "render/roof.h"
#include "support/golden.h"
#include "support/scene_client.h"
#include "support/world_install.h"
#include "world/app.h"
#include "world/objects.h"

#include <gtest/gtest.h>

namespace {

using kstest::SceneClient;

constexpr uint32_t kPlayer = 0x00001234;
constexpr int kW = 320, kH = 240;

TEST(GoldenScene, LandWithSlopesATextureAndStatics)
{
    kstest::WorldInstall install;
    SceneClient client(install);
    client.enter(kPlayer, 38, 28, 0);
    EXPECT_TRUE(kstest::MatchesGolden("scene_land_statics", client.middle(kW, kH).data(), kW, kH));
}

} // namespace
