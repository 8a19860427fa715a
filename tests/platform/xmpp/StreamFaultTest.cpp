// Faults on the link: the server going away and coming back, links cut with RST through the
// fault proxy, and byte-splitting and delays that must change nothing. Back-off runs on the
// virtual clock; real waits are only for socket I/O.
#include "platform/xmpp/Reconnect.h"

#include "platform/xmpp/Namespaces.h"
#include "tests/platform/xmpp/ProsodyServer.h"
#include "tests/platform/xmpp/StreamTestSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include <gtest/gtest.h>

namespace xmpptest {
namespace {

using xmpp::XmlElement;

class StreamFaultTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(requireProsody()); }

    // Logs in with automatic reconnection (the recorder authenticates on every connect).
    std::shared_ptr<xmpp::Reconnect> logInWithReconnect(Client& client)
    {
        client.recorder->passwordOnConnect = ProsodyServer::kPassword;
        auto reconnect = xmpp::Reconnect::create(clock_);
        // EXPECT is used in this helper because the ASSERT macros return without a value, which
        // doesn't compile in a function that returns a pointer.
        EXPECT_TRUE(client.stream->connect(10));
        EXPECT_TRUE(waitUntil([&] { return client.recorder->authentications > 0; }));
        // The round trip gives a doubled authentication time to arrive before the count is
        // checked.
        EXPECT_TRUE(roundTrip(client));
        EXPECT_EQ(client.recorder->authentications, 1);
        // Attached after the login is complete, so the tests start with attempts() at zero and an
        // established stream to lose.
        reconnect->attach(client.stream);
        return reconnect;
    }

    std::shared_ptr<foundation::TestClock> clock_ = std::make_shared<foundation::TestClock>();
};

TEST_F(StreamFaultTest, ReconnectsAfterTheServerRestarts)
{
    ProsodyServer& server = *ProsodyServer::shared();
    Client frank = makeClient(clock_, "frank", "restart");
    auto reconnect = logInWithReconnect(frank);

    server.stop();
    // The outage must reach the delegate as a disconnect with an error in the stream's own domain.
    ASSERT_TRUE(waitUntil([&] { return !frank.recorder->disconnects.empty(); }));
    ASSERT_TRUE(frank.recorder->disconnects[0].has_value());
    EXPECT_EQ(frank.recorder->disconnects[0]->domain, xmpp::kStreamErrorDomain);
    // The clock may move only once the attempt has been scheduled; moved earlier, it would pass
    // the delay before there was a timer to fire.
    ASSERT_TRUE(waitUntil([&] { return reconnect->isWaiting(); }));
    // The server is back before the first delay runs out, so one attempt is enough. It is also the
    // shared server, which other tests expect to find running.
    ASSERT_TRUE(server.start()) << server.log();

    clock_->runFor(xmpp::Reconnect::kFirstDelaySeconds + 0.01);
    ASSERT_TRUE(waitUntil([&] { return frank.recorder->authentications >= 2; }));
    ASSERT_TRUE(roundTrip(frank));
    clock_->runUntilIdle();
    // Two authentications are the first login and the one after the restart. One disconnect and
    // one attempt show that nothing was tried twice.
    EXPECT_EQ(frank.recorder->authentications, 2);
    EXPECT_EQ(frank.recorder->disconnects.size(), 1u);
    EXPECT_TRUE(frank.stream->isAuthenticated());
    EXPECT_EQ(reconnect->attempts(), 1);
}

TEST_F(StreamFaultTest, CutLinkIsADisconnectAndReconnectionBacksOff)
{
    faultproxy::FaultProxy proxy("127.0.0.1", ProsodyServer::shared()->port());
    ASSERT_TRUE(proxy.start());
    Client frank = makeClient(clock_, "frank", "cut", proxy.port());
    auto reconnect = logInWithReconnect(frank);

    // New connections are rejected before the links are cut, so that no attempt can slip through
    // in between.
    proxy.setRejectNew(true);
    proxy.cutAll();
    ASSERT_TRUE(waitUntil([&] { return !frank.recorder->disconnects.empty(); }));
    EXPECT_EQ(
        frank.recorder->disconnects[0]->code, static_cast<int>(xmpp::StreamError::SocketClosed));
    ASSERT_TRUE(waitUntil([&] { return reconnect->isWaiting(); }));

    // First attempt after 1 s; the proxy resets it.
    clock_->runFor(0.9);
    EXPECT_EQ(reconnect->attempts(), 0);
    clock_->runFor(0.2);
    EXPECT_EQ(reconnect->attempts(), 1);
    // The failed attempt has to be reported and the next one scheduled before the clock moves
    // again, since both depend on real socket traffic.
    ASSERT_TRUE(waitUntil([&] { return frank.recorder->disconnects.size() >= 2; }));
    ASSERT_TRUE(waitUntil([&] { return reconnect->isWaiting(); }));
    // The second waits twice as long (2 s after the first failed, about 1 s in).
    clock_->runFor(1.5);
    EXPECT_EQ(reconnect->attempts(), 1);
    // Lifted while the second attempt is still waiting, so that this one gets through.
    proxy.setRejectNew(false);
    clock_->runFor(1.0);
    EXPECT_EQ(reconnect->attempts(), 2);
    ASSERT_TRUE(waitUntil([&] { return frank.recorder->authentications >= 2; }));
    ASSERT_TRUE(roundTrip(frank));
    clock_->runUntilIdle();
    EXPECT_EQ(frank.recorder->authentications, 2);
    EXPECT_EQ(frank.recorder->disconnects.size(), 2u);
    EXPECT_EQ(reconnect->attempts(), 2);
    // The login, the rejected attempt and the successful one: a connection that is reset still
    // counts as accepted.
    EXPECT_EQ(proxy.acceptedCount(), 3u);
}

TEST_F(StreamFaultTest, OwnDisconnectsAndStreamErrorsDoNotReconnect)
{
    Client frank = makeClient(clock_, "frank", "quiet");
    auto reconnect = logInWithReconnect(frank);
    frank.stream->disconnect();
    ASSERT_TRUE(waitUntil([&] { return !frank.recorder->disconnects.empty(); }));
    clock_->runUntilIdle();
    // A disconnect the caller asked for must leave no attempt scheduled.
    EXPECT_FALSE(reconnect->isWaiting());

    // A login elsewhere with the same resource: conflict, and no fight over the account.
    Client again = makeClient(clock_, "frank", "quiet");
    auto reconnectAgain = logInWithReconnect(again);
    Client intruder = makeClient(clock_, "frank", "quiet");
    ASSERT_TRUE(logIn(intruder));
    ASSERT_TRUE(waitUntil([&] { return !again.recorder->disconnects.empty(); }));
    clock_->runUntilIdle();
    // Far longer than the first delays, so a scheduled attempt would have shown itself in the
    // count.
    clock_->runFor(120);
    EXPECT_EQ(reconnectAgain->attempts(), 0);
}

TEST_F(StreamFaultTest, StopCancelsAPendingAttempt)
{
    faultproxy::FaultProxy proxy("127.0.0.1", ProsodyServer::shared()->port());
    ASSERT_TRUE(proxy.start());
    Client frank = makeClient(clock_, "frank", "stop", proxy.port());
    auto reconnect = logInWithReconnect(frank);
    proxy.cutAll();
    ASSERT_TRUE(waitUntil([&] { return reconnect->isWaiting(); }));
    // Called while the attempt is known to be waiting, which is the case that needs cancelling.
    // The 600 s that follow would trigger it if it were still scheduled.
    reconnect->stop();
    EXPECT_FALSE(reconnect->isWaiting());
    clock_->runFor(600);
    clock_->runUntilIdle();
    EXPECT_EQ(reconnect->attempts(), 0);
    // The proxy's own count confirms it from outside: the login was the only connection.
    EXPECT_EQ(proxy.acceptedCount(), 1u);
    EXPECT_TRUE(frank.stream->isDisconnected());
}

// How the proxy treats the bytes of one run. The name is used as both clients' resource too, which
// keeps the runs apart on the server.
struct LinkCase {
    const char* name;
    faultproxy::Mode mode;
    double delaySeconds;
};

class StreamLinkTest : public testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override { ASSERT_TRUE(requireProsody()); }
    std::shared_ptr<foundation::TestClock> clock_ = std::make_shared<foundation::TestClock>();
};

TEST_P(StreamLinkTest, LoginAndMessagesAreUnchanged)
{
    const LinkCase& c = GetParam();
    faultproxy::FaultProxy proxy("127.0.0.1", ProsodyServer::shared()->port());
    ASSERT_TRUE(proxy.start());
    proxy.setMode(c.mode);
    proxy.setDelay(c.delaySeconds);
    // Only alice goes through the proxy. Her message to bob tests the path towards the server, and
    // his to her tests the path back.
    Client alice = makeClient(clock_, "alice", c.name, proxy.port());
    Client bob = makeClient(clock_, "bob", c.name);
    ASSERT_TRUE(logIn(alice));
    ASSERT_TRUE(logIn(bob));

    // Characters of two, three and four bytes in UTF-8 can be torn apart when the bytes are split,
    // <&> must survive XML escaping, and the 3000 letters make the stanza long.
    const std::string text = "多字节 ü € 😀 <&> " + std::string(3000, 'x');
    for (Client* from : { &alice, &bob }) {
        Client* to = from == &alice ? &bob : &alice;
        XmlElement message("message");
        message.setAttribute("to", to->stream->myJid()->full());
        message.setAttribute("type", "chat");
        message.addChild(XmlElement("body")).setText(text);
        from->stream->send(message);
        ASSERT_TRUE(waitUntil([&] { return !to->recorder->messages.empty(); }));
        EXPECT_EQ(to->recorder->messages[0].childText("body"), text);
    }
    EXPECT_TRUE(alice.recorder->disconnects.empty());
    // Shows that the traffic really went through the proxy; without this the test would also pass
    // over a direct link.
    EXPECT_GT(proxy.bytesForwarded(), text.size());
}

// The first case is the control, with neither splitting nor delay. The last combines both, with a
// shorter delay than the case that only delays.
INSTANTIATE_TEST_SUITE_P(, StreamLinkTest,
    testing::Values(LinkCase { "pass", faultproxy::Mode::Pass, 0 },
        LinkCase { "split", faultproxy::Mode::SplitBytes, 0 },
        LinkCase { "delay", faultproxy::Mode::Pass, 0.05 },
        LinkCase { "splitdelay", faultproxy::Mode::SplitBytes, 0.02 }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace xmpptest
