// The web page window and the small question, notice and edit pages as a
// player uses them: opened by the program's opener, pressed with the mouse,
// and what goes to the GM-services server recorded at its link.
#include "gumps/button.h"
#include "gumps/htmlbox.h"
#include "gumps/htmldoc.h"
#include "media/sound.h"
#include "services/messenger.h"
#include "services/webpage.h"
#include "support/golden.h"
#include "windows/pages_fixture.h"

#include <gtest/gtest.h>

namespace {

class WebPageTest : public kstest::PagesWorld {
protected:
    void SetUp() override
    {
        PagesWorld::SetUp();
        WebPageGump::ResetHistory();
    }
    static WebPageGump* Page() { return static_cast<WebPageGump*>(CGumpManager::webPageGump); }
};

// A page that records the answers of its small pages.
class Opener : public HTMLGump {
public:
    Opener()
    {
        Resize(300, 200);
        AddGump(nullptr);
    }
    int HandlePageCommand(int command, const char16_t* text, int value) override
    {
        answers.push_back({command, text ? text : u"", value});
        return keep;
    }
    struct Answer {
        int command;
        std::u16string text;
        int value;
    };
    std::vector<Answer> answers;
    int keep = 1;
};

TEST_F(WebPageTest, ANewWindowAsksForTheStartPageAndBackAlternatesTheLastTwo)
{
    OpenWebPageWindow(10, 10, 0, 0);
    WebPageGump* page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 320);
    EXPECT_EQ(page->height, 160);
    EXPECT_EQ(page->title, u"LOADING");
    EXPECT_EQ(WebPageGump::historyCount, 1);
    EXPECT_EQ(WebPageGump::historyPos, 0);
    const std::u16string start = WebPageGump::StartPage();
    EXPECT_EQ(lines, (std::vector<std::pair<int, std::u16string>>{{1, start}}));

    // A second open raises the window and asks for nothing.
    OpenWebPageWindow(10, 10, 0, 0);
    EXPECT_EQ(Page(), page);
    EXPECT_EQ(lines.size(), 1u);

    // Back with only the start page: asks for it, then Back is disabled.
    lines.clear();
    Shot(page);
    ASSERT_NE(page->buttons[HTMLGump::kBack], nullptr);
    EXPECT_EQ(page->buttons[HTMLGump::kBack]->disabled, 0);
    ClickChild(page->buttons[HTMLGump::kBack]);
    EXPECT_EQ(lines, (std::vector<std::pair<int, std::u16string>>{{1, start}}));
    EXPECT_EQ(WebPageGump::historyPos, -1);
    Shot(page);
    EXPECT_EQ(page->buttons[HTMLGump::kBack]->disabled, 1);

    // A click on a link to a page of the GM services: asked for and kept, once.
    lines.clear();
    page->SetPage(u"<TITLE>Home</TITLE><BODY><A HREF=\"gms:next\" INT>next</A></BODY>");
    EXPECT_EQ(page->title, u"Home");
    Shot(page);
    const HTMLDocument* d = page->bodyBox->Document();
    ASSERT_TRUE(d && !d->links.empty() && !d->links[0].rects.empty());
    int linkX = d->links[0].rects[0].left + 2, linkY = d->links[0].rects[0].top + 2;
    page->bodyBox->GumpToScreenCoords(&linkX, &linkY);
    ClickAt(linkX, linkY);
    EXPECT_EQ(lines, (std::vector<std::pair<int, std::u16string>>{{1, u"gms:next"}}));
    EXPECT_EQ(WebPageGump::historyCount, 2);
    EXPECT_EQ(WebPageGump::historyPos, 0);
    lines.clear();
    Shot(page); // the frame's drawing enables Back again
    ClickChild(page->buttons[HTMLGump::kBack]);
    ClickChild(page->buttons[HTMLGump::kBack]);
    EXPECT_EQ(lines, (std::vector<std::pair<int, std::u16string>>{{1, start}, {1, u"gms:next"}}));
    EXPECT_EQ(WebPageGump::historyPos, 0);
}

// A press on a link that drags the page moves it and follows no link.
TEST_F(WebPageTest, DraggingThePageByALinkMovesItAndFollowsNoLink)
{
    OpenWebPageWindow(10, 10, 400, 250);
    WebPageGump* page = Page();
    ASSERT_NE(page, nullptr);
    page->SetPage(u"<TITLE>Home</TITLE><BODY><A HREF=\"gms:next\" INT>next</A></BODY>");
    Shot(page);
    const HTMLDocument* d = page->bodyBox->Document();
    ASSERT_TRUE(d && !d->links.empty() && !d->links[0].rects.empty());
    int linkX = d->links[0].rects[0].left + 2, linkY = d->links[0].rects[0].top + 2;
    page->bodyBox->GumpToScreenCoords(&linkX, &linkY);
    lines.clear();
    Move(linkX, linkY);
    Frame(10);
    Press(linkX, linkY);
    Frame(10);
    for (int step = 1; step <= 3; ++step) {
        Move(linkX + 10 * step, linkY + 7 * step);
        Frame(10);
    }
    Release(linkX + 30, linkY + 21);
    Frame(600);
    EXPECT_EQ(page->x, 40);
    EXPECT_EQ(page->y, 31);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(WebPageGump::historyCount, 1);
}

TEST_F(WebPageTest, APageWithoutTitleIsCalledByTheClientsNameAndClosingSaysLeaving)
{
    OpenWebPageWindow(10, 10, 400, 250);
    WebPageGump* page = Page();
    ASSERT_NE(page, nullptr);
    page->SetPage(u"Cannot load the requested page.");
    EXPECT_EQ(page->title, u"KESTRAVA");
    lines.clear();
    RightClick(page->x + 100, page->y + 100);
    Frame(10);
    EXPECT_EQ(Page(), nullptr);
    EXPECT_EQ(lines, (std::vector<std::pair<int, std::u16string>>{{0, u"leaving"}}));
}

TEST_F(WebPageTest, ResizesKeepTheMinimumAndOnlyAWindowWithAHandleIsDragged)
{
    OpenWebPageWindow(10, 10, 400, 250);
    WebPageGump* page = Page();
    page->Resize(100, 0);
    EXPECT_EQ(page->width, 320);
    EXPECT_EQ(page->height, 250);
    // Dragged by its frame.
    Drag(page->x + 100, page->y + 5, page->x + 130, page->y + 25);
    EXPECT_EQ(page->x, 40);
    EXPECT_EQ(page->y, 30);

    // The small pages have no handle: they stay.
    auto* q = new QuestionPageGump(nullptr, 20, 20, 0, 0, 3, u"sure?");
    EXPECT_EQ(q->width, 150);
    EXPECT_EQ(q->height, 100);
    Drag(q->x + 70, q->y + 5, q->x + 100, q->y + 35);
    EXPECT_EQ(q->x, 20);
    EXPECT_EQ(q->y, 20);
}

TEST_F(WebPageTest, MinimisedPagesShowWhetherMailIsWaitingAndADoubleClickRestores)
{
    OpenWebPageWindow(50, 40, 0, 0);
    WebPageGump* page = Page();
    page->Minimize(); // the web page has no minimise button; the framework minimises it
    ASSERT_EQ(page->minimized, 1);
    page->x = 100;
    page->y = 100;
    auto mail = std::make_unique<MessageRecord>();
    mail->read = 0;
    MessageStore::messages.push_back(std::move(mail));
    EXPECT_EQ(Shot(page)[10 * 40 + 10], 0x7C00); // art 4000
    MessageStore::messages[0]->read = 1;
    EXPECT_EQ(Shot(page)[10 * 40 + 10], 0x03E0); // art 4001
    MessageStore::FreeAll();

    // A click and then a second press dragged slowly, a pixel a frame: no
    // double click.
    ClickThenSlowDrag(110, 110, 10);
    EXPECT_EQ(page->minimized, 1) << "a drag is no double click";
    EXPECT_EQ(page->x, 110) << "the picture followed the pointer";
    Frame(600);

    DoubleClick(page->x + 10, page->y + 10);
    Frame(10);
    EXPECT_EQ(page->minimized, 0);
    EXPECT_EQ(page->x, 50);
    EXPECT_EQ(SoundManager::LastRequest().sound, 81);
}

TEST_F(WebPageTest, SmallPagesReportTheirAnswersToTheirOpener)
{
    auto* opener = new Opener();
    auto* q = new QuestionPageGump(opener, 20, 20, 0, 0, 8, u"Delete?");
    EXPECT_EQ(q->parent, opener);
    ClickChild(q->buttons[HTMLGump::kYes]);
    ASSERT_EQ(opener->answers.size(), 1u);
    EXPECT_EQ(opener->answers[0].command, 8);
    EXPECT_FALSE(CGumpManager::IsLive(q) && q->parent == opener && opener->firstChild == q);

    // No reports nothing.
    auto* q2 = new QuestionPageGump(opener, 20, 20, 0, 0, 9, u"Delete?");
    ClickChild(q2->buttons[HTMLGump::kNo]);
    EXPECT_EQ(opener->answers.size(), 1u);

    // The edit page reports its line; cancel reports nothing.
    auto* edit = new EditDescriptionGump(opener, 10, 10, 250, 150, 11, u"bob", u"my friend");
    ClickChild(edit->buttons[HTMLGump::kYes]);
    ASSERT_EQ(opener->answers.size(), 2u);
    EXPECT_EQ(opener->answers[1].command, 11);
    EXPECT_EQ(opener->answers[1].text, u"my friend");
    auto* edit2 = new EditDescriptionGump(opener, 10, 10, 250, 150, 11, u"bob", u"x");
    ClickChild(edit2->buttons[HTMLGump::kNo]);
    EXPECT_EQ(opener->answers.size(), 2u);

    // A notice reports its number.
    auto* notice = new NoticePageGump(opener, 10, 10, 0, 0, 4, u"done");
    ClickChild(notice->buttons[HTMLGump::kYes]);
    ASSERT_EQ(opener->answers.size(), 3u);
    EXPECT_EQ(opener->answers[2].command, 4);
}

TEST_F(WebPageTest, AGMChatRequestWithoutOpenerOpensTheChatOnYesOnly)
{
    int opened = 0;
    static int* counter = nullptr;
    counter = &opened;
    gmsPageLinks().openGMChatWindow = [] { ++*counter; };
    auto* q = new QuestionPageGump(nullptr, 20, 20, 150, 100, HTMLGump::kGMChat, u"A GM is requesting a chat session.");
    ClickChild(q->buttons[HTMLGump::kNo]);
    EXPECT_EQ(opened, 0);
    auto* q2 = new QuestionPageGump(nullptr, 20, 20, 150, 100, HTMLGump::kGMChat, u"A GM is requesting a chat session.");
    ClickChild(q2->buttons[HTMLGump::kYes]);
    EXPECT_EQ(opened, 1);
    int pages = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        pages += dynamic_cast<QuestionPageGump*>(g) != nullptr;
    EXPECT_EQ(pages, 0);
}

TEST_F(WebPageTest, GoldenWebPageWindow)
{
    OpenWebPageWindow(0, 0, 320, 200);
    WebPageGump* page = Page();
    page->SetPage(u"<TITLE>Town News</TITLE><BODY>Welcome to the town.<BR>The market opens at noon.</BODY>");
    const std::vector<uint16_t> shot = Shot(page);
    EXPECT_TRUE(kstest::MatchesGolden("web_page_window", shot.data(), page->width, page->height));
}

} // namespace
