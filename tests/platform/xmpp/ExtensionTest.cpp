// The extension base against a raw peer: once detached, attached elsewhere or dropped, an
// extension gets no further event (not even one already queued for it) and sends nothing;
// attaching twice registers once; a stream that died leaves it detached; a delegate that died
// is skipped.
#include "platform/xmpp/Extension.h"

#include "tests/platform/xmpp/RawPeer.h"
#include "tests/platform/xmpp/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace xmpptest {
namespace {

using xmpp::XmlElement;

// Tests the extension base through a probe that counts its callbacks in a shared log. Stream
// events arrive on the probe's own queue, while a Recorder registered after it gets the same
// events on the main queue and so tells the test when the probe's copy has been queued. Tests that
// check for silence first wait for the observer, then flush the probe's queue with an empty sync,
// and only then read the counts. The parameterised test ends the attachment while events are held
// in the queue; the fixture tests cover repeated attachment, event masks, a dead stream and dead
// delegates.
class Probe;

class ProbeDelegate {
public:
    virtual ~ProbeDelegate() = default;
    virtual void probeDidReceiveMessage(Probe&, const XmlElement&) { }
};

// What a probe saw; outlives the probe so a test can look after dropping it.
struct ProbeLog {
    // The counters are atomic because the probe's callbacks run on its queue while the test reads
    // them from its own thread.
    std::atomic<int> iqs { 0 };
    std::atomic<int> messages { 0 };
    std::atomic<int> sends { 0 };
    std::atomic<int> attaches { 0 };
    std::atomic<int> detaches { 0 };
};

// An extension that claims every IQ, counts what it receives and reports messages.
class Probe : public xmpp::ExtensionWithDelegates<ProbeDelegate> {
public:
    [[nodiscard]] static std::shared_ptr<Probe> create(
        std::shared_ptr<ProbeLog> log, unsigned events = xmpp::StreamEvents::kAll)
    {
        // The constructor is private, so std::make_shared could not reach it. The probe must be
        // owned by a shared_ptr because streamDidReceiveMessage asks for a shared pointer to
        // itself.
        return std::shared_ptr<Probe>(new Probe(std::move(log), events));
    }

    // Sends a presence through the attached stream; false when there is none.
    bool sendPresence()
    {
        // The local shared_ptr keeps the stream alive for the whole send; it is null after a
        // detach or once the stream has died.
        auto stream = this->stream();
        if (!stream)
            return false;
        XmlElement presence("presence");
        // Tests look for this id in the peer's received text to tell whether the probe sent
        // anything.
        presence.setAttribute("id", "from-probe");
        stream->send(presence);
        return true;
    }

    // Overrides of StreamDelegate:
    bool streamDidReceiveIQ(xmpp::Stream&, const XmlElement&) override
    {
        ++log_->iqs;
        // Returning true claims the request, so the stream does not refuse it. A refusal on the
        // wire therefore shows that no claim came from the probe.
        return true;
    }
    void streamDidReceiveMessage(xmpp::Stream&, const XmlElement& message) override
    {
        ++log_->messages;
        // The block may run later on a delegate's queue, so it holds a strong reference to the
        // probe and its own copy of the message.
        auto self = shared<Probe>();
        delegates().invoke(
            [self, message](ProbeDelegate& d) { d.probeDidReceiveMessage(*self, message); });
    }
    void streamDidSend(xmpp::Stream&, const XmlElement&) override { ++log_->sends; }

private:
    Probe(std::shared_ptr<ProbeLog> log, unsigned events)
        : ExtensionWithDelegates(nullptr, "test.probe")
        , log_(std::move(log))
        , events_(events)
    {
    }

    // Overrides of Extension:
    void willAttach(xmpp::Stream&) override { ++log_->attaches; }
    void didDetach() override { ++log_->detaches; }
    // The mask is fixed at construction; a group left out of it is not delivered to this probe.
    [[nodiscard]] unsigned streamEvents() const override { return events_; }

    std::shared_ptr<ProbeLog> log_;
    unsigned events_;
};

struct MessageCount : ProbeDelegate {
    // The counter is held separately from the delegate, so a test can keep it and read it after
    // the delegate is destroyed.
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    void probeDidReceiveMessage(Probe&, const XmlElement&) override { ++*count; }
};

// The request comes before the message, so a test that has seen the message at the observer knows
// the request was delivered too.
constexpr const char* kRequestAndMessage
    = "<iq type='get' id='q1'><query xmlns='urn:test:probe'/></iq>"
      "<message id='m1'><body>one</body></message>";

bool hasRefusal(const std::string& wire)
{
    // The two marks are searched for separately and need not sit in one element. That is enough
    // while q1 is the sole request sent so far; after roundTrip, the refusal could belong to a
    // settle request.
    return wire.find("id=\"q1\"") != std::string::npos
        && wire.find("service-unavailable") != std::string::npos;
}

// Sends an unclaimed request from `peer` and waits until `observer` has it: what the peer sent
// before it has reached the observer, and the main queue is drained.
bool roundTrip(RawPeer& peer, Recorder& observer)
{
    // The counter lives across calls and tests, so each request has a fresh id (settle-1, settle-2
    // and so on) and the wait cannot be satisfied by an earlier one.
    static int serial = 0;
    const std::string id = "settle-" + std::to_string(++serial);
    peer.send("<iq type='get' id='" + id + "'><query xmlns='urn:test:unknown'/></iq>");
    const bool arrived = waitUntil([&] { return observer.iqWithId(id) != nullptr; });
    // Runs what is already waiting on the main queue, so late delegate calls are counted before
    // the caller checks.
    foundation::RunLoop::main().drain();
    return arrived;
}

enum class Ending { Detach, AttachElsewhere, Drop };

struct EndingCase {
    const char* name;
    Ending ending;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const EndingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExtensionEndingTest : public testing::TestWithParam<EndingCase> {
protected:
    std::shared_ptr<foundation::TestClock> clock_ = std::make_shared<foundation::TestClock>();
};

TEST_P(ExtensionEndingTest, QueuedAndLaterEventsAreDroppedAndNothingIsSent)
{
    const EndingCase& c = GetParam();
    RawPeer peer;
    Client client = makeClient(clock_, "alice", "ext", peer.port());
    // Made without a port and not connected here; it serves as a second stream to attach to.
    Client elsewhere = makeClient(clock_, "alice", "elsewhere");
    auto log = std::make_shared<ProbeLog>();
    auto probe = Probe::create(log);
    // Taken before the probe can be dropped, because the queue is still needed for the flush near
    // the end, when probe may be null.
    const auto probeQueue = probe->queue();
    probe->attach(client.stream);
    // Registered after the probe: when it has an event, the probe's copy is queued already.
    auto observer = std::make_shared<Recorder>();
    client.stream->addDelegate(observer, foundation::DispatchQueue::main());
    ASSERT_TRUE(connectToPeer(client));

    {
        // Holds the probe's queue so that both stanzas are still waiting there when the attachment
        // ends.
        QueueGate gate(probeQueue);
        peer.send(kRequestAndMessage);
        ASSERT_TRUE(waitUntil([&] { return !observer->messages.empty(); }));
        // The request was sent first, so it must be here by now. This proves there was a queued
        // request for the ending to discard.
        ASSERT_EQ(observer->iqs.size(), 1u);
        switch (c.ending) {
        case Ending::Detach:
            probe->detach();
            break;
        case Ending::AttachElsewhere:
            probe->attach(elsewhere.stream);
            break;
        case Ending::Drop:
            // This leaves probe null, which is why the later blocks test it before use.
            probe.reset();
            break;
        }
    }
    // The request nobody claims any more is refused by the stream itself.
    ASSERT_TRUE(waitUntil([&] { return hasRefusal(peer.received()); }));

    // Later events do not reach it either.
    peer.send("<message id='m2'><body>two</body></message>");
    ASSERT_TRUE(waitUntil([&] { return observer->messages.size() >= 2; }));
    ASSERT_TRUE(roundTrip(peer, *observer));
    // Flushes the probe's queue, so a count of zero means the events were dropped and not merely
    // still waiting.
    probeQueue->sync([] {});
    EXPECT_EQ(observer->messages.size(), 2u);
    EXPECT_EQ(log->iqs.load(), 0);
    EXPECT_EQ(log->messages.load(), 0);
    // Detaching and moving to another stream each run didDetach once; dropping the probe does not
    // run it.
    EXPECT_EQ(log->detaches.load(), c.ending == Ending::Drop ? 0 : 1);

    // Nothing of the probe's reaches the old stream's peer.
    if (probe && c.ending == Ending::Detach) {
        EXPECT_FALSE(probe->sendPresence());
        EXPECT_FALSE(probe->isAttached());
    }
    if (probe && c.ending == Ending::AttachElsewhere) {
        EXPECT_EQ(probe->stream(), elsewhere.stream);
        // The send is accepted by the new stream, so the search below also checks that it did not
        // go out to the old peer.
        EXPECT_TRUE(probe->sendPresence());
    }
    XmlElement marker("presence");
    marker.setAttribute("id", "marker");
    client.stream->send(marker);
    // The marker is sent on the old stream after any presence the probe could have sent there, so
    // its arrival makes the absence of from-probe conclusive.
    ASSERT_TRUE(waitUntil([&] { return peer.received().find("marker") != std::string::npos; }));
    EXPECT_EQ(peer.received().find("from-probe"), std::string::npos);
}

// The case names become the test name suffixes, so they must stay unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(, ExtensionEndingTest,
    testing::Values(EndingCase { "Detach", Ending::Detach },
        EndingCase { "AttachElsewhere", Ending::AttachElsewhere },
        EndingCase { "Drop", Ending::Drop }),
    [](const auto& info) { return std::string(info.param.name); });

class ExtensionTest : public testing::Test {
protected:
    std::shared_ptr<foundation::TestClock> clock_ = std::make_shared<foundation::TestClock>();
};

TEST_F(ExtensionTest, AttachingTwiceToTheSameStreamRegistersOnce)
{
    RawPeer peer;
    Client client = makeClient(clock_, "alice", "twice", peer.port());
    auto log = std::make_shared<ProbeLog>();
    auto probe = Probe::create(log);
    probe->attach(client.stream);
    // The repeated call must be a no-op: a second registration would make the counts below 2, and
    // a detach followed by a fresh attach would show in attaches and detaches.
    probe->attach(client.stream);
    auto observer = std::make_shared<Recorder>();
    client.stream->addDelegate(observer, foundation::DispatchQueue::main());
    ASSERT_TRUE(connectToPeer(client));

    peer.send(kRequestAndMessage);
    ASSERT_TRUE(waitUntil([&] { return !observer->messages.empty(); }));
    probe->queue()->sync([] {});
    EXPECT_EQ(log->messages.load(), 1);
    EXPECT_EQ(log->iqs.load(), 1);
    EXPECT_EQ(log->attaches.load(), 1);
    EXPECT_EQ(log->detaches.load(), 0);
    EXPECT_EQ(probe->stream(), client.stream);

    probe->detach();
    probe->detach();
    EXPECT_EQ(log->detaches.load(), 1) << "a second detach is harmless";
}

// An extension that declines messages and send reports is never woken for them, while one
// that takes everything on the same stream gets them; both get the rest.
TEST_F(ExtensionTest, DeclinedEventGroupsNeverReachTheExtension)
{
    using namespace xmpp::StreamEvents;
    RawPeer peer;
    Client client = makeClient(clock_, "alice", "events", peer.port());
    auto allLog = std::make_shared<ProbeLog>();
    auto fewLog = std::make_shared<ProbeLog>();
    auto all = Probe::create(allLog);
    // Clears two groups from the full mask, so requests still arrive although messages and send
    // reports do not.
    auto few = Probe::create(fewLog, kAll & ~(kMessages | kSends));
    all->attach(client.stream);
    few->attach(client.stream);
    auto observer = std::make_shared<Recorder>();
    client.stream->addDelegate(observer, foundation::DispatchQueue::main());
    ASSERT_TRUE(connectToPeer(client));

    peer.send(kRequestAndMessage);
    ASSERT_TRUE(waitUntil([&] { return !observer->messages.empty(); }));
    ASSERT_TRUE(all->sendPresence());
    // The observer was added after both probes, so when it has a send report theirs would be
    // queued already, and the two syncs below flush them.
    ASSERT_TRUE(waitUntil([&] { return !observer->sent.empty(); }));
    all->queue()->sync([] {});
    few->queue()->sync([] {});
    EXPECT_EQ(allLog->messages.load(), 1);
    EXPECT_EQ(allLog->sends.load(), 1);
    EXPECT_EQ(allLog->iqs.load(), 1);
    EXPECT_EQ(fewLog->messages.load(), 0);
    EXPECT_EQ(fewLog->sends.load(), 0);
    // The other probe claims the same request, yet this one is still given it.
    EXPECT_EQ(fewLog->iqs.load(), 1) << "the rest still arrives";
}

TEST_F(ExtensionTest, StreamThatDiedLeavesItDetachedAndItCanAttachAgain)
{
    auto log = std::make_shared<ProbeLog>();
    auto probe = Probe::create(log);
    std::weak_ptr<xmpp::Stream> gone;
    {
        Client first = makeClient(clock_, "alice", "first");
        probe->attach(first.stream);
        gone = first.stream;
    }
    // This would never come true if the probe held a strong reference to the stream. Destruction
    // may finish a little after the client goes out of scope, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return gone.expired(); }));
    EXPECT_FALSE(probe->isAttached());
    EXPECT_EQ(probe->stream(), nullptr);
    EXPECT_FALSE(probe->sendPresence());

    RawPeer peer;
    Client second = makeClient(clock_, "alice", "second", peer.port());
    // No detach was called by hand, so attaching has to settle the dead attachment as well: two
    // attaches and one detach in the log.
    probe->attach(second.stream);
    EXPECT_EQ(log->attaches.load(), 2);
    EXPECT_EQ(log->detaches.load(), 1) << "the dead attachment ends first";
    auto observer = std::make_shared<Recorder>();
    second.stream->addDelegate(observer, foundation::DispatchQueue::main());
    ASSERT_TRUE(connectToPeer(second));
    peer.send(kRequestAndMessage);
    ASSERT_TRUE(waitUntil([&] { return !observer->messages.empty(); }));
    probe->queue()->sync([] {});
    EXPECT_EQ(log->messages.load(), 1);
    ASSERT_TRUE(probe->sendPresence());
    ASSERT_TRUE(waitUntil([&] { return peer.received().find("from-probe") != std::string::npos; }));
}

TEST_F(ExtensionTest, DelegateThatDiedIsSkipped)
{
    RawPeer peer;
    Client client = makeClient(clock_, "alice", "delegates", peer.port());
    auto probe = Probe::create(std::make_shared<ProbeLog>());
    probe->attach(client.stream);
    auto dead = std::make_shared<MessageCount>();
    // Keeps the counter before the delegate goes, so a call made to it by mistake could still be
    // seen.
    auto deadCount = dead->count;
    auto alive = std::make_shared<MessageCount>();
    probe->addDelegate(dead, foundation::DispatchQueue::main());
    probe->addDelegate(alive, foundation::DispatchQueue::main());
    // Destroyed while still registered and before any message arrives; the live delegate after it
    // must still get both.
    dead.reset();
    auto observer = std::make_shared<Recorder>();
    client.stream->addDelegate(observer, foundation::DispatchQueue::main());
    ASSERT_TRUE(connectToPeer(client));

    peer.send("<message id='m1'/><message id='m2'/>");
    ASSERT_TRUE(waitUntil([&] { return alive->count->load() >= 2; }));
    // Settles in the order the events travel: peer to stream, then the probe's queue, then the
    // delegates' main queue. A surplus call would be counted by the time the checks run.
    ASSERT_TRUE(roundTrip(peer, *observer));
    probe->queue()->sync([] {});
    clock_->runUntilIdle();
    EXPECT_EQ(alive->count->load(), 2);
    EXPECT_EQ(deadCount->load(), 0);

    probe->removeDelegate(alive.get());
    peer.send("<message id='m3'/>");
    // The observer still sees the third message, so the unchanged count below comes from the
    // removal and not from a lost message.
    ASSERT_TRUE(waitUntil([&] { return observer->messages.size() >= 3; }));
    ASSERT_TRUE(roundTrip(peer, *observer));
    probe->queue()->sync([] {});
    clock_->runUntilIdle();
    EXPECT_EQ(observer->messages.size(), 3u);
    EXPECT_EQ(alive->count->load(), 2) << "a removed delegate hears nothing more";
}

}  // namespace
}  // namespace xmpptest
