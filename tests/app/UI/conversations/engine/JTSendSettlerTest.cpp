// The send settler against a real store, with the library's answers given by the test: each
// sequence of reports ends in one stored state, announced once per change, and the rules that
// turn a failure into "still sending" (the library holds it, or the session is down within the
// window) and a late success into "sent".
#include "app/UI/conversations/engine/JTSendSettler.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/engine/JTMessageMerger.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "tests/app/conversations/ConversationsTestSupport.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace conversationstest {
namespace {

// One report of the library, with what the library answers at that moment.
struct Report {
    bool ok;
    bool held = false;  // the library still holds the message (a retry, a wait)
    bool loggedIn = true;
    double after = 0;  // virtual seconds run before the report
};

struct Case {
    const char* name;
    std::vector<Report> reports;
    double runAfter;  // virtual seconds run after the last report
    std::int64_t stored;  // the row's state at the end
    std::vector<std::int64_t> announced;  // the states "xmppSendCompleteNtf" carried
    bool loggedInAtBegin = true;  // the IM session when the send began
};

class SendSettlerTest : public SignedInTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        watch_ = foundation::NotificationCenter::defaultCenter().addObserver(
            this, "xmppSendCompleteNtf", [this](const foundation::Notification& n) {
                auto m = n.userInfo.get("messageModel").objectAs<MessageModel>();
                // Stored before it is announced.
                announced.push_back(m ? m->msgSendState : -1);
                storedWhenAnnounced.push_back(m ? stateOf(m->messageID) : -1);
            });
    }
    void TearDown() override
    {
        foundation::NotificationCenter::defaultCenter().removeObservation(watch_);
        SignedInTest::TearDown();
    }

    // An own text stored sending, as the chat stores it before the send.
    std::shared_ptr<MessageModel> stored(const std::string& id, double age = 0)
    {
        auto m = MessageModel::create();
        m->messageID = id;
        m->to = kKnown;
        m->msg = "发出去";
        m->msgSendState = 1;
        m->timeStamp = static_cast<std::int64_t>(clock_->now() - age);
        EXPECT_TRUE(JTMessageMerger::merge(*store_, m).isNew);
        return m;
    }
    std::int64_t stateOf(const std::string& id)
    {
        auto row = store_->messageWithID(id);
        return row ? row->msgSendState : -1;
    }

    std::vector<std::int64_t> announced;
    std::vector<std::int64_t> storedWhenAnnounced;
    bool held = false;
    bool loggedIn = true;

private:
    foundation::ObservationID watch_ {};
};

TEST_P(SendSettlerTest, ReportsEndInOneStoredState)
{
    const Case& c = GetParam();
    auto record = stored("s1");
    JTSendSettler::Send send;
    send.store = store_;
    send.record = record;
    send.probe
        = { [this](const std::string&) { return held; }, [this] { return loggedIn; }, nullptr };
    loggedIn = c.loggedInAtBegin;
    auto settler = JTSendSettler::begin(std::move(send));
    ASSERT_NE(settler, nullptr);
    for (const Report& r : c.reports) {
        clock_->runFor(r.after);
        held = r.held;
        loggedIn = r.loggedIn;
        settler->report(r.ok);
    }
    clock_->runFor(c.runAfter);
    clock_->runUntilIdle();

    EXPECT_EQ(stateOf("s1"), c.stored);
    EXPECT_EQ(announced, c.announced);
    EXPECT_EQ(storedWhenAnnounced, c.announced);
    EXPECT_EQ(record->msgSendState, c.stored);
}

INSTANTIATE_TEST_SUITE_P(, SendSettlerTest,
    testing::Values(Case { "Sent", { { true } }, 0, 0, { 0 } },
        Case { "Refused", { { false } }, 0, 2, { 2 } },
        // Offline: failed at once (the retry mark), while the library's retry holds it; the
        // retry then delivers it.
        Case {
            "HeldThenSent", { { false, true, false }, { true, false, true, 20 } }, 0, 0, { 2, 0 } },
        // The retry gives up: it stays failed, announced once.
        Case { "HeldThenGivenUp", { { false, true, false }, { false, false, false, 310 } }, 0, 2,
            { 2 } },
        // Any failure reported while the library still holds it, logged in: failed at once too.
        Case { "UploadRetriedThenSent", { { false, true, true }, { true, false, true, 10 } }, 0, 0,
            { 2, 0 } },
        // Sent while the IM session was down: failed at once, nothing waits for a login.
        Case { "SentWhileLoggedOut", { { false, false, false } }, 200, 2, { 2 }, false },
        // A late success after a reported failure wins; a failure after it changes nothing.
        Case { "LateSuccessWins", { { false }, { true }, { false } }, 0, 0, { 2, 0 } },
        // Cut while waiting for the server, within the window: it stays sending for the next
        // login, and fails when the window closes first.
        Case { "InterruptedThenWindowCloses", { { false, false, false, 10 } }, 300, 2, { 2 } },
        Case { "InterruptedWithinTheWindow", { { false, false, false, 10 } }, 200, 1, {} },
        // A failure while logged in ends it at once, whatever the window.
        Case { "FailedWhileLoggedIn", { { false, false, true, 10 } }, 0, 2, { 2 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendSettlerTest, OneSendOfAMessageAtATime)
{
    auto record = stored("s2");
    JTSendSettler::Send send;
    send.store = store_;
    send.record = record;
    send.probe = {};  // a library that holds nothing and is logged in: failures are final
    auto first = JTSendSettler::begin(send);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(JTSendSettler::isOnItsWay("s2"));
    EXPECT_EQ(JTSendSettler::begin(send), nullptr) << "a second send of the same id";

    first->report(false);
    EXPECT_FALSE(JTSendSettler::isOnItsWay("s2"));
    EXPECT_EQ(stateOf("s2"), 2);
    // The resend stores it sending again, so a kill from here leaves it for the next login.
    auto again = JTSendSettler::begin(send);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(stateOf("s2"), 1);
    again->report(true);
    EXPECT_EQ(stateOf("s2"), 0);
    // A resend of a sent message sends nothing and tells what the row says.
    record->msgSendState = 2;
    announced.clear();
    EXPECT_EQ(JTSendSettler::begin(send), nullptr);
    EXPECT_EQ(record->msgSendState, 0);
    EXPECT_EQ(announced, std::vector<std::int64_t> { 0 });
}

// A send that shows failed while the library still tries it is taken over by a resend from
// its mark: the library's try ends, and only the resend's reports count.
TEST_F(SendSettlerTest, AResendTakesOverTheLibrarysRetry)
{
    auto record = stored("s4");
    std::vector<std::string> cancelled;
    JTSendSettler::Send send;
    send.store = store_;
    send.record = record;
    send.probe = { [this](const std::string&) { return held; }, [this] { return loggedIn; },
        [&](const std::string& id) { cancelled.push_back(id); } };
    auto first = JTSendSettler::begin(send);
    ASSERT_NE(first, nullptr);
    held = true;
    first->report(false);
    EXPECT_EQ(stateOf("s4"), 2);
    EXPECT_TRUE(JTSendSettler::isRetrying("s4"));
    EXPECT_TRUE(JTSendSettler::isOnItsWay("s4"));

    auto again = JTSendSettler::begin(send);
    ASSERT_NE(again, nullptr) << "the mark's resend is not refused";
    EXPECT_EQ(cancelled, std::vector<std::string> { "s4" });
    EXPECT_EQ(stateOf("s4"), 1);
    // The ended try's own reports change nothing.
    first->report(false);
    first->report(true);
    EXPECT_EQ(stateOf("s4"), 1);
    again->report(true);
    EXPECT_EQ(stateOf("s4"), 0);
    EXPECT_EQ(announced, (std::vector<std::int64_t> { 2, 0 }));
}

// A resend from the mark while the library's try has gone out and waits for the server's
// answer joins that try: nothing is cancelled or sent again, the row shows sending, and the
// try's answer settles it, once.
TEST_F(SendSettlerTest, AResendJoinsTheLibrarysTryAwaitingItsAnswer)
{
    struct Answer {
        const char* name;
        bool ok;
        bool loggedIn;
        std::int64_t stored;
        std::vector<std::int64_t> announced;
    };
    for (const Answer& a : { Answer { "sent", true, true, 0, { 2, 0 } },
             // Refused by the server: the mark again.
             Answer { "refused", false, true, 2, { 2, 2 } },
             // Cut before the answer came: sending, for the next login to send again.
             Answer { "cut", false, false, 1, { 2 } } }) {
        SCOPED_TRACE(a.name);
        const std::string id = std::string("s5-") + a.name;
        auto record = stored(id);
        std::vector<std::string> cancelled;
        bool awaiting = false;
        int progress = 0;
        struct Watch {
            foundation::ObservationID id;
            ~Watch() { foundation::NotificationCenter::defaultCenter().removeObservation(id); }
        } watch { foundation::NotificationCenter::defaultCenter().addObserver(
            this, "xmppSendProgressNtf", [&](const foundation::Notification& n) {
                progress += n.userInfo.get("messageIdKey").string() == id;
            }) };
        JTSendSettler::Send send;
        send.store = store_;
        send.record = record;
        send.probe = { [this](const std::string&) { return held; }, [this] { return loggedIn; },
            [&](const std::string& cancel) { cancelled.push_back(cancel); },
            [&](const std::string&) { return awaiting; } };
        loggedIn = false;
        held = true;
        auto first = JTSendSettler::begin(send);
        ASSERT_NE(first, nullptr);
        first->report(false);
        ASSERT_TRUE(JTSendSettler::isRetrying(id));
        // The try goes out with the session back.
        loggedIn = true;
        awaiting = true;

        auto resend = MessageModel::create();
        *resend = *record;
        resend->msgSendState = 2;
        send.record = resend;
        EXPECT_FALSE(JTSendSettler::begin(send)) << "no second copy";
        EXPECT_TRUE(cancelled.empty());
        EXPECT_EQ(stateOf(id), 1);
        EXPECT_EQ(resend->msgSendState, 1);
        EXPECT_EQ(record->msgSendState, 1);
        EXPECT_EQ(progress, 1);
        EXPECT_FALSE(JTSendSettler::isRetrying(id));
        EXPECT_TRUE(JTSendSettler::isOnItsWay(id));
        EXPECT_FALSE(JTSendSettler::begin(send)) << "a further tap while it is out";

        held = false;
        awaiting = false;
        loggedIn = a.loggedIn;
        first->report(a.ok);
        clock_->runUntilIdle();
        EXPECT_EQ(stateOf(id), a.stored);
        EXPECT_EQ(announced, a.announced);
        EXPECT_EQ(storedWhenAnnounced, a.announced);
        first.reset();
        announced.clear();
        storedWhenAnnounced.clear();
    }
}

TEST_F(SendSettlerTest, AnInterruptedSendIsTakenOverByTheNextOne)
{
    auto record = stored("s3");
    JTSendSettler::Send send;
    send.store = store_;
    send.record = record;
    send.probe = { [](const std::string&) { return false; }, [this] { return loggedIn; }, nullptr };
    auto first = JTSendSettler::begin(send);
    loggedIn = false;
    first->report(false);
    EXPECT_TRUE(JTSendSettler::isInterrupted("s3"));
    EXPECT_EQ(stateOf("s3"), 1);
    first.reset();

    loggedIn = true;
    auto second = JTSendSettler::begin(send);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(JTSendSettler::isInterrupted("s3"));
    // The first one's window closes without a word.
    clock_->runFor(400);
    clock_->runUntilIdle();
    EXPECT_TRUE(announced.empty());
    second->report(true);
    EXPECT_EQ(stateOf("s3"), 0);
    EXPECT_EQ(announced, std::vector<std::int64_t> { 0 });
}

}  // namespace
}  // namespace conversationstest
