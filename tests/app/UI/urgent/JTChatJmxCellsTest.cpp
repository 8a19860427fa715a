/*
 * Exercises the text and voice bubbles of urgent letters: their read counter, geometry, side,
 * voice fetch and playback marks. A test builds a message from a JSON body, makes a cell for it
 * with a recording host as delegate, then changes it through refreshes, notifications, taps or
 * reuse. Voice tests fetch from a local HTTP server, so they wait for the network on the run loop
 * and then run the virtual clock until idle, in that order, before they look at results. A voice
 * cell starts its fetch only once it is in the window, so whether a test adds it there matters.
 */
#include "app/UI/urgent/JTChatJmxAudioCell.h"
#include "app/UI/urgent/JTChatJmxTextCell.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/UI/chat/JTChatUrgentBubbles.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/chat/model/JTVoicePlaybackService.h"
#include "app/UI/urgent/internal/ReadingParts.h"
#include "tests/app/UI/urgent/UrgentReadingTestSupport.h"
#include "tests/support/ImageServer.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace urgentreadtest {
namespace {

// What the bubbles ask of their screen.
class RecordingHost : public JTChatJmxTextCellDelegate, public JTChatJmxAudioCellDelegate {
public:
    // Records instead of opening a list. The two vectors grow together, so creators[i] belongs to
    // shown[i].
    void showUnreadMemberList(
        const std::vector<std::string>& unread, const std::string& creatorID) override
    {
        shown.push_back(unread);
        creators.push_back(creatorID);
    }
    void removeMessage(const std::shared_ptr<MessageModel>& m) override { removed.push_back(m); }
    std::vector<std::vector<std::string>> shown;
    std::vector<std::string> creators;
    std::vector<std::shared_ptr<MessageModel>> removed;
};

// Fixture for both kinds of bubble. It owns the host, since the cells are handed only weak
// pointers to it.
class JTChatJmxCellsTest : public LetterTest {
protected:
    void TearDown() override
    {
        // Requests still under way are finished first and their follow-up work is run by the
        // clock, so that no completion reaches a store or service which the steps below have
        // already taken down.
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [] { return foundation::HttpClient::shared().inFlightCount() == 0; }, 10.0));
        clock_->runUntilIdle();
        JTVoicePlaybackService::resetShared();
        LetterTest::TearDown();
    }
    // The defaults describe a one-to-one chat without a time stamp. The correction is handed to
    // the cell as it is; one test passes a marker value there to suppress the counter.
    std::shared_ptr<JTChatJmxTextCell> textCell(const std::shared_ptr<MessageModel>& m,
        bool group = false, bool stamp = false, std::int64_t correction = 0)
    {
        return JTChatJmxTextCell::create(m, session("s1", group), stamp, correction,
            std::weak_ptr<JTChatJmxTextCellDelegate>(host));
    }
    // Shown in the window, as the chat's table shows its rows.
    std::shared_ptr<JTChatJmxAudioCell> audioCell(
        const std::shared_ptr<MessageModel>& m, std::int64_t correction = 0, bool shown = true)
    {
        auto cell = JTChatJmxAudioCell::create(
            m, session("s1"), false, correction, std::weak_ptr<JTChatJmxAudioCellDelegate>(host));
        if (shown)
            window->addSubview(cell);
        return cell;
    }
    // First the run loop is pumped until no request is in flight, then the virtual clock is
    // emptied of what the answers queued. The other way round, work queued by a late answer would
    // still be waiting when the test checks its results.
    void settle()
    {
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [] { return foundation::HttpClient::shared().inFlightCount() == 0; }, 10.0));
        EXPECT_TRUE(clock_->runUntilIdle());
    }

    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
};

// The counter has two rules. A new cell looks at the letter's age as well as its unread list,
// while refreshCell goes by the list alone. The same single unread member thus reads "1 人未读" after
// a refresh at 1000 s but "已送达" in a cell built at that time.
TEST_F(JTChatJmxCellsTest, OwnTextLetterCountsItsReadersAndRefreshesWithoutTheAgeRule)
{
    auto m = letter(
        letterBody(textContent("今晚八点前提交材料[微笑]"), R"(["10002","10003","10004"])"), false);
    auto cell = textCell(m);
    auto counter = cell->msgUnreadMemberBtn();
    ASSERT_TRUE(counter);
    EXPECT_FALSE(counter->isHidden());
    EXPECT_EQ(cell->readCounter().title, "3 人未读");
    EXPECT_TRUE(counter->isEnabled());
    // The tap passes on the ids in the order of the letter's list, together with the creator's id.
    counter->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(host->shown.size(), 1u);
    EXPECT_EQ(host->shown[0], (std::vector<std::string> { "10002", "10003", "10004" }));
    EXPECT_EQ(host->creators[0], "10001");

    // Reports come in long after 180 s: the refresh follows the lists, never the age.
    clock_->setNow(kSent + 1000);
    auto reported = letter(letterBody(textContent("x"), R"(["10004"])"), false);
    EXPECT_TRUE(cell->refreshCell(reported));
    EXPECT_EQ(cell->readCounter().title, "1 人未读");
    EXPECT_TRUE(counter->isEnabled());
    EXPECT_TRUE(cell->refreshCell(letter(letterBody(textContent("x"), "[]"), false)));
    EXPECT_EQ(cell->readCounter().title, "已读");
    // With an empty list there is nobody to show, so the counter is disabled and a tap has no
    // effect.
    EXPECT_FALSE(counter->isEnabled());
    counter->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(host->shown.size(), 1u) << "an untappable counter sends nothing";
    // A refresh with a letter of another id is refused, and the result tells the caller that this
    // cell was not the one.
    EXPECT_FALSE(cell->refreshCell(letter(letterBody(textContent("x"), "[]"), false, "other")));

    // Rebuilt now, 1000 s after: "已送达" when members were still missing.
    auto late = textCell(letter(letterBody(textContent("x"), R"(["10004"])"), false));
    EXPECT_EQ(late->readCounter().title, "已送达");
    EXPECT_FALSE(late->msgUnreadMemberBtn()->isEnabled());
}

// While the letter is being sent (1) the spinner stands in place of the counter, after a failure
// (2) the retry button does, and only a sent letter (0) shows how many have not read it.
TEST_F(JTChatJmxCellsTest, CounterFollowsTheSendState)
{
    auto m = letter(letterBody(textContent("在吗"), R"(["10003"])"), false);
    m->msgSendState = 1;
    auto cell = textCell(m);
    EXPECT_TRUE(cell->msgUnreadMemberBtn()->isHidden());
    EXPECT_FALSE(cell->activityIndicatorView()->isHidden());

    // Changed copies are posted rather than the cell's own model, so the new state can reach the
    // cell only through the notification. The copy keeps the message id.
    auto failed = std::make_shared<MessageModel>(*m);
    failed->msgSendState = 2;
    foundation::Dictionary info;
    info.set(chatntf::kMessageModelKey, foundation::Value(failed));
    foundation::NotificationCenter::defaultCenter().post(chatntf::kSendComplete, {}, info);
    EXPECT_TRUE(cell->msgUnreadMemberBtn()->isHidden());
    EXPECT_FALSE(cell->msgRetryBtn()->isHidden());

    auto sent = std::make_shared<MessageModel>(*m);
    sent->msgSendState = 0;
    info.set(chatntf::kMessageModelKey, foundation::Value(sent));
    foundation::NotificationCenter::defaultCenter().post(chatntf::kSendComplete, {}, info);
    EXPECT_FALSE(cell->msgUnreadMemberBtn()->isHidden());
    EXPECT_EQ(cell->readCounter().title, "1 人未读");

    // Cloud history never shows it.
    auto history = textCell(m, false, false, JTJmxRules::kNoCounterMarker);
    // The marker travels in the correction argument. The letter itself has one unread member and
    // would otherwise show a counter.
    EXPECT_TRUE(history->msgUnreadMemberBtn()->isHidden());
}

// The cell's frames and the row height reported to the table come from different calls and must
// agree, or bubbles overlap. An empty own letter has a text 15 high, a bubble of 15 + 43 = 58 and
// a row of 70. With a time stamp everything in the cell moves down by 20, so the text starts at
// 57.5 and the bubble at 26.
TEST_F(JTChatJmxCellsTest, TextGeometryAndRowHeights)
{
    struct Case {
        const char* name;
        std::string text;
        bool incoming;
        bool group;
        bool stamp;
    };
    const std::vector<Case> cases {
        { "EmptyOwn", "", false, false, false },
        { "EmptyReceivedGroupWithTime", "", true, true, true },
        { "ShortOwn", "在吗", false, false, true },
        { "LongReceived", std::string(40, 'w') + " " + std::string(40, 'w'), true, false, false },
        { "HundredKilobytes", std::string(100 * 1024, 'x'), true, true, false },
    };
    auto bubbles = urgentparts::readingBubbles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = letter(letterBody(textContent(c.text), "[]"), c.incoming);
        auto cell = textCell(m, c.group, c.stamp);
        double t = c.stamp ? 20 : 0;
        ui::Rect text = cell->textLabelView()->frame();
        ui::Rect frame = cell->backMaskImageView()->frame();
        EXPECT_GE(text.height(), 15);
        EXPECT_LE(text.width(), 200);
        EXPECT_DOUBLE_EQ(text.y(), t + 37.5);
        EXPECT_DOUBLE_EQ(frame.y(), text.y() - 31.5);
        EXPECT_DOUBLE_EQ(frame.height(), text.height() + 43);
        // The bubble is 43 wider than its text but at least 88, so any text narrower than 45 gets
        // the same bubble.
        EXPECT_DOUBLE_EQ(frame.width(), std::max(text.width() + 43, 88.0));
        // The two sides mirror each other: a received bubble starts 37 from the left edge, an own
        // one ends 37 from the right, and the text keeps 70 from that same edge.
        if (c.incoming) {
            EXPECT_DOUBLE_EQ(text.x(), 70);
            EXPECT_DOUBLE_EQ(frame.x(), 37);
        } else {
            EXPECT_DOUBLE_EQ(text.maxX(), 375 - 70);
            EXPECT_DOUBLE_EQ(frame.maxX(), 375 - 37);
        }
        double base = bubbles.baseHeight(*m, c.group, 375);
        // Both branches meet at the smallest text, as 15 + 55 = 70. A group row adds 12, giving 82
        // there. The time stamp is not part of the base height, which is why c.stamp plays no role
        // in this sum.
        double expected = text.height() > 15 ? text.height() + 55 : 70;
        EXPECT_DOUBLE_EQ(base, expected + (c.group ? 12 : 0));
    }
    // Of neither type: no bubble, an empty row.
    auto odd = letter(letterBody(R"({"type":"video"})", "[]"), true);
    EXPECT_DOUBLE_EQ(bubbles.baseHeight(*odd, true, 375), 0);
    ui::TableView table({ 0, 0, 375, 667 });
    // The factory returns null both for a letter of another type and for a body that is not JSON,
    // so its caller has to be ready for a row without a bubble.
    EXPECT_EQ(bubbles.bubble(table, odd, session("s1"), true, 0, {}), nullptr);
    EXPECT_EQ(bubbles.bubble(table, letter("not json", true), session("s1"), true, 0, {}), nullptr);
}

TEST_F(JTChatJmxCellsTest, ReceivedLetterSitsOnTheSendersSide)
{
    auto m = letter(letterBody(textContent("hi"), R"(["10001"])"), true);
    auto cell = textCell(m, true);
    EXPECT_TRUE(cell->isLeft());
    EXPECT_EQ(cell->contacterID(), "10003");
    // A received letter may have no counter at all or a hidden one; either will do.
    EXPECT_TRUE(!cell->msgUnreadMemberBtn() || cell->msgUnreadMemberBtn()->isHidden());
    EXPECT_EQ(cell->nameLabel()->text(), "王五");
    // Addressed to the user but without a sender: drawn as the user's own.
    auto orphan = letter(letterBody(textContent("hi"), "[]"), true, "m2");
    // Without a sender there is no one to draw on the left, even though the letter is marked as
    // incoming.
    orphan->from = "";
    EXPECT_FALSE(textCell(orphan)->isLeft());
}

// Adds a local server with one real AMR file, made from a one-second WAV. The bytes are kept so
// that tests can serve them under further paths.
class JTChatJmxAudioCellTest : public JTChatJmxCellsTest {
protected:
    void SetUp() override
    {
        JTChatJmxCellsTest::SetUp();
        JTVoicePlaybackService::resetShared();
        auto tone = NSUtil::convertWav2Amr(wav(1.0));
        amr.assign(tone->begin(), tone->end());
        server.serve("/v/ab12.amr", amr);
    }
    std::string link(const std::string& path) const { return server.url(path); }
    testsupport::ImageServer server;
    std::string amr;
};

TEST_F(JTChatJmxAudioCellTest, ReceivedVoiceFetchesOnceThenPlaysAndMarksItselfRead)
{
    auto m = letter(letterBody(voiceContent(link("/v/ab12.amr?l=10.2"), "10"), "[]"), true);
    m->isRead = false;
    // The letter must be in the store as well as in memory, because playing it writes the read
    // mark there and the test reads the row back.
    ASSERT_TRUE(store_->updateMessageTable({ m }));
    // The fetch reads the whole link, query included.
    server.serve("/v/ab12.amr?l=10.2", amr);
    auto cell = audioCell(m);
    // The width grows with the length: 88 plus 2 a second fits both this 10 second voice, 108, and
    // the own 5 second voice tested further down, 98.
    EXPECT_DOUBLE_EQ(cell->backMaskBtn()->frame().width(), 108);
    EXPECT_DOUBLE_EQ(cell->backMaskBtn()->frame().x(), 37);
    EXPECT_EQ(cell->audioLengthLabel()->text(), "10″");
    EXPECT_FALSE(cell->redImageView()->isHidden());
    // Until the file has arrived there is nothing to play, so the button is disabled and the
    // spinner runs.
    EXPECT_FALSE(cell->backMaskBtn()->isEnabled());
    EXPECT_FALSE(cell->fetchSpinner()->isHidden());
    settle();
    EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
    EXPECT_TRUE(cell->fetchSpinner()->isHidden());
    auto folder = *chatbubble::conversationFolder("s1");
    EXPECT_TRUE(std::filesystem::exists(folder + "/ab12.amr"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/ab12.wav"));
    // The count so far is kept as the mark to compare with; if it has not moved after the second
    // bubble, that bubble used the files already in the folder.
    int fetched = server.totalRequests();

    // A second bubble of it fetches nothing.
    auto again = audioCell(m);
    EXPECT_TRUE(again->backMaskBtn()->isEnabled());
    settle();
    EXPECT_EQ(server.totalRequests(), fetched);

    // A reader report rewrites the stored letter after the bubble was filled; the play keeps it.
    const std::string reported
        = letterBody(voiceContent(link("/v/ab12.amr?l=10.2"), "10"), R"(["10003"])");
    // Only the stored row changes; m still carries the old body with an empty unread list. Saving
    // the whole model on play would wipe out the report, so the final check on stored->msg holds
    // the play to writing the read mark alone.
    ASSERT_TRUE(store_->updateMessageBody("m1", reported));

    chattest::ChatTest::Recorder posts({ chatntf::kAudioPlay });
    cell->playAudioAction();
    // The recorder notes each post as the notification's name, a colon and the message id.
    EXPECT_EQ(posts.posts, std::vector<std::string> { std::string(chatntf::kAudioPlay) + ":m1" });
    EXPECT_TRUE(m->isRead);
    EXPECT_TRUE(cell->redImageView()->isHidden());
    // The read mark is stored off the main thread.
    clock_->runUntilIdle();
    auto stored = store_->messageWithID("m1");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isRead);
    EXPECT_EQ(stored->msg, reported);
}

TEST_F(JTChatJmxAudioCellTest, AReceivedVoiceIsFetchedOnlyOnceItsBubbleIsShown)
{
    auto m = letter(letterBody(voiceContent(link("/v/ab12.amr"), "10"), "[]"), true);
    // Out of the window the cell asks for nothing. The button is still disabled, as the voice is
    // not there, but no spinner runs because no fetch has begun.
    auto cell = audioCell(m, 0, false);
    settle();
    EXPECT_EQ(server.totalRequests(), 0) << "built, never shown";
    EXPECT_TRUE(cell->fetchSpinner()->isHidden());
    EXPECT_FALSE(cell->backMaskBtn()->isEnabled());

    // Entering the window is what starts the fetch.
    window->addSubview(cell);
    EXPECT_FALSE(cell->fetchSpinner()->isHidden());
    settle();
    EXPECT_EQ(server.requests("/v/ab12.amr"), 1);
    EXPECT_TRUE(cell->backMaskBtn()->isEnabled());

    // Scrolled away and back: the letter is fetched already.
    cell->removeFromSuperview();
    window->addSubview(cell);
    settle();
    EXPECT_EQ(server.totalRequests(), 1);

    // Rebound in the window to another received voice: fetched at once.
    server.serve("/v/cd34.amr", amr);
    auto other = letter(letterBody(voiceContent(link("/v/cd34.amr"), "4"), "[]"), true, "m2");
    // The cell stays in the window, so there is no new entry to trigger the fetch; rebinding has
    // to start it by itself.
    cell->reuseCell(other, session("s1"), false, 0, {});
    EXPECT_FALSE(cell->fetchSpinner()->isHidden());
    settle();
    EXPECT_EQ(server.requests("/v/cd34.amr"), 1);
    EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
}

// Nothing is served under this path at first, so the fetch fails. The button must be enabled all
// the same, because a tap is the way to try again.
TEST_F(JTChatJmxAudioCellTest, FailedFetchStopsTheSpinnerAndTheTapFetchesAgain)
{
    auto m = letter(letterBody(voiceContent(link("/v/missing.amr"), "3"), "[]"), true);
    auto cell = audioCell(m);
    settle();
    EXPECT_TRUE(cell->fetchSpinner()->isHidden());
    EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
    auto files = chatbubble::letterVoiceFilesFor("missing", "m1", "s1");
    ASSERT_TRUE(files);
    EXPECT_FALSE(chatbubble::isVoiceFetched(*files)) << "no cache entry for a failure";

    server.serve("/v/missing.amr", amr);
    // With no fetched file a tap starts a new fetch instead of playing. Together with the failed
    // one that makes the two requests counted at the end.
    cell->playAudioAction();
    EXPECT_FALSE(cell->fetchSpinner()->isHidden());
    settle();
    EXPECT_TRUE(chatbubble::isVoiceFetched(*files));
    EXPECT_EQ(server.requests("/v/missing.amr"), 2);
}

// The file name is drawn from the last part of the link, and if that is not usable the message id
// takes its place. So "/v/../x.amr" gives x.amr, while "a%20b" and "alert(1)" fall back to m1.amr.
// Whatever the link says, the file's parent must be the conversation's folder.
TEST_F(JTChatJmxAudioCellTest, UnsafeLinksAndNamesStayInsideTheFolder)
{
    struct Case {
        const char* name;
        std::string link;
        std::string file;  // the AMR file the letter's voice would be kept in
    };
    const std::vector<Case> cases {
        { "FileScheme", "file:///etc/passwd.amr", "passwd.amr" },
        { "JavascriptScheme", "javascript:alert(1).amr", "m1.amr" },
        { "DotDotName", link("/v/../x.amr"), "x.amr" },
        { "EscapedName", link("/v/a%20b.amr"), "m1.amr" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one message id, so the cached state of one would otherwise decide the
        // result of the next.
        chatbubble::resetVoiceCaches();
        auto m = letter(letterBody(voiceContent(c.link, "2"), "[]"), true);
        JTJmxObject parsed(m->msg);
        auto files = chatbubble::letterVoiceFilesFor(parsed.voiceName, "m1", "s1");
        ASSERT_TRUE(files);
        EXPECT_EQ(files->name, c.file);
        EXPECT_EQ(std::filesystem::path(files->amrPath).parent_path().string(),
            *chatbubble::conversationFolder("s1"));
        auto cell = audioCell(m);
        settle();
        EXPECT_TRUE(cell->fetchSpinner()->isHidden());
        EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
        EXPECT_FALSE(chatbubble::isVoiceFetched(*files));
    }
    // No decoded WAV may appear beside the local file that the first link points to.
    EXPECT_FALSE(std::filesystem::exists("/etc/passwd.wav"));
}

TEST_F(JTChatJmxAudioCellTest, OwnVoicePlaysWithoutAFetchAndAnimatesOnItsOwnStart)
{
    auto m = letter(
        letterBody(voiceContent(link("/v/ab12.amr?l=5.400000"), "5"), R"(["10003"])"), false);
    auto cell = audioCell(m);
    EXPECT_DOUBLE_EQ(cell->backMaskBtn()->frame().width(), 98);
    EXPECT_DOUBLE_EQ(cell->backMaskBtn()->frame().maxX(), 375 - 37);
    EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
    EXPECT_EQ(cell->audioLengthLabel()->text(), "5″");
    EXPECT_EQ(cell->readCounter().title, "1 人未读");
    settle();
    // The sender's bubble is ready without a fetch, even though the server could deliver this
    // voice.
    EXPECT_EQ(server.totalRequests(), 0);

    foundation::Dictionary info;
    info.set(chatntf::kMessageIdKey, "m1");
    // The start carries a message id, and the cell animates because the id is its own. The end
    // further down is posted without one and still stops it.
    foundation::NotificationCenter::defaultCenter().post(chatntf::kAudioDidStart, {}, info);
    EXPECT_TRUE(cell->isAnimating());
    std::vector<std::string> frames;
    // Three pictures take turns every 0.3 s. Four samples are enough to see the step from 002 back
    // to 000 and on to 001; at rest the picture has no number.
    for (int i = 0; i < 4; ++i) {
        clock_->runFor(0.3);
        frames.push_back(cell->speakerImageName());
    }
    EXPECT_EQ(frames,
        (std::vector<std::string> { "SenderVoiceNodePlaying001", "SenderVoiceNodePlaying002",
            "SenderVoiceNodePlaying000", "SenderVoiceNodePlaying001" }));
    foundation::NotificationCenter::defaultCenter().post(chatntf::kAudioDidEnd);
    EXPECT_FALSE(cell->isAnimating());
    EXPECT_EQ(cell->speakerImageName(), "SenderVoiceNodePlaying");
}

TEST_F(JTChatJmxAudioCellTest, BadDurationsDrawWithinTheScreen)
{
    // Text that is no number, a negative, a huge and an empty length. At 2 a second, -4 would
    // shrink the bubble to 80 and 1000000000 would push it far off the screen, so the width is
    // held to at least 88 and the right edge to at most 375.
    for (const char* d : { "abc", "-4", "1000000000", "" }) {
        SCOPED_TRACE(d);
        auto m = letter(letterBody(voiceContent(link("/v/ab12.amr"), d), "[]"), true);
        auto cell = audioCell(m);
        EXPECT_LE(cell->backMaskBtn()->frame().maxX(), 375);
        EXPECT_GE(cell->backMaskBtn()->frame().width(), 88);
        // Ends this round's fetch, if there was one, before the next cell for the same message is
        // built.
        settle();
    }
}

}  // namespace
}  // namespace urgentreadtest
