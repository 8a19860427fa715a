/*
 * Runs the platform address picker in a window on a test clock, once for each of three screen
 * sizes. SetUp pushes the picker over a plain root controller, so the test can check the table and
 * its rows, write a picture of the window, tap the first row and see that choice become current,
 * get remembered and pop the picker. The clock, screen size, application and chosen address are
 * shared state, so the fixture sets up what it needs before a run and resets it afterwards.
 */
#include "app/UI/account/JTPlatformUrlVC.h"

#include "app/api/JTPlatformAPI.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/TestClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class JTPlatformUrlVCTest : public testing::TestWithParam<ui::Size> {
protected:
    void SetUp() override
    {
        clock_ = std::make_shared<foundation::TestClock>();
        foundation::Clock::setShared(clock_);
        ui::Screen::setSize(GetParam());
        ui::Application::reset();
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
        root_ = std::make_shared<ui::ViewController>();
        navigation_ = std::make_shared<ui::NavigationController>(root_);
        window_->setRootViewController(navigation_);
        picker_ = std::make_shared<JTPlatformUrlVC>();
        navigation_->pushViewController(picker_, false);
        clock_->runFor(1);
        window_->layoutIfNeeded();
    }
    void TearDown() override
    {
        window_.reset();
        ui::Application::reset();
        ui::Screen::setSize({ 375, 667 });
        foundation::Clock::setShared(nullptr);
        JTPlatformAPI::setPlatformUrl(nullptr);
    }

    // Declared first and so destroyed last: members go in reverse order, which keeps the temporary
    // home in place until the picker, window and clock are released.
    testsupport::TempHome home_;
    std::shared_ptr<foundation::TestClock> clock_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<JTPlatformUrlVC> picker_;
};

TEST_P(JTPlatformUrlVCTest, ListsTestThenProductionAndPickingOneMakesItCurrent)
{
    auto table = picker_->platformUrlTableView();
    ASSERT_TRUE(table);
    // The 736-point screen keeps 736 - 111 = 625 points for the table; the other two lose 113,
    // which leaves 554 and 455.
    double reserved = GetParam().height == 736 ? 111 : 113;
    EXPECT_EQ(table->frame().size.height, GetParam().height - reserved);
    auto first = table->cellForRowAtIndexPath({ 0, 0 });
    auto second = table->cellForRowAtIndexPath({ 0, 1 });
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->textLabel().text(), "测试地址");
    EXPECT_EQ(second->textLabel().text(), "商用地址");
    EXPECT_EQ(first->detailTextLabel().text(), picker_->urlObjectArray()[0]->platformUrl);
    EXPECT_EQ(first->reuseIdentifier(), "networkStatusCell");

    std::filesystem::path dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "api";
    std::filesystem::create_directories(dir);
    // The height is part of the file name, so the three runs do not overwrite each other's
    // picture.
    EXPECT_TRUE(ui::Renderer::renderPNG(*window_,
        dir / ("platform-url-picker-" + std::to_string(int(GetParam().height)) + ".png")));

    ASSERT_TRUE(ui::drive::tap(*first));
    clock_->runFor(1);
    ASSERT_TRUE(JTPlatformAPI::getPlatformUrl());
    EXPECT_EQ(JTPlatformAPI::getPlatformUrl()->title, "测试地址");
    EXPECT_EQ(navigation_->topViewController(), root_);  // the picker popped itself
    // Remembered for the next launch.
    EXPECT_EQ(JTPlatformUrlObject::loadCurrentFromPlist()->title, "测试地址");
}

// The height names each run, for example "667". Test names must be unique, so a second size with
// the same height would need another naming rule.
INSTANTIATE_TEST_SUITE_P(, JTPlatformUrlVCTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const auto& info) { return std::to_string(int(info.param.height)); });

}  // namespace
