// The second QR page: the avatar answer decides whether a drawn avatar is uploaded, the card
// address without a department, friend mode's download page, the three channels and the band.
#include "app/UI/sharing/QR_CodeViewController.h"

#include "app/api/JTPlatformAPI.h"
#include "tests/app/UI/sharing/SharingTestSupport.h"

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

namespace sharingtest {
namespace {

class QR_CodeViewControllerTest : public SharingTest {
protected:
    // Both fields are set before the page is shown, because opening it is what makes it build its
    // address and read the avatar. Without a user the signed-in one is used. Unlike `openCard`,
    // this doesn't wait for the avatar, so tests that depend on it wait for `avatarSettled()`
    // themselves.
    std::shared_ptr<QR_CodeViewController> openPage(
        bool personOrNot, std::shared_ptr<const JTUserInfo> user = nullptr)
    {
        auto page = std::make_shared<QR_CodeViewController>();
        page->userInfo = user ? user : JTUserInfoManager::shareInstance()->getUserInfo();
        page->personOrNot = personOrNot;
        open(page);
        return page;
    }
    // Read from the server's record, so it counts what really arrived and not what the page
    // believes it sent.
    int uploads() { return static_cast<int>(requests("POST /rizi_za/v1/user/avatar").size()); }
};

// No avatar is stored for 10001 on the fresh server, and that answer is the one case in which the
// page uploads its drawn picture.
TEST_F(QR_CodeViewControllerTest, MissingAvatarIsDrawnAndUploaded)
{
    signIn();
    auto page = openPage(true);
    ASSERT_TRUE(wait([&] { return page->avatarSettled(); }));
    EXPECT_TRUE(page->uploadedDrawnAvatar());
    // Waited for separately, because the avatar can count as settled before the upload has reached
    // the server.
    ASSERT_TRUE(wait([&] { return uploads() == 1; }));
    settleNetwork();
    // Counted again once the network is quiet, which would reveal a second upload.
    EXPECT_EQ(uploads(), 1);
    EXPECT_NE(page->avatarView()->image(), nullptr);
    EXPECT_EQ(fetchStatus(JTPlatformAPI::getAvatarUrlStr("10001")), 200) << "now stored";
}

// A refused connection or a time-out doesn't prove that the avatar is missing, so the page must
// not write to the server then. The case with a stored avatar comes last, because it stays on the
// server and would change the answer for later rounds.
TEST_F(QR_CodeViewControllerTest, OtherAvatarFailuresOnlyShowTheDrawnOne)
{
    signIn();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Zero means that the answer comes by itself and the clock needn't be moved.
        double timeOut;
    };
    const std::vector<Case> cases = {
        { "refused", [this] { server_->refuseNextRequests("GET", "users/10001/avatar"); }, 0 },
        { "time-out", [this] { server_->holdNextRequests("GET", "users/10001/avatar"); }, 5.1 },
        { "present",
            [this] {
                auto png = ui::Image(4, 4).encodePNG();
                ASSERT_TRUE(png);
                ASSERT_TRUE(server_->setAvatar(10001, std::string(png->begin(), png->end())));
            },
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto page = openPage(true);
        if (c.timeOut > 0) {
            // The request must have reached the server before the clock moves, so that the
            // time-out really ends a request under way.
            ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
            EXPECT_FALSE(page->avatarSettled());
            clock->runFor(c.timeOut);
        }
        ASSERT_TRUE(wait([&] { return page->avatarSettled(); }));
        // An upload started by mistake would have arrived by now, which gives the zero below its
        // meaning.
        settleNetwork();
        EXPECT_FALSE(page->uploadedDrawnAvatar());
        EXPECT_EQ(uploads(), 0);
        EXPECT_NE(page->avatarView()->image(), nullptr);
        // Only the time-out round has a request held; in the others this releases nothing.
        server_->releaseHeldRequests();
        nav.reset();
    }
}

TEST_F(QR_CodeViewControllerTest, CardAddressHasNoDepartmentAndReadsBack)
{
    signIn();
    auto page = openPage(true);
    const std::string prefix = site + "/zoz_uz/sharecard/shareCard.html?userinfo=";
    ASSERT_EQ(page->longUrl().substr(0, prefix.size()), prefix);
    // Filled by hand and not taken from the page, so the comparison below checks the values as
    // well as the encoding. The department stays empty on purpose.
    sharing::CardFields card;
    card.name = "张伟";
    card.phone = "13800000001";
    card.shortNum = 601;
    card.company = "橙子科技有限公司";
    card.email = "zhangwei@chengzi.example";
    // Expected although no avatar was stored for this user: this page names the address without
    // the size check that `PersonShareVC` makes.
    card.imgurl = JTPlatformAPI::getAvatarUrlStr("10001");
    EXPECT_EQ(page->longUrl(), sharing::cardAddress(site, card));
    EXPECT_EQ(readQr(*page->qrImageView()->image()), std::vector<std::string> { page->longUrl() });
    EXPECT_EQ(fetchStatus(page->longUrl()), 200);
    EXPECT_TRUE(page->shareHintLabel()->isHidden());
    EXPECT_FALSE(page->infoBackView()->isHidden());
    EXPECT_EQ(page->title(), "我的二维码");
    ASSERT_TRUE(wait([&] { return page->shareUrl() != page->longUrl(); }));
    EXPECT_EQ(page->shareUrl(), site + "/s/1");
}

// The page is given user 10003, yet the address must end in 10001: in this mode the signed-in user
// counts and the passed one doesn't.
TEST_F(QR_CodeViewControllerTest, FriendModeSharesTheSignedInUsersDownloadPage)
{
    signIn();
    auto someoneElse = std::make_shared<JTUserInfo>();
    someoneElse->userID = "10003";
    someoneElse->name = "王强";
    // Forgets what signing in requested, so that the check for avatar reads at the end sees only
    // this page's traffic.
    server_->clearRecordedRequests();
    auto page = openPage(false, someoneElse);
    EXPECT_EQ(page->title(), "好友分享");
    EXPECT_TRUE(page->infoBackView()->isHidden());
    EXPECT_FALSE(page->shareHintLabel()->isHidden());
    EXPECT_EQ(page->longUrl(), site + "/ravo/10001");
    // The picture leads to the bare site, while the address that is shared ends in the user's
    // number.
    EXPECT_EQ(readQr(*page->qrImageView()->image()), std::vector<std::string> { site })
        << "the app's download picture";
    EXPECT_EQ(fetchStatus(page->longUrl()), 200);
    settleNetwork();
    EXPECT_EQ(uploads(), 0);
    EXPECT_TRUE(requests("GET /rizi_za/v1/users/").empty()) << "no avatar is read";
}

TEST_F(QR_CodeViewControllerTest, ChannelsBeforeAndAfterTheShortLink)
{
    signIn();
    device::WeChatSdk::shared()->setWXAppInstalled(true);
    // Keeps the short link back so that the first share certainly happens with the long address.
    server_->holdNextRequests("GET", "/newShort/shorturl/long2short.json");
    auto page = openPage(false);
    auto sdk = device::ShareSdk::shared();
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    page->sharQRCode(200);  // before the short link: the long address
    server_->releaseHeldRequests();
    EXPECT_EQ(sdk->weChatDefaultURL(), site.substr(7) + "/ravo");
    ASSERT_TRUE(wait([&] { return page->shareUrl() != page->longUrl(); }));
    ASSERT_TRUE(ui::drive::tap(*page->shareButtons()[1]));
    EXPECT_EQ(sdk->weChatDefaultURL(), page->shareUrl());
    clock->runUntilIdle();
    auto posts = sdk->posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].platform, device::SharePlatform::WeChatSession);
    // The first post keeps the address it was made with, even though the short link has arrived
    // since.
    EXPECT_EQ(posts[0].url, page->longUrl());
    EXPECT_EQ(posts[0].title, "Orbalt");
    EXPECT_EQ(posts[0].text, "Hi，Orbalt，成功的起点。");
    EXPECT_EQ(posts[0].imageUrl, site + "/upload/appravo/orbalt_ravo.png");
    EXPECT_FALSE(posts[0].presented);
    EXPECT_EQ(posts[1].platform, device::SharePlatform::WeChatTimeline);
    EXPECT_EQ(posts[1].url, page->shareUrl());
    EXPECT_EQ(posts[1].title, "只属于Ravo人的内部交流平台，万千同事在这里等你！");
    EXPECT_EQ(posts[1].text, "Orbalt，在这里等你！");
    EXPECT_EQ(fetchStatus(posts[1].imageUrl), 200);

    // Offline the chat buttons do nothing at all; SMS goes through the SDK's SMS platform.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    // With the chat app missing as well, neither reason may bring up a toast or an alert.
    device::WeChatSdk::shared()->setWXAppInstalled(false);
    page->sharQRCode(200);
    page->sharQRCode(201);
    EXPECT_EQ(toast(), "");
    EXPECT_EQ(alertTitle(), "");
    ASSERT_TRUE(ui::drive::tap(*page->shareButtons()[2]));
    // The buttons' tags run from 200 to 202, so 203 belongs to no channel and must add no post;
    // the total below is therefore 3 and not 4.
    page->sharQRCode(203);
    clock->runUntilIdle();
    posts = sdk->posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[2].platform, device::SharePlatform::Sms);
    EXPECT_EQ(posts[2].text,
        "Hi，Orbalt，成功的起点，工作，简单而高效，等你来体验。首次登录点击“获取密码”获得六位随机"
        "密码，下载链接："
            + page->shareUrl());
    EXPECT_TRUE(posts[2].presented);
    EXPECT_EQ(posts[2].image, nullptr);
}

TEST_F(QR_CodeViewControllerTest, BandScalesByWidth)
{
    signIn();
    for (ui::Size size : { ui::Size { 320, 568 }, ui::Size { 375, 667 }, ui::Size { 414, 736 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto page = openPage(true);
        // All sizes are based on a 320 point wide screen. At 320 by 568 the band starts at 568 -
        // 64 - 120 = 384; at 375 by 667 the factor is 1.171875, the height 140.625 and the start
        // 462.375.
        const double w = size.width / 320;
        auto band = page->buttonScrollView();
        EXPECT_NEAR(band->frame().minY(), size.height - 64 - 120 * w, 0.01);
        EXPECT_NEAR(band->frame().height(), 120 * w, 0.01);
        ASSERT_EQ(page->shareButtons().size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const ui::Rect b = page->shareButtons()[i]->frame();
            // The left margin of 32 isn't scaled, only the step between buttons is: at width 320
            // they start at 32, 132 and 232, and the content is 332 wide.
            EXPECT_NEAR(b.minX(), 32 + 100 * w * i, 0.01);
            EXPECT_NEAR(b.width(), 55 * w, 0.01);
            // `sharQRCode` picks the channel by these same numbers, so tag and position must stay
            // in step.
            EXPECT_EQ(page->shareButtons()[i]->tag(), 200 + i);
        }
        EXPECT_NEAR(band->contentSize().width, 32 + 300 * w, 0.01);
        EXPECT_FALSE(page->qrButton()->isHidden());
        // Waits so that the saved picture shows the final avatar.
        ASSERT_TRUE(wait([&] { return page->avatarSettled(); }));
        saveArtifact(*window, "my-qr-" + std::to_string(static_cast<int>(size.width)), "sharing");
        nav.reset();
    }
}

}  // namespace
}  // namespace sharingtest
