// The amount picker as a player uses it: dragging a pile opens it; a typed
// number or the slider chooses how many are picked up.
#include "windows/stack.h"

#include "gumps/drag.h"
#include "gumps/thumb.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "support/golden.h"
#include "windows/window_fixture.h"
#include "world/objects.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// PickUp spells these four serial bytes out again, so a change here must be made there too.
constexpr uint32_t kPile = 0x40000070;

class AmountPickerTest : public kstest::WindowWorld {
protected:
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        WindowWorld::TearDown();
    }
    // Starts dragging a pile of coins off the ground: the picker opens.
    CStackGump* DragPile(int amount)
    {
        // The press moves 6 pixels with the button held, which makes it a drag of the pile. The
        // button is let go before the search, so the picker returned is one that outlived the
        // release. The first stack gump in the list is taken, so an earlier picker must be closed
        // before this is called again; null means that none opened.
        CDynamicObj* pile = Ground(kPile, kCoin, 21, 20, amount);
        Show(pile, 200, 300);
        int x, y;
        PointAt(pile, &x, &y);
        Move(x, y);
        Frame(10);
        Press(x, y);
        Move(x + 6, y);
        Frame(30);
        Release(x + 6, y);
        Frame(10);
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsStackGump())
                return static_cast<CStackGump*>(g);
        return nullptr;
    }
    static void Type(const std::string& text)
    {
        // Each byte goes to the window procedure as a character message, so "\r" acts as Enter and
        // "\b" as Backspace. The unsigned type keeps bytes above 127 from turning negative in
        // wParam.
        for (unsigned char c : text) {
            os::Message m;
            m.id = os::msg::Char;
            m.wParam = c;
            m.lParam = 1;
            MainWndProc(m);
        }
    }
    static Bytes PickUp(int amount)
    {
        // The amount goes high byte first: 3 ends the packet with 00 03.
        return {0x07, 0x40, 0x00, 0x00, 0x70, uint8_t(amount >> 8), uint8_t(amount)};
    }
};

TEST_F(AmountPickerTest, DraggingAPileOpensThePickerAndTheTypedAmountIsPickedUp)
{
    ClearSent();
    CStackGump* picker = DragPile(5);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(Sent().empty()) << "nothing is picked up before the amount is chosen";
    EXPECT_EQ(picker->amount, 5);
    EXPECT_EQ(CGumpManager::focusGump, picker);
    const std::vector<uint16_t> shot = Shot(picker);
    EXPECT_TRUE(kstest::MatchesGolden("amount_picker", shot.data(), picker->width, picker->height));
    // The picker starts at 5, yet typing 3 gives 3: the first digit replaces the starting amount.
    Type("3\r");
    EXPECT_FALSE(CGumpManager::IsLive(picker));
    EXPECT_EQ(Sent(), PickUp(3));
    ASSERT_NE(CObjectManager::pDragGump, nullptr);
    EXPECT_EQ(CObjectManager::draggedAmount, 3);
}

// The amount is what the picker holds after the keys, with no Enter sent, for a pile of 50.
struct TypedCase {
    const char* keys;
    int amount;
};

class AmountPickerTyping : public AmountPickerTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(AmountPickerTyping, TheTypedNumberKeepsWithinThePile)
{
    CStackGump* picker = DragPile(50);
    ASSERT_NE(picker, nullptr);
    Type(GetParam().keys);
    EXPECT_EQ(picker->amount, GetParam().amount) << GetParam().keys;
}

// A digit that would pass the pile is refused and the number before it stays: "51" gives 5, as 51
// is over 50. Backspace drops the last typed digit, so "42\b" leaves 4, but alone it clears the
// starting 50 to 0.
INSTANTIATE_TEST_SUITE_P(Keys, AmountPickerTyping,
                         ::testing::Values(TypedCase{"0", 0}, TypedCase{"05", 5}, TypedCase{"12", 12},
                                           TypedCase{"7x", 7}, TypedCase{"49", 49}, TypedCase{"51", 5},
                                           TypedCase{"42\b", 4}, TypedCase{"\b", 0}));

TEST_F(AmountPickerTest, AcceptingNothingPicksNothingUpAndARightClickCancels)
{
    CStackGump* picker = DragPile(5);
    ASSERT_NE(picker, nullptr);
    ClearSent();
    // Backspace brings the amount to 0, so Enter closes the picker without a pick-up packet.
    Type("\b\r");
    EXPECT_FALSE(CGumpManager::IsLive(picker));
    EXPECT_TRUE(Sent().empty());

    picker = DragPile(5);
    ASSERT_NE(picker, nullptr);
    ClearSent();
    RightClick(picker->x + 5, picker->y + 5);
    EXPECT_FALSE(CGumpManager::IsLive(picker));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(AmountPickerTest, TheSliderChoosesFromNoneToThePile)
{
    CStackGump* picker = DragPile(20);
    ASSERT_NE(picker, nullptr);
    CThumbGump* slider = picker->slider;
    ASSERT_NE(slider, nullptr);
    int sx = slider->x + 2, sy = slider->y + 2;
    // The slider's position is relative to the picker, while the mouse helpers take screen
    // coordinates.
    picker->GumpToScreenCoords(&sx, &sy);
    Move(sx, sy);
    Frame(10);
    Press(sx, sy);
    // Far past the left end, so the amount must stop at 0 and not go below it.
    Move(sx - 300, sy);
    Frame(30);
    Release(sx - 300, sy);
    EXPECT_EQ(picker->amount, 0) << "the left end";
    // The drag moved the slider, so its place is read afresh before it is grabbed again.
    sx = slider->x + 2;
    sy = slider->y + 2;
    picker->GumpToScreenCoords(&sx, &sy);
    Move(sx, sy);
    Frame(10);
    Press(sx, sy);
    // From the left end, 68 pixels must choose 10 of the 20.
    Move(sx + 68, sy);
    Frame(30);
    Release(sx + 68, sy);
    EXPECT_EQ(picker->amount, 10) << "half way";
    ClearSent();
    AcceptStack(picker);
    EXPECT_EQ(Sent(), PickUp(10));
}

TEST_F(AmountPickerTest, APileThatLeavesTakesItsPickerWithIt)
{
    CStackGump* picker = DragPile(5);
    ASSERT_NE(picker, nullptr);
    Receive(kstest::ServerPacket(0x1D).u32(kPile)); // the server removes the pile
    EXPECT_FALSE(CGumpManager::IsLive(picker));
}

} // namespace
