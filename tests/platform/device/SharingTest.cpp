// The stand-ins the sharing screens use: the share SDK with the WeChat SDK, the SMS composer
// and the general pasteboard.
#include "platform/device/Pasteboard.h"
#include "platform/device/ShareSdk.h"
#include "platform/device/SmsComposer.h"
#include "platform/device/WeChatSdk.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Image.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace device {
namespace {

// Puts a test clock in place of the shared one, so that a callback bound for the main queue waits
// until the test calls runUntilIdle(). That lets a test look at the state both before and after an
// answer.
class MainQueueTest : public ::testing::Test {
protected:
    void SetUp() override { foundation::Clock::setShared(clock); }
    void TearDown() override { foundation::Clock::setShared(nullptr); }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
};

// Share SDK -------------------------------------------------------------------------------------

struct ShareCase {
    const char* name;
    bool installed;
    bool configured;
    ShareResponse chosen;
    // What the handler must get. It differs from the chosen response when the post is turned down
    // first: a missing app answers NotInstalled and a missing registration answers Failure, though
    // Success was chosen.
    ShareResponse answered;
    // Whether the post must show up in posts(). A cancelled or failed share is recorded too; only
    // one turned down before the chosen response counts is not.
    bool recorded;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const ShareCase& c, std::ostream* os)
{
    *os << c.name;
}

// MainQueueTest already brings in testing::Test, so only the parameter interface is added here;
// TestWithParam would bring in a second Test base.
class ShareSdkTest : public MainQueueTest, public ::testing::WithParamInterface<ShareCase> { };

TEST_P(ShareSdkTest, PostIsRecordedAndAnsweredOnMain)
{
    const ShareCase& c = GetParam();
    auto weChat = std::make_shared<WeChatSdk>();
    ShareSdk sdk(weChat);
    weChat->setWXAppInstalled(c.installed);
    if (c.configured)
        sdk.setWeChat("wx0123456789abcdef", "secret", "https://example.com/ravo");
    sdk.setShareData(SharePlatform::WeChatTimeline, "https://example.com/page", "Title");
    sdk.setResponse(c.chosen);

    std::optional<ShareResponse> answer;
    bool onMain = false;
    auto logo = std::make_shared<ui::Image>(2, 2);
    // The handler writes to locals by reference, so the clock has to run before this test body
    // ends.
    sdk.post(SharePlatform::WeChatTimeline, "text", logo, [&](ShareResponse response) {
        answer = response;
        onMain = foundation::DispatchQueue::main()->isCurrent();
    });
    EXPECT_FALSE(answer) << "the answer comes later";
    ASSERT_TRUE(clock->runUntilIdle());
    // Stops here if no answer came, since the next line dereferences the optional.
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.answered);
    EXPECT_TRUE(onMain);

    auto posts = sdk.posts();
    // An assertion, because posts[0] is read below and must exist.
    ASSERT_EQ(posts.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
        EXPECT_EQ(posts[0].platform, SharePlatform::WeChatTimeline);
        EXPECT_EQ(posts[0].text, "text");
        // Compares pointers: the record holds the very image that was passed in.
        EXPECT_EQ(posts[0].image, logo);
        // The address and title were not given to post(); they come from the setShareData() call
        // for the same platform.
        EXPECT_EQ(posts[0].url, "https://example.com/page");
        EXPECT_EQ(posts[0].title, "Title");
    }
}

// The last argument names each test after its case, as in PostIsRecordedAndAnsweredOnMain/Success,
// so case names have to be unique and made of letters and digits. The suite prefix is left empty.
INSTANTIATE_TEST_SUITE_P(, ShareSdkTest,
    ::testing::Values(
        ShareCase { "Success", true, true, ShareResponse::Success, ShareResponse::Success, true },
        ShareCase {
            "Cancelled", true, true, ShareResponse::Cancelled, ShareResponse::Cancelled, true },
        ShareCase { "Failure", true, true, ShareResponse::Failure, ShareResponse::Failure, true },
        ShareCase { "NotInstalled", false, true, ShareResponse::Success,
            ShareResponse::NotInstalled, false },
        ShareCase {
            "NotConfigured", true, false, ShareResponse::Success, ShareResponse::Failure, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WeChatSdkTest, NotInstalledUntilSwitchedOn)
{
    WeChatSdk sdk;
    EXPECT_FALSE(sdk.isWXAppInstalled());
    sdk.setWXAppInstalled(true);
    EXPECT_TRUE(sdk.isWXAppInstalled());
}

TEST(WeChatSdkTest, HandlesOnlyCallsBackWithTheRegisteredScheme)
{
    auto weChat = std::make_shared<WeChatSdk>();
    ShareSdk sdk(weChat);
    EXPECT_FALSE(sdk.handleOpenURL("wx0123456789abcdef://oauth")) << "nothing registered yet";
    // An empty app id is not accepted as a registration.
    EXPECT_FALSE(weChat->registerApp(""));
    sdk.setWeChat("wx0123456789abcdef", "secret", "https://example.com/ravo");
    EXPECT_EQ(weChat->appId(), "wx0123456789abcdef");

    // The scheme must equal the registered app id, letter case aside, and be followed by "://". An
    // id that is one character short or one too long is refused, so comparing only a prefix would
    // not do.
    const std::vector<std::pair<std::string, bool>> cases = {
        { "wx0123456789abcdef://platformId=wechat", true },
        { "WX0123456789ABCDEF://pay", true },
        { "wx0123456789abcdef", false },
        { "wx0123456789abcde://x", false },
        { "wx0123456789abcdefg://x", false },
        { "zuzuzeri://open", false },
        { "", false },
    };
    for (const auto& [url, handled] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(sdk.handleOpenURL(url), handled);
    }
    // Just the first two cases are kept. The refused addresses, including the one tried before
    // registration, leave no entry.
    EXPECT_EQ(weChat->handledURLs().size(), 2u);
}

// SMS composer ----------------------------------------------------------------------------------

TEST_F(MainQueueTest, SmsComposerAnswersTheChosenResultOnMain)
{
    SmsComposer composer;
    EXPECT_FALSE(composer.canSendText());
    std::vector<MessageComposeResult> answers;
    auto record = [&](MessageComposeResult r) {
        EXPECT_TRUE(foundation::DispatchQueue::main()->isCurrent());
        answers.push_back(r);
    };

    // The composer cannot send yet, so this call answers Failed although no result was chosen. It
    // still answers later, through the queue, like the others.
    composer.compose({ "10086" }, "refused", record);
    composer.setCanSendText(true);
    for (MessageComposeResult result : { MessageComposeResult::Sent,
             MessageComposeResult::Cancelled, MessageComposeResult::Failed }) {
        // Each compose() answers with the result set at the time of the call. The three are queued
        // together, so a result read only when the answer runs would give Failed three times.
        composer.setResult(result);
        composer.compose({}, "body", record);
    }
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(clock->runUntilIdle());
    // Four answers in the order of the calls: Failed for the refused message, then Sent, Cancelled
    // and Failed from the loop.
    EXPECT_EQ(answers,
        (std::vector<MessageComposeResult> { MessageComposeResult::Failed,
            MessageComposeResult::Sent, MessageComposeResult::Cancelled,
            MessageComposeResult::Failed }));
    auto composed = composer.composedMessages();
    ASSERT_EQ(composed.size(), 3u) << "a device that cannot send records nothing";
    // The first record is the first accepted message, not the refused one. Without a title
    // argument, the title is recorded as empty.
    EXPECT_EQ(composed[0], (ComposedMessage { {}, "body", "" }));
}

TEST_F(MainQueueTest, SmsComposerRecordsTheTitleItWasGiven)
{
    SmsComposer composer;
    composer.setCanSendText(true);
    composer.setResult(MessageComposeResult::Cancelled);
    std::optional<MessageComposeResult> answer;
    composer.compose({}, "body", "Orbalt，简单工作", [&](MessageComposeResult r) { answer = r; });
    ASSERT_TRUE(clock->runUntilIdle());
    EXPECT_EQ(answer, MessageComposeResult::Cancelled);
    auto composed = composer.composedMessages();
    // A cancelled message is recorded as well: the record shows what was composed, not what was
    // sent.
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ(composed[0], (ComposedMessage { {}, "body", "Orbalt，简单工作" }));
}

// The SMS platform of the share SDK needs neither the chat app nor its registration, and keeps
// whether a screen to present over was given.
TEST_F(MainQueueTest, ShareSdkSmsPlatformPostsWithoutTheChatApp)
{
    auto weChat = std::make_shared<WeChatSdk>();
    ShareSdk sdk(weChat);
    sdk.setResponse(ShareResponse::Cancelled);
    std::vector<ShareResponse> answers;
    // The content holds the text, the image, the image address and whether there is a screen to
    // present over, in that order.
    sdk.post(SharePlatform::Sms, ShareContent { "sms text", nullptr, "", true },
        [&](ShareResponse r) { answers.push_back(r); });
    ASSERT_TRUE(clock->runUntilIdle());
    ASSERT_EQ(answers, std::vector<ShareResponse> { ShareResponse::Cancelled });
    auto posts = sdk.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].platform, SharePlatform::Sms);
    EXPECT_EQ(posts[0].text, "sms text");
    EXPECT_EQ(posts[0].image, nullptr);
    EXPECT_EQ(posts[0].imageUrl, "");
    EXPECT_TRUE(posts[0].presented);
    EXPECT_EQ(posts[0].url, "") << "no share data was set for SMS";
}

TEST_F(MainQueueTest, ShareSdkRecordsTheImageResourceAndTheHandler)
{
    auto weChat = std::make_shared<WeChatSdk>();
    weChat->setWXAppInstalled(true);
    ShareSdk sdk(weChat);
    sdk.setWeChat("wx0123456789abcdef", "0123456789abcdef0123456789abcdef", "example.com/ravo");
    EXPECT_EQ(sdk.weChatAppId(), "wx0123456789abcdef");
    EXPECT_EQ(sdk.weChatAppSecret(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(sdk.weChatDefaultURL(), "example.com/ravo");
    sdk.setShareData(SharePlatform::WeChatSession, "https://example.com/s/1", "Title");
    bool answered = false;
    sdk.post(SharePlatform::WeChatSession,
        ShareContent { "text", nullptr, "https://img.example.com/upload/a.png", false },
        [&](ShareResponse) { answered = true; });
    ASSERT_TRUE(clock->runUntilIdle());
    EXPECT_TRUE(answered);
    auto posts = sdk.posts();
    ASSERT_EQ(posts.size(), 1u);
    // The image is given by address only here, and the address is recorded as it was passed.
    EXPECT_EQ(posts[0].imageUrl, "https://img.example.com/upload/a.png");
    EXPECT_EQ(posts[0].url, "https://example.com/s/1");
    EXPECT_FALSE(posts[0].presented);
}

TEST(WeChatSdkTest, ApiVersionTextCanBeSet)
{
    WeChatSdk sdk;
    EXPECT_EQ(sdk.apiVersion(), "1.8.7.1");
    sdk.setApiVersion("2.0");
    EXPECT_EQ(sdk.apiVersion(), "2.0");
}

// Pasteboard ------------------------------------------------------------------------------------

TEST(PasteboardTest, OneItemAndACountOfChanges)
{
    Pasteboard board;
    EXPECT_EQ(board.changeCount(), 0);
    EXPECT_FALSE(board.hasStrings());
    EXPECT_FALSE(board.hasImages());

    board.setString("复制成功");
    EXPECT_EQ(board.string(), "复制成功");
    EXPECT_EQ(board.changeCount(), 1);

    auto picture = std::make_shared<ui::Image>(1, 1);
    board.setImage(picture);
    EXPECT_EQ(board.image(), picture);
    EXPECT_FALSE(board.string()) << "a picture replaces the text";
    EXPECT_EQ(board.changeCount(), 2);

    board.setString("");
    // Empty text is still content: string() holds "" rather than nothing, the picture is gone, and
    // the change counts as the third.
    EXPECT_EQ(board.string(), "");
    EXPECT_FALSE(board.image());
    EXPECT_EQ(board.changeCount(), 3);
}

TEST(PasteboardTest, GeneralPasteboardIsOneUntilReset)
{
    // The general pasteboard is shared by the process, so it is reset before the test, against
    // text left by others, and again at the end.
    Pasteboard::resetGeneral();
    auto general = Pasteboard::general();
    general->setString("x");
    EXPECT_EQ(Pasteboard::general()->string(), "x");
    Pasteboard::resetGeneral();
    EXPECT_FALSE(Pasteboard::general()->string());
    Pasteboard::resetGeneral();
}

}  // namespace
}  // namespace device
