// Feeds arbitrary bytes to the readers of the installed tables. The first
// byte picks the reader: the hue table (then a version patch of one group
// cut from the tail, ramps and names looked up), the palette, the walk and
// run speeds, the map block digest (as given, then as a whole table of the
// bytes repeated; the view around the player is then loaded with the check
// on, its land made again where four blocks meet), a multi's component list
// (then the multi is placed in the fixture world beside the player), or the
// statics records of the blocks around the player (then the radar is opened
// over them; an input of no records toggles it to its small form).
#include "gumps/gumpmgr.h"
#include "render/drawitem.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "windows/radar.h"
#include "world/map.h"
#include "world/multcli.h"
#include "world/obj_mem.h"
#include "world/objects.h"
#include "core/app.h"

#include "fuzz_input.h"
#include "support/fuzz_world.h"
#include "support/mul_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr int kBlockCorner = 23; // the cell (23, 23), whose corners lie in four blocks

void Hues(const uint8_t* data, size_t size)
{
    HueManager::LoadFromBytes(data, size);
    if (size >= 2) {
        const int group = data[0] | (data[1] & 0x7F) << 8;
        const size_t patch = size > static_cast<size_t>(HueManager::kGroupBytes) ? HueManager::kGroupBytes : size;
        HueManager::PatchGroup(group - 4, data + size - patch, patch);
    }
    char name[24];
    unsigned sum = 0;
    for (int index : {-1, 0, 1, 7, 8, HueManager::kEntryCount - 1, HueManager::kEntryCount, 0x7FFF}) {
        sum += HueManager::Ramp(index)[31];
        HueManager::CopyName(index, name, sizeof name);
        HueManager::CopyName(index, name, 5);
    }
    (void)sum;
    HueManager::resetForTesting();
}

// A whole digest table of the input repeated (tables of any other size are
// refused before anything is read).
bool DigestFrom(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> table(MapManager::kDigestTableBytes);
    // Copied in doubling runs: each run starts at a multiple of size.
    size_t done = std::min(size, table.size());
    std::copy_n(data, done, table.begin());
    for (; done < table.size(); done *= 2)
        std::copy_n(table.begin(), std::min(done, table.size() - done), table.begin() + static_cast<std::ptrdiff_t>(done));
    return MapManager::LoadBlockDigestBytes(table.data(), table.size());
}

void Multi(const uint8_t* data, size_t size)
{
    ksfuzz::EnterFuzzWorld("install-tables");
    CDynamicObj* house = NewDynamicObj(0x40000100, ksfuzz::kMultiArt, 0);
    MruvuVanager::LoadMultiFromBytes(1, house, data, size);
    house->PlaceMulti(21, 21, 0, 1);
    house->PlaceMulti(22, 21, 0, 1);
    ksfuzz::ResetFuzzWorld();
}

// Opens the radar over the view and draws it; toggled, it then turns to its
// small form (closed and made anew) and is drawn again. Its colour table
// (64K entries) is costly to make: the radar stays, out of the window list,
// for the next input, which links it again and rebuilds its picture from the
// statics it served.
void ShowRadar(bool toggle)
{
    static CRadarGump* kept = nullptr;
    if (!kept) {
        CGumpManager::OpenGump(nullptr, 5010, nullptr, 0, 0);
    } else {
        kept->AddGump(nullptr);
        CGumpManager::radarGump = kept;
        kept->UpdateImage();
    }
    const Rect screen{0, 0, CApp::screenWidth, CApp::screenHeight};
    CGumpManager::DrawAllGumps(screen, 0);
    if (toggle) {
        CGumpManager::OpenGump(nullptr, 5010, nullptr, 0, 0);
        CGumpManager::DrawAllGumps(screen, 0);
    }
    kept = CRadarGump::FindOpen();
    if (kept && CGumpManager::gumpList == kept && !kept->next) {
        // Out of the list before the reset closes every window.
        CGumpManager::gumpList = CGumpManager::gumpListTail = nullptr;
        CGumpManager::radarGump = nullptr;
    } else {
        kept = nullptr; // not alone there: closed with the others
    }
}

// The block under the player and the one east of it read the input as their
// statics records (the view loads both, the radar shows the first); every
// other block has none. The install's statics are back before the input ends.
void Statics(const uint8_t* data, size_t size, bool toggleRadar)
{
    constexpr int kServed[] = {2 * MapManager::kBlocksDown + 2, 3 * MapManager::kBlocksDown + 2};
    // The index (every block a view loads) is written once; an input only
    // sets the length of the served blocks.
    static std::vector<uint8_t> index = [] {
        kstest::MulWriter w;
        for (int bx = 0; bx < ksfuzz::kMapCells / 8; ++bx)
            for (int by = 0; by < ksfuzz::kMapCells / 8; ++by)
                w.raw(bx * MapManager::kBlocksDown + by, 0, 0);
        w.entries(12 * MapManager::kBlocksDown);
        return w.index();
    }();
    // At most 64 records a block: more only repeat the same work.
    size = std::min<size_t>(size, 64 * 7);
    for (int block : kServed) {
        const size_t at = static_cast<size_t>(block) * 12 + 4;
        for (int b = 0; b < 4; ++b)
            index[at + static_cast<size_t>(b)] = static_cast<uint8_t>(size >> (8 * b));
    }
    ksfuzz::ServeStatics(index.data(), index.size(), data, size);
    ksfuzz::EnterFuzzWorld("install-tables");
    ShowRadar(toggleRadar);
    ksfuzz::RestoreStatics();
    ksfuzz::ResetFuzzWorld();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::InstallFuzzWorld("install-tables");
    ksfuzz::SilenceListener();
    if (size == 0)
        return 0;
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 6) {
    case 0: Hues(rest, n); break;
    case 1: GraphicManager::LoadPalette(rest, n); break;
    case 2: GraphicManager::LoadAnimInfo(rest, n); break;
    case 3:
        if (MapManager::LoadBlockDigestBytes(rest, n) || (n > 0 && DigestFrom(rest, n))) {
            MapManager::mapCheckEnabled = true;
            // The land stays between inputs: the tile where four blocks meet
            // is made again, so that its load checks those four blocks.
            DrawMapThingie::PurgeCell(kBlockCorner, kBlockCorner);
            ksfuzz::EnterFuzzWorld("install-tables");
            ksfuzz::ResetFuzzWorld();
        }
        break;
    case 4: Multi(rest, n); break;
    default: Statics(rest, n, n == 0); break;
    }
    return 0;
}
