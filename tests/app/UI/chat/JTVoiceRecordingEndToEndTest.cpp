// Hold-to-talk on the real chat screen against the IM stand-in, with touches on the window over
// the recorder stand-in's tone and the player stand-in on the virtual clock: the recording is
// played, paused and played again, then sent, and the peer (a raw client) fetches the AMR whole
// from the upload service; a recording held past the limit goes as 60 seconds.
#include "app/UI/chat/JTAudioMessagePanel.h"
#include "app/UI/chat/JTChatToolbar.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/chat/JTVoiceWaveViewShape.h"
#include "app/UI/chat/model/JTChatModel.h"
#include "app/common/Alert.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "tests/app/UI/chat/ChatServerSupport.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/device/AudioRecorder.h"
#include "platform/device/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace chattest {
namespace {

class VoiceEndToEndTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        device::AudioSession::resetShared();
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(440, 0.5));
        JTVoiceWaveShared::reset();
        ASSERT_NO_FATAL_FAILURE(bridge.signIn(clock_));
    }
    void TearDown() override
    {
        Alert::dismissLoadingView();
        chat.reset();
        nav.reset();
        window->setRootViewController(nullptr);
        bridge.signOut(clock_);
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        JTVoiceWaveShared::reset();
        ChatTest::TearDown();
    }

    void openChat()
    {
        auto s = session(kKnown);
        s->buddyID = kKnown;
        s->contacterID = "10003";
        s->sessionName = "王五";
        nav = ui::NavigationController::create(std::make_shared<ui::ViewController>());
        window->setRootViewController(nav);
        chat = JTChatVC::create(s);
        nav->pushViewController(chat, false);
        clock_->runUntilIdle();
        clock_->runFor(0.5);
    }

    [[nodiscard]] ui::Point centreOf(const ui::View& v) const
    {
        return v.convertPointTo({ v.bounds().width() / 2, v.bounds().height() / 2 }, nullptr);
    }
    void hold(double seconds)
    {
        const ui::Point mike = centreOf(*chat->toolbar()->audioBtn()->mikeBtn());
        window->touchDown(1, mike);
        clock_->runFor(seconds);
        window->touchUp(1, mike);
    }

    // Runs the loop and the virtual clock until `done` holds.
    bool settle(const std::function<bool()>& done)
    {
        return waitUntil([&] {
            clock_->runUntilIdle();
            if (done())
                return true;
            clock_->runFor(0.2);
            return false;
        });
    }

    ChatBridge bridge;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTChatVC> chat;
};

TEST_F(VoiceEndToEndTest, HeldRecordingIsPlayedSentAndFetchedWhole)
{
    struct Case {
        const char* name;
        double held;  // after the long press has fired
        unsigned afterRelease;  // 3 waits for review; 2 plays (the limit finished it while held)
        bool playPausePlay;
        const char* duration;
        std::size_t frames;  // 12.2 kbit/s AMR frames of 20 ms
        const char* toast;
    };
    const Case cases[] = {
        { "ThreePointFourSeconds", 3.4, 3, true, "3", 170, "" },
        { "HeldPastTheLimit", 61, 2, false, "60", 3000, "最长录制60s" },
    };
    auto b = bridge.peer();
    ASSERT_TRUE(b);
    openChat();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = chat->model()->messages().size();
        hold(0.6 + c.held);
        auto panel = chat->toolbar()->audioBtn();
        ASSERT_EQ(panel->status(), c.afterRelease);
        if (*c.toast) {
            auto label = Alert::labelView();
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), c.toast);
        }
        if (c.playPausePlay) {
            hold(0.1);  // play
            EXPECT_EQ(panel->status(), 2U);
            clock_->runFor(1);
            hold(0.1);  // pause
            EXPECT_EQ(panel->status(), 3U);
            hold(0.1);  // play on
            EXPECT_EQ(panel->status(), 2U);
            clock_->runFor(4);  // played to its end
            EXPECT_EQ(panel->status(), 3U);
        }
        clock_->runFor(2);  // a toast, which takes touches, has gone
        window->touchDown(2, centreOf(*panel->sendBtn()));
        window->touchUp(2, centreOf(*panel->sendBtn()));

        std::shared_ptr<MessageModel> voice;
        ASSERT_TRUE(settle([&] {
            const auto& rows = chat->model()->messages();
            voice = rows.size() > before ? rows.back() : nullptr;
            return voice && voice->chatVoiceData && voice->msgSendState == 0;
        }));
        ASSERT_TRUE(bridge.settled(clock_));
        EXPECT_EQ(chat->model()->messages().size(), before + 1) << "one record per send";
        EXPECT_EQ(voice->chatVoiceData->duration, c.duration);
        auto stanza = b->waitFor([&](const testsupport::XmlNode& n) {
            return n.name == "message" && n.attr("id") == voice->messageID;
        });
        ASSERT_TRUE(stanza);
        EXPECT_EQ(ChatBridge::copiesOf(*b, voice->messageID), 0u) << "sent once";
        // The stored record carries the upload's address.
        std::string link;
        auto s = session(kKnown);
        for (const auto& m : JTIMSessionDataBaseNew::shareInstance()->messagesWithSession(*s)) {
            if (m && m->messageID == voice->messageID && m->chatVoiceData)
                link = m->chatVoiceData->voiceUrl;
        }
        ASSERT_FALSE(link.empty());
        EXPECT_TRUE(mentions(*stanza, link));
        const std::string amr = fetch(link);
        ASSERT_GE(amr.size(), 6u);
        EXPECT_EQ(amr.substr(0, 6), "#!AMR\n");
        EXPECT_EQ((amr.size() - 6) / 32, c.frames);
    }
}

}  // namespace
}  // namespace chattest
