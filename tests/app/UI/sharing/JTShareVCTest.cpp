// Sharing the app from the More page: the four channels with and without network and chat app,
// the SMS composer's results, the copied link and the layout at the three screen sizes.
#include "app/UI/sharing/JTShareVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/sharing/SharingSettings.h"
#include "tests/app/UI/sharing/SharingTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

namespace sharingtest {
namespace {

// The fixed head of the shared text; the tests append the site address to it.
const std::string kInvitation
    = "我正在使用RavoOrbalt，一站式信息化服务让沟通随时随地，快来和我一起使用吧！下载地址:";

class JTShareVCTest : public SharingTest {
protected:
    std::shared_ptr<JTShareVC> openPage()
    {
        auto page = std::make_shared<JTShareVC>();
        open(page);
        return page;
    }
    // The tag is also the index into tileButtons. A negative tag turns into a huge unsigned number
    // and fails the range check instead of reading before the start. A failed ASSERT leaves this
    // helper only, and the calling test goes on.
    void tapTile(JTShareVC& page, long tag)
    {
        ASSERT_LT(static_cast<std::size_t>(tag), page.tileButtons().size());
        ASSERT_TRUE(ui::drive::tap(*page.tileButtons()[tag]));
        // Long enough for the tap to take effect and short enough that a toast is still up when
        // the test reads it.
        clock->runFor(0.1);
    }
};

TEST_F(JTShareVCTest, OfflineTheChatTilesOnlyToastWhileSmsAndCopyWork)
{
    auto page = openPage();
    // The network goes away after the page has opened, so the check must be made at the tap.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    device::SmsComposer::shared()->setCanSendText(true);
    for (long tag : { 0L, 1L }) {
        SCOPED_TRACE(tag);
        tapTile(*page, tag);
        EXPECT_EQ(toast(), "网络连接失败，请检查网络后再重试");
        EXPECT_EQ(alertTitle(), "") << "the network comes first, even without the chat app";
        // Lets the toast go, so that the second tile has to raise its own.
        clock->runFor(2);
    }
    EXPECT_TRUE(device::ShareSdk::shared()->posts().empty());
    EXPECT_EQ(device::WeChatSdk::shared()->appId(), SharingSettings::kWeChatAppIdDefault)
        << "the handler is registered before any check";

    tapTile(*page, JTShareVC::Sms);
    ASSERT_EQ(device::SmsComposer::shared()->composedMessages().size(), 1u);
    clock->runFor(2);  // the SMS toast is gone
    tapTile(*page, JTShareVC::CopyLink);
    // The bare address, without the invitation that the SMS carries.
    EXPECT_EQ(device::Pasteboard::general()->string(), site);
    EXPECT_EQ(toast(), "复制成功");
}

TEST_F(JTShareVCTest, WithoutTheChatAppAnAlertAndNothingShared)
{
    auto page = openPage();
    for (long tag : { 0L, 1L }) {
        SCOPED_TRACE(tag);
        tapTile(*page, tag);
        EXPECT_EQ(alertTitle(), "温馨提示");
        EXPECT_EQ(alertMessage(), "无法分享,请先安装微信");
        // Closing through the button, with the title checked empty afterwards, makes sure the
        // second tile's alert is a new one.
        ASSERT_TRUE(ui::drive::tapButton(*window, "好的明白了"));
        EXPECT_EQ(alertTitle(), "");
    }
    EXPECT_TRUE(device::ShareSdk::shared()->posts().empty());
}

TEST_F(JTShareVCTest, ChatAppGetsKeyHandlerShareDataAndPost)
{
    device::WeChatSdk::shared()->setWXAppInstalled(true);
    auto page = openPage();
    auto sdk = device::ShareSdk::shared();
    // Read before any tap: opening the page is enough to hand over the key.
    EXPECT_EQ(sdk->appKey(), SharingSettings::kAnalyticsAppKeyDefault);

    tapTile(*page, JTShareVC::WeChat);
    EXPECT_EQ(sdk->weChatAppId(), SharingSettings::kWeChatAppIdDefault);
    EXPECT_EQ(sdk->weChatAppSecret(), kSecret);
    EXPECT_EQ(sdk->weChatDefaultURL(), site.substr(7) + "/ravo") << "written without a scheme";
    tapTile(*page, JTShareVC::Moments);
    EXPECT_EQ(sdk->weChatDefaultURL(), site);
    // Both shares have to finish on the test clock before the posts are counted.
    clock->runUntilIdle();

    auto posts = sdk->posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].platform, device::SharePlatform::WeChatSession);
    EXPECT_EQ(posts[1].platform, device::SharePlatform::WeChatTimeline);
    for (const auto& post : posts) {
        EXPECT_EQ(post.text, kInvitation + site);
        EXPECT_EQ(post.url, site);
        EXPECT_EQ(post.title, "Orbalt，简单工作");
        // An ASSERT, because the next line dereferences the picture. It is passed as an image, so
        // the picture address stays empty.
        ASSERT_NE(post.image, nullptr);
        EXPECT_EQ(post.image->name(), "AppLogo");
        EXPECT_EQ(post.imageUrl, "");
    }
    EXPECT_EQ(toast(), "") << "nothing is shown after a share";
}

TEST_F(JTShareVCTest, SmsComposerResults)
{
    auto page = openPage();
    // Sending texts has not been allowed yet, so this tap ends in the alert and composes nothing;
    // the count of three at the end relies on that.
    tapTile(*page, JTShareVC::Sms);
    EXPECT_EQ(alertTitle(), "提示");
    EXPECT_EQ(alertMessage(), "该设备不支持短信功能");
    closeAlerts();

    auto composer = device::SmsComposer::shared();
    composer->setCanSendText(true);
    struct Case {
        device::MessageComposeResult result;
        const char* toast;
    };
    for (const Case& c : { Case { device::MessageComposeResult::Sent, "信息发送成功" },
             Case { device::MessageComposeResult::Failed, "信息发送失败" },
             Case { device::MessageComposeResult::Cancelled, "" } }) {
        SCOPED_TRACE(c.toast);
        // Matters most for the cancelled case: it expects no toast, so one left over from the
        // failed case would break it.
        clock->runFor(3);  // the previous toast is gone
        // The result has to be in place before the tap, since the composer's outcome is read right
        // after it.
        composer->setResult(c.result);
        tapTile(*page, JTShareVC::Sms);
        EXPECT_EQ(toast(), c.toast);
    }
    auto messages = composer->composedMessages();
    // One message for each result: a failed or cancelled one was composed too, with the same text.
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& m : messages)
        EXPECT_EQ(m, (device::ComposedMessage { {}, kInvitation + site, "Orbalt，简单工作" }));
}

TEST_F(JTShareVCTest, OtherTagsDoNothing)
{
    // Chat app and SMS are both made available, so nothing but the tag can hold a share back.
    device::WeChatSdk::shared()->setWXAppInstalled(true);
    device::SmsComposer::shared()->setCanSendText(true);
    auto page = openPage();
    // 4 is the first value past the four tiles, and -1 lies below them. share is called directly
    // because tapTile would reject these tags itself.
    for (long tag : { -1L, 4L, 200L })
        page->share(tag);
    clock->runUntilIdle();
    EXPECT_TRUE(device::ShareSdk::shared()->posts().empty());
    EXPECT_TRUE(device::SmsComposer::shared()->composedMessages().empty());
    EXPECT_FALSE(device::Pasteboard::general()->hasStrings());
    // A chat tag registers the handler before any check, so an empty id shows that these tags
    // never got that far.
    EXPECT_EQ(device::WeChatSdk::shared()->appId(), "");
}

TEST_F(JTShareVCTest, AnalyticsPageAndQrOfTheSite)
{
    auto page = openPage();
    EXPECT_EQ(
        device::Analytics::shared()->openPages(), std::vector<std::string> { "share_friend" });
    auto qr = page->qrCodeImageView()->image();
    ASSERT_NE(qr, nullptr);
    // The picture is read back, so a code holding another address fails even though an image is
    // there.
    EXPECT_EQ(readQr(*qr), std::vector<std::string> { site });
}

TEST_F(JTShareVCTest, LayoutAtEachScreenSize)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.height);
        ui::Screen::setSize(size);
        // A new window is made after the size is set, so the page is laid out at the size under
        // test.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto page = openPage();
        // The factor is the width over a 375-wide design: 1, 1.104 and about 0.853 for the three
        // sizes.
        const double f = layout::layoutScaleFactor();
        const ui::Rect qr = page->qrCodeImageView()->frame();
        EXPECT_NEAR(qr.minX(), 107 * f, 0.01);
        EXPECT_NEAR(qr.minY(), 95 * f, 0.01);
        EXPECT_NEAR(qr.width(), 160 * f, 0.01);
        const ui::Rect caption = page->shareLabel()->frame();
        // Measured from the label's centre, less half of a 10-unit line, so the height of the
        // label's frame does not matter. At factor 1 the centre lies 98 below the QR picture.
        EXPECT_NEAR(caption.midY() - 5 * f - qr.maxY(), 93 * f, 0.02);
        ASSERT_EQ(page->tileButtons().size(), 4u);
        double previousRight = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // The button sits inside its tile, so the parent's frame is the one to measure.
            const ui::Rect tile = page->tileButtons()[i]->superview()->frame();
            // At factor 1 the tiles start at 36, 123, 210 and 297. With the gap of 44 checked
            // below, that leaves each tile 43 wide.
            EXPECT_NEAR(tile.minX(), (36 + 87 * static_cast<double>(i)) * f, 0.05);
            EXPECT_NEAR(tile.minY(), 383 * f, 0.02);
            if (i > 0) {
                EXPECT_NEAR(tile.minX() - previousRight, 44 * f, 0.05);
            }
            previousRight = tile.maxX();
        }
        saveArtifact(
            *window, "share-app-" + std::to_string(static_cast<int>(size.width)), "sharing");
        // Releases the page before the next pass changes the screen size.
        nav.reset();
    }
}

}  // namespace
}  // namespace sharingtest
