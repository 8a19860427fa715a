// Closing a stream: our closing tag first, then the server's, then the connection. Against
// Prosody through a recording relay and through the fault proxy black-holing its answer, and
// against a raw peer that answers, answers late, hangs up or stays silent. The time-out runs
// on the virtual clock; real waits are only for socket I/O.
#include "platform/xmpp/Stream.h"

#include "tests/platform/xmpp/ProsodyServer.h"
#include "tests/platform/xmpp/RawPeer.h"
#include "tests/platform/xmpp/RecordingRelay.h"
#include "tests/platform/xmpp/StreamTestSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace xmpptest {
namespace {

using Event = RecordingRelay::Event;
using OnClose = RawPeer::OnClose;
using xmpp::XmlElement;

// Taken from the stream itself, so the checks just before and just after the time-out follow the
// constant if it changes.
constexpr double kTimeout = xmpp::Stream::kCloseTimeoutSeconds;

// GoogleTest builds a new fixture object for each test, so no timer or clock reading carries over.
// A fatal failure in SetUp keeps the test body from running.
class StreamCloseTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(requireProsody()); }
    std::shared_ptr<foundation::TestClock> clock_ = std::make_shared<foundation::TestClock>();
};

TEST_F(StreamCloseTest, ProsodyAnswersOurClosingTagBeforeWeHangUp)
{
    RecordingRelay relay(ProsodyServer::shared()->port());
    Client erin = makeClient(clock_, "erin", "close", relay.port());
    ASSERT_TRUE(logIn(erin));
    // Events recorded up to here belong to connecting and logging in. The searches below start at
    // this index, so login traffic can't be taken for the closing exchange.
    const std::size_t mark = relay.events().size();

    erin.stream->disconnect();
    // The clock stands still, so only the server's answer can end the wait.
    ASSERT_TRUE(waitUntil([&] { return !erin.recorder->disconnects.empty(); }));
    // The recorder may report the disconnect before the relay has noticed the client's end of the
    // connection, so that event gets a wait of its own.
    auto hungUp = [&] {
        const auto events = relay.events();
        return std::find(events.begin() + mark, events.end(), Event::ClientEnd) != events.end();
    };
    ASSERT_TRUE(waitUntil(hungUp));
    const auto events = relay.events();
    const auto ours = std::find(events.begin() + mark, events.end(), Event::ClientData);
    ASSERT_NE(ours, events.end()) << "our closing tag never left";
    // Searched from our closing tag onwards, so that earlier server data doesn't count as the
    // answer. If none came, this is events.end(), which is not below hangUp, and the comparison
    // fails as it should.
    const auto answer = std::find(ours, events.end(), Event::ServerData);
    const auto hangUp = std::find(events.begin() + mark, events.end(), Event::ClientEnd);
    EXPECT_LT(ours, hangUp);
    EXPECT_LT(answer, hangUp) << "we hung up before Prosody answered";
    // Runs what is still due before counting, so that a second disconnect report would show up in
    // the size.
    ASSERT_TRUE(clock_->runUntilIdle());
    ASSERT_EQ(erin.recorder->disconnects.size(), 1u);
    EXPECT_FALSE(erin.recorder->disconnects[0].has_value());
    EXPECT_TRUE(erin.stream->isDisconnected());
}

TEST_F(StreamCloseTest, ServerWhoseAnswerIsLostCostsExactlyTheTimeOut)
{
    faultproxy::FaultProxy proxy("127.0.0.1", ProsodyServer::shared()->port());
    ASSERT_TRUE(proxy.start());
    Client erin = makeClient(clock_, "erin", "blackhole", proxy.port());
    ASSERT_TRUE(logIn(erin));
    // Set only after the login, which needs the server's answers to get through.
    proxy.setMode(faultproxy::Mode::BlackHole);
    // Baseline for the count below; the logged-in stream may hold timers of its own, so the test
    // looks for exactly one more.
    const std::size_t timers = clock_->pendingCount();

    erin.stream->disconnect();
    ASSERT_TRUE(waitUntil([&] { return clock_->pendingCount() > timers; }));
    // The empty block lets work already on the stream's queue finish first, so that a second
    // time-out set by the same disconnect would be counted.
    erin.stream->queue()->sync([] {});
    EXPECT_EQ(clock_->pendingCount(), timers + 1) << "one close time-out";
    // Stops 0.01 s short of the time-out. The later step of 0.02 s ends 0.01 s past it, so the
    // pair pins the moment from both sides.
    clock_->runFor(kTimeout - 0.01);
    ASSERT_TRUE(clock_->runUntilIdle());
    EXPECT_TRUE(erin.recorder->disconnects.empty()) << "ended before the time-out";
    EXPECT_FALSE(erin.stream->isDisconnected());
    EXPECT_FALSE(erin.stream->isConnected()) << "closing is no longer connected";

    clock_->runFor(0.02);
    ASSERT_TRUE(waitUntil([&] { return !erin.recorder->disconnects.empty(); }));
    ASSERT_TRUE(clock_->runUntilIdle());
    ASSERT_EQ(erin.recorder->disconnects.size(), 1u);
    EXPECT_FALSE(erin.recorder->disconnects[0].has_value());
    EXPECT_TRUE(erin.stream->isDisconnected());
}

// One way for the peer to behave, paired with one way for the caller to close. The name also
// serves as the client's resource and as the test's name suffix, so it must be unique and made of
// letters, digits or underscores.
struct PeerCase {
    const char* name;
    OnClose onClose;
    bool withError;  // disconnectWithError() instead of disconnect()
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const PeerCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreamClosePeerTest : public testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override { ASSERT_TRUE(requireProsody()); }
    std::shared_ptr<foundation::TestClock> clock_ = std::make_shared<foundation::TestClock>();
};

// Whatever the peer does, the delegate must hear of one disconnect, carrying the caller's error if
// one was given and nothing otherwise. The peer's hang-up or silence must not replace that
// outcome.
TEST_P(StreamClosePeerTest, EndsOnceWithTheCallersOutcome)
{
    const PeerCase& c = GetParam();
    RawPeer peer(c.onClose);
    Client client = makeClient(clock_, "alice", c.name, peer.port());
    ASSERT_TRUE(connectToPeer(client));
    const std::size_t timers = clock_->pendingCount();
    const foundation::Error marker { "", 4711, "signed out", foundation::RetryHint::Never };

    if (c.withError)
        client.stream->disconnectWithError(marker);
    else
        client.stream->disconnect();
    ASSERT_TRUE(waitUntil([&] { return peer.sawClosingTag(); }));
    // Only with these two peers does the close stay pending long enough to look at. With the
    // others the answer or the hang-up may already have ended it, so checking for the timer would
    // be a race.
    if (c.onClose == OnClose::Hold || c.onClose == OnClose::Silent) {
        ASSERT_TRUE(waitUntil([&] { return clock_->pendingCount() > timers; }));
        client.stream->queue()->sync([] {});
        EXPECT_EQ(clock_->pendingCount(), timers + 1) << "one close time-out";
        EXPECT_TRUE(client.recorder->disconnects.empty());
    }
    // The answer is released after the time-out has been seen pending, which makes it a late one
    // that still arrives before the clock moves.
    if (c.onClose == OnClose::Hold)
        peer.answerClose();
    if (c.onClose == OnClose::Silent) {
        clock_->runFor(kTimeout - 0.01);
        ASSERT_TRUE(clock_->runUntilIdle());
        EXPECT_TRUE(client.recorder->disconnects.empty()) << "ended before the time-out";
        EXPECT_FALSE(client.stream->isDisconnected());
        clock_->runFor(0.02);
    }
    // Every other case ends with the clock standing still.
    ASSERT_TRUE(waitUntil([&] { return !client.recorder->disconnects.empty(); }));
    // The peer must have seen the connection end before endedBeforeAnswer() is read below, and the
    // client's own report may come earlier than that.
    ASSERT_TRUE(waitUntil([&] { return peer.sawConnectionEnd(); }));
    ASSERT_TRUE(clock_->runUntilIdle());

    ASSERT_EQ(client.recorder->disconnects.size(), 1u);
    const auto& outcome = client.recorder->disconnects[0];
    ASSERT_EQ(outcome.has_value(), c.withError);
    if (outcome) {
        EXPECT_EQ(outcome->code, marker.code);
        EXPECT_EQ(outcome->domain, marker.domain);
    }
    // Neither of these peers sends a closing tag, so the connection ending without one is expected
    // here. For Answer and Hold the same result would mean the client had left too soon.
    const bool peerNeverAnswers = c.onClose == OnClose::Silent || c.onClose == OnClose::HangUp;
    EXPECT_EQ(peer.endedBeforeAnswer(), peerNeverAnswers) << "we hung up before the peer's tag";
    // Back to the baseline whether the time-out fired, as with the silent peer, or was no longer
    // needed. A leftover timer would raise the count.
    EXPECT_EQ(clock_->pendingCount(), timers) << "the time-out is left behind";
    EXPECT_TRUE(client.stream->isDisconnected());
}

// The empty prefix is allowed and leaves the name lambda to tell the cases apart. Hold has no
// variant with a caller's error; the other three behaviours run both ways.
INSTANTIATE_TEST_SUITE_P(, StreamClosePeerTest,
    testing::Values(PeerCase { "Answers", OnClose::Answer, false },
        PeerCase { "AnswersCallerError", OnClose::Answer, true },
        PeerCase { "AnswersLate", OnClose::Hold, false },
        PeerCase { "HangsUp", OnClose::HangUp, false },
        PeerCase { "HangsUpCallerError", OnClose::HangUp, true },
        PeerCase { "Silent", OnClose::Silent, false },
        PeerCase { "SilentCallerError", OnClose::Silent, true }),
    [](const auto& info) { return std::string(info.param.name); });

// The roles are reversed: the server's tag comes unasked, so the client must still send its own
// and report SocketClosed, not the empty outcome of a close it asked for.
TEST_F(StreamCloseTest, AServerThatClosesFirstGetsOurClosingTag)
{
    RawPeer peer(OnClose::Silent);
    Client client = makeClient(clock_, "alice", "closed-by-server", peer.port());
    ASSERT_TRUE(connectToPeer(client));
    peer.send("</stream:stream>");
    ASSERT_TRUE(waitUntil([&] { return !client.recorder->disconnects.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return peer.sawConnectionEnd(); }));
    ASSERT_TRUE(clock_->runUntilIdle());

    EXPECT_TRUE(peer.sawClosingTag()) << peer.received();
    ASSERT_EQ(client.recorder->disconnects.size(), 1u);
    ASSERT_TRUE(client.recorder->disconnects[0].has_value());
    EXPECT_EQ(
        client.recorder->disconnects[0]->code, static_cast<int>(xmpp::StreamError::SocketClosed));
}

// The Hold peer keeps the stream in its closing state until answerClose(), which leaves room to
// test both directions in between.
TEST_F(StreamCloseTest, WhileClosingStanzasStillArriveAndNothingIsSent)
{
    RawPeer peer(OnClose::Hold);
    Client client = makeClient(clock_, "alice", "closing", peer.port());
    ASSERT_TRUE(connectToPeer(client));
    const std::size_t timers = clock_->pendingCount();
    client.stream->disconnect();
    // Waits for the tag and the timer together, so that the second disconnect() surely falls into
    // the closing phase.
    ASSERT_TRUE(waitUntil([&] { return peer.sawClosingTag() && clock_->pendingCount() > timers; }));

    client.stream->disconnect();  // a second call while closing changes nothing
    client.stream->queue()->sync([] {});
    EXPECT_EQ(clock_->pendingCount(), timers + 1) << "one close time-out, not one per call";
    XmlElement presence("presence");
    presence.setAttribute("id", "after-close");
    client.stream->send(presence);
    // The ping and the unknown query would each draw a reply on an open stream, and the message
    // shows that delivery goes on. Along with the presence above, that makes three chances to
    // write after the closing tag.
    peer.send("<iq type='get' id='ping-1'><ping xmlns='urn:xmpp:ping'/></iq>"
              "<iq type='get' id='q-1'><query xmlns='urn:test:unknown'/></iq>"
              "<message id='late'><body>still on its way</body></message>");
    ASSERT_TRUE(waitUntil([&] {
        return !client.recorder->messages.empty() && client.recorder->iqWithId("q-1")
            && !client.recorder->failedSends.empty();
    }));
    // The unclaimed request's refusal would be written once every delegate has answered.
    client.stream->queue()->sync([] {});
    peer.answerClose();
    ASSERT_TRUE(waitUntil([&] { return !client.recorder->disconnects.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return peer.sawConnectionEnd(); }));
    ASSERT_TRUE(clock_->runUntilIdle());

    EXPECT_EQ(client.recorder->messages[0].attribute("id"), "late");
    EXPECT_EQ(client.recorder->failedSends[0].second.code,
        static_cast<int>(xmpp::StreamError::NotConnected));
    const std::string wire = peer.received();
    const auto tag = wire.find("</stream:stream>");
    ASSERT_NE(tag, std::string::npos);
    // Comparing the whole rest of the wire, not just searching it, catches a ping result, a
    // refusal or the presence alike.
    EXPECT_EQ(wire.substr(tag), "</stream:stream>") << "written after our closing tag";
    EXPECT_EQ(client.recorder->disconnects.size(), 1u);
    EXPECT_FALSE(client.recorder->disconnects[0].has_value());
}

}  // namespace
}  // namespace xmpptest
