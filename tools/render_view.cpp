// Renders the world view around a map position of the generated fixture
// world to a PNG file, so a person can look at what the renderer draws.
//   render_view out.png [x y [statics]]
#include "platform/report.h"
#include "render/drawmgr.h"
#include "support/fixture_world.h"
#include "world/app.h"
#include "world/map.h"
#include "world/objects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t Crc(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c;
}

void Be32(std::vector<uint8_t>& o, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        o.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    Be32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Be32(out, Crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// RGB PNG with deflate stored blocks.
std::vector<uint8_t> EncodePng(const std::vector<uint16_t>& px, int w, int h)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const uint16_t p = px[static_cast<size_t>(y) * w + x];
            raw.push_back(static_cast<uint8_t>(((p >> 10) & 31) * 255 / 31));
            raw.push_back(static_cast<uint8_t>(((p >> 5) & 31) * 255 / 31));
            raw.push_back(static_cast<uint8_t>((p & 31) * 255 / 31));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || raw.empty();) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        at += n;
        if (raw.empty())
            break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, b << 16 | a);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    Be32(ihdr, static_cast<uint32_t>(w));
    Be32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(out, "IHDR", ihdr);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [x y [statics]]\n", argv[0]);
        return 2;
    }
    const int cx = argc > 3 ? std::atoi(argv[2]) : 32, cy = argc > 3 ? std::atoi(argv[3]) : 32;
    const bool statics = argc > 4 && std::atoi(argv[4]) != 0;
    constexpr int W = 800, H = 600;
    kstest::WorldFixture world(W, H);
    kstest::BuildFixtureWorld(world, statics);
    MapManager::SetCenter(cx, cy, MapManager::GetCellZ(cx, cy), 0);
    // Statics are only shown around a player; this one stays out of the world.
    CPlayerMobile player(1, 0, 0);
    player.SetLocation(static_cast<int16_t>(cx), static_cast<int16_t>(cy),
                       static_cast<int16_t>(MapManager::centerZ));
    CApp::pPlayer = &player;
    // Centre the player's cell in the view.
    DrawManager::viewOffsetX = (cx - cy + MapManager::kMapWidth) * 22 - W / 2;
    DrawManager::viewOffsetY = (cx + cy) * 22 - MapManager::centerZ * 4 - H / 2;
    DrawManager::ForceInvalidateScreen();
    DrawManager::RedrawDirtyRects();
    const Surface ring = DrawManager::RingSurface();
    std::vector<uint16_t> px(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            px[static_cast<size_t>(y) * W + x] = ring.pixels[ring.indexOf(x, y)];
    const std::vector<uint8_t> png = EncodePng(px, W, H);
    FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        if (f)
            std::fclose(f);
        return 1;
    }
    std::fclose(f);
    std::printf("wrote %s (%dx%d) around (%d, %d)\n", argv[1], W, H, cx, cy);
    return 0;
}
