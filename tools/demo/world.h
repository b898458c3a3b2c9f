#pragma once
// The demo world: a 64 x 64 meadow with a road, a pond, a stone yard with a
// small house and a few trees, and the arts, bodies, gumps, fonts, hues,
// lights, texts, sounds and song that go with it. The demo install writes
// it; the demo shard walks its players and mobiles on it. People have two
// bodies, a man (400) and a woman (401), each standing (and idling), walking and lying dead.
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr int kWorldSize = 64;
// Columns of 512 map blocks in "map0.mul": all of a map's, the meadow and
// the sea round it. West of the meadow the surface wraps round to the
// columns below x 5120, which the view reads when the player walks there.
constexpr int kMapBlockColumns = 768;

// Land tiles.
constexpr uint16_t kGrass = 3, kDirt = 113, kWater = 168, kStone = 1001;
// Item arts.
constexpr uint16_t kWallArt = 210, kRoofArt = 211, kTreeArt = 3274, kChestArt = 3651, kBackpackArt = 3701,
                   kCoinArt = 3821, kAppleArt = 2512, kGemArt = 3859;
// A map item: using it opens the course map.
constexpr uint16_t kMapArt = 5355;
// The backpack's paperdoll picture is gump 50000 plus this.
constexpr uint16_t kBackpackAnimation = 1203;
// The clothes people wear: a shirt (a woman's bodice), a man's trousers and
// a woman's skirt. Their paperdoll pictures are gump 50000 (a man's) or
// 60000 (a woman's) plus the animation; in the world the frames of that
// animation, drawn over the body's (which shows the skin alone). The clothes
// and the hair are drawn in greys, so that a hue colours them as the
// creation screen's preview does.
constexpr uint16_t kShirtArt = 0x1517, kTrousersArt = 0x152E, kSkirtArt = 0x1516;
constexpr uint16_t kShirtAnimation = 405, kTrousersAnimation = 406, kSkirtAnimation = 407;
constexpr uint8_t kShirtLayer = 5, kTrousersLayer = 4;
// Hair (layer 11) and facial hair (layer 16): short or long hair by the
// style, one beard for every facial hair style.
constexpr uint16_t kShortHairAnimation = 408, kLongHairAnimation = 409, kBeardAnimation = 410;
uint16_t HairAnimation(uint16_t hairItem);
// The hair and facial hair items a character can be made with.
bool HairItem(uint16_t art);
bool BeardItem(uint16_t art);
// Container gumps.
constexpr uint16_t kChestGump = 0x49, kBackpackGump = 0x3C;
constexpr int kHouseMulti = 1;
constexpr uint16_t kHumanBody = 400, kWomanBody = 401;

struct Spot {
    int x, y;
};
constexpr Spot kStart{32, 37};
constexpr Spot kChestSpot{35, 30};
constexpr Spot kCoinSpot{30, 34};
constexpr Spot kMapSpot{34, 38};
// The course map of the map item: the world cells it shows and the size of
// its picture, one pixel a cell of the install's world overview.
struct CourseMapView {
    int x1, y1, x2, y2, width, height;
};
// The map item shows the whole world; the overview has two pixels a cell.
constexpr int kCourseOverviewScale = 2;
constexpr CourseMapView kCourseMap{0, 0, kWorldSize, kWorldSize, kWorldSize * kCourseOverviewScale,
                                   kWorldSize * kCourseOverviewScale};
constexpr int kCourseMapArt = 5021;

// The land tile of a cell: the meadow's, and water everywhere round it.
uint16_t LandAt(int x, int y);
// Whether someone can stand on the cell: dry land with no wall or tree, as
// the install's map and statics show it to the client.
bool Walkable(int x, int y);

struct InstallOptions {
    // The TrueType font the fonts are rendered from.
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The "keys.cfg" text; empty: fresh random keys.
    std::string keysText;
    // The login server "login.cfg" names.
    std::string loginServer = "127.0.0.1,2593";
};

// Writes the install into dir (made when missing). Returns the names of the
// files written; false and a message in *error on failure.
bool WriteInstall(const std::string& dir, const InstallOptions& options, std::vector<std::string>* written,
                  std::string* error);

} // namespace demo
