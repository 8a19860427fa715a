// Speed of the XMPP stack. Parse+dispatch: 10,000 chat messages (about 300 bytes each, Chinese
// text, a receipt request) in one stream, fed in 16 KB chunks, each stanza built as an element
// tree and handed to a delegate; raw expat on the same bytes, counting stanzas and building
// nothing, is the yardstick. Round trip: 10,000 messages one after another from one client of
// ours to another through a local Prosody, each answered by a delivery receipt; reports the
// round-trip time and the resident memory before and after.
#include "platform/xmpp/DeliveryReceipts.h"
#include "platform/xmpp/Stream.h"
#include "platform/xmpp/internal/XmlStreamParser.h"
#include "tests/platform/xmpp/ProsodyServer.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Times the XMPP parser and raw expat over one shared in-memory stream, then message round trips
// between two logged-in clients. Both parser runs take the same static text in equal chunks, so
// their byte rates compare directly. In the round trip the benchmark thread sends one message and
// blocks, while delegate callbacks on each client's serial queue raise mutex-guarded counters that
// wake it. The server must be up before the logins, and both logins must succeed before the first
// send.
constexpr int kMessages = 10'000;

const std::string& streamText()
{
    // Built on the first call and kept. The benchmarks call this ahead of their timing loops, so
    // building is not measured. The root element is never closed.
    static const std::string text = [] {
        std::string out = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                          "xmlns:stream='http://etherx.jabber.org/streams' from='orbalt.test' "
                          "id='b1' version='1.0'>";
        char buffer[512];
        for (int i = 0; i < kMessages; ++i) {
            // For i = 100 this gives sender u3, id m-00000100 and thread t9. The &amp; makes the
            // parser resolve an entity in each body.
            std::snprintf(buffer, sizeof buffer,
                "<message from='u%d#key@orbalt.test/Smack' to='me#key@orbalt.test/Smack'"
                " type='chat' id='m-%08d'><body>你好，这是第 %d 条消息 &amp; more</body>"
                "<request xmlns='urn:xmpp:receipts'/><thread>t%d</thread></message>",
                i % 97, i, i, i % 13);
            out += buffer;
        }
        return out;
    }();
    return text;
}

// What the stream does with a stanza: look at its name and hand it to a delegate.
struct Sink {
    virtual ~Sink() = default;
    virtual void message(const xmpp::XmlElement& m) = 0;
};
struct CountingSink final : Sink {
    std::size_t count = 0;
    std::size_t bodyBytes = 0;
    void message(const xmpp::XmlElement& m) override
    {
        ++count;
        if (const xmpp::XmlElement* body = m.child("body"))
            bodyBytes += body->text().size();
    }
};

void BM_ParseAndDispatch(benchmark::State& state)
{
    const std::string& text = streamText();
    CountingSink sink;
    Sink* delegate = &sink;
    for (auto _ : state) {
        // Made anew per pass: the text starts with its own XML declaration and root, which one
        // parser cannot take twice, and the handler is moved into the parser.
        xmpp::internal::XmlStreamParser::Handler handler;
        handler.elementParsed = [delegate](xmpp::XmlElement&& e) {
            if (e.name() == "message")
                delegate->message(e);
        };
        xmpp::internal::XmlStreamParser parser(std::move(handler));
        // Chunk edges ignore stanza edges, so the parser has to carry half-read stanzas from one
        // feed to the next. substr shortens the last chunk by itself.
        for (std::size_t at = 0; at < text.size(); at += 16384)
            parser.feed(std::string_view(text).substr(at, 16384));
    }
    benchmark::DoNotOptimize(sink.bodyBytes);
    // The sink outlives the passes, so its count already covers them all; bytes must be multiplied
    // by the iterations.
    state.SetItemsProcessed(static_cast<std::int64_t>(sink.count));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndDispatch)->Unit(benchmark::kMillisecond);

struct ExpatCount {
    int depth = 0;
    std::size_t stanzas = 0;
};

void BM_RawExpat(benchmark::State& state)
{
    const std::string& text = streamText();
    std::size_t total = 0;
    for (auto _ : state) {
        ExpatCount count;
        // Namespace mode joins URI and local name with this separator. The byte 0xFF cannot occur
        // in UTF-8, so it cannot clash with a name.
        XML_Parser parser = XML_ParserCreateNS("UTF-8", '\xff');
        XML_SetUserData(parser, &count);
        XML_SetElementHandler(
            parser,
            [](void* data, const XML_Char*, const XML_Char**) {
                ++static_cast<ExpatCount*>(data)->depth;
            },
            [](void* data, const XML_Char*) {
                auto* c = static_cast<ExpatCount*>(data);
                // The root is depth 1 and a message 2. Closing a body drops 3 to 2 and is ignored;
                // closing its message drops 2 to 1 and counts.
                if (--c->depth == 1)
                    ++c->stanzas;
            });
        for (std::size_t at = 0; at < text.size(); at += 16384) {
            const std::size_t n = std::min<std::size_t>(16384, text.size() - at);
            // The final flag stays 0, since expat would report the unclosed root as an error if
            // told the input ended here.
            XML_Parse(parser, text.data() + at, static_cast<int>(n), 0);
        }
        XML_ParserFree(parser);
        total += count.stanzas;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(total));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RawExpat)->Unit(benchmark::kMillisecond);

// Round trip through Prosody ----

long residentKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // Converts pages of 4 KB: 2,500 resident pages give 10,000. If statm cannot be read the result
    // is 0.
    return resident * 4;
}

struct Waiter : xmpp::StreamDelegate, xmpp::DeliveryReceiptsDelegate {
    std::mutex mutex;
    std::condition_variable cv;
    // Written under the mutex and never reset, so a wait names a running total, not a number of
    // new events.
    int connects = 0, authentications = 0, receipts = 0, disconnects = 0;
    std::string password;

    void bump(int& field)
    {
        {
            std::lock_guard lock(mutex);
            ++field;
        }
        // Notified after unlocking, so a woken thread need not wait for the mutex. Waiters recheck
        // their own counter, whichever one changed.
        cv.notify_all();
    }
    bool waitFor(int& field, int value, double seconds = 20)
    {
        std::unique_lock lock(mutex);
        // A disconnect ends the wait early, and the second test then decides: 4 receipts of 5 give
        // false at once instead of after the timeout, while 5 of 5 give true even if the stream
        // has dropped.
        return cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            return field >= value || disconnects > 0;
        }) && field >= value;
    }
    void streamDidConnect(xmpp::Stream& s) override
    {
        (void)s.authenticate(password);
        bump(connects);
    }
    void streamDidAuthenticate(xmpp::Stream&) override { bump(authentications); }
    void streamDidDisconnect(xmpp::Stream&, const std::optional<foundation::Error>&) override
    {
        bump(disconnects);
    }
    void receiptsDidReceiveReceipt(
        xmpp::DeliveryReceipts&, const std::string&, const xmpp::XmlElement&) override
    {
        bump(receipts);
    }
};

struct Peer {
    std::shared_ptr<xmpp::Stream> stream;
    std::shared_ptr<xmpp::DeliveryReceipts> receipts;
    std::shared_ptr<Waiter> waiter;
};

bool logIn(Peer& peer, xmpptest::ProsodyServer& server, const char* user)
{
    auto queue = foundation::DispatchQueue::createSerial(std::string("bench.") + user);
    peer.stream = xmpp::Stream::create();
    peer.waiter = std::make_shared<Waiter>();
    // Set before the waiter is registered, because streamDidConnect reads it on the queue without
    // the lock.
    peer.waiter->password = xmpptest::ProsodyServer::kPassword;
    peer.receipts = xmpp::DeliveryReceipts::create();
    peer.receipts->attach(peer.stream);
    peer.receipts->addDelegate(peer.waiter, queue);
    peer.stream->setHostName("127.0.0.1");
    peer.stream->setHostPort(server.port());
    peer.stream->setTrustedCAFile(server.caFile());
    // The resource must match the address the round trip sends to, which ends in /bench.
    peer.stream->setMyJid(*xmpp::Jid::make(user, xmpptest::ProsodyServer::kDomain, "bench"));
    peer.stream->addDelegate(peer.waiter, queue);
    // connect() only starts the session; authentication is requested from streamDidConnect, so
    // success is judged by the authentications counter.
    return peer.stream->connect(10).ok() && peer.waiter->waitFor(peer.waiter->authentications, 1);
}

void BM_ProsodyRoundTrip(benchmark::State& state)
{
    xmpptest::ProsodyServer server;
    if (!server.setUp()) {
        state.SkipWithError("Prosody did not start");
        return;
    }
    Peer alice, bob;
    if (!logIn(alice, server, "alice") || !logIn(bob, server, "bob")) {
        state.SkipWithError("login failed");
        server.tearDown();
        return;
    }
    // Taken after both logins, so the difference reflects the message traffic and not the session
    // setup.
    const long rssBefore = residentKilobytes();
    int sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            xmpp::XmlElement message("message");
            message.setAttribute("to", "bob@orbalt.test/bench");
            message.setAttribute("type", "chat");
            message.setAttribute("id", alice.stream->generateId());
            message.addChild(xmpp::XmlElement("body")).setText("第 " + std::to_string(i) + " 条");
            xmpp::DeliveryReceipts::addRequest(message);
            alice.stream->send(std::move(message));
            ++sent;
            // Receipts are matched by total, not by id: after the third send this waits for three.
            // Only one message is ever under way, so the time measured is latency, not pipelined
            // throughput.
            if (!alice.waiter->waitFor(alice.waiter->receipts, sent)) {
                state.SkipWithError("a receipt did not come");
                break;
            }
        }
    }
    const long rssAfter = residentKilobytes();
    state.SetItemsProcessed(sent);
    // An inverted rate is elapsed seconds per message: 10,000 messages in 5 s give 0.0005, which
    // the console prints as 500u.
    state.counters["rtt_us"] = benchmark::Counter(
        static_cast<double>(sent), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rss_before_kb"] = static_cast<double>(rssBefore);
    state.counters["rss_after_kb"] = static_cast<double>(rssAfter);
    alice.stream->disconnect();
    bob.stream->disconnect();
    server.tearDown();
}
// Real time is needed because the thread mostly sleeps in waitFor, which CPU time would leave out.
BENCHMARK(BM_ProsodyRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
