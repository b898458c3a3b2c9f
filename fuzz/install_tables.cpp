// Feeds arbitrary bytes to the readers of the installed tables. The first
// byte picks the reader: the hue table (then a version patch of one group
// cut from the tail, ramps and names looked up), the palette, the walk and
// run speeds, the map block digest (as given, then as a whole table of the
// bytes repeated; the land around the player is then loaded with the check
// on), or a multi's component list (then the multi is
// placed in the fixture world beside the player).
#include "gumps/gumpmgr.h"
#include "render/graphic.h"
#include "render/hue.h"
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
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = data[i % size];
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

// Every block of the fixture map reads the input as its statics records.
void Statics(const uint8_t* data, size_t size)
{
    // The index (every block a view loads) is written once; an input only
    // sets the length of the fixture map's blocks.
    static const std::vector<uint8_t> blank = [] {
        kstest::MulWriter w;
        for (int bx = 0; bx < ksfuzz::kMapCells / 8; ++bx)
            for (int by = 0; by < ksfuzz::kMapCells / 8; ++by)
                w.raw(bx * MapManager::kBlocksDown + by, 0, 0);
        w.entries(12 * MapManager::kBlocksDown);
        return w.index();
    }();
    // At most 64 records a block: a long input would put tens of thousands
    // of statics in the view and on the radar.
    size = std::min<size_t>(size, 64 * 7);
    std::vector<uint8_t> index = blank;
    for (int bx = 0; bx < ksfuzz::kMapCells / 8; ++bx)
        for (int by = 0; by < ksfuzz::kMapCells / 8; ++by) {
            const size_t at = static_cast<size_t>(bx * MapManager::kBlocksDown + by) * 12 + 4;
            for (int b = 0; b < 4; ++b)
                index[at + static_cast<size_t>(b)] = static_cast<uint8_t>(size >> (8 * b));
        }
    ksfuzz::ServeStatics(std::move(index), std::vector<uint8_t>(data, data + size));
    ksfuzz::EnterFuzzWorld("install-tables");
    CGumpManager::OpenGump(nullptr, 5010, nullptr, 0, 0);
    CGumpManager::DrawAllGumps({0, 0, CApp::screenWidth, CApp::screenHeight}, 0);
    ksfuzz::ResetFuzzWorld();
    ksfuzz::RestoreStatics();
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
            ksfuzz::EnterFuzzWorld("install-tables");
            ksfuzz::ResetFuzzWorld();
        }
        break;
    case 4: Multi(rest, n); break;
    default: Statics(rest, n); break;
    }
    return 0;
}
