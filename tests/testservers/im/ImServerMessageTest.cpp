// One-to-one relay through the IM stand-in server: arrive receipts with guids, acks, read
// receipts, offline storage with count announcements, blind copies, notices and reply rules.
#include "tests/testservers/im/ImServerTestEnv.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace imserver::testing {
namespace {

using testsupport::RawXmppClient;
using testsupport::XmlNode;

// Fixture for the plain tests and base of the two parameterised ones below, which inherit its
// helpers. The environment comes by reference from get(), so server state such as reply rules can
// outlive a test; tests therefore create their own users and clear the rules they add.
class ImServerMessageTest : public ::testing::Test {
protected:
    ImServerEnv& env = ImServerEnv::get();

    // Builds a chat stanza that asks for an arrive receipt. The arguments are pasted in unescaped,
    // so callers must pass text that is already valid XML. There is no from attribute: the relay
    // tests expect the recipient to see the sender's full address anyway.
    std::string chat(const std::string& to, const std::string& id, const std::string& body)
    {
        return "<message type='chat' to='" + to + "' id='" + id
            + "'><thread>t-1</thread><request xmlns='urn:xmpp:receipts' type='arrive'/><body>"
            + body + "</body></message>";
    }
    // Requiring a body lets a wait pass over bare receipts and bounces, which are message stanzas
    // too.
    static bool isMessageWithBody(const XmlNode& n)
    {
        return n.name == "message" && n.child("body");
    }
    // The id compared is the one inside the received element, which names the original message,
    // not the id of the receipt stanza itself. Checking the type keeps a 'readed' receipt from
    // matching.
    static bool isArriveReceipt(const XmlNode& n, const std::string& id)
    {
        const XmlNode* r = n.child("received", "urn:xmpp:receipts");
        return n.name == "message" && r && r->attr("type") == "arrive" && r->attr("id") == id;
    }
};

TEST_F(ImServerMessageTest, ChatIsRelayedWithGuidAndTheSenderGetsAnArriveReceipt)
{
    std::string a = env.newUser("alice");
    std::string b = env.newUser("bob");
    auto ca = env.connect(a);
    auto cb = env.connect(b);
    // Taken before the send, so that the time held in the guid can be checked against a moment
    // known to be earlier.
    auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                      .count();
    ca->send("<message type='chat' to='" + env.full(b)
        + "' id='m-1'><x "
          "xmlns='jabber:x:message:extraData'>{\"k\":1}</x><thread>t-1</thread><request "
          "xmlns='urn:xmpp:receipts' type='arrive'/><body>你好 &amp; hi</body><custom "
          "xmlns='urn:unknown'>kept</custom></message>");

    auto got = cb->waitFor(isMessageWithBody);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->attr("id"), "m-1");
    EXPECT_EQ(got->attr("from"), env.full(a));
    EXPECT_EQ(got->attr("type"), "chat");
    // The text is compared after parsing, so the &amp; sent on the wire must read as a plain
    // ampersand here, with the Chinese characters intact.
    EXPECT_EQ(got->child("body")->text, "你好 & hi");
    ASSERT_TRUE(got->child("x", "jabber:x:message:extraData"));
    EXPECT_EQ(got->child("x")->text, "{\"k\":1}");
    ASSERT_TRUE(got->child("custom", "urn:unknown")) << "unknown children pass unchanged";
    std::string guid = got->attr("guid");
    ASSERT_FALSE(guid.empty());
    long long ms = guidMillis(guid);
    // The window tolerates a second of skew below and ten seconds of delay above. With before at
    // 1700000000000, anything from 1699999999000 to 1700000010000 passes.
    EXPECT_GE(ms, before - 1000);
    EXPECT_LE(ms, before + 10000);
    // No tolerance here: sendtimestamp has to be the same millisecond that the guid encodes.
    EXPECT_EQ(got->attr("sendtimestamp"), std::to_string(ms));

    auto receipt = ca->waitFor([](const XmlNode& n) { return isArriveReceipt(n, "m-1"); });
    ASSERT_TRUE(receipt);
    // Sender and recipient must learn the same guid, since later read receipts and history
    // requests refer to a message by it.
    EXPECT_EQ(receipt->child("received")->attr("guid"), guid);
    EXPECT_EQ(receipt->attr("from"), kDomain);
}

TEST_F(ImServerMessageTest, GuidsGrowWithEveryMessage)
{
    std::string a = env.newUser("fast");
    std::string b = env.newUser("sink");
    auto ca = env.connect(a);
    auto cb = env.connect(b);
    // The whole burst goes out before anything is read, so several messages can fall into the same
    // millisecond. A guid made from the clock alone would then repeat and fail the strict
    // comparison below.
    for (int i = 0; i < 20; ++i)
        ca->send(chat(env.full(b), "g" + std::to_string(i), "x"));
    // Starts below zero so that the first guid passes the same check as the rest.
    long long last = -1;
    for (int i = 0; i < 20; ++i) {
        auto m = cb->waitFor(isMessageWithBody);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->attr("id"), "g" + std::to_string(i)) << "order kept";
        long long g = std::stoll(m->attr("guid"));
        EXPECT_GT(g, last);
        last = g;
    }
}

TEST_F(ImServerMessageTest, AcksAndReadReceiptsReachTheServerAndThePeer)
{
    std::string a = env.newUser("reader");
    std::string b = env.newUser("writer");
    auto ca = env.connect(a);
    auto cb = env.connect(b);
    cb->send(chat(env.full(a), "m-2", "read me"));
    auto got = ca->waitFor(isMessageWithBody);
    ASSERT_TRUE(got);
    std::string guid = got->attr("guid");
    // This ack goes to the server's domain, not to the writer, and names the message by its id.
    // The read receipt further down goes to the peer and names it by guid.
    ca->send("<message id='ack1' to='orbalt.test'><received xmlns='urn:ravo:xmpp:receipts' "
             "id='m-2'/></message>");
    // The test expects no answer to an ack, so it looks for it in the server's log, waiting up to
    // three seconds because the stanza may still be on its way. Matching the user keeps out other
    // clients' traffic.
    EXPECT_TRUE(env.server().waitForReceived(
        [&](const Received& r) {
            return r.user == a && r.text.find("urn:ravo:xmpp:receipts") != std::string::npos
                && r.text.find("m-2") != std::string::npos;
        },
        std::chrono::seconds(3)));

    ca->send("<message id='rr1' to='" + env.full(b) + "' from='" + env.full(a)
        + "' type='chat'><received xmlns='urn:xmpp:receipts' guid='" + guid
        + "' type='readed'/></message>");
    // The writer is also due an arrive receipt for m-2, which has a received child in the same
    // namespace; testing for 'readed' tells the two apart.
    auto read = cb->waitFor([](const XmlNode& n) {
        const XmlNode* r = n.child("received", "urn:xmpp:receipts");
        return r && r->attr("type") == "readed";
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->child("received")->attr("guid"), guid);
    EXPECT_EQ(read->attr("from"), env.full(a));
    EXPECT_TRUE(nothingArrivesBeforeBarrier(*ca)) << "a read receipt gets no arrive receipt";
}

TEST_F(ImServerMessageTest, ClientBouncesPassWithoutGuidOrReceipt)
{
    std::string a = env.newUser("bouncer");
    std::string b = env.newUser("bounced");
    auto ca = env.connect(a);
    auto cb = env.connect(b);
    // The stanza has neither a body nor a receipt request, so the wait below goes by id;
    // isMessageWithBody would never match it.
    ca->send("<message type='error' id='b-1' to='" + env.full(b)
        + "'><error type='cancel'><service-unavailable "
          "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
    auto got = cb->waitForId("b-1");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->attr("type"), "error");
    EXPECT_FALSE(got->has("guid"));
    EXPECT_TRUE(nothingArrivesBeforeBarrier(*ca)) << "no receipt for a bounce";
}

TEST_F(ImServerMessageTest, MessageToAnUnknownUserComesBackAsError)
{
    std::string a = env.newUser("lonely");
    auto ca = env.connect(a);
    // No user of this name is created, so the relay has nowhere to deliver. The error returns
    // under the original id, which lets the sender match it to its message.
    ca->send(chat("ghost#appk@orbalt.test/Smack", "m-3", "anyone?"));
    auto err = ca->waitForId("m-3");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->attr("type"), "error");
    EXPECT_EQ(err->child("error")->attr("code"), "503");
}

// One message is the edge case where newest and oldest coincide; three make the order visible. The
// name becomes the test's suffix.
struct OfflineCase {
    const char* name;
    int messages;
};

class ImServerOfflineTest : public ImServerMessageTest,
                            public ::testing::WithParamInterface<OfflineCase> { };

// Follows stored messages through three stages: they are counted while the user is away, announced
// once at the first presence, then fetched over HTTP starting from the announced guid.
TEST_P(ImServerOfflineTest, StoredMessagesAreAnnouncedWithTheirCountAndServedByHistory)
{
    const int count = GetParam().messages;
    std::string a = env.newUser("sender");
    std::string b = env.newUser("away");
    auto ca = env.connect(a);
    for (int i = 0; i < count; ++i) {
        std::string id = "off" + std::to_string(i);
        ca->send(chat(env.full(b), id, "msg " + std::to_string(i)));
        // Waiting for each receipt before the next send fixes the storage order and makes sure the
        // server has handled every message before the count is read.
        ASSERT_TRUE(ca->waitFor([&](const XmlNode& n) { return isArriveReceipt(n, id); }))
            << "stored messages are still receipted";
    }
    EXPECT_EQ(env.server().offlineCount(b), count);

    // Logging in alone must not trigger delivery. Presence is held back so that the barrier check
    // can show the stream is still silent.
    auto cb = env.connect(b, /*withPresence=*/false);
    EXPECT_TRUE(nothingArrivesBeforeBarrier(*cb)) << "nothing before the initial presence";
    cb->presence();
    auto announce = cb->waitFor(
        [](const XmlNode& n) { return n.child("x", "ravo:offline:pushpull:count") != nullptr; });
    ASSERT_TRUE(announce);
    EXPECT_EQ(announce->child("x", "ravo:offline:pushpull:count")->text, std::to_string(count));
    // Ids start at off0, so with three messages the announcement must carry off2.
    EXPECT_EQ(announce->attr("id"), "off" + std::to_string(count - 1)) << "the newest message";
    EXPECT_EQ(announce->attr("from"), env.full(a));
    EXPECT_TRUE(nothingArrivesBeforeBarrier(*cb)) << "one announcement per conversation";
    // Announcing empties the offline count, yet the messages stay in the history, which the
    // request below relies on.
    EXPECT_EQ(env.server().offlineCount(b), 0);

    // The client then fetches `count` messages from the announced guid, newest first.
    httplib::Client http("127.0.0.1", env.server().httpPort());
    // The limit equals the number stored, so includebegin matters: for three messages the reply
    // must hold off2, the announced one, as well as off1 and off0.
    std::string body = "{\n  \"from\" : \"" + b + "\",\n  \"to\" : \"" + a + "\",\n  \"begin\" : \""
        + announce->attr("guid") + "\",\n  \"limit\" : " + std::to_string(count)
        + ",\n  \"direction\" : 1,\n  \"includebegin\" : 1\n}";
    auto res = http.Post("/hms/manage/selectchat", body, "");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    for (int i = 0; i < count; ++i) {
        // The stanzas sit inside JSON strings in the reply, so their quotes are escaped. For off2
        // the text searched for is id=\"off2\" with the backslashes included.
        std::string id = "id=\\\"off" + std::to_string(count - 1 - i) + "\\\"";
        auto at = res->body.find(id);
        EXPECT_NE(at, std::string::npos) << id;
    }
    // With a single message both searches find the same position and the strict comparison would
    // fail, so order is checked only from two messages up.
    if (count > 1) {
        EXPECT_LT(res->body.find("off" + std::to_string(count - 1)), res->body.find("off0"))
            << "newest first";
    }
}

INSTANTIATE_TEST_SUITE_P(, ImServerOfflineTest,
    ::testing::Values(OfflineCase { "One", 1 }, OfflineCase { "Three", 3 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImServerMessageTest, BlindCopiesFanOutAndTheSenderGetsOneReceipt)
{
    std::string a = env.newUser("bcc");
    std::string b = env.newUser("to1");
    std::string c = env.newUser("to2");
    auto ca = env.connect(a);
    auto cb = env.connect(b);
    auto cc = env.connect(c);
    // The stanza is addressed to the domain and the real recipients stand in the address list.
    // They are listed in the opposite order to the checks below, which read each client's own
    // stream and so do not depend on delivery order.
    ca->send("<message type='chat' to='orbalt.test' id='bcc-1'><addresses "
             "xmlns='http://jabber.org/protocol/address'><address type='bcc' jid='"
        + env.full(c) + "'/><address type='bcc' jid='" + env.full(b)
        + "'/></addresses><thread>t</thread>"
          "<request xmlns='urn:xmpp:receipts' type='arrive'/><body>to all</body></message>");
    for (auto* client : { cb.get(), cc.get() }) {
        auto got = client->waitFor(isMessageWithBody);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->attr("id"), "bcc-1");
        EXPECT_EQ(got->attr("from"), env.full(a));
        EXPECT_FALSE(got->child("addresses")) << "blind copies hide the list";
    }
    EXPECT_TRUE(ca->waitFor([](const XmlNode& n) { return isArriveReceipt(n, "bcc-1"); }));
    // A receipt per recipient would leave a second one in the stream ahead of the barrier.
    EXPECT_TRUE(nothingArrivesBeforeBarrier(*ca)) << "one receipt for the whole fan-out";
}

// Each kind of notice has its own XML shape, so the case carries the check for it. A failed ASSERT
// inside a check leaves just that function, which is enough to protect the pointer it guards.
struct NoticeCase {
    const char* name;
    NoticeKind kind;
    std::function<void(const XmlNode&)> check;
};

class ImServerNoticeTest : public ImServerMessageTest,
                           public ::testing::WithParamInterface<NoticeCase> { };

TEST_P(ImServerNoticeTest, NoticesReachOnlineAndReturningUsers)
{
    for (bool online : { true, false }) {
        SCOPED_TRACE(online ? "online" : "offline");
        std::string u = env.newUser("notified");
        // Left empty at first because the connection is made before the notice in one round and
        // after it in the other. Each round has a new user, so nothing stored in one can satisfy
        // the other.
        std::unique_ptr<RawXmppClient> c;
        if (online)
            c = env.connect(u);
        ASSERT_TRUE(
            env.server().sendNotice(u, GetParam().kind, "Orbalt团队消息", "{\"module\":\"task\"}"));
        if (!online)
            c = env.connect(u);
        auto got = c->waitFor([](const XmlNode& n) { return n.name == "message"; });
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->attr("guid").empty());
        GetParam().check(*got);
    }
}

INSTANTIATE_TEST_SUITE_P(, ImServerNoticeTest,
    ::testing::Values(NoticeCase { "System", NoticeKind::System,
                          [](const XmlNode& m) {
                              const XmlNode* x = m.child("x", "jabber:x:SystemMessageExtention");
                              ASSERT_TRUE(x);
                              EXPECT_EQ(x->child("title")->text, "Orbalt团队消息");
                              EXPECT_EQ(x->child("content")->text, "{\"module\":\"task\"}");
                          } },
        NoticeCase { "Team", NoticeKind::Team,
            [](const XmlNode& m) {
                const XmlNode* x = m.child("x", "http://jabber.org/protocol/pubacct");
                ASSERT_TRUE(x);
                EXPECT_EQ(x->at("msg/msg_digest")->text, "Orbalt团队消息");
                EXPECT_EQ(x->at("msg/msg_content")->text, "{\"module\":\"task\"}");
            } },
        NoticeCase { "Instruction", NoticeKind::Instruction,
            [](const XmlNode& m) { EXPECT_TRUE(m.child("Instruction")); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImServerMessageTest, NoticeCarriesTheGivenSender)
{
    std::string u = env.newUser("teamreader");
    auto c = env.connect(u);
    // The sender is given as a bare node; the server adds its domain and no resource.
    ASSERT_TRUE(env.server().sendNotice(u, NoticeKind::Team, "t", "c", "corpnotice#appk"));
    auto got = c->waitFor([](const XmlNode& n) { return n.name == "message"; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->attr("from"), "corpnotice#appk@orbalt.test");
}

TEST_F(ImServerMessageTest, ForgottenStoresLeaveNothingForTheNextLogin)
{
    std::string a = env.newUser("forgetter");
    std::string b = env.newUser("returner");
    auto ca = env.connect(a);
    ca->send(chat(env.full(b), "f-1", "stored"));
    ASSERT_TRUE(ca->waitFor([](const XmlNode& n) { return isArriveReceipt(n, "f-1"); }));
    ASSERT_TRUE(env.server().sendNotice(b, NoticeKind::System, "t", "{\"module\":\"teleconf\"}"));
    // Two things are stored for this user, a chat message and a notice, but the count is one:
    // notices are not part of it.
    EXPECT_EQ(env.server().offlineCount(b), 1);

    env.server().forgetStored();
    EXPECT_EQ(env.server().offlineCount(b), 0);
    // What comes afterwards is stored and delivered as before, and alone.
    ASSERT_TRUE(env.server().sendNotice(b, NoticeKind::System, "after", "{}"));
    auto cb = env.connect(b);
    auto got = cb->waitFor([](const XmlNode& n) { return n.name == "message"; });
    ASSERT_TRUE(got);
    const XmlNode* x = got->child("x", "jabber:x:SystemMessageExtention");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->child("title")->text, "after");
    // The first message received was already the later notice; this shows that the forgotten ones
    // do not trail behind it.
    EXPECT_TRUE(nothingArrivesBeforeBarrier(*cb)) << "neither the message nor the first notice";
}

TEST_F(ImServerMessageTest, AddressesMatchWithoutRegardToCase)
{
    int n = env.next();
    std::string mixed = "Mixed" + std::to_string(n) + "#AppK";
    ASSERT_TRUE(env.server().addUser({ mixed, kPassword, "M", "", "" }));
    std::string a = env.newUser("caser");
    auto ca = env.connect(a);
    // The client is built by hand so that login uses the mixed-case spelling of the name.
    RawXmppClient cm(env.ca());
    ASSERT_TRUE(cm.connect(env.server().xmppPort()));
    ASSERT_TRUE(cm.login(mixed, kPassword));
    cm.presence();
    // With n at 7, the account Mixed7#AppK must appear as mixed7#appk in the bound address.
    std::string lower = "mixed" + std::to_string(n) + "#appk";
    EXPECT_EQ(cm.jid(), lower + "@orbalt.test/Smack")
        << "nodes are folded as a server prepares them";
    // Both node and domain differ in case from the bound address, while the resource is spelled
    // the same.
    ca->send(chat(mixed + "@ORBALT.test/Smack", "case-1", "hi"));
    auto got = cm.waitFor(isMessageWithBody);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->attr("id"), "case-1");
}

TEST_F(ImServerMessageTest, InjectedStanzasReachTheUser)
{
    std::string u = env.newUser("injected");
    const std::string legacy
        = "<message from='g1#appk@group.orbalt.test' type='groupchat'><x "
          "xmlns='jabber:x:MemberUpdatedMessageExtention'><groupName>G</groupName><members>[]"
          "</members></x></message>";
    ASSERT_TRUE(env.server().sendStanza(u, legacy)) << "kept until the user comes";
    // An unclosed element is refused, and so is a well-formed stanza for an unknown user on the
    // next line.
    EXPECT_FALSE(env.server().sendStanza(u, "<message>"));
    EXPECT_FALSE(env.server().sendStanza("ghost#appk", legacy));
    auto c = env.connect(u);
    auto got = c->waitFor([](const XmlNode& n) { return n.name == "message"; });
    ASSERT_TRUE(got);
    // The injected text has no to attribute, so the server must have filled in the user's full
    // address.
    EXPECT_EQ(got->attr("to"), env.full(u));
    ASSERT_TRUE(got->child("x", "jabber:x:MemberUpdatedMessageExtention"));
    EXPECT_EQ(got->at("x/groupName")->text, "G");
}

TEST_F(ImServerMessageTest, ReplyRulesDropOrHoldBackAnswers)
{
    std::string a = env.newUser("ruled");
    auto c = env.connect(a);
    // The first rule drops one answer to the id drop-me, the second delays answers to late. Rules
    // are matched by request id, so prompt is untouched.
    env.server().addReplyRule({ "drop-me", 0, true, 1 });
    env.server().addReplyRule({ "late", 400, false, -1 });
    auto userinfo = [](const std::string& id) {
        return "<iq id='" + id + "' type='get'><query xmlns='jabber:iq:userinfo'/></iq>";
    };
    c->send(userinfo("drop-me"));
    c->send(userinfo("late"));
    c->send(userinfo("prompt"));
    auto first = c->waitFor([](const XmlNode& n) { return n.name == "iq"; });
    ASSERT_TRUE(first);
    // Requests went out as drop-me, late, prompt. Had the drop failed, drop-me would arrive here
    // first; had the delay failed, late would.
    EXPECT_EQ(first->attr("id"), "prompt") << "the held-back answer comes later";
    auto second = c->waitFor([](const XmlNode& n) { return n.name == "iq"; });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->attr("id"), "late");
    // The drop rule was for one answer only.
    auto again = c->request(userinfo("drop-me"), "drop-me");
    EXPECT_TRUE(again);
    // The server is shared through the environment, so a rule left behind could affect later
    // tests.
    env.server().clearReplyRules();
}

// A held answer waits for the test's word however long that takes, while later answers pass;
// one held for a stream that has ended goes nowhere.
TEST_F(ImServerMessageTest, HeldAnswersWaitForTheirRelease)
{
    std::string a = env.newUser("held");
    auto c = env.connect(a);
    env.server().addReplyRule({ "held-1", 0, false, 1, true });
    auto userinfo = [](const std::string& id) {
        return "<iq id='" + id + "' type='get'><query xmlns='jabber:iq:userinfo'/></iq>";
    };
    c->send(userinfo("held-1"));
    // The barrier's answer was requested after held-1, so an empty list shows both that the answer
    // is held and that later answers overtake it.
    auto stanzas = c->takeBeforeBarrier();
    ASSERT_TRUE(stanzas);
    EXPECT_TRUE(stanzas->empty()) << "the held answer came before the barrier's";
    EXPECT_EQ(env.server().releaseHeldReplies(), 1u);
    auto released = c->waitForId("held-1");
    ASSERT_TRUE(released);
    EXPECT_EQ(released->attr("type"), "result");
    // The rule was for one answer only; nothing is left to release.
    EXPECT_TRUE(c->request(userinfo("held-1"), "held-1"));
    EXPECT_EQ(env.server().releaseHeldReplies(), 0u);

    env.server().addReplyRule({ "held-2", 0, false, 1, true });
    c->send(userinfo("held-2"));
    // The round trip makes sure the server has processed held-2 and is holding its answer before
    // the stream closes. Without it the close could win and the zero below would prove nothing.
    ASSERT_TRUE(c->roundTrip());
    c->close();
    // The server notices the close in its own time, so this polls for up to about a second, 200
    // waits of 5 ms, and stops once the user is offline.
    for (int i = 0; i < 200 && env.server().isOnline(a); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(env.server().isOnline(a));
    EXPECT_EQ(env.server().releaseHeldReplies(), 0u);
    env.server().clearReplyRules();
}

TEST_F(ImServerMessageTest, ReceivedLogHoldsWhatClientsSent)
{
    std::string a = env.newUser("logged");
    auto c = env.connect(a);
    c->send("<message to='orbalt.test' id='log-1'><received xmlns='urn:ravo:xmpp:receipts' "
            "id='zz'/></message>");
    // The id zz belongs to no message sent here, yet the ack must be logged. The log also records
    // a channel, so the match asks for xmpp as well as the user.
    EXPECT_TRUE(env.server().waitForReceived(
        [&](const Received& r) {
            return r.channel == "xmpp" && r.user == a && r.text.find("log-1") != std::string::npos;
        },
        std::chrono::seconds(3)));
}

}  // namespace
}  // namespace imserver::testing
