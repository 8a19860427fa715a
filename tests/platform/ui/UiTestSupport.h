// Shared set-up for headless UI tests: a TestClock, the default screen, a fresh application
// and a key window; PNG artefacts go to <build>/test-artifacts/<suite>/.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TestClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace ui::testing {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<foundation::TestClock>();
        foundation::Clock::setShared(clock);
        Screen::setSize({ 375, 667 });
        TextMeasurer::setShared(nullptr);
        Application::reset();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        Application::reset();
        TextMeasurer::setShared(nullptr);
        Screen::setSize({ 375, 667 });
        foundation::Clock::setShared(nullptr);
    }
    // Renders `view` at scale 2 into <build>/test-artifacts/<folder>/<name>.png.
    std::filesystem::path saveArtifact(
        View& view, const std::string& name, const std::string& folder = "ui")
    {
        std::filesystem::path dir
            = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / folder;
        std::filesystem::create_directories(dir);
        auto path = dir / (name + ".png");
        EXPECT_TRUE(Renderer::renderPNG(view, path));
        return path;
    }

    std::shared_ptr<foundation::TestClock> clock;
    std::shared_ptr<Window> window;
};

}  // namespace ui::testing
