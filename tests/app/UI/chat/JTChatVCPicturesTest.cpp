// Pictures in the chat's bubbles are shown whole: a received picture (downloaded from its link)
// and an own one (from its file), landscape, portrait and square, each drawn on the screen with
// its four edges and its proportions, inside the bubble's body beside the avatar. The test
// picture has a coloured strip along each edge; the screen is drawn and its pixels read.
#include "app/UI/chat/JTChatMessageImageCell.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "tests/app/UI/chat/JTChatVCTestSupport.h"
#include "tests/support/ImageServer.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace chatmodeltest {
namespace {

// The strips along the edges take this share of each side.
constexpr double kStrip = 0.1;

enum class Tone { Left, Right, Top, Bottom, Middle, Other };

const ui::Color kLeft { 1, 0, 0, 1 }, kRight { 0, 0.8, 0, 1 }, kTop { 1, 0.9, 0, 1 },
    kBottom { 0.8, 0, 0.8, 1 }, kMiddle { 0, 0.3, 1, 1 };

// A PNG of w x h pixels: a strip of its own colour along each edge, the middle blue.
std::string stripedPicture(int w, int h)
{
    ui::ImageContext context({ double(w), double(h) });
    auto& g = context.context();
    const double sx = w * kStrip, sy = h * kStrip;
    g.fillRect({ 0, 0, double(w), double(h) }, kMiddle);
    g.fillRect({ 0, sy, sx, h - 2 * sy }, kLeft);
    g.fillRect({ w - sx, sy, sx, h - 2 * sy }, kRight);
    g.fillRect({ 0, 0, double(w), sy }, kTop);
    g.fillRect({ 0, h - sy, double(w), sy }, kBottom);
    auto png = context.makeImage()->encodePNG();
    return std::string(png->begin(), png->end());
}

Tone toneOf(ui::Color c)
{
    auto near = [&](const ui::Color& t) {
        return std::abs(c.red - t.red) < 0.12 && std::abs(c.green - t.green) < 0.12
            && std::abs(c.blue - t.blue) < 0.12 && c.alpha > 0.9;
    };
    for (auto [t, tone] : { std::pair { kLeft, Tone::Left }, { kRight, Tone::Right },
             { kTop, Tone::Top }, { kBottom, Tone::Bottom }, { kMiddle, Tone::Middle } })
        if (near(t))
            return tone;
    return Tone::Other;
}

// Where each tone shows along one line of the drawn screen, in points from its start.
struct ToneRun {
    std::optional<double> first, last;
    double length = 0;
};

class JTChatVCPicturesTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        ChatScreenTest::SetUp();
        loader = std::make_shared<ui::ImageLoader>(nullptr);
        chatbubble::setImageLoader(loader);
    }
    void TearDown() override
    {
        chat.reset();
        chatbubble::setImageLoader(nullptr);
        loader.reset();
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [] { return foundation::HttpClient::shared().inFlightCount() == 0; }, 10.0));
        clock_->runUntilIdle();
        ChatScreenTest::TearDown();
    }

    // Reads the drawn screen along a horizontal (or vertical) line through `at`, over `span`.
    static std::map<Tone, ToneRun> line(
        const ui::Image& drawn, ui::Point at, double from, double to, bool horizontal)
    {
        std::map<Tone, ToneRun> runs;
        const double scale = drawn.scale();
        for (double p = from; p < to; p += 1 / scale) {
            int x = static_cast<int>(std::floor((horizontal ? p : at.x) * scale));
            int y = static_cast<int>(std::floor((horizontal ? at.y : p) * scale));
            if (x < 0 || y < 0 || x >= drawn.pixelWidth() || y >= drawn.pixelHeight())
                continue;
            ToneRun& r = runs[toneOf(drawn.pixelColor(x, y))];
            if (!r.first)
                r.first = p;
            r.last = p + 1 / scale;
            r.length += 1 / scale;
        }
        return runs;
    }

    testsupport::ImageServer server;
    std::shared_ptr<ui::ImageLoader> loader;
};

TEST_F(JTChatVCPicturesTest, EveryPictureShowsWholeInItsBubbleOnBothSides)
{
    struct Case {
        const char* name;
        int w, h;
    };
    const Case cases[] = { { "Landscape", 1500, 1000 }, { "Portrait", 1000, 1500 },
        { "Square", 600, 600 }, { "SmallLandscape", 150, 100 } };
    for (const Case& c : cases) {
        for (bool received : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + (received ? " received" : " own"));
            const std::string name = std::string(c.name) + (received ? "-in" : "-out") + ".jpg";
            auto s = single();
            auto m = text("", received);
            m->messageID = name;
            m->fileType = MessageModel::kPicture;
            m->imageChatData = std::make_shared<ChatImageDataModel>();
            m->imageChatData->imageName = name;
            m->imageChatData->width = std::to_string(c.w);
            m->imageChatData->height = std::to_string(c.h);
            const std::string bytes = stripedPicture(c.w, c.h);
            if (received) {
                server.serve("/" + name, bytes);
                m->imageChatData->middleLink = server.url("/" + name);
            } else {
                auto folder = chatbubble::conversationFolder(s->sessionID);
                ASSERT_TRUE(folder);
                auto& files = foundation::FileManager::defaultManager();
                ASSERT_TRUE(files.createDirectory(*folder));
                ASSERT_TRUE(
                    files.writeAtomically(std::filesystem::path(*folder) / name, bytes).ok());
            }
            ASSERT_TRUE(store_->updateMessageTable({ m }));
            openScreen(s);
            std::shared_ptr<JTChatMessageImageCell> cell;
            ASSERT_TRUE(foundation::RunLoop::main().runUntil(
                [&] {
                    clock_->runUntilIdle();
                    window->layoutIfNeeded();
                    for (long r = 0; r < rows(); ++r)
                        if (auto row = std::dynamic_pointer_cast<JTChatMessageImageCell>(
                                chat->chatTableView()->cellForRowAtIndexPath({ 0, r }));
                            row && row->messageModel()->messageID == name && row->contentImageView()
                            && row->contentImageView()->image())
                            cell = row;
                    return cell != nullptr;
                },
                10.0));
            auto view = cell->contentImageView();
            const ui::Rect frame = view->convertRectTo(view->bounds(), nullptr);
            auto drawn = ui::Renderer::renderImage(*window);
            ASSERT_TRUE(drawn);

            // Across the middle: the left strip, the middle, the right strip, each as wide as
            // the picture gives it, the picture within the bubble beside the avatar.
            const ui::Point centre { frame.x() + frame.width() / 2,
                frame.y() + frame.height() / 2 };
            auto across = line(*drawn, centre, frame.x(), frame.maxX(), true);
            ASSERT_TRUE(across[Tone::Left].first && across[Tone::Right].last)
                << "both side strips show";
            const double shownWidth = *across[Tone::Right].last - *across[Tone::Left].first;
            // Down the middle of what shows: the top strip, the middle, the bottom strip.
            const double midX = (*across[Tone::Right].last + *across[Tone::Left].first) / 2;
            auto down = line(*drawn, { midX, 0 }, frame.y(), frame.maxY(), false);
            ASSERT_TRUE(down[Tone::Top].first && down[Tone::Bottom].last)
                << "top and bottom strips show";
            const double shownHeight = *down[Tone::Bottom].last - *down[Tone::Top].first;

            // Whole: each strip as wide as its share of what shows, and the picture's own
            // proportions.
            EXPECT_NEAR(across[Tone::Left].length, shownWidth * kStrip, 1.5);
            EXPECT_NEAR(across[Tone::Right].length, shownWidth * kStrip, 1.5);
            EXPECT_NEAR(down[Tone::Top].length, shownHeight * kStrip, 1.5);
            EXPECT_NEAR(down[Tone::Bottom].length, shownHeight * kStrip, 1.5);
            EXPECT_NEAR(shownWidth / shownHeight, double(c.w) / c.h, 0.05);
            // As large as the bubble's thumbnail allows on one side at least.
            const ui::Size thumb
                = JTChatMessageImageCell::resizeOfImage({ double(c.w), double(c.h) });
            EXPECT_TRUE(shownWidth >= thumb.width - 3 || shownHeight >= thumb.height - 3)
                << shownWidth << "x" << shownHeight << " for " << thumb.width << "x"
                << thumb.height;
            // Clear of the avatar: the picture starts (or ends) past the avatar's edge.
            if (received)
                EXPECT_GT(*across[Tone::Left].first, 55.0);
            else
                EXPECT_LT(*across[Tone::Right].last, ui::Screen::size().width - 55.0);

            nav->popViewController(false);
            clock_->runFor(0.5);
            chat.reset();
            ASSERT_TRUE(store_->deleteMessages({ m }));
        }
    }
}

}  // namespace
}  // namespace chatmodeltest
