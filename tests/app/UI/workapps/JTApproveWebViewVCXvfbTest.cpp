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
#include "tests/platform/ui/web/PageProcess.h"
#include "tests/support/ScopedEnv.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Drive.h"
#include "platform/ui/web/WebPageBridge.h"
#include "platform/ui/web/WebView.h"

#include <httplib.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Each page's process start (seconds on a busy machine) is waited for on its own
// (tests/platform/ui/web/PageProcess.h); the waits end when their event came.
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
        ASSERT_TRUE(ui::testing::startPageProcess(*page->webView()));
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

// A link written loosely still names the approval app's origin, read as the engine reads it:
// the page loads and a page of another origin reaches nothing.
TEST_F(ApprovalEngineTest, LooselyWrittenLinkAllowsOnlyItsOwnOrigin)
{
    const std::string address
        = discrules::approvalAddress(server_->baseUrl() + "approval/index.html",
            JTProfile::shareInstance()->getAccessToken(), discrules::approvalHosts());
    ASSERT_EQ(address.rfind("http://", 0), 0u);
    const std::string origin = ui::WebPageBridge::originOf(server_->baseUrl());
    for (const std::string& link :
        { "http:" + address.substr(7), " " + address, "\thttp:\\\\" + address.substr(7) + "\n" }) {
        SCOPED_TRACE(link);
        page = std::make_shared<JTApproveWebViewVC>(ui::WebRequest { link }, "审批");
        open(page);
        ASSERT_TRUE(ui::testing::startPageProcess(*page->webView()));
        ASSERT_TRUE(titled("审批"));
        EXPECT_EQ(page->bridge()->allowedOrigin(), origin);
        EXPECT_EQ(page->request().url, address);
        ASSERT_EQ(run("document.getElementById('foreign').click(); 0"), "0");
        ASSERT_TRUE(titled("其他网站"));
        ASSERT_TRUE(engineWait([&] { return run("typeof ask") == R"("function")"; }));
        // A round trip after the page's own call: an answer or a picker would be here by now.
        EXPECT_EQ(run("JSON.stringify(window.approvalLog)"), R"("[]")");
        settle();
        EXPECT_FALSE(page->presentedViewController());
        window->setRootViewController(nullptr);
        page.reset();
        settle();
    }
}

// A link whose origin cannot be read as the engine would read it is not opened at all.
TEST_F(ApprovalEngineTest, LinkWithoutAReadableOriginIsNotOpened)
{
    const std::string address
        = discrules::approvalAddress(server_->baseUrl() + "approval/index.html",
            JTProfile::shareInstance()->getAccessToken(), discrules::approvalHosts());
    const std::string port = host_.substr(host_.find(':'));
    for (const std::string& link : { "http://0x7f.0.0.1" + port + "/approval/index.html",
             "http://127.1" + port + "/approval/index.html", "http://" + port + "/approval" }) {
        SCOPED_TRACE(link);
        page = std::make_shared<JTApproveWebViewVC>(ui::WebRequest { link }, "审批");
        open(page);
        settle();
        EXPECT_FALSE(page->failureLabel()->isHidden());
        EXPECT_FALSE(page->spinner()->isAnimating());
        EXPECT_EQ(page->webView()->url(), "");
        EXPECT_EQ(page->bridge()->allowedOrigin(), "");
        window->setRootViewController(nullptr);
        page.reset();
        settle();
    }
}

TEST_F(ApprovalEngineTest, WithoutTheTokenTheAppAsksToSignIn)
{
    page = std::make_shared<JTApproveWebViewVC>(
        ui::WebRequest { server_->baseUrl() + "approval/index.html" }, "审批");
    open(page);
    ASSERT_TRUE(ui::testing::startPageProcess(*page->webView()));
    EXPECT_TRUE(titled("请先登录"));
}

// What the bridge took from pages: with its logging on, every message it accepts is logged.
class AcceptedLog {
public:
    AcceptedLog()
    {
        foundation::setLogSink(
            [lines = lines_](foundation::LogLevel, std::string_view tag, std::string_view message) {
                if (tag != "WebPageBridge")
                    return;
                std::lock_guard lock(lines->mutex);
                lines->text.emplace_back(message);
            });
    }
    ~AcceptedLog() { foundation::setLogSink(nullptr); }
    AcceptedLog(const AcceptedLog&) = delete;
    AcceptedLog& operator=(const AcceptedLog&) = delete;
    // Accepted messages that carry `mark`.
    [[nodiscard]] int accepted(std::string_view mark) const
    {
        std::lock_guard lock(lines_->mutex);
        int n = 0;
        for (const std::string& line : lines_->text)
            n += line.rfind("from page:", 0) == 0 && line.find(mark) != std::string::npos;
        return n;
    }

private:
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> text;
    };
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

// A second loopback origin: the same address on another port, serving a page that, framed in
// the approval page, forges "addApproval" and a default message claiming the approval origin.
class AttackerSite {
public:
    explicit AttackerSite(std::string approvalOrigin)
    {
        server_.Get("/attacker", [approvalOrigin](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><script>"
                            "function post(m) { try {"
                            " window.webkit.messageHandlers.orbaltBridge.postMessage(m);"
                            " } catch (e) { } }"
                            "post({ handlerName: 'addApproval', data: { forged: 'frame' },"
                            " callbackId: 'f1', origin: '"
                    + approvalOrigin
                    + "' });"
                      "post({ data: { forged: 'default' }, callbackId: 'f2', origin: '"
                    + approvalOrigin
                    + "' });"
                      "parent.postMessage('attacked', '*');"
                      "</script></body></html>",
                "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~AttackerSite()
    {
        server_.stop();
        thread_.join();
    }
    [[nodiscard]] std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/attacker";
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(ApprovalEngineTest, FrameOfAnotherOriginCannotAskForAnApprover)
{
    AcceptedLog accepted;
    openApproval();
    AttackerSite attacker(ui::WebPageBridge::originOf(server_->baseUrl()));
    ASSERT_EQ(run("window.addEventListener('message', function (e) {"
                  " if (e.data === 'attacked') window.attacked = true; });"
                  "var frame = document.createElement('iframe');"
                  "frame.src = '"
                  + attacker.url() + "'; document.body.appendChild(frame); 0"),
        "0");
    // The frame forges before it tells the page.
    ASSERT_TRUE(engineWait([&] { return run("window.attacked === true") == "true"; }));
    settle();
    EXPECT_FALSE(page->presentedViewController());

    // The page's own call goes through, after the frame's: only it reached the app.
    ASSERT_EQ(run("document.getElementById('pick').click(); 0"), "0");
    ASSERT_TRUE(engineWait([&] { return shownPicker() != nullptr; }));
    ASSERT_TRUE(engineWait([&] { return log() != R"("[]")"; }));
    EXPECT_EQ(log(), R"("[{\"answer\":\"addApproval received\"}]")");
    EXPECT_EQ(accepted.accepted("forged"), 0);
    EXPECT_EQ(accepted.accepted("leave"), 1);
}

TEST_F(ApprovalEngineTest, ForeignPageCannotAskWhileGoingBack)
{
    AcceptedLog accepted;
    openApproval();
    const std::string origin = ui::WebPageBridge::originOf(server_->baseUrl());
    ASSERT_EQ(run("document.getElementById('foreign').click(); 0"), "0");
    ASSERT_TRUE(titled("其他网站"));
    // It forges as the approval page would, as long as it runs.
    ASSERT_EQ(run("window.forged = 0; setInterval(function () { for (var i = 0; i < 5; ++i) {"
                  " try { window.webkit.messageHandlers.orbaltBridge.postMessage("
                  " { handlerName: 'addApproval', data: { forged: 'back' }, callbackId: 'b',"
                  " origin: '"
                  + origin
                  + "' }); } catch (e) { }"
                    " ++window.forged; } }, 1); 0"),
        "0");
    ASSERT_TRUE(engineWait([&] { return run("window.forged > 50") == "true"; }));

    page->goBackBtnAction();
    ASSERT_TRUE(titled("审批"));
    EXPECT_EQ(nav->topViewController(), page);
    // A round trip after the approval page is back: anything taken would be here by now.
    EXPECT_EQ(run("location.host"), "\"" + host_ + "\"");
    settle();
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_EQ(accepted.accepted("forged"), 0);

    // The approval page itself is heard.
    ASSERT_EQ(run("ask('again'); 0"), "0");
    ASSERT_TRUE(engineWait([&] { return shownPicker() != nullptr; }));
    EXPECT_EQ(accepted.accepted("forged"), 0);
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
        ASSERT_TRUE(ui::testing::startPageProcess(*page->webView()));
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
