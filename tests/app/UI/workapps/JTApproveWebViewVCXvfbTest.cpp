// The approval page in the real web engine under a private Xvfb, against the stand-in's
// approval app, signed in as 10001: the page's "addApproval" is answered before the pick, the
// pick comes back through "sendApproval" with exactly two keys, cancel sends nothing, a page of
// another origin reaches nothing, and back walks through the app's pages before it leaves. Page
// scripts run in real time in the engine's process, so the waits have a real-time bound.
#include "app/UI/workapps/JTApproveWebViewVC.h"

#include "app/UI/workapps/JTApproverSelectVC.h"
#include "app/UI/workapps/JTCloudDiscRules.h"
#include "app/UI/workapps/WorkAppsScreens.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/workapps/ConferenceTestSupport.h"
#include "tests/app/UI/workapps/WorkAppsXvfb.h"
#include "tests/support/ScopedEnv.h"

#include "platform/ui/Drive.h"
#include "platform/ui/web/WebView.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The engine's first page on a busy machine takes seconds; the waits end when their event came.
constexpr double kApprovalEngineSeconds = 30.0;

class ApprovalEngineTest : public conferencetest::ConferenceUiTest {
protected:
    void SetUp() override
    {
        ConferenceUiTest::SetUp();
        if (std::string why; !workappstest::useSharedXvfb(why))
            GTEST_SKIP() << "no private X server: " << why;
        signIn();
        const std::string base = server_->baseUrl();
        // "http://127.0.0.1:<port>/" → "127.0.0.1:<port>"
        host_ = base.substr(7, base.size() - 8);
        hosts_.emplace("ORBALT_APPROVALHOSTS", host_);
    }
    void TearDown() override
    {
        page.reset();
        ConferenceUiTest::TearDown();
    }
    bool engineWait(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, kApprovalEngineSeconds);
    }
    // On its own, or pushed over `below`.
    void openApproval(const std::shared_ptr<ui::ViewController>& below = nullptr)
    {
        const std::string address
            = discrules::approvalAddress(server_->baseUrl() + "approval/index.html",
                JTProfile::shareInstance()->getAccessToken(), discrules::approvalHosts());
        ASSERT_NE(address.find("?token="), std::string::npos);
        page = std::make_shared<JTApproveWebViewVC>(ui::WebRequest { address }, "审批");
        if (below) {
            open(below);
            nav->pushViewController(page, false);
            settle();
        } else {
            open(page);
        }
        ASSERT_EQ(page->webView()->engineProblem(), "");
        ASSERT_TRUE(titled("审批"));
    }
    ::testing::AssertionResult titled(const std::string& title)
    {
        if (engineWait([&] { return page->title() == title && !page->spinner()->isAnimating(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "title is \"" << page->title() << "\"";
    }
    // Runs `script` in the page and waits for its result as JSON text.
    std::string run(const std::string& script)
    {
        std::optional<foundation::Result<foundation::Value>> result;
        page->webView()->evaluateJavaScript(
            script, [&](foundation::Result<foundation::Value> r) { result.emplace(std::move(r)); });
        if (!engineWait([&] { return result.has_value(); }) || !result->ok())
            return "<no answer>";
        return foundation::Json::write(result->value()).value_or("<not JSON>");
    }
    std::string log() { return run("JSON.stringify(window.approvalLog)"); }
    std::shared_ptr<JTApproverSelectVC> shownPicker()
    {
        auto pickerNav
            = std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
        return pickerNav
            ? std::dynamic_pointer_cast<JTApproverSelectVC>(pickerNav->topViewController())
            : nullptr;
    }

    std::optional<testsupport::ScopedEnv> hosts_;
    std::string host_;
    std::shared_ptr<JTApproveWebViewVC> page;
};

TEST_F(ApprovalEngineTest, PageGetsItsAnswerBeforeThePickAndThePickAfter)
{
    openApproval();
    EXPECT_EQ(log(), R"("[]")");
    ASSERT_EQ(run("document.getElementById('pick').click(); 0"), "0");
    ASSERT_TRUE(engineWait([&] { return shownPicker() != nullptr; }));
    // Answered while the picker is still up.
    ASSERT_TRUE(engineWait([&] { return log() != R"("[]")"; }));
    EXPECT_EQ(log(), R"("[{\"answer\":\"addApproval received\"}]")");

    auto picker = shownPicker();
    ASSERT_TRUE(wait([&] { return !picker->isLoading(); }));
    ASSERT_FALSE(picker->sections().keys.empty());
    // 李娜 (lina, 13800000002) from the corp's contacts.
    std::optional<ui::IndexPath> row;
    for (std::size_t s = 0; s < picker->sections().rows.size(); ++s)
        for (std::size_t r = 0; r < picker->sections().rows[s].size(); ++r)
            if (picker->sections().rows[s][r]->phone == "13800000002")
                row = ui::IndexPath { static_cast<long>(s), static_cast<long>(r) };
    ASSERT_TRUE(row);
    picker->didSelectRow(*picker->tableView(), *row);
    settle();
    EXPECT_FALSE(page->presentedViewController());
    ASSERT_TRUE(engineWait([&] { return run("window.approvalLog.length") == "2"; }));
    EXPECT_EQ(run("JSON.stringify(window.approvalLog[1])"),
        R"("{\"sendApproval\":{\"approveid\":\"13800000002\",\"approvename\":\"李娜\"}}")");
    EXPECT_EQ(run("document.getElementById('approver').textContent"), R"("李娜 13800000002")");

    // Again, and cancelled: the page has only the new acknowledgement.
    ASSERT_EQ(run("ask('again'); 0"), "0");
    ASSERT_TRUE(engineWait([&] { return shownPicker() != nullptr; }));
    ASSERT_TRUE(engineWait([&] { return run("window.approvalLog.length") == "3"; }));
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    settle();
    EXPECT_FALSE(page->presentedViewController());
    // A round trip after the cancel: a message it let through would be in by now.
    EXPECT_EQ(run("window.approvalLog.length"), "3");
}

TEST_F(ApprovalEngineTest, BackWalksThroughTheAppsPagesBeforeLeaving)
{
    auto below = std::make_shared<ui::ViewController>();
    openApproval(below);
    ASSERT_EQ(run("document.getElementById('next').click(); 0"), "0");
    ASSERT_TRUE(titled("审批进度"));
    page->goBackBtnAction();
    ASSERT_TRUE(titled("审批"));
    EXPECT_EQ(nav->topViewController(), page);
    page->goBackBtnAction();
    settle();
    EXPECT_EQ(nav->topViewController(), below);
}

TEST_F(ApprovalEngineTest, PageOfAnotherOriginReachesNothing)
{
    openApproval();
    // The same server as "localhost": its page asks for an approver as soon as it loads.
    ASSERT_EQ(run("document.getElementById('foreign').click(); 0"), "0");
    ASSERT_TRUE(titled("其他网站"));
    ASSERT_TRUE(engineWait([&] { return run("typeof ask") == R"("function")"; }));
    // A round trip after the page's own call: an answer or a picker would be here by now.
    EXPECT_EQ(run("JSON.stringify(window.approvalLog)"), R"("[]")");
    EXPECT_FALSE(page->presentedViewController());
    // Nor may it load a blank page.
    ASSERT_EQ(run("location.href = 'about:blank'; 0"), "0");
    EXPECT_EQ(run("location.hostname"), R"("localhost")");
}

TEST_F(ApprovalEngineTest, WithoutTheTokenTheAppAsksToSignIn)
{
    page = std::make_shared<JTApproveWebViewVC>(
        ui::WebRequest { server_->baseUrl() + "approval/index.html" }, "审批");
    open(page);
    EXPECT_TRUE(titled("请先登录"));
}

// `orbalt --open approval` against the stand-in, drawn at the three sizes once the engine has
// drawn the page.
TEST_F(ApprovalEngineTest, OpenScreenDrawsTheStandInsPageAtEverySize)
{
    testsupport::ScopedEnv web("ORBALT_PLATFORMWEBHOST", host_);
    ScreenRegistry::shared().clear();
    registerWorkAppsScreens(ScreenRegistry::shared());
    const ScreenEntry* entry = ScreenRegistry::shared().find("approval");
    ASSERT_TRUE(entry);
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        entry->open(*window);
        settle();
        entry->stage(*window);
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
        ASSERT_TRUE(nav);
        page = std::dynamic_pointer_cast<JTApproveWebViewVC>(nav->topViewController());
        ASSERT_TRUE(page);
        ASSERT_TRUE(titled("审批"));
        bool drawn = false;
        ui::WebViewTestApi(*page->webView()).refreshSnapshot([&] { drawn = true; });
        ASSERT_TRUE(engineWait([&] { return drawn; }));
        window->layoutIfNeeded();
        EXPECT_TRUE(page->failureLabel()->isHidden());
        saveArtifact(
            *window, "approval-" + std::to_string(static_cast<int>(size.width)), "workapps");
        window->setRootViewController(nullptr);
        page.reset();
    }
    ScreenRegistry::shared().clear();
}

}  // namespace
