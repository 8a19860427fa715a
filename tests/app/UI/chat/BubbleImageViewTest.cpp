#include "app/UI/chat/internal/ChatBubbleSupport.h"

#include "platform/ui/GraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

// A bubble picture of 60 x 40 points at scale 2: one colour inside a transparent margin of two
// points, so every pixel of a stretched body away from its edges is that colour, opaque.
std::shared_ptr<ui::Image> bubblePicture()
{
    ui::ImageContext canvas({ 60, 40 }, 2.0);
    canvas.context().fillRect({ 2, 2, 56, 36 }, ui::Color::rgb(59, 160, 237));
    return canvas.makeImage();
}

struct StretchCase {
    const char* name;
    ui::Rect frame;
    double leftCap, topCap;
    friend void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }
};

class BubbleStretchTest : public testing::TestWithParam<StretchCase> { };

// Drawn where the screen draws it (scale 2, at its frame), the body shows no seam where its
// nine parts meet: every pixel of the middle row and middle column is the body's colour.
TEST_P(BubbleStretchTest, PartsMeetWithoutSeams)
{
    const StretchCase& c = GetParam();
    auto view = std::make_shared<chatbubble::BubbleImageView>();
    view->setFrame(c.frame);
    view->setStretchableImage(bubblePicture(), c.leftCap, c.topCap);
    ui::Size sheet { c.frame.maxX() + 4, c.frame.maxY() + 4 };
    ui::ImageContext canvas(sheet, 2.0);
    for (int pass = 0; pass < 2; ++pass) {  // the second draw reuses what the first composed
        SCOPED_TRACE(pass);
        canvas.context().clear();
        canvas.context().save();
        canvas.context().translate(c.frame.x(), c.frame.y());
        view->drawRect(canvas.context(), view->bounds());
        canvas.context().restore();
        auto drawn = canvas.makeImage();
        const ui::Color body = ui::Color::rgb(59, 160, 237);
        auto same = [&](int x, int y) {
            ui::Color p = drawn->pixelColor(x, y);
            return std::abs(p.red - body.red) < 0.02 && std::abs(p.green - body.green) < 0.02
                && std::abs(p.blue - body.blue) < 0.02 && p.alpha > 0.99;
        };
        int midY = int(std::floor((c.frame.y() + c.frame.height() / 2) * 2));
        int midX = int(std::floor((c.frame.x() + c.frame.width() / 2) * 2));
        for (int x = int(std::ceil((c.frame.x() + 3) * 2)); x < int((c.frame.maxX() - 3) * 2); ++x)
            ASSERT_TRUE(same(x, midY)) << "column " << x;
        for (int y = int(std::ceil((c.frame.y() + 3) * 2)); y < int((c.frame.maxY() - 3) * 2); ++y)
            ASSERT_TRUE(same(midX, y)) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(, BubbleStretchTest,
    testing::Values(StretchCase { "WholePoints", { 0, 0, 200, 80 }, 13, 26 },
        StretchCase { "FractionalSize", { 0, 0, 100.3, 50.7 }, 13, 26 },
        StretchCase { "FractionalOrigin", { 10.25, 3.7, 151.15, 66.35 }, 44, 26 },
        StretchCase { "NarrowerThanTheCaps", { 0.4, 0.4, 40.3, 30.2 }, 44, 26 }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
