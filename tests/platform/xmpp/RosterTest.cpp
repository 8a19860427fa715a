// The roster module against the test Prosody: fetch on request only, pushes, removal and its
// refusals, subscription requests, and pushes from strangers; against a raw peer, a detached
// roster reports nothing that was still queued for it.
#include "platform/xmpp/Roster.h"

#include "platform/xmpp/Namespaces.h"
#include "tests/platform/xmpp/ProsodyServer.h"
#include "tests/platform/xmpp/RawPeer.h"
#include "tests/platform/xmpp/StreamTestSupport.h"

#include <gtest/gtest.h>

namespace xmpptest {
namespace {

using xmpp::XmlElement;

// Most tests here attach a roster to a client's stream, add a RosterLog as its delegate on the
// main queue, and judge the roster by what that log collected. They wait for a logged event or a
// reply before checking, because answers arrive asynchronously. The login tests use accounts on
// the shared server, so what one test changes there can be seen by the next; the detach test talks
// to a raw peer instead, and the parsing test needs no connection.
struct RosterLog : xmpp::RosterDelegate {
    std::vector<std::string> events;  // "begin", "item:<jid>:<subscription>:<name>", "end"
    std::vector<xmpp::RosterItem> items;
    std::vector<XmlElement> requests;
    void rosterDidBeginPopulating(xmpp::Roster&) override { events.push_back("begin"); }
    void rosterDidReceiveItem(xmpp::Roster&, const xmpp::RosterItem& item) override
    {
        items.push_back(item);
        // Empty fields keep their colons, so a removed item without a name ends in "remove:".
        events.push_back("item:" + item.jid + ":" + item.subscription + ":" + item.name);
    }
    void rosterDidEndPopulating(xmpp::Roster&) override { events.push_back("end"); }
    void rosterDidReceiveSubscriptionRequest(xmpp::Roster&, const XmlElement& p) override
    {
        requests.push_back(p);
    }
};

class RosterTest : public testing::Test {
protected:
    // A fatal failure in SetUp() makes gtest skip the test body, so the tests can rely on a
    // running server.
    void SetUp() override { ASSERT_TRUE(requireProsody()); }
    std::shared_ptr<foundation::TestClock> clock_ = std::make_shared<foundation::TestClock>();
};

TEST(RosterItemTest, KeepsEveryAttributeIncludingPhone)
{
    auto item = XmlElement::parse("<item jid='u#k@d' name='U' subscription='both' ask='subscribe'"
                                  " phone='13800000000' extra='x'><group>A</group>"
                                  "<group>B</group></item>");
    ASSERT_TRUE(item);
    const xmpp::RosterItem parsed = xmpp::RosterItem::from(*item);
    EXPECT_EQ(parsed.jid, "u#k@d");
    EXPECT_EQ(parsed.name, "U");
    EXPECT_EQ(parsed.subscription, "both");
    EXPECT_EQ(parsed.ask, "subscribe");
    EXPECT_EQ(parsed.phone, "13800000000");
    EXPECT_EQ(parsed.groups, (std::vector<std::string> { "A", "B" }));
    // This attribute has no field of its own in the item, so it is read from the kept element.
    EXPECT_EQ(parsed.element.attribute("extra"), "x");
}

TEST_F(RosterTest, FetchesOnlyOnRequestAndReportsPushesAndRemoval)
{
    Client carol = makeClient(clock_, "carol", "roster");
    auto roster = xmpp::Roster::create();
    auto log = std::make_shared<RosterLog>();
    // Attached before login, so a fetch triggered by authentication would show up in the check of
    // sent stanzas below.
    roster->attach(carol.stream);
    roster->addDelegate(log, foundation::DispatchQueue::main());
    EXPECT_FALSE(roster->fetchRoster()) << "no fetch before authentication";
    ASSERT_TRUE(logIn(carol));
    // A round trip with the server, then the roster's queue and the main queue: a second push
    // of the same change has been reported by now.
    auto settle = [&] {
        // A failed ASSERT here leaves only the lambda; the test itself goes on, with the failure
        // recorded.
        ASSERT_TRUE(roundTrip(carol));
        roster->queue()->sync([] {});
        foundation::RunLoop::main().drain();
    };
    for (const XmlElement& sent : carol.recorder->sent)
        EXPECT_EQ(sent.child("query", xmpp::ns::kRoster), nullptr) << "fetched by itself";

    // The first fetch; the server pushes changes only to resources that fetched.
    ASSERT_TRUE(roster->fetchRoster());
    // Waiting for any event would stop at "begin"; the last one must be "end" before the list is
    // complete.
    ASSERT_TRUE(waitUntil([&] { return !log->events.empty() && log->events.back() == "end"; }));
    EXPECT_EQ(log->events.front(), "begin");

    // Add bob by a roster set; the server pushes the new item back.
    log->events.clear();
    // Sent through the stream and not through the roster, so the item logged below must come from
    // the server's push.
    XmlElement add("iq");
    add.setAttribute("type", "set").setAttribute("id", "add-1");
    // addChild() returns the new child, so the item lands inside the query and both attributes
    // belong to the item.
    add.addChild(XmlElement("query", xmpp::ns::kRoster))
        .addChild(XmlElement("item"))
        .setAttribute("jid", "bob@orbalt.test")
        .setAttribute("name", "Bob");
    carol.stream->send(add);
    ASSERT_TRUE(waitUntil([&] { return !log->events.empty(); }));
    EXPECT_EQ(log->events[0], "item:bob@orbalt.test:none:Bob");
    // Without this wait, a duplicate push could arrive after the count was checked and go
    // unnoticed.
    settle();
    EXPECT_EQ(log->events.size(), 1u) << "one push per change";

    log->events.clear();
    ASSERT_TRUE(roster->fetchRoster());
    ASSERT_TRUE(waitUntil([&] { return !log->events.empty() && log->events.back() == "end"; }));
    EXPECT_EQ(log->events,
        (std::vector<std::string> { "begin", "item:bob@orbalt.test:none:Bob", "end" }));

    // Cleared before the refused calls, so the final count of one event also shows that none of
    // them caused a report.
    log->events.clear();
    EXPECT_FALSE(roster->removeUser("carol@orbalt.test")) << "own bare address";
    EXPECT_FALSE(roster->removeUser("carol@orbalt.test/other")) << "own address, other resource";
    EXPECT_FALSE(roster->removeUser("not@@valid"));
    EXPECT_FALSE(roster->removeUser(""));
    // Besides testing removal, this takes bob out of carol's roster again, which lives on the
    // shared server.
    ASSERT_TRUE(roster->removeUser("bob@orbalt.test"));
    ASSERT_TRUE(waitUntil([&] { return !log->events.empty(); }));
    EXPECT_EQ(log->events[0], "item:bob@orbalt.test:remove:");
    settle();
    EXPECT_EQ(log->events.size(), 1u) << "one push per change";
}

TEST_F(RosterTest, PassesOnSubscriptionRequests)
{
    Client carol = makeClient(clock_, "carol", "sub");
    Client bob = makeClient(clock_, "bob", "sub");
    auto roster = xmpp::Roster::create();
    auto log = std::make_shared<RosterLog>();
    roster->attach(carol.stream);
    roster->addDelegate(log, foundation::DispatchQueue::main());
    ASSERT_TRUE(logIn(carol));
    ASSERT_TRUE(logIn(bob));
    // Presence to carol only arrives when she is available.
    carol.stream->send(XmlElement("presence"));
    XmlElement subscribe("presence");
    subscribe.setAttribute("to", "carol@orbalt.test").setAttribute("type", "subscribe");
    subscribe.addChild(XmlElement("status")).setText("加个好友吧");
    bob.stream->send(subscribe);
    ASSERT_TRUE(waitUntil([&] { return !log->requests.empty(); }));
    // The stanza was sent without a "from", so the bare address seen here was filled in on the
    // way.
    EXPECT_EQ(log->requests[0].attribute("from"), "bob@orbalt.test");
    // The text is not ASCII, so this also checks that it survives the trip through both streams
    // and the server.
    EXPECT_EQ(log->requests[0].childText("status"), "加个好友吧");
}

TEST_F(RosterTest, RosterPushFromAnotherUserIsRefused)
{
    Client carol = makeClient(clock_, "carol", "push");
    Client bob = makeClient(clock_, "bob", "push");
    auto roster = xmpp::Roster::create();
    auto log = std::make_shared<RosterLog>();
    roster->attach(carol.stream);
    roster->addDelegate(log, foundation::DispatchQueue::main());
    ASSERT_TRUE(logIn(carol));
    ASSERT_TRUE(logIn(bob));
    XmlElement push("iq");
    push.setAttribute("type", "set").setAttribute("id", "fake-push");
    // The full address, with the resource carol logged in with, takes the stanza to her client;
    // the server itself would handle an iq sent to her bare address.
    push.setAttribute("to", "carol@orbalt.test/push");
    push.addChild(XmlElement("query", xmpp::ns::kRoster))
        .addChild(XmlElement("item"))
        .setAttribute("jid", "mallory@orbalt.test");
    bob.stream->send(push);
    // The reply carries the id of the request, which is how bob's recorder finds it. Once it is
    // there the push has been dealt with, and the empty log below means something.
    ASSERT_TRUE(waitUntil([&] { return bob.recorder->iqWithId("fake-push") != nullptr; }));
    EXPECT_EQ(bob.recorder->iqWithId("fake-push")->attribute("type"), "error");
    EXPECT_TRUE(log->items.empty());
}

TEST_F(RosterTest, DetachedRosterReportsNothingThatWasQueuedForIt)
{
    // Declared first and so destroyed last: the peer's thread is still there while the client goes
    // away.
    RawPeer peer;
    Client carol = makeClient(clock_, "carol", "detach", peer.port());
    auto detached = xmpp::Roster::create();
    auto detachedLog = std::make_shared<RosterLog>();
    detached->attach(carol.stream);
    detached->addDelegate(detachedLog, foundation::DispatchQueue::main());
    // Attached after the first, so its copy of a push is queued after the first one's.
    auto witness = xmpp::Roster::create();
    auto witnessLog = std::make_shared<RosterLog>();
    witness->attach(carol.stream);
    witness->addDelegate(witnessLog, foundation::DispatchQueue::main());
    ASSERT_TRUE(connectToPeer(carol));

    {
        // The gate lasts for this block only. The push has to wait in the detached roster's queue
        // until detach() has been called, and the queue has to run again before the sync() below.
        QueueGate gate(detached->queue());
        peer.send("<iq type='set' id='push-1'><query xmlns='jabber:iq:roster'>"
                  "<item jid='bob@orbalt.test' subscription='both'/></query></iq>");
        // The witness gets its copy second, so once it has reported the item, the first roster's
        // copy is already queued.
        ASSERT_TRUE(waitUntil([&] { return !witnessLog->items.empty(); }));
        detached->detach();
    }
    // First lets the roster's queue work through what was held back, then the next line runs
    // whatever that passed on. Checking earlier could miss a late report.
    detached->queue()->sync([] {});
    ASSERT_TRUE(clock_->runUntilIdle());
    // Shows that the push did arrive exactly once, so the empty log of the detached roster is not
    // due to a lost stanza.
    EXPECT_EQ(witnessLog->items.size(), 1u);
    EXPECT_TRUE(detachedLog->items.empty());
    // The same address is accepted in the fetch test while the roster is attached; here the
    // missing stream is what makes the call fail.
    EXPECT_FALSE(detached->removeUser("bob@orbalt.test"));
}

}  // namespace
}  // namespace xmpptest
