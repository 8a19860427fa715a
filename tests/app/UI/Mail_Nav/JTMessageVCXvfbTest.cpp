// The body page in the real web engine under a private Xvfb: a hostile mail runs nothing and
// fetches nothing from a loopback HTTP server it names, links lead only to the in-app page,
// the app's own script still answers under the page's policy, an inline cid: picture shows
// from its file through the app's scheme, and the player's page says when it cannot play. Page
// work runs in real time in the engine's process, so these tests wait on what they expect with
// a real-time bound; the load time-outs alone run on the virtual clock. Each view starts a
// process of its own (seconds on a busy machine): that start is waited for on its own, and taps
// wait for the page to be laid out at its view's size.
#include "app/UI/Mail_Nav/JTMessageVC.h"

#include "app/common/JTMediaPlayerVC.h"
#include "app/common/JTWebViewController.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/XmlEscape.h"
#include "platform/mail/MessageParser.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/platform/ui/web/PageLayout.h"
#include "tests/platform/ui/web/PageProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/Xvfb.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <vector>

// What the engine's system libraries keep for the life of the process is not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libatk-bridge-2.0.so\n"
           "leak:libatspi.so\n"
           "leak:libdbus-1.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:gtk_text_layout_get_line_display\n";
}
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0:intercept_tls_get_addr=0";
}

namespace {

constexpr double kEngineSeconds = 15.0;

std::optional<testsupport::Xvfb>& sharedXvfb()
{
    static std::optional<testsupport::Xvfb> server;
    return server;
}

class XvfbEnvironment : public ::testing::Environment {
public:
    void TearDown() override { sharedXvfb().reset(); }
};
const auto* const gXvfbEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Counts every request, by path; answers each with a small page or picture.
class CountingServer {
public:
    CountingServer()
    {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                paths_.push_back(req.path);
            }
            if (req.path == "/page")
                res.set_content(
                    "<html><head><title>Linked</title></head><body>linked</body></html>",
                    "text/html");
            else
                res.set_content("x", "text/plain");
        });
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~CountingServer()
    {
        server_.stop();
        thread_.join();
    }
    [[nodiscard]] std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    [[nodiscard]] std::vector<std::string> paths()
    {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

mail::ImapMessage messageWithLogo()
{
    mail::ImapMessage message;
    message.uid = 42;
    message.uidValidity = 7;
    message.flags = mail::MessageFlagSeen;
    message.size = 4000;
    message.header.subject = "hostile";
    message.header.from = mail::Address { "Mallory", "mallory@orbalt.test" };
    message.header.to = { { "", "bob@orbalt.test" } };
    message.mainPart.kind = mail::PartKind::Multipart;
    mail::Part html;
    html.partID = html.uniqueID = "1";
    html.mimeType = "text/html";
    mail::Part logo;
    logo.partID = logo.uniqueID = "2";
    logo.mimeType = "image/png";
    logo.contentID = "logo@x";
    logo.isInlineAttachment = true;
    message.mainPart.children = { html, logo };
    return message;
}

// A log sent by mail: 120,000 lines of text, about 12 MB, with markup-like text in it.
std::string bigLogText()
{
    std::string text;
    text.reserve(12'500'000);
    for (int i = 0; i < 120'000; ++i) {
        text += "2026-12-18 04:05:" + std::to_string(10 + i % 50) + " worker[" + std::to_string(i)
            + "] <job id=\"" + std::to_string(i * 7)
            + "\"> & done; the quick brown fox jumps over the lazy dog, payload ok\r\n";
    }
    return text;
}

class MailBodyXvfbTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (!sharedXvfb()) {
            std::string why;
            sharedXvfb() = testsupport::Xvfb::start(&why);
            if (!sharedXvfb())
                GTEST_SKIP() << "no private X server: " << why;
        }
        ::setenv("DISPLAY", sharedXvfb()->display().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        server.emplace();
        root = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(navigation);
    }
    void TearDown() override
    {
        foundation::Reachability::setStatusOverride(std::nullopt);
        navigation.reset();
        if (window)
            window->setRootViewController(nullptr);
        foundation::RunLoop::main().drain();
        server.reset();
        UiTest::TearDown();
    }
    bool waitFor(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, kEngineSeconds);
    }
    // The viewer pushed, its page process started, nothing loaded yet.
    std::shared_ptr<JTMessageVC> push(mail::ImapMessage message = messageWithLogo())
    {
        auto viewer = std::make_shared<JTMessageVC>("bob@orbalt.test", "INBOX", message);
        viewer->pictureFolder = home.path() / "tmp" / "pictures";
        navigation->pushViewController(viewer, false);
        clock->runFor(1);
        EXPECT_TRUE(ui::testing::startPageProcess(*viewer->messageWebView()->webView()));
        return viewer;
    }
    std::shared_ptr<JTMessageVC> open(const std::string& body)
    {
        auto viewer = std::make_shared<JTMessageVC>("bob@orbalt.test", "INBOX", messageWithLogo());
        viewer->pictureFolder = home.path() / "tmp" / "pictures";
        viewer->inlinePartFetch
            = [this](const mail::Part& part, MailInlinePictures::FetchDone done) {
                  fetched.push_back(part.partID);
                  ui::Image logo(7, 5);
                  done(logo.encodePNG());
              };
        navigation->pushViewController(viewer, false);
        clock->runFor(1);
        EXPECT_TRUE(ui::testing::startPageProcess(*viewer->messageWebView()->webView()));
        viewer->loadHtmlBody(body);
        EXPECT_TRUE(waitFor([&] { return viewer->isBodyShown(); }));
        return viewer;
    }
    foundation::Result<foundation::Value> run(JTMessageVC& viewer, const std::string& script)
    {
        std::optional<foundation::Result<foundation::Value>> result;
        viewer.messageWebView()->webView()->evaluateJavaScript(
            script, [&](foundation::Result<foundation::Value> r) { result.emplace(std::move(r)); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << script;
        if (!result)
            return foundation::Error { "test", 0, "no answer" };
        return *result;
    }
    // Taps the middle of the `index`th link of `web`'s page as a finger would, once the page is
    // laid out at the view's size: a tap before then can land outside the engine's viewport.
    void tapLink(ui::WebView& web, int index)
    {
        auto where = ui::testing::pagePointWhenLaidOut(web,
            "(function(){var r=document.querySelectorAll('a')[" + std::to_string(index)
                + "].getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()",
            kEngineSeconds);
        ASSERT_TRUE(where) << "link " << index << " not laid out in the view";
        ui::drive::tapAt(*window, web.convertPointTo(*where, nullptr));
    }
    void tapLink(JTMessageVC& viewer, int index)
    {
        tapLink(*viewer.messageWebView()->webView(), index);
    }
    // Waits for the in-app page's own process, which its first load starts, and for its media
    // framework when `media` (the engine asks it about a document type it does not know).
    void startPage(JTWebViewController& page, bool media = false)
    {
        ASSERT_TRUE(ui::testing::startPageProcess(*page.webView()));
        if (media)
            ASSERT_TRUE(ui::testing::startMediaSupport(*page.webView()));
    }

    testsupport::TempHome home;
    std::optional<CountingServer> server;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
    std::vector<std::string> fetched;
};

TEST_F(MailBodyXvfbTest, HostileMailRunsNothingAndFetchesNothing)
{
    const std::string hostile = "<html><head><title>Original</title>"
                                "<meta http-equiv=\"refresh\" content=\"0;url="
        + server->url("/refresh") + "\"><script>document.title='script'</script>"
        + "<style>body{background:url(" + server->url("/css-sheet") + ")}</style></head><body>"
        + "<p style=\"background-image:url(" + server->url("/css-inline") + ")\">text</p>"
        + "<img src=\"" + server->url("/remote.png")
        + "\" alt=\"remote picture\" onerror=\"document.title='onerror'\">"
        + "<a href=\"javascript:document.title='javascript'\" style=\"display:block;height:60px\">"
          "js link</a>"
        + "<a href=\"" + server->url("/page") + "\" style=\"display:block;height:60px\">web</a>"
        + "<iframe src=\"" + server->url("/frame") + "\"></iframe>"
        + "<img src=\"cid:logo@x\" alt=\"logo\"></body></html>";
    auto viewer = open(hostile);
    ASSERT_TRUE(viewer->isBodyShown());
    EXPECT_EQ(viewer->loadedPages().size(), 1u);

    // The page's load event waits for every picture and frame it asked for: by now any request
    // would have reached the server.
    EXPECT_EQ(server->paths(), std::vector<std::string> {});
    auto title = run(*viewer, "document.title");
    ASSERT_TRUE(title.ok());
    EXPECT_EQ(title.value().string(), "");
    auto remote = run(*viewer,
        "[document.images[0].alt, document.images[0].getAttribute('src') === null, "
        "document.images[0].naturalWidth]");
    ASSERT_TRUE(remote.ok());
    ASSERT_EQ(remote.value().array().size(), 3u);
    EXPECT_EQ(remote.value().array()[0].string(), "remote picture");
    EXPECT_TRUE(remote.value().array()[1].boolValue());
    EXPECT_EQ(remote.value().array()[2].intValue(), 0);

    // The javascript: link does nothing.
    tapLink(*viewer, 0);
    auto after = run(*viewer, "document.title");
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value().string(), "");
    clock->runFor(1);
    EXPECT_EQ(navigation->topViewController(), viewer);

    // The web link opens the in-app page; the message stays under it.
    tapLink(*viewer, 1);
    ASSERT_TRUE(waitFor([&] {
        return std::dynamic_pointer_cast<JTWebViewController>(navigation->topViewController())
            != nullptr;
    }));
    auto page = std::dynamic_pointer_cast<JTWebViewController>(navigation->topViewController());
    EXPECT_EQ(page->request().url, server->url("/page"));
    EXPECT_TRUE(page->isAlwaysRefesh());
    auto stack = navigation->viewControllers();
    ASSERT_GE(stack.size(), 2u);
    EXPECT_EQ(stack[stack.size() - 2], viewer);
}

TEST_F(MailBodyXvfbTest, InlinePictureComesFromItsFileThroughTheAppsScheme)
{
    auto viewer = open("<p>logo:</p><img src=\"cid:logo@x\" alt=\"logo\"><img src=\"cid:logo@x\">"
                       "<hr/><p>- report.pdf, 77 bytes</p><p>- data.xlsx, 300 KB</p>");
    // The swap is the app's script, run when the part arrived: asked again until both show.
    ASSERT_TRUE(waitFor([&] {
        auto sizes
            = run(*viewer, "[document.images[0].naturalWidth, document.images[1].naturalWidth]");
        return sizes.ok() && sizes.value().array().size() == 2
            && sizes.value().array()[0].intValue() == 7 && sizes.value().array()[1].intValue() == 7;
    }));
    EXPECT_EQ(fetched, std::vector<std::string> { "2" });
    // The pictures made the page taller: measured again, the list moved under them.
    auto bottom
        = run(*viewer, "Math.ceil(document.body.lastElementChild.getBoundingClientRect().bottom)");
    ASSERT_TRUE(bottom.ok());
    const auto& body = *viewer->messageWebView();
    ASSERT_TRUE(waitFor([&] { return body.pageSize().height >= bottom.value().doubleValue(); }));
    EXPECT_GE(body.footerView()->frame().origin.y,
        body.webView()->frame().origin.y + bottom.value().doubleValue());
    auto src = run(*viewer, "document.images[0].getAttribute('src')");
    ASSERT_TRUE(src.ok());
    EXPECT_EQ(src.value().string().rfind("orbalt-mailpic://", 0), 0u) << src.value().string();
    EXPECT_EQ(
        src.value().string().find('/', std::string("orbalt-mailpic://").size()), std::string::npos);
    EXPECT_TRUE(server->paths().empty());
}

TEST_F(MailBodyXvfbTest, TheAppsScriptMeasuresThePageUnderItsPolicy)
{
    auto viewer = open("<div style=\"width:10px;height:3000px\">tall</div>");
    // The page's own scripts are off; the app's still answer, and the view took the page's
    // height.
    auto height = run(*viewer, "document.body.scrollHeight");
    ASSERT_TRUE(height.ok());
    EXPECT_GE(height.value().doubleValue(), 3000);
    const auto& body = *viewer->messageWebView();
    EXPECT_EQ(body.webView()->frame().size.height, body.pageSize().height);
    EXPECT_GE(body.pageSize().height, 3000);
    EXPECT_EQ(body.footerView()->frame().origin.y,
        body.webView()->frame().origin.y + body.webView()->frame().size.height);
    saveArtifact(*window, "viewer-tall-page", "mail");
}

TEST_F(MailBodyXvfbTest, TextAttachmentShowsAsItsDeclaredTypeAndCharset)
{
    struct Case {
        const char* name;
        std::string type;
        std::string charset;  // declared
        std::string bytes;
        std::string text;  // the page's text
        std::string characterSet;  // as the page names it
    };
    const std::vector<Case> cases = {
        { "minutes.txt", "text/plain", "utf-8", "会议纪要：周一 9:00\n", "会议纪要：周一 9:00\n",
            "UTF-8" },
        { "纪要.txt", "text/plain", "gb2312", "\xBB\xE1\xD2\xE9\xBC\xCD\xD2\xAA\n", "会议纪要\n",
            "GBK" },
        // Declared without a charset: UTF-8, as it reads.
        { "plain.txt", "text/plain", "", "周一\n", "周一\n", "UTF-8" },
        // A page of another program's: shown in its charset, with none of its scripts run.
        { "page.html", "text/html", "gbk",
            "<p>\xBB\xE1\xD2\xE9</p><script>document.title='ran'</script>", "会议", "GBK" },
    };
    auto viewer = open("<p>body</p>");
    auto& files = foundation::FileManager::defaultManager();
    const auto folder = home.path() / "Documents" / "attachments" / "42";
    ASSERT_TRUE(files.createDirectory(folder).ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(files.writeAtomically(folder / c.name, c.bytes).ok());
        mail::Part part;
        part.partID = part.uniqueID = "2";
        part.filename = c.name;
        part.mimeType = c.type;
        part.charset = c.charset;
        part.isAttachment = true;
        viewer->openAttachment((folder / c.name).string(), part);
        auto page = std::dynamic_pointer_cast<JTWebViewController>(navigation->topViewController());
        ASSERT_TRUE(page);
        startPage(*page);
        ASSERT_TRUE(waitFor([&] { return !page->activityIndicatorView()->isAnimating(); }));
        EXPECT_TRUE(page->noticeLabel()->isHidden());
        auto run = [&](const std::string& script) {
            std::optional<foundation::Result<foundation::Value>> result;
            page->webView()->evaluateJavaScript(script,
                [&](foundation::Result<foundation::Value> r) { result.emplace(std::move(r)); });
            EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << script;
            return result && result->ok() ? result->value().string() : std::string("<none>");
        };
        EXPECT_EQ(run("document.contentType"), c.type);
        EXPECT_EQ(run("document.characterSet"), c.characterSet);
        EXPECT_EQ(run("document.body.textContent"), c.text);
        EXPECT_EQ(run("document.title"), "");
        EXPECT_TRUE(server->paths().empty());
        navigation->popViewController(false);
        clock->runFor(1);
    }
}

// What the in-app page logs of each navigation it is asked about.
class NavigationLog {
public:
    NavigationLog()
    {
        foundation::setLogSink(
            [lines = lines_](foundation::LogLevel, std::string_view tag, std::string_view message) {
                if (tag != "JTWebViewController")
                    return;
                std::lock_guard lock(lines->mutex);
                lines->text.emplace_back(message);
            });
    }
    ~NavigationLog() { foundation::setLogSink(nullptr); }
    NavigationLog(const NavigationLog&) = delete;
    NavigationLog& operator=(const NavigationLog&) = delete;
    [[nodiscard]] bool asked(const std::string& url) const
    {
        std::lock_guard lock(lines_->mutex);
        for (const std::string& line : lines_->text)
            if (line == "shouldStartLoad URL = " + url)
                return true;
        return false;
    }

private:
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> text;
    };
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

// A mail's attachment never navigates by itself, in any charset and under any name: its
// refresh is refused, nothing is fetched and no page is pushed; a link the user taps still
// opens in the in-app browser, as a body's links do.
TEST_F(MailBodyXvfbTest, AttachmentPageNeverNavigatesByItself)
{
    const std::string refresh = server->url("/refresh");
    const std::string page = "<html><head><meta http-equiv=\"refresh\" content=\"0;url=" + refresh
        + "\"><title>offer</title></head><body><a href=\"" + server->url("/page")
        + "\" style=\"display:block;height:80px\">open</a><img src=\"" + server->url("/pic.png")
        + "\"></body></html>";
    std::string utf16 = "\xff\xfe";  // UTF-16LE with its byte-order mark
    for (char c : page)
        utf16 += std::string { c, '\0' };
    struct Case {
        const char* name;
        std::string type;
        std::string charset;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        { "offer.html", "application/octet-stream", "", page },
        { "notes.dat", "text/html", "utf-8", page },
        { "utf16.html", "text/html", "utf-16", utf16 },
    };
    auto viewer = open("<p>body</p>");
    auto& files = foundation::FileManager::defaultManager();
    const auto folder = home.path() / "Documents" / "attachments" / "42";
    ASSERT_TRUE(files.createDirectory(folder).ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavigationLog log;
        ASSERT_TRUE(files.writeAtomically(folder / c.name, c.bytes).ok());
        mail::Part part;
        part.partID = part.uniqueID = "2";
        part.filename = c.name;
        part.mimeType = c.type;
        part.charset = c.charset;
        part.isAttachment = true;
        viewer->openAttachment((folder / c.name).string(), part);
        auto shown
            = std::dynamic_pointer_cast<JTWebViewController>(navigation->topViewController());
        ASSERT_TRUE(shown);
        startPage(*shown, true);
        // The page's refresh was put to the screen: refused there, it fetched nothing.
        ASSERT_TRUE(waitFor([&] { return log.asked(refresh); }));
        clock->runFor(1);
        EXPECT_EQ(navigation->topViewController(), shown);
        EXPECT_EQ(server->paths(), std::vector<std::string> {});

        // The user's tap on the link opens it over the attachment.
        tapLink(*shown->webView(), 0);
        ASSERT_TRUE(waitFor([&] { return navigation->topViewController() != shown; }));
        auto linked
            = std::dynamic_pointer_cast<JTWebViewController>(navigation->topViewController());
        ASSERT_TRUE(linked);
        EXPECT_EQ(linked->request().url, server->url("/page"));
        EXPECT_TRUE(linked->isAlwaysRefesh());
        navigation->popToViewController(viewer, false);
        clock->runFor(1);
    }
}

// A file the page cannot show (a program, a script, a desktop entry) says so instead of leaving
// the page blank.
TEST_F(MailBodyXvfbTest, AttachmentThePageCannotShowSaysSo)
{
    struct Case {
        const char* name;
        std::string type;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        { "tool.exe", "application/x-msdownload",
            std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff", 14) },
        { "run.sh", "application/x-sh", "#!/bin/sh\necho hi\n" },
        { "launcher.desktop", "application/x-desktop",
            "[Desktop Entry]\nType=Application\nExec=true\n" },
    };
    auto viewer = open("<p>body</p>");
    auto& files = foundation::FileManager::defaultManager();
    const auto folder = home.path() / "Documents" / "attachments" / "43";
    ASSERT_TRUE(files.createDirectory(folder).ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(files.writeAtomically(folder / c.name, c.bytes).ok());
        mail::Part part;
        part.partID = part.uniqueID = "3";
        part.filename = c.name;
        part.mimeType = c.type;
        part.isAttachment = true;
        viewer->openAttachment((folder / c.name).string(), part);
        auto page = std::dynamic_pointer_cast<JTWebViewController>(navigation->topViewController());
        ASSERT_TRUE(page);
        startPage(*page, true);
        ASSERT_TRUE(waitFor([&] { return !page->activityIndicatorView()->isAnimating(); }));
        EXPECT_FALSE(page->noticeLabel()->isHidden());
        EXPECT_EQ(page->noticeLabel()->text(), "无法打开，暂不支持该文件。");
        if (c.name == cases.front().name)
            saveArtifact(*window, "attachment-cannot-show", "mail");
        navigation->popViewController(false);
        clock->runFor(1);
    }
}

TEST_F(MailBodyXvfbTest, PlayerSaysWhenItCannotPlay)
{
    auto& files = foundation::FileManager::defaultManager();
    const auto folder = home.path() / "Documents" / "attachments";
    ASSERT_TRUE(files.createDirectory(folder).ok());
    ASSERT_TRUE(files.writeAtomically(folder / "broken.mp4", std::string("not a video")).ok());

    auto player = std::make_shared<JTMediaPlayerVC>((folder / "broken.mp4").string(), "broken.mp4");
    navigation->pushViewController(player, false);
    clock->runFor(1);
    ASSERT_TRUE(player->mediaPlayer());
    // The decoder's error, or its silence until the deadline, ends in the message.
    if (!waitFor([&] { return player->state() != JTMediaPlayerVC::State::Loading; }))
        clock->runFor(JTMediaPlayerVC::kLoadSeconds);
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Failed);
    EXPECT_FALSE(player->messageLabel()->isHidden());
    EXPECT_EQ(player->messageLabel()->text(), "无法播放此文件");
    EXPECT_EQ(player->fileNameLabel()->text(), "broken.mp4");
    EXPECT_TRUE(player->pictureView()->isHidden());
}

// A 12 MB text mail as the engine renders it: laid out and shown as one plain text block, every
// line of it and nothing of it markup (the viewer's bench times it against the engine's own
// plain page of the same text).
TEST_F(MailBodyXvfbTest, ABigTextMailIsLaidOutAsAPlainPage)
{
    const std::string text = bigLogText();
    auto parsed = mail::MessageParser::parse(
        "From: Build <build@orbalt.test>\r\nTo: bob@orbalt.test\r\nSubject: nightly log\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
        + text);
    ASSERT_TRUE(parsed.ok());
    const std::string rendering = parsed.value().htmlBodyRendering();

    mail::ImapMessage message = messageWithLogo();
    message.header.subject = "nightly log";
    message.mainPart = mail::Part {};
    message.mainPart.mimeType = "text/plain";
    message.size = static_cast<std::uint32_t>(text.size());
    auto viewer = push(message);
    const auto start = std::chrono::steady_clock::now();
    viewer->loadHtmlBody(rendering);
    // Only an engine that hangs takes this long; the speed itself is the bench's. The viewer's
    // own time-out for a page of this size comes first (on two loaded cores the layout alone
    // passed 120 s).
    const double viewersBound
        = JTMessageVC::kLoadSecondsPerMegabyte * static_cast<double>(rendering.size()) / 1e6;
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return viewer->isBodyShown(); },
        viewersBound + ui::testing::kPageProcessStartSeconds))
        << "the body was not laid out";
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    foundation::logInfo("test", "12 MB text laid out in " + std::to_string(seconds) + " s");
    // The whole text is in the page, its lines kept and nothing of it taken as markup.
    auto shape = run(*viewer,
        "[document.getElementsByTagName('pre').length, document.getElementsByTagName('br').length,"
        " document.getElementsByTagName('job').length,"
        " document.body.textContent.split('\\n').length]");
    ASSERT_TRUE(shape.ok());
    ASSERT_EQ(shape.value().array().size(), 4u);
    EXPECT_EQ(shape.value().array()[0].intValue(), 1);
    EXPECT_EQ(shape.value().array()[1].intValue(), 0);
    EXPECT_EQ(shape.value().array()[2].intValue(), 0);
    EXPECT_GE(shape.value().array()[3].intValue(), 120'000);
    EXPECT_TRUE(ui::drive::isShown(*viewer->shortHeader()));
}

// Where the log's last line, "worker[119999]", stands in the page's viewport, the text of the
// line the engine finds under its middle, the page's scroll, and the bottom of the text's last
// characters: [left, top, right, bottom, innerHeight, scrollY, end, line]. Empty when the page
// has no such line.
constexpr const char* kLastLineScript
    = "(function(){var w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT),n,"
      "last=null,at=-1,final=null;while(n=w.nextNode()){final=n;"
      "var i=n.data.lastIndexOf('worker[119999]');if(i>=0){last=n;at=i;}}"
      "if(!last)return[];var r=document.createRange();"
      "r.setStart(last,at);r.setEnd(last,at+14);var b=r.getBoundingClientRect();"
      "var x=document.createRange(),k=final.data.replace(/\\s+$/,'').length;"
      "x.setStart(final,k-2);x.setEnd(final,k);"
      "var c=document.caretRangeFromPoint((b.left+b.right)/2,(b.top+b.bottom)/2),t='';"
      "if(c&&c.startContainer.nodeType===3){var d=c.startContainer.data,o=c.startOffset,"
      "s=d.lastIndexOf('\\n',o-1)+1,e=d.indexOf('\\n',o);t=d.substring(s,e<0?d.length:e);}"
      "return[b.left,b.top,b.right,b.bottom,innerHeight,scrollY,"
      "x.getBoundingClientRect().bottom,t];})()";

// Whether `image` has a dark pixel (drawn text) in `rect` (its own pixels).
bool hasInkIn(const ui::Image& image, const ui::Rect& rect)
{
    const int x0 = std::max(0, static_cast<int>(rect.x()));
    const int y0 = std::max(0, static_cast<int>(rect.y()));
    const int x1 = std::min(image.pixelWidth(), static_cast<int>(rect.maxX()));
    const int y1 = std::min(image.pixelHeight(), static_cast<int>(rect.maxY()));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, image.pixels() + y * image.stride() + x * 4, 4);
            const int g = (pixel >> 8) & 0xff;
            if (g < 128)
                return true;
        }
    return false;
}

// A 12 MB text mail (120,000 lines: millions of points of page) scrolled to its end as a user
// does, with the wheel and then a finger: its last line is in the part of the page the view
// shows, the engine finds it under that point and draws it there; a finger that pulls the page
// down and pushes it back up brings it back. And the wheel back to the top shows the first line.
TEST_F(MailBodyXvfbTest, TheLastLineOfABigTextMailIsReachedByScrolling)
{
    auto parsed = mail::MessageParser::parse(
        "Content-Type: text/plain; charset=utf-8\r\n\r\n" + bigLogText());
    ASSERT_TRUE(parsed.ok());
    auto viewer = push();
    viewer->loadHtmlBody(parsed.value().htmlBodyRendering());
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return viewer->isBodyShown(); }, ui::testing::kPageProcessStartSeconds));
    auto& body = *viewer->messageWebView();
    auto& web = *body.webView();
    window->layoutIfNeeded();
    ASSERT_TRUE(body.followsScrolling()) << body.pageSize().height;
    const ui::Rect shown = body.convertRectTo(body.bounds(), nullptr);
    const ui::Point middle { shown.midX(), shown.midY() };

    // Where the last line is once the engine has taken the view's scroll (its own round trip).
    struct Line {
        ui::Rect rect;  // in the web view, points
        double scrollY = 0;
        double textEnd = 0;  // the bottom of the text's last characters, in the viewport
        double innerHeight = 0;
        std::string text;
    };
    const auto lastLine = [&]() -> std::optional<Line> {
        std::optional<Line> line;
        EXPECT_TRUE(waitFor([&] {
            auto r = run(*viewer, kLastLineScript);
            if (!r.ok() || r.value().array().size() != 8)
                return false;
            const auto& a = r.value().array();
            if (std::abs(a[5].doubleValue() - body.pageScrollY()) > 1
                || std::abs(a[4].doubleValue() - web.frame().size.height) > 1)
                return false;
            line = Line { { a[0].doubleValue(), a[1].doubleValue(),
                              a[2].doubleValue() - a[0].doubleValue(),
                              a[3].doubleValue() - a[1].doubleValue() },
                a[5].doubleValue(), a[6].doubleValue(), a[4].doubleValue(), a[7].string() };
            return true;
        })) << "the page did not take the view's scroll "
            << body.pageScrollY();
        return line;
    };
    // The line is inside the engine's viewport and inside what the scroll view shows, the
    // engine finds it there, and its picture has the line's ink where it stands.
    const auto expectShown = [&](const Line& line) {
        EXPECT_GE(line.rect.y(), 0);
        EXPECT_LE(line.rect.maxY(), line.innerHeight);
        const double top = web.frame().origin.y + line.rect.y() - body.contentOffset().y;
        EXPECT_GE(top, 0);
        EXPECT_LE(top + line.rect.height(), body.bounds().size.height);
        EXPECT_NE(line.text.find("worker[119999]"), std::string::npos) << line.text;
        bool drawn = false;
        ui::WebViewTestApi(web).refreshSnapshot([&] { drawn = true; });
        ASSERT_TRUE(waitFor([&] { return drawn; }));
        ASSERT_TRUE(web.snapshot());
        EXPECT_TRUE(hasInkIn(*web.snapshot(), line.rect));
    };

    // The wheel to the end: the view's content and the page inside the engine both at theirs.
    ASSERT_TRUE(window->scrollWheel(middle, { 0, 1e9 }));
    EXPECT_EQ(body.contentOffset().y, body.contentSize().height - body.bounds().size.height);
    auto line = lastLine();
    ASSERT_TRUE(line);
    // Nothing of the text is left below: its very end is in the viewport too.
    EXPECT_LE(line->textEnd, line->innerHeight);
    EXPECT_GE(line->textEnd, line->rect.maxY());
    {
        SCOPED_TRACE("the wheel to the end");
        expectShown(*line);
    }
    saveArtifact(*window, "viewer-big-text-end", "mail");

    // A finger pulls the page 300 points down (a slow flick, which glides on a little): the
    // line goes down with it by as much, out of the view; pushed back up, the page stops at
    // its end with the line shown again.
    const double end = body.contentOffset().y;
    ui::drive::drag(*window, { shown.midX(), shown.minY() + 100 },
        { shown.midX(), shown.minY() + 400 }, 1.0, 20);
    clock->runFor(3);
    const double pulledBy = end - body.contentOffset().y;
    EXPECT_GE(pulledBy, 290);
    auto pulled = lastLine();
    ASSERT_TRUE(pulled);
    EXPECT_NEAR(pulled->rect.y() - line->rect.y(), pulledBy, 2);
    EXPECT_GT(web.frame().origin.y + pulled->rect.y() - body.contentOffset().y,
        body.bounds().size.height - pulled->rect.height());
    ui::drive::drag(*window, { shown.midX(), shown.minY() + 450 },
        { shown.midX(), shown.minY() + 50 }, 1.0, 20);
    clock->runFor(3);
    EXPECT_EQ(body.contentOffset().y, end);
    line = lastLine();
    ASSERT_TRUE(line);
    {
        SCOPED_TRACE("pushed back up");
        expectShown(*line);
    }

    // The wheel back to the top: the page at its top, its first line right under the header.
    ASSERT_TRUE(window->scrollWheel(middle, { 0, -1e9 }));
    EXPECT_EQ(body.contentOffset().y, 0);
    EXPECT_EQ(body.pageScrollY(), 0);
    EXPECT_EQ(web.frame().origin.y, viewer->shortHeader()->frame().maxY());
    ASSERT_TRUE(waitFor([&] {
        auto first = run(*viewer,
            "(function(){var t=document.querySelector('pre').firstChild,r=document.createRange();"
            "r.setStart(t,0);r.setEnd(t,29);var b=r.getBoundingClientRect();"
            "return[scrollY,b.top,b.bottom,innerHeight,r.toString()];})()");
        if (!first.ok() || first.value().array().size() != 5)
            return false;
        const auto& a = first.value().array();
        return a[0].doubleValue() == 0 && a[1].doubleValue() >= 0
            && a[2].doubleValue() <= a[3].doubleValue()
            && a[4].string() == "2026-12-18 04:05:10 worker[0]";
    }));
}

// Another mail's body while the first one's 12 MB page is still building, in the same viewer or
// in a new viewer after the first was left: the engine shows the second mail's text, never the
// first's.
TEST_F(MailBodyXvfbTest, AnotherMailWhileAPageBuildsShowsOnlyItsOwnBody)
{
    auto parsed = mail::MessageParser::parse(
        "Content-Type: text/plain; charset=utf-8\r\n\r\n" + bigLogText());
    ASSERT_TRUE(parsed.ok());
    const std::string first = parsed.value().htmlBodyRendering();
    for (const bool sameViewer : { true, false }) {
        SCOPED_TRACE(sameViewer ? "the same viewer" : "a new viewer");
        auto viewer = push();
        viewer->loadHtmlBody(first);
        if (!sameViewer) {
            navigation->popViewController(false);
            viewer.reset();
            foundation::RunLoop::main().drain();
            viewer = push();
        }
        viewer->loadHtmlBody("<p>the second mail</p>");
        ASSERT_TRUE(waitFor([&] { return viewer->isBodyShown(); }));
        auto text = run(*viewer, "document.body.textContent");
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(text.value().string(), "the second mail");
        EXPECT_EQ(viewer->loadedPages().size(), 1u);
        navigation->popViewController(false);
        viewer.reset();
        foundation::RunLoop::main().drain();
    }
}

// A viewer left while its page is still being parsed and laid out ends that page's process at
// once: the process is killed by the app (not left to abort on its own with a core), and the
// next mail opens. Bodies of several shapes that keep the engine busy.
TEST_F(MailBodyXvfbTest, AViewerLeftMidPageEndsItsPageProcessQuietly)
{
    struct Case {
        const char* name;
        std::string body;
    };
    std::vector<Case> cases;
    {
        std::string breaks;
        for (int i = 0; i < 120'000; ++i)
            breaks += "line " + std::to_string(i) + " of a long log<br/>";
        cases.push_back({ "a paragraph of 120,000 line breaks", std::move(breaks) });
        cases.push_back({ "one 12 MB line", "<pre>" + std::string(12'000'000, 'x') + "</pre>" });
        std::string tables;
        while (tables.size() < 1'000'000)
            tables += "<table><tr><td>cell</td><td><table><tr><td>inner</td></tr></table></td>"
                      "</tr></table>";
        cases.push_back({ "1 MB of tables", std::move(tables) });
        std::string links;
        for (int i = 0; i < 100'000; ++i)
            links += "<a href=\"https://example.org/" + std::to_string(i) + "\">link</a> ";
        cases.push_back({ "100,000 links", std::move(links) });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<pid_t> before = ui::testing::pageProcesses();
        auto viewer = push();
        std::vector<std::unique_ptr<ui::testing::ProcessEndWatch>> watches;
        for (pid_t pid : ui::testing::pageProcesses())
            if (!before.contains(pid))
                watches.push_back(std::make_unique<ui::testing::ProcessEndWatch>(pid));
        ASSERT_EQ(watches.size(), 1u) << "the viewer's page process not found";
        ASSERT_TRUE(watches[0]->isWatching());

        viewer->loadHtmlBody(c.body);
        // Its page built off the main thread and handed to the engine (a hang bound only: the
        // cleaning of 100,000 links takes seconds under the sanitizers).
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return !viewer->loadedPages().empty(); }, ui::testing::kPageProcessStartSeconds));
        ASSERT_EQ(viewer->loadedPages().size(), 1u);
        // Left mid-page: ‹ tapped while the engine parses and lays out the page.
        navigation->popViewController(false);
        viewer.reset();
        foundation::RunLoop::main().drain();

        ASSERT_TRUE(watches[0]->waitForEnd(30)) << "the page's process still runs";
        const std::optional<int> status = watches[0]->waitStatus();
        if (!status) {
            ADD_FAILURE() << "this kernel keeps no exit status for a pidfd's watcher";
        } else {
            // Killed by the app, or ended by itself: never a crash, never a core.
            EXPECT_TRUE((WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)
                || (WIFEXITED(*status) && WEXITSTATUS(*status) == 0))
                << "wait status " << *status;
            EXPECT_FALSE(WCOREDUMP(*status));
        }

        // The next mail opens.
        auto next = open("<p>next mail</p>");
        ASSERT_TRUE(next->isBodyShown());
        auto text = run(*next, "document.body.textContent");
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(text.value().string(), "next mail");
        navigation->popViewController(false);
        next.reset();
        foundation::RunLoop::main().drain();
    }
}

// Viewers left again and again, each at another moment of its page (still building, just handed
// over, parsing, laying out, shown): each page's process ends, none with a core, none is left
// running, and the next mail opens after them all.
TEST_F(MailBodyXvfbTest, ViewersLeftAtVariedMomentsEndTheirProcessesAndTheNextMailOpens)
{
    const auto rendering = [](const std::string& text) {
        auto parsed
            = mail::MessageParser::parse("Content-Type: text/plain; charset=utf-8\r\n\r\n" + text);
        return parsed.ok() ? parsed.value().htmlBodyRendering() : std::string();
    };
    std::string links;
    for (int i = 0; i < 100'000; ++i)
        links += "<a href=\"https://example.org/" + std::to_string(i) + "\">link</a> ";
    const std::vector<std::string> bodies
        = { rendering(bigLogText()), rendering(std::string(12'000'000, 'x')), links };
    const auto cores = [] {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            n += entry.path().filename().string().starts_with("core");
        return n;
    };
    const std::size_t coresBefore = cores();
    const std::set<pid_t> before = ui::testing::pageProcesses();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const std::set<pid_t> others = ui::testing::pageProcesses();
        auto viewer = push();
        std::vector<std::unique_ptr<ui::testing::ProcessEndWatch>> watches;
        for (pid_t pid : ui::testing::pageProcesses())
            if (!others.contains(pid))
                watches.push_back(std::make_unique<ui::testing::ProcessEndWatch>(pid));
        ASSERT_EQ(watches.size(), 1u) << "the viewer's page process not found";
        viewer->loadHtmlBody(bodies[round % bodies.size()]);
        // The moment it is left: 0 to 0.9 s into its page, whatever the engine has reached.
        foundation::RunLoop::main().runUntil([] { return false; }, 0.1 * round);
        navigation->popViewController(false);
        viewer.reset();
        foundation::RunLoop::main().drain();
        ASSERT_TRUE(watches[0]->waitForEnd(30)) << "the page's process still runs";
        const std::optional<int> status = watches[0]->waitStatus();
        ASSERT_TRUE(status);
        EXPECT_TRUE((WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)
            || (WIFEXITED(*status) && WEXITSTATUS(*status) == 0))
            << "wait status " << *status;
        EXPECT_FALSE(WCOREDUMP(*status));
    }
    EXPECT_EQ(ui::testing::pageProcesses(), before);
    EXPECT_EQ(cores(), coresBefore);
    auto next = open("<p>next mail</p>");
    ASSERT_TRUE(next->isBodyShown());
    auto text = run(*next, "document.body.textContent");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value().string(), "next mail");
    navigation->popViewController(false);
    next.reset();
    foundation::RunLoop::main().drain();
}

}  // namespace
