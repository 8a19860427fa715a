// A cloud-history page of 20 from the IM stand-in on loopback, shown: the history screen opened
// over a conversation, its page request through the IM library (HTTP POST, JSON, stanza
// parsing), row heights and the table's reload with its visible bubbles laid out. Beside it the
// raw reference in the same run: libcurl posting the same body, simdjson reading the list and
// libxml2 parsing each stanza down to its body text, and the page through the IM library
// alone, which splits the gap between the two; and a pull on a screen already open (request,
// parse, heights, reload), the page the goal speaks of. Goal: within 2x of the reference.
#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/Model/HistoryMessageRequestModel.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/UI/chat/JTHistoryChatVC.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "bench/BenchHome.h"
#include "bench/BenchScreen.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/xmpp/Jid.h"
#include "platform/xmpp/Stream.h"
#include "testservers/im/ImServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <simdjson.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kKey = "580426vk";
constexpr const char* kPassword = "907531";
constexpr const char* kMe = "10001_1001";
constexpr const char* kPeer = "10003_1001";
constexpr int kPage = 20;
// Two pages: the screen's pull below the first page has a whole page to fetch.
constexpr int kSeeded = 2 * kPage;

bool pump(const std::function<bool()>& done, double seconds = 30)
{
    return foundation::RunLoop::main().runUntil(done, seconds);
}

imserver::ImServer& standIn()
{
    static std::unique_ptr<imserver::ImServer> server = [] {
        imserver::Options o;
        o.domain = "orbalt.test";
        auto s = std::make_unique<imserver::ImServer>(o);
        if (!s->start())
            return std::unique_ptr<imserver::ImServer> {};
        for (const char* user : { kMe, kPeer })
            (void)s->addUser({ std::string(user) + "#" + kKey, kPassword, user, "", "" });
        return s;
    }();
    return *server;
}

// The peer sends two pages' worth of texts to the user, which the stand-in keeps as history.
bool seedPage()
{
    struct Peer : xmpp::StreamDelegate {
        bool authenticated = false;
        void streamDidConnect(xmpp::Stream& s) override { (void)s.authenticate(kPassword); }
        void streamDidAuthenticate(xmpp::Stream&) override { authenticated = true; }
    };
    auto peer = std::make_shared<Peer>();
    auto stream = xmpp::Stream::create();
    stream->setHostName("127.0.0.1");
    stream->setHostPort(standIn().xmppPort());
    stream->setAllowPlaintext(true);
    stream->setMyJid(*xmpp::Jid::parse(std::string(kPeer) + "#" + kKey + "@orbalt.test/Smack"));
    stream->addDelegate(peer, foundation::DispatchQueue::main());
    if (!stream->connect(10).ok() || !pump([&] { return peer->authenticated; }))
        return false;
    for (int i = 0; i < kSeeded; ++i) {
        xmpp::XmlElement m { "message" };
        m.setAttribute("id", stream->generateId());
        m.setAttribute("to", std::string(kMe) + "#" + kKey + "@orbalt.test/Smack");
        m.setAttribute("type", "chat");
        m.addChild(xmpp::XmlElement { "body" })
            .setText("第 " + std::to_string(i) + " 条：方案第二版放到云盘了，麻烦看一下预算表");
        stream->send(std::move(m));
    }
    const std::string last = "第 " + std::to_string(kSeeded - 1) + " 条";
    bool stored = standIn().waitForReceived(
        [&](const imserver::Received& r) {
            return r.channel == "xmpp" && r.text.find(last) != std::string::npos;
        },
        std::chrono::seconds(10));
    stream->disconnect();
    (void)pump([&] { return stream->isDisconnected(); }, 5);
    return stored;
}

// The app's IM library signed in as the user, with the screen's user, corp and home.
bool signIn()
{
    (void)bench::signInScratchUser("orbalt-history-bench");

    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    (void)NRIMNetwork::sharedInstance();
    auto& settings = ImServiceSettings::current();
    settings.configServiceUrl = "http://127.0.0.1:" + std::to_string(standIn().httpPort());
    settings.allowPlaintextStream = true;
    auto common = NRIMCommon::defaultManager();
    common->onCreateAppkey(kKey);
    bool done = false, ok = false;
    common->loginWithUserName(
        std::string(kMe), std::string(kPassword),
        [&] {
            done = true;
            ok = true;
        },
        [&](NRIMError) { done = true; });
    return pump([&] { return done; }) && ok;
}

bool ready()
{
    static const bool ok = [] { return seedPage() && signIn(); }();
    return ok;
}

std::shared_ptr<JTSessionInfo> conversation()
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = kPeer;
    s->buddyID = kPeer;
    s->contacterID = "10003";
    return s;
}

// The screen opened and its first page shown, again each iteration.
void BM_HistoryPageShown(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("stand-in or sign-in failed");
        return;
    }
    ui::Application::reset();
    auto window = bench::openWindow();
    auto session = conversation();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto screen = std::make_shared<JTHistoryChatVC>(*session);
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        window->layoutIfNeeded();
        if (!pump([&] { return !screen->pager()->isLoading(); })) {
            state.SkipWithError("no page");
            break;
        }
        window->layoutIfNeeded();
        rows = screen->chatTableView()->visibleCells().size() ? screen->pager()->messages().size()
                                                              : 0;
        benchmark::ClobberMemory();
    }
    window->setRootViewController(nullptr);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_HistoryPageShown)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pull on an open screen: the page before the first one requested, parsed, measured and
// reloaded (the screen's opening and its first page are left out of the time).
void BM_HistoryPagePulled(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("stand-in or sign-in failed");
        return;
    }
    ui::Application::reset();
    auto window = bench::openWindow();
    auto session = conversation();
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_shared<JTHistoryChatVC>(*session);
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        window->layoutIfNeeded();
        const bool opened = pump([&] { return !screen->pager()->isLoading(); });
        window->layoutIfNeeded();
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("no first page");
            break;
        }
        screen->loadHistory();
        if (!pump([&] { return !screen->pager()->isLoading(); })) {
            state.SkipWithError("no page");
            break;
        }
        window->layoutIfNeeded();
        rows = screen->chatTableView()->visibleCells().size() ? screen->pager()->messages().size()
                                                              : 0;
        benchmark::ClobberMemory();
    }
    window->setRootViewController(nullptr);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_HistoryPagePulled)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page through the IM library alone (request, answer, stanza parsing), no screen.
void BM_HistoryPageThroughTheLibrary(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("stand-in or sign-in failed");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        bool done = false;
        auto request = std::make_shared<HistoryMessageRequestModel>(
            std::string(kPeer), std::string(), std::string(), kPage, true);
        request->includebegin = false;
        NRIMChatManager::defaultManager()->requestHistoryMessage(
            request,
            [&](std::vector<std::shared_ptr<MessageModel>> page) {
                rows = page.size();
                done = true;
            },
            [&](NRIMError) { done = true; });
        if (!pump([&] { return done; })) {
            state.SkipWithError("no page");
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_HistoryPageThroughTheLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

// The history service's page request as the library sends it, for the by-hand cases.
std::string historyUrl()
{
    return "http://127.0.0.1:" + std::to_string(standIn().httpPort()) + "/hms/manage/selectchat";
}
std::string historyRequestBody()
{
    return std::string("{\"from\":\"") + kMe + "#" + kKey + "\",\"to\":\"" + kPeer + "#" + kKey
        + "\",\"limit\":20,\"direction\":1,\"includebegin\":0}";
}

// The same POST through the platform's HTTP client alone: the I/O thread and the main-queue
// hop, no parsing. Splits the library's gap into transport and parsing.
void BM_HistoryPostThroughTheClient(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("stand-in or sign-in failed");
        return;
    }
    const std::string url = historyUrl();
    const std::string body = historyRequestBody();
    std::size_t bytes = 0;
    for (auto _ : state) {
        foundation::HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.body = body;
        request.setHeader("Content-Type", "application/json");
        bool done = false;
        (void)foundation::HttpClient::shared().send(
            std::move(request), [&](foundation::HttpResult result) {
                bytes = result.response ? result.response->body.size() : 0;
                done = true;
            });
        if (!pump([&] { return done; }) || bytes == 0) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HistoryPostThroughTheClient)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t collect(char* data, std::size_t size, std::size_t n, void* out)
{
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// The same page by hand: one POST, the list read by simdjson, each stanza parsed by libxml2
// down to its body text.
void BM_RawHistoryPage(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("stand-in or sign-in failed");
        return;
    }
    const std::string url = historyUrl();
    const std::string body = historyRequestBody();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"), curl_slist_free_all);
    simdjson::ondemand::parser json;
    std::size_t bodies = 0;
    for (auto _ : state) {
        std::string answer;
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
        // The handle keeps its connection between pages, as the app's client does.
        if (curl_easy_perform(curl.get()) != CURLE_OK) {
            state.SkipWithError("POST failed");
            break;
        }
        bodies = 0;
        simdjson::padded_string padded(answer);
        auto doc = json.iterate(padded);
        for (auto entry : doc.get_array()) {
            std::string_view text;
            if (entry.get_string().get(text))
                continue;
            std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> xml(
                xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                xmlFreeDoc);
            if (!xml)
                continue;
            for (xmlNode* n = xmlDocGetRootElement(xml.get())->children; n; n = n->next)
                if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST "body")) {
                    std::unique_ptr<xmlChar, decltype(xmlFree)> content(
                        xmlNodeGetContent(n), xmlFree);
                    bodies += content != nullptr;
                }
        }
        benchmark::ClobberMemory();
    }
    state.counters["rows"] = static_cast<double>(bodies);
}
BENCHMARK(BM_RawHistoryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
