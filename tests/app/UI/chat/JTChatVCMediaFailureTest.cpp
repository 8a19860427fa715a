// A picture or a voice message sent in the chat over the real IM bridge while something on its
// way is down, checked down to what the user sees of its bubble (the spinner or the retry mark),
// the stored row and what reached the peer. Time runs on the virtual clock.
//
// Sent while the IM stand-in cannot be reached (57) or the network is down (18), the message
// fails at once and nothing sends it by itself: the library keeps no retry of a media kind, so
// it goes only from the retry mark, once. A failed upload is different: the library says
// nothing, tries the upload again every 10 s and gives up (6) at the first failed try after
// 300 s, so the bubble spins until a try goes through (sent) or the library gives up (the mark).
#include "app/UI/chat/JTChatVC.h"

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "tests/app/UI/chat/ChatServerSupport.h"
#include "tests/app/UI/chat/JTChatModelTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace chatmodeltest {
namespace {

using chattest::waitUntil;

constexpr const char* kB = "10003_1001";
constexpr const char* kUploadPath = "POST /pafs/rest/uploadservices/uploadbynewimagetype";

enum class Kind { Picture, Voice };
// StandInDown: the XMPP side refuses every connection; NetworkDown: reachability says none;
// UploadRefused: the upload host refuses every connection; UploadCut: the first upload is cut
// after 2 KB, the next ones pass.
enum class Fault { StandInDown, NetworkDown, UploadRefused, UploadCut };

struct Case {
    Kind kind;
    Fault fault;
};

std::string caseName(const Case& c)
{
    std::string kind = c.kind == Kind::Picture ? "Picture" : "Voice";
    switch (c.fault) {
    case Fault::StandInDown:
        return kind + "WithTheStandInDown";
    case Fault::NetworkDown:
        return kind + "WithTheNetworkDown";
    case Fault::UploadRefused:
        return kind + "WithTheUploadRefused";
    case Fault::UploadCut:
        break;
    }
    return kind + "WithTheUploadCut";
}

class JTChatVCMediaFailureTest : public ChatModelTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        ChatModelTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(bridge.signIn(clock_));
    }
    void TearDown() override
    {
        chat.reset();
        nav.reset();
        bridge.signOut(clock_);
        ChatModelTest::TearDown();
    }

    void openScreen()
    {
        nav = ui::NavigationController::create(std::make_shared<ui::ViewController>());
        window->setRootViewController(nav);
        chat = JTChatVC::create(JTSessionInfo::createWithSession(*single()));
        nav->pushViewController(chat, false);
        clock_->runUntilIdle();
        clock_->runFor(0.5);
    }

    // Sends the case's kind as the user does: a picture from the action pad, or a recording of
    // 3.4 s handed over by the input bar.
    void send()
    {
        if (GetParam().kind == Kind::Picture) {
            // Noise that JPEG cannot squeeze: some tens of kilobytes, so a cut finds it under way.
            ui::ImageContext canvas({ 200, 150 }, 1.0, true);
            std::uint32_t seed = 1;
            for (int y = 0; y < 150; y += 2)
                for (int x = 0; x < 200; x += 2) {
                    seed = seed * 1664525u + 1013904223u;
                    canvas.context().fillRect({ double(x), double(y), 2, 2 },
                        ui::Color::rgb(
                            int(seed >> 24), int((seed >> 16) & 255), int((seed >> 8) & 255)));
                }
            chat->sendImage(canvas.makeImage(), 0.9);
        } else {
            auto path = *chat->model()->fileInFolder("voice34.wav");
            ASSERT_TRUE(
                foundation::FileManager::defaultManager().writeAtomically(path, wav(3.4)).ok());
            chat->sendAudio("voice34", path.string());
        }
        ASSERT_EQ(chat->chatTableView()->numberOfRowsInSection(0), 1);
        id = bubble()->messageModel()->messageID;
        // The voice message's AMR copy is made off the main queue before it goes to the library.
        clock_->runUntilIdle();
    }

    [[nodiscard]] std::shared_ptr<JTChatMessageBaseCell> bubble() const
    {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<JTChatMessageBaseCell>(
            chat->chatTableView()->cellForRowAtIndexPath({ 0, 0 }));
    }

    // What the user sees of the message: 1 spinning, 2 the retry mark, 0 neither.
    [[nodiscard]] int shown() const
    {
        auto cell = bubble();
        if (!cell)
            return -1;
        const bool spinning = cell->activityIndicatorView()
            && !cell->activityIndicatorView()->isHidden()
            && cell->activityIndicatorView()->isAnimating();
        const bool mark = cell->msgRetryBtn() && !cell->msgRetryBtn()->isHidden();
        if (spinning && !mark)
            return 1;
        if (mark && !spinning)
            return 2;
        if (!mark && !spinning)
            return 0;
        return -2;
    }

    [[nodiscard]] std::shared_ptr<MessageModel> storedRow() const
    {
        for (const auto& m : store_->messagesWithSessionID(kB, 0, 10))
            if (m->messageID == id)
                return m;
        return nullptr;
    }
    [[nodiscard]] std::int64_t storedState() const
    {
        auto row = storedRow();
        return row ? row->msgSendState : -1;
    }

    // Uploads the stand-in answered.
    [[nodiscard]] int uploads() const
    {
        int n = 0;
        for (const auto& r : bridge.server().received())
            n += r.channel == "http" && r.user == kUploadPath && r.status == 200;
        return n;
    }

    // Until every upload that reached the upload proxy (`tries` in all) has ended and its end
    // is handled on the main queue.
    [[nodiscard]] bool uploadTriesEnded(std::size_t tries) const
    {
        return waitUntil([&] {
            return bridge.uploadProxy().acceptedCount() >= tries
                && foundation::HttpClient::shared().inFlightCount() == 0;
        }) && clock_->runUntilIdle();
    }

    // Lets the library's reconnection sign in again (a new authentication, not the stream it
    // had before it noticed the fault): its tries back off, doubling from a second.
    void waitForSignIn(int signIns)
    {
        ASSERT_TRUE(chattest::ChatBridge::reconnected(clock_, [&] {
            return bridge.authentications() > signIns && chattest::ChatBridge::isSignedIn();
        }));
    }

    // The retry mark: "重发该消息？" "确定"; until its outcome is posted.
    void resendFromTheMark(const SendLog& log)
    {
        auto cell = bubble();
        ASSERT_TRUE(cell);
        ASSERT_FALSE(cell->msgRetryBtn()->isHidden());
        const long before = log.completions();
        ASSERT_TRUE(ui::drive::tap(*cell->msgRetryBtn()));
        auto alert = ui::AlertView::current();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), "重发该消息？");
        alert->dismissWithClickedButtonIndex(1);
        ASSERT_TRUE(waitUntil([&] {
            clock_->runUntilIdle();
            return log.completions() > before;
        }));
        ASSERT_TRUE(bridge.settled(clock_));
    }

    // The message went out once, and the row keeps what its last upload answered.
    void expectSentOnce(testsupport::RawXmppClient& peer, bool retriedUpload)
    {
        EXPECT_EQ(shown(), 0);
        EXPECT_EQ(storedState(), 0);
        EXPECT_EQ(bridge.messagesTo(kB, id), 1u);
        EXPECT_EQ(chattest::ChatBridge::copiesOf(peer, id), 1u);
        auto row = storedRow();
        ASSERT_TRUE(row);
        if (GetParam().kind == Kind::Picture) {
            ASSERT_TRUE(row->imageChatData);
            const std::string& link = row->imageChatData->originalLink;
            // A retried upload keeps the answer's original link; a first one is rewritten.
            EXPECT_EQ(link.find("/original/real/") != std::string::npos, !retriedUpload) << link;
            EXPECT_NE(chattest::fetch(link), "<none>") << link;
        } else {
            ASSERT_TRUE(row->chatVoiceData);
            EXPECT_EQ(row->chatVoiceData->voiceName, "voice34.amr");
            EXPECT_EQ(chattest::fetch(row->chatVoiceData->voiceUrl).substr(0, 6), "#!AMR\n");
        }
    }

    chattest::ChatBridge bridge;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTChatVC> chat;
    std::string id;
};

// Offline -------------------------------------------------------------------------------------

using JTChatVCMediaOfflineTest = JTChatVCMediaFailureTest;

TEST_P(JTChatVCMediaOfflineTest, FailsAtOnceAndOnlyTheMarkSendsIt)
{
    const Case c = GetParam();
    openScreen();
    if (c.fault == Fault::StandInDown) {
        bridge.proxy().setRejectNew(true);
        ASSERT_TRUE(bridge.server().restartXmpp());
        ASSERT_TRUE(waitUntil([] { return !chattest::ChatBridge::isSignedIn(); }));
    } else {
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    }
    clock_->runUntilIdle();
    SendLog log;
    ASSERT_NO_FATAL_FAILURE(send());
    clock_->runUntilIdle();

    // The retry mark within the turn the report came in, and nothing is uploaded or kept.
    EXPECT_EQ(shown(), 2) << "the retry mark, not a spinner";
    EXPECT_EQ(storedState(), 2);
    EXPECT_EQ(log.completions(), 1);
    EXPECT_FALSE(JTIM_SDK_Manager::isSending(id));
    EXPECT_EQ(bridge.uploadProxy().acceptedCount(), 0u);

    // Back within the 300 s: nothing sends it by itself.
    clock_->runFor(60);
    EXPECT_EQ(shown(), 2);
    const int signIns = bridge.authentications();
    if (c.fault == Fault::StandInDown)
        bridge.proxy().setRejectNew(false);
    else
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    ASSERT_NO_FATAL_FAILURE(waitForSignIn(signIns));
    // The stand-in's restart ended every stream, so the peer signs in now.
    auto peer = bridge.peer();
    ASSERT_TRUE(peer);
    clock_->runFor(3 * NRIMChatManager::kRetryPeriodSeconds);
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(storedState(), 2);
    EXPECT_EQ(log.completions(), 1);
    EXPECT_EQ(bridge.uploadProxy().acceptedCount(), 0u);
    EXPECT_EQ(bridge.messagesTo(kB, id), 0u);

    // The mark: uploaded and sent, once.
    ASSERT_NO_FATAL_FAILURE(resendFromTheMark(log));
    EXPECT_EQ(log.completions(), 2);
    EXPECT_EQ(uploads(), 1);
    expectSentOnce(*peer, false);
}

INSTANTIATE_TEST_SUITE_P(, JTChatVCMediaOfflineTest,
    testing::Values(Case { Kind::Picture, Fault::StandInDown },
        Case { Kind::Picture, Fault::NetworkDown }, Case { Kind::Voice, Fault::StandInDown },
        Case { Kind::Voice, Fault::NetworkDown }),
    [](const auto& info) { return caseName(info.param); });

// Failed uploads ------------------------------------------------------------------------------

using JTChatVCMediaUploadTest = JTChatVCMediaFailureTest;

TEST_P(JTChatVCMediaUploadTest, SpinsWhileTheLibraryTriesTheUploadAgain)
{
    const Case c = GetParam();
    openScreen();
    auto peer = bridge.peer();
    ASSERT_TRUE(peer);
    auto& upload = bridge.uploadProxy();
    if (c.fault == Fault::UploadRefused)
        upload.setRejectNew(true);
    else
        upload.cutAfterBytes(faultproxy::Direction::ToServer, 2048);
    SendLog log;
    ASSERT_NO_FATAL_FAILURE(send());
    ASSERT_TRUE(uploadTriesEnded(1));
    if (c.fault == Fault::UploadCut)
        ASSERT_EQ(upload.byteCutsDone(), 1u);

    // The failed upload is not reported: the bubble spins, the row says sending.
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(storedState(), 1);
    EXPECT_EQ(log.completions(), 0);
    EXPECT_TRUE(JTIM_SDK_Manager::isSending(id));
    clock_->runFor(NRIMChatManager::kRetryPeriodSeconds - 0.5);
    EXPECT_TRUE(uploadTriesEnded(1));
    EXPECT_EQ(upload.acceptedCount(), 1u) << "tried again before 10 s";

    if (c.fault == Fault::UploadCut) {
        // The try at 10 s goes through: sent, once, without a mark on the way.
        clock_->runFor(0.5);
        ASSERT_TRUE(waitUntil([&] {
            clock_->runUntilIdle();
            return log.completions() >= 1;
        }));
        ASSERT_TRUE(bridge.settled(clock_));
        EXPECT_EQ(log.completions(), 1);
        EXPECT_EQ(upload.acceptedCount(), 2u);
        EXPECT_EQ(uploads(), 1);
        expectSentOnce(*peer, true);
        return;
    }

    // One try every 10 s, each failing unreported, up to 300 s after the first failure.
    bool quiet = true;
    for (std::size_t firing = 1;
         firing * NRIMChatManager::kRetryPeriodSeconds <= NRIMChatManager::kRetryLimitSeconds;
         ++firing) {
        clock_->runFor(firing == 1 ? 0.5 : NRIMChatManager::kRetryPeriodSeconds);
        ASSERT_TRUE(uploadTriesEnded(1 + firing));
        EXPECT_EQ(upload.acceptedCount(), 1 + firing);
        quiet = quiet && log.completions() == 0;
    }
    EXPECT_TRUE(quiet) << "a failed upload was reported before the library gave up";
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(storedState(), 1);

    // The first try after 300 s fails too: given up, and the mark shows.
    clock_->runFor(NRIMChatManager::kRetryPeriodSeconds);
    ASSERT_TRUE(uploadTriesEnded(32));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(log.completions(), 1);
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(storedState(), 2);
    EXPECT_FALSE(JTIM_SDK_Manager::isSending(id));
    clock_->runFor(3 * NRIMChatManager::kRetryPeriodSeconds);
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(upload.acceptedCount(), 32u) << "tried again after giving up";
    EXPECT_EQ(bridge.messagesTo(kB, id), 0u);

    // With the upload host back, the mark sends it, once.
    upload.setRejectNew(false);
    ASSERT_NO_FATAL_FAILURE(resendFromTheMark(log));
    EXPECT_EQ(log.completions(), 2);
    EXPECT_EQ(uploads(), 1);
    expectSentOnce(*peer, false);
}

INSTANTIATE_TEST_SUITE_P(, JTChatVCMediaUploadTest,
    testing::Values(Case { Kind::Picture, Fault::UploadRefused },
        Case { Kind::Picture, Fault::UploadCut }, Case { Kind::Voice, Fault::UploadRefused },
        Case { Kind::Voice, Fault::UploadCut }),
    [](const auto& info) { return caseName(info.param); });

}  // namespace
}  // namespace chatmodeltest
