/*
 * Checks how playing a voice message is asked for and reported through notifications. A posted
 * play request reaches the managers that called beginObserver, which look for the id among their
 * session's messages and play through one shared playback service; start and end posts come back,
 * and a recorder keeps them in order. Playback moves on only as the test clock is run. The service
 * and the audio session are shared, so they are reset before and after each test.
 */
#include "app/UI/chat/model/JTAudioPlayerManager.h"

#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/chat/model/JTVoicePlaybackService.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/device/AudioSession.h"
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace chattest {
namespace {

class JTAudioPlayerManagerTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        JTVoicePlaybackService::resetShared();
        device::AudioSession::resetShared();
        chat = session("10003_1001");
        a = voice("a", 1.0);
        b = voice("b", 1.0);
        chat->messageArray = { a, b };
    }
    void TearDown() override
    {
        JTVoicePlaybackService::resetShared();
        device::AudioSession::resetShared();
        ChatTest::TearDown();
    }
    // A received voice message whose WAV (of `seconds`) lies in the conversation's folder;
    // no WAV for a negative length.
    std::shared_ptr<MessageModel> voice(const std::string& name, double seconds)
    {
        auto m = MessageModel::create();
        m->messageID = "v-" + name;
        m->fileType = MessageModel::kVoice;
        m->from = kKnown;
        m->to = kMe;
        m->isRead = false;
        m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
        // The message names the .amr, while the sound to play is the WAV of the same base name:
        // "a.amr" goes with "a.wav".
        m->chatVoiceData->voiceName = name + ".amr";
        if (seconds >= 0) {
            auto folder = chatbubble::conversationFolder("10003_1001");
            EXPECT_TRUE(folder);
            std::filesystem::create_directories(*folder);
            EXPECT_TRUE(foundation::FileManager::defaultManager()
                            .writeAtomically(*folder + "/" + name + ".wav", wav(seconds))
                            .ok());
        }
        return m;
    }
    // Asks for playback the way a tap on a message does. The post goes to the default centre, so
    // every manager listening at that moment gets it, whichever session it serves.
    static void tap(const std::string& id)
    {
        foundation::NotificationCenter::defaultCenter().post(
            chatntf::kAudioPlay, {}, foundation::Dictionary { { chatntf::kMessageIdKey, id } });
    }

    std::shared_ptr<JTSessionInfo> chat;
    std::shared_ptr<MessageModel> a, b;
    Recorder notes { { chatntf::kAudioDidStart, chatntf::kAudioDidEnd,
        chatntf::kUrgentAudioHasRead } };
    // Recorded entries read "name:id", with nothing after the colon when a post carries no id. So
    // `end` alone is a complete entry, while `start` needs the message's id appended.
    const std::string start = std::string(chatntf::kAudioDidStart) + ":";
    const std::string end = std::string(chatntf::kAudioDidEnd) + ":";
};

TEST_F(JTAudioPlayerManagerTest, TapPlaysToTheEndAndMarksRead)
{
    auto player = JTAudioPlayerManager::createWithSession(chat);
    player->beginObserver();
    tap("v-a");
    // The end without an id comes before the start even though nothing was playing.
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end, start + "v-a" }));
    EXPECT_TRUE(a->isRead);
    clock_->runFor(0.9);
    EXPECT_EQ(notes.posts.size(), 2u);
    clock_->runFor(0.2);
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end, start + "v-a", end }));
    EXPECT_EQ(JTVoicePlaybackService::shared()->currentMessage(), nullptr);
}

TEST_F(JTAudioPlayerManagerTest, RequestsStopSwitchOrPlay)
{
    auto player = JTAudioPlayerManager::createWithSession(chat);
    player->beginObserver();
    struct Step {
        const char* tapID;
        std::vector<std::string> posts;  // after this tap
        const char* playing;  // "" for none
    };
    // The steps share one player and build on each other: what a tap does depends on what the step
    // before left playing. Only the recorded posts are cleared in between.
    for (const Step& s : std::vector<Step> {
             { "v-a", { end, start + "v-a" }, "v-a" },
             { "v-a", { end }, "" },  // the playing one only stops
             { "v-a", { end, start + "v-a" }, "v-a" },  // and plays from the start again
             { "v-b", { end, start + "v-b" }, "v-b" },  // end first, then the new start
             { "unknown", { end }, "" },
         }) {
        SCOPED_TRACE(s.tapID);
        notes.posts.clear();
        tap(s.tapID);
        EXPECT_EQ(notes.posts, s.posts);
        auto current = JTVoicePlaybackService::shared()->currentMessage();
        EXPECT_EQ(current ? current->messageID : std::string(), s.playing);
    }
}

TEST_F(JTAudioPlayerManagerTest, MissingWavStartsThenEndsWithItsIdAndStaysUnread)
{
    auto missing = voice("gone", -1);
    chat->messageArray.push_back(missing);
    auto player = JTAudioPlayerManager::createWithSession(chat);
    player->beginObserver();
    tap("v-gone");
    // The start goes out even without a file, so whoever listens must be ready for an end right
    // after it, this time with the message's id.
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end, start + "v-gone", end + "v-gone" }));
    EXPECT_FALSE(missing->isRead);
}

TEST_F(JTAudioPlayerManagerTest, AMessageTwoScreensHoldPlaysOnce)
{
    auto list = JTAudioPlayerManager::createWithSession(chat);
    auto screen = JTAudioPlayerManager::createWithSession(session("10003_1001"));
    screen->sessionInfo()->messageArray = { a };
    list->beginObserver();
    screen->beginObserver();
    // Both managers hear this tap and both hold `a`, yet there is one start and no stop after it.
    // The playback ends up owned by `screen`, the one that began observing last.
    tap("v-a");
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end, start + "v-a" }));
    EXPECT_EQ(JTVoicePlaybackService::shared()->currentOwner(), screen.get());
}

TEST_F(JTAudioPlayerManagerTest, LaterListeningKeepsListeningStopDeafens)
{
    auto player = JTAudioPlayerManager::createWithSession(chat);
    player->beginObserver();
    player->beginObserver();  // twice: still one registration
    tap("v-a");
    foundation::NotificationCenter::defaultCenter().post(chatntf::kUrgentAudioDidEnd);
    EXPECT_EQ(JTVoicePlaybackService::shared()->currentMessage(), nullptr);
    notes.posts.clear();
    tap("v-b");  // still listening after "稍后再听"
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end, start + "v-b" }));

    player->stopAudioPlayer();  // it started the playback: stops it, and stops listening
    EXPECT_EQ(JTVoicePlaybackService::shared()->currentMessage(), nullptr);
    notes.posts.clear();
    tap("v-a");
    // A tap brings an end even when no manager plays the message, so the missing start is what
    // shows that this one no longer listens.
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end }));
    player->beginObserver();
    tap("v-a");
    EXPECT_EQ(notes.posts.back(), start + "v-a");
}

TEST_F(JTAudioPlayerManagerTest, HandsetSwitchChoosesTheCategory)
{
    for (bool handset : { true, false }) {
        SCOPED_TRACE(handset);
        JTProfile::shareInstance()->setHandsetSwitchStatus(handset);
        auto player = JTAudioPlayerManager::createWithSession(chat);
        player->beginObserver();
        tap("v-a");
        EXPECT_EQ(device::AudioSession::shared()->category(),
            handset ? device::AudioSessionCategory::PlayAndRecord
                    : device::AudioSessionCategory::Playback);
        // Without this stop the next round's tap would find the same message still playing and
        // only stop it.
        player->stopAudioPlayer();
    }
}

TEST_F(JTAudioPlayerManagerTest, UrgentVoiceLetterPlayedToItsEndReportsRead)
{
    // An urgent letter carries its voice as JSON inside a JSON string. The sound file is found
    // from the last part of the address, less query and extension: "ab12.amr?l=1" leads to the
    // "ab12.wav" that voice() writes. The message voice() returns is dropped, since only its file
    // is needed.
    auto letter = MessageModel::create();
    letter->messageID = "jmx";
    letter->attribute = "jimao";
    letter->msg
        = R"({"jid":7,"content":"{\"type\":\"audio\",\"content\":\"http://f.example/x/ab12.amr?l=1\",\"duration\":\"1\"}"})";
    (void)voice("ab12", 1.0);
    chat->messageArray.push_back(letter);
    auto player = JTAudioPlayerManager::createWithSession(chat);
    player->beginObserver();
    tap("jmx");
    clock_->runFor(1.1);
    const std::string read = std::string(chatntf::kUrgentAudioHasRead) + ":jmx";
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end, start + "jmx", end, read }));
    // Stopped early: no read report.
    notes.posts.clear();
    tap("jmx");
    // The second tap stops the letter at once. Running 2 seconds goes past its length of 1.0, so a
    // read report tied to the end time would have come by then.
    tap("jmx");
    clock_->runFor(2);
    EXPECT_EQ(std::count(notes.posts.begin(), notes.posts.end(), read), 0);
}

}  // namespace
}  // namespace chattest
