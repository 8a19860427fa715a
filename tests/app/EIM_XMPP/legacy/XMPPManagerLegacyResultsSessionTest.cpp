// Where the results of the older interface go: each send reports to the blocks its own call
// was given, settled by the hub under the message's id, and never to the facade's callbacks
// (nor a facade send to a legacy block). Receipts withheld, group echoes from the conference
// address with the stand-in's routing on and off, disconnects, calls from other threads, and
// texts that need escaping.
#include "tests/app/EIM_XMPP/legacy/LegacySupport.h"

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace legacytest;

// The first member is the success flag and the second the code, so a failed send reads as { false,
// 65 } in the checks below.
const Outcome kOk { true, 0 };

// Both sends are waiting before settleAll() lets either finish. The vectors are compared whole, so
// a report that reaches the wrong side shows up twice over: one entry too many here and one too
// few there.
TEST_F(LegacyTest, FacadeAndLegacyTextsInFlightTogetherEachSettleOnlyTheirOwn)
{
    loggedIn();
    SendReports facade;
    Heard legacy;
    auto viaFacade = record(0, 0);
    auto viaLegacy = message(peer_, "legacy text");
    chat_->sendText(viaFacade, facade.progressBlock(), facade.state());
    legacy_->sendmessages(viaLegacy, legacy.progress(), legacy.state());
    ASSERT_NO_FATAL_FAILURE(settleAll());
    EXPECT_EQ(facade.outcomes, (std::vector<Outcome> { kOk }));
    EXPECT_EQ(legacy.outcomes(), (std::vector<Outcome> { kOk }));
    ASSERT_EQ(legacy.lists->records.size(), 1u);
    // Records are compared as pointers. The state block hands back the very object that was passed
    // in, unlike the progress block, which gets a copy.
    EXPECT_EQ(legacy.lists->records[0], viaLegacy) << "the caller's own record";
    EXPECT_EQ(viaLegacy->sendState, MessageSendState::kSucceeded);
    // A text has nothing to upload, so it reports a single 0.0 and no later fraction.
    EXPECT_EQ(legacy.lists->progress, std::vector<double> { 0.0 });
}

TEST_F(LegacyTest, TheProgressBlockGetsACopyWithoutTheLegacyFields)
{
    loggedIn();
    auto m = message(peer_, "copy");
    m->attribute = "attr";
    m->bcc = nameList({});
    std::shared_ptr<MessageModel> seen;
    legacy_->sendmessages(
        m, [&](std::shared_ptr<MessageModel> copy, double) { seen = std::move(copy); }, nullptr);
    // The clock has not been run since the call, so this also requires the progress block to run
    // before sendmessages returns.
    ASSERT_TRUE(seen);
    EXPECT_NE(seen, m);
    EXPECT_EQ(seen->messageID, m->messageID);
    EXPECT_EQ(seen->msg, "copy");
    EXPECT_TRUE(seen->attribute.empty()) << "not copied";
    ASSERT_NO_FATAL_FAILURE(settleAll());
}

// The legacy calls go first because they leave their blocks in the manager's properties. The
// facade sends that follow must not pick those blocks up.
TEST_F(LegacyTest, AfterLegacyCallsStoredTheirBlocksFacadeSendsReportThroughTheFacadeOnly)
{
    loggedIn();
    Heard legacy;
    legacy_->sendmessages(message(peer_, "one"), nullptr, legacy.state());
    legacy_->sendGroupMessage(message(group_, "two"), nullptr, legacy.state());
    auto card = message(peer_, "");
    card->title = "T";
    card->website = "w";
    legacy_->sendCard(card, nullptr, legacy.state());
    legacy_->sendmessageChatType(0, peer_, message(peer_, "fw"), legacy.code());
    ASSERT_NO_FATAL_FAILURE(settleAll());
    // Without this check the test could pass for the wrong reason: with no stored blocks, there
    // would be nothing for a facade send to hit.
    ASSERT_TRUE(legacy_->textMsgSendStateBlock && legacy_->cardMsgSendStateBlock
        && legacy_->frowarsendmessagestate)
        << "the properties keep the last blocks";
    const std::size_t legacyReports = legacy.outcomes().size();
    // Four sends give five reports, so the count is taken here as the baseline for the check after
    // the facade sends, not assumed to equal the number of sends.
    EXPECT_EQ(legacyReports, 5u) << testing::PrintToString(legacy.outcomes());

    SendReports facade;
    std::vector<std::shared_ptr<MessageModel>> sent;
    for (int i = 0; i < 100; ++i) {
        // The first argument alternates between 0 and 1, which gives fifty sends of each.
        sent.push_back(record(i % 2, 0));
        chat_->sendText(sent.back(), facade.progressBlock(), facade.state());
    }
    ASSERT_TRUE(waitUntil([&] { return facade.outcomes.size() >= 100; }));
    // The wait above ends at the hundredth report. Settling again gives a surplus or misdirected
    // report time to arrive before the totals are compared.
    ASSERT_NO_FATAL_FAILURE(settleAll());
    EXPECT_EQ(facade.outcomes, std::vector<Outcome>(100, kOk));
    EXPECT_EQ(legacy.outcomes().size(), legacyReports) << "a facade send reached a legacy block";
}

TEST_F(LegacyTest, AWithheldReceiptEndsTheSendWithNoAnswerAtTheDeadline)
{
    loggedIn();
    Heard legacy;
    auto m = message(peer_, "no receipt");
    // The id is fixed before the send because the reply rule is matched by it. Including the user
    // name keeps the rule to this test's message.
    m->messageID = "held-" + user_;
    server().addReplyRule({ m->messageID, 0, true, -1 });
    legacy_->sendmessages(m, nullptr, legacy.state());
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    // The clock stops one second short of the deadline, where nothing may have been reported. The
    // two seconds added below end one second past it.
    clock_->runFor(XMPPManager::kSendDeadlineSeconds - 1);
    EXPECT_TRUE(legacy.outcomes().empty());
    clock_->runFor(2);
    clock_->runUntilIdle();
    // The rule is dropped as soon as the deadline has passed, so it does not hold back later
    // replies.
    server().clearReplyRules();
    EXPECT_EQ(legacy.outcomes(), (std::vector<Outcome> { { false, 65 } }));
    EXPECT_EQ(m->sendState, MessageSendState::kFailed);
}

// The outcome equals that of a missed deadline, but the clock is never moved forward by runFor
// here, so the report has to come from the cut stream.
TEST_F(LegacyTest, ADisconnectEndsAWaitingSendWithNoAnswer)
{
    loggedIn();
    Heard legacy;
    auto m = message(peer_, "cut");
    m->messageID = "cut-" + user_;
    server().addReplyRule({ m->messageID, 0, true, -1 });
    legacy_->sendmessages(m, nullptr, legacy.state());
    // The message must have reached the server before the kick-off. Otherwise the send could meet
    // a stream that is already down, which is reported as { false, 2 } and retried.
    ASSERT_TRUE(serverGot(m->messageID));
    ASSERT_TRUE(server().kickOff(node_));
    ASSERT_TRUE(waitUntil([&] { return !legacy.outcomes().empty(); }));
    clock_->runUntilIdle();
    server().clearReplyRules();
    EXPECT_EQ(legacy.outcomes(), (std::vector<Outcome> { { false, 65 } }));
}

// Two group messages are in flight at once, one from each interface, and both are answered by an
// echo. Each echo has to be matched to its own send.
TEST_F(LegacyTest, AGroupEchoFromTheConferenceAddressSettlesTheLegacySendAndNoFacadeSend)
{
    loggedIn();
    SendReports facade;
    Heard legacy;
    auto viaFacade = record(1, 0);
    auto viaLegacy = message(group_, "to the room");
    chat_->sendText(viaFacade, facade.progressBlock(), facade.state());
    legacy_->sendGroupMessage(viaLegacy, nullptr, legacy.state());
    ASSERT_NO_FATAL_FAILURE(settleAll());
    EXPECT_EQ(legacy.outcomes(), (std::vector<Outcome> { kOk }));
    EXPECT_EQ(facade.outcomes, (std::vector<Outcome> { kOk }));
    // The property holds the id of the legacy send, although the facade sent to a group at the
    // same time.
    EXPECT_EQ(legacy_->groupChatID, viaLegacy->messageID);
}

// The plain group text and the mention use separate listeners, so each sender is shown to pass on
// the returned code 59 to its own block exactly once.
TEST_F(LegacyTest, WithoutConferenceRoutingTheErrorEndsTheGroupSendAsReturned)
{
    loggedIn();
    server().setConferenceRoutesAsGroup(false);
    Heard legacy;
    Heard at;
    auto mention = message(group_, "@a hi");
    mention->atUserNameList = nameList({ "a" });
    legacy_->sendGroupMessage(message(group_, "nobody routes this"), nullptr, legacy.state());
    legacy_->sendAtMessages(mention, nullptr, at.state());
    ASSERT_NO_FATAL_FAILURE(settleAll());
    // The routing is switched back before the checks, so a failed expectation cannot leave it off.
    server().setConferenceRoutesAsGroup(true);
    EXPECT_EQ(legacy.outcomes(), (std::vector<Outcome> { { false, 59 } }));
    EXPECT_EQ(at.outcomes(), (std::vector<Outcome> { { false, 59 } }));
}

TEST_F(LegacyTest, CallsFromABackgroundThreadRunOnTheMainQueue)
{
    loggedIn();
    auto onMain = std::make_shared<std::vector<bool>>();
    Heard heard;
    // The wrapper notes the thread of each report and then passes it on to the usual listener. The
    // flags live behind a shared pointer, so copies of the block write to the same vector.
    auto block = [onMain, inner = heard.state()](
                     bool ok, std::int32_t code, std::shared_ptr<MessageModel> m) {
        onMain->push_back(foundation::RunLoop::isMainThread());
        inner(ok, code, std::move(m));
    };
    auto good = message(peer_, "from a thread");
    auto empty = message(peer_, "");
    std::thread caller([&] {
        legacy_->sendmessages(good, nullptr, block);
        legacy_->sendmessages(empty, nullptr, block);
    });
    // The thread's lambda holds references to locals of this test, so it must have ended before
    // they go. Joining also guarantees that both calls were made before the next check.
    caller.join();
    EXPECT_TRUE(heard.outcomes().empty()) << "nothing runs before the main queue does";
    ASSERT_NO_FATAL_FAILURE(settleAll());
    // The order is the reverse of the calls: the empty text is refused at once with code 5, while
    // the good one, though sent first, still waits for its receipt.
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { { false, 5 }, kOk }));
    EXPECT_EQ(*onMain, (std::vector<bool> { true, true }));
}

TEST_F(LegacyTest, ATextThatNeedsEscapingGoesOutWhole)
{
    loggedIn();
    Heard heard;
    // The text already contains something that looks like an entity. Leaving it unescaped or
    // escaping it twice would both change the body that the server parses. With its 15 leading
    // characters it is 100015 characters long.
    const std::string text = "<b>&amp;</b> & " + std::string(100000, 'z');
    auto m = message(peer_, text);
    legacy_->sendmessages(m, nullptr, heard.state());
    ASSERT_NO_FATAL_FAILURE(settleAll());
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { kOk }));
    auto got = stanzasWithId(m->messageID);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].childText("body"), text);
}

TEST_F(LegacyTest, AnUploadReportsZeroWithTheCopyThenItsFractions)
{
    loggedIn();
    auto m = message(peer_, "");
    m->imageChatData = std::make_shared<ChatImageDataModel>();
    m->imageChatData->imagePath = file("big.png", 400000);
    // The flag is true when the block was handed the caller's own object. The loop at the end
    // expects false in every report.
    std::vector<std::pair<bool, double>> seen;  // (the caller's record, fraction)
    Heard heard;
    legacy_->sendImage(
        m, [&](std::shared_ptr<MessageModel> r, double f) { seen.emplace_back(r == m, f); },
        heard.state());
    ASSERT_NO_FATAL_FAILURE(settleAll());
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { kOk }));
    // This has to be fatal, since front() and back() on an empty vector are undefined.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().second, 0.0);
    EXPECT_EQ(seen.back().second, 1.0);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].first) << "a first send reports with the set-up's copy";
        if (i > 0) {
            EXPECT_LE(seen[i - 1].second, seen[i].second);
        }
    }
}

// The overload for a single peer takes one argument more than the one for a group. Each upload
// passes both a success and a code block, yet one entry is expected per upload, so a success must
// not be reported twice.
TEST_F(LegacyTest, AnUploadReportsOnlyItsOwnMessage)
{
    loggedIn();
    Heard first;
    Heard second;
    legacy_->uploadFilesPath(
        file("one.txt", 10), peer_, std::nullopt, {}, nullptr, first.success(), first.code());
    legacy_->uploadFilesPath(
        file("two.txt", 20), group_, std::nullopt, nullptr, second.success(), second.code());
    ASSERT_NO_FATAL_FAILURE(settleAll());
    EXPECT_EQ(first.outcomes(), (std::vector<Outcome> { kOk }));
    EXPECT_EQ(second.outcomes(), (std::vector<Outcome> { kOk }));
}

}  // namespace
