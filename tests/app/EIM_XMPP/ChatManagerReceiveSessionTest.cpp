// The receive path against the IM stand-in: acknowledgements, offline announcements and the
// offline and history pages, read receipts in, out and offline, and senders that may not say
// what they say.
#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/ImSenderRules.h"
#include "app/EIM_XMPP/NRIMGroupManager.h"
#include "platform/foundation/Json.h"
#include "tests/app/EIM_XMPP/ChatManagerReceiveSupport.h"

#include <httplib.h>

#include <ostream>
#include <thread>

namespace imreceive {
namespace {

using Strings = std::vector<std::string>;

// Acknowledgements ------------------------------------------------------------------------------

struct AckCase {
    const char* name;
    std::string xml;  // handed to the user as it is
    std::string ackedId;  // "" when nothing may be acknowledged
    // An id that must stay unacknowledged. The first case uses "none", which no stanza carries,
    // because it has no second id that could be mistaken for the right one.
    std::string notAckedId;
};

void PrintTo(const AckCase& c, std::ostream* os)
{
    *os << c.name;
}

// A parameterised suite needs a fixture type of its own; ReceiveSessionTest itself stays free for
// the plain TEST_F tests below.
class AckTest : public ReceiveSessionTest, public testing::WithParamInterface<AckCase> { };

TEST_P(AckTest, AcknowledgesTheRightId)
{
    const AckCase& c = GetParam();
    loggedIn();
    inject(c.xml);
    // An empty id means no acknowledgement is expected, as for the instruction. Only the negative
    // check then applies.
    if (!c.ackedId.empty()) {
        EXPECT_TRUE(acked(c.ackedId)) << testing::PrintToString(acks());
    }
    EXPECT_FALSE(acked(c.notAckedId)) << testing::PrintToString(acks());
}

// A receipt has two ids: r77 belongs to the stanza and own-1 to the message it answers. The
// acknowledgement has to name the second.
INSTANTIATE_TEST_SUITE_P(, AckTest,
    testing::Values(AckCase { "AMessageByItsOwnId",
                        "<message type='chat' id='m-1' "
                        "from='x#appk@orbalt.test/Smack'><body>hi</body></message>",
                        "m-1", "none" },
        AckCase { "AReceiptByTheIdItAnswers",
            "<message id='r77' from='orbalt.test'><received xmlns='urn:xmpp:receipts' "
            "id='own-1' guid='77' type='arrive'/></message>",
            "own-1", "r77" },
        AckCase { "AnInstructionNotAtAll",
            "<message id='ins-1' from='orbalt.test'><Instruction>sync</Instruction></message>", "",
            "ins-1" }),
    [](const auto& info) { return std::string(info.param.name); });

// With the app's consent, what it stores is acknowledged only once it says it stored it; a
// receipt, a repeat or a stanza it does not take is acknowledged as it comes.
struct WithheldCase {
    const char* name;
    std::string xml;
    std::string id;  // the id acknowledged
    // True when the acknowledgement must wait for acknowledgeStored(), false when it goes out as
    // soon as the stanza is handled.
    bool withheld;
};

void PrintTo(const WithheldCase& c, std::ostream* os)
{
    *os << c.name;
}

class WithheldAckTest : public ReceiveSessionTest,
                        public testing::WithParamInterface<WithheldCase> { };

// Compares counts before and after instead of asking whether the id was acknowledged at all,
// because in the repeat case the id has been acknowledged once already.
TEST_P(WithheldAckTest, WaitsForTheAppToHaveStoredIt)
{
    const WithheldCase& c = GetParam();
    loggedIn();
    NRIMChatManager::defaultManager()->setAcknowledgesAfterStoring(true);
    // A message handed on before: its repeat is not the app's to store again.
    inject("<message type='chat' id='seen-1' from='x#appk@orbalt.test/Smack'><body>1</body>"
           "</message>");
    // Settles the first copy of seen-1. Without this and the barrier after it, that
    // acknowledgement could arrive after `before` was taken and be counted as the repeat's.
    NRIMChatManager::defaultManager()->acknowledgeStored("seen-1");
    ASSERT_NO_FATAL_FAILURE(barrier());
    auto count = [&] {
        auto all = acks();
        return std::count(all.begin(), all.end(), c.id);
    };
    // For ARepeat this is 1 and the injected copy brings it to 2, a difference of 1. The other ids
    // start from 0.
    const auto before = count();
    inject(c.xml);
    EXPECT_EQ(count() - before, c.withheld ? 0 : 1) << testing::PrintToString(acks());
    // What was acknowledged on arrival is done here; calling acknowledgeStored() for it is not
    // part of the case.
    if (!c.withheld)
        return;
    NRIMChatManager::defaultManager()->acknowledgeStored(c.id);
    ASSERT_NO_FATAL_FAILURE(barrier());
    // Exactly one: the app's word releases the acknowledgement that was held back and does not add
    // another.
    EXPECT_EQ(count() - before, 1);
}

// Both announcements are withheld, though they differ in what they deliver: with a count of 3 the
// messages are still to be fetched, with a count of 1 the stanza is the message itself.
INSTANTIATE_TEST_SUITE_P(, WithheldAckTest,
    testing::Values(
        WithheldCase { "AMessageHandedOn",
            "<message type='chat' id='m-1' from='x#appk@orbalt.test/Smack'><body>hi</body>"
            "</message>",
            "m-1", true },
        WithheldCase { "AnAnnouncementOfThree",
            "<message type='chat' id='o-3' from='x#appk@orbalt.test/Smack'><body>3</body>"
            "<x xmlns='ravo:offline:pushpull:count'>3</x></message>",
            "o-3", true },
        WithheldCase { "AnAnnouncementOfOneIsItsMessage",
            "<message type='chat' id='o-1' from='x#appk@orbalt.test/Smack'><body>1</body>"
            "<x xmlns='ravo:offline:pushpull:count'>1</x></message>",
            "o-1", true },
        WithheldCase { "AReceipt",
            "<message id='r78' from='orbalt.test'><received xmlns='urn:xmpp:receipts' "
            "id='own-2' guid='78' type='arrive'/></message>",
            "own-2", false },
        WithheldCase { "ARepeat",
            "<message type='chat' id='seen-1' from='x#appk@orbalt.test/Smack'><body>1</body>"
            "</message>",
            "seen-1", false },
        WithheldCase { "AnErrorThatDeliversNothing",
            "<message type='error' id='e-1' from='orbalt.test'/>", "e-1", false }),
    [](const auto& info) { return std::string(info.param.name); });

// The server announces again what was never acknowledged: the app's fetch failed or its stream
// ended first. Acknowledged as a repeat, the waiting messages would be dropped unfetched.
TEST_F(ReceiveSessionTest, AnAnnouncementThatComesAgainIsReportedAgainAndWithheld)
{
    loggedIn();
    NRIMChatManager::defaultManager()->setAcknowledgesAfterStoring(true);
    const std::string announcement = "<message type='chat' id='o-3' "
                                     "from='x#appk@orbalt.test/Smack'><body>3</body>"
                                     "<x xmlns='ravo:offline:pushpull:count'>3</x></message>";
    // Counts the acknowledgements of the announcement's id, so that a doubled one would show as 2.
    auto count = [&] {
        auto all = acks();
        return std::count(all.begin(), all.end(), std::string("o-3"));
    };
    inject(announcement);
    // No acknowledgeStored() comes between the two, which is the state in which a server announces
    // again.
    inject(announcement);
    ASSERT_NO_FATAL_FAILURE(barrier());
    // An ordinary message with a known id would be dropped as a repeat; an unacknowledged
    // announcement has to reach the app both times, so that it can try its fetch again.
    EXPECT_EQ(announced_.size(), 2u);
    EXPECT_EQ(count(), 0) << testing::PrintToString(acks());
    // One call answers for both copies: the count goes from 0 to 1, not to 2.
    NRIMChatManager::defaultManager()->acknowledgeStored("o-3");
    ASSERT_NO_FATAL_FAILURE(barrier());
    EXPECT_EQ(count(), 1);
    // The count is 3, so the body that came along is not handed on as a message; it would come
    // with the offline page.
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ReceiveSessionTest, TheServersArriveReceiptIsAcknowledgedByTheSentMessagesId)
{
    loggedIn();
    auto p = peer();
    xmpp::XmlElement m { "message" };
    m.setAttribute("id", "sent-1");
    m.setAttribute("to", p->node + "@orbalt.test/Smack");
    m.setAttribute("type", "chat");
    m.addChild(xmpp::XmlElement { "body" }).setText("hello");
    // Sent as a raw stanza with a known id, so that the receipt the server returns can be matched
    // to it.
    ASSERT_TRUE(XMPPManager::defaultManager()->send(std::move(m)));
    ASSERT_TRUE(waitUntil([&] { return acked("sent-1"); }));
    // An arrive report is recorded as "<user> <message id>", here under the signed-in user's own
    // name.
    EXPECT_EQ(arrives_, Strings { user_ + " sent-1" });
    // rfind with position 0 finds the letter only at the very start, so this rejects ids beginning
    // with "r", taken here as the receipts' own. It works because sent-1 begins otherwise.
    for (const auto& id : acks())
        EXPECT_NE(id.rfind('r', 0), 0u) << "acknowledged the receipt's own id " << id;
}

// Offline announcements and pages ------------------------------------------------------------

struct OfflineCase {
    const char* name;
    int waiting;
    // One waiting message brings two callbacks, the announcement and the message; several bring
    // the announcement alone.
    Strings eventsAtLogin;  // the callbacks the login brings, in order
    // Everything delivered so far, oldest first, including what the login already brought.
    Strings afterPage;  // the receive callback's bodies after the offline page
    // Newest first, and without messages delivered before the page: for a single waiting message
    // it is empty.
    Strings pageRecords;  // the page's result
};

void PrintTo(const OfflineCase& c, std::ostream* os)
{
    *os << c.name;
}

class OfflineTest : public ReceiveSessionTest, public testing::WithParamInterface<OfflineCase> { };

// Follows one conversation through both stages: the login may only announce, or deliver a sole
// message, and the page that follows hands on the rest, so that after both each body was received
// once.
TEST_P(OfflineTest, AnnouncesThenDeliversEachMessageOnce)
{
    const OfflineCase& c = GetParam();
    auto p = peer();
    for (int i = 1; i <= c.waiting; ++i)
        p->sendChat(user_, "off-" + std::to_string(i), "m" + std::to_string(i));
    // Logging in sooner could split the messages into live and stored ones and change the
    // announced count.
    ASSERT_NO_FATAL_FAILURE(waitForOffline(*p, c.waiting));

    loggedIn();
    ASSERT_TRUE(waitUntil([&] { return !announced_.empty(); }));
    // Gives any further callback the login might cause time to show up before the recorded events
    // are compared.
    inject("<message type='error' id='settle' from='orbalt.test'/>");
    EXPECT_EQ(events_, c.eventsAtLogin);
    ASSERT_EQ(announced_.size(), 1u);
    EXPECT_EQ(announced_[0]->offlineCount, c.waiting);

    PageResult page;
    // Starts at the announced guid, the newest waiting message, with the last argument true so
    // that this message belongs to the page. For three waiting ones m3 heads the records.
    requestPage(
        std::make_shared<HistoryMessageRequestModel>(p->user, announced_[0]->guid, "", 20, true),
        true, page);
    ASSERT_TRUE(waitUntil([&] { return page.done; }));
    ASSERT_FALSE(page.error);
    EXPECT_EQ(bodies(), c.afterPage);
    EXPECT_EQ(bodiesOf(page.records), c.pageRecords);
    // Messages from a page must look like live ones: unread, and with the sender reduced to the
    // plain user name, without app key, domain or resource.
    for (const auto& m : messages_) {
        EXPECT_FALSE(m->isRead);
        EXPECT_EQ(m->from, p->user);
    }
}

INSTANTIATE_TEST_SUITE_P(, OfflineTest,
    testing::Values(OfflineCase { "One", 1, { "announce 1", "message m1" }, { "m1" }, {} },
        OfflineCase { "Three", 3, { "announce 3" }, { "m1", "m2", "m3" }, { "m3", "m2", "m1" } }),
    [](const auto& info) { return std::string(info.param.name); });

// The offline page is the conversation's history, so the user's own messages (sent from another
// device while these waited) take places in it: the fetch goes on to older pages until it has
// as many of the peer's messages as were announced, and only then is the announcement acked.
TEST_F(ReceiveSessionTest, AnOfflineFetchReadsPastTheUsersOwnMessagesToEveryWaitingOne)
{
    auto p = peer();
    // A second stream for the same user. It receives the peer's messages and sends the user's own,
    // while the client under test is still signed out.
    auto device = otherDevice();
    auto handedToDevice
        = [&](std::size_t n) { ASSERT_TRUE(waitUntil([&] { return device->inbox.size() >= n; })); };
    // Builds the history w1, u1, w2, u2, w3. Two streams have no order between them, so each
    // message is waited for before the other side sends the next.
    for (int i = 1; i <= 3; ++i) {
        p->sendChat(user_, "w-" + std::to_string(i), "w" + std::to_string(i));
        ASSERT_NO_FATAL_FAILURE(handedToDevice(static_cast<std::size_t>(i)));
        // No own message after w3, so the newest entry in the history is the one that gets
        // announced. The newest three entries are w3, u2, w2: a fetch that stopped at three
        // entries would miss w1.
        if (i < 3) {
            device->sendChat(p->user, "u-" + std::to_string(i), "u" + std::to_string(i));
            ASSERT_NO_FATAL_FAILURE(roundTrip(*device));
        }
    }
    // The delegate goes first, so that the deliberate disconnect is not reported to the device
    // object.
    device->stream->removeDelegate(device.get());
    device->stream->disconnect();
    // Three and not five: the user's own u1 and u2 do not wait for the user. The login has to come
    // after this, when all three are held for it.
    ASSERT_TRUE(waitUntil([&] { return server().offlineCount(node_) == 3; }));

    // Set before the login, because the announcement arrives with it and would otherwise be
    // acknowledged at once.
    NRIMChatManager::defaultManager()->setAcknowledgesAfterStoring(true);
    loggedIn();
    ASSERT_TRUE(waitUntil([&] { return !announced_.empty(); }));
    ASSERT_NO_FATAL_FAILURE(barrier());
    ASSERT_EQ(announced_.size(), 1u);
    const auto announcement = announced_[0];
    ASSERT_EQ(announcement->offlineCount, 3);

    PageResult page;
    // The limit is the announced count of 3, which stands for messages of the peer and not for
    // entries of the history.
    requestPage(std::make_shared<HistoryMessageRequestModel>(p->user, announcement->guid, "",
                    static_cast<std::int32_t>(announcement->offlineCount), true),
        true, page);
    ASSERT_TRUE(waitUntil([&] { return page.done; }));
    ASSERT_FALSE(page.error);
    EXPECT_EQ(bodies(), (Strings { "w1", "w2", "w3" }));
    EXPECT_EQ(bodiesOf(page.records), (Strings { "w3", "w2", "w1" }));

    // A single acknowledgement, by the announcement's message id, covers everything it announced:
    // the server's count drops from 3 to 0.
    NRIMChatManager::defaultManager()->acknowledgeStored(announcement->messageID);
    ASSERT_NO_FATAL_FAILURE(barrier());
    EXPECT_EQ(server().offlineCount(node_), 0);
}

TEST_F(ReceiveSessionTest, AHistoryPageHoldsBothSidesNewestFirstAndDeliversNothing)
{
    loggedIn();
    auto p = peer();
    p->sendChat(user_, "h-1", "first");
    ASSERT_TRUE(waitUntil([&] { return !messages_.empty(); }));
    // Lets whatever follows the first message finish, so that the body checked next is the fixed
    // starting point for the later check that the page delivers nothing.
    ASSERT_NO_FATAL_FAILURE(settleAfter(*p));
    ASSERT_EQ(bodies(), Strings { "first" });
    xmpp::XmlElement mine { "message" };
    mine.setAttribute("id", "h-2");
    mine.setAttribute("to", p->node + "@orbalt.test/Smack");
    mine.setAttribute("type", "chat");
    mine.addChild(xmpp::XmlElement { "body" }).setText("second");
    ASSERT_TRUE(XMPPManager::defaultManager()->send(std::move(mine)));
    // The server's receipt for h-2 has been handled, so the server has taken the message before
    // the page is requested.
    ASSERT_TRUE(waitUntil([&] { return acked("h-2"); }));

    // Empties the server's log, so that the request found below belongs to this page.
    server().clearReceived();
    PageResult page;
    requestPage(
        std::make_shared<HistoryMessageRequestModel>(p->user, "", "", 20, true), false, page);
    ASSERT_TRUE(waitUntil([&] { return page.done; }));
    ASSERT_FALSE(page.error);
    EXPECT_EQ(bodiesOf(page.records), (Strings { "second", "first" }));
    ASSERT_EQ(page.records.size(), 2u);
    // The sides are told apart by `from`: the user's own message heads the page because it was
    // sent last.
    EXPECT_EQ(page.records[0]->from, user_);
    EXPECT_EQ(page.records[1]->from, p->user);
    // Unchanged since before the page: a history page returns its records but leaves the receive
    // callback alone.
    EXPECT_EQ(bodies(), Strings { "first" });

    const auto requests = server().received();
    // HTTP requests appear in the same log as stanzas, with the method and path in the `user`
    // field.
    auto asked = std::find_if(requests.begin(), requests.end(),
        [](const imserver::Received& r) { return r.user == "POST /hms/manage/selectchat"; });
    // Must stop the test on failure, since the iterator is dereferenced next.
    ASSERT_NE(asked, requests.end());
    auto body = foundation::Json::parse(asked->text);
    // Both sides are named to the history server by their nodes, not by the plain user names the
    // app works with.
    EXPECT_EQ(body["from"].string(), node_);
    EXPECT_EQ(body["to"].string(), p->node);
}

// The history server answers a page the stand-in would never store: entries listed twice,
// entries that are no message or no XML, entries without id or guid, and one that is no text.
TEST_F(ReceiveSessionTest, AHistoryPageKeepsEachStoredMessageOnceAndSkipsWhatIsNoMessage)
{
    loggedIn();
    // An empty id leaves the attribute out altogether, which differs from sending it with an empty
    // value.
    auto message = [](const std::string& id, const std::string& body) {
        return "<message type='chat'" + (id.empty() ? std::string() : " id='" + id + "'")
            + " from='x#appk@orbalt.test/Smack'><body>" + body + "</body></message>";
    };
    // Message "a" appears three times, twice in a row and once at the end, so removing only
    // adjacent repeats would not be enough. The id-less message appears twice on purpose.
    foundation::Array entries { foundation::Value(message("a", "one")),
        foundation::Value(message("a", "one")), foundation::Value("<iq id='q' type='get'/>"),
        foundation::Value("<message id='c'><body>cut"), foundation::Value(message("", "no id")),
        foundation::Value(7), foundation::Value(message("", "no id")),
        foundation::Value(message("b", "two")), foundation::Value(message("a", "one")) };
    const auto page = foundation::Json::write(foundation::Value(std::move(entries)));
    ASSERT_TRUE(page);

    httplib::Server history;
    history.set_keep_alive_max_count(1);  // closes after the page: stop() waits for no idle link
    history.Post("/hms/manage/selectchat", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(*page, "application/json");
    });
    // Binding here and listening on the thread makes the port known before anything else starts,
    // and lets the system pick a free one.
    const int port = history.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { history.listen_after_bind(); });
    // Requests must not go out, nor stop() be called, before the listening loop is running.
    ASSERT_TRUE(waitUntil([&] { return history.is_running(); }));
    auto config = CImServerConfigModel::defaultManager();
    // The configuration is a shared singleton, so the real address is kept here and put back as
    // soon as the page is in.
    const std::string stored = config->serverHms;
    config->serverHms = "127.0.0.1:" + std::to_string(port);

    PageResult result;
    requestPage(std::make_shared<HistoryMessageRequestModel>("x", "", "", 20, true), false, result);
    // EXPECT and not ASSERT: an early return would skip the join, and destroying a joinable
    // std::thread ends the process. It would also leave the changed address in the configuration.
    EXPECT_TRUE(waitUntil([&] { return result.done; }));
    config->serverHms = stored;
    // The thread is blocked in its listening loop, so the stop has to come before the join.
    history.stop();
    serving.join();

    ASSERT_TRUE(result.done);
    ASSERT_FALSE(result.error);
    // "a" is kept where it first appears, and the iq, the cut-off XML and the number 7 are
    // skipped. Both "no id" entries stay, because without id or guid nothing shows them to be the
    // same message.
    EXPECT_EQ(bodiesOf(result.records), (Strings { "one", "no id", "no id", "two" }));
    EXPECT_TRUE(bodies().empty());
}

struct PageFailureCase {
    const char* name;
    // Builds the request inside the running test, not when the table is set up, so a case can also
    // change the session just before asking.
    std::function<std::shared_ptr<HistoryMessageRequestModel>(const std::string& user)> make;
    int code;
};

void PrintTo(const PageFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class PageFailureTest : public ReceiveSessionTest,
                        public testing::WithParamInterface<PageFailureCase> { };

// Counts success and failure in the same variable, so a request that reported both ways, or failed
// twice, ends with more than one call.
TEST_P(PageFailureTest, FailsOnceWithItsCode)
{
    const PageFailureCase& c = GetParam();
    loggedIn();
    int calls = 0;
    // Stays empty if only the success callback runs, and then cannot equal the expected code.
    std::optional<int> code;
    NRIMChatManager::defaultManager()->requestHistoryMessage(
        c.make(user_), [&](auto) { ++calls; },
        [&](NRIMError e) {
            ++calls;
            code = e.code();
        });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    // A minute of virtual time after the first callback gives a time-out or retry the chance to
    // report a second time.
    clock_->runFor(60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, c.code);
}

// In the first case the nullptr becomes an empty shared_ptr, so the request itself is missing. The
// others pass a request with something wrong in it or in the caller.
INSTANTIATE_TEST_SUITE_P(, PageFailureTest,
    testing::Values(PageFailureCase { "NoRequest", [](const std::string&) { return nullptr; }, 8 },
        PageFailureCase { "NoLimit",
            [](const std::string&) {
                // The limit of 0 is the only thing at fault; peer and guids are as in the cases
                // around it.
                return std::make_shared<HistoryMessageRequestModel>("peer", "", "", 0, true);
            },
            12 },
        PageFailureCase { "IllegalGuid",
            [](const std::string&) {
                return std::make_shared<HistoryMessageRequestModel>("peer", "abc", "", 20, true);
            },
            21 },
        PageFailureCase { "UnknownCaller",
            [](const std::string&) {
                // Runs after the login, so the session is a valid one and only the name the
                // request is made under is unknown.
                NRIMPersonal::shareInstance()->userName = "nobody";
                return std::make_shared<HistoryMessageRequestModel>("peer", "", "", 20, true);
            },
            19 }),
    [](const auto& info) { return std::string(info.param.name); });

// Read receipts ---------------------------------------------------------------------------------

TEST_F(ReceiveSessionTest, AReadReceiptFromAPeerIsReportedOnce)
{
    loggedIn();
    auto p = peer();
    p->sendReadReceipt(user_, "4242");
    p->sendReadReceipt(user_, "4242");
    // A marker behind both receipts on the same stream: once it is delivered, the second copy has
    // gone by as well.
    p->sendChat(user_, "after", "after");
    ASSERT_TRUE(waitUntil([&] { return !messages_.empty(); }));
    ASSERT_NO_FATAL_FAILURE(settleAfter(*p));
    EXPECT_EQ(bodies(), Strings { "after" });
    // Read reports are recorded as "<reader> <guid>"; the one entry stands for two receipts with
    // the same guid.
    EXPECT_EQ(reads_, Strings { p->user + " 4242" });
    EXPECT_TRUE(announced_.empty());
}

TEST_F(ReceiveSessionTest, AReadReceiptGoesToThePeer)
{
    loggedIn();
    auto p = peer();
    auto refused
        = NRIMChatManager::defaultManager()->sendMessageReadReceiptWithUserName(p->user, "777");
    // The call returns an error only when it refuses, so an empty result means the receipt was
    // accepted for sending.
    EXPECT_FALSE(refused) << refused->code();
    ASSERT_TRUE(waitUntil([&] { return !p->inbox.empty(); }));
    const auto* receipt = p->inbox[0].child("received", "urn:xmpp:receipts");
    // Stops the test before the pointer is used if the stanza holds no receipt.
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->attribute("guid"), "777");
    // "readed" is the spelling used in the stanza. The refusal test below searches for the same
    // word, so the two have to change together.
    EXPECT_EQ(receipt->attribute("type"), "readed");
    // The stanza carries a full address; the part before the "#" is the plain user name.
    EXPECT_EQ(ImAddress::userPartBeforeHash(p->inbox[0].attribute("from")), user_);
}

struct ReadRefusalCase {
    const char* name;
    bool online;
    // False makes the reachability check report no network, while the test's real connection stays
    // as it was.
    bool network;
    std::string user;
    std::string guid;
    // The code of the error returned by the call itself; there is no callback to wait for.
    int code;
};

void PrintTo(const ReadRefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadRefusalTest : public ReceiveSessionTest,
                        public testing::WithParamInterface<ReadRefusalCase> { };

// Checks two things: the code returned, and that nothing resembling a read receipt reached the
// server all the same.
TEST_P(ReadRefusalTest, RefusesWithoutSending)
{
    const ReadRefusalCase& c = GetParam();
    if (c.online)
        loggedIn();
    // Comes after the login, so that the case has a signed-in session which then finds itself
    // without network.
    if (!c.network)
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    // Work left over from the login is finished before the log is emptied, so that what is found
    // afterwards was caused by the refused call.
    clock_->runUntilIdle();
    server().clearReceived();
    auto refused
        = NRIMChatManager::defaultManager()->sendMessageReadReceiptWithUserName(c.user, c.guid);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), c.code);
    // A receipt that was queued despite the refusal would go out now, before the log is searched.
    clock_->runUntilIdle();
    for (const auto& r : server().received())
        EXPECT_EQ(r.text.find("readed"), std::string::npos) << r.text;
}

// The first case fixes the order of the checks: its guid "a-b" has a hyphen and would give 21 on
// its own, but the missing network is found first and gives 18.
INSTANTIATE_TEST_SUITE_P(, ReadRefusalTest,
    testing::Values(ReadRefusalCase { "NoNetworkWhateverTheGuid", true, false, "peer", "a-b", 18 },
        ReadRefusalCase { "NotLoggedIn", false, true, "peer", "1", 57 },
        ReadRefusalCase { "GuidWithAHyphen", true, true, "peer", "12-3", 21 },
        ReadRefusalCase { "EmptyGuid", true, true, "peer", "", 21 },
        ReadRefusalCase { "EmptyUser", true, true, "", "1", 5 },
        ReadRefusalCase { "IllegalUser", true, true, "a b", "1", 26 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiveSessionTest, ReadReceiptsThatCameWhileOfflineAreFetchedAtLogin)
{
    auto p = peer();
    p->sendReadReceipt(user_, "9001");
    p->sendReadReceipt(user_, "9002");
    // The stand-in keeps them for selectreceived; a chat behind them shows they were handled.
    p->sendChat(user_, "behind", "behind");
    // Waits for one and not three: only the chat counts as an offline message, the two receipts do
    // not.
    ASSERT_NO_FATAL_FAILURE(waitForOffline(*p, 1));
    loggedIn();
    // At least two, so that a surplus report does not stop here but fails the exact comparison
    // below.
    ASSERT_TRUE(waitUntil([&] { return reads_.size() >= 2; }));
    // The fetch's answer is in and handled.
    ASSERT_TRUE(waitUntil([] { return foundation::HttpClient::shared().inFlightCount() == 0; }));
    clock_->runUntilIdle();
    // The reports keep the order in which the receipts were sent.
    EXPECT_EQ(reads_, (Strings { p->user + " 9001", p->user + " 9002" }));
    // A second fetch finds them taken; a repeated answer would still report nothing new.
    XMPPManager::defaultManager()->requestOfflineReceipt();
    inject("<message type='error' id='later' from='orbalt.test'/>");
    clock_->runUntilIdle();
    EXPECT_EQ(reads_.size(), 2u);
}

// Senders -------------------------------------------------------------------------------------

struct SenderCase {
    const char* name;
    std::string xml;
    int messages;  // receive callbacks it may cause
    // Arrive reports the stanza may cause.
    int arrives;
    // Calls to the group manager's change receiver.
    int groupEvents;
};

void PrintTo(const SenderCase& c, std::ostream* os)
{
    *os << c.name;
}

class SenderTest : public ReceiveSessionTest, public testing::WithParamInterface<SenderCase> { };

// All three counts are checked for every case, so a stanza that is refused in one role must not
// come through in another, such as a forged notice appearing as a chat message.
TEST_P(SenderTest, OnlyAllowedSendersAreBelieved)
{
    const SenderCase& c = GetParam();
    loggedIn();
    int groupEvents = 0;
    // The call returns an error on refusal, hence ASSERT_FALSE. The receiver has to be registered
    // before the stanza is injected or the event would go uncounted.
    ASSERT_FALSE(NRIMGroupManager::defaultManager()->moniterGroupChangeInfo(
        [&](std::shared_ptr<RoomInfoModel>) { ++groupEvents; }));
    inject(c.xml);
    EXPECT_EQ(static_cast<int>(messages_.size()), c.messages);
    EXPECT_EQ(static_cast<int>(arrives_.size()), c.arrives);
    EXPECT_EQ(groupEvents, c.groupEvents);
}

// The cases are paired: much the same payload comes once from the sender entitled to it and once
// from a peer. Notices and arrive receipts count from the bare server domain, group events from
// the group service's domain.
INSTANTIATE_TEST_SUITE_P(, SenderTest,
    testing::Values(
        SenderCase { "NoticeFromTheServer",
            "<message type='chat' id='n1' from='orbalt.test'><x "
            "xmlns='jabber:x:SystemMessageExtention'><title>t</title><content>c</content></x></"
            "message>",
            1, 0, 0 },
        SenderCase { "NoticeFromAPeer",
            "<message type='chat' id='n2' from='mallory#appk@orbalt.test/Smack'><x "
            "xmlns='jabber:x:SystemMessageExtention'><title>t</title><content>c</content></x></"
            "message>",
            0, 0, 0 },
        SenderCase { "ArriveReceiptFromTheServer",
            "<message id='a1' from='orbalt.test'><received xmlns='urn:xmpp:receipts' id='x1' "
            "guid='1' type='arrive'/></message>",
            0, 1, 0 },
        SenderCase { "ArriveReceiptFromAPeer",
            "<message id='a2' from='mallory#appk@orbalt.test/Smack'><received "
            "xmlns='urn:xmpp:receipts' id='x2' guid='1' type='arrive'/></message>",
            0, 0, 0 },
        SenderCase { "GroupEventFromTheGroup",
            "<message type='groupchat' id='g1' guid='11' from='1001#appk@group.orbalt.test' "
            "fromFullJID='own#appk@orbalt.test/Smack'><x "
            "xmlns='roomdestroyed'><item jid='own#appk@orbalt.test' nick='own O'/></x></message>",
            0, 0, 1 },
        SenderCase { "GroupEventFromAPeer",
            "<message type='chat' id='g2' guid='12' from='mallory#appk@orbalt.test/Smack'><x "
            "xmlns='roomdestroyed'><item jid='own#appk@orbalt.test' nick='own O'/></x></message>",
            0, 0, 0 },
        SenderCase { "RoomUserItemsFromAPeer",
            "<message type='chat' id='g3' from='mallory#appk@orbalt.test/Smack'><x "
            "xmlns='http://jabber.org/protocol/muc#user'><item affiliation='member' "
            "role='participant' jid='x#appk@orbalt.test/x X'/></x></message>",
            0, 0, 0 },
        SenderCase { "RoomUserItemsFromTheGroup",
            "<message type='groupchat' id='g4' from='1001#appk@group.orbalt.test/own O'><x "
            "xmlns='http://jabber.org/protocol/muc#user'><item affiliation='member' "
            "role='participant' jid='x#appk@orbalt.test/x X'/></x></message>",
            0, 0, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

// The sender's full address comes from the server, which writes it over whatever the sender
// put there; group events, where it decides the shield flag, count only from the group service.
TEST_F(ReceiveSessionTest, TheSendersFullAddressIsTheServersNotThePeers)
{
    loggedIn();
    auto p = peer();
    xmpp::XmlElement m { "message" };
    m.setAttribute("id", "forged-1");
    m.setAttribute("to", node_ + "@orbalt.test/Smack");
    m.setAttribute("type", "chat");
    // Claims the user's own account and a resource that no one uses, so either part would give the
    // forgery away if it came through.
    m.setAttribute("fromFullJID", node_ + "@orbalt.test/Forged");
    m.addChild(xmpp::XmlElement { "body" }).setText("who am I");
    // Goes straight through the peer's stream, because the attribute has to be set on the stanza
    // by hand.
    p->stream->send(std::move(m));
    ASSERT_TRUE(waitUntil([&] { return !messages_.empty(); }));
    ASSERT_NO_FATAL_FAILURE(settleAfter(*p));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0]->from, p->user);
    // The model keeps only the resource of the full address. "Smack" is the one the peer really
    // signed in with; "Forged" would mean its own claim had survived.
    EXPECT_EQ(messages_[0]->fromFullJID, "Smack");
}

TEST_F(ReceiveSessionTest, AConfiguredNoticeAccountMayNotify)
{
    // Replaces the list instead of adding to it, which is why the server's own notice is refused
    // further down.
    ImSenderRules::current().noticeSenders = Strings { "corp_notice#appk@orbalt.test" };
    loggedIn();
    inject("<message type='chat' id='n1' from='corp_notice#appk@orbalt.test'><x "
           "xmlns='jabber:x:SystemMessageExtention'><title>t</title><content>c</content></x></"
           "message>");
    inject("<message type='chat' id='n2' from='orbalt.test'><x "
           "xmlns='jabber:x:SystemMessageExtention'><title>t</title><content>c</content></x></"
           "message>");
    // The rules are shared by the whole process. They are reset before the first ASSERT, since a
    // failure there returns at once and would leave the changed list to the tests that follow.
    ImSenderRules::current() = ImSenderRules {};
    // Two notices were injected and one came through. n2 has the bare server domain as its sender,
    // which is accepted while the default rules apply, as NoticeFromTheServer shows.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0]->chatType, MessageModel::kChatNotice);
    EXPECT_EQ(messages_[0]->messageID, "n1");
}

}  // namespace
}  // namespace imreceive

namespace imreceive {
namespace {

// Groups ----------------------------------------------------------------------------------------

TEST_F(ReceiveSessionTest, GroupMessagesFromAnOfflinePageAreAddressedToTheUser)
{
    auto p = peer();
    // Includes the user's name, so groups of different users do not share a name.
    const std::string group = "77" + user_;
    // Both the peer and the user are listed as members: one has to be able to write to the group,
    // the other to receive from it.
    ASSERT_TRUE(server().addGroup({ group, kKey, "G", p->node, { p->node, node_ }, {} }));
    for (const char* id : { "g-1", "g-2" }) {
        xmpp::XmlElement m { "message" };
        m.setAttribute("id", id);
        m.setAttribute("to", group + "#" + kKey + "@group.orbalt.test");
        m.setAttribute("type", "groupchat");
        m.addChild(xmpp::XmlElement { "body" }).setText(id);
        p->stream->send(std::move(m));
    }
    // Both group messages are waited for while the user is away, so that the login brings one
    // announcement with a count of 2.
    ASSERT_NO_FATAL_FAILURE(waitForOffline(*p, 2));
    loggedIn();
    ASSERT_TRUE(waitUntil([&] { return !announced_.empty(); }));
    EXPECT_EQ(announced_[0]->offlineCount, 2);
    // With more than one waiting, the login delivers none of them; the page has to.
    EXPECT_TRUE(messages_.empty());

    PageResult page;
    // Built through the named constructor for groups, as the plain constructor used elsewhere asks
    // for a conversation with a single user.
    requestPage(
        std::make_shared<HistoryMessageRequestModel>(HistoryMessageRequestModel::initWithGourpName(
            group, announced_[0]->guid, "", 20, true)),
        true, page);
    ASSERT_TRUE(waitUntil([&] { return page.done; }));
    ASSERT_FALSE(page.error) << *page.error;
    EXPECT_EQ(bodies(), (Strings { "g-1", "g-2" }));
    for (const auto& m : messages_) {
        EXPECT_EQ(m->chatType, MessageModel::kChatGroup);
        // Although the stanza was addressed to the group, the model names the user as receiver;
        // the member who wrote it is in sendUserName.
        EXPECT_EQ(m->to, user_);
        EXPECT_EQ(m->sendUserName, p->user);
    }
}

// The older forms of group events, as the group service sends them live: each reaches the
// group receiver once, unshielded, and the room list follows creations and the user's exit.
TEST_F(ReceiveSessionTest, OlderGroupEventsReachTheReceiverAndTheRoomList)
{
    loggedIn();
    std::vector<std::shared_ptr<RoomInfoModel>> events;
    ASSERT_FALSE(NRIMGroupManager::defaultManager()->moniterGroupChangeInfo(
        [&](std::shared_ptr<RoomInfoModel> r) { events.push_back(r); }));
    // Looks a room up by its short id, such as "g7", which is how the models hold it, not by the
    // full address.
    auto listed = [](const std::string& id) {
        auto rooms = XMPPManager::defaultManager()->roomArray();
        return std::any_of(
            rooms.begin(), rooms.end(), [&](const auto& r) { return r->roomJid == id; });
    };
    const std::string g7 = "g7#appk@group.orbalt.test";
    // Wraps an item in an event sent by bob in g7. The resource "bob Bob" holds user name and
    // nickname, which is where the inviter expected in the Joined case comes from.
    auto roomUser = [&](const std::string& guid, const std::string& inner) {
        return "<message type='groupchat' guid='" + guid + "' from='" + g7
            + "/bob Bob'><x xmlns='http://jabber.org/protocol/muc#user'>" + inner
            + "</x></message>";
    };
    struct Case {
        const char* name;
        std::string xml;
        int groupType;
        std::string room;
        // Picks out what matters for this kind of event; two fields are joined with "|" so that
        // one comparison covers both.
        std::function<std::string(const RoomInfoModel&)> field;
        std::string value;
        std::optional<bool> roomListed;  // whether `room` is in the room list afterwards
    };
    // The cases share one session and must keep their order: MemberUpdate puts g7 into the room
    // list, Removed expects it still there after carol has gone, and TheUserLeft takes it out.
    // Each has a guid of its own, so none can pass for a repeat of another.
    const Case cases[] = {
        { "MemberUpdate",
            "<message type='groupchat' guid='201' from='" + g7
                + "'><x xmlns='jabber:x:MemberUpdatedMessageExtention'><groupName>G7</groupName>"
                  "<members>[{\"affiliation\":\"owner\",\"memberId\":\"o\",\"memberNick\":\"O\"}]"
                  "</members></x></message>",
            0, "g7", [](const RoomInfoModel& r) { return r.roomName; }, "G7", true },
        { "CreatedInTheOldForm",
            "<message type='groupchat' guid='202' from='g9#appk@group.orbalt.test/x'><x "
            "xmlns='jabber:x:createroom'><groupName>G9</groupName><occupants><item "
            "nickname='bob Bob' affiliation='owner'/></occupants></x></message>",
            0, "g9", [](const RoomInfoModel& r) { return r.groupOwner; }, "bob", true },
        { "Destroyed",
            "<message type='groupchat' guid='203' from='g8#appk@group.orbalt.test/bob Bob B'><x "
            "xmlns='jabber:x:roomdestroyed'/></message>",
            9, "g8",
            [](const RoomInfoModel& r) {
                // The resource "bob Bob B" is split at the first space only, so the nickname keeps
                // its own: "bob" and "Bob B".
                return r.destroyGroupUserName + "|" + r.destroyGroupNickName;
            },
            "bob|Bob B", std::nullopt },
        { "NicknameChanged",
            "<message type='groupchat' guid='204' from='" + g7
                + "/bob Bob'><x xmlns='http://jabber.org/protocol/muc#changenick'><item "
                  "jid='bob#appk@orbalt.test' nick='bob Bobby'/></x></message>",
            10, "g7",
            [](const RoomInfoModel& r) { return r.alterUsername + "|" + r.alterNickname; },
            "bob|Bobby", std::nullopt },
        { "Joined",
            roomUser("205",
                "<item affiliation='member' role='participant' jid='" + g7 + "/carol Carol'/>"),
            1, "g7", [](const RoomInfoModel& r) { return r.invitename + "|" + r.isinvitername; },
            "bob|carol", std::nullopt },
        { "Removed",
            roomUser("206",
                "<item affiliation='none' role='none' nick='carol Carol'><actor nick='bob "
                "Bob'/></item>"),
            3, "g7",
            [](const RoomInfoModel& r) { return r.exitgroupname + "|" + r.bootActorUserName; },
            "carol|bob", true },
        { "OwnershipMoved",
            roomUser("207",
                "<item affiliation='owner' oldaffiliation='member' jid='dave#appk@orbalt.test' "
                "nick='dave Dave'/>"),
            8, "g7",
            [](const RoomInfoModel& r) { return r.groupOwner + "|" + r.groupOwnerNickName; },
            "dave|Dave", std::nullopt },
        { "Invited", roomUser("208", "<invite from='bob#appk@orbalt.test' nick='Bob'/>"), 5, "g7",
            [](const RoomInfoModel& r) { return r.invitename; }, "bob", std::nullopt },
        { "Accepted", roomUser("209", "<accept from='carol#appk@orbalt.test' nick='carol C'/>"), 6,
            "g7", [](const RoomInfoModel& r) { return r.isinvitername; }, "carol", std::nullopt },
        { "Declined", roomUser("210", "<decline from='carol#appk@orbalt.test' nick='carol C'/>"), 7,
            "g7", [](const RoomInfoModel& r) { return r.isinvitername; }, "carol", std::nullopt },
        { "TheUserLeft",
            roomUser("211",
                "<item affiliation='none' role='none'><actor nick='" + user_ + " Me'/></item>"),
            2, "g7", [](const RoomInfoModel& r) { return r.exitgroupname; }, user_, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Events of earlier cases are dropped, so the size below counts this case alone.
        events.clear();
        inject(c.xml);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->groupType, c.groupType);
        EXPECT_EQ(events[0]->roomJid, c.room);
        EXPECT_EQ(c.field(*events[0]), c.value);
        EXPECT_FALSE(events[0]->isShield);
        // Tests whether the case has an expectation at all, not its value: TheUserLeft holds false
        // and is still checked.
        if (c.roomListed) {
            EXPECT_EQ(listed(c.room), *c.roomListed);
        }
        // The same event again is not a new one.
        inject(c.xml);
        // Still the one event from the first injection; the repeat must not add a second.
        EXPECT_EQ(events.size(), 1u);
    }
    // None of the group events may also surface as a chat message.
    EXPECT_TRUE(messages_.empty());
}

// Calls the history parser directly on prepared stanzas, so the result depends only on the stanza
// and not on what a server has stored.
TEST_F(ReceiveSessionTest, HistoryPagesTurnGroupChangesIntoNotices)
{
    loggedIn();
    auto hub = XMPPManager::defaultManager();
    const std::string join = "<item affiliation='member' role='participant' "
                             "jid='g#appk@group.orbalt.test/bob Bob'/>";
    // Affiliation and role "none" with an actor and no nick on the item is read as that actor
    // leaving, not as a removal by someone else.
    const std::string left = "<item affiliation='none' role='none'><actor nick='carol Carol'/>"
                             "</item>";
    const std::string owner = "<item affiliation='owner' oldaffiliation='member' "
                              "jid='dave#appk@orbalt.test' nick='dave Dave'/>";
    auto roomUser = [](const std::string& from, const std::string& items) {
        return "<message type='groupchat' guid='262144000' from='" + from
            + "'><x xmlns='http://jabber.org/protocol/muc#user'>" + items + "</x></message>";
    };
    struct Case {
        const char* name;
        std::string xml;
        Strings texts;
        Strings guids;
    };
    // The first stanza holds two items and gives two notices, the later item first: Carol leaving,
    // then Ann inviting Bob. Both take the stanza's guid, while the change of owner comes with an
    // empty one.
    const Case cases[] = {
        { "JoinedThenLeftNewestFirst", roomUser("g#appk@group.orbalt.test/ann Ann", join + left),
            { "Carol退出该群", "Ann邀请Bob加入群" }, { "262144000", "262144000" } },
        { "OwnershipMovedHasNoGuid", roomUser("g#appk@group.orbalt.test/ann Ann", owner),
            { "群主变更改为:“Dave”" }, { "" } },
        { "FromAPeerNothing", roomUser("mallory#appk@orbalt.test/Smack", join + left), {}, {} },
        { "TheRefusedOwnRenameNothing",
            "<message type='error' from='g#appk@group.orbalt.test/ann Ann'><x "
            "xmlns='set-natural-name'>New</x></message>",
            {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stanza = xmpp::XmlElement::parse(c.xml);
        ASSERT_TRUE(stanza);
        // A fresh vector for each case, because the parser hands its records back through it.
        std::vector<std::shared_ptr<MessageModel>> records;
        hub->parseHistoryMessageFromMessage(*stanza, records);
        Strings texts, guids;
        for (const auto& r : records) {
            texts.push_back(r->msg);
            guids.push_back(r->guid);
            // Each notice made from a group change carries this hint, whatever the change was.
            EXPECT_EQ(r->hint, "群提示");
        }
        // For the last two cases both lists are empty: a peer cannot put group changes into the
        // history, and a refused rename is no change.
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(guids, c.guids);
    }
}

}  // namespace
}  // namespace imreceive
