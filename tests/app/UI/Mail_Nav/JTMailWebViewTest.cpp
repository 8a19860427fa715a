// The body view without the engine: header, page and footer placed as the page's size and the
// zoom say, kept at the visible left edge while the content scrolls sideways, a page taller
// than the engine's window seen through a window that follows the scrolling, and a two-finger
// pinch that zooms the page about the fingers.
#include "app/UI/Mail_Nav/JTMailWebView.h"

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class JTMailWebViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        body = std::make_shared<JTMailWebView>(ui::Rect { 0, 0, 375, 555 });
        header = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 80 });
        footer = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 100 });
        body->setHeaderView(header);
        body->setFooterView(footer);
    }
    std::shared_ptr<JTMailWebView> body;
    std::shared_ptr<ui::View> header;
    std::shared_ptr<ui::View> footer;
};

TEST_F(JTMailWebViewTest, PageTakesItsSizeBetweenHeaderAndFooter)
{
    body->setPageSize({ 300, 1200 });
    EXPECT_EQ(body->webView()->frame(), (ui::Rect { 0, 80, 375, 1200 }));
    EXPECT_EQ(footer->frame(), (ui::Rect { 0, 1280, 375, 100 }));
    EXPECT_EQ(body->contentSize(), (ui::Size { 375, 1380 }));
}

TEST_F(JTMailWebViewTest, HeaderAndFooterStayAtTheVisibleLeftEdge)
{
    body->setPageSize({ 800, 1200 });
    body->setContentOffset({ 120, 300 });
    EXPECT_EQ(header->frame().origin, (ui::Point { 120, 0 }));
    EXPECT_EQ(footer->frame().origin, (ui::Point { 120, 1280 }));
    EXPECT_EQ(body->webView()->frame().origin, (ui::Point { 0, 80 }));
    EXPECT_EQ(body->contentSize(), (ui::Size { 800, 1380 }));
}

TEST_F(JTMailWebViewTest, ZoomMovesTheFooterUnderTheGrownPage)
{
    body->setPageSize({ 375, 1000 });
    body->setPageZoom(2);
    EXPECT_EQ(body->webView()->zoomScale(), 2);
    EXPECT_EQ(body->webView()->frame(), (ui::Rect { 0, 80, 750, 2000 }));
    EXPECT_EQ(footer->frame().origin.y, 2080);
    EXPECT_EQ(body->contentSize(), (ui::Size { 750, 2180 }));
    body->setContentOffset({ 200, 0 });
    EXPECT_EQ(footer->frame().origin.x, 200);
    // Clamped to 1…4.
    body->setPageZoom(9);
    EXPECT_EQ(body->pageZoom(), 4);
    body->setPageZoom(0.5);
    EXPECT_EQ(body->pageZoom(), 1);
    EXPECT_EQ(footer->frame().origin.y, 1080);
}

// A page taller than the engine's window may be is seen through a web view of the visible
// height that follows the scrolling over the whole page, the page scrolled inside the engine to
// the same place; the footer lies under the whole page, so its end is reached. A page at the
// limit still takes its whole height.
TEST_F(JTMailWebViewTest, APageTallerThanTheLimitIsSeenThroughAWindowThatFollowsTheScrolling)
{
    struct Case {
        const char* name;
        ui::Size page;
        double zoom;
        double offsetY;  // the content offset scrolled to
        ui::Rect web;  // the web view's frame then
        double pageScrollY;  // CSS pixels
    };
    const double kPage = 5'760'000;  // a 12 MB log of 120,000 lines in the engine
    const double kEnd = 80 + kPage + 100 - 555;
    const std::vector<Case> cases = {
        { "at the limit", { 375, JTMailWebView::kMaxPageHeight }, 1, 0,
            { 0, 80, 375, JTMailWebView::kMaxPageHeight }, 0 },
        { "at the top", { 375, kPage }, 1, 0, { 0, 80, 375, 555 }, 0 },
        { "the header half scrolled away", { 375, kPage }, 1, 40, { 0, 80, 375, 555 }, 0 },
        { "in the middle", { 375, kPage }, 1, 2'000'080, { 0, 2'000'080, 375, 555 }, 2'000'000 },
        { "at the end, the footer shown", { 375, kPage }, 1, kEnd,
            { 0, 80 + kPage - 555, 375, 555 }, kPage - 555 },
        { "a flick past the end", { 375, kPage }, 1, kEnd + 300, { 0, 80 + kPage - 555, 375, 555 },
            kPage - 555 },
        { "tall only once zoomed", { 375, 9'000 }, 2, 10'080, { 0, 10'080, 750, 555 }, 5'000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        body->setPageZoom(c.zoom);
        body->setPageSize(c.page);
        body->setContentOffset({ 0, c.offsetY });
        EXPECT_EQ(body->followsScrolling(), c.page.height * c.zoom > JTMailWebView::kMaxPageHeight);
        EXPECT_EQ(body->webView()->frame(), c.web);
        EXPECT_EQ(body->pageScrollY(), c.pageScrollY);
        EXPECT_EQ(footer->frame().origin.y, 80 + c.page.height * c.zoom);
        EXPECT_EQ(body->contentSize().height, 80 + c.page.height * c.zoom + 100);
        EXPECT_EQ(header->frame().origin.y, 0);
    }
    // Back under the limit, the page is whole again and the engine's page at its top.
    body->setPageZoom(1);
    body->setPageSize({ 375, 1'000 });
    EXPECT_EQ(body->webView()->frame(), (ui::Rect { 0, 80, 375, 1'000 }));
    EXPECT_EQ(body->pageScrollY(), 0);
}

// The wheel scrolls a page taller than the limit to its very end, as it does a short one.
TEST_F(JTMailWebViewTest, TheWheelReachesTheEndOfAPageTallerThanTheLimit)
{
    window->addSubview(body);
    body->setPageSize({ 375, 5'760'000 });
    const ui::Point middle = body->convertPointTo(ui::Point { 187.5, 300 }, nullptr);
    ASSERT_TRUE(window->scrollWheel(middle, { 0, 1e9 }));
    EXPECT_EQ(body->contentOffset().y, 80 + 5'760'000 + 100 - 555);
    EXPECT_EQ(body->webView()->frame().maxY(), 80 + 5'760'000);
    EXPECT_EQ(body->pageScrollY(), 5'760'000 - 555);
    EXPECT_FALSE(window->scrollWheel(middle, { 0, 100 }));
    // And back to the top.
    ASSERT_TRUE(window->scrollWheel(middle, { 0, -1e9 }));
    EXPECT_EQ(body->contentOffset().y, 0);
    EXPECT_EQ(body->webView()->frame().origin.y, 80);
    EXPECT_EQ(body->pageScrollY(), 0);
}

TEST_F(JTMailWebViewTest, ANewHeaderTakesTheOldOnesPlace)
{
    body->setPageSize({ 375, 500 });
    auto taller = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 150 });
    body->setHeaderView(taller);
    EXPECT_EQ(header->superview(), nullptr);
    EXPECT_EQ(taller->superview(), body);
    EXPECT_EQ(body->webView()->frame().origin.y, 150);
    EXPECT_EQ(footer->frame().origin.y, 650);
    auto shorterFooter = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 20 });
    body->setFooterView(shorterFooter);
    EXPECT_EQ(footer->superview(), nullptr);
    EXPECT_EQ(body->contentSize().height, 670);
}

TEST_F(JTMailWebViewTest, APinchZoomsThePageAboutTheFingersWithinOneToFour)
{
    window->addSubview(body);
    body->setPageSize({ 375, 1000 });
    // Fingers 100 points apart spread to 200, centred on a point of the page 100 points below
    // the header: zoom 2, and that page point stays under them.
    const ui::Point centre { 187.5, 180 };
    ui::drive::pinch(*window, centre, 100, 200, 20);
    EXPECT_NEAR(body->pageZoom(), 2, 0.01);
    EXPECT_NEAR(body->webView()->zoomScale(), 2, 0.01);
    EXPECT_NEAR(body->webView()->frame().size.width, 750, 2);
    EXPECT_NEAR(body->contentOffset().x, 187.5, 5);
    EXPECT_NEAR(body->contentOffset().y, 100, 5);
    // Header and footer at the content offset's x; the footer under the grown page.
    EXPECT_EQ(header->frame().origin.x, body->contentOffset().x);
    EXPECT_EQ(footer->frame().origin.x, body->contentOffset().x);
    EXPECT_EQ(footer->frame().origin.y, body->webView()->frame().maxY());
    EXPECT_EQ(body->contentSize().height, footer->frame().maxY());
    // Wider and narrower than the limits.
    ui::drive::pinch(*window, centre, 40, 300, 40);
    EXPECT_EQ(body->pageZoom(), JTMailWebView::kMaximumZoom);
    ui::drive::pinch(*window, centre, 300, 20, 40);
    EXPECT_EQ(body->pageZoom(), JTMailWebView::kMinimumZoom);
    EXPECT_EQ(body->contentOffset().x, 0);
    EXPECT_EQ(footer->frame().origin, (ui::Point { 0, 1080 }));
}

}  // namespace
