// A voice message from launch, as a user sends one: 张伟 signs in against the stand-ins with the
// shell's own IM wiring and the desktop's microphone permission, 李娜 (a raw client) writes to
// him, he opens her row on the 消息 tab, holds the microphone on the real chat screen, sends
// the recording, and she fetches the AMR from the upload service, byte for byte what his
// recording encodes to. The recorder hears a tone on the virtual clock.
#include "app/Categories/NSUtilVoice.h"
#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTAudioMessagePanel.h"
#include "app/UI/chat/JTChatToolbar.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/chat/model/JTChatModel.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/shell/JTTransitionalPageView.h"
#include "app/shell/PlatformServices.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/RawXmppClient.h"
#include "tests/support/ScopedEnv.h"

#include "platform/device/AudioRecorder.h"
#include "platform/device/AudioSession.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {
namespace {

using Route = AppRouter::Route;

constexpr const char* kLiNode = "10002_1001#580426vk";

using testsupport::ScopedEnv;

class ChatVoiceRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        foundation::setLogSink(
            [this](foundation::LogLevel, std::string_view tag, std::string_view message) {
                std::lock_guard lock(logMutex_);
                logLines_.push_back(std::string(tag) + ": " + std::string(message));
            });
        // The desktop's settings, as the app starts with them, and the shell's own wiring.
        device::AudioSession::resetShared();
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(440, 0.5));
        installImServices();
        installConversationNeighbours();
    }
    void TearDown() override
    {
        // The app's log tells where a road stopped.
        if (HasFailure()) {
            std::lock_guard lock(logMutex_);
            for (const auto& l : logLines_)
                std::printf("LOG %s\n", l.c_str());
        }
        if (li_)
            li_->close();
        JTConversationNeighbours::install(nullptr);
        ImMediaUploader::settings() = {};
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        foundation::setLogSink(nullptr);
        ShellRoutingTest::TearDown();
    }

    [[nodiscard]] bool logged(const std::string& line)
    {
        std::lock_guard lock(logMutex_);
        for (const auto& l : logLines_)
            if (l == line)
                return true;
        return false;
    }

    [[nodiscard]] static ui::Point centreOf(const ui::View& v)
    {
        return v.convertPointTo({ v.bounds().width() / 2, v.bounds().height() / 2 }, nullptr);
    }

    // Signed in with the messages tab open, 李娜 writes and her row is tapped: her chat.
    std::shared_ptr<JTChatVC> openLisChat()
    {
        signInAndRoute();
        if (HasFatalFailure())
            return nullptr;
        openMessagesTab();
        if (HasFatalFailure())
            return nullptr;
        connectImPeer(li_, kLiNode);
        if (HasFatalFailure())
            return nullptr;
        li_->send("<message type='chat' id='li-hello' to='" + imNode()
            + "@orbalt.test'><body>在吗</body></message>");
        auto nav = selectedNav();
        auto list
            = nav ? std::dynamic_pointer_cast<JTSessionListVC>(nav->topViewController()) : nullptr;
        EXPECT_TRUE(list);
        if (!list)
            return nullptr;
        auto& table = *list->sessionTableView();
        EXPECT_TRUE(settle(
            [&] { return table.numberOfRowsInSection(JTSessionListVC::kNormalSection) >= 1; }));
        auto row = table.cellForRowAtIndexPath({ JTSessionListVC::kNormalSection, 0 });
        EXPECT_TRUE(row && ui::drive::tap(*row));
        EXPECT_TRUE(settle([&] {
            return static_cast<bool>(std::dynamic_pointer_cast<JTChatVC>(nav->topViewController()));
        }));
        clock->runFor(0.5);  // the push has ended
        return std::dynamic_pointer_cast<JTChatVC>(nav->topViewController());
    }

    // The chat's voice rows, found by their kind: the stand-in stamps 李娜's text with the real
    // time, which may sort it after the user's own rows on the virtual clock.
    static std::vector<std::shared_ptr<MessageModel>> voiceRows(JTChatVC& chat)
    {
        std::vector<std::shared_ptr<MessageModel>> rows;
        for (const auto& m : chat.model()->messages())
            if (m && m->chatVoiceData)
                rows.push_back(m);
        return rows;
    }

    ScopedEnv configUrl_ { "ORBALT_IM_CONFIG_URL",
        "http://127.0.0.1:" + std::to_string(imServer().httpPort()) };
    // Unset, as on a desktop: nobody is asked before a program records.
    ScopedEnv permission_ { "ORBALT_MICROPHONE_PERMISSION", std::nullopt };
    std::shared_ptr<testsupport::RawXmppClient> li_;
    std::mutex logMutex_;
    std::vector<std::string> logLines_;
};

TEST_F(ChatVoiceRoadTest, TheFirstHoldRecordsAndThePeerFetchesTheAmrWhole)
{
    auto chat = openLisChat();
    ASSERT_TRUE(chat);
    auto voiceRows = [&] { return ChatVoiceRoadTest::voiceRows(*chat); };
    ASSERT_TRUE(voiceRows().empty());

    // The first hold after opening the chat records.
    auto panel = chat->toolbar()->audioBtn();
    const ui::Point mike = centreOf(*panel->mikeBtn());
    window->touchDown(1, mike);
    clock->runFor(0.6 + 3.4);
    window->touchUp(1, mike);
    EXPECT_TRUE(logged("NSUtil: startRecording"));
    ASSERT_EQ(panel->status(), 3U) << "recorded, waiting for review";

    window->touchDown(2, centreOf(*panel->sendBtn()));
    window->touchUp(2, centreOf(*panel->sendBtn()));
    std::shared_ptr<MessageModel> voice;
    ASSERT_TRUE(settle([&] { return !voiceRows().empty(); }));
    voice = voiceRows().front();
    // The row shows the recording itself while its AMR goes up.
    const std::string wavPath = voice->chatVoiceData->voicePath;
    ASSERT_TRUE(wavPath.ends_with(".wav")) << wavPath;
    ASSERT_TRUE(settle([&] {
        voice = voiceRows().front();
        return voice->msgSendState != 1;
    }));
    ASSERT_TRUE(settleNetwork());
    clock->runUntilIdle();
    ASSERT_EQ(voice->msgSendState, 0) << "sent";
    EXPECT_EQ(voiceRows().size(), 1u) << "one record per send";

    // 李娜 gets the message with its link and fetches the AMR.
    auto stanza = li_->waitFor([&](const testsupport::XmlNode& n) {
        return n.name == "message" && n.attr("id") == voice->messageID;
    });
    ASSERT_TRUE(stanza);
    std::string link;
    auto sessions = JTIMSessionDataBaseNew::shareInstance();
    ASSERT_TRUE(sessions);
    for (const auto& m : sessions->messagesWithSession(*chat->model()->session()))
        if (m && m->messageID == voice->messageID && m->chatVoiceData)
            link = m->chatVoiceData->voiceUrl;
    ASSERT_FALSE(link.empty());
    ASSERT_EQ(link.rfind("http://127.0.0.1:", 0), 0u) << link;
    const auto hostEnd = link.find('/', std::string("http://").size());
    const auto colon = link.find(':', std::string("http://").size());
    httplib::Client http("127.0.0.1", std::stoi(link.substr(colon + 1, hostEnd - colon - 1)));
    auto fetched = http.Get(link.substr(hostEnd));
    ASSERT_TRUE(fetched && fetched->status == 200);

    auto wav = foundation::FileManager::defaultManager().contents(wavPath);
    ASSERT_TRUE(wav);
    auto amr = NSUtil::convertWav2Amr(wav.value());
    ASSERT_TRUE(amr);
    EXPECT_EQ((amr->size() - 6) / 32, 170u) << "3.4 s in 20-ms frames";
    EXPECT_EQ(fetched->body, std::string(amr->begin(), amr->end()));
}

// How long a held press records, at each screen size: the recording starts when the hold is
// recognised (0.6 s after the finger went down) and ends when it lifts, and the message counts
// the whole seconds of its file. A 2.5 s press thus records 1.9 s and is sent as 1″; a 3.1 s
// press records 2.5 s, sent as 2″. The recorder's file holds exactly the time recorded.
class ChatVoiceLengthRoadTest : public ChatVoiceRoadTest,
                                public testing::WithParamInterface<ui::Size> {
protected:
    void SetUp() override
    {
        ChatVoiceRoadTest::SetUp();
        ui::Screen::setSize(GetParam());
        window->setFrame(ui::Screen::bounds());
    }
};

TEST_P(ChatVoiceLengthRoadTest, APressRecordsFromTheRecognisedHoldAndCountsWholeSeconds)
{
    auto chat = openLisChat();
    ASSERT_TRUE(chat);
    auto panel = chat->toolbar()->audioBtn();
    struct Case {
        double held;  // seconds the finger stays down
        std::int64_t frames;  // 8000 a second of recording
        const char* shown;
    };
    std::size_t sent = 0;
    for (const Case& c : { Case { 2.5, 15200, "1" }, Case { 3.1, 20000, "2" } }) {
        SCOPED_TRACE(c.held);
        const ui::Point mike = centreOf(*panel->mikeBtn());
        window->touchDown(1, mike);
        clock->runFor(c.held);
        window->touchUp(1, mike);
        ASSERT_EQ(panel->status(), 3U) << "recorded, waiting for review";
        window->touchDown(2, centreOf(*panel->sendBtn()));
        window->touchUp(2, centreOf(*panel->sendBtn()));
        ASSERT_TRUE(settle([&] { return voiceRows(*chat).size() == sent + 1; }));
        ++sent;
        auto voice = voiceRows(*chat).back();
        auto wav
            = foundation::FileManager::defaultManager().contents(voice->chatVoiceData->voicePath);
        ASSERT_TRUE(wav);
        EXPECT_EQ(static_cast<std::int64_t>(wav->size()) - 44, c.frames * 2) << "16-bit mono";
        EXPECT_EQ(voice->chatVoiceData->duration, c.shown);
        ASSERT_TRUE(settle([&] { return voiceRows(*chat).back()->msgSendState != 1; }));
        clock->runFor(1);
    }
    saveArtifact(*window,
        "chat-voice-lengths-" + std::to_string(int(GetParam().width)) + "x"
            + std::to_string(int(GetParam().height)),
        "shell-chat");
}

INSTANTIATE_TEST_SUITE_P(Screens, ChatVoiceLengthRoadTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const testing::TestParamInfo<ui::Size>& info) {
        return std::to_string(static_cast<int>(info.param.width)) + "x"
            + std::to_string(static_cast<int>(info.param.height));
    });

}  // namespace
}  // namespace shelltest
