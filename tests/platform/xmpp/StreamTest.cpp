// Functional tests of the stream against the test Prosody: login, failures, IQ behaviour,
// messages, presence, time-outs and logging.
#include "platform/xmpp/Stream.h"

#include "platform/foundation/Log.h"
#include "platform/xmpp/DeliveryReceipts.h"
#include "platform/xmpp/Namespaces.h"
#include "tests/platform/xmpp/ProsodyServer.h"
#include "tests/platform/xmpp/StreamTestSupport.h"
#include "tests/support/LoopbackSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xmpptest {
namespace {

using xmpp::XmlElement;

// Each test gets its own clock, while the server is shared, so the tests use different accounts or
// resources to keep out of each other's way.
class StreamTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(requireProsody()); }
    std::shared_ptr<foundation::TestClock> clock_ = std::make_shared<foundation::TestClock>();
};

// Follows one stream through its whole life, checking after each step both the state it reports
// and the count of opening streams.
TEST_F(StreamTest, ConnectsWithTlsAuthenticatesAndBinds)
{
    // Opening: from connect() until the stream is open, and again while it authenticates.
    const std::size_t opening = xmpp::Stream::openingCount();
    Client alice = makeClient(clock_, "alice", "desk");
    ASSERT_TRUE(alice.stream->connect(10));
    // Checked right after the call, without waiting: the stream must already count as connecting
    // when connect() returns.
    EXPECT_TRUE(alice.stream->isConnecting());
    EXPECT_EQ(xmpp::Stream::openingCount(), opening + 1);
    ASSERT_TRUE(waitUntil([&] { return alice.recorder->connects > 0; }));
    EXPECT_TRUE(alice.stream->isConnected());
    EXPECT_EQ(xmpp::Stream::openingCount(), opening);
    EXPECT_TRUE(alice.stream->isSecure());
    // Connected means that the stream is open and secured; the login is a separate step that the
    // caller starts.
    EXPECT_FALSE(alice.stream->isAuthenticated());
    ASSERT_TRUE(alice.stream->rootElement().has_value());
    EXPECT_EQ(alice.stream->rootElement()->attribute("from"), "orbalt.test");

    ASSERT_TRUE(alice.stream->authenticate(ProsodyServer::kPassword));
    EXPECT_TRUE(alice.stream->isAuthenticating());
    EXPECT_EQ(xmpp::Stream::openingCount(), opening + 1);
    // A second authenticate while the first runs is refused.
    EXPECT_FALSE(alice.stream->authenticate(ProsodyServer::kPassword));
    ASSERT_TRUE(waitUntil([&] { return alice.recorder->authentications > 0; }));
    EXPECT_TRUE(alice.stream->isAuthenticated());
    EXPECT_EQ(xmpp::Stream::openingCount(), opening);
    EXPECT_EQ(alice.stream->myJid()->full(), "alice@orbalt.test/desk");
    EXPECT_FALSE(alice.stream->connect(10)) << "connect while connected must fail";

    alice.stream->disconnect();
    ASSERT_TRUE(waitUntil([&] { return !alice.recorder->disconnects.empty(); }));
    // Lets late reports arrive first, so the counts of one below also rule out doubled ones.
    ASSERT_TRUE(clock_->runUntilIdle());
    EXPECT_EQ(alice.recorder->connects, 1);
    EXPECT_EQ(alice.recorder->authentications, 1);
    ASSERT_EQ(alice.recorder->disconnects.size(), 1u);
    EXPECT_FALSE(alice.recorder->disconnects[0].has_value());
    EXPECT_TRUE(alice.stream->isDisconnected());
}

// A refused login is not a disconnect: the failure reaches the delegate, the stream stays open and
// is no longer counted as opening.
TEST_F(StreamTest, WrongPasswordIsNotAuthorizedAndLeavesTheStreamConnected)
{
    const std::size_t opening = xmpp::Stream::openingCount();
    Client bob = makeClient(clock_, "bob");
    ASSERT_TRUE(bob.stream->connect(10));
    ASSERT_TRUE(waitUntil([&] { return bob.recorder->connects > 0; }));
    ASSERT_TRUE(bob.stream->authenticate("wrong-password"));
    ASSERT_TRUE(waitUntil([&] { return !bob.recorder->authFailures.empty(); }));
    // The refusal is the server's answer: a doubled connect report has arrived by now.
    clock_->runUntilIdle();
    EXPECT_EQ(bob.recorder->connects, 1);
    EXPECT_EQ(bob.recorder->authFailures.size(), 1u);
    // The delegate gets the server's failure element itself, so the reason can be read from its
    // child.
    EXPECT_NE(bob.recorder->authFailures[0].child("not-authorized"), nullptr);
    EXPECT_EQ(bob.recorder->authentications, 0);
    EXPECT_TRUE(bob.stream->isConnected());
    EXPECT_FALSE(bob.stream->isAuthenticated());
    EXPECT_EQ(xmpp::Stream::openingCount(), opening);
    // The caller marks its own disconnect; the mark comes back unchanged.
    bob.stream->disconnectWithError({ "", 1886710, "marker", foundation::RetryHint::Never });
    ASSERT_TRUE(waitUntil([&] { return !bob.recorder->disconnects.empty(); }));
    ASSERT_TRUE(bob.recorder->disconnects[0].has_value());
    EXPECT_EQ(bob.recorder->disconnects[0]->code, 1886710);
    EXPECT_EQ(bob.recorder->disconnects[0]->domain, "");
}

// The order of the logins matters: the server drops the older session, so first must be fully
// logged in before second begins.
TEST_F(StreamTest, SameAccountAndResourceTwiceGivesTheFirstAConflict)
{
    Client first = makeClient(clock_, "dave", "phone");
    Client second = makeClient(clock_, "dave", "phone");
    ASSERT_TRUE(logIn(first));
    ASSERT_TRUE(logIn(second));
    ASSERT_TRUE(waitUntil([&] { return !first.recorder->disconnects.empty(); }));
    // The stream error is reported on its own as well as through the disconnect that follows it,
    // and both are checked.
    ASSERT_EQ(first.recorder->streamErrors.size(), 1u);
    EXPECT_NE(first.recorder->streamErrors[0].child("conflict", xmpp::ns::kStreamErrors), nullptr);
    ASSERT_TRUE(first.recorder->disconnects[0].has_value());
    EXPECT_EQ(first.recorder->disconnects[0]->code,
        static_cast<int>(xmpp::StreamError::StreamErrorReceived));
    // Retrying would only throw the other login out again.
    EXPECT_EQ(first.recorder->disconnects[0]->retry, foundation::RetryHint::Never);
    EXPECT_TRUE(second.stream->isAuthenticated());
}

// Bob sends the requests and alice's stream answers them, so the results are read from bob's
// recorder and what her delegates saw from alice's.
TEST_F(StreamTest, UnclaimedRequestsGetServiceUnavailableAndPingsAResult)
{
    Client alice = makeClient(clock_, "alice", "iq");
    Client bob = makeClient(clock_, "bob", "iq");
    ASSERT_TRUE(logIn(alice));
    ASSERT_TRUE(logIn(bob));
    // Claims by the child's namespace, so the requests in the table and the barrier, which use
    // other namespaces, stay unclaimed.
    alice.recorder->claimIQ
        = [](const XmlElement& iq) { return iq.child("query", "urn:test:claimed") != nullptr; };

    struct Case {
        const char* id;
        const char* type;
        const char* child;
        const char* xmlns;
        const char* expectedType;  // of bob's answer
    };
    const Case cases[] = {
        { "unclaimed-get", "get", "query", "urn:test:unknown", "error" },
        { "unclaimed-set", "set", "query", "urn:test:unknown", "error" },
        { "ping", "get", "ping", xmpp::ns::kPing, "result" },
    };
    for (const Case& c : cases) {
        XmlElement iq("iq");
        iq.setAttribute("type", c.type);
        iq.setAttribute("id", c.id);
        iq.setAttribute("to", "alice@orbalt.test/iq");
        iq.addChild(XmlElement(c.child, c.xmlns));
        bob.stream->send(iq);
    }
    // Claimed: no answer. An unclaimed request sent after it takes the same road through the
    // delegates, so its answer is the barrier that proves nothing came for the claimed one.
    XmlElement claimed("iq");
    claimed.setAttribute("type", "get").setAttribute("id", "claimed");
    claimed.setAttribute("to", "alice@orbalt.test/iq");
    claimed.addChild(XmlElement("query", "urn:test:claimed"));
    bob.stream->send(claimed);
    XmlElement barrier("iq");
    barrier.setAttribute("type", "get").setAttribute("id", "barrier");
    barrier.setAttribute("to", "alice@orbalt.test/iq");
    barrier.addChild(XmlElement("query", "urn:test:unknown"));
    bob.stream->send(barrier);

    // The barrier was sent last, so once its answer is here the earlier answers can be looked up
    // without a wait of their own.
    ASSERT_TRUE(waitUntil([&] { return bob.recorder->iqWithId("barrier") != nullptr; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const XmlElement* answer = bob.recorder->iqWithId(c.id);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->attribute("type"), c.expectedType);
        if (std::string(c.expectedType) == "error") {
            const XmlElement* error = answer->child("error");
            ASSERT_NE(error, nullptr);
            EXPECT_NE(error->child("service-unavailable", xmpp::ns::kStanzaErrors), nullptr);
        }
    }
    EXPECT_EQ(bob.recorder->iqWithId("claimed"), nullptr);
    // Pings are answered by the stream itself, never shown to delegates.
    EXPECT_EQ(alice.recorder->iqWithId("ping"), nullptr);
    // Without this, the missing answer could simply mean that the request had not reached alice.
    EXPECT_NE(alice.recorder->iqWithId("claimed"), nullptr);
}

// Runs the full circle: alice's message asks for a receipt, bob's receipts module answers, and
// alice's module reports the id to its delegate.
TEST_F(StreamTest, MessageWithReceiptBetweenTwoClients)
{
    Client alice = makeClient(clock_, "alice", "chat");
    Client bob = makeClient(clock_, "bob", "chat");
    auto aliceReceipts = xmpp::DeliveryReceipts::create();
    auto bobReceipts = xmpp::DeliveryReceipts::create();
    // Both modules are attached before the login, so they are in place when the first message
    // passes.
    aliceReceipts->attach(alice.stream);
    bobReceipts->attach(bob.stream);
    struct ReceiptLog : xmpp::DeliveryReceiptsDelegate {
        std::vector<std::string> ids;
        void receiptsDidReceiveReceipt(
            xmpp::DeliveryReceipts&, const std::string& id, const XmlElement&) override
        {
            ids.push_back(id);
        }
    };
    // The log is held here for the whole test, since its ids are read after the delegate has been
    // called.
    auto receipts = std::make_shared<ReceiptLog>();
    aliceReceipts->addDelegate(receipts, foundation::DispatchQueue::main());
    ASSERT_TRUE(logIn(alice));
    ASSERT_TRUE(logIn(bob));

    XmlElement message("message");
    message.setAttribute("to", "bob@orbalt.test/chat");
    message.setAttribute("type", "chat");
    message.setAttribute("id", "m-1");
    // The body mixes multi-byte characters with < and &, which have to be escaped on the wire and
    // come back unchanged.
    message.addChild(XmlElement("body")).setText("你好 <bob> & co");
    xmpp::DeliveryReceipts::addRequest(message);
    alice.stream->send(message);

    ASSERT_TRUE(waitUntil([&] { return !receipts->ids.empty(); }));
    // The receipt names the message it confirms, so the id must be the one set on the message, not
    // that of the receipt's own stanza.
    EXPECT_EQ(receipts->ids[0], "m-1");
    ASSERT_FALSE(bob.recorder->messages.empty());
    const XmlElement& got = bob.recorder->messages[0];
    EXPECT_EQ(got.childText("body"), "你好 <bob> & co");
    EXPECT_EQ(got.attribute("from"), "alice@orbalt.test/chat");
    EXPECT_TRUE(xmpp::DeliveryReceipts::hasRequest(got));
    ASSERT_FALSE(alice.recorder->sent.empty());
    EXPECT_EQ(alice.recorder->sent[0].attribute("id"), "m-1");
}

// The presence carries a "to", so it goes straight to bob's resource and needs no subscription
// between the two accounts.
TEST_F(StreamTest, DirectedPresenceArrives)
{
    Client alice = makeClient(clock_, "alice", "pres");
    Client bob = makeClient(clock_, "bob", "pres");
    ASSERT_TRUE(logIn(alice));
    ASSERT_TRUE(logIn(bob));
    XmlElement presence("presence");
    presence.setAttribute("to", "bob@orbalt.test/pres");
    presence.setAttribute("id", alice.stream->generateId());
    presence.addChild(XmlElement("priority")).setText("8");
    alice.stream->send(presence);
    ASSERT_TRUE(waitUntil([&] { return !bob.recorder->presences.empty(); }));
    EXPECT_EQ(bob.recorder->presences[0].attribute("from"), "alice@orbalt.test/pres");
    EXPECT_EQ(bob.recorder->presences[0].childText("priority"), "8");
}

TEST_F(StreamTest, AddressesThatDoNotPrepareAreNotSent)
{
    Client alice = makeClient(clock_, "alice", "addr");
    ASSERT_TRUE(logIn(alice));
    // In turn: a second @, a space in the local part, an empty local part and an empty domain
    // before the resource.
    for (const char* to : { "a@b@c", "bad user@orbalt.test", "@orbalt.test", "x@/r" }) {
        XmlElement message("message");
        message.setAttribute("to", to);
        alice.stream->send(message);
    }
    ASSERT_TRUE(waitUntil([&] { return alice.recorder->failedSends.size() >= 4; }));
    // Acts as a fence: a stanza that had been sent despite its address would show up in sent by
    // the time the ping's answer is back.
    ASSERT_TRUE(roundTrip(alice));
    EXPECT_EQ(alice.recorder->failedSends.size(), 4u);
    for (const auto& [element, error] : alice.recorder->failedSends)
        EXPECT_EQ(error.code, static_cast<int>(xmpp::StreamError::InvalidAddress));
    // Only the round trip's ping went out.
    ASSERT_EQ(alice.recorder->sent.size(), 1u);
    EXPECT_EQ(alice.recorder->sent[0].name(), "iq");
}

// send() gives no result, so the failure arrives through the delegate, even though connect() was
// never called.
TEST_F(StreamTest, SendWhileDisconnectedFails)
{
    Client alice = makeClient(clock_, "alice");
    alice.stream->send(XmlElement("presence"));
    ASSERT_TRUE(waitUntil([&] { return !alice.recorder->failedSends.empty(); }));
    EXPECT_EQ(alice.recorder->failedSends[0].second.code,
        static_cast<int>(xmpp::StreamError::NotConnected));
}

TEST_F(StreamTest, ConnectTimesOutOnTheClockAgainstASilentServer)
{
    // A listening socket that nobody accepts from: TCP connects, no stream header ever comes.
    std::uint16_t port = 0;
    // The kernel completes TCP connections for a listening socket by itself, up to the backlog,
    // here 4. The client therefore gets past connecting and waits for a header.
    const int listener = testsupport::listenOnLoopback(&port, 4);
    ASSERT_GE(listener, 0);

    const std::size_t opening = xmpp::Stream::openingCount();
    Client alice = makeClient(clock_, "alice", "t", port);
    ASSERT_TRUE(alice.stream->connect(10));
    // The time-out must be on the clock before the clock moves, or the 9.9 s would pass without
    // counting towards it.
    ASSERT_TRUE(waitUntil([&] { return clock_->pendingCount() > 0; }));
    EXPECT_EQ(xmpp::Stream::openingCount(), opening + 1);
    clock_->runFor(9.9);
    EXPECT_EQ(alice.recorder->timeouts, 0);
    EXPECT_TRUE(alice.stream->isConnecting());
    // The time-out is 10 s: nothing may happen at 9.9 s, and this step takes the clock to 10.1 s.
    clock_->runFor(0.2);
    ASSERT_TRUE(waitUntil([&] { return !alice.recorder->disconnects.empty(); }));
    // The time-out is reported by its own callback and again as the error of the disconnect.
    EXPECT_EQ(alice.recorder->timeouts, 1);
    ASSERT_TRUE(alice.recorder->disconnects[0].has_value());
    EXPECT_EQ(
        alice.recorder->disconnects[0]->code, static_cast<int>(xmpp::StreamError::ConnectTimeout));
    EXPECT_TRUE(alice.stream->isDisconnected());
    EXPECT_EQ(xmpp::Stream::openingCount(), opening);

    // A stream let go of while it opens is no longer counted.
    ASSERT_TRUE(alice.stream->connect(10));
    EXPECT_EQ(xmpp::Stream::openingCount(), opening + 1);
    alice.stream.reset();
    // The count may drop a little after the last reference held here is gone, so the test waits
    // for it.
    ASSERT_TRUE(waitUntil([&] { return xmpp::Stream::openingCount() == opening; }));
    ::close(listener);
}

// Nobody listens on the port, so the refusal comes from the socket and not from the clock, which
// this test leaves standing.
TEST_F(StreamTest, ConnectRefusedIsReported)
{
    Client alice = makeClient(clock_, "alice", "t", freePort());
    ASSERT_TRUE(alice.stream->connect(10));
    ASSERT_TRUE(waitUntil([&] { return !alice.recorder->disconnects.empty(); }));
    ASSERT_TRUE(alice.recorder->disconnects[0].has_value());
    EXPECT_EQ(
        alice.recorder->disconnects[0]->code, static_cast<int>(xmpp::StreamError::ConnectFailed));
    EXPECT_EQ(alice.recorder->connects, 0);
}

// Captures the complete log of a login at the most verbose level, then searches it for the
// password and for SASL payloads that were not masked.
TEST_F(StreamTest, PasswordAndSaslDataNeverReachTheLog)
{
    // Log calls may come from different threads, hence the mutex. The sink holds a shared_ptr to
    // this, so the text stays alive for as long as the sink does.
    struct Captured {
        std::mutex mutex;
        std::string text;
    };
    auto captured = std::make_shared<Captured>();
    const foundation::LogLevel oldLevel = foundation::logLevel();
    foundation::setLogLevel(foundation::LogLevel::Verbose);
    foundation::setLogSink(
        [captured](foundation::LogLevel, std::string_view, std::string_view message) {
            std::lock_guard lock(captured->mutex);
            captured->text.append(message).append("\n");
        });
    Client erin = makeClient(clock_, "erin", "log");
    // Kept in a variable and asserted further down, because an ASSERT here would return before the
    // sink and the level are restored and so affect later tests.
    const bool loggedIn = logIn(erin);
    erin.stream->disconnect();
    waitUntil([&] { return !erin.recorder->disconnects.empty(); });
    foundation::setLogSink(nullptr);
    foundation::setLogLevel(oldLevel);
    ASSERT_TRUE(loggedIn);

    std::lock_guard lock(captured->mutex);
    // Proves that the login really was logged; the searches below would also succeed on an empty
    // text.
    EXPECT_NE(captured->text.find("<auth"), std::string::npos) << "SASL is logged, redacted";
    EXPECT_EQ(captured->text.find(ProsodyServer::kPassword), std::string::npos);
    // Every SASL element's payload is masked.
    for (const char* tag : { "<auth", "<challenge", "<response", "<success" }) {
        // Visits each place where the tag occurs; at + 1 moves past the current hit, so the loop
        // comes to an end.
        for (std::size_t at = captured->text.find(tag); at != std::string::npos;
             at = captured->text.find(tag, at + 1)) {
            // Cuts from the tag to the end of its message, relying on the newline the sink adds
            // after each one.
            const std::string line = captured->text.substr(at, captured->text.find('\n', at) - at);
            // The first > ends the opening tag, so what follows it is the payload.
            const auto close = line.find('>');
            // A tag ending in /> has no payload to mask.
            if (line[close - 1] == '/')
                continue;
            // For a line such as <auth mechanism='X'>***</auth>, the three characters after the
            // first > must be the mask.
            EXPECT_EQ(line.substr(close + 1, 3), "***") << line;
        }
    }
}

}  // namespace
}  // namespace xmpptest
