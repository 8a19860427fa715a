// A received voice from the IM stand-in's upload service to the speaker: the bubble fetches,
// writes AMR, WAV and the cache entry, a tap plays, and what the audio player hands its sink
// is opencore-amr's own decoding of the fixture. Faults come from the fault proxy (a download
// cut short) and from the file itself (cut inside a frame). Time is the virtual clock's; real
// waits are for loopback I/O only and end on what arrived.
#include "app/UI/chat/JTChatMessageAudioCell.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/UI/chat/model/JTAudioPlayerManager.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/chat/model/JTVoicePlaybackService.h"
#include "app/UI/chat/model/VoiceFetch.h"
#include "tests/app/UI/chat/ChatServerSupport.h"
#include "tests/app/UI/chat/ChatTestSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/device/AudioPlayer.h"
#include "platform/device/AudioSession.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <opencore-amrnb/interf_dec.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace chattest {
namespace {

constexpr const char* kChat = "10003_1001";

// opencore-amr decoding the storage format by hand: the reference the player must match.
std::vector<std::int16_t> referenceDecode(const std::string& amr)
{
    // Frame sizes with the header byte, by frame type; 0 where the format defines none.
    static constexpr int kSizes[16] = { 13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1 };
    std::vector<std::int16_t> pcm;
    void* decoder = Decoder_Interface_init();
    std::size_t pos = 6;  // "#!AMR\n"
    while (pos < amr.size()) {
        int size = kSizes[(std::uint8_t(amr[pos]) >> 3) & 0x0F];
        if (size == 0 || std::size_t(size) > amr.size() - pos)
            break;
        unsigned char frame[32] = {};
        std::copy_n(amr.begin() + std::ptrdiff_t(pos), size, frame);
        short out[160];
        Decoder_Interface_Decode(decoder, frame, out, 0);
        pcm.insert(pcm.end(), out, out + 160);
        pos += std::size_t(size);
    }
    Decoder_Interface_exit(decoder);
    return pcm;
}

struct Sink : device::AudioSink {
    void audioPlayerDidPlay(const device::AudioPlayer&, std::span<const std::int16_t> samples,
        int sampleRate, int channels) override
    {
        EXPECT_EQ(sampleRate, 8000);
        EXPECT_EQ(channels, 1);
        stretches.emplace_back(samples.begin(), samples.end());
    }
    std::vector<std::vector<std::int16_t>> stretches;
};

class JTChatMessageAudioCellEndToEndTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        chatbubble::resetVoiceCaches();
        JTVoicePlaybackService::resetShared();
        device::AudioSession::resetShared();
        device::AudioPlayer::setSink(sink);
        foundation::setLogSink(
            [this](foundation::LogLevel level, std::string_view tag, std::string_view line) {
                if (level < foundation::LogLevel::Warning)
                    return;
                std::lock_guard lock(logMutex);
                warnings.push_back(std::string(tag) + ": " + std::string(line));
            });
        folder = *chatbubble::conversationFolder(kChat);
        // Two seconds of a tone, encoded by opencore-amr through the app's helper.
        auto encoded = NSUtil::convertWav2Amr(wav(2.0));
        ASSERT_TRUE(encoded);
        fixture.assign(encoded->begin(), encoded->end());
        chat = session(kChat);
        player = JTAudioPlayerManager::createWithSession(chat);
        player->beginObserver();
    }
    void TearDown() override
    {
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [] { return foundation::HttpClient::shared().inFlightCount() == 0; }, 10.0));
        clock_->runUntilIdle();
        player.reset();
        JTVoicePlaybackService::resetShared();
        device::AudioSession::resetShared();
        device::AudioPlayer::setSink({});
        foundation::setLogSink(nullptr);
        chatbubble::resetVoiceCaches();
        ChatTest::TearDown();
    }

    // A received, unread voice at `link`, stored and loaded in the conversation.
    std::shared_ptr<MessageModel> voice(const std::string& name, const std::string& link)
    {
        auto m = text("", true);
        m->fileType = MessageModel::kVoice;
        m->isRead = false;
        m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
        m->chatVoiceData->voiceName = name;
        m->chatVoiceData->voiceUrl = link;
        m->chatVoiceData->duration = "2";
        EXPECT_TRUE(store_->updateMessageTable({ m }));
        chat->messageArray.push_back(m);
        return m;
    }
    std::shared_ptr<JTChatMessageAudioCell> build(const std::shared_ptr<MessageModel>& m)
    {
        return JTChatMessageAudioCell::create(JTChatMessageAudioCell::kIdentifier, m, chat, false,
            std::weak_ptr<JTChatMessageAudioCellDelegate>());
    }
    void settle()
    {
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [] { return foundation::HttpClient::shared().inFlightCount() == 0; }, 10.0));
        EXPECT_TRUE(clock_->runUntilIdle());
    }
    std::string file(const std::string& name) const
    {
        auto bytes = foundation::FileManager::defaultManager().contents(
            std::filesystem::path(folder) / name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    }
    bool storedAsRead(const std::string& messageID)
    {
        for (const auto& m : store_->messagesWithSessionID(kChat, 0, 100))
            if (m->messageID == messageID)
                return m->isRead;
        ADD_FAILURE() << messageID << " is not stored";
        return false;
    }
    std::vector<std::string> warningsNow()
    {
        std::lock_guard lock(logMutex);
        return warnings;
    }
    // New files since `before` that lie outside the conversation folder.
    std::vector<std::string> strayFiles(const std::set<std::string>& before) const
    {
        std::vector<std::string> stray;
        for (const auto& path : filesUnder(home_.path()))
            if (!before.contains(path) && path.rfind(folder + "/", 0) != 0
                && (path.ends_with(".amr") || path.ends_with(".wav")))
                stray.push_back(path);
        return stray;
    }
    static void tap(JTChatMessageAudioCell& cell)
    {
        cell.backMaskBtn()->sendActions(unsigned(ui::ControlEvent::TouchUpInside));
    }

    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
    std::mutex logMutex;
    std::vector<std::string> warnings;
    std::string folder;
    std::string fixture;
    std::shared_ptr<JTSessionInfo> chat;
    std::shared_ptr<JTAudioPlayerManager> player;
    Recorder notes { { chatntf::kAudioDidStart, chatntf::kAudioDidEnd } };
    const std::string start = std::string(chatntf::kAudioDidStart) + ":";
    const std::string end = std::string(chatntf::kAudioDidEnd) + ":";
};

TEST_F(JTChatMessageAudioCellEndToEndTest, FetchesPlaysTheFixturesPcmAndFetchesAgainAfterADay)
{
    auto link = upload("tone.amr", fixture, "audio/amr").original;
    auto m = voice("tone.amr", link);
    auto cell = build(m);
    EXPECT_FALSE(cell->backMaskBtn()->isEnabled());
    settle();
    EXPECT_EQ(downloads(link), 1);
    EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
    EXPECT_EQ(file("tone.amr"), fixture);
    EXPECT_EQ(file("tone.wav").size(), 48 + referenceDecode(fixture).size() * 2);
    EXPECT_TRUE(chatbubble::isVoiceFetched(*chatbubble::voiceFilesFor(*m, kChat)));

    tap(*cell);
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end, start + m->messageID }));
    std::string wave = "ReceiverVoiceNodePlaying";
    std::vector<std::string> frames;
    for (int i = 0; i < 3; ++i) {
        clock_->runFor(JTChatMessageAudioCell::kFrameSeconds);
        frames.push_back(cell->audioImageView()->image()->name());
    }
    EXPECT_EQ(frames, (std::vector<std::string> { wave + "001", wave + "002", wave + "000" }));
    EXPECT_TRUE(cell->redImageView()->isHidden());
    EXPECT_TRUE(storedAsRead(m->messageID));

    // 0.9 s played; the end comes at the file's end (2 s), not before.
    clock_->runFor(1.05);
    EXPECT_EQ(notes.posts.size(), 2u);
    EXPECT_TRUE(sink->stretches.empty());
    clock_->runFor(0.1);
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end, start + m->messageID, end }));
    EXPECT_FALSE(cell->isAnimating());
    EXPECT_EQ(cell->audioImageView()->image()->name(), wave);
    ASSERT_EQ(sink->stretches.size(), 1u);
    EXPECT_EQ(sink->stretches[0], referenceDecode(fixture));

    // Within the day the files serve; after it the voice is fetched again.
    build(m);
    settle();
    EXPECT_EQ(downloads(link), 1);
    clock_->runFor(chatbubble::kVoiceCacheSeconds + 1);
    auto later = build(m);
    settle();
    EXPECT_EQ(downloads(link), 2);
    EXPECT_TRUE(later->backMaskBtn()->isEnabled());
    EXPECT_EQ(file("tone.amr"), fixture);
}

TEST_F(JTChatMessageAudioCellEndToEndTest, TapAgainStopsAndAnotherMessageEndsThenStarts)
{
    auto a = voice("a.amr", upload("a.amr", fixture, "audio/amr").original);
    auto b = voice("b.amr", upload("b.amr", fixture, "audio/amr").original);
    auto cellA = build(a);
    auto cellB = build(b);
    settle();
    ASSERT_TRUE(cellA->backMaskBtn()->isEnabled());
    ASSERT_TRUE(cellB->backMaskBtn()->isEnabled());
    auto pcm = referenceDecode(fixture);

    tap(*cellA);
    clock_->runFor(0.5);
    notes.posts.clear();
    tap(*cellA);
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end }));
    EXPECT_FALSE(cellA->isAnimating());
    ASSERT_EQ(sink->stretches.size(), 1u);
    EXPECT_EQ(sink->stretches[0], std::vector<std::int16_t>(pcm.begin(), pcm.begin() + 4000));

    tap(*cellA);
    clock_->runFor(0.3);
    notes.posts.clear();
    tap(*cellB);
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end, start + b->messageID }));
    EXPECT_FALSE(cellA->isAnimating());
    EXPECT_TRUE(cellB->isAnimating());
    clock_->runFor(2.1);
    EXPECT_EQ(notes.posts, (std::vector<std::string> { end, start + b->messageID, end }));
    ASSERT_EQ(sink->stretches.size(), 3u);
    EXPECT_EQ(sink->stretches[1], std::vector<std::int16_t>(pcm.begin(), pcm.begin() + 2400));
    EXPECT_EQ(sink->stretches[2], pcm);
    EXPECT_TRUE(storedAsRead(a->messageID));
    EXPECT_TRUE(storedAsRead(b->messageID));
}

TEST_F(JTChatMessageAudioCellEndToEndTest, FaultsLogALineWriteNothingOutsideAndLoseNothing)
{
    // The last frame loses its final bytes.
    std::string cutMidFrame = fixture.substr(0, fixture.size() - 7);
    struct Case {
        const char* name;
        std::string bytes;
        bool cutInTransit;  // through the fault proxy, reset mid-body
        bool fetched;
        const char* logged;
    };
    const Case cases[] = {
        { "download cut short", fixture, true, false, "not fetched" },
        { "file cut mid-frame", cutMidFrame, false, true, "damaged after byte" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = "fault" + std::to_string(++n) + ".amr";
        std::string wavName = "fault" + std::to_string(n) + ".wav";
        // An earlier fetch of the same voice, whose day has passed: its files must survive.
        auto link = upload(name, c.bytes, "audio/amr").original;
        auto m = voice(name, link);
        build(m);
        settle();
        const std::string amrBefore = file(name), wavBefore = file(wavName);
        ASSERT_NE(amrBefore, "<none>");
        clock_->runFor(chatbubble::kVoiceCacheSeconds + 1);

        auto before = filesUnder(home_.path());
        {
            std::lock_guard lock(logMutex);
            warnings.clear();
        }
        faultproxy::FaultProxy proxy("127.0.0.1", imServer().httpPort());
        ASSERT_TRUE(proxy.start());
        if (c.cutInTransit) {
            // The answer is reset once as many bytes came as the file holds: its head came
            // first, so the body lacks that many, however fast the bytes go or the test looks.
            proxy.cutAfterBytes(faultproxy::Direction::ToClient, c.bytes.size());
            m->chatVoiceData->voiceUrl = viaPort(link, proxy.port());
        }
        auto cell = build(m);
        settle();
        if (c.cutInTransit) {
            EXPECT_EQ(proxy.byteCutsDone(), 1u);
            EXPECT_EQ(proxy.bytesForwarded(faultproxy::Direction::ToClient), c.bytes.size());
        }

        auto logged = warningsNow();
        EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string& l) {
            return l.find(name) != std::string::npos && l.find(c.logged) != std::string::npos;
        })) << testing::PrintToString(logged);
        EXPECT_EQ(strayFiles(before), std::vector<std::string> {});
        EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
        EXPECT_TRUE(cell->fetchSpinner()->isHidden());
        auto files = chatbubble::voiceFilesFor(*m, kChat);
        EXPECT_EQ(chatbubble::isVoiceFetched(*files), c.fetched);
        // Nothing lost: the earlier files stay whole, or the new ones hold every byte.
        EXPECT_EQ(file(name), c.bytes);
        EXPECT_EQ(file(wavName), wavBefore);

        if (c.cutInTransit) {
            // The next build, with the link whole again, fetches it.
            auto again = build(m);
            settle();
            EXPECT_TRUE(chatbubble::isVoiceFetched(*files));
        }
        // What plays is every whole frame the file holds.
        sink->stretches.clear();
        tap(*cell);
        clock_->runFor(2.5);
        ASSERT_EQ(sink->stretches.size(), 1u);
        EXPECT_EQ(sink->stretches[0], referenceDecode(c.bytes));
        EXPECT_FALSE(sink->stretches[0].empty());
    }
}

}  // namespace
}  // namespace chattest
