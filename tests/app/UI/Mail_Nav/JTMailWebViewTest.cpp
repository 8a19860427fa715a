// The body view without the engine: header, page and footer placed as the page's size and the
// zoom say, and kept at the visible left edge while the content scrolls sideways.
#include "app/UI/Mail_Nav/JTMailWebView.h"

#include "tests/platform/ui/UiTestSupport.h"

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

}  // namespace
