// A received picture from the IM stand-in's upload service: its middle link trickles through
// the fault proxy while the bubble's ring counts up, and the picture lands in the conversation
// folder once. Real waits are for loopback I/O only and end on what arrived.
#include "app/UI/chat/JTChatMessageImageCell.h"

#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "tests/app/UI/chat/ChatServerSupport.h"
#include "tests/app/UI/chat/ChatTestSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace chattest {
namespace {

constexpr const char* kChat = "10003_1001";

// A JPEG of `side` x `side` pixels of noise, so it stays large enough to arrive in many pieces.
std::string noisyJpeg(int side)
{
    ui::ImageContext canvas({ double(side), double(side) });
    auto image = canvas.makeImage();
    std::uint32_t seed = 12345;
    for (int i = 0; i < image->stride() * image->pixelHeight(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        image->pixels()[i] = std::uint8_t(seed >> 8);
        image->pixels()[i + 1] = std::uint8_t(seed >> 16);
        image->pixels()[i + 2] = std::uint8_t(seed >> 24);
        image->pixels()[i + 3] = 255;
    }
    auto jpeg = image->encodeJPEG(0.9);
    return jpeg ? std::string(jpeg->begin(), jpeg->end()) : std::string();
}

class JTChatMessageImageCellDownloadTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        loader = std::make_shared<ui::ImageLoader>(nullptr);
        chatbubble::setImageLoader(loader);
        folder = *chatbubble::conversationFolder(kChat);
    }
    void TearDown() override
    {
        chatbubble::setImageLoader(nullptr);
        loader.reset();
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [] { return foundation::HttpClient::shared().inFlightCount() == 0; }, 10.0));
        clock_->runUntilIdle();
        ChatTest::TearDown();
    }

    std::shared_ptr<ui::ImageLoader> loader;
    std::string folder;
};

TEST_F(JTChatMessageImageCellDownloadTest, RingCountsUpWhileThePictureTricklesAndItIsKeptOnce)
{
    const std::string bytes = noisyJpeg(160);
    ASSERT_GT(bytes.size(), 20000u);
    auto links = upload("photo.jpg", bytes, "image/jpeg");
    ASSERT_FALSE(links.middle.empty());
    faultproxy::FaultProxy proxy("127.0.0.1", imServer().httpPort());
    ASSERT_TRUE(proxy.start());
    proxy.setChunkBytes(1024);
    proxy.setDelay(0.01);

    auto m = text("", true);
    m->fileType = MessageModel::kPicture;
    m->imageChatData = std::make_shared<ChatImageDataModel>();
    m->imageChatData->imageName = "photo.jpg";
    m->imageChatData->middleLink = viaPort(links.middle, proxy.port());
    m->imageChatData->width = "300";
    m->imageChatData->height = "300";
    const int before = downloads(links.middle);
    auto cell = JTChatMessageImageCell::create(JTChatMessageImageCell::kIdentifier, m,
        session(kChat), false, std::weak_ptr<JTChatMessageImageCellDelegate>());
    auto picture = cell->contentImageView();
    ASSERT_TRUE(picture->hasRoomForRing());

    // Every value the ring shows while the answer arrives, until the picture is in.
    std::vector<double> shown;
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] {
            const auto& ring = *picture->radialProgressView();
            if (!ring.isHidden() && (shown.empty() || shown.back() != ring.progressCounter()))
                shown.push_back(ring.progressCounter());
            return picture->image() != nullptr;
        },
        10.0));
    EXPECT_TRUE(picture->radialProgressView()->isHidden());
    ASSERT_GE(shown.size(), 3u) << testing::PrintToString(shown);
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_GT(shown[i], shown[i - 1]) << testing::PrintToString(shown);
    EXPECT_GE(shown.front(), 0);
    EXPECT_LT(shown.front(), 50);
    EXPECT_LE(shown.back(), 100);
    EXPECT_EQ(downloads(links.middle), before + 1);

    // Kept as a JPEG once; a second build shows it without asking again, and the file stays.
    const auto path = std::filesystem::path(folder) / "photo.jpg";
    ASSERT_TRUE(std::filesystem::exists(path));
    const auto written = std::filesystem::last_write_time(path);
    auto again = JTChatMessageImageCell::create(JTChatMessageImageCell::kIdentifier, m,
        session(kChat), false, std::weak_ptr<JTChatMessageImageCellDelegate>());
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return again->contentImageView()->image() != nullptr; }, 10.0));
    EXPECT_EQ(std::filesystem::last_write_time(path), written);
}

}  // namespace
}  // namespace chattest
