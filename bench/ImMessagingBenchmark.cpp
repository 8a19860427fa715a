// Text messages end to end through the IM stand-in on loopback: our client (the hub with its
// facades: waiting records settled by arrive receipts, and the receive path with its
// acknowledgement, sender checks, duplicate filter and parser) against two bare xmpp::Stream
// clients exchanging the same stanzas through the same stand-in in the same run. Half of the
// messages go each way, at most kWindow unanswered at a time. Both cases report what their
// clients sent per message (a short counted exchange first) and the CPU time of the clients'
// threads apart from the stand-in's. Also the receive path's own cost per message, without
// the stack (stanzas already parsed, no socket).
#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "bench/BenchImStandIn.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/xmpp/Jid.h"
#include "platform/xmpp/Stream.h"
#include "testservers/im/ImServer.h"

#include <benchmark/benchmark.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kKey = "appk";
constexpr const char* kPassword = "907531";
constexpr int kWindow = 100;
constexpr int kCensusHalf = 100;

long residentKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

bool pump(const std::function<bool()>& done, double seconds = 60)
{
    return foundation::RunLoop::main().runUntil(done, seconds);
}

using bench::kStandInThread;

imserver::ImServer& standIn()
{
    return *bench::imStandIn();
}

// CPU time on the clients' threads and the stand-in's, in nanoseconds, from the scheduler's
// per-thread account.
struct CpuTime {
    double client = 0;
    double standIn = 0;
};

CpuTime cpuTime()
{
    CpuTime t;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::ifstream schedstat(task.path() / "schedstat");
        std::string name;
        double ns = 0;
        if (!std::getline(comm, name) || !(schedstat >> ns))
            continue;
        (name == kStandInThread ? t.standIn : t.client) += ns;
    }
    return t;
}

std::string newUser(const char* prefix)
{
    static int counter = 0;
    std::string user = std::string(prefix) + std::to_string(++counter);
    (void)standIn().addUser({ user + "#" + kKey, kPassword, user, "", "" });
    return user;
}

// A bare stream: counts the arrive receipts and the messages it gets. It puts on the wire what
// our client does for a text: the same message form (a 36-character id, a thread, the receipt
// request, the body) and the server's acknowledgement of every message and arrive receipt it
// gets. Events on the main queue.
struct BareClient : xmpp::StreamDelegate {
    std::string user;
    std::shared_ptr<xmpp::Stream> stream;
    bool authenticated = false;
    int receipts = 0;
    int messages = 0;

    void streamDidConnect(xmpp::Stream& s) override { (void)s.authenticate(kPassword); }
    void streamDidAuthenticate(xmpp::Stream& s) override
    {
        s.send(xmpp::XmlElement { "presence" });
        authenticated = true;
    }
    void streamDidReceiveMessage(xmpp::Stream&, const xmpp::XmlElement& m) override
    {
        const xmpp::XmlElement* r = m.child("received", "urn:xmpp:receipts");
        acknowledge(r ? r->attribute("id") : m.attribute("id"));
        if (r && r->attribute("type") == "arrive")
            ++receipts;
        else if (m.child("body"))
            ++messages;
    }
    void acknowledge(const std::string& id)
    {
        xmpp::XmlElement ack { "message" };
        ack.setAttribute("id", stream->generateId());
        ack.setAttribute("to", "orbalt.test");
        ack.addChild(xmpp::XmlElement { "received", "urn:ravo:xmpp:receipts" })
            .setAttribute("id", id);
        stream->send(std::move(ack));
    }
    void sendTo(const std::string& to, int i)
    {
        xmpp::XmlElement m { "message" };
        m.setAttribute("type", "chat");
        m.setAttribute("to", to + "#" + kKey + "@orbalt.test/Smack");
        m.setAttribute("id", RandomId());
        m.addChild(xmpp::XmlElement { "thread" }).setText(RandomId());
        xmpp::XmlElement& request = m.addChild(xmpp::XmlElement { "request", "urn:xmpp:receipts" });
        request.setAttribute("type", "arrive|read");
        m.addChild(xmpp::XmlElement { "body" }).setText("第 " + std::to_string(i) + " 条");
        stream->send(std::move(m));
    }
};

std::shared_ptr<BareClient> bareClient(const char* prefix)
{
    auto c = std::make_shared<BareClient>();
    c->user = newUser(prefix);
    c->stream = xmpp::Stream::create();
    c->stream->setHostName("127.0.0.1");
    c->stream->setHostPort(standIn().xmppPort());
    c->stream->setAllowPlaintext(true);
    c->stream->setMyJid(*xmpp::Jid::parse(c->user + "#" + kKey + "@orbalt.test/Smack"));
    c->stream->addDelegate(c, foundation::DispatchQueue::main());
    if (!c->stream->connect(10).ok() || !pump([&] { return c->authenticated; }, 20))
        return nullptr;
    return c;
}

void close(const std::shared_ptr<BareClient>& c)
{
    if (!c)
        return;
    c->stream->disconnect();
    (void)pump([&] { return c->stream->isDisconnected(); }, 5);
}

// Our client signed in as a new user; nothing when the login fails.
std::optional<std::string> signIn()
{
    std::string user = newUser("app");
    if (!bench::signInToStandIn(standIn(), user, kKey, kPassword))
        return std::nullopt;
    return user;
}

void signOut()
{
    NRIMCommon::defaultManager()->goOffLine();
    auto hub = XMPPManager::defaultManager();
    (void)pump([&] { return !hub->isLogined(); }, 5);
    NRIMChatManager::releaseDefaultManager();
    NRIMCommon::releaseDefaultManager();
    XMPPManager::releaseDefaultManager();
    NRIMPersonal::releaseShareInstance();
}

// What the clients put on the wire during a short exchange before the timed one, per message
// exchanged, by kind, from the stand-in's log (cleared before that exchange): the two cases
// must show the same figures for the comparison to hold.
void countSent(benchmark::State& state, const std::set<std::string>& users, int messages)
{
    std::map<std::string, double> stanzas;
    double bytes = 0;
    for (const auto& r : standIn().received()) {
        if (r.channel != "xmpp" || !users.count(r.user))
            continue;
        std::string kind = "sent_other";
        if (r.text.starts_with("<message") && r.text.find("<body") != std::string::npos)
            kind = "sent_messages";
        else if (r.text.starts_with("<message")
            && r.text.find("urn:ravo:xmpp:receipts") != std::string::npos)
            kind = "sent_acks";
        stanzas[kind] += 1;
        bytes += static_cast<double>(r.text.size());
    }
    for (const char* kind : { "sent_messages", "sent_acks", "sent_other" })
        state.counters[kind] = stanzas[kind] / messages;
    state.counters["sent_bytes"] = bytes / messages;
}

// Clears the stand-in's log once the sign-in presences of `users` are in it, so that the
// counted exchange holds the exchange's stanzas alone.
void clearLogAfterPresences(const std::set<std::string>& users)
{
    for (const auto& user : users)
        (void)standIn().waitForReceived(
            [&](const imserver::Received& r) {
                return r.user == user && r.text.starts_with("<presence");
            },
            std::chrono::seconds(5));
    standIn().clearReceived();
}

void report(benchmark::State& state, int sent, long before, long after, double seconds,
    const CpuTime& cpuBefore)
{
    const CpuTime cpuAfter = cpuTime();
    state.counters["client_cpu_ms"] = (cpuAfter.client - cpuBefore.client) / 1e6;
    state.counters["standin_cpu_ms"] = (cpuAfter.standIn - cpuBefore.standIn) / 1e6;
    state.counters["client_cpu_us_per_message"]
        = sent ? (cpuAfter.client - cpuBefore.client) / 1e3 / sent : 0;
    state.SetItemsProcessed(sent);
    state.counters["us_per_message"] = sent ? seconds * 1e6 / sent : 0;
    state.counters["rss_before_kb"] = static_cast<double>(before);
    state.counters["rss_after_kb"] = static_cast<double>(after);
}

// Counts what a census exchange sent, then times `exchange(total / 2)` each iteration and
// reports it.
template <class Exchange>
void measureExchange(
    benchmark::State& state, const std::set<std::string>& users, int total, Exchange& exchange)
{
    clearLogAfterPresences(users);
    exchange(kCensusHalf);
    // The last acknowledgements are still on their way when the exchange ends.
    (void)pump([] { return false; }, 0.3);
    countSent(state, users, 2 * kCensusHalf);
    const long before = residentKilobytes();
    const CpuTime cpuBefore = cpuTime();
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        exchange(total / 2);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total, before, residentKilobytes(), seconds, cpuBefore);
}

// Our client: half the messages sent through the facade (each settled by its receipt), half
// received from a bare peer through the receive path.
void BM_ImClientMessages(benchmark::State& state)
{
    const int total = static_cast<int>(state.range(0));
    auto user = signIn();
    auto peer = bareClient("peer");
    if (!user || !peer) {
        state.SkipWithError("sign-in failed");
        return;
    }
    auto chat = NRIMChatManager::defaultManager();
    int received = 0;
    chat->receiveMessageBlock([&](std::shared_ptr<MessageModel>) { ++received; });
    int settled = 0, failed = 0;
    auto exchange = [&](int half) {
        received = settled = failed = 0;
        peer->receipts = 0;
        int out = 0, in = 0;
        while (settled + failed < half || received < half) {
            for (; out < half && out - settled - failed < kWindow; ++out) {
                auto m = MessageModel::create();
                m->to = peer->user;
                m->msg = "第 " + std::to_string(out) + " 条";
                chat->sendText(
                    m, [](auto, double) {},
                    [&](bool ok, NRIMError, auto) { ok ? ++settled : ++failed; });
            }
            for (; in < half && in - peer->receipts < kWindow; ++in)
                peer->sendTo(*user, in);
            foundation::RunLoop::main().runUntil([] { return false; }, 0.0005);
        }
    };
    const std::set<std::string> users { *user + "#" + kKey, peer->user + "#" + kKey };
    measureExchange(state, users, total, exchange);
    state.counters["failed"] = failed;
    close(peer);
    signOut();
}

// Two bare streams exchanging the same stanzas: half each way, with receipts.
void BM_BareStreamMessages(benchmark::State& state)
{
    const int total = static_cast<int>(state.range(0));
    auto a = bareClient("barea");
    auto b = bareClient("bareb");
    if (!a || !b) {
        state.SkipWithError("sign-in failed");
        return;
    }
    auto exchange = [&](int half) {
        a->receipts = b->receipts = a->messages = b->messages = 0;
        int ab = 0, ba = 0;
        while (
            a->receipts < half || b->receipts < half || a->messages < half || b->messages < half) {
            for (; ab < half && ab - a->receipts < kWindow; ++ab)
                a->sendTo(b->user, ab);
            for (; ba < half && ba - b->receipts < kWindow; ++ba)
                b->sendTo(a->user, ba);
            foundation::RunLoop::main().runUntil([] { return false; }, 0.0005);
        }
    };
    const std::set<std::string> users { a->user + "#" + kKey, b->user + "#" + kKey };
    measureExchange(state, users, total, exchange);
    close(a);
    close(b);
}

// The receive path alone: acknowledgement excluded (it is the stack's send), stanzas parsed
// already. Each message is new, so the duplicate filter grows as it would.
void BM_ReceivePathPerMessage(benchmark::State& state)
{
    NRIMPersonal::shareInstance()->appkey = std::string("#") + kKey;
    NRIMPersonal::shareInstance()->userName = "me";
    ImAddress::setDomain("orbalt.test");
    auto hub = XMPPManager::defaultManager();
    int received = 0;
    NRIMChatManager::defaultManager()->receiveMessageBlock(
        [&](std::shared_ptr<MessageModel>) { ++received; });
    std::vector<xmpp::XmlElement> stanzas;
    for (int i = 0; i < 10000; ++i) {
        auto m = xmpp::XmlElement::parse("<message type='chat' id='m" + std::to_string(i)
            + "' from='peer#appk@orbalt.test/Smack' to='me#appk@orbalt.test/Smack' guid='"
            + std::to_string(1000000 + i)
            + "' sendtimestamp='1767225600000' fromFullJID='peer#appk@orbalt.test/Smack'>"
              "<body>第 "
            + std::to_string(i) + " 条</body></message>");
        stanzas.push_back(*m);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == stanzas.size()) {
            state.PauseTiming();
            // A fresh user: the filter starts empty again, as after a login.
            NRIMPersonal::shareInstance()->userName += "x";
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(hub->handleReceivedMessage(stanzas[next++], false));
    }
    state.SetItemsProcessed(state.iterations());
    NRIMChatManager::releaseDefaultManager();
    XMPPManager::releaseDefaultManager();
    NRIMPersonal::releaseShareInstance();
    ImAddress::setDomain({});
}

}  // namespace

BENCHMARK(BM_ImClientMessages)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareStreamMessages)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceivePathPerMessage)->Unit(benchmark::kNanosecond);
BENCHMARK_MAIN();
