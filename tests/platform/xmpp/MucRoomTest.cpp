// The room module: configuration against Prosody's room service, and the pending table's
// 60-second time-out, disconnect and detach rules on the virtual clock.
#include "platform/xmpp/MucRoom.h"

#include "platform/xmpp/Namespaces.h"
#include "tests/platform/xmpp/ProsodyServer.h"
#include "tests/platform/xmpp/RawPeer.h"
#include "tests/platform/xmpp/StreamTestSupport.h"

#include <gtest/gtest.h>

namespace xmpptest {
namespace {

using xmpp::XmlElement;

// Tests room requests from sending to their end: a reply, a time-out, a disconnect or a detach.
// RoomLog records each report made on the main queue. Some tests address the "room" at another
// logged-in user, whose recorder shows the request and can leave it unanswered; the detach test
// uses a raw peer instead. Time-outs run on the shared virtual clock, so a test must see the
// request arrive and its timer armed before it moves time forward.
struct RoomLog : xmpp::MucRoomDelegate {
    std::vector<XmlElement> configured;
    std::vector<std::optional<XmlElement>> notConfigured;
    void roomDidConfigure(xmpp::MucRoom&, const XmlElement& iq) override
    {
        configured.push_back(iq);
    }
    void roomDidNotConfigure(xmpp::MucRoom&, const XmlElement* iq) override
    {
        // Copies the reply, or stores an empty optional for a null one, so tests can tell an error
        // answer from a time-out.
        notConfigured.push_back(iq ? std::optional<XmlElement>(*iq) : std::nullopt);
    }
};

class MucRoomTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running. It applies to every test of the
    // fixture, including the one that talks to a raw peer.
    void SetUp() override { ASSERT_TRUE(requireProsody()); }

    std::shared_ptr<xmpp::MucRoom> makeRoom(
        const std::string& jid, Client& owner, std::shared_ptr<RoomLog> log)
    {
        auto room = xmpp::MucRoom::create(*xmpp::Jid::parse(jid), clock_);
        room->attach(owner.stream);
        room->addDelegate(log, foundation::DispatchQueue::main());
        return room;
    }

    std::shared_ptr<foundation::TestClock> clock_ = std::make_shared<foundation::TestClock>();
};

TEST_F(MucRoomTest, ConfiguresAJoinedRoomAndReportsAnErrorReply)
{
    Client carol = makeClient(clock_, "carol", "room");
    ASSERT_TRUE(logIn(carol));
    XmlElement join("presence");
    join.setAttribute("to", "team@conference.orbalt.test/carol");
    join.addChild(XmlElement("x", "http://jabber.org/protocol/muc"));
    carol.stream->send(join);
    // Carol must be in the room before it is configured; the ghost case below shows that the
    // request fails otherwise.
    ASSERT_TRUE(waitUntil([&] { return !carol.recorder->presences.empty(); }));

    auto log = std::make_shared<RoomLog>();
    auto room = makeRoom("team@conference.orbalt.test", carol, log);
    room->setRoomName("Team");
    room->configureRoom(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !log->configured.empty(); }));
    EXPECT_EQ(log->configured[0].attribute("type"), "result");
    EXPECT_EQ(room->roomName(), "Team");

    // A room carol never joined does not exist: the service answers with an error.
    auto ghostLog = std::make_shared<RoomLog>();
    auto ghost = makeRoom("ghost@conference.orbalt.test", carol, ghostLog);
    ghost->configureRoom(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !ghostLog->notConfigured.empty(); }));
    ASSERT_TRUE(ghostLog->notConfigured[0].has_value());
    EXPECT_EQ(ghostLog->notConfigured[0]->attribute("type"), "error");
    EXPECT_TRUE(ghostLog->configured.empty());
}

TEST_F(MucRoomTest, CreationFormGoesInTheCreateRoomQuery)
{
    Client carol = makeClient(clock_, "carol", "form");
    Client bob = makeClient(clock_, "bob", "form");
    ASSERT_TRUE(logIn(carol));
    ASSERT_TRUE(logIn(bob));
    // Claiming the request stops bob's stream from refusing it, which would reach the room as an
    // error reply.
    bob.recorder->claimIQ = [](const XmlElement&) { return true; };
    auto log = std::make_shared<RoomLog>();
    // The room address is bob's full address, so the server routes the request to his client,
    // where its content can be read.
    auto room = makeRoom("bob@orbalt.test/form", carol, log);
    // The form is built without a namespace or a type; the checks below show that the room
    // supplies both.
    XmlElement form("x");
    form.addChild(XmlElement("field")).setAttribute("var", "roomName");
    room->configureRoom(form);
    ASSERT_TRUE(waitUntil([&] { return !bob.recorder->iqs.empty(); }));
    const XmlElement& iq = bob.recorder->iqs[0];
    EXPECT_EQ(iq.attribute("type"), "set");
    const XmlElement* query = iq.child("query", xmpp::ns::kCreateRoom);
    // Stops here on a missing query, because the next line dereferences it.
    ASSERT_NE(query, nullptr);
    const XmlElement* x = query->child("x", xmpp::ns::kDataForms);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->attribute("type"), "submit");
    EXPECT_NE(x->child("field"), nullptr);
}

TEST_F(MucRoomTest, UnansweredRequestTimesOutAfterSixtySecondsOnce)
{
    Client carol = makeClient(clock_, "carol", "timeout");
    Client bob = makeClient(clock_, "bob", "timeout");
    ASSERT_TRUE(logIn(carol));
    ASSERT_TRUE(logIn(bob));
    bob.recorder->claimIQ = [](const XmlElement&) { return true; };  // and never answers
    auto log = std::make_shared<RoomLog>();
    auto room = makeRoom("bob@orbalt.test/timeout", carol, log);
    // The streams share this clock and may have timers of their own, so the new time-out is
    // recognised as a rise above this count.
    const std::size_t timersBefore = clock_->pendingCount();
    room->configureRoom(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !bob.recorder->iqs.empty(); }));
    // The 60 seconds count from when the timer is armed. Moving the clock before that would make
    // the time-out fall later than the checks expect.
    ASSERT_TRUE(waitUntil([&] { return clock_->pendingCount() > timersBefore; }));

    clock_->runFor(59.9);
    clock_->runUntilIdle();
    EXPECT_TRUE(log->notConfigured.empty());
    // 59.9 plus 0.2 makes 60.1, just past the limit, so the report has to come in this step and
    // not the one before.
    clock_->runFor(0.2);
    ASSERT_TRUE(waitUntil([&] { return !log->notConfigured.empty(); }));
    EXPECT_FALSE(log->notConfigured[0].has_value());

    // A late answer finds nothing pending.
    XmlElement late("iq");
    late.setAttribute("type", "result").setAttribute("to", "carol@orbalt.test/timeout");
    // Uses the id of the request that timed out, so the answer would match if the entry were still
    // in the table.
    late.setAttribute("id", bob.recorder->iqs[0].attribute("id"));
    bob.stream->send(late);
    XmlElement ping("iq");
    ping.setAttribute("type", "get").setAttribute("id", "after-late");
    ping.setAttribute("to", "carol@orbalt.test/timeout");
    ping.addChild(XmlElement("ping", xmpp::ns::kPing));
    bob.stream->send(ping);
    // The ping follows the late answer along the same path, so once its reply is back carol's
    // stream has already received the late answer.
    ASSERT_TRUE(waitUntil([&] { return bob.recorder->iqWithId("after-late") != nullptr; }));
    clock_->runUntilIdle();
    EXPECT_TRUE(log->configured.empty());
    EXPECT_EQ(log->notConfigured.size(), 1u);
}

TEST_F(MucRoomTest, DisconnectDropsPendingRequestsWithoutAReport)
{
    Client carol = makeClient(clock_, "carol", "drop");
    Client bob = makeClient(clock_, "bob", "drop");
    ASSERT_TRUE(logIn(carol));
    ASSERT_TRUE(logIn(bob));
    bob.recorder->claimIQ = [](const XmlElement&) { return true; };
    auto log = std::make_shared<RoomLog>();
    auto room = makeRoom("bob@orbalt.test/drop", carol, log);
    room->configureRoom(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !bob.recorder->iqs.empty(); }));
    carol.stream->disconnect();
    // Waits until the disconnect has been reported, so the clock does not move while the request
    // may still be pending.
    ASSERT_TRUE(waitUntil([&] { return !carol.recorder->disconnects.empty(); }));
    clock_->runUntilIdle();
    // Passes the 60-second limit, so a time-out that outlived the connection would show up as a
    // report.
    clock_->runFor(61);
    clock_->runUntilIdle();
    EXPECT_TRUE(log->notConfigured.empty());
    EXPECT_TRUE(log->configured.empty());
}

TEST_F(MucRoomTest, DetachDropsPendingRequestsWithoutAReport)
{
    RawPeer peer;  // never answers a request
    Client carol = makeClient(clock_, "carol", "detach", peer.port());
    ASSERT_TRUE(connectToPeer(carol));
    auto detachedLog = std::make_shared<RoomLog>();
    auto detached = makeRoom("one@conference.orbalt.test", carol, detachedLog);
    auto attachedLog = std::make_shared<RoomLog>();
    auto attached = makeRoom("two@conference.orbalt.test", carol, attachedLog);
    const std::size_t timersBefore = clock_->pendingCount();
    detached->configureRoom(std::nullopt);
    attached->configureRoom(std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        const std::string wire = peer.received();
        return wire.find("one@conference") != std::string::npos
            && wire.find("two@conference") != std::string::npos;
    }));
    // Waits for at least two timers, then flushes both rooms' queues, so the exact count below
    // also catches one too many.
    ASSERT_TRUE(waitUntil([&] { return clock_->pendingCount() >= timersBefore + 2; }));
    detached->queue()->sync([] {});
    attached->queue()->sync([] {});
    ASSERT_EQ(clock_->pendingCount(), timersBefore + 2) << "one time-out per request";

    detached->detach();
    // Starts at a wrong value, so the check would fail if the block did not run.
    std::size_t pending = 1;
    // Reads the count on the room's own queue, after whatever was queued there before.
    detached->queue()->sync([&] { pending = detached->pendingCount(); });
    EXPECT_EQ(pending, 0u);
    // The one extra timer left belongs to the room that is still attached.
    EXPECT_EQ(clock_->pendingCount(), timersBefore + 1) << "its time-out is cancelled";
    clock_->runFor(xmpp::MucRoom::kRequestTimeoutSeconds + 1);
    // The attached room's report proves that time passed the limit and that reports get through,
    // which gives meaning to the other room's silence.
    ASSERT_TRUE(waitUntil([&] { return !attachedLog->notConfigured.empty(); }));
    ASSERT_TRUE(clock_->runUntilIdle());
    EXPECT_TRUE(detachedLog->notConfigured.empty());
    EXPECT_TRUE(detachedLog->configured.empty());
    // An empty return value stands for a request that was not sent.
    EXPECT_TRUE(detached->destroyRoom(std::nullopt).empty()) << "a detached room sends nothing";
}

}  // namespace
}  // namespace xmpptest
