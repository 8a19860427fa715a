// The picture loop of the screens that open by name (`orbalt --open NAME`): each screen opened
// in a fresh key window at a screen size, settled on the virtual clock, staged, checked to show
// its own texts (so a screen that failed to open does not pass as a blank picture) and drawn to
// <build>/test-artifacts/<folder>/<name>.png. Main thread, inside a UI test whose fixture owns
// the window and the TestClock.
#pragma once

#include "app/common/ScreenRegistry.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/foundation/TestClock.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The screen sizes every screen is drawn at, in this order.
inline constexpr ui::Size kScreenSizes[] = { { 375, 667 }, { 414, 736 }, { 320, 568 } };

// "<screen>-<width>", the usual picture name.
inline std::string shotNameByWidth(const std::string& screen, ui::Size size)
{
    return screen + "-" + std::to_string(static_cast<int>(size.width));
}

// "<screen>-<width>x<height>".
inline std::string shotNameBySize(const std::string& screen, ui::Size size)
{
    return shotNameByWidth(screen, size) + "x" + std::to_string(static_cast<int>(size.height));
}

class ScreenShots {
public:
    using Step = std::function<void(ui::Window&)>;

    // Virtual seconds run after the open (then a layout) and after the stage (then a layout).
    double openSeconds = 0.5;
    double stagedSeconds = 1.2;
    // The screen's own waits before its stage; a fatal failure inside ends the shot.
    Step afterOpen;
    // Run only for a screen that has a stage, right after it.
    Step afterStage;
    // After the picture is saved; the default lets the root go.
    Step afterSave = [](ui::Window& window) { window.setRootViewController(nullptr); };
    std::function<std::string(const std::string& screen, ui::Size)> fileName = shotNameByWidth;

    // `window` is the fixture's: each shot replaces it with a fresh key window.
    ScreenShots(std::shared_ptr<ui::Window>& window, foundation::TestClock& clock,
        const ScreenRegistry& registry, std::string folder)
        : window_(window)
        , clock_(clock)
        , registry_(registry)
        , folder_(std::move(folder))
    {
    }

    // `screen` at `size`, showing each of `texts`.
    void shoot(const std::string& screen, const std::vector<std::string>& texts, ui::Size size)
    {
        ui::Screen::setSize(size);
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
        const ScreenEntry* entry = registry_.find(screen);
        ASSERT_TRUE(entry) << screen;
        entry->open(*window_);
        settle(openSeconds);
        if (afterOpen) {
            ASSERT_NO_FATAL_FAILURE(afterOpen(*window_));
        }
        if (entry->stage) {
            entry->stage(*window_);
            if (afterStage) {
                ASSERT_NO_FATAL_FAILURE(afterStage(*window_));
            }
        }
        settle(stagedSeconds);
        const auto shown = ui::drive::shownTexts(*window_);
        for (const auto& text : texts)
            EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end())
                << text << " among " << ::testing::PrintToString(shown);
        ui::testing::saveArtifact(*window_, fileName(screen, size), folder_);
        if (afterSave)
            afterSave(*window_);
    }

    // shoot() at each of kScreenSizes; stops at the first fatal failure.
    void shootAtEverySize(const std::string& screen, const std::vector<std::string>& texts)
    {
        for (ui::Size size : kScreenSizes) {
            SCOPED_TRACE(size.width);
            ASSERT_NO_FATAL_FAILURE(shoot(screen, texts, size));
        }
    }

private:
    void settle(double seconds)
    {
        clock_.runFor(seconds);
        window_->layoutIfNeeded();
    }

    std::shared_ptr<ui::Window>& window_;
    foundation::TestClock& clock_;
    const ScreenRegistry& registry_;
    std::string folder_;
};

}  // namespace testsupport
