// The body view without the engine: header, page and footer placed as the page's size and the
// zoom say, kept at the visible left edge while the content scrolls sideways, and a two-finger
// pinch that zooms the page about the fingers.
#include "app/UI/Mail_Nav/JTMailWebView.h"

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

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

TEST_F(JTMailWebViewTest, APageTallerThanTheEngineCanDrawKeepsTheLimit)
{
    body->setPageSize({ 375, 40000 });
    EXPECT_EQ(body->webView()->frame().size.height, JTMailWebView::kMaxPageHeight);
    EXPECT_EQ(footer->frame().origin.y, 80 + JTMailWebView::kMaxPageHeight);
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
