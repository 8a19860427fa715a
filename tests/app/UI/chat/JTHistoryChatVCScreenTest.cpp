// The cloud history screen as `orbalt --open cloud-history` opens it, at the three screen
// sizes: the table's frame, rows inside the screen, a pull with touches that loads the next
// page, and pictures of the first page, the header pulled and refreshing under
// <build>/test-artifacts/cloud-history/.
#include "app/UI/chat/ChatScreens.h"
#include "app/UI/chat/JTHistoryChatVC.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

// ChatTest is already a gtest fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class HistoryScreenPictureTest : public chattest::ChatTest,
                                 public testing::WithParamInterface<ui::Size> {
protected:
    // The screen size is set before a new window is made, so that the window and all laid out in
    // it start at the tested size. The clock then runs until the first page is in and the header
    // has closed, which lets the test begin with 20 settled rows.
    void SetUp() override
    {
        ChatTest::SetUp();
        ui::Screen::setSize(GetParam());
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        ScreenRegistry registry;
        registerChatScreens(registry);
        const ScreenEntry* entry = registry.find("cloud-history");
        ASSERT_NE(entry, nullptr);
        entry->open(*window);
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
        ASSERT_NE(nav, nullptr);
        screen = std::dynamic_pointer_cast<JTHistoryChatVC>(nav->topViewController());
        ASSERT_NE(screen, nullptr);
        window->layoutIfNeeded();
        clock_->runUntilIdle();
        clock_->runFor(1);
    }
    void TearDown() override
    {
        screen.reset();
        // The size is shared by the whole process, so it is put back for tests that run later.
        ui::Screen::setSize({ 375, 667 });
        ChatTest::TearDown();
    }
    // The size is part of the file name, as in pulled-375x667.png, so the three runs don't
    // overwrite each other's pictures.
    void save(const std::string& state)
    {
        auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "cloud-history";
        std::filesystem::create_directories(dir);
        char name[64];
        std::snprintf(name, sizeof name, "%s-%dx%d.png", state.c_str(), int(GetParam().width),
            int(GetParam().height));
        EXPECT_TRUE(ui::Renderer::renderPNG(*window, dir / name));
    }

    std::shared_ptr<JTHistoryChatVC> screen;
};

TEST_P(HistoryScreenPictureTest, FirstPageThenAPullWithTouches)
{
    const ui::Size size = GetParam();
    auto table = screen->chatTableView();
    EXPECT_EQ(table->frame().width(), size.width);
    // At height 736 the table is 62 shorter than the screen, giving 674; the other two sizes lose
    // 64, giving 603 and 504.
    EXPECT_EQ(table->frame().height(), size.height - (size.height == 736 ? 62 : 64));
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);
    EXPECT_FALSE(screen->refreshWidget()->isRefreshing());
    for (const auto& cell : table->visibleCells()) {
        for (const auto& v : cell->contentView().subviews()) {
            if (v->isHidden())
                continue;
            EXPECT_GE(v->frame().x(), 0) << v->className();
            EXPECT_LE(v->frame().maxX(), size.width + 0.5) << v->className();
        }
    }
    save("first-page");

    // The finger goes down at 120 and moves in steps of 40 from 140 to 500, far enough to pass the
    // header's trigger point. x = 160 lies inside even the 320-wide screen.
    window->touchDown(0, { 160, 120 });
    for (double y = 140; y <= 520; y += 40)
        window->touchMove(0, { 160, y });
    // Checked while the finger is still down, because the pulling text belongs to the moment
    // before release; letting go is what starts the refresh.
    EXPECT_EQ(screen->refreshWidget()->label()->text(), ui::RefreshHeader::kPullingText);
    save("pulled");
    window->touchUp(0, { 160, 520 });
    EXPECT_TRUE(screen->refreshWidget()->isRefreshing());
    clock_->runFor(0.5);
    save("refreshing");
    // Lets the second page arrive and the header close, after which the 20 older rows bring the
    // count to 40.
    clock_->runUntilIdle();
    clock_->runFor(1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 40);
    EXPECT_FALSE(screen->refreshWidget()->isRefreshing());
}

// The casts to int keep decimal points out of the test names, which gtest would reject.
INSTANTIATE_TEST_SUITE_P(, HistoryScreenPictureTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const auto& info) {
        return std::to_string(int(info.param.width)) + "x" + std::to_string(int(info.param.height));
    });

}  // namespace
