#include "app/shell/JTAboutVC.h"

#include "app/shell/FeedBackViewController.h"
#include "app/shell/JTUpdateCheck.h"
#include "tests/app/shell/ShellPagesTestSupport.h"

#include "platform/device/UrlOpener.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace shellpagestest {
namespace {

// A stand-in server whose versions answer is `version` (JSON text; "" leaves the setting out,
// so the answer is an empty object).
std::unique_ptr<platformserver::PlatformServer> serverAnswering(
    const std::string& version, const std::filesystem::path& folder)
{
    // The shared seed is only read; the edited copy goes into the caller's folder, so other tests
    // keep the original answer. The seed must hold a "settings" dictionary, as the lookup is used
    // without a check.
    std::ifstream in(ORBALT_SOURCE_DIR "/tests/fixtures/platform/seed.json");
    std::stringstream text;
    text << in.rdbuf();
    foundation::Value seed = foundation::Json::parse(text.str());
    auto& settings = seed.mutableDictionary().find("settings")->mutableDictionary();
    if (version.empty())
        settings.remove("version");
    else
        settings.set("version", foundation::Json::parse(version));
    auto path = folder / "seed.json";
    std::ofstream(path) << *foundation::Json::write(seed);
    // The seed names its cloud files' fixtures beside itself.
    std::filesystem::create_directory_symlink(
        ORBALT_SOURCE_DIR "/tests/fixtures/platform/cloud", folder / "cloud");

    platformserver::ServerOptions options;
    options.seedPath = path.string();
    options.schemaPath = ORBALT_SOURCE_DIR "/resources/wire/models.json";
    options.idleTimeoutMs = 200;
    auto server = std::make_unique<platformserver::PlatformServer>(options);
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    // From here on the app's requests go to this server, so it has to be running before a page
    // starts its check.
    apitest::pointRequestLayerAt(*server);
    return server;
}

class JTAboutVCTest : public ShellPagesTest {
protected:
    void SetUp() override
    {
        ShellPagesTest::SetUp();
        device::UrlOpener::resetShared();
        // The handlers ask for the shared opener on every call instead of holding one, so they
        // still reach the current one after a reset.
        ui::Application::shared().setURLHandler(
            [](const std::string& url) { return device::UrlOpener::shared()->openURL(url); },
            [](const std::string& url) { return device::UrlOpener::shared()->canOpenURL(url); });
    }
    void TearDown() override
    {
        // Tests that never call check() leave this null.
        if (other_)
            other_->stop();
        device::UrlOpener::resetShared();
        ShellPagesTest::TearDown();
    }

    // Opens the page over a plain root, runs the update check against a server answering
    // `version` for an app of `appVersion`, and returns once the answer has been handled.
    std::shared_ptr<JTAboutVC> check(const std::string& version, const std::string& appVersion)
    {
        // Call this once per test: a second call would write to the same folder, where creating
        // the cloud link again throws because it exists.
        other_ = serverAnswering(version, home_.path());
        auto page = std::make_shared<JTAboutVC>();
        push(page);
        page->appVersion = appVersion;
        bool handled = false;
        // The completion runs after the answer has been handled, so callers can look at the alert
        // or toast as soon as check() returns.
        page->checkpress([&] { handled = true; });
        EXPECT_TRUE(wait([&] { return handled; }));
        return page;
    }

    std::unique_ptr<platformserver::PlatformServer> other_;
};

struct VersionCase {
    const char* name;
    const char* answer;  // the versions setting as JSON
    const char* appVersion;
    const char* alertMessage;  // "" when no alert
    const char* toast;  // "" when no toast
};

// Runs the version test once per row; both expected texts are compared every time, so a row with
// two empty strings demands that the page stay silent.
class JTAboutVCVersionTest : public JTAboutVCTest,
                             public testing::WithParamInterface<VersionCase> { };

TEST_P(JTAboutVCVersionTest, OffersOnlyAGreaterVersion)
{
    const VersionCase& c = GetParam();
    check(c.answer, c.appVersion);
    EXPECT_EQ(alertTitle(), "");
    auto alert = ui::AlertView::current();
    EXPECT_EQ(alert ? alert->message() : "", c.alertMessage);
    if (alert) {
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "确定");
    }
    EXPECT_EQ(toast(), c.toast);
    // Exactly one request must reach the versions path, which also proves that a silent result
    // came from an answer and not from a check that never ran.
    int gets = 0;
    for (const auto& r : other_->recordedRequests())
        gets += r.method == "GET" && r.path.ends_with("/versions");
    EXPECT_EQ(gets, 1);
}

// Components compare as numbers from the left: 3.10 beats 3.9 because 10 > 9, though as text it
// would sort lower, and 2.9 loses to 3.0 at the first component. A missing component counts as
// zero, so 3.2 equals 3.2.0. A description becomes the alert's message; when it is absent or
// empty, the message is built from the version. An answer that is no dotted number, or has no
// version, offers nothing.
INSTANTIATE_TEST_SUITE_P(, JTAboutVCVersionTest,
    testing::Values(VersionCase { "ThirdComponentGreater",
                        R"({"version":"3.2.9","description":"新功能"})", "3.2.0", "新功能", "" },
        VersionCase { "ThirdComponentLower", R"({"version":"3.2.0"})", "3.2.9", "", "" },
        VersionCase { "LowerMinorIsNoUpdate", R"({"version":"3.1"})", "3.2", "", "" },
        VersionCase { "SameVersion", R"({"version":"3.2.0"})", "3.2.0", "", "" },
        VersionCase { "MissingComponentIsZero", R"({"version":"3.2"})", "3.2.0", "", "" },
        VersionCase { "MissingComponentOnTheApp", R"({"version":"3.2.1"})", "3.2",
            "发现新版本3.2.1，是否立即更新", "" },
        VersionCase {
            "NumbersNotText", R"({"version":"3.10"})", "3.9", "发现新版本3.10，是否立即更新", "" },
        VersionCase { "OneComponent", R"({"version":"4","description":""})", "3.9.9",
            "发现新版本4，是否立即更新", "" },
        VersionCase { "MajorLowerMinorHigher", R"({"version":"2.9"})", "3.0", "", "" },
        VersionCase { "NotAVersion", R"({"version":"3.x"})", "3.0", "", "" },
        VersionCase { "EmptyAnswerObject", "", "3.0", "", "" }),
    [](const auto& info) { return std::string(info.param.name); });

struct OpenCase {
    const char* name;
    const char* fileUrl;  // "" leaves the key out
    bool opens;
};

// Each row supplies one address for the same update offer and says whether confirming may open it.
class JTAboutVCOpenTest : public JTAboutVCTest, public testing::WithParamInterface<OpenCase> { };

TEST_P(JTAboutVCOpenTest, ConfirmOpensOnlyAWebAddress)
{
    const OpenCase& c = GetParam();
    foundation::Dictionary answer;
    // 9.0 against the app's 1.0 brings up the alert in every row, so only the address decides the
    // outcome.
    answer.set("version", foundation::Value("9.0"));
    if (*c.fileUrl)
        answer.set("file_url", foundation::Value(c.fileUrl));
    check(*foundation::Json::write(foundation::Value(answer)), "1.0");
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(ui::drive::tapButton(*window, "确定"));
    auto opened = device::UrlOpener::shared()->openedURLs();
    // ElementsAre demands exactly one opened address, equal to the one the server sent.
    if (c.opens)
        EXPECT_THAT(opened, testing::ElementsAre(c.fileUrl));
    else
        EXPECT_THAT(opened, testing::IsEmpty());
}

// Only http and https addresses with a host open. In the UserPart row the real host is what
// follows the @, not the familiar name before it, and the row expects a refusal. The one-character
// row covers text shorter than any accepted scheme.
INSTANTIATE_TEST_SUITE_P(, JTAboutVCOpenTest,
    testing::Values(OpenCase { "Https", "https://download.orbalt.test/orbalt-9.0.ipa", true },
        OpenCase { "Http", "http://download.orbalt.test/a", true },
        OpenCase { "Missing", "", false }, OpenCase { "OneCharacter", "h", false },
        OpenCase { "Telephone", "tel:10086", false },
        OpenCase { "Mail", "mailto:a@b.test?body=x", false },
        OpenCase { "File", "file:///etc/passwd", false },
        OpenCase { "Script", "javascript:alert(1)", false },
        OpenCase { "BlankInside", "https://a.test/x y", false },
        OpenCase { "UserPart", "https://download.orbalt.test@evil.test/a", false },
        OpenCase { "NoHost", "https:///a", false }),
    [](const auto& info) { return std::string(info.param.name); });

// The answer carries an address that confirming would open, so the empty list is due to the cancel
// button alone.
TEST_F(JTAboutVCTest, CancelOpensNothing)
{
    check(R"({"version":"9.0","file_url":"https://download.orbalt.test/a"})", "1.0");
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    EXPECT_THAT(device::UrlOpener::shared()->openedURLs(), testing::IsEmpty());
    EXPECT_EQ(ui::AlertView::current(), nullptr);
}

TEST_F(JTAboutVCTest, FailedCheckSaysSo)
{
    auto page = std::make_shared<JTAboutVC>();
    push(page);
    // No second server is started here, so the request layer still points at the fixture's own;
    // stopping it makes the check fail.
    server_->stop();
    bool handled = false;
    page->checkpress([&] { handled = true; });
    ASSERT_TRUE(wait([&] { return handled; }));
    EXPECT_EQ(toast(), "检查更新失败，请检查网络失败");
    EXPECT_EQ(ui::AlertView::current(), nullptr);
    // The tap's event is recorded even though the check failed.
    EXPECT_THAT(eventNames(), testing::Contains("icon_update"));
}

TEST_F(JTAboutVCTest, PageShowsVersionAndTheWholeRowOpensFeedback)
{
    auto page = std::make_shared<JTAboutVC>();
    push(page);
    EXPECT_EQ(page->title(), "关于Orbalt");
    EXPECT_EQ(
        page->appVerLabel()->text(), "ORBALT-CLIENT_SCV" + foundation::AppInfo::shortVersion());
    EXPECT_TRUE(ui::drive::findShownByText(*page->view(), "Orbalt"));
    // The row's right end, far from its title, still opens the page.
    auto row = page->feedbackRow();
    ui::Rect frame = row->frame();
    // A frame is in its superview's coordinates, so the conversion starts from the superview, not
    // from the row.
    ui::Point p = row->superview()->convertPointTo({ frame.maxX() - 10, frame.midY() }, nullptr);
    ui::drive::tapAt(*window, p);
    clock->runFor(0.5);
    auto feedback = std::dynamic_pointer_cast<FeedBackViewController>(top());
    ASSERT_TRUE(feedback);
    EXPECT_TRUE(feedback->hidesBottomBarWhenPushed);
    // The back item belongs to the page underneath, so it is read from the about page; its title
    // is a single blank.
    ASSERT_TRUE(page->navigationItem().backBarButtonItem);
    EXPECT_EQ(page->navigationItem().backBarButtonItem->title, " ");
}

TEST(JTUpdateCheckTest, ParsesOnlyDottedNumbers)
{
    using V = std::vector<std::uint64_t>;
    struct Case {
        const char* text;
        std::optional<V> parts;
    };
    // The parser keeps the components as written and adds no zeros: "10" gives one part. Empty
    // components, signs, blanks and letters reject the whole text, as does a number above
    // 18446744073709551615, the largest a 64-bit component can hold.
    for (const Case& c :
        { Case { "3.2.9", V { 3, 2, 9 } }, Case { "10", V { 10 } }, Case { "0.0.1", V { 0, 0, 1 } },
            Case { "", std::nullopt }, Case { "3.", std::nullopt }, Case { ".3", std::nullopt },
            Case { "3..1", std::nullopt }, Case { "3.-1", std::nullopt },
            Case { " 3.1", std::nullopt }, Case { "v3.1", std::nullopt },
            Case { "99999999999999999999999", std::nullopt } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDottedVersion(c.text), c.parts);
    }
}

}  // namespace
}  // namespace shellpagestest
