/*
 * Builds read pop-ups from letters and checks the text card's layout, the origin line and the
 * voice letter's course from fetch to close. A letter's body is JSON whose content is again JSON
 * in a string, and that inner part decides between a text and a voice pop-up. Creating a voice
 * pop-up starts a fetch from the local server; settle() has to run before a test looks at its
 * outcome. Playback is then driven by posting the audio notifications by hand. The owner is held
 * weakly and hears of the close through its delegate call.
 */
#include "app/UI/urgent/JTJMXReadPopupView.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/UI/chat/model/JTAudioPlayerManager.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/chat/model/JTVoicePlaybackService.h"
#include "app/UI/conversations/internal/SessionListLetterPile.h"
#include "tests/app/UI/urgent/UrgentReadingTestSupport.h"
#include "tests/support/ImageServer.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace urgentreadtest {
namespace {

// Keeps the pop-up as a bare pointer for comparing identity; the test's own shared pointer keeps
// the object alive meanwhile.
class ClosedRecorder : public JTJMXReadPopupViewDelegate {
public:
    void JMXReadPopupViewClosedWith(
        const std::shared_ptr<JTSessionInfo>& session, const JTJMXReadPopup* popup) override
    {
        closed.push_back(popup);
        sessions.push_back(session);
    }
    std::vector<const JTJMXReadPopup*> closed;
    std::vector<std::shared_ptr<JTSessionInfo>> sessions;
};

class JTJMXReadPopupViewTest : public LetterTest {
protected:
    void SetUp() override
    {
        LetterTest::SetUp();
        JTVoicePlaybackService::resetShared();
        auto tone = NSUtil::convertWav2Amr(wav(1.0));
        amr.assign(tone->begin(), tone->end());
        // The server sees the path; the fetch still asks for the whole link.
        server.serve("/v/ab12.amr", amr);
    }
    void TearDown() override
    {
        // Outstanding fetches finish while the server and the base fixture still exist; the
        // playback service is dropped after that.
        settle();
        JTVoicePlaybackService::resetShared();
        LetterTest::TearDown();
    }
    void settle()
    {
        // The network comes first, since an answer may put new work on the virtual clock, which
        // the second line then runs out. The other order could leave that work pending.
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [] { return foundation::HttpClient::shared().inFlightCount() == 0; }, 10.0));
        EXPECT_TRUE(clock_->runUntilIdle());
    }
    std::string link(const std::string& path) const { return server.url(path); }
    std::shared_ptr<JTJMXReadPopupView> popup(
        const std::shared_ptr<MessageModel>& m, bool group = false, int slot = 0)
    {
        auto s = session("s1", group);
        s->sessionName = group ? "发布会筹备组" : "王五";
        // The view gets the owner as a weak pointer, so the fixture has to hold it; a temporary
        // owner would be gone before the close.
        return JTJMXReadPopupView::create(SessionListLetterPile::slotCentre(slot, { 375, 667 }), m,
            s, std::weak_ptr<JTJMXReadPopupViewDelegate>(owner));
    }

    std::shared_ptr<ClosedRecorder> owner = std::make_shared<ClosedRecorder>();
    testsupport::ImageServer server;
    std::string amr;
};

TEST_F(JTJMXReadPopupViewTest, TextLetterCardGeometry)
{
    struct Case {
        const char* name;
        std::string text;
        bool scrolls;
    };
    // The cases sit around the height limit: a short text, 3000 letters without a break that must
    // overflow, and an empty text that still gets a full card.
    const std::vector<Case> cases {
        { "Short", "今晚八点前提交材料[微笑]", false },
        { "Long", std::string(3000, 'w'), true },
        { "Empty", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = popup(letter(letterBody(textContent(c.text), "[]"), true));
        EXPECT_EQ(p->frame(), (ui::Rect { 0, 0, 375, 667 }));
        auto card = p->JMXContentView();
        // The screen is 375 wide, so the card leaves 30 in all beside it.
        EXPECT_DOUBLE_EQ(card->frame().width(), 345);
        EXPECT_EQ(card->center(), SessionListLetterPile::slotCentre(0, { 375, 667 }));
        EXPECT_EQ(p->readBtn()->tag(), JTJMXReadPopupView::kReadTag);
        EXPECT_EQ(p->readBtn()->currentTitle(), "我读过啦");
        EXPECT_DOUBLE_EQ(p->readBtn()->frame().height(), 45);
        // The button's frame is in the card's coordinates, so its lower edge equal to the card's
        // height means it ends flush with the card.
        EXPECT_DOUBLE_EQ(p->readBtn()->frame().maxY(), card->frame().height());
        // A text up to 141 high stays in a plain label; a taller one goes into a scrolling view
        // fixed at 142.
        EXPECT_EQ(p->JMXContentSrollLabel() != nullptr, c.scrolls);
        if (c.scrolls) {
            EXPECT_DOUBLE_EQ(p->JMXContentSrollLabel()->frame().height(), 142);
            EXPECT_GT(p->JMXContentLabel()->frame().height(), 141);
            // The content height is the lower edge of whichever view shows the text, the scroller
            // here and the label otherwise. The origin line hangs 36 below it, so a wrong choice
            // would move the line.
            EXPECT_DOUBLE_EQ(p->JMXContentHeight(), p->JMXContentSrollLabel()->frame().maxY());
        } else {
            EXPECT_LE(p->JMXContentLabel()->frame().height(), 141);
            EXPECT_DOUBLE_EQ(p->JMXContentHeight(), p->JMXContentLabel()->frame().maxY());
        }
        EXPECT_DOUBLE_EQ(p->JMXFromLabel()->frame().y(), p->JMXContentHeight() + 36);
        EXPECT_LE(p->JMXContentLabel()->frame().width(), 345 - 72);
    }
}

TEST_F(JTJMXReadPopupViewTest, SlotsBelowTheMiddleAddNoShade)
{
    auto m = letter(letterBody(textContent("x"), "[]"), true);
    for (int k = 0; k <= 3; ++k) {
        SCOPED_TRACE(k);
        auto p = popup(m, false, k);
        bool dims = p->backgroundColor().alpha > 0;
        // Each pop-up covers the whole screen, so the shades of several stacked ones would add up.
        // Slots 0 and 1 dim; 2 and 3 stay clear.
        EXPECT_EQ(dims, k <= 1);
    }
}

TEST_F(JTJMXReadPopupViewTest, OriginLineNamesTheRealSender)
{
    struct Case {
        const char* name;
        bool group;
        std::string sendUserName;
        std::string creator;  // the body's creator_id
        std::string expected;  // after "创建于HH:mm "
    };
    // In a group the name follows the message's sendUserName, not the body's creator_id: with
    // sender 10004 and creator 10003 the line says 匿名, not 王五. A one-to-one letter takes the
    // session's name instead.
    const std::vector<Case> cases {
        { "OneToOne", false, "", "10003", "来自王五" },
        { "GroupKnownSender", true, "10003_1001", "10003", "来自发布会筹备组的王五" },
        { "GroupCreatorLies", true, "10004_1001", "10003", "来自发布会筹备组的匿名" },
        { "GroupUnknownSender", true, "10004_1001", "10004", "来自发布会筹备组的匿名" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = letterBody(textContent("x"), "[]");
        // Swaps the quoted id, five digits and two quotes making 7 characters. The body has to
        // contain "10001", as replace() throws when find() comes back empty-handed.
        body.replace(body.find("\"10001\""), 7, "\"" + c.creator + "\"");
        auto m = letter(body, true);
        m->sendUserName = c.sendUserName;
        auto p = popup(m, c.group);
        std::string time = JTJMXReadPopupView::calculateTimestamp(kSent * 1000);
        EXPECT_EQ(p->JMXFromLabel()->text(), "创建于" + time + " " + c.expected);
    }
    // The argument is in milliseconds, and 999 more within the same second must not change the
    // text.
    EXPECT_EQ(JTJMXReadPopupView::calculateTimestamp(kSent * 1000 + 999),
        JTJMXReadPopupView::calculateTimestamp(kSent * 1000));
}

TEST_F(JTJMXReadPopupViewTest, VoiceButtonWidths)
{
    struct Case {
        const char* duration;
        double width;
    };
    // 0 gives 80 and 10 gives 120; at that pace 59 would reach 80 + 59 × 4 = 316, over the cap of
    // 0.75 × 285 = 213.75. A negative length gets the minimum, a huge one the cap, and a text that
    // is no number 100.
    const double cap = 0.75 * (345 - 60);
    for (const Case& c : { Case { "10", 120 }, Case { "0", 80 }, Case { "59", cap },
             Case { "abc", 100 }, Case { "-7", 80 }, Case { "1000000000", cap } }) {
        SCOPED_TRACE(c.duration);
        auto p
            = popup(letter(letterBody(voiceContent(link("/v/none.amr"), c.duration), "[]"), true));
        EXPECT_DOUBLE_EQ(p->JMXAudioContentView()->frame().width(), c.width);
        EXPECT_EQ(p->readBtn()->currentTitle(), "稍后再听");
        EXPECT_EQ(p->readBtn()->tag(), JTJMXReadPopupView::kReadLaterTag);
        EXPECT_DOUBLE_EQ(p->readBtn()->frame().height(), 50);
        // This link isn't served, so the fetch fails; it is finished here before the next pass.
        // The width was already right, as it depends on the letter's duration and not on the
        // sound.
        settle();
    }
}

TEST_F(JTJMXReadPopupViewTest, VoiceFetchesThenPlaysToTheEndAndClosesFirst)
{
    auto m = letter(letterBody(voiceContent(link("/v/ab12.amr?l=10.000000"), "10"), "[]"), true);
    auto p = popup(m);
    window->addSubview(p);
    // Until the fetch is answered the button is off and the spinner shows, so a tap can't ask for
    // a sound that isn't there yet.
    EXPECT_FALSE(p->JMXAudioContentView()->isEnabled());
    ASSERT_TRUE(p->activityIndicatorView());
    EXPECT_FALSE(p->activityIndicatorView()->isHidden());
    settle();
    EXPECT_TRUE(p->JMXAudioContentView()->isEnabled());
    EXPECT_TRUE(p->activityIndicatorView()->isHidden());
    EXPECT_FALSE(p->audioPlayImageView()->isHidden());
    EXPECT_EQ(p->JMXAudioContentView()->currentTitle(), "10\"");
    EXPECT_TRUE(p->player() && p->player()->isListening());

    // Created before the tap, as it records what is posted from now on.
    chattest::ChatTest::Recorder posts({ chatntf::kAudioPlay });
    p->audioPlayAction();
    EXPECT_EQ(posts.posts, std::vector<std::string> { std::string(chatntf::kAudioPlay) + ":m1" });

    foundation::Dictionary info;
    info.set(chatntf::kMessageIdKey, "m1");
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(chatntf::kAudioDidStart, {}, info);
    std::vector<std::string> frames;
    for (int i = 0; i < 3; ++i) {
        // The speaker picture changes every 0.3 s and runs 001, 002, 000.
        clock_->runFor(0.3);
        frames.push_back(p->speakerImageName());
    }
    EXPECT_EQ(frames,
        (std::vector<std::string> { "ReceiverVoiceNodePlaying001", "ReceiverVoiceNodePlaying002",
            "ReceiverVoiceNodePlaying000" }));
    // The end of the sound resets the picture and closes nothing; the close waits for the
    // notification that this letter's audio has been read.
    center.post(chatntf::kAudioDidEnd);
    EXPECT_EQ(p->speakerImageName(), "ReceiverVoiceNodePlaying");
    EXPECT_FALSE(p->isClosed());

    // Another letter's end closes nothing.
    foundation::Dictionary other;
    other.set(chatntf::kMessageIdKey, "m9");
    center.post(chatntf::kUrgentAudioHasRead, {}, other);
    EXPECT_FALSE(p->isClosed());
    center.post(chatntf::kUrgentAudioHasRead, {}, info);
    EXPECT_TRUE(p->isClosed());
    EXPECT_EQ(p->superviewPtr(), nullptr);
    ASSERT_EQ(owner->closed.size(), 1u);
    EXPECT_EQ(owner->closed[0], p.get());
    EXPECT_FALSE(p->player()) << "a closed pop-up listens no more";
    center.post(chatntf::kUrgentAudioHasRead, {}, info);
    EXPECT_EQ(owner->closed.size(), 1u) << "the owner hears of a pop-up once";
}

TEST_F(JTJMXReadPopupViewTest, FailedVoiceFetchStopsTheSpinnerAndTheTapFetchesAgain)
{
    auto m = letter(letterBody(voiceContent(link("/v/later.amr"), "2"), "[]"), true);
    auto p = popup(m);
    // Nothing is served under this path yet, so the first fetch fails. The button is enabled all
    // the same, because the tap is the way to try again.
    settle();
    EXPECT_TRUE(p->activityIndicatorView()->isHidden());
    EXPECT_TRUE(p->JMXAudioContentView()->isEnabled());
    EXPECT_TRUE(p->audioPlayImageView()->isHidden());

    server.serve("/v/later.amr", amr);
    chattest::ChatTest::Recorder posts({ chatntf::kAudioPlay });
    p->audioPlayAction();
    EXPECT_TRUE(posts.posts.empty()) << "nothing to play yet: it fetches";
    settle();
    EXPECT_FALSE(p->audioPlayImageView()->isHidden());
    // One request from creating the pop-up and one from the tap; the next tap plays what was
    // fetched and asks for nothing more.
    EXPECT_EQ(server.requests("/v/later.amr"), 2);
    p->audioPlayAction();
    EXPECT_EQ(posts.posts.size(), 1u);
}

TEST_F(JTJMXReadPopupViewTest, NotJsonShowsAnEmptyTextLetter)
{
    // Three ways to break the body: no JSON at all, a good outer object with bad inner content,
    // and an empty string. Each falls back to a text letter with no text that can still be marked
    // as read.
    for (const char* body : { "not json", R"({"jid":1,"content":"not json"})", "" }) {
        SCOPED_TRACE(body);
        auto p = popup(letter(body, true));
        EXPECT_FALSE(p->isVoice());
        EXPECT_EQ(p->JMXContentLabel()->emoticonText(), "");
        EXPECT_EQ(p->readBtn()->currentTitle(), "我读过啦");
    }
}

}  // namespace
}  // namespace urgentreadtest
