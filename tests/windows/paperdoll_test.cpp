// The paperdoll as a player uses it: the server opens it (0x88), it shows
// the figure and the worn items in layer order, a shirt dropped on it is put
// on (0x13), worn items are clicked, used and lifted.
#include "windows/paperdoll.h"

#include "gumps/bark.h"
#include "gumps/button.h"
#include "gumps/drag.h"
#include "support/golden.h"
#include "windows/window_fixture.h"
#include "world/objects.h"

#include "render/unifont.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kstest::ServerPacket;
using kstest::U32;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kShirtSerial = 0x40000060, kPantsSerial = 0x40000061, kGroundShirt = 0x40000062;

class PaperdollTest : public kstest::WindowWorld {
protected:
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        WindowWorld::TearDown();
    }
    CPaperdollGump* Open(uint32_t serial, const char* title)
    {
        Receive(ServerPacket(0x88).u32(serial).field(title, 60).u8(0));
        CGump* g = CGumpManager::FindGumpForObject(CObjectManager::FindObject(serial), 1, 0, CGumpManager::gumpList, 0);
        return g && g->IsPaperdollGump() ? static_cast<CPaperdollGump*>(g) : nullptr;
    }
    // Puts the paperdoll at (300, 40) and the pointer over the worn shirt.
    void PointAtWornShirt(CPaperdollGump* doll, int* x, int* y)
    {
        doll->x = 300;
        doll->y = 40;
        *x = 300 + 8 + 28, *y = 40 + 19 + 5;
        Move(*x, *y);
        Frame(10);
    }
    // The player wearing a shirt, its paperdoll open and the pointer over
    // the shirt there; false when the paperdoll does not open.
    bool OpenOverWornShirt(int* x, int* y)
    {
        Wear(kShirtSerial, kShirt, 5);
        CPaperdollGump* doll = Open(player->serial, "");
        if (!doll)
            return false;
        PointAtWornShirt(doll, x, y);
        return true;
    }
    void Click(int x, int y)
    {
        Press(x, y);
        Release(x, y);
    }
    // Two clicks 50 ms apart, then the double-click time goes by.
    void DoubleClick(int x, int y)
    {
        Click(x, y);
        Frame(50);
        Click(x, y);
        Frame(600);
    }
    CDynamicObj* Wear(uint32_t serial, int art, int layer, int hue = 0)
    {
        CDynamicObj* d = NewDynamicObj(serial, art, 0);
        d->amount = 1;
        d->hue = static_cast<uint16_t>(hue);
        EXPECT_TRUE(d->EquipOnLayer(player, layer));
        return d;
    }
};

TEST_F(PaperdollTest, TheServerOpensThePaperdollWithTheWornLayersInOrder)
{
    Wear(kShirtSerial, kShirt, 5);
    Wear(kPantsSerial, kPants, 4, 33);
    CPaperdollGump* doll = Open(player->serial, "Lord Tester");
    ASSERT_NE(doll, nullptr);
    EXPECT_EQ(doll->x, CApp::screenWidth - 120) << "at the screen's right edge";
    EXPECT_EQ(doll->own, 1);
    EXPECT_STREQ(doll->title, "Lord Tester");
    doll->ReDraw();
    EXPECT_TRUE(kstest::MatchesGolden("paperdoll_worn_layers", doll->frames[0].pBMP));
    // Pants (layer 4) are drawn after the shirt (layer 5): the point they share is the pants'.
    EXPECT_EQ(doll->GetLayerAt(8 + 10, 19 + 10, false), 4);
    EXPECT_EQ(doll->GetLayerAt(8 + 28, 19 + 5, false), 5); // the shirt reaches past the pants
    EXPECT_EQ(doll->GetLayerAt(3, 3, false), -1);

    // A second 0x88 raises the open paperdoll.
    int dolls = 0;
    Open(player->serial, "Lord Tester");
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        dolls += g->IsPaperdollGump();
    EXPECT_EQ(dolls, 1);
}

TEST_F(PaperdollTest, AnOverRobeHidesTheLayersBeneath)
{
    Wear(kShirtSerial, kShirt, 5);
    Wear(kPantsSerial, kPants, 4);
    CPaperdollGump* doll = Open(player->serial, "");
    ASSERT_NE(doll, nullptr);
    doll->ReDraw();
    const uint16_t* px = WindowBitmapPixels(doll->frames[0].pBMP);
    const int w = doll->frames[0].pBMP->width;
    EXPECT_EQ(px[(19 + 40) * w + 8 + 10], 0x0010) << "pants show";
    // An item on layer 24 hides layers 3 and 4.
    CDynamicObj* robe = Wear(0x40000063, kGem, 24);
    doll->ReDraw();
    EXPECT_NE(px[(19 + 40) * w + 8 + 10], 0x0010) << "pants hidden";
    robe->Release();
}

// An item from the ground (a shirt, or coins that cannot be worn) dropped at
// a point of the paperdoll: the pick-up, then what the drop there asks of the
// server. Every drop on the paperdoll is heard: the figure's mobile gets what
// it cannot wear.
struct DollDropCase {
    const char* name;
    bool wornPack;  // a backpack is worn on layer 21
    bool wornShirt; // the shirt layer is taken
    bool coins;     // coins are dropped, not the shirt
    int atX, atY;   // the drop point, from the paperdoll's corner
    Bytes (*expected)(uint32_t wearer, uint32_t pack);
};

void PrintTo(const DollDropCase& c, std::ostream* os) { *os << c.name; }

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class PaperdollDrop : public PaperdollTest, public ::testing::WithParamInterface<DollDropCase> {};

TEST_P(PaperdollDrop, TheDroppedItemGoesWhereItWasDropped)
{
    const DollDropCase& c = GetParam();
    constexpr uint32_t kPackSerial = 0x40000070;
    if (c.wornPack) {
        auto* pack = new CContainerObj(kPackSerial, kBag, 0);
        ASSERT_TRUE(pack->EquipOnLayer(player, 21));
    }
    CPaperdollGump* doll = Open(player->serial, "");
    ASSERT_NE(doll, nullptr);
    doll->x = 400;
    doll->y = 40;
    if (c.wornPack) {
        ASSERT_EQ(doll->GetLayerAt(c.atX, c.atY, true), 21);
    }
    if (c.wornShirt)
        Wear(kShirtSerial, kShirt, 5);
    CDynamicObj* shirt = Ground(kGroundShirt, c.coins ? kCoin : kShirt, 21, 20);
    Show(shirt, 200, 300);
    int x, y;
    PointAt(shirt, &x, &y);
    ClearSent();
    Drag(x, y, 400 + c.atX, 40 + c.atY);
    const std::vector<Bytes> sent = SentPackets();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], 0x07);
    EXPECT_EQ(sent[1], c.expected(player->serial, kPackSerial));
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, PaperdollDrop,
    ::testing::Values(
        // Over the figure: the shirt is put on (layer 5).
        DollDropCase{"AShirtOnTheFigureIsPutOn", false, false, false, 8 + 20, 19 + 50,
                     [](uint32_t wearer, uint32_t) { return Join({{0x13}, U32(kGroundShirt), {5}, U32(wearer)}); }},
        // Over the worn backpack: the shirt goes inside it, at no given place.
        DollDropCase{"AnItemOnTheWornBackpackGoesInside", true, false, false, 8 + 5, 19 + 5,
                     [](uint32_t, uint32_t pack) {
                         return Join({{0x08}, U32(kGroundShirt), {0xFF, 0xFF, 0xFF, 0xFF, 0x00}, U32(pack)});
                     }},
        // Coins on the figure: they cannot be worn, so the wearer gets them
        // as a drop on it in the world would give them.
        DollDropCase{"CoinsOnTheFigureGoToTheWearer", false, false, true, 8 + 20, 19 + 50,
                     [](uint32_t wearer, uint32_t) {
                         return Join({{0x08}, U32(kGroundShirt), {0xFF, 0xFF, 0xFF, 0xFF, 0x00}, U32(wearer)});
                     }},
        // A second shirt while one is worn: no slot lights, the wearer gets it.
        DollDropCase{"AShirtWhileOneIsWornGoesToTheWearer", false, true, false, 8 + 20, 19 + 50,
                     [](uint32_t wearer, uint32_t) {
                         return Join({{0x08}, U32(kGroundShirt), {0xFF, 0xFF, 0xFF, 0xFF, 0x00}, U32(wearer)});
                     }}),
    [](const ::testing::TestParamInfo<DollDropCase>& info) { return std::string(info.param.name); });

TEST_F(PaperdollTest, AWornItemIsClickedUsedAndLifted)
{
    int x, y;
    ASSERT_TRUE(OpenOverWornShirt(&x, &y));
    ClearSent();
    Click(x, y);
    Frame(600);
    EXPECT_EQ(Sent(), (Bytes{0x09, 0x40, 0x00, 0x00, 0x60}));

    ClearSent();
    DoubleClick(x, y);
    EXPECT_EQ(Sent(), (Bytes{0x06, 0x40, 0x00, 0x00, 0x60}));

    // Holding the button past the double-click time lifts it.
    ClearSent();
    Press(x, y);
    Frame(300);
    Frame(300);
    ASSERT_FALSE(SentPackets().empty());
    EXPECT_EQ(SentPackets()[0][0], 0x07);
    EXPECT_NE(CObjectManager::pDragGump, nullptr);
}

// A worn item lifted off the paperdoll is given back to its wearer by
// Escape: the wear request for its layer.
TEST_F(PaperdollTest, EscapeGivesALiftedWornItemBackToItsWearer)
{
    int x, y;
    ASSERT_TRUE(OpenOverWornShirt(&x, &y));
    ClearSent();
    Press(x, y);
    Frame(300);
    Frame(300);
    ASSERT_NE(CObjectManager::pDragGump, nullptr);
    Escape(); // the button still held over the paperdoll
    const std::vector<Bytes> sent = SentPackets();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], 0x07);
    EXPECT_EQ(sent[1], (Bytes{0x13, 0x40, 0x00, 0x00, 0x60, 5, 0, 0, 0, 1}));
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
}

TEST_F(PaperdollTest, TheChatButtonAsksTheServerForTheChat)
{
    SetChatFeatureFlag(1);
    CPaperdollGump* doll = Open(player->serial, "");
    ASSERT_NE(doll, nullptr);
    // The fixture has no art for the side buttons: the press goes to the
    // button the paperdoll made for the chat.
    CButtonGump* chat = nullptr;
    for (CGump* c = doll->firstChild; c; c = c->next)
        if (c->x == 185 && c->y == 179)
            chat = static_cast<CButtonGump*>(c);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->disabled, 0);
    ASSERT_NE(chat->callback, nullptr);
    ClearSent();
    chat->callback(chat);
    Bytes open(64, 0);
    open[0] = 0xB5; // with an empty chat name
    EXPECT_EQ(Sent(), open);
    SetChatFeatureFlag(0);
}

TEST_F(PaperdollTest, AGhostCannotUseAWornItem)
{
    CDynamicObj* shirt = Wear(kShirtSerial, kShirt, 5);
    CPaperdollGump* doll = Open(player->serial, "");
    ASSERT_NE(doll, nullptr);
    player->ghost = true;
    int x, y;
    PointAtWornShirt(doll, &x, &y);
    player->DeleteOverheadTexts();
    ClearSent();
    DoubleClick(x, y);
    EXPECT_TRUE(Sent().empty()) << "a ghost sends no use";
    ASSERT_EQ(player->OverheadTexts().size(), 1u);
    const CBarkGump* said = player->OverheadTexts()[0];
    EXPECT_EQ(said->Text(), "I am dead and cannot do that.");
    EXPECT_EQ(said->Hue(), 995);
    EXPECT_EQ(said->Font(), 3);

    // Alive again, the same double click uses the shirt and says nothing.
    player->ghost = false;
    player->DeleteOverheadTexts();
    DoubleClick(x, y);
    EXPECT_EQ(Sent(), (Bytes{0x06, 0x40, 0x00, 0x00, 0x60}));
    EXPECT_TRUE(player->OverheadTexts().empty());
    (void)shirt;
}

TEST_F(PaperdollTest, AMobileThatLeavesTakesItsPaperdollWithIt)
{
    auto* other = new CMobile(0x55, 400);
    other->AddToWorld(21, 21, 0);
    CPaperdollGump* doll = Open(0x55, "a stranger");
    ASSERT_NE(doll, nullptr);
    EXPECT_EQ(doll->own, 0);
    other->Release();
    EXPECT_FALSE(CGumpManager::IsLive(doll));
    // A paperdoll packet for no mobile opens nothing.
    EXPECT_EQ(Open(0x56, "nobody"), nullptr);
}

TEST_F(PaperdollTest, ClosingThePaperdollDeletesTheLabelBubblesAttachedToIt)
{
    CPaperdollGump* doll = Open(player->serial, "");
    ASSERT_NE(doll, nullptr);
    CBarkGump* label = player->AddOverheadText("Character Profile", 995, 3, doll, 0); // as a label click adds it
    ASSERT_EQ(label->AttachedGump(), doll);
    CBarkGump* speech = player->AddOverheadText("hail", 0, 3, nullptr, 0);
    RightClick(doll->x + 30, doll->y + 30);
    ASSERT_FALSE(CGumpManager::IsLive(doll));
    EXPECT_FALSE(CGumpManager::IsLive(label));
    EXPECT_TRUE(CGumpManager::IsLive(speech)) << "a bubble not attached stays";
    EXPECT_EQ(player->OverheadTexts(), std::vector<CBarkGump*>{speech});
}

} // namespace
