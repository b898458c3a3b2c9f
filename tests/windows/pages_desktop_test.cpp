// The messenger's message list and the web page window on the desktop: the
// player moves or minimises them, the desktop is saved, and after the next
// world entry they come back where they were left while GM services are up.
#include "gumps/button.h"
#include "session/desktop.h"
#include "services/messagelist.h"
#include "services/messenger.h"
#include "services/webpage.h"
#include "windows/pages_fixture.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::pair<int, std::u16string>>;

class PagesDesktopTest : public kstest::PagesWorld {
protected:
    void SetUp() override
    {
        PagesWorld::SetUp();
        Desktop::Reset();
        gmsPageLinks().connected = [] { return 1; };
    }
    void TearDown() override
    {
        PagesWorld::TearDown();
        Desktop::Reset();
        MessageStore::state = 0;
    }
    static CGump* List() { return CGumpManager::messageListGump; }
    static CGump* Web() { return CGumpManager::webPageGump; }
    // Saves, closes every window and loads the saved desktop again.
    void SaveAndComeBack()
    {
        const std::vector<uint8_t> file = Desktop::SaveToBytes();
        CGumpManager::CloseAllGumps();
        Desktop::Reset();
        lines.clear();
        ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
    }
};

TEST_F(PagesDesktopTest, TheListAndTheWebPageComeBackWhereTheyWereLeft)
{
    OpenMessageListWindow(); // never saved: the default place
    CGump* list = List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->x, kMessageListX);
    EXPECT_EQ(list->y, kMessageListY);
    EXPECT_EQ(list->width, 400);
    EXPECT_EQ(list->height, 400);
    Drag(list->x + 60, list->y + 10, list->x + 90, list->y + 30); // by its title bar
    const int listX = list->x, listY = list->y;
    ASSERT_EQ(listX, kMessageListX + 30);
    ClickChild(static_cast<HTMLGump*>(list)->buttons[HTMLGump::kMinimize]);
    ASSERT_EQ(list->minimized, 1);

    OpenWebPageWindow();
    CGump* web = Web();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->width, 640);
    EXPECT_EQ(web->height, 480);
    web->OnResize(500, 400, 0); // the resize outline's end
    web->MoveGump(20, 10);

    SaveAndComeBack();
    list = List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->minimized, 1);
    EXPECT_EQ(list->restoreX, listX); // where it opens again
    EXPECT_EQ(list->restoreY, listY);
    EXPECT_EQ(list->width, 400);
    EXPECT_EQ(list->height, 400);
    web = Web();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->minimized, 0);
    EXPECT_EQ(web->x, 20);
    EXPECT_EQ(web->y, 10);
    EXPECT_EQ(web->width, 500);
    EXPECT_EQ(web->height, 400);
    // Both asked their server again: the list and the start page.
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::pair<int, std::u16string>{9, u""}), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::pair<int, std::u16string>{1, WebPageGump::StartPage()}),
              lines.end());
}

TEST_F(PagesDesktopTest, AClosedWindowKeepsItsPlaceAndIsNotReopened)
{
    OpenMessageListWindow();
    List()->MoveGump(-100, -50);
    (void)Desktop::SaveToBytes(); // an earlier save noted the place
    ClickChild(static_cast<HTMLGump*>(List())->buttons[HTMLGump::kClose]);
    ASSERT_EQ(List(), nullptr);

    SaveAndComeBack();
    EXPECT_EQ(List(), nullptr);
    EXPECT_EQ(Desktop::MessageListGeometry().open, 0);
    OpenMessageListWindow(); // the mailbag's or the macro's call later
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->x, kMessageListX - 100);
    EXPECT_EQ(List()->y, kMessageListY - 50);
}

TEST_F(PagesDesktopTest, WithoutGMServicesTheWindowsStayClosed)
{
    OpenMessageListWindow();
    OpenWebPageWindow();
    gmsPageLinks().connected = [] { return 0; };
    SaveAndComeBack();
    EXPECT_EQ(List(), nullptr);
    EXPECT_EQ(Web(), nullptr);
    EXPECT_EQ(Desktop::WebPageGeometry().open, 1); // kept for the next save
    EXPECT_TRUE(lines.empty());
}

TEST_F(PagesDesktopTest, ARecordCutShortEndsTheLoad)
{
    OpenMessageListWindow();
    std::vector<uint8_t> file = Desktop::SaveToBytes();
    CGumpManager::CloseAllGumps();
    Desktop::Reset();
    // The open list's record (kind 14 and 24 bytes) is the first after the
    // serial; cut it in the middle.
    const size_t at = 4;
    ASSERT_GT(file.size(), at + 25u);
    ASSERT_EQ(file[at], 14);
    file.resize(at + 10);
    EXPECT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
    EXPECT_EQ(List(), nullptr);
    EXPECT_EQ(Desktop::MessageListGeometry().x, -1);
}

// A desktop file is outside input: a page saved with any size opens at most
// as large as the screen, where it was left.
TEST_F(PagesDesktopTest, APageSavedAtAnySizeOpensWithinTheScreen)
{
    struct Case {
        int32_t width, height;
        int wantWidth, wantHeight;
    };
    const int screen[2] = {CApp::screenWidth, CApp::screenHeight};
    CApp::screenWidth = 800, CApp::screenHeight = 600;
    const Case cases[] = {
        {500, 400, 500, 400},
        {0x7FFFFFFF, 0x7FFFFFFF, 800, 600},
        {70000, 350, 800, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::vector<uint8_t> file;
        auto u32 = [&](uint32_t v) {
            for (int k = 0; k < 4; ++k)
                file.push_back(static_cast<uint8_t>(v >> (8 * k)));
        };
        u32(player->serial);
        for (uint8_t kind : {13, 14}) { // the web page, the message list: open
            file.push_back(kind);
            for (int32_t v : {30, 20, c.width, c.height, 0, 1})
                u32(static_cast<uint32_t>(v));
        }
        CGumpManager::CloseAllGumps();
        Desktop::Reset();
        ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
        for (CGump* page : {Web(), List()}) {
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->x, 30);
            EXPECT_EQ(page->y, 20);
            EXPECT_EQ(page->width, c.wantWidth);
            EXPECT_EQ(page->height, c.wantHeight);
        }
    }
    CGumpManager::CloseAllGumps();
    CApp::screenWidth = screen[0], CApp::screenHeight = screen[1];
}

} // namespace
