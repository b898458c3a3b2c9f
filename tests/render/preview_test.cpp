// The house placement preview as the player meets it: the server's multi
// target request through the receive path, the pointer moved over the world
// view cell by cell with a redraw each time, and the click that answers.
#include "render/preview.h"

#include "gumps/gumpmgr.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "net/target.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "support/art_writer.h"
#include "support/fixture_world.h"
#include "support/golden.h"
#include "support/multi_writer.h"
#include "support/server_packet.h"
#include "support/test_peer.h"
#include "support/wired_program.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using kstest::ServerPacket;

constexpr int kPreviewW = 240, kPreviewH = 160;
constexpr int kWall = 0x0300, kPillar = 0x0301, kHouse = 5, kTower = 6;

// A wall block: a 44 x 50 picture, brick red with darker mortar rows.
std::vector<uint16_t> Wall()
{
    std::vector<uint16_t> p(44 * 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 44; ++x)
            p[y * 44 + x] = (y % 8 == 0 || (x + (y / 8) * 11) % 22 == 0) ? 0x294A : 0x5D08;
    return p;
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.art.set(0x4000 + kWall, kstest::ItemArtFromPixels(44, 50, Wall()));
        world.tiles.item(kWall, {0, 0, 0, 0, 0, 0, 0, 20, "wall"});
        world.art.set(0x4000 + kPillar, kstest::ItemArtFromPixels(44, 140, std::vector<uint16_t>(44 * 140, 0x5D08)));
        world.tiles.item(kPillar, {0, 0, 0, 0, 0, 0, 0, 60, "pillar"});
        kstest::MultiWriter multis;
        multis.add(kHouse, {{kWall, 0, 0, 0, 0}, {kWall, 1, 0, 0, 1}, {kWall, 0, 1, 0, 1}, {kWall, 1, 1, 0, 1}});
        // Two storeys: a second wall 20 above each of two ground walls, the
        // second pair one cell behind the first.
        multis.add(kTower,
                   {{kWall, 0, 0, 0, 0}, {kWall, 0, 0, 20, 1}, {kWall, -1, -1, 0, 1}, {kWall, -1, -1, 20, 1}});
        world.cache.put(13, multis.index()).put(14, multis.data());
        kstest::BuildFixtureWorld(world, false);
        CApp::inGame = 1;
        player = new CPlayerMobile(0x10, 0);
        CApp::pPlayer = player;
        CApp::playerSerial = 0x10;
        player->AddToWorld(32, 32, MapManager::GetCellZ(32, 32)); // the land follows a placed player
        MapManager::SetCenter(32, 32, MapManager::GetCellZ(32, 32), 0);
        DrawManager::viewOffsetX = (32 - 32 + MapManager::kMapWidth) * 22 - kPreviewW / 2;
        DrawManager::viewOffsetY = (32 + 32) * 22 - MapManager::centerZ * 4 - kPreviewH / 2;
        GraphicManager::pMapGump = new CMapGump();
        pMultiTarget = &preview;
        for (int id = 0; id < 256; ++id)
            saved[id] = GetPacketHandler(static_cast<uint8_t>(id));
        RegisterTargetPacketHandlers();
        sock = new CClientSock();
        sock->m_gameConnection = 1;
        CApp::pClientSock = sock;
        record = NewConnectionRecord("shard", sock);
        CApp::currentConnection = record;
    }
    void TearDown() override
    {
        CApp::currentConnection = nullptr;
        FreeConnectionRecord(record);
        CApp::pClientSock = nullptr;
        delete sock;
        for (int id = 0; id < 256; ++id)
            RegisterPacketHandler(static_cast<uint8_t>(id), saved[id]);
        DeleteAllPreviewObjs();
        pMultiTarget = nullptr;
        delete GraphicManager::pMapGump;
        CApp::ClearTargetCursor();
        CApp::inGame = 0;
        CApp::pPlayer = nullptr;
        CApp::playerSerial = 0;
        delete player;
        ReleaseWorldList();
    }
    void Receive(const ServerPacket& p)
    {
        const std::vector<uint8_t> stream = kstest::HuffmanEncodePackets({p.bytes()});
        ASSERT_EQ(sock->TakeReceived(stream.data(), static_cast<int>(stream.size())), static_cast<int>(stream.size()));
        sock->ProcessInput();
    }
    // The view point over the middle of a cell's diamond.
    static void CellPoint(int cx, int cy, int* x, int* y)
    {
        *x = (cx - cy + MapManager::kMapWidth) * 22 - DrawManager::viewOffsetX;
        *y = (cx + cy) * 22 - MapManager::GetCellZ(cx, cy) * 4 - DrawManager::viewOffsetY + 22;
    }
    // The view boxes preview items at these cells and height z have.
    static Rect ExpectedBoxes(const std::vector<std::pair<int, int>>& cells, int z)
    {
        Rect u{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        for (auto [x, y] : cells) {
            auto* p = new CPreviewObj(kWall, x, y, z);
            const Rect b = Intersect(p->ViewBox(), DrawManager::FullViewRect());
            u = Rect{std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right),
                     std::max(u.bottom, b.bottom)};
            p->Release();
        }
        DrawManager::dirtyCount = 0;
        return u;
    }
    // One frame with the pointer at (x, y); the union of what it leaves dirty
    // for the next frame (the boxes of the preview items it showed).
    static Rect FrameAt(int x, int y)
    {
        MouseManager::SetCursorPos(x, y);
        DrawManager::dirtyCount = 0;
        DrawManager::fullRedrawPending = 0;
        DrawManager::RedrawDirtyRects();
        Rect u{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        for (int i = 0; i < DrawManager::dirtyCount; ++i) {
            const Rect& r = DrawManager::dirtyList[i];
            u = Rect{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                     std::max(u.bottom, r.bottom)};
        }
        return u;
    }
    // A static of the art standing on the ground of its cell.
    static CObj* StaticOnGround(int art, int x, int y)
    {
        CObj* o = NewStaticObj(art);
        o->AddToWorld(x, y, MapManager::GetCellZ(x, y));
        return o;
    }
    std::vector<uint8_t> TakeSent()
    {
        std::vector<uint8_t> out(sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount);
        sock->m_sendCount = 0;
        return out;
    }
    static ServerPacket MultiRequest(uint32_t cursor, int multi)
    {
        ServerPacket p(0x99);
        p.u8(1).u32(cursor).u32(0).u16(0).u16(0).u16(0).u16(0).u16(multi).u16(0).u16(0).u16(0);
        return p;
    }

    kstest::WorldFixture world{kPreviewW, kPreviewH};
    kstest::WiredProgram wired;
    CMultiTarget preview;
    CPlayerMobile* player = nullptr;
    PacketHandler saved[256] = {};
    CClientSock* sock = nullptr;
    ConnectionRecord* record = nullptr;
};

bool SameRect(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(PreviewTest, FollowsThePointerCellByCellAndAClickAnswersTheTarget)
{
    Receive(MultiRequest(0xABCD, kHouse));
    ASSERT_TRUE(preview.List());
    EXPECT_STREQ(preview.List()->name, "multi");
    EXPECT_EQ(preview.List()->components.size(), 4u); // every record, whatever its flags
    EXPECT_EQ(preview.active, 1);
    EXPECT_EQ(CApp::targetCursorUp, 1);

    for (auto [cx, cy] : std::vector<std::pair<int, int>>{{31, 31}, {32, 31}, {32, 32}, {31, 32}}) {
        int x, y;
        CellPoint(cx, cy, &x, &y);
        int tx = -1, ty = -1;
        MouseManager::GetTileAtPoint(x, y, &tx, &ty);
        ASSERT_EQ(tx, cx);
        ASSERT_EQ(ty, cy);
        // The whole house stands on the pointer's cell.
        const Rect expected = ExpectedBoxes({{cx, cy}, {cx + 1, cy}, {cx, cy + 1}, {cx + 1, cy + 1}},
                                            CObjectManager::GetTopZAt(cx, cy));
        EXPECT_TRUE(SameRect(FrameAt(x, y), expected)) << cx << "," << cy;
        EXPECT_EQ(PreviewListHead(), nullptr); // gone again after its frame
    }

    // The click drops the preview and answers with the ground under it.
    int x, y;
    CellPoint(32, 31, &x, &y);
    TakeSent();
    MouseManager::OnLButtonDown(static_cast<int16_t>(x), static_cast<int16_t>(y));
    MouseManager::OnLButtonUp(static_cast<int16_t>(x), static_cast<int16_t>(y));
    EXPECT_EQ(preview.List(), nullptr);
    EXPECT_EQ(preview.active, 0);
    const std::vector<uint8_t> sent = TakeSent();
    ASSERT_EQ(sent.size(), 19u);
    EXPECT_EQ(sent[0], 0x6C);
    EXPECT_EQ(sent[1], 1); // a place
    EXPECT_EQ((sent[2] << 24 | sent[3] << 16 | sent[4] << 8 | sent[5]), 0xABCD);
    EXPECT_EQ((sent[11] << 8 | sent[12]), 32);
    EXPECT_EQ((sent[13] << 8 | sent[14]), 31);
    EXPECT_EQ(CApp::targetCursorUp, 0);
    // Nothing more is placed.
    const Rect none = FrameAt(x, y);
    EXPECT_GT(none.left, none.right);
}

TEST_F(PreviewTest, PointerOverAnotherGumpOrAMissingMultiShowsNothing)
{
    Receive(MultiRequest(0x1, 99)); // not in the data files
    EXPECT_EQ(preview.List(), nullptr);
    Receive(MultiRequest(0x2, kHouse));
    ASSERT_TRUE(preview.List());
    Receive(MultiRequest(0x3, 99)); // the list before stays
    ASSERT_TRUE(preview.List());
    EXPECT_EQ(preview.List()->components.size(), 4u);

    // A window covering the whole view (it links itself on top).
    CGump* cover = new CMapGump();
    int x, y;
    CellPoint(32, 32, &x, &y);
    MouseManager::SetCursorPos(x, y);
    ASSERT_NE(CGumpManager::GetGumpAt(x, y), GraphicManager::pMapGump);
    const Rect r = FrameAt(x, y);
    EXPECT_GT(r.left, r.right);
    delete cover;
}

TEST_F(PreviewTest, ComponentsStandAtTheirOwnHeightAboveThePointersCell)
{
    Receive(MultiRequest(0x8, kTower));
    ASSERT_TRUE(preview.List());
    // A tall static on the second cell does not lift the component over it.
    CObj* post = StaticOnGround(kWall, 31, 30);
    int x, y;
    CellPoint(32, 31, &x, &y);
    MouseManager::SetCursorPos(x, y);
    const int base = CObjectManager::GetTopZAt(32, 31);
    PlacePreviewForFrame();
    struct Placed {
        int x, y, z;
        bool operator==(const Placed&) const = default;
    };
    std::vector<Placed> placed;
    for (CPreviewObj* p = PreviewListHead(); p; p = p->previewNext)
        placed.push_back({p->locX, p->locY, p->z});
    RemovePreviewForFrame();
    EXPECT_EQ(PreviewListHead(), nullptr);
    ASSERT_EQ(placed.size(), 4u);
    // The list is newest first.
    EXPECT_EQ(placed[0], (Placed{31, 30, base + 20}));
    EXPECT_EQ(placed[1], (Placed{31, 30, base}));
    EXPECT_EQ(placed[2], (Placed{32, 31, base + 20}));
    EXPECT_EQ(placed[3], (Placed{32, 31, base}));
    post->RemoveFromWorld();
    post->Release();
}

// The preview stands on the ground under the pointer, also where a tall
// static in front of that cell covers it on the screen.
TEST_F(PreviewTest, ThePreviewStandsOnTheGroundUnderThePointerBehindATallStatic)
{
    Receive(MultiRequest(0xA, kHouse));
    ASSERT_TRUE(preview.List());
    CObj* pillar = StaticOnGround(kPillar, 33, 33);
    int x, y;
    CellPoint(32, 32, &x, &y);
    CDrawItem* top = DrawMapThingie::GetItemAtScreenLoc(x, y, 0);
    ASSERT_EQ(top, pillar) << "the pillar covers the ground cell behind it";
    int tx = -1, ty = -1;
    MouseManager::GetTileAtPoint(x, y, &tx, &ty);
    EXPECT_EQ(tx, 32);
    EXPECT_EQ(ty, 32);
    MouseManager::SetCursorPos(x, y);
    PlacePreviewForFrame();
    std::vector<std::pair<int, int>> cells;
    for (CPreviewObj* p = PreviewListHead(); p; p = p->previewNext)
        cells.emplace_back(p->locX, p->locY);
    RemovePreviewForFrame();
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{33, 33}, {32, 33}, {33, 32}, {32, 32}}));
    pillar->RemoveFromWorld();
    pillar->Release();
}

struct GoldenCase {
    uint32_t cursor;
    int multi;
    const char* golden;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.golden; }

class PreviewPicture : public PreviewTest, public ::testing::WithParamInterface<GoldenCase> {};

// The whole view with the pointer over one cell, after a full redraw.
TEST_P(PreviewPicture, ThePreviewIsDrawnOnThePointersCell)
{
    Receive(MultiRequest(GetParam().cursor, GetParam().multi));
    int x, y;
    CellPoint(32, 31, &x, &y);
    MouseManager::SetCursorPos(x, y);
    DrawManager::ForceInvalidateScreen();
    DrawManager::RedrawDirtyRects();
    const Surface ring = DrawManager::RingSurface();
    std::vector<uint16_t> px(static_cast<size_t>(kPreviewW) * kPreviewH);
    for (int j = 0; j < kPreviewH; ++j)
        for (int i = 0; i < kPreviewW; ++i)
            px[static_cast<size_t>(j) * kPreviewW + i] = ring.pixels[ring.indexOf(i, j)];
    EXPECT_TRUE(kstest::MatchesGolden(GetParam().golden, px.data(), kPreviewW, kPreviewH));
}

INSTANTIATE_TEST_SUITE_P(Multis, PreviewPicture,
                         ::testing::Values(GoldenCase{0x7, kHouse, "house_preview"},
                                           GoldenCase{0x9, kTower, "house_preview_storeys"}),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.golden);
                         });

} // namespace
