// The web view against the real engine, under a private Xvfb, with pages from a loopback HTTP
// server. Page scripts run in real time in the engine's own process, so these tests wait on the
// events they expect (load finished, a bridge message) with a real-time bound; only the load
// time-out runs on the virtual clock. Each view's page process is started, and waited for, before
// a test times its page (PageProcess.h).
#include "platform/ui/web/WebView.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/web/internal/WebEngine.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/platform/ui/web/PageProcess.h"
#include "tests/support/WebEngineFolders.h"
#include "tests/support/Xvfb.h"

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Under LeakSanitizer: what the system's libraries keep for the life of the process (font
// configuration, the accessibility bridge, the script engine's globals) is not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libatk-bridge-2.0.so\n"
           "leak:libatspi.so\n"
           "leak:libdbus-1.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n"
           "leak:gtk_text_layout_get_line_display\n";
}
// Those libraries are built without frame pointers: only the slow unwinder reaches the frames
// the suppressions name. They come in with the engine module, by dlopen(), so their thread
// data is dynamic TLS, whose blocks this runtime misreads under this C library: the leak
// checker would crash scanning them at exit. Static TLS and every heap root are still scanned.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0:intercept_tls_get_addr=0";
}

namespace ui {
namespace {

// Real time a page may take in the engine once its process runs; the waits end as soon as what
// they wait for came. Starting the process is waited for on its own (PageProcess.h).
constexpr double kEngineSeconds = 10.0;

// One Xvfb for the whole binary: GTK binds to its display once and for good.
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

// Pages for the tests, on 127.0.0.1 only.
class PageServer {
public:
    PageServer()
    {
        server_.Get("/title", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<html><head><title>Hello page</title></head><body>hi</body></html>", "text/html");
        });
        server_.Get("/links", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>Links</title></head><body style='margin:0'>"
                            "<a id='next' href='/next' style='display:block;width:200px;"
                            "height:200px;background:#00f'>next</a></body></html>",
                "text/html");
        });
        server_.Get("/next", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<html><head><title>Next</title></head><body>next</body></html>", "text/html");
        });
        server_.Get("/form", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><meta charset='utf-8'></head>"
                            "<body style='margin:0'><form action='/next'>"
                            "<input id='q' name='q' style='display:block;width:300px;"
                            "height:100px'></form></body></html>",
                "text/html");
        });
        server_.Get("/tall", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><meta name='viewport' content='width=device-width'>"
                            "</head><body style='margin:0'><div style='height:5000px'>"
                            "</div></body></html>",
                "text/html");
        });
        server_.Get("/own-script", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>Own script</title></head><body>"
                            "<script>webkit.messageHandlers.probe.postMessage('ran')</script>"
                            "<img src='data:,' onerror=\"webkit.messageHandlers.probe."
                            "postMessage('handler')\"></body></html>",
                "text/html");
        });
        server_.Get("/with-image", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><img src='/pixel.png' "
                            "onload=\"webkit.messageHandlers.probe.postMessage('load')\" "
                            "onerror=\"webkit.messageHandlers.probe.postMessage('error')\">"
                            "</body></html>",
                "text/html");
        });
        server_.Get("/pixel.png", [this](const httplib::Request&, httplib::Response& res) {
            ++pixelHits;
            Image pixel(1, 1);
            auto png = pixel.encodePNG();
            res.set_content(std::string(png->begin(), png->end()), "image/png");
        });
        server_.Get("/never", [this](const httplib::Request&, httplib::Response& res) {
            // Holds the answer back until the test lets go, as a server that hangs would.
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return release_; });
            res.set_content("<html><body>late</body></html>", "text/html");
        });
        // One request per connection: stop() then need not wait out the engine's keep-alive.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PageServer()
    {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }
    [[nodiscard]] std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::atomic<int> pixelHits { 0 };

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

// The engine's page processes that are children of this test.
std::vector<pid_t> webProcesses()
{
    std::vector<pid_t> found;
    for (auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        pid_t parent = 0;
        if (!(stat >> pid >> comm >> state >> parent) || parent != ::getpid())
            continue;
        if (comm.find("WebKitWebProces") != std::string::npos)
            found.push_back(std::stoi(pid));
    }
    return found;
}

// Writes down what the view tells its delegate, and refuses what it is told to.
class Recorder : public WebViewDelegate {
public:
    bool shouldStartLoad(WebView&, const WebRequest& request, WebNavigationType type) override
    {
        asked.push_back({ request.url, type });
        return !(refuseLinks && type == WebNavigationType::LinkClicked);
    }
    void didStartLoad(WebView&) override { events.push_back("start"); }
    void didFinishLoad(WebView&) override { events.push_back("finish"); }
    void didFailLoad(WebView&, const foundation::Error& error) override
    {
        events.push_back("fail");
        errors.push_back(error);
    }
    [[nodiscard]] int count(const std::string& event) const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    bool refuseLinks = false;
    std::vector<std::pair<std::string, WebNavigationType>> asked;
    std::vector<std::string> events;
    std::vector<foundation::Error> errors;
};

class WebViewTest : public testing::UiTest {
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
        server.emplace();
        view = std::make_shared<WebView>(Rect { 0, 0, 320, 480 });
        view->setDelegate(recorder);
        window->addSubview(view);
        ASSERT_EQ(view->engineProblem(), "");
        processesBeforeView = webProcesses();
        ASSERT_TRUE(testing::startPageProcess(*view));
    }
    void TearDown() override
    {
        if (view)
            view->removeFromSuperview();
        view.reset();
        foundation::RunLoop::main().drain();
        server.reset();
        UiTest::TearDown();
    }
    // Waits in real time for `done`, running the main queue (and so the engine) meanwhile.
    bool waitFor(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, kEngineSeconds);
    }
    ::testing::AssertionResult loadAndWait(const std::string& path, double seconds = kEngineSeconds)
    {
        std::size_t before = recorder->events.size();
        view->loadRequest({ server->url(path) });
        if (foundation::RunLoop::main().runUntil(
                [&] {
                    for (std::size_t i = before; i < recorder->events.size(); ++i)
                        if (recorder->events[i] == "finish" || recorder->events[i] == "fail")
                            return true;
                    return false;
                },
                seconds))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << path << " did not end; " << seen(*view, *recorder);
    }
    // What a view has told and shows, for a wait that ran out.
    static std::string seen(WebView& view, const Recorder& recorder)
    {
        std::string text = "events:";
        for (const std::string& event : recorder.events)
            text += " " + event;
        return text + "; loading " + (view.isLoading() ? "yes" : "no") + ", progress "
            + std::to_string(view.estimatedProgress()) + ", url \"" + view.url() + "\"";
    }
    // The engine may tell the title just after the load finished.
    ::testing::AssertionResult waitForTitle(const std::string& title)
    {
        if (waitFor([&] { return view->title() == title; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "title is \"" << view->title() << "\"";
    }
    // Runs `script` and waits for its result.
    foundation::Result<foundation::Value> run(const std::string& script)
    {
        std::optional<foundation::Result<foundation::Value>> result;
        view->evaluateJavaScript(
            script, [&](foundation::Result<foundation::Value> r) { result.emplace(std::move(r)); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << script;
        if (!result)
            return foundation::Error { "test", 0, "no answer" };
        return *result;
    }

    std::optional<PageServer> server;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<WebView> view;
    // The page processes that ran before the view's own started.
    std::vector<pid_t> processesBeforeView;
};

TEST_F(WebViewTest, LoadsAPageAndReportsItsTitleAndProgress)
{
    std::vector<double> progress;
    view->setProgressHandler([&](double p) { progress.push_back(p); });
    ASSERT_TRUE(loadAndWait("/title"));
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "start", "finish" }));
    ASSERT_EQ(recorder->asked.size(), 1u);
    EXPECT_EQ(recorder->asked[0].first, server->url("/title"));
    EXPECT_EQ(recorder->asked[0].second, WebNavigationType::Other);
    EXPECT_TRUE(waitForTitle("Hello page"));
    EXPECT_EQ(view->url(), server->url("/title"));
    EXPECT_FALSE(view->canGoBack());
    auto title = run("document.title");
    ASSERT_TRUE(title.ok()) << title.error().description();
    EXPECT_EQ(title.value().string(), "Hello page");
    ASSERT_TRUE(waitFor([&] { return !progress.empty() && progress.back() == 1.0; }));
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1]) << "progress went back at " << i;
}

// The engine's HTTP cache and stored site data go to this run's own folders, not the user's,
// where a second run at once would share them.
TEST_F(WebViewTest, EngineKeepsItsCacheAndDataInThisRunsFolders)
{
    const std::filesystem::path own = testsupport::webEngineFolders();
    ASSERT_FALSE(own.empty());
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(std::string(cache ? cache : ""), (own / "cache").string());
    EXPECT_EQ(std::string(data ? data : ""), (own / "data").string());
    ASSERT_TRUE(loadAndWait("/title"));
    auto holds = [](const std::filesystem::path& folder, const std::string& name) {
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().filename() == name)
                return true;
        return false;
    };
    // Written by the engine's network process as it starts, which may still be under way.
    EXPECT_TRUE(foundation::RunLoop::main().runUntil(
        [&] {
            return holds(own / "cache", "WebKitCache")
                && holds(own / "data", "hsts-storage.sqlite");
        },
        testing::kPageProcessStartSeconds));
}

// Bytes handed over with their type and charset show as a server's Content-Type would have
// them, not as the engine's default (Latin-1) would guess.
TEST_F(WebViewTest, DataShowsAsItsTypeInItsCharset)
{
    struct Case {
        const char* name;
        std::string data;
        std::string mimeType;
        std::string encoding;
        std::string characterSet;  // as the page names it
        std::string text;
    };
    const std::vector<Case> cases = {
        { "UTF-8 text", "会议纪要\n", "text/plain", "utf-8", "UTF-8", "会议纪要\n" },
        { "GBK text", "\xBB\xE1\xD2\xE9\n", "text/plain", "gbk", "GBK", "会议\n" },
        { "Big5 page", "<p>\xA4\xA4\xA4\xE5</p>", "text/html", "big5", "Big5", "中文" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = recorder->events.size();
        view->loadData(c.data, c.mimeType, c.encoding, "");
        ASSERT_TRUE(waitFor([&] {
            return recorder->events.size() > before && recorder->events.back() != "start";
        }));
        EXPECT_EQ(recorder->events.back(), "finish");
        auto type = run("document.contentType");
        ASSERT_TRUE(type.ok());
        EXPECT_EQ(type.value().string(), c.mimeType);
        auto charset = run("document.characterSet");
        ASSERT_TRUE(charset.ok());
        EXPECT_EQ(charset.value().string(), c.characterSet);
        auto text = run("document.body.textContent");
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(text.value().string(), c.text);
        // With no base address the page is nowhere: about:blank.
        EXPECT_EQ(recorder->asked.back().first, "about:blank");
    }
}

TEST_F(WebViewTest, ScriptResultsArriveAsValuesOrErrors)
{
    ASSERT_TRUE(loadAndWait("/title"));
    struct Case {
        const char* script;
        const char* json;  // null: an error is expected
    };
    const Case cases[] = {
        { "1 + 2", "3" },
        { "({ a: 'x', b: [1, true, null] })", R"({"a":"x","b":[1,true,null]})" },
        { "'中文' + document.title", R"("中文Hello page")" },
        { "undefined", nullptr },
        { "throw new Error('boom')", nullptr },
        { "this is not a script", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto result = run(c.script);
        if (std::string(c.script) == "undefined") {
            ASSERT_TRUE(result.ok()) << result.error().description();
            EXPECT_TRUE(result.value().isAbsent());
            continue;
        }
        if (!c.json) {
            EXPECT_FALSE(result.ok());
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error().description();
        EXPECT_TRUE(result.value() == foundation::Json::parse(c.json))
            << foundation::Json::write(result.value()).value_or("");
    }
}

// A link tapped through the view's own touch handling reaches the delegate as a clicked link;
// refused, the page stays; allowed, it loads and history goes back to the first page.
TEST_F(WebViewTest, TappedLinkAsksTheDelegate)
{
    for (bool refuse : { true, false }) {
        SCOPED_TRACE(refuse ? "refused" : "allowed");
        recorder->refuseLinks = refuse;
        ASSERT_TRUE(loadAndWait("/links"));
        recorder->asked.clear();
        recorder->events.clear();
        drive::tapAt(*window, { 100, 100 });
        ASSERT_TRUE(waitFor([&] { return !recorder->asked.empty(); }));
        EXPECT_EQ(recorder->asked[0].first, server->url("/next"));
        EXPECT_EQ(recorder->asked[0].second, WebNavigationType::LinkClicked);
        if (refuse) {
            // A script round trip after the refusal: any load it let through would show by now.
            auto here = run("location.href");
            ASSERT_TRUE(here.ok());
            EXPECT_EQ(here.value().string(), server->url("/links"));
            EXPECT_EQ(recorder->events, std::vector<std::string> {});
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return recorder->count("finish") > 0; }));
        EXPECT_TRUE(waitForTitle("Next"));
        // A script round trip: a second report of the same load would be in by now.
        ASSERT_TRUE(run("0").ok());
        EXPECT_EQ(recorder->count("finish"), 1);
        ASSERT_TRUE(view->canGoBack());
        view->goBack();
        ASSERT_TRUE(waitFor([&] { return recorder->count("finish") >= 2; }));
        EXPECT_TRUE(waitForTitle("Links"));
        ASSERT_TRUE(run("0").ok());
        EXPECT_EQ(recorder->count("finish"), 2);
        EXPECT_EQ(recorder->asked.back().second, WebNavigationType::BackForward);
    }
}

TEST_F(WebViewTest, UserScriptsAndTheBridgeReachTheApp)
{
    std::vector<std::pair<std::string, foundation::Value>> messages;
    view->addUserScript("window.appStage = 'start';", UserScriptInjectionTime::AtDocumentStart);
    view->addUserScript("webkit.messageHandlers.app.postMessage({ seen: window.appStage, "
                        "title: document.title, n: 7 });",
        UserScriptInjectionTime::AtDocumentEnd);
    view->addScriptMessageHandler("app", [&](const std::string& name, const foundation::Value& b) {
        messages.emplace_back(name, b);
    });
    ASSERT_TRUE(loadAndWait("/title"));
    ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].first, "app");
    EXPECT_TRUE(messages[0].second
        == foundation::Json::parse(R"({"seen":"start","title":"Hello page","n":7})"))
        << foundation::Json::write(messages[0].second).value_or("");
    // A page script may call it too, with any JSON-shaped value.
    auto sent = run("webkit.messageHandlers.app.postMessage([1, '二']); 0");
    ASSERT_TRUE(sent.ok());
    ASSERT_TRUE(waitFor([&] { return messages.size() >= 2; }));
    ASSERT_TRUE(run("0").ok());
    ASSERT_EQ(messages.size(), 2u) << "each post arrives once";
    EXPECT_TRUE(messages[1].second == foundation::Json::parse(R"([1,"二"])"))
        << foundation::Json::write(messages[1].second).value_or("");
}

TEST_F(WebViewTest, CustomSchemeAnswersPicturesInsideAPage)
{
    Image picture(7, 5);
    auto png = picture.encodePNG();
    ASSERT_TRUE(png);
    std::vector<std::string> asked;
    view->registerURLScheme(
        "orbalt-res", [&](const std::string& url) -> std::optional<URLSchemeResponse> {
            asked.push_back(url);
            if (url != "orbalt-res://pictures/known.png")
                return std::nullopt;
            return URLSchemeResponse { *png, "image/png" };
        });
    std::vector<std::string> seen;
    view->addScriptMessageHandler("probe",
        [&](const std::string&, const foundation::Value& b) { seen.push_back(b.string()); });
    struct Case {
        const char* url;
        const char* outcome;
    };
    for (Case c : { Case { "orbalt-res://pictures/known.png", "7x5" },
             Case { "orbalt-res://pictures/unknown.png", "error" } }) {
        SCOPED_TRACE(c.url);
        seen.clear();
        std::string html = std::string("<html><body><img src='") + c.url
            + "' onload=\"webkit.messageHandlers.probe.postMessage(this.naturalWidth + 'x' + "
              "this.naturalHeight)\" onerror=\"webkit.messageHandlers.probe.postMessage('error')"
              "\"></body></html>";
        view->loadHTMLString(html, server->url("/"));
        ASSERT_TRUE(waitFor([&] { return !seen.empty(); }));
        EXPECT_EQ(seen[0], c.outcome);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), c.url);
    }
}

TEST_F(WebViewTest, NoRemoteContentKeepsRemotePicturesOut)
{
    std::vector<std::string> seen;
    view->addScriptMessageHandler("probe",
        [&](const std::string&, const foundation::Value& b) { seen.push_back(b.string()); });
    struct Case {
        bool allowsRemote;
        int hits;
        const char* outcome;
    };
    for (Case c : { Case { true, 1, "load" }, Case { false, 0, "error" } }) {
        SCOPED_TRACE(c.allowsRemote ? "remote allowed" : "no remote content");
        seen.clear();
        server->pixelHits = 0;
        view->setAllowsRemoteContent(c.allowsRemote);
        ASSERT_TRUE(loadAndWait("/with-image"));
        ASSERT_TRUE(waitFor([&] { return !seen.empty(); }));
        EXPECT_EQ(seen[0], c.outcome);
        EXPECT_EQ(server->pixelHits.load(), c.hits);
        EXPECT_EQ(recorder->events.back(), "finish");  // the page itself still loads
    }
}

TEST_F(WebViewTest, ScriptsOffStopThePagesOwnScriptsButNotOurs)
{
    std::vector<std::string> seen;
    view->addScriptMessageHandler("probe",
        [&](const std::string&, const foundation::Value& b) { seen.push_back(b.string()); });
    for (bool enabled : { true, false }) {
        SCOPED_TRACE(enabled ? "scripts on" : "scripts off");
        seen.clear();
        view->setJavaScriptEnabled(enabled);
        EXPECT_EQ(view->javaScriptEnabled(), enabled);
        ASSERT_TRUE(loadAndWait("/own-script"));
        auto title = run("document.title");
        ASSERT_TRUE(title.ok());
        EXPECT_EQ(title.value().string(), "Own script");  // our own script still runs
        if (enabled) {
            ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
        }
        // A round trip through the page after its load: anything it sent has arrived.
        ASSERT_TRUE(run("1").ok());
        EXPECT_EQ(seen.size(), enabled ? 2u : 0u);
    }
}

TEST_F(WebViewTest, PageThatNeverFinishesFailsAfterTheTimeOut)
{
    view->setLoadTimeout(30);
    view->loadRequest({ server->url("/never") });
    ASSERT_TRUE(waitFor([&] { return recorder->count("start") > 0; }));
    clock->runFor(29);
    EXPECT_EQ(recorder->count("fail"), 0);
    clock->runFor(2);
    ASSERT_EQ(recorder->count("fail"), 1);
    EXPECT_TRUE(recorder->errors[0].is(kWebViewErrorDomain, int(WebViewError::TimedOut)))
        << recorder->errors[0].description();
    // The stopped load reports nothing more, and the view loads the next page.
    ASSERT_TRUE(loadAndWait("/title"));
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "start", "fail", "start", "finish" }));
    EXPECT_TRUE(waitForTitle("Hello page"));
}

// A page that cannot be reached fails once and the engine puts no error page of its own in
// its place: the app says what failed in its own words.
TEST_F(WebViewTest, AnUnreachablePageFailsWithoutTheEnginesErrorPage)
{
    // A name that never resolves, as a page's host does on a machine without network.
    view->loadRequest({ "http://orbalt-page.invalid/" });
    ASSERT_TRUE(waitFor([&] { return recorder->count("fail") > 0; }));
    // A script round trip: an error page being loaded would have reported by now.
    auto body = run("document.body ? document.body.innerText : ''");
    ASSERT_TRUE(body.ok()) << body.error().description();
    EXPECT_EQ(body.value().string(), "");
    EXPECT_EQ(recorder->count("fail"), 1);
    EXPECT_EQ(recorder->count("finish"), 0);
    EXPECT_EQ(view->title(), "");
}

// A document the engine does not show (a program, a script file) fails as such, instead of
// leaving the view blank with its load never ending; a picture beside it still shows.
TEST_F(WebViewTest, DocumentOfATypeTheEngineDoesNotShowFailsAsSuch)
{
    char pattern[] = "/tmp/orbalt-webtypes-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder(pattern);
    std::ofstream(folder / "tool.exe", std::ios::binary)
        << std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff", 14);
    std::ofstream(folder / "run.sh") << "#!/bin/sh\necho hi\n";
    std::ofstream(folder / "page.html") << "<html><head><title>shown</title></head></html>";
    // The engine asks its media framework about a type it does not know.
    ASSERT_TRUE(testing::startMediaSupport(*view));
    for (const char* name : { "tool.exe", "run.sh" }) {
        SCOPED_TRACE(name);
        recorder->events.clear();
        recorder->errors.clear();
        view->loadRequest({ "file://" + (folder / name).string() });
        ASSERT_TRUE(waitFor([&] { return recorder->count("fail") > 0; })) << seen(*view, *recorder);
        EXPECT_TRUE(
            recorder->errors[0].is(kWebViewErrorDomain, int(WebViewError::CannotShowContent)))
            << recorder->errors[0].description();
        // A round trip: anything more from this load would be here by now.
        (void)run("1");
        EXPECT_EQ(recorder->count("fail"), 1);
        EXPECT_EQ(recorder->count("finish"), 0);
    }
    recorder->events.clear();
    view->loadRequest({ "file://" + (folder / "page.html").string() });
    ASSERT_TRUE(waitFor([&] { return recorder->count("finish") > 0; })) << seen(*view, *recorder);
    EXPECT_TRUE(waitForTitle("shown"));
    std::filesystem::remove_all(folder);
}

// Keys reach the focused field: text of any script as one piece, backspace and return as key
// presses (return submits the form, which the delegate sees as such).
TEST_F(WebViewTest, TypedTextAndKeysReachTheFocusedField)
{
    ASSERT_TRUE(loadAndWait("/form"));
    ASSERT_TRUE(view->becomeFirstResponder());
    drive::tapAt(*window, { 100, 50 });
    ASSERT_TRUE(waitFor([&] {
        auto focused = run("document.activeElement.id");
        return focused.ok() && focused.value().string() == "q";
    }));
    view->insertText("你好");
    view->deleteBackward();
    view->insertText("a");
    ASSERT_TRUE(waitFor([&] {
        auto value = run("document.getElementById('q').value");
        return value.ok() && value.value().string() == "你a";
    })) << run("document.getElementById('q').value").value().string();
    recorder->asked.clear();
    view->returnKeyPressed();
    ASSERT_TRUE(waitFor([&] { return !recorder->asked.empty(); }));
    EXPECT_EQ(recorder->asked[0].second, WebNavigationType::FormSubmitted);
    EXPECT_NE(recorder->asked[0].first.find("/next?q=%E4%BD%A0a"), std::string::npos)
        << recorder->asked[0].first;
}

// A finger dragged up the page scrolls it down, as a scroll wheel would; zoom scales the page.
TEST_F(WebViewTest, DragsScrollThePageAndZoomScalesIt)
{
    ASSERT_TRUE(loadAndWait("/tall"));
    auto scrolled = [&] {
        auto y = run("window.scrollY");
        return y.ok() ? y.value().doubleValue() : -1.0;
    };
    EXPECT_EQ(scrolled(), 0.0);
    drive::swipe(*window, { 160, 400 }, { 160, 100 });
    // The engine rounds each event's pixels down: at most a pixel an event is lost.
    ASSERT_TRUE(waitFor([&] { return std::abs(scrolled() - 300) <= 6; })) << scrolled();
    double afterDrag = scrolled();
    view->scrollBy(0, -50);
    ASSERT_TRUE(waitFor([&] { return std::abs(scrolled() - (afterDrag - 50)) <= 1; }))
        << scrolled();

    auto width = [&] {
        auto w = run("window.innerWidth");
        return w.ok() ? w.value().doubleValue() : -1.0;
    };
    EXPECT_EQ(width(), 320.0);
    view->setZoomScale(2);
    EXPECT_EQ(view->zoomScale(), 2.0);
    ASSERT_TRUE(waitFor([&] { return width() == 160.0; })) << width();
}

// A view that dies mid-load tells its delegate nothing more, and a script it was running
// completes once, as cancelled; a second view meanwhile loads normally.
TEST_F(WebViewTest, DyingViewReportsNothingMore)
{
    ASSERT_TRUE(loadAndWait("/title"));
    recorder->events.clear();
    std::vector<foundation::Result<foundation::Value>> results;
    std::vector<double> progress;
    view->setProgressHandler([&](double p) { progress.push_back(p); });
    view->loadRequest({ server->url("/next") });
    view->evaluateJavaScript("new Promise(() => {})",
        [&](foundation::Result<foundation::Value> r) { results.push_back(std::move(r)); });
    view->removeFromSuperview();
    view.reset();

    auto other = std::make_shared<WebView>(Rect { 0, 0, 320, 480 });
    auto otherRecorder = std::make_shared<Recorder>();
    other->setDelegate(otherRecorder);
    window->addSubview(other);
    ASSERT_TRUE(testing::startPageProcess(*other));
    other->loadRequest({ server->url("/next") });
    ASSERT_TRUE(waitFor([&] { return otherRecorder->count("finish") > 0 && !results.empty(); }))
        << seen(*other, *otherRecorder) << "; script results " << results.size();
    // A script round trip through the live view: late reports of either view are in by now.
    std::optional<foundation::Result<foundation::Value>> settled;
    other->evaluateJavaScript(
        "0", [&](foundation::Result<foundation::Value> r) { settled.emplace(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return settled.has_value(); }));
    foundation::RunLoop::main().drain();
    EXPECT_EQ(otherRecorder->events, (std::vector<std::string> { "start", "finish" }));
    EXPECT_EQ(recorder->events, std::vector<std::string> {});
    EXPECT_EQ(progress, std::vector<double> {});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_FALSE(results[0].ok());
    EXPECT_TRUE(results[0].error().is(kWebViewErrorDomain, int(WebViewError::Cancelled)))
        << results[0].error().description();
    other->removeFromSuperview();
}

TEST_F(WebViewTest, CrashedPageProcessIsReportedAndTheNextLoadWorks)
{
    // Page processes of earlier views may still be ending, and the engine may hand one on: only
    // the process that appeared for this page is killed.
    ASSERT_TRUE(loadAndWait("/title"));
    std::vector<pid_t> own;
    for (pid_t pid : webProcesses()) {
        if (std::find(processesBeforeView.begin(), processesBeforeView.end(), pid)
            == processesBeforeView.end())
            own.push_back(pid);
    }
    ASSERT_EQ(own.size(), 1u);
    ::kill(own[0], SIGKILL);
    ASSERT_TRUE(waitFor([&] { return recorder->count("fail") > 0; }));
    EXPECT_TRUE(recorder->errors[0].is(kWebViewErrorDomain, int(WebViewError::WebProcessEnded)))
        << recorder->errors[0].description();
    EXPECT_NE(recorder->errors[0].message.find("crashed"), std::string::npos);
    // The next load starts a new page process first.
    ASSERT_TRUE(loadAndWait("/next", testing::kPageProcessStartSeconds));
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_TRUE(waitForTitle("Next"));
    EXPECT_EQ(recorder->count("fail"), 1) << "one crash, one report";
}

TEST_F(WebViewTest, SnapshotIsDrawnIntoTheView)
{
    view->loadHTMLString("<html><body style='margin:0;background:#f00'>"
                         "<div style='margin:40px;width:100px;height:100px;background:#00f'>"
                         "</div></body></html>",
        "");
    ASSERT_TRUE(waitFor([&] { return recorder->count("finish") > 0; }));
    bool drawn = false;
    WebViewTestApi(*view).refreshSnapshot([&] { drawn = true; });
    ASSERT_TRUE(waitFor([&] { return drawn; }));
    ASSERT_TRUE(view->snapshot());
    EXPECT_EQ(view->snapshot()->pixelWidth(), 320);
    auto path = saveArtifact(*window, "webview-snapshot", "web");
    auto png = Image::contentsOfFile(path);
    ASSERT_TRUE(png);
    // Rendered at scale 2: the page's red around its blue square.
    Color outside = png->pixelColor(20, 20);
    Color inside = png->pixelColor(180, 180);
    EXPECT_GT(outside.red, 0.9);
    EXPECT_LT(outside.blue, 0.1);
    EXPECT_GT(inside.blue, 0.9);
    EXPECT_LT(inside.red, 0.1);
    EXPECT_EQ(recorder->count("finish"), 1);
}

// What a page script changes shows in the view without anyone asking for a new picture.
TEST_F(WebViewTest, SnapshotFollowsChangesTheEngineDraws)
{
    view->loadHTMLString("<html><body style='margin:0;background:#f00'></body></html>", "");
    ASSERT_TRUE(waitFor([&] { return recorder->count("finish") > 0; })) << seen(*view, *recorder);
    auto centre = [&] {
        auto image = view->snapshot();
        return image ? image->pixelColor(160, 240) : Color::clear();
    };
    ASSERT_TRUE(waitFor([&] { return centre().red > 0.9; }));
    unsigned drawnBefore = view->displayVersion();
    ASSERT_TRUE(run("document.body.style.background = '#0f0'; 0").ok());
    ASSERT_TRUE(waitFor([&] { return centre().green > 0.9 && centre().red < 0.1; }));
    EXPECT_GT(view->displayVersion(), drawnBefore);
    EXPECT_EQ(recorder->count("finish"), 1);
}

// Without any display the engine cannot start. In a fresh process (GTK binds to the first
// display it opens), the view shows its placeholder and fails the load instead of crashing.
TEST(WebViewWithoutDisplayTest, ShowsAPlaceholderAndFailsTheLoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            auto clock = std::make_shared<foundation::TestClock>();
            foundation::Clock::setShared(clock);
            auto window = std::make_shared<Window>();
            window->makeKeyAndVisible();
            auto recorder = std::make_shared<Recorder>();
            auto view = std::make_shared<WebView>(Rect { 0, 0, 320, 200 });
            view->setDelegate(recorder);
            window->addSubview(view);
            view->loadRequest({ "http://127.0.0.1:9/" });
            foundation::RunLoop::main().runUntil([&] { return !recorder->errors.empty(); }, 5);
            bool failed = recorder->errors.size() == 1
                && recorder->errors[0].is(kWebViewErrorDomain, int(WebViewError::EngineUnavailable))
                && recorder->errors[0].message.find(WebView::kPlaceholderTitle) == 0;
            auto path = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "web";
            std::filesystem::create_directories(path);
            bool drawn = Renderer::renderPNG(*window, path / "webview-placeholder.png");
            auto png = Image::contentsOfFile(path / "webview-placeholder.png");
            bool grey
                = png && png->pixelColor(10, 10).red < 0.99 && png->pixelColor(10, 10).red > 0.9;
            std::fprintf(stderr, "problem=%s failed=%d drawn=%d grey=%d\n",
                view->engineProblem().c_str(), failed, drawn, grey);
            // Nothing of the engine was mapped just to learn that it cannot start.
            bool idle = !internal::WebEngine::isRunning() && !internal::WebEngine::isModuleLoaded();
            std::_Exit(failed && drawn && grey && idle ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "problem=neither DISPLAY nor WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace ui
