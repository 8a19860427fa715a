// Nothing handed on twice: each way a message or receipt can reach the client more than once,
// against the IM stand-in, gives one delivered message and at most one report.
#include "tests/app/EIM_XMPP/ChatManagerReceiveSupport.h"

#include <algorithm>
#include <ostream>

namespace imreceive {
namespace {

using Strings = std::vector<std::string>;

// Declared ahead because the case table and the fixture need each other: a case holds a pointer to
// a function taking the fixture, and the fixture derives from WithParamInterface<DuplicateCase>. A
// reference parameter gets by with the incomplete type.
class DuplicateTest;

// One scenario with the totals expected at its end. `run` may check pages or outcomes of its own
// on the way; bodies, reads and arrives are compared by the test body after everything has
// settled, so they cover the whole run.
struct DuplicateCase {
    const char* name;
    void (*run)(DuplicateTest&);
    Strings bodies;  // the receive callback's, in order
    int reads;
    int arrives;
};

// gtest finds this overload by argument-dependent lookup and prints the name in a failure instead
// of the struct's raw bytes.
void PrintTo(const DuplicateCase& c, std::ostream* os)
{
    *os << c.name;
}

// The steps are public because the cases are plain lambdas, not members: they reach the inherited
// session state only through what is offered here.
class DuplicateTest : public ReceiveSessionTest, public testing::WithParamInterface<DuplicateCase> {
public:
    // Steps the cases are made of ----
    void online() { loggedIn(); }
    // Both copies carry the same id and the same guid, unlike a sender's resend, which shares only
    // the id.
    void injectTwice(const std::string& xml)
    {
        inject(xml);
        inject(xml);
    }
    std::shared_ptr<Peer> newPeer() { return peer(); }
    // Waits for a read receipt of `guid`: the receipts before it on the same stream are in too.
    void waitForReadOf(const std::string& guid)
    {
        // Entries read "<user> <guid>", so the match includes the space: waiting for "32" is not
        // satisfied by an entry that ends in "132".
        ASSERT_TRUE(waitUntil([&] {
            return std::any_of(reads_.begin(), reads_.end(), [&](const std::string& read) {
                return read.size() > guid.size() && read.ends_with(" " + guid);
            });
        }));
    }
    const std::string& user() const { return user_; }
    // The user comes online after `peer` sent `count` messages, and the announcement arrives.
    void comeOnlineAfter(Peer& p, int count)
    {
        // Ids run d-1, d-2 and so on with bodies m1, m2, so a body in an expectation tells its
        // place in the sending order.
        for (int i = 1; i <= count; ++i)
            p.sendChat(user_, "d-" + std::to_string(i), "m" + std::to_string(i));
        // The messages must be stored before the login. Otherwise some could arrive live, and the
        // announced count would fall short of `count`. The macro is needed because a failed ASSERT
        // inside a helper leaves only that helper.
        ASSERT_NO_FATAL_FAILURE(waitForOffline(p, count));
        loggedIn();
        ASSERT_TRUE(waitUntil([&] { return !announced_.empty(); }));
    }
    // Asks for one page and returns it complete. The callbacks fill the local result through a
    // reference, so the wait has to come before the return.
    PageResult page(const Peer& p, int limit, bool offline)
    {
        PageResult result;
        // Begins at the first announced message, or with an empty guid in the cases where the user
        // was online throughout and nothing was announced.
        std::string begin = announced_.empty() ? std::string() : announced_[0]->guid;
        requestPage(std::make_shared<HistoryMessageRequestModel>(p.user, begin, "", limit, true),
            offline, result);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one
        // to return.
        EXPECT_TRUE(waitUntil([&] { return result.done; }));
        EXPECT_FALSE(result.error);
        return result;
    }
    // Sends a raw stanza past the message facade, so there is no MessageModel and no outcome
    // callback. The client acknowledges the server's arrive receipt under the sent message's id,
    // so the wait ends once that receipt was handled. It also counts as one in `arrives_`.
    void sendOwn(const Peer& p, const std::string& id, const std::string& body)
    {
        xmpp::XmlElement m { "message" };
        m.setAttribute("id", id);
        m.setAttribute("to", p.node + "@orbalt.test/Smack");
        m.setAttribute("type", "chat");
        m.addChild(xmpp::XmlElement { "body" }).setText(body);
        ASSERT_TRUE(XMPPManager::defaultManager()->send(std::move(m)));
        ASSERT_TRUE(waitUntil([&] { return acked(id); }));
    }
    // Sends through the message facade and waits for its first outcome; later ones add up.
    std::shared_ptr<std::vector<bool>> sendThroughTheFacade(
        const Peer& p, const std::string& id, const std::string& body)
    {
        // Shared with the completion lambda, which may be called again after this function has
        // returned. A second outcome then still has a vector to land in, where the caller sees it.
        auto outcomes = std::make_shared<std::vector<bool>>();
        auto m = MessageModel::create();
        m->messageID = id;
        m->to = p.user;
        m->chatType = MessageModel::kChatSingle;
        m->fileType = MessageModel::kText;
        m->msg = body;
        NRIMChatManager::defaultManager()->sendText(
            m, [](auto, double) {},
            [outcomes](bool ok, NRIMError, auto) { outcomes->push_back(ok); });
        EXPECT_TRUE(waitUntil([&] { return !outcomes->empty(); }));
        return outcomes;
    }
    void runPastEveryDeadline()
    {
        // Moves the virtual clock beyond the send deadline, so that a time-out still armed for a
        // message already confirmed would fire now and add a second outcome.
        clock_->runFor(XMPPManager::kSendDeadlineSeconds + 20);
        clock_->runUntilIdle();
    }
    void waitForBodies(std::size_t n)
    {
        // At least `n`, not exactly: a surplus delivery must not stall the wait, and it shows
        // later when the bodies are compared.
        ASSERT_TRUE(waitUntil([&] { return messages_.size() >= n; }));
    }
    // A bodiless error stanza adds nothing to bodies, reads or arrives, so it can follow any case
    // without disturbing its totals.
    void settle() { inject("<message type='error' id='settle' from='orbalt.test'/>"); }
};

// Settling and running the clock dry come before the comparison, so a late second delivery is
// counted instead of slipping past the end of the test.
TEST_P(DuplicateTest, HandsEachOnOnce)
{
    const DuplicateCase& c = GetParam();
    c.run(*this);
    settle();
    clock_->runUntilIdle();
    EXPECT_EQ(bodies(), c.bodies);
    EXPECT_EQ(static_cast<int>(reads_.size()), c.reads) << testing::PrintToString(reads_);
    EXPECT_EQ(static_cast<int>(arrives_.size()), c.arrives) << testing::PrintToString(arrives_);
}

// The prefix is empty and the last argument turns each case's name into the test's suffix, so
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, DuplicateTest,
    testing::Values(DuplicateCase { "TheSameStanzaTwice",
                        [](DuplicateTest& t) {
                            t.online();
                            t.injectTwice(
                                "<message type='chat' id='s1' guid='5' "
                                "from='x#appk@orbalt.test/Smack'><body>once</body></message>");
                        },
                        { "once" }, 0, 0 },
        DuplicateCase { "TheSendersResendUnderANewGuid",
            [](DuplicateTest& t) {
                t.online();
                auto p = t.newPeer();
                p->sendChat(t.user(), "again", "resent");
                p->sendChat(t.user(), "again", "resent");
                // A marker behind the two copies on the same stream. Were the repeat handed on,
                // the bodies would be "resent", "resent", "next" and the comparison would fail.
                p->sendChat(t.user(), "next", "next");
                t.waitForBodies(2);
            },
            { "resent", "next" }, 0, 0 },
        DuplicateCase { "LiveThenTheOfflinePage",
            [](DuplicateTest& t) {
                auto p = t.newPeer();
                // With one message waiting, the announcement is that message, so m1 has been
                // delivered before the page is asked for and the page has nothing new to give.
                t.comeOnlineAfter(*p, 1);
                auto page = t.page(*p, 20, true);
                EXPECT_TRUE(page.records.empty()) << page.records.size();
            },
            { "m1" }, 0, 0 },
        DuplicateCase { "OverlappingOfflinePages",
            [](DuplicateTest& t) {
                auto p = t.newPeer();
                t.comeOnlineAfter(*p, 3);
                // Records run newest first while the callbacks run oldest first. The page of two
                // returns m3, m2 and delivers m2, m3; the page of twenty covers all three but
                // yields only m1, which gives the order m2, m3, m1 below.
                EXPECT_EQ(bodiesOf(t.page(*p, 2, true).records), (Strings { "m3", "m2" }));
                EXPECT_EQ(bodiesOf(t.page(*p, 20, true).records), Strings { "m1" });
            },
            { "m2", "m3", "m1" }, 0, 0 },
        DuplicateCase { "TheOfflinePageThenAHistoryPage",
            [](DuplicateTest& t) {
                auto p = t.newPeer();
                t.comeOnlineAfter(*p, 2);
                (void)t.page(*p, 20, true);
                // A history page lists messages that were already delivered, but does not call the
                // receive callback, so the bodies stay at m1, m2.
                EXPECT_EQ(bodiesOf(t.page(*p, 20, false).records), (Strings { "m2", "m1" }));
            },
            { "m1", "m2" }, 0, 0 },
        DuplicateCase { "AReadReceiptTwice",
            [](DuplicateTest& t) {
                t.online();
                auto p = t.newPeer();
                p->sendReadReceipt(t.user(), "31");
                p->sendReadReceipt(t.user(), "31");
                // The marker: once 32 is in, both copies of 31 have gone by. The expected two
                // reads are 31 once and 32 once.
                p->sendReadReceipt(t.user(), "32");
                t.waitForReadOf("32");
            },
            {}, 2, 0 },
        DuplicateCase { "AnArriveReceiptTwice",
            [](DuplicateTest& t) {
                t.online();
                // The stanza's own id is r1, while the inner id "mine" names the message being
                // confirmed.
                t.injectTwice("<message id='r1' from='orbalt.test'><received "
                              "xmlns='urn:xmpp:receipts' id='mine' guid='1' type='arrive'/>"
                              "</message>");
            },
            {}, 0, 1 },
        DuplicateCase { "OwnMessagesInAnOfflinePage",
            [](DuplicateTest& t) {
                t.online();
                auto p = t.newPeer();
                t.sendOwn(*p, "own-1", "mine");
                p->sendChat(t.user(), "theirs-1", "theirs");
                // Both sides' messages are in the conversation before the page is requested. It
                // must still come back empty: "mine" is the user's own and "theirs" was delivered
                // live.
                t.waitForBodies(1);
                auto page = t.page(*p, 20, true);
                EXPECT_TRUE(page.records.empty()) << page.records.size();
            },
            { "theirs" }, 0, 1 },
        DuplicateCase { "AnOwnSentMessageInThePagesReportsItsSendOnce",
            [](DuplicateTest& t) {
                t.online();
                auto p = t.newPeer();
                auto outcomes = t.sendThroughTheFacade(*p, "own-2", "mine");
                EXPECT_TRUE(t.page(*p, 20, true).records.empty());
                // The same own message is left out of the offline page but listed in the history
                // page. Neither reading may report the send again.
                EXPECT_EQ(bodiesOf(t.page(*p, 20, false).records), Strings { "mine" });
                t.runPastEveryDeadline();
                EXPECT_EQ(*outcomes, std::vector<bool> { true });
            },
            {}, 0, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imreceive
