// The in-app web page without the engine: decisions are asked of the screen as the engine
// would ask them, and pushes and titles are checked on the navigation stack.
#include "app/common/JTWebViewController.h"

#include "app/common/JTWebNavigation.h"
#include "app/common/NoScriptPage.h"
#include "platform/foundation/AppHome.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using webnavigation::Decision;

class JTWebNavigationTest : public testing::Test {
protected:
    // Must stay declared before docs: members are initialised in order, and docs asks for the
    // documents folder once the temporary home is in place.
    testsupport::TempHome home;
    std::string docs = foundation::AppHome::documents().string();
};

TEST_F(JTWebNavigationTest, DecisionsOfBothModes)
{
    // The files and the link are real because the decision depends on where a path leads on disk.
    // "/escape/x" lies under the documents folder as text, but its link resolves to a folder
    // beside it.
    std::filesystem::create_directories(docs + "/cloud");
    std::ofstream(docs + "/cloud/a.pdf") << "x";
    std::filesystem::create_directories(home.path() / "outside");
    std::filesystem::create_symlink(home.path() / "outside", docs + "/escape");
    std::string inDocs = "file://" + docs + "/cloud/a.pdf";

    // The flag browser picks the mode, and first is the request the screen was opened with. Its
    // second field is the method, which matters when it is "POST".
    struct Case {
        const char* name;
        bool browser;
        webnavigation::FirstRequest first;
        std::string target;
        Decision expected;
    };
    // Browser mode follows http and https in place and refuses other schemes, except for the
    // address it was opened with. One-page mode loads its first address in place and sends other
    // web pages to a new screen, unless the first request was a POST. Files load in place there
    // when they really lie inside the documents folder: "a%2Epdf" is decoded to "a.pdf" and
    // accepted, while "..", a link leading out, a foreign host and the folder itself are refused.
    // Documents "2/x" shares the folder's prefix as text, so the comparison must end at a folder
    // boundary.
    for (const auto& c : std::vector<Case> {
             { "BrowserFollowsHttps", true, { "https://a.test/" }, "https://b.test/x",
                 Decision::LoadInPlace },
             { "BrowserFollowsHttpInAnyCase", true, { "https://a.test/" }, "HTTP://b.test/",
                 Decision::LoadInPlace },
             { "BrowserRefusesOtherSchemes", true, { "https://a.test/" }, "tel:10086",
                 Decision::Refuse },
             { "BrowserRefusesScripts", true, { "https://a.test/" }, "javascript:alert(1)",
                 Decision::Refuse },
             { "BrowserRefusesLocalFiles", true, { "https://a.test/" }, "file:///etc/passwd",
                 Decision::Refuse },
             { "BrowserLoadsItsOwnFirstRequest", true, { inDocs }, inDocs, Decision::LoadInPlace },
             { "OnePageLoadsItsFirstRequest", false, { "https://a.test/" }, "https://a.test/",
                 Decision::LoadInPlace },
             { "OnePageOpensOtherPagesAsNewScreens", false, { "https://a.test/" },
                 "https://a.test/next", Decision::OpenNewPage },
             { "OnePageAfterAPostLoadsInPlace", false, { "https://a.test/", "POST" },
                 "https://a.test/next", Decision::LoadInPlace },
             { "OnePageAfterAPostStillRefusesOtherSchemes", false, { "https://a.test/", "POST" },
                 "sms:10086", Decision::Refuse },
             { "OnePageRefusesAppInstalls", false, { "https://a.test/" },
                 "itms-services://?action=download-manifest&url=https://e.test/m.plist",
                 Decision::Refuse },
             { "OnePageShowsDocumentsFilesInPlace", false, { "https://a.test/" }, inDocs,
                 Decision::LoadInPlace },
             { "OnePageShowsEscapedDocumentsPaths", false, { "https://a.test/" },
                 "file://" + docs + "/cloud/a%2Epdf", Decision::LoadInPlace },
             { "DocumentsPathInTheQueryIsNotEnough", false, { "https://a.test/" },
                 "https://evil.test/?p=" + docs, Decision::OpenNewPage },
             { "DocumentsPathInAnotherSchemeIsNotEnough", false, { "https://a.test/" },
                 "evil:" + docs + "/cloud/a.pdf", Decision::Refuse },
             { "DotDotOutOfDocumentsIsRefused", false, { "https://a.test/" },
                 "file://" + docs + "/../Library/x", Decision::Refuse },
             { "SymbolicLinkOutOfDocumentsIsRefused", false, { "https://a.test/" },
                 "file://" + docs + "/escape/x", Decision::Refuse },
             { "SiblingFolderWithTheSamePrefixIsRefused", false, { "https://a.test/" },
                 "file://" + docs + "2/x", Decision::Refuse },
             { "FileOnAnotherHostIsRefused", false, { "https://a.test/" },
                 "file://host" + docs + "/cloud/a.pdf", Decision::Refuse },
             { "TheDocumentsFolderItselfIsNotAFile", false, { "https://a.test/" }, "file://" + docs,
                 Decision::Refuse },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(webnavigation::decide(c.browser, c.first, c.target, docs), c.expected);
    }
}

// The height also names the test instance and its artifacts, so two sizes of equal height would
// clash.
struct ScreenSize {
    double width;
    double height;
};

class JTWebViewControllerTest : public ui::testing::UiTest,
                                public testing::WithParamInterface<ScreenSize> {
protected:
    void SetUp() override
    {
        // These tests ask the screen what the engine would; the engine itself is not started.
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY" })
            if (const char* value = std::getenv(name)) {
                // Copies the value before unsetenv, after which the pointer from getenv may no
                // longer be valid. Variables that were not set are not recorded, so teardown
                // leaves them unset.
                saved.emplace_back(name, value);
                unsetenv(name);
            }
        UiTest::SetUp();
        // The size is set before the window and its navigation stack are built, so they start out
        // at the size under test.
        ui::Screen::setSize({ GetParam().width, GetParam().height });
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        root = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(navigation);
    }
    void TearDown() override
    {
        // The factory installed by the download test captures that test's locals by reference, so
        // it must not stay installed once the test body has ended.
        JTWebViewController::installDownloadScreenFactory(nullptr);
        window.reset();
        UiTest::TearDown();
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
    }
    std::shared_ptr<JTWebViewController> open(
        ui::WebRequest request, bool browser, bool isShow = false)
    {
        auto page = std::make_shared<JTWebViewController>(request, "帮助", browser);
        // Set before the push, because it decides whether the page shows its download button and
        // keeps room for it.
        page->isShow = isShow;
        navigation->pushViewController(page, false);
        clock->runFor(1);
        window->layoutIfNeeded();
        return page;
    }
    // True means the page may load the address in place. False covers both a refused link and one
    // opened as a new screen, so callers also look at the top of the navigation stack to tell
    // which it was.
    bool ask(JTWebViewController& page, const std::string& url)
    {
        return page.shouldStartLoad(
            *page.webView(), { url, "GET" }, ui::WebNavigationType::LinkClicked);
    }

    std::vector<std::pair<std::string, std::string>> saved;
    testsupport::TempHome home;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_P(JTWebViewControllerTest, OnePageModeOpensALinkAsASecondScreenAndBackReturns)
{
    auto first = open({ "https://a.test/", "GET" }, false);
    // The back button exists in browser mode alone; here going back is left to the navigation
    // stack.
    EXPECT_FALSE(first->goBackButton());
    EXPECT_TRUE(ask(*first, "https://a.test/"));
    // The answer is false although the link is accepted: the first page must not load it, because
    // a second screen is pushed for it.
    EXPECT_FALSE(ask(*first, "https://a.test/next"));
    clock->runFor(1);
    auto second = std::dynamic_pointer_cast<JTWebViewController>(navigation->topViewController());
    ASSERT_TRUE(second);
    // If nothing had been pushed, the top screen would still be first and the cast above would
    // succeed, so this is what proves a new screen.
    ASSERT_NE(second, first);
    EXPECT_EQ(second->request().url, "https://a.test/next");
    EXPECT_FALSE(second->isAlwaysRefesh());
    // The new screen does not take over the "帮助" title of the page it came from.
    EXPECT_EQ(second->pageTitle(), "");
    // The new screen loads its own address in place.
    EXPECT_TRUE(ask(*second, "https://a.test/next"));

    // Refused links open nothing.
    EXPECT_FALSE(ask(*second, "itms-services://?action=download-manifest"));
    EXPECT_FALSE(ask(*second, "javascript:alert(1)"));
    clock->runFor(1);
    EXPECT_EQ(navigation->topViewController(), second);

    navigation->popViewController(false);
    clock->runFor(1);
    EXPECT_EQ(navigation->topViewController(), first);
    EXPECT_EQ(first->request().url, "https://a.test/");
}

TEST_P(JTWebViewControllerTest, BrowserModeStaysOnOneScreenAndItsBackButtonLeaves)
{
    auto page = open({ "https://a.test/", "GET" }, true);
    ASSERT_TRUE(page->goBackButton());
    EXPECT_TRUE(ask(*page, "https://a.test/next"));
    // A refusal here must not push a screen either, which the check of the top controller below
    // confirms for both links.
    EXPECT_FALSE(ask(*page, "mailto:x@y.test"));
    clock->runFor(1);
    EXPECT_EQ(navigation->topViewController(), page);
    // Without the engine's history the back button leaves the screen.
    ASSERT_TRUE(ui::drive::tap(*page->goBackButton()));
    clock->runFor(1);
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_P(JTWebViewControllerTest, WebViewFillsTheSpaceBelowTheBars)
{
    // The bars take 62 points on the 736-point screen and 64 on the others, so the web view is 736
    // - 62 = 674, 667 - 64 = 603 or 568 - 64 = 504 high.
    double top = GetParam().height == 736 ? 62 : 64;
    auto page = open({ "https://a.test/", "GET" }, false);
    EXPECT_EQ(
        page->webView()->frame(), (ui::Rect { 0, 0, GetParam().width, GetParam().height - top }));
    EXPECT_TRUE(page->downLoadButton()->isHidden());
    EXPECT_EQ(page->progressView()->frame().size.height, 2);
    EXPECT_EQ(page->title(), "帮助");
    saveArtifact(*window, "web-page-" + std::to_string(int(GetParam().height)), "common");
}

TEST_P(JTWebViewControllerTest, DownloadButtonOpensTheInstalledDownloadScreen)
{
    std::vector<std::string> asked;
    auto screen = std::make_shared<ui::ViewController>();
    JTWebViewController::installDownloadScreenFactory(
        [&](const std::shared_ptr<foundation::Object>&, const std::string& domain) {
            asked.push_back(domain);
            return screen;
        });
    double top = GetParam().height == 736 ? 62 : 64;
    auto page = open({ "https://a.test/f.pdf", "GET" }, false, true);
    // With isShow set, the download button's strip takes another 64 points: 667 - 64 - 64 = 539 on
    // the middle screen.
    EXPECT_EQ(page->webView()->frame().size.height, GetParam().height - top - 64);
    EXPECT_FALSE(page->downLoadButton()->isHidden());
    saveArtifact(*window, "web-page-download-" + std::to_string(int(GetParam().height)), "common");
    ASSERT_TRUE(ui::drive::tapButton(*window, JTWebViewController::kDownloadTitle));
    clock->runFor(1);
    // One tap must call the factory exactly once. The domain it receives is recorded but not
    // compared.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_P(JTWebViewControllerTest, AFailedLoadGetsTheNoticeInChinese)
{
    std::string docs = foundation::AppHome::documents().string();
    // The failure is reported by calling the page directly with a blank error, so the notice text
    // depends on the address alone: one wording for a file, another for a web page.
    auto local = open({ "file://" + docs + "/x.doc", "GET" }, false);
    local->didFailLoad(*local->webView(), foundation::Error {});
    EXPECT_FALSE(local->noticeLabel()->isHidden());
    EXPECT_EQ(local->noticeLabel()->text(), JTWebViewController::kNoticeText);
    EXPECT_FALSE(local->activityIndicatorView()->isAnimating());

    // A page that does not load says so in the app's words, not the engine's.
    auto remote = open({ "https://a.test/", "GET" }, false);
    remote->didFailLoad(*remote->webView(), foundation::Error {});
    EXPECT_FALSE(remote->noticeLabel()->isHidden());
    EXPECT_EQ(remote->noticeLabel()->text(), JTWebViewController::kPageFailedText);
    EXPECT_FALSE(remote->activityIndicatorView()->isAnimating());
    saveArtifact(*window, "web-page-failed-" + std::to_string(int(GetParam().height)), "common");
    // A page that loads later takes its place.
    remote->didFinishLoad(*remote->webView());
    EXPECT_TRUE(remote->noticeLabel()->isHidden());

    // Without an engine the web view's placeholder says why: no second notice over it.
    auto headless = open({ "https://a.test/", "GET" }, false);
    // Same address as the remote page above; the error's domain and code are what keep the notice
    // hidden.
    headless->didFailLoad(*headless->webView(),
        foundation::Error { ui::kWebViewErrorDomain,
            static_cast<int>(ui::WebViewError::EngineUnavailable), "no display" });
    EXPECT_TRUE(headless->noticeLabel()->isHidden());
}

TEST_P(JTWebViewControllerTest, UntrustedFilesFetchNothingRemoteAndHtmlRunsNoScript)
{
    std::string docs = foundation::AppHome::documents().string();
    std::filesystem::create_directories(docs + "/mail");
    const std::string html = "<html><body><script>document.title='x'</script>hi</body></html>";
    // The upper-case extension is deliberate input: the file must be recognised as HTML whatever
    // the case of its ending.
    std::ofstream(docs + "/mail/note.HTML") << html;
    std::ofstream(docs + "/mail/list.txt") << "plain";

    struct Case {
        const char* name;
        std::string url;
        bool untrusted;
        std::string shown;  // empty: loaded by its address
        bool remote;
    };
    // An HTML file in the documents folder with the flag set is shown as text, with the policy put
    // in front of its own markup. The text file and the HTML path outside the folder give an empty
    // shownDocument but still get no remote content. The same HTML file without the flag is loaded
    // by its address and may fetch remote content, so the flag, not the file type, controls that.
    for (const Case& c : { Case { "html attachment", "file://" + docs + "/mail/note.HTML", true,
                               std::string(noscript::kPolicy) + html, false },
             Case { "text attachment", "file://" + docs + "/mail/list.txt", true, "", false },
             Case { "html outside the documents", "file:///etc/hostname.html", true, "", false },
             Case { "trusted html", "file://" + docs + "/mail/note.HTML", false, "", true } }) {
        SCOPED_TRACE(c.name);
        auto page
            = std::make_shared<JTWebViewController>(ui::WebRequest { c.url, "GET" }, "note", false);
        // Must be set before the push: the page chooses between its own text and the address when
        // it comes on screen.
        page->isUntrustedContent = c.untrusted;
        navigation->pushViewController(page, false);
        clock->runFor(1);
        EXPECT_EQ(page->shownDocument(), c.shown);
        EXPECT_EQ(page->webView()->allowsRemoteContent(), c.remote);
        // The document's own text (no address) loads; a link in it still leads only to the web.
        EXPECT_EQ(page->shouldStartLoad(
                      *page->webView(), { "about:blank", "GET" }, ui::WebNavigationType::Other),
            !c.shown.empty());
        // Holds for the four cases alike: script links are refused with the flag set or not.
        EXPECT_FALSE(ask(*page, "javascript:alert(1)"));
    }
}

// The prefix is left empty and the generator returns the height, so instances end in 667, 736 and
// 568.
INSTANTIATE_TEST_SUITE_P(, JTWebViewControllerTest,
    testing::Values(ScreenSize { 375, 667 }, ScreenSize { 414, 736 }, ScreenSize { 320, 568 }),
    [](const auto& info) { return std::to_string(int(info.param.height)); });

}  // namespace
