// The page bridge: its routing headless through WebPageBridgeTestApi (page messages fed in,
// scripts to the page captured), then the page object itself in the real engine under a
// private Xvfb, with a page from a loopback HTTP server calling both ways.
#include "platform/ui/web/WebPageBridge.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/platform/ui/web/PageProcess.h"
#include "tests/support/Xvfb.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

foundation::Value json(const char* text)
{
    return foundation::Json::parse(text);
}

std::string jsonText(const foundation::Value& value)
{
    return foundation::Json::write(value).value_or("<not JSON>");
}

constexpr const char* kPageOrigin = "http://127.0.0.1:8080";

// Answers navigations as told and counts what reaches it.
class ForwardRecorder : public WebViewDelegate {
public:
    bool shouldStartLoad(WebView&, const WebRequest& request, WebNavigationType) override
    {
        asked.push_back(request.url);
        return allow;
    }
    void didFinishLoad(WebView&) override { ++finished; }
    void didFailLoad(WebView&, const foundation::Error&) override { ++failed; }

    bool allow = true;
    std::vector<std::string> asked;
    int finished = 0;
    int failed = 0;
};

class WebPageBridgeRoutingTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        view = std::make_shared<WebView>(Rect { 0, 0, 320, 480 });
        bridge = WebPageBridge::create(
            view, forward, [this](const foundation::Value& data, WebPageBridge::Responder r) {
                defaultData.push_back(data);
                r(foundation::Value("default answer"));
            });
        api.emplace(*bridge);
        api->captureScripts();
        api->setPageURL(std::string(kPageOrigin) + "/approval/index.html");
        bridge->setAllowedOrigin(kPageOrigin);
    }

    std::shared_ptr<WebView> view;
    std::shared_ptr<ForwardRecorder> forward = std::make_shared<ForwardRecorder>();
    std::shared_ptr<WebPageBridge> bridge;
    std::optional<WebPageBridgeTestApi> api;
    std::vector<foundation::Value> defaultData;
};

TEST_F(WebPageBridgeRoutingTest, NamedHandlerIsAnsweredAtOnce)
{
    std::vector<foundation::Value> seen;
    WebPageBridge::Responder kept;
    bridge->registerHandler("addApproval", [&](const foundation::Value& data, auto respond) {
        seen.push_back(data);
        respond(foundation::Value("收到"));
        kept = respond;
    });
    api->receive(json(R"({"handlerName":"addApproval","data":{"step":1},"callbackId":"page_1",
        "origin":"http://127.0.0.1:8080"})"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(jsonText(seen[0]), R"({"step":1})");
    auto sent = api->messagesToPage();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(jsonText(sent[0]), R"({"responseId":"page_1","responseData":"收到"})");
    // A second answer to the same call is not sent.
    kept(foundation::Value("again"));
    EXPECT_EQ(api->messagesToPage().size(), 1u);
    EXPECT_TRUE(defaultData.empty());
}

TEST_F(WebPageBridgeRoutingTest, MessageWithoutNameGoesToTheDefaultHandler)
{
    api->receive(
        json(R"({"data":"hello","callbackId":"page_7","origin":"http://127.0.0.1:8080"})"));
    ASSERT_EQ(defaultData.size(), 1u);
    EXPECT_EQ(defaultData[0].string(), "hello");
    auto sent = api->messagesToPage();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(jsonText(sent[0]), R"({"responseId":"page_7","responseData":"default answer"})");
    // Without a callback id nothing is sent back.
    api->receive(json(R"({"data":"quiet","origin":"http://127.0.0.1:8080"})"));
    EXPECT_EQ(defaultData.size(), 2u);
    EXPECT_EQ(api->messagesToPage().size(), 1u);
}

TEST_F(WebPageBridgeRoutingTest, CallToThePageCarriesDataAndTakesItsAnswerOnce)
{
    std::vector<foundation::Value> answers;
    bridge->callHandler("sendApproval", json(R"({"approveid":"13800000002","approvename":"张伟"})"),
        [&](const foundation::Value& answer) { answers.push_back(answer); });
    bridge->callHandler("sendApproval", foundation::Value());
    auto sent = api->messagesToPage();
    ASSERT_EQ(sent.size(), 2u);
    const std::string id = sent[0]["callbackId"].string();
    EXPECT_EQ(jsonText(sent[0]),
        R"({"handlerName":"sendApproval","data":{"approveid":)"
        R"("13800000002","approvename":"张伟"},"callbackId":")"
            + id + R"("})");
    EXPECT_EQ(jsonText(sent[1]), R"({"handlerName":"sendApproval","data":null})");
    // Each goes only to a document of the allowed origin.
    for (const foundation::Value& delivery : api->deliveriesToPage())
        EXPECT_EQ(delivery["origin"].string(), kPageOrigin);

    foundation::Dictionary answer;
    answer.set("responseId", id);
    answer.set("responseData", json("[1,2]"));
    answer.set("origin", kPageOrigin);
    api->receive(foundation::Value(answer));
    answer.set("responseData", "late");
    api->receive(foundation::Value(std::move(answer)));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(jsonText(answers[0]), "[1,2]");
}

TEST_F(WebPageBridgeRoutingTest, CallIdsCannotBeGuessed)
{
    int answered = 0;
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i)
        bridge->callHandler(
            "sendApproval", foundation::Value(i), [&](const foundation::Value&) { ++answered; });
    for (const foundation::Value& message : api->messagesToPage()) {
        const std::string id = message["callbackId"].string();
        SCOPED_TRACE(id);
        // 128 random bits in hex.
        ASSERT_EQ(id.size(), 4u + 32u);
        EXPECT_EQ(id.rfind("app_", 0), 0u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 4), std::string::npos);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 50u);
    // The ids a counter would have made answer nothing.
    for (int i = 0; i <= 60; ++i) {
        foundation::Dictionary guess;
        guess.set("responseId", "app_" + std::to_string(i));
        guess.set("responseData", "forged");
        guess.set("origin", kPageOrigin);
        api->receive(foundation::Value(std::move(guess)));
    }
    EXPECT_EQ(answered, 0);
}

TEST_F(WebPageBridgeRoutingTest, OnlyTheAllowedOriginTalksToTheApp)
{
    int calls = 0;
    bridge->registerHandler("addApproval", [&](const foundation::Value&, auto respond) {
        ++calls;
        respond(foundation::Value("ok"));
    });
    struct Case {
        const char* pageURL;
        const char* claimed;  // null: no origin in the message
        bool taken;
    };
    const Case cases[] = {
        { "http://127.0.0.1:8080/approval/index.html", kPageOrigin, true },
        { "HTTP://127.0.0.1:8080/approval/next.html?x=1", kPageOrigin, true },
        { "http://localhost:8080/approval/foreign.html", "http://localhost:8080", false },
        // A foreign page cannot borrow the allowed origin by claiming it.
        { "http://localhost:8080/approval/foreign.html", kPageOrigin, false },
        // Nor can the allowed page's message be claimed from elsewhere.
        { "http://127.0.0.1:8080/approval/index.html", "http://localhost:8080", false },
        { "http://127.0.0.1:8080/approval/index.html", nullptr, false },
        { "https://127.0.0.1:8080/approval/index.html", "https://127.0.0.1:8080", false },
        { "about:blank", "null", false },
        { "file:///tmp/approval.html", "null", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageURL + std::string(" claiming ") + (c.claimed ? c.claimed : "nothing"));
        api->setPageURL(c.pageURL);
        int before = calls;
        std::size_t sentBefore = api->messagesToPage().size();
        foundation::Dictionary message;
        message.set("handlerName", "addApproval");
        message.set("callbackId", "page_1");
        if (c.claimed)
            message.set("origin", c.claimed);
        api->receive(foundation::Value(std::move(message)));
        EXPECT_EQ(calls - before, c.taken ? 1 : 0);
        EXPECT_EQ(api->messagesToPage().size() - sentBefore, c.taken ? 1u : 0u);

        // The app's own calls reach only a page of the allowed origin too.
        sentBefore = api->messagesToPage().size();
        bridge->callHandler("sendApproval", json(R"({"approveid":"1"})"));
        bool allowedPage = WebPageBridge::originOf(c.pageURL) == kPageOrigin;
        EXPECT_EQ(api->messagesToPage().size() - sentBefore, allowedPage ? 1u : 0u);
    }
}

TEST_F(WebPageBridgeRoutingTest, MisshapenMessagesAreDropped)
{
    int calls = 0;
    bridge->registerHandler("addApproval", [&](const foundation::Value&, auto) { ++calls; });
    const char* cases[] = {
        R"("just text")",
        R"([1,2,3])",
        R"({"handlerName":7,"origin":"http://127.0.0.1:8080"})",
        R"({"handlerName":"noSuchHandler","callbackId":"page_1","origin":"http://127.0.0.1:8080"})",
        R"({"responseId":"app_99","responseData":1,"origin":"http://127.0.0.1:8080"})",
        R"({"handlerName":"addApproval","origin":7})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        api->receive(json(text));
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(defaultData.empty());
    EXPECT_TRUE(api->scripts().empty());
}

TEST_F(WebPageBridgeRoutingTest, BlankAndMarkerNavigationsAreRefusedOthersPassOn)
{
    struct Case {
        std::string url;
        bool delegateAllows;
        bool expected;
        bool reachesDelegate;
    };
    const Case cases[] = {
        { "about:blank", true, false, false },
        { "about:blank#top", true, false, false },
        { std::string(WebPageBridge::kQueuedMessageMarker), true, false, false },
        { std::string(kPageOrigin) + "/x?" + WebPageBridge::kQueuedMessageMarker, true, false,
            false },
        { std::string(kPageOrigin) + "/approval/next.html", true, true, true },
        { std::string(kPageOrigin) + "/approval/next.html", false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        forward->allow = c.delegateAllows;
        forward->asked.clear();
        EXPECT_EQ(
            bridge->shouldStartLoad(*view, { c.url }, WebNavigationType::LinkClicked), c.expected);
        EXPECT_EQ(forward->asked.size(), c.reachesDelegate ? 1u : 0u);
    }
    bridge->didFinishLoad(*view);
    bridge->didFailLoad(*view, foundation::Error { "test", 1, "x" });
    EXPECT_EQ(forward->finished, 1);
    EXPECT_EQ(forward->failed, 1);
}

// The origin is read as the engine reads the address; where this reading could differ from
// the engine's, there is none.
TEST(WebPageBridgeOriginTest, OriginIsSchemeHostAndPort)
{
    const std::pair<const char*, const char*> cases[] = {
        { "http://127.0.0.1:8080/approval/index.html?token=x", "http://127.0.0.1:8080" },
        { "HTTPS://Web.Example.COM/a", "https://web.example.com" },
        { "https://web.example.com:443/a", "https://web.example.com" },
        { "http://web.example.com:80", "http://web.example.com" },
        { "https://web.example.com:8443#x", "https://web.example.com:8443" },
        { "http://user:pw@web.example.com/", "http://web.example.com" },
        { "about:blank", "" },
        { "file:///etc/passwd", "" },
        { "javascript:alert(1)", "" },
        { "http:///nohost", "http://nohost" },
        { "", "" },
        // Written loosely, as the engine still loads them.
        { "https:approve.corp.test/approval?token=x", "https://approve.corp.test" },
        { " https://approve.corp.test/", "https://approve.corp.test" },
        { "\t\nhttps://approve.corp.test/ \x01", "https://approve.corp.test" },
        { "https:\\\\approve.corp.test\\x", "https://approve.corp.test" },
        { "https:///approve.corp.test", "https://approve.corp.test" },
        { "https://appr\tove.corp.te\nst/", "https://approve.corp.test" },
        { "https://approve.corp.test:0443/", "https://approve.corp.test" },
        { "https://approve.corp.test:/", "https://approve.corp.test" },
        { "https://approve.corp.test./", "https://approve.corp.test." },
        // The host ends before "\\": the "@" after it is no user's.
        { "https://evil.test\\@approve.corp.test/", "https://evil.test" },
        { "https://approve.corp.test@evil.test/", "https://evil.test" },
        // Hosts the engine would make into others are not read at all.
        { "https://approve%2ecorp.test/", "" },
        { "http://0x7f.1/", "" },
        { "http://127.1/", "" },
        { "http://127.0.0.01/", "" },
        { "http://2130706433/", "" },
        { "http://[::1]/", "" },
        { "https://例子.测试/", "" },
        { "https://approve..corp.test/", "" },
        { "https://approve.corp.test:65536/", "" },
        { "https://approve.corp.test:8a/", "" },
        { "https://", "" },
    };
    for (const auto& [url, origin] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(WebPageBridge::originOf(url), origin);
    }
}

TEST_F(WebPageBridgeRoutingTest, WithoutAnAllowedOriginNoPageIsHeard)
{
    std::vector<foundation::Value> seen;
    bridge->registerHandler(
        "addApproval", [&](const foundation::Value& data, auto) { seen.push_back(data); });
    bridge->setAllowedOrigin("");
    for (const char* origin : { "http://127.0.0.1:8080", "https://evil.test", "" }) {
        SCOPED_TRACE(origin);
        api->setPageURL(std::string(origin) + "/approval/index.html");
        auto message = json(R"({"handlerName":"addApproval","data":1,"callbackId":"p"})");
        message.mutableDictionary().set("origin", foundation::Value(origin));
        api->receive(message);
        api->receive(json(R"({"data":"hello","callbackId":"d"})"));
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(defaultData.empty());
    bridge->callHandler("sendApproval", json(R"({"approveid":"1"})"));
    EXPECT_TRUE(api->messagesToPage().empty());
}

// The page object in the real engine ----

// Real time a page may take in the engine once its process runs (a navigation to another site
// may start one more); the waits end as soon as what they wait for came.
constexpr double kBridgeEngineSeconds = 30.0;

std::optional<testsupport::Xvfb>& bridgeXvfb()
{
    static std::optional<testsupport::Xvfb> server;
    return server;
}

class BridgeXvfbEnvironment : public ::testing::Environment {
public:
    void TearDown() override { bridgeXvfb().reset(); }
};
const auto* const gBridgeXvfbEnvironment
    = ::testing::AddGlobalTestEnvironment(new BridgeXvfbEnvironment);

// The allowed page with a frame of another origin (the same server as "localhost"). The app's
// "slow" call waits for "finish"; meanwhile it sets the frame on, whose "attacked" makes the page
// ask the app "probe".
constexpr const char* kFramedPage = R"HTML(<html><head><title>framed</title></head><body><script>
var slowRespond = null;
OrbaltBridge.registerHandler('slow', function (data, respond) {
  slowRespond = respond;
  document.getElementById('attacker').contentWindow.postMessage('attack', '*');
});
OrbaltBridge.registerHandler('finish', function (data, respond) {
  if (slowRespond) slowRespond('genuine');
  respond('finished');
});
window.addEventListener('message', function (event) {
  if (event.data === 'attacked') OrbaltBridge.callHandler('probe', null);
});
</script><iframe id="attacker" src="http://localhost:PORT/attacker"
  onload="OrbaltBridge.callHandler('ready', null)"></iframe></body></html>)HTML";

// The frame: every way it has to reach the app, each claiming the allowed origin, and answers
// to the app's call under every id a counter would have given it.
constexpr const char* kAttackerPage = R"HTML(<html><body><script>
function post(message) {
  try { window.webkit.messageHandlers.orbaltBridge.postMessage(message); } catch (e) { }
}
window.addEventListener('message', function (event) {
  if (event.data !== 'attack') return;
  post({ handlerName: 'addApproval', data: { forged: 'frame' }, callbackId: 'f1',
         origin: 'ALLOWED' });
  post({ data: { forged: 'default' }, callbackId: 'f2', origin: 'ALLOWED' });
  for (var i = 0; i <= 50; ++i)
    post({ responseId: 'app_' + i, responseData: 'forged', origin: 'ALLOWED' });
  try {
    parent.document.dispatchEvent(new CustomEvent('orbaltbridge-post', { detail:
      JSON.stringify({ handlerName: 'addApproval', data: { forged: 'event' } }) }));
  } catch (e) { }
  if (window.OrbaltBridge) OrbaltBridge.callHandler('addApproval', { forged: 'object' });
  parent.postMessage('attacked', '*');
});
</script></body></html>)HTML";

// A page of another origin that keeps forging "addApproval" as the allowed page would, and that
// reports to its server whatever the app sends it.
constexpr const char* kSpamPage = R"HTML(<html><head><title>spam</title></head><body><script>
function spam() {
  for (var i = 0; i < 5; ++i) {
    try {
      window.webkit.messageHandlers.orbaltBridge.postMessage(
        { handlerName: 'addApproval', data: { forged: 'handler' }, origin: 'ALLOWED' });
    } catch (e) { }
    OrbaltBridge.callHandler('addApproval', { forged: 'object' });
  }
}
OrbaltBridge.registerHandler('sendApproval', function (data) {
  var request = new XMLHttpRequest();
  request.open('GET', '/leak?' + encodeURIComponent(JSON.stringify(data)), false);
  request.send();
});
setInterval(spam, 1);
window.addEventListener('pagehide', function () { for (var i = 0; i < 20; ++i) spam(); });
</script></body></html>)HTML";

// A page that asks the app on load and answers the app's "shout" calls.
constexpr const char* kBridgePage = R"HTML(<html><head><title>start</title></head><body><script>
OrbaltBridge.registerHandler('shout', function (data, respond) {
  document.title = 'shouted ' + data.word;
  respond({ loud: data.word.toUpperCase() });
});
OrbaltBridge.callHandler('hello', { from: 'page' }, function (answer) {
  document.title = 'answered ' + answer;
});
</script></body></html>)HTML";

class WebPageBridgeEngineTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (!bridgeXvfb()) {
            std::string why;
            bridgeXvfb() = testsupport::Xvfb::start(&why);
            if (!bridgeXvfb())
                GTEST_SKIP() << "no private X server: " << why;
        }
        ::setenv("DISPLAY", bridgeXvfb()->display().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        server_.Get("/bridge", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kBridgePage, "text/html");
        });
        // The attackers' pages know the allowed origin: they write it into what they forge.
        auto withAllowed = [this](std::string page) {
            const std::string marker = "ALLOWED";
            const std::string allowed = "http://127.0.0.1:" + std::to_string(port_);
            for (auto at = page.find(marker); at != std::string::npos;
                 at = page.find(marker, at + allowed.size()))
                page.replace(at, marker.size(), allowed);
            return page;
        };
        server_.Get(
            "/framed", [this, withAllowed](const httplib::Request&, httplib::Response& res) {
                std::string page = kFramedPage;
                page.replace(page.find("PORT"), 4, std::to_string(port_));
                res.set_content(withAllowed(page), "text/html");
            });
        server_.Get("/attacker", [withAllowed](const httplib::Request&, httplib::Response& res) {
            res.set_content(withAllowed(kAttackerPage), "text/html");
        });
        server_.Get("/spam", [withAllowed](const httplib::Request&, httplib::Response& res) {
            res.set_content(withAllowed(kSpamPage), "text/html");
        });
        server_.Get("/leak", [this](const httplib::Request&, httplib::Response& res) {
            ++leaks_;
            res.set_content("", "text/plain");
        });
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        view = std::make_shared<WebView>(Rect { 0, 0, 320, 480 });
        window->addSubview(view);
        ASSERT_EQ(view->engineProblem(), "");
        ASSERT_TRUE(testing::startPageProcess(*view));
    }
    void TearDown() override
    {
        bridge.reset();
        if (view)
            view->removeFromSuperview();
        view.reset();
        foundation::RunLoop::main().drain();
        server_.stop();
        if (thread_.joinable())
            thread_.join();
        UiTest::TearDown();
    }
    bool waitFor(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, kBridgeEngineSeconds);
    }
    [[nodiscard]] std::string url(const std::string& host, const std::string& path) const
    {
        return "http://" + host + ":" + std::to_string(port_) + path;
    }

    std::shared_ptr<WebView> view;
    std::shared_ptr<ForwardRecorder> forward = std::make_shared<ForwardRecorder>();
    std::shared_ptr<WebPageBridge> bridge;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<int> leaks_ { 0 };
};

TEST_F(WebPageBridgeEngineTest, PageAndAppCallEachOtherThroughThePageObject)
{
    std::vector<foundation::Value> hellos;
    bridge = WebPageBridge::create(view, forward, {});
    bridge->setAllowedOrigin(WebPageBridge::originOf(url("127.0.0.1", "/")));
    bridge->registerHandler("hello", [&](const foundation::Value& data, auto respond) {
        hellos.push_back(data);
        respond(foundation::Value("hi"));
    });
    view->loadRequest({ url("127.0.0.1", "/bridge") });
    ASSERT_TRUE(waitFor([&] { return view->title() == "answered hi"; })) << view->title();
    ASSERT_EQ(hellos.size(), 1u);
    EXPECT_EQ(jsonText(hellos[0]), R"({"from":"page"})");

    std::optional<foundation::Value> loud;
    bridge->callHandler("shout", json(R"({"word":"approve"})"),
        [&](const foundation::Value& answer) { loud = answer; });
    ASSERT_TRUE(waitFor([&] { return loud.has_value(); }));
    EXPECT_EQ(jsonText(*loud), R"({"loud":"APPROVE"})");
    // The engine tells the new title just after the script ran.
    EXPECT_TRUE(waitFor([&] { return view->title() == "shouted approve"; })) << view->title();
}

TEST_F(WebPageBridgeEngineTest, PageOfAnotherOriginIsNotHeard)
{
    int hellos = 0;
    bridge = WebPageBridge::create(view, forward, {});
    bridge->setAllowedOrigin(WebPageBridge::originOf(url("127.0.0.1", "/")));
    bridge->registerHandler("hello", [&](const foundation::Value&, auto respond) {
        ++hellos;
        respond(foundation::Value("hi"));
    });
    // The same server under another name is another origin.
    view->loadRequest({ url("localhost", "/bridge") });
    ASSERT_TRUE(waitFor([&] { return forward->finished >= 1; }));
    // A script round trip after the page's own: its message would have arrived by now.
    std::optional<foundation::Result<foundation::Value>> probe;
    view->evaluateJavaScript("document.title", [&](auto r) { probe.emplace(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return probe.has_value(); }));
    ASSERT_TRUE(probe->ok());
    EXPECT_EQ(probe->value().string(), "start");
    EXPECT_EQ(hellos, 0);
}

TEST_F(WebPageBridgeEngineTest, FrameOfAnotherOriginCanNeitherCallNorAnswer)
{
    int approvals = 0;
    std::vector<foundation::Value> defaults;
    bridge = WebPageBridge::create(
        view, forward, [&](const foundation::Value& data, WebPageBridge::Responder respond) {
            defaults.push_back(data);
            respond(foundation::Value("default"));
        });
    bridge->setAllowedOrigin(WebPageBridge::originOf(url("127.0.0.1", "/")));
    bridge->registerHandler("addApproval", [&](const foundation::Value&, auto respond) {
        ++approvals;
        respond(foundation::Value("ok"));
    });
    bool ready = false;
    bridge->registerHandler("ready", [&](const foundation::Value&, auto) { ready = true; });
    std::optional<foundation::Value> slow;
    struct AtProbe {
        int approvals;
        std::size_t defaults;
        bool slowAnswered;
    };
    std::optional<AtProbe> atProbe;
    bridge->registerHandler("probe", [&](const foundation::Value&, auto) {
        atProbe = AtProbe { approvals, defaults.size(), slow.has_value() };
    });

    view->loadRequest({ url("127.0.0.1", "/framed") });
    ASSERT_TRUE(waitFor([&] { return ready; }));
    bridge->callHandler(
        "slow", foundation::Value(), [&](const foundation::Value& answer) { slow = answer; });
    // The frame forges before it tells the page, and the page's "probe" comes after it.
    ASSERT_TRUE(waitFor([&] { return atProbe.has_value(); }));
    EXPECT_EQ(atProbe->approvals, 0);
    EXPECT_EQ(atProbe->defaults, 0u);
    EXPECT_FALSE(atProbe->slowAnswered) << jsonText(*slow);

    // The page itself still answers the app's call, and the frame cannot even see the handler.
    std::optional<foundation::Value> finished;
    bridge->callHandler(
        "finish", foundation::Value(), [&](const foundation::Value& answer) { finished = answer; });
    ASSERT_TRUE(waitFor([&] { return finished.has_value() && slow.has_value(); }));
    EXPECT_EQ(jsonText(*slow), R"("genuine")");
    EXPECT_EQ(jsonText(*finished), R"("finished")");
    std::optional<foundation::Result<foundation::Value>> seen;
    view->evaluateJavaScript("typeof (window.webkit && window.webkit.messageHandlers.orbaltBridge)",
        [&](auto r) { seen.emplace(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return seen.has_value(); }));
    ASSERT_TRUE(seen->ok());
    EXPECT_EQ(seen->value().string(), "undefined") << "the page's own scripts do not see it";
    EXPECT_EQ(approvals, 0);
    EXPECT_TRUE(defaults.empty());
}

// Going back from a page of another origin, the view shows the allowed address a while before
// the allowed document replaces the foreign one, which forges all along: nothing it sends is
// taken, and nothing the app sends in that while reaches it.
TEST_F(WebPageBridgeEngineTest, ForeignDocumentIsNotHeardNorToldWhileGoingBack)
{
    const std::string allowed = WebPageBridge::originOf(url("127.0.0.1", "/"));
    int approvals = 0;
    int hellos = 0;
    bridge = WebPageBridge::create(view, forward, {});
    bridge->setAllowedOrigin(allowed);
    bridge->registerHandler("addApproval", [&](const foundation::Value&, auto respond) {
        ++approvals;
        respond(foundation::Value("ok"));
    });
    bridge->registerHandler("hello", [&](const foundation::Value&, auto respond) {
        ++hellos;
        respond(foundation::Value("hi"));
    });
    view->loadRequest({ url("127.0.0.1", "/bridge") });
    ASSERT_TRUE(waitFor([&] { return view->title() == "answered hi"; })) << view->title();
    const int finishedFirst = forward->finished;
    view->loadRequest({ url("localhost", "/spam") });
    ASSERT_TRUE(waitFor([&] {
        return forward->finished > finishedFirst && view->title() == "spam";
    })) << view->title();
    const int finishedBefore = forward->finished;
    // The foreign page forges hundreds of times a second, and a hundred times more as it is
    // left: none of it may even reach the app, whose main thread would otherwise be kept busy
    // refusing it while the engine tries to go back.
    std::atomic<int> refused { 0 };
    foundation::setLogSink([&](foundation::LogLevel, std::string_view, std::string_view line) {
        if (line.find("a message from a page of another origin was dropped") != line.npos)
            ++refused;
    });
    struct ConsoleLogAgain {
        ~ConsoleLogAgain() { foundation::setLogSink(nullptr); }
    };
    std::optional<ConsoleLogAgain> quiet;
    quiet.emplace();

    view->goBack();
    int sent = 0;
    // Only a page that never comes back meets the limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (forward->finished == finishedBefore && std::chrono::steady_clock::now() < deadline) {
        if (WebPageBridge::originOf(view->url()) == allowed && sent < 200) {
            bridge->callHandler(
                "sendApproval", json(R"({"approveid":"13800000002","approvename":"李娜"})"));
            ++sent;
        }
        foundation::RunLoop::main().runOnce(0.001);
    }
    quiet.reset();
    ASSERT_GT(forward->finished, finishedBefore) << "the allowed page did not come back";
    EXPECT_EQ(WebPageBridge::originOf(view->url()), allowed);
    EXPECT_GT(sent, 0);
    EXPECT_EQ(refused.load(), 0);

    // The allowed page speaks again: its message comes after anything the foreign one sent.
    const int hellosBefore = hellos;
    std::optional<foundation::Result<foundation::Value>> asked;
    view->evaluateJavaScript("OrbaltBridge.callHandler('hello', { from: 'again' }, "
                             "function (answer) { document.title = 'again ' + answer; }); 0",
        [&](auto r) { asked.emplace(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return view->title() == "again hi"; })) << view->title();
    EXPECT_EQ(hellos, hellosBefore + 1);
    EXPECT_EQ(approvals, 0);
    EXPECT_EQ(leaks_.load(), 0);
}

// Had about:blank been let through, the page and its timer would be gone and the second
// navigation would never be asked for.
TEST_F(WebPageBridgeEngineTest, BlankPageIsRefused)
{
    bridge = WebPageBridge::create(view, forward, {});
    view->loadRequest({ url("127.0.0.1", "/bridge") });
    ASSERT_TRUE(waitFor([&] { return forward->finished >= 1; }));
    forward->allow = false;
    forward->asked.clear();
    std::optional<foundation::Result<foundation::Value>> probe;
    view->evaluateJavaScript("location.href = 'about:blank';"
                             "setTimeout(function () { location.href = '/bridge?after'; }, 50); 0",
        [&](auto r) { probe.emplace(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return !forward->asked.empty(); }));
    EXPECT_EQ(forward->asked, std::vector<std::string> { url("127.0.0.1", "/bridge?after") });
    EXPECT_EQ(view->url(), url("127.0.0.1", "/bridge"));
}

}  // namespace
}  // namespace ui
