// Shared set-up for headless UI tests: a TestClock, the default screen, a fresh application
// and a key window; PNG artefacts go to <build>/test-artifacts/<suite>/.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TestClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace ui::testing {

// Whether every channel of `a` is within `tolerance` of `b`.
inline bool colorNear(const Color& a, const Color& b, double tolerance = 0.03)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance
        && std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

// The colour under point `p` of an image rendered at its scale.
inline Color colorAt(const Image& image, Point p)
{
    return image.pixelColor(
        static_cast<int>(p.x * image.scale()), static_cast<int>(p.y * image.scale()));
}

// Calls `visit(x, y)` for each pixel of `image` inside `rect`, given in points.
template <typename Visit> void forEachPixelIn(const Image& image, const Rect& rect, Visit visit)
{
    double s = image.scale();
    int x0 = std::max(0, static_cast<int>(std::floor(rect.x() * s)));
    int y0 = std::max(0, static_cast<int>(std::floor(rect.y() * s)));
    int x1 = std::min(image.pixelWidth(), static_cast<int>(std::ceil(rect.maxX() * s)));
    int y1 = std::min(image.pixelHeight(), static_cast<int>(std::ceil(rect.maxY() * s)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            visit(x, y);
}

// How many pixels inside `rect` (points) are not near `background`: the ink of text, icons and
// lines drawn there.
inline int pixelsUnlike(
    const Image& image, const Rect& rect, const Color& background, double tolerance = 0.1)
{
    int count = 0;
    forEachPixelIn(image, rect,
        [&](int x, int y) { count += !colorNear(image.pixelColor(x, y), background, tolerance); });
    return count;
}

// How many pixels inside `rect` (points) differ between two renders of the same size.
inline int pixelsChanged(const Image& a, const Image& b, const Rect& rect, double tolerance = 0.1)
{
    EXPECT_EQ(a.pixelWidth(), b.pixelWidth());
    EXPECT_EQ(a.pixelHeight(), b.pixelHeight());
    int count = 0;
    forEachPixelIn(a, rect, [&](int x, int y) {
        count += !colorNear(a.pixelColor(x, y), b.pixelColor(x, y), tolerance);
    });
    return count;
}

// Renders `view` at scale 2 into <build>/test-artifacts/<folder>/<name>.png.
inline std::filesystem::path saveArtifact(
    View& view, const std::string& name, const std::string& folder = "ui")
{
    std::filesystem::path dir
        = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / folder;
    std::filesystem::create_directories(dir);
    auto path = dir / (name + ".png");
    EXPECT_TRUE(Renderer::renderPNG(view, path));
    return path;
}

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
        return ui::testing::saveArtifact(view, name, folder);
    }

    std::shared_ptr<foundation::TestClock> clock;
    std::shared_ptr<Window> window;
};

}  // namespace ui::testing
