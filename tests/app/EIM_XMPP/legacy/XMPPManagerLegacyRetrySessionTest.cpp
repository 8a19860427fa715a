// The retries of the older interface on the TestClock: the stream cut by a kick-off (as a
// login elsewhere does) or an upload held by the fault proxy. A retry ticks every 10 s, sends
// under the same id once the stream is back, gives up with (NO, 6) at the first tick after
// 300 s, reports a refusal once, never runs two uploads, keeps what it uploaded, and ends with
// (NO, 6) at a logout without leaving anything for the next user's stream.
#include "tests/app/EIM_XMPP/legacy/LegacySupport.h"

#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "testservers/proxy/FaultProxy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace legacytest;

const Outcome kOk { true, 0 };
// The tests count time in ticks, so a loop such as 6 * kTick covers six chances for a retry to
// act.
constexpr double kTick = XMPPManagerLegacy::kRetrySeconds;

class LegacyRetryTest : public LegacyTest {
protected:
    // The stream ends as a login elsewhere ends it; the hub does not log in again by itself.
    void streamDown()
    {
        ASSERT_TRUE(server().kickOff(node_));
        // The server's kick-off is not enough by itself. The hub must have noticed the loss, or
        // the next send would still be handed to the old stream.
        ASSERT_TRUE(waitUntil([] { return !XMPPManager::defaultManager()->isLogined(); }));
        clock_->runUntilIdle();
    }

    void streamUp()
    {
        // The reports of the earlier login are dropped first, so that they cannot be taken for
        // those of the new one.
        reports_ = {};
        ASSERT_NO_FATAL_FAILURE(loggedIn());
        ASSERT_NO_FATAL_FAILURE(loginSettled());
    }

    // Uploads go to `port` on this machine from now on.
    void uploadsTo(std::uint16_t port)
    {
        // The address belongs to a shared manager, and only the port varies. Tests pass the port
        // of a fault proxy that stands in front of the server's own HTTP port.
        CImServerConfigModel::defaultManager()->fileUpdateUrl = "http://127.0.0.1:"
            + std::to_string(port) + "/pafs/rest/uploadservices/uploadbynewimagetype";
    }

    std::shared_ptr<MessageModel> picture(const std::string& name)
    {
        // The text is empty because the picture is the content. The path stays readable in the
        // record, which lets a test delete the file between two ticks.
        auto m = message(peer_, "");
        m->imageChatData = std::make_shared<ChatImageDataModel>();
        m->imageChatData->imagePath = file(name, 500);
        return m;
    }
};

TEST_F(LegacyRetryTest, ASendWhileDownGoesOutUnderItsIdOnceTheStreamIsBack)
{
    loggedIn();
    streamDown();
    Heard heard;
    auto m = message(peer_, "later");
    legacy_->sendmessages(m, nullptr, heard.state());
    clock_->runUntilIdle();
    // Code 2 is only an interim report. The retry is already running, and its end is reported to
    // the same block as a second entry.
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { { false, 2 } }));
    EXPECT_EQ(legacy_->retryCount(), 1u);
    // Moves to 15 s, so the tick at 10 s finds the stream still down. The login then happens
    // between two ticks, and by itself it must not trigger the send.
    clock_->runFor(kTick + 5);
    ASSERT_NO_FATAL_FAILURE(streamUp());
    EXPECT_EQ(messagesSent(), 0u) << "sent before its tick";
    clock_->runFor(kTick);  // the tick at 20 s
    ASSERT_NO_FATAL_FAILURE(settleAll());
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { { false, 2 }, kOk }));
    // The retry keeps the record's id, and one stanza proves that neither the first attempt nor
    // the tick at 10 s got anything out.
    EXPECT_EQ(stanzasWithId(m->messageID).size(), 1u);
    EXPECT_EQ(legacy_->retryCount(), 0u);
    EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);
}

TEST_F(LegacyRetryTest, EverySenderWithARetryGivesUpAtTheFirstTickAfterThreeHundredSeconds)
{
    loggedIn();
    streamDown();
    // One listener per sender, so a give-up that lands in another sender's block would be visible.
    Heard text, group, card, sms, at;
    legacy_->sendmessages(message(peer_, "a"), nullptr, text.state());
    legacy_->sendGroupMessage(message(group_, "b"), nullptr, group.state());
    auto c = message(peer_, "");
    c->title = "T";
    c->website = "w";
    legacy_->sendCard(c, nullptr, card.state());
    legacy_->sendmessagesUserName(message(peer_, "d"), nullptr, sms.code());
    auto mention = message(group_, "e");
    mention->atUserNameList = nameList({ "a" });
    legacy_->sendAtMessages(mention, nullptr, at.state());
    clock_->runUntilIdle();
    EXPECT_EQ(legacy_->retryCount(), 5u);
    // This includes the tick at exactly 300 s, which must not give up yet. The one at 310 s is the
    // first beyond the limit.
    clock_->runFor(XMPPManagerLegacy::kGiveUpSeconds);
    for (const Heard* h : { &text, &group, &card, &sms, &at })
        EXPECT_EQ(h->outcomes(), (std::vector<Outcome> { { false, 2 } })) << "gave up early";
    clock_->runFor(kTick);
    clock_->runUntilIdle();
    for (const Heard* h : { &text, &group, &card, &sms, &at })
        EXPECT_EQ(h->outcomes(), (std::vector<Outcome> { { false, 2 }, { false, 6 } }));
    EXPECT_EQ(legacy_->retryCount(), 0u);
    EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);
    // The stream never came back, so nothing may have reached the server from any of the five.
    EXPECT_EQ(messagesSent(), 0u);
}

TEST_F(LegacyRetryTest, ARefusalDuringARetryIsReportedOnceAndEndsIt)
{
    loggedIn();
    streamDown();
    Heard heard;
    // While the stream is down, even an empty text is answered with code 2 and gets a retry. Its
    // content is refused, with code 5, only when a tick finds the stream up.
    legacy_->sendmessages(message(peer_, ""), nullptr, heard.state());
    clock_->runUntilIdle();
    ASSERT_NO_FATAL_FAILURE(streamUp());
    // Six ticks pass although the first one should end the retry. A retry that kept running would
    // repeat the refusal and lengthen the list.
    clock_->runFor(6 * kTick);
    clock_->runUntilIdle();
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { { false, 2 }, { false, 5 } }));
    EXPECT_EQ(legacy_->retryCount(), 0u);
    EXPECT_EQ(messagesSent(), 0u);
}

TEST_F(LegacyRetryTest, TheSmsKindRetrySendsThePlainTextUnderAFreshId)
{
    loggedIn();
    streamDown();
    Heard heard;
    legacy_->sendmessagesUserName(message(peer_, "plain"), nullptr, heard.code());
    clock_->runUntilIdle();
    ASSERT_NO_FATAL_FAILURE(streamUp());
    // The source is replaced after the login and before the tick, so the resend draws its id from
    // it. The prefix "ma176-10" and "fresh" give "ma176-10fresh", whereas a direct send puts the
    // same prefix before the record's own id.
    XmlMessage::setRandomIdSourceForTesting([] { return std::string("fresh"); });
    clock_->runFor(kTick);
    ASSERT_NO_FATAL_FAILURE(settleAll());
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { { false, 2 }, kOk }));
    auto got = stanzasWithId("ma176-10fresh");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].childText("body"), "plain");
}

TEST_F(LegacyRetryTest, TheMentionRetryResendsTheMentionsAndReportsToItsOwnBlock)
{
    loggedIn();
    streamDown();
    Heard heard;
    Heard groupText;
    // The property is given a different listener on purpose. A retry that resent the message as a
    // plain group text, or reported through this property, would show up in groupText.
    legacy_->textGroupMsgSendStateBlock = groupText.state();
    auto m = message(group_, "@a @b hi");
    m->atUserNameList = nameList({ "a", "b" });
    legacy_->sendAtMessages(m, nullptr, heard.state());
    clock_->runUntilIdle();
    ASSERT_NO_FATAL_FAILURE(streamUp());
    clock_->runFor(kTick);
    ASSERT_NO_FATAL_FAILURE(settleAll());
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { { false, 2 }, kOk }));
    EXPECT_TRUE(groupText.outcomes().empty());
    auto got = stanzasWithId(m->messageID);
    ASSERT_EQ(got.size(), 1u);
    const xmpp::XmlElement* names = nullptr;
    // A mention stanza has more than one x child, so the right one has to be picked by its
    // namespace and not by its name.
    for (const auto& child : got[0].children())
        if (child.xmlns() == "jabber:x:atMessageExtention")
            names = child.child("names");
    ASSERT_TRUE(names);
    // With two names each one is followed by a semicolon, the last included.
    EXPECT_EQ(names->text(), "a;b;");
}

// The first proxy rejects the connection, so the upload fails and a retry starts. The second
// accepts it but delays the traffic, which keeps one upload open while further ticks fall due.
TEST_F(LegacyRetryTest, AHeldUploadGetsNoSecondUploadFromLaterTicks)
{
    loggedIn();
    faultproxy::FaultProxy refused("127.0.0.1", server().httpPort());
    ASSERT_TRUE(refused.start());
    refused.setRejectNew(true);
    uploadsTo(refused.port());
    Heard heard;
    auto m = picture("held.png");
    legacy_->sendImage(m, nullptr, heard.state());
    ASSERT_NO_FATAL_FAILURE(uploadEnded());
    ASSERT_EQ(legacy_->retryCount(), 1u) << "the failed upload starts the retry";

    // The next upload goes through a link that holds it for a while.
    faultproxy::FaultProxy slow("127.0.0.1", server().httpPort());
    ASSERT_TRUE(slow.start());
    slow.setDelay(0.5);
    uploadsTo(slow.port());
    // The first tick starts the upload over the slow link. The five in the loop below must each
    // see that it is still running and leave it alone.
    clock_->runFor(kTick);
    for (int i = 0; i < 5; ++i)
        clock_->runFor(kTick);  // ticks while the upload is held
    ASSERT_TRUE(waitUntil([&] { return uploads() == 1; }));
    // Counted at the proxy, because a second upload would already show there as a connection
    // before the server had received it.
    EXPECT_EQ(slow.acceptedCount(), 1u) << "a second upload while the first is held";
    ASSERT_NO_FATAL_FAILURE(settleAll());
    // Unlike a text sent while the stream is down, a failed upload gives no interim report. The
    // block hears only the final result.
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { kOk }));
    EXPECT_EQ(uploads(), 1u);
    EXPECT_EQ(stanzasWithId(m->messageID).size(), 1u);
    EXPECT_EQ(legacy_->retryCount(), 0u);
}

TEST_F(LegacyRetryTest, AnUploadThatSucceedsWhileDownIsNotUploadedAgain)
{
    loggedIn();
    faultproxy::FaultProxy slow("127.0.0.1", server().httpPort());
    ASSERT_TRUE(slow.start());
    slow.setDelay(0.3);
    uploadsTo(slow.port());
    Heard heard;
    auto m = picture("late.png");
    legacy_->sendImage(m, nullptr, heard.state());
    // The stream is cut while the slow link still holds the upload. The upload uses HTTP and can
    // finish without the stream.
    streamDown();
    // The link in the record is the sign that the upload is done, and it is what later ticks can
    // use in place of a new upload.
    ASSERT_TRUE(waitUntil([&] { return !m->imageChatData->originalLink.empty(); }));
    // Three ticks pass with the picture uploaded but no stream to send it on. They must neither
    // report nor send, and the retry must survive them.
    clock_->runFor(3 * kTick);
    clock_->runUntilIdle();
    EXPECT_TRUE(heard.outcomes().empty());
    EXPECT_EQ(stanzasWithId(m->messageID).size(), 0u) << "handed to a stream that was down";
    ASSERT_NO_FATAL_FAILURE(streamUp());
    clock_->runFor(kTick);
    ASSERT_NO_FATAL_FAILURE(settleAll());
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { kOk }));
    EXPECT_EQ(uploads(), 1u) << "uploaded again";
    auto got = stanzasWithId(m->messageID);
    ASSERT_EQ(got.size(), 1u);
    const xmpp::XmlElement* x = got[0].child("x", "jabber:x:fileMessageExtention");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->childText("imagepath"), "late.png") << "a retry names the file, never its path";
}

TEST_F(LegacyRetryTest, AFileRemovedBeforeATickIsAFileErrorAndEndsTheRetry)
{
    loggedIn();
    faultproxy::FaultProxy refused("127.0.0.1", server().httpPort());
    ASSERT_TRUE(refused.start());
    refused.setRejectNew(true);
    uploadsTo(refused.port());
    Heard heard;
    auto m = picture("gone.png");
    legacy_->sendImage(m, nullptr, heard.state());
    ASSERT_NO_FATAL_FAILURE(uploadEnded());
    ASSERT_EQ(legacy_->retryCount(), 1u);
    // The path still stands in the record, but the file is gone when the next tick tries to upload
    // it again.
    std::filesystem::remove(m->imageChatData->imagePath);
    clock_->runFor(kTick);
    ASSERT_NO_FATAL_FAILURE(uploadEnded());
    // Three more ticks give a retry that did not end a chance to report the file error again.
    clock_->runFor(3 * kTick);
    clock_->runUntilIdle();
    // The rejected connection itself was not reported, so code 1 is the first and only entry.
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { { false, 1 } }));
    EXPECT_EQ(legacy_->retryCount(), 0u);
}

// Three retries with different origins wait at the logout: a picture whose upload failed while the
// stream was up, and a text and an SMS-kind message sent after it went down.
TEST_F(LegacyRetryTest, ALogoutEndsEveryRetryAndTheNextUserSendsNothingOfIt)
{
    loggedIn();
    faultproxy::FaultProxy refused("127.0.0.1", server().httpPort());
    ASSERT_TRUE(refused.start());
    refused.setRejectNew(true);
    uploadsTo(refused.port());
    Heard pictureHeard;
    auto pic = picture("wait.png");
    legacy_->sendImage(pic, nullptr, pictureHeard.state());
    ASSERT_NO_FATAL_FAILURE(uploadEnded());
    streamDown();
    Heard textHeard, smsHeard;
    auto text = message(peer_, "left behind");
    legacy_->sendmessages(text, nullptr, textHeard.state());
    legacy_->sendmessagesUserName(message(peer_, "sms"), nullptr, smsHeard.code());
    clock_->runUntilIdle();
    ASSERT_EQ(legacy_->retryCount(), 3u);

    common_->goOffLine();
    clock_->runUntilIdle();
    // The picture has no entry with code 2 before the 6, because its failed upload was not
    // reported. The other two were told at once that the stream was down.
    EXPECT_EQ(pictureHeard.outcomes(), (std::vector<Outcome> { { false, 6 } }));
    EXPECT_EQ(textHeard.outcomes(), (std::vector<Outcome> { { false, 2 }, { false, 6 } }));
    EXPECT_EQ(smsHeard.outcomes(), (std::vector<Outcome> { { false, 2 }, { false, 6 } }));
    EXPECT_EQ(legacy_->retryCount(), 0u);

    // Another user signs in on this device.
    user_ = "next" + user_;
    // The node is derived from the user name, so it has to be rebuilt after the name changes and
    // before the account is added and signed in.
    node_ = user_ + "#" + kKey;
    ASSERT_TRUE(server().addUser({ node_, kPassword, "next", "", "" }));
    ASSERT_NO_FATAL_FAILURE(streamUp());
    clock_->runFor(6 * kTick);
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(stanzasWithId(text->messageID).size(), 0u);
    EXPECT_EQ(stanzasWithId(pic->messageID).size(), 0u);
    // The SMS kind is retried under a fresh id, which no lookup by id could find. Counting all
    // messages covers it.
    EXPECT_EQ(messagesSent(), 0u);
    EXPECT_EQ(textHeard.outcomes().size(), 2u) << "reported again";
}

}  // namespace
