// The download-link share screen: the address shortened at load, tag 200's fixed handler link,
// SMS through the SDK without network or chat app.
#include "app/UI/sharing/PersonInfoViewController.h"

#include "tests/app/UI/sharing/SharingTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

namespace sharingtest {
namespace {

class PersonInfoViewControllerTest : public SharingTest { };

TEST_F(PersonInfoViewControllerTest, SharesTheDownloadPageLongThenShort)
{
    // The download address ends in the id of the signed-in user, 10001, so the sign-in comes
    // before the page is made.
    signIn();
    device::WeChatSdk::shared()->setWXAppInstalled(true);
    // Set before the page opens, because the shortening request leaves at load.
    server_->holdNextRequests("GET", "/newShort/shorturl/long2short.json");
    auto page = std::make_shared<PersonInfoViewController>();
    open(page);
    // Once the request is held, the page has asked but cannot have the answer, so it must still
    // show the long address.
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    const std::string longUrl = site + "/ravo/10001";
    EXPECT_EQ(page->shareUrl(), longUrl) << "never absent, so no share carries (null)";
    // Shared while the answer is held back: the text keeps the address of this moment, and
    // posts[0] is checked for the long one below.
    page->sharQRCode(202);
    server_->releaseHeldRequests();
    ASSERT_TRUE(wait([&] { return page->shareUrl() != longUrl; }));
    EXPECT_EQ(page->shareUrl(), site + "/s/1");
    std::string location;
    // The short address is followed one step to show that it redirects to the long one.
    EXPECT_EQ(fetchStatus(page->shareUrl(), &location), 302);
    EXPECT_EQ(location, longUrl);

    ASSERT_EQ(page->shareButtons().size(), 3u);
    // The first button acts as tag 200 with the fixed handler link, and the second hands over the
    // current share address. The link is read between the taps because the second overwrites it.
    ASSERT_TRUE(ui::drive::tap(*page->shareButtons()[0]));
    auto sdk = device::ShareSdk::shared();
    EXPECT_EQ(sdk->weChatDefaultURL(), site.substr(7) + "/ravo") << "fixed, not the share address";
    ASSERT_TRUE(ui::drive::tap(*page->shareButtons()[1]));
    EXPECT_EQ(sdk->weChatDefaultURL(), page->shareUrl());
    clock->runUntilIdle();
    auto posts = sdk->posts();
    // Posts come in the order of the shares: the SMS from before the answer, then the two chat
    // posts, which carry the short address.
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].platform, device::SharePlatform::Sms);
    EXPECT_NE(posts[0].text.find("下载链接：" + longUrl), std::string::npos);
    EXPECT_EQ(posts[1].platform, device::SharePlatform::WeChatSession);
    EXPECT_EQ(posts[1].url, page->shareUrl());
    EXPECT_EQ(posts[1].text, "Hi，Orbalt，成功的Orbalt。");
    EXPECT_EQ(posts[1].imageUrl, site + "/upload/appravo/orbalt_ravo.png");
    EXPECT_EQ(posts[2].platform, device::SharePlatform::WeChatTimeline);
    EXPECT_EQ(posts[2].title, "只属于Ravo人的内部交流平台，万千同事在这里等你！");
    EXPECT_EQ(posts[2].text, posts[2].title);
}

TEST_F(PersonInfoViewControllerTest, OfflineChatEndsSilentlyAndSmsStillGoes)
{
    signIn();
    auto page = std::make_shared<PersonInfoViewController>();
    open(page);
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    // The chat app is missing here as well, but the network is looked at first, so not even the
    // alert appears.
    page->sharQRCode(200);
    page->sharQRCode(201);
    EXPECT_EQ(toast(), "");
    EXPECT_EQ(alertTitle(), "");
    page->sharQRCode(202);
    // A tag below the three known ones adds no post, which leaves the SMS as the only one.
    page->sharQRCode(199);
    clock->runUntilIdle();
    auto posts = device::ShareSdk::shared()->posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].platform, device::SharePlatform::Sms);
    EXPECT_TRUE(posts[0].presented);

    // Online without the chat app: the alert (tag 200 logs the SDK version first).
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    // With the network back, the same tag gets as far as the check for the chat app.
    page->sharQRCode(200);
    EXPECT_EQ(alertTitle(), "温馨提示");
    EXPECT_EQ(alertMessage(), "无法分享,请先安装微信");
}

}  // namespace
}  // namespace sharingtest
