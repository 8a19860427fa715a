// The card page against the stand-in: the card's values for the own card and a colleague's,
// the avatar probe, the QR code read back, the card page's acceptance, the short link, the four
// channels and awkward names.
#include "app/UI/sharing/PersonShareVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/api/JTPlatformAPI.h"
#include "tests/app/UI/sharing/SharingTestSupport.h"

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

namespace sharingtest {
namespace {

class PersonShareVCTest : public SharingTest {
protected:
    // Returns only once the page reports ready, so callers can read the card, the addresses and
    // the QR image at once. The check is an EXPECT because gtest's ASSERT macros can't be used in
    // a function that returns a value; after a failure the caller still gets the page.
    std::shared_ptr<PersonShareVC> openCard(std::shared_ptr<const JTUserInfo> user, bool colleague)
    {
        auto page = std::make_shared<PersonShareVC>(std::move(user), colleague);
        open(page);
        EXPECT_TRUE(wait([&] { return page->isReady(); }));
        return page;
    }
    // Only the name and the phone vary. The short number is left unset, which the avatar test
    // relies on when it expects 0 on the card.
    std::shared_ptr<JTUserInfo> colleague(const std::string& name, const std::string& phone)
    {
        auto user = std::make_shared<JTUserInfo>();
        user->userID = "10002";
        user->name = name;
        user->phone = phone;
        user->email = "lina@chengzi.example";
        user->deptName = "研发部";
        user->company = "橙子科技有限公司";
        return user;
    }
    // Waits for the short link to replace the long address.
    void waitForShortLink(PersonShareVC& page)
    {
        // The two addresses are equal until the short link arrives, so a difference is the signal.
        // A fatal failure here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(wait([&] { return page.shareUrl() != page.longUrl(); }));
    }
    // The tag doubles as the index into `tileButtons()`, so the channel constants must keep the
    // order of the tiles; `at` throws on a tag past the end. The short clock run lets work
    // scheduled by the tap happen before the caller checks its effect.
    void tapTile(PersonShareVC& page, long tag)
    {
        ASSERT_TRUE(ui::drive::tap(*page.tileButtons().at(static_cast<std::size_t>(tag))));
        clock->runFor(0.1);
    }
};

TEST_F(PersonShareVCTest, OwnCardCarriesStoreDepartmentProfileCorpAndAvatar)
{
    signIn();
    // Done before the page is opened, because the department expected below comes from the corp's
    // contact data and not from anything this test sets.
    syncContacts();
    // One byte above the size at which an avatar stops being named in the card; the next test
    // walks that boundary. The bytes are no picture, since only their number matters here.
    ASSERT_TRUE(server_->setAvatar(10001, std::string(101, 'a')));
    // Has to be set before the page opens, because the page asks for the short link by itself.
    // Without the hold the answer could arrive before the first copy, and the long address would
    // never be seen on the pasteboard.
    server_->holdNextRequests("GET", "/newShort/shorturl/long2short.json");
    auto page = openCard(JTUserInfoManager::shareInstance()->getUserInfo(), false);

    const sharing::CardFields& card = page->card();
    EXPECT_EQ(card.name, "张伟");
    EXPECT_EQ(card.phone, "13800000001");
    EXPECT_EQ(card.shortNum, 601);
    EXPECT_EQ(card.company, "橙子科技有限公司");
    EXPECT_EQ(card.department, "橙子科技有限公司") << "the root department 2001";
    EXPECT_EQ(card.imgurl, JTPlatformAPI::getAvatarUrlStr("10001"));
    // Rebuilt from the page's own card, so this proves only how the address is put together; the
    // field checks above prove the values.
    EXPECT_EQ(page->longUrl(), sharing::cardAddress(site, card));

    // Copied before the short link comes.
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    page->share(PersonShareVC::CopyLink);
    EXPECT_EQ(device::Pasteboard::general()->string(), page->longUrl());
    server_->releaseHeldRequests();

    // The fragment is matched against the method, a space and the path, so this counts reads of
    // this one user's avatar. Exactly one is allowed.
    auto probes = requests("GET /rizi_za/v1/users/10001/avatar");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].status, 200);
    // Looks at every recorded header: no value may carry the API's media type or client name, and
    // no authorization header may go out with the probe.
    for (const auto& [name, value] : probes[0].headers) {
        SCOPED_TRACE(name);
        EXPECT_EQ(value.find("application/vnd.direruz"), std::string::npos) << "a plain download";
        EXPECT_EQ(value.find("direruz/ios"), std::string::npos);
        EXPECT_NE(name, "authorization");
    }

    auto qr = page->qrCodeImageView()->image();
    ASSERT_NE(qr, nullptr);
    // Comparing the whole list also demands that the image holds exactly one code.
    EXPECT_EQ(readQr(*qr), std::vector<std::string> { page->longUrl() });
    EXPECT_EQ(fetchStatus(page->longUrl()), 200) << "the card page takes the address";

    // Copied after the short link; the QR code keeps the long address.
    waitForShortLink(*page);
    clock->runFor(2);  // the first copy's toast is gone
    // The server is started afresh for each test, so the first address it shortens gets number 1.
    EXPECT_EQ(page->shareUrl(), site + "/s/1");
    tapTile(*page, PersonShareVC::CopyLink);
    EXPECT_EQ(device::Pasteboard::general()->string(), site + "/s/1");
    EXPECT_EQ(toast(), "复制成功");
    EXPECT_EQ(
        readQr(*page->qrCodeImageView()->image()), std::vector<std::string> { page->longUrl() });
    // `fetchStatus` doesn't follow redirects, so the 302 itself is visible and its target can be
    // compared with the long address.
    std::string location;
    EXPECT_EQ(fetchStatus(page->shareUrl(), &location), 302);
    EXPECT_EQ(location, page->longUrl());
}

// Walks the size limit: with no avatar or 100 bytes the card's image address is empty, with 101
// bytes it is the avatar's address. The order matters, because a stored avatar stays on the
// server: the case without one must run first.
TEST_F(PersonShareVCTest, AvatarOfAHundredBytesIsNotNamed)
{
    signIn();
    struct Case {
        int bytes;  // 0: none at all
        bool named;
    };
    for (const Case& c : { Case { 0, false }, Case { 100, false }, Case { 101, true } }) {
        SCOPED_TRACE(c.bytes);
        if (c.bytes) {
            ASSERT_TRUE(
                server_->setAvatar(10002, std::string(static_cast<std::size_t>(c.bytes), 'b')));
        }
        auto page = openCard(colleague("李娜", "13800000002"), true);
        EXPECT_EQ(page->card().imgurl, c.named ? JTPlatformAPI::getAvatarUrlStr("10002") : "");
        EXPECT_EQ(page->card().shortNum, 0) << "the contact page sets no short number";
        EXPECT_EQ(page->card().department, "研发部");
        EXPECT_EQ(page->card().company, "橙子科技有限公司");
        // Lets go of this round's navigation controller before the next page is opened.
        nav.reset();
    }
}

TEST_F(PersonShareVCTest, TilesWaitForTheAvatarProbeUpToItsTimeOut)
{
    signIn();
    // The request stays unanswered until the end of the test, so when the page becomes ready it
    // can only be through its own time-out.
    server_->holdNextRequests("GET", "users/10002/avatar");
    // Built by hand, since `openCard` would wait for readiness, and the state before it is what is
    // tested here.
    auto page = std::make_shared<PersonShareVC>(colleague("李娜", "13800000002"), true);
    open(page);
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    EXPECT_FALSE(page->isReady());
    for (const auto& button : page->tileButtons())
        EXPECT_FALSE(button->isEnabled());
    page->share(PersonShareVC::CopyLink);
    // SetUp empties the pasteboard, so a string here could only come from the early share.
    EXPECT_FALSE(device::Pasteboard::general()->hasStrings()) << "no address yet";
    EXPECT_EQ(page->qrCodeImageView()->image(), nullptr);

    // Moves the test clock just past the probe's time-out, without real waiting.
    clock->runFor(5.1);
    ASSERT_TRUE(wait([&] { return page->isReady(); }));
    EXPECT_EQ(page->card().imgurl, "");
    for (const auto& button : page->tileButtons())
        EXPECT_TRUE(button->isEnabled());
    EXPECT_NE(page->qrCodeImageView()->image(), nullptr);
    server_->releaseHeldRequests();
}

// The names hold characters that mean something to JSON or to a URL: quote, backslash, braces,
// ampersand, hash and space, plus right-to-left and Chinese text. Each must survive the JSON, the
// QR code and the card page's parsing; the phones add an empty one and one with a plus sign and
// spaces.
TEST_F(PersonShareVCTest, AwkwardNamesGiveAddressesTheQrAndTheCardPageKeep)
{
    signIn();
    struct Case {
        std::string name;
        std::string phone;
    };
    const std::vector<Case> cases = {
        { "O\"Brien", "13800000002" },
        { "A&B #1", "13800000002" },
        { "李娜", "" },
        { "שלום עולם", "+86 138-0000-0002" },
        { "张\\伟{}", "0755-26000002" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = openCard(colleague(c.name, c.phone), true);
        foundation::Value json = foundation::Json::parse(sharing::cardJson(page->card()));
        ASSERT_TRUE(json.isDictionary());
        EXPECT_EQ(json["name"].string(), c.name);
        // Compared through its description, so the check doesn't insist that the phone is a JSON
        // string.
        EXPECT_EQ(json["phone"].description(), c.phone);
        auto qr = page->qrCodeImageView()->image();
        ASSERT_NE(qr, nullptr);
        EXPECT_EQ(readQr(*qr), std::vector<std::string> { page->longUrl() });
        EXPECT_EQ(fetchStatus(page->longUrl()), 200);
        // Also keeps this round's short-link answer from still being on its way when the next page
        // opens.
        waitForShortLink(*page);
        nav.reset();
    }
}

TEST_F(PersonShareVCTest, NameTooLongForAQrCodeLeavesTheQrEmptyButSharesWork)
{
    signIn();
    // A QR code holds at most 2953 bytes, and lower-case letters need its byte mode, so 3000 of
    // them can't fit even before the rest of the address is added.
    auto page = openCard(colleague(std::string(3000, 'x'), "13800000002"), true);
    EXPECT_EQ(page->qrCodeImageView()->image(), nullptr);
    page->share(PersonShareVC::CopyLink);
    // Compared with `shareUrl()` and not with a fixed address, because the test doesn't wait to
    // see whether the short link has come.
    EXPECT_EQ(device::Pasteboard::general()->string(), page->shareUrl());
    EXPECT_EQ(fetchStatus(page->longUrl()), 200);
}

TEST_F(PersonShareVCTest, WithoutShortLinkServiceTheLongAddressStays)
{
    // Replaces the value SetUp gave this variable, and must come before the page opens and asks
    // for its short link. It lives in `env_`, so TearDown undoes it with the others.
    env_.push_back(std::make_unique<testsupport::ScopedEnv>("ORBALT_SHORTLINKHOST", "127.0.0.1:1"));
    signIn();
    auto page = openCard(colleague("李娜", "13800000002"), true);
    // Lets the failed request be handled first; otherwise the equality below would hold merely
    // because no answer had come yet.
    settleNetwork();
    EXPECT_EQ(page->shareUrl(), page->longUrl());
    tapTile(*page, PersonShareVC::CopyLink);
    EXPECT_EQ(device::Pasteboard::general()->string(), page->longUrl());
}

TEST_F(PersonShareVCTest, ChannelsCarryTheCardTextOfTheSignedInSender)
{
    signIn();
    device::WeChatSdk::shared()->setWXAppInstalled(true);
    device::SmsComposer::shared()->setCanSendText(true);
    auto page = openCard(colleague("李娜", "13800000002"), true);
    // Each channel then shares the same short address, so one expected value serves all of them.
    waitForShortLink(*page);
    // Two people appear in the text: the signed-in user 张伟 as sender and 李娜 as the person on the
    // card. The download address at the end is the plain site, while the card's address travels in
    // the post's `url`.
    const std::string text
        = "张伟通过[Orbalt]给你发来的名片:李娜  13800000002  橙子科技有限公司    "
          "我正在使用RavoOrbalt，一站式信息化服务让沟通随时随地，快来和我一起使用吧！"
          "下载地址:"
        + site;
    tapTile(*page, PersonShareVC::WeChat);
    auto sdk = device::ShareSdk::shared();
    EXPECT_EQ(sdk->weChatDefaultURL(), page->shareUrl());
    EXPECT_EQ(sdk->weChatAppSecret(), kSecret);
    tapTile(*page, PersonShareVC::Moments);
    tapTile(*page, PersonShareVC::Sms);
    clock->runUntilIdle();
    auto posts = sdk->posts();
    // Three tiles were tapped but only two posts exist: WeChat and Moments go through the share
    // SDK, SMS through the composer.
    ASSERT_EQ(posts.size(), 2u);
    for (const auto& post : posts) {
        EXPECT_EQ(post.text, text);
        EXPECT_EQ(post.url, page->shareUrl());
        EXPECT_EQ(post.title, "Orbalt，简单工作");
    }
    auto messages = device::SmsComposer::shared()->composedMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (device::ComposedMessage { {}, text, "Orbalt，简单工作" }));

    // Offline the chat tiles only toast; SMS and copy still work.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    // Lets earlier toasts run out, so that the text read next belongs to this tap.
    clock->runFor(3);
    tapTile(*page, PersonShareVC::WeChat);
    EXPECT_EQ(toast(), "网络连接失败，请检查网络后再重试");
    clock->runFor(3);
    tapTile(*page, PersonShareVC::Sms);
    clock->runFor(2);  // the SMS toast is gone
    tapTile(*page, PersonShareVC::CopyLink);
    clock->runUntilIdle();
    // The posts stay at the two made online, while the composed messages grow from one to two.
    EXPECT_EQ(sdk->posts().size(), 2u);
    EXPECT_EQ(device::SmsComposer::shared()->composedMessages().size(), 2u);
    EXPECT_EQ(device::Pasteboard::general()->string(), page->shareUrl());
}

TEST_F(PersonShareVCTest, LayoutAtEachScreenSize)
{
    signIn();
    syncContacts();
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.height);
        ui::Screen::setSize(size);
        // A window made after the size change takes the new screen size; the one from the round
        // before would keep its old size.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto page = openCard(JTUserInfoManager::shareInstance()->getUserInfo(), false);
        const double f = layout::layoutScaleFactor();
        const ui::Rect card = page->cardView()->frame();
        // The inner 15 is scaled twice, the 67 once: with f = 2 the card starts at 2 * (67 + 30) =
        // 194.
        EXPECT_NEAR(card.minX(), f * (67 + 15 * f), 0.01);
        EXPECT_NEAR(card.minY(), 60 * f, 0.01);
        const ui::Rect qr = page->qrCodeImageView()->frame();
        EXPECT_NEAR(qr.minY(), 148 * f, 0.01);
        EXPECT_NEAR(qr.width(), 240 * f, 0.01);
        const ui::Rect caption = page->shareLabel()->frame();
        EXPECT_NEAR(caption.midY(), 486 * f, 0.02);
        // With f = 1 the QR code runs from 148 to 388 and the caption is centred on 486, so its
        // centre less 5 lies 486 - 5 - 388 = 93 below the code.
        EXPECT_NEAR(caption.midY() - 5 * f - qr.maxY(), 93 * f, 0.05);
        // Measured on the view that holds the tiles, since a tile's own frame is relative to that
        // view.
        EXPECT_NEAR(page->tileButtons()[0]->superview()->frame().minY(), 516 * f, 0.05);
        saveArtifact(
            *window, "person-share-" + std::to_string(static_cast<int>(size.width)), "sharing");
        nav.reset();
    }
}

}  // namespace
}  // namespace sharingtest
