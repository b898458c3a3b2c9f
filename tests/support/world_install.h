#pragma once
// A small world as an install on disk, for starting the client's data
// managers as the client does: the placeholder install of InstallWriter with
// the map, statics, art, textures, animations, multis, lights and tile data
// of a scene world written over it.
//
// The scene world (x and y below 64):
//   - flat sand (land 4) where x < 40, textured grass hills (land 3,
//     texture 1) from x 40 on;
//   - posts (item kPostArt) at (36, 26) and (35, 29);
//   - multi kHouseMulti: a 3 x 3 house of walls and a roof 20 above the floor;
//   - a torch (kTorchArt, light 1) and a coloured lamp (kLampArt, light 1);
//   - bodies 400 (a figure) and kWideBody (a wide beast below 400), each
//     with stand and walk frames in every direction, and corpses of both;
//   - gold coins (kCoinArt) with their pile arts.
#include "support/art_writer.h"
#include "support/light_writer.h"
#include "support/map_writer.h"
#include "support/multi_writer.h"
#include "support/temp_dir.h"
#include "support/tiledata_writer.h"

#include <string>

namespace kstest {

constexpr int kPostArt = 200;
constexpr int kWallArt = 210;
constexpr int kRoofArt = 211;
constexpr int kTorchArt = 220;
constexpr int kLampArt = 3948; // a colour-lit art
constexpr int kCoinArt = 3821;
constexpr int kHouseMulti = 1;
constexpr int kWideBody = 12;

struct WorldInstall {
    MapWriter map{8};
    TileDataWriter tiles;
    IndexedFiles art, textures, anim;
    MultiWriter multis;
    LightWriter lights;
    // Extra "ks.cfg" lines (name=value, CR LF ended).
    std::string extraConfig;

    // Fills the scene world described above.
    WorldInstall();

    // Writes the install below dir/sub and returns its path with a final "/".
    std::string writeTo(const TempDir& dir, const std::string& sub) const;
};

} // namespace kstest
