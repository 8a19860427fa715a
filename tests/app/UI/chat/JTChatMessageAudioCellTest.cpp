/*
 * Checks a voice bubble's layout, download, tap, wave animation and refill. The fixture makes a
 * voice message, builds a cell from it and serves the sound from a loopback server; settle() then
 * lets the download and its file work finish. After that a test compares the cell's views with the
 * files in the conversation folder and with the server's request counts. Cache age and animation
 * frames follow the fixture's clock, so a day passes without real waiting.
 */
#include "app/UI/chat/JTChatMessageAudioCell.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/chat/model/JTVoicePlaybackService.h"
#include "app/UI/chat/model/VoiceFetch.h"
#include "app/common/JTAvatarImageView.h"
#include "tests/app/UI/chat/ChatTestSupport.h"
#include "tests/support/ImageServer.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace chattest {
namespace {

class JTChatMessageAudioCellTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        // The voice caches and the shared player outlive a single test, so they are cleared before
        // and after each one. Otherwise one test's fetched entries or animation counter could
        // decide what the next one sees.
        chatbubble::resetVoiceCaches();
        JTVoicePlaybackService::resetShared();
        folder = *chatbubble::conversationFolder("s1");
        // One second of sound is encoded once and kept as a string, so it can serve both as a
        // response body and as the value that file() is compared with.
        auto tone = NSUtil::convertWav2Amr(wav(1.0));
        amr.assign(tone->begin(), tone->end());
    }
    void TearDown() override
    {
        // Fetches must end before the caches are reset and while the server member still exists. A
        // test that holds a path has to release it, or this wait uses up its ten seconds and
        // fails.
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [] { return foundation::HttpClient::shared().inFlightCount() == 0; }, 10.0));
        clock_->runUntilIdle();
        JTVoicePlaybackService::resetShared();
        chatbubble::resetVoiceCaches();
        ChatTest::TearDown();
    }
    std::shared_ptr<MessageModel> voice(bool incoming, const std::string& name,
        const std::string& link, const std::string& duration = "5")
    {
        auto m = text("", incoming);
        m->fileType = MessageModel::kVoice;
        // Incoming voices start unread and own ones read, which is what decides whether the red
        // dot shows.
        m->isRead = !incoming;
        m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
        m->chatVoiceData->voiceName = name;
        m->chatVoiceData->voiceUrl = link;
        m->chatVoiceData->duration = duration;
        return m;
    }
    std::shared_ptr<JTChatMessageAudioCell> build(
        const std::shared_ptr<MessageModel>& m, bool group = false, bool timeRow = false)
    {
        return JTChatMessageAudioCell::create(JTChatMessageAudioCell::kIdentifier, m,
            session("s1", group), timeRow, std::weak_ptr<JTChatMessageAudioCellDelegate>());
    }
    // Waits for the fetches on loopback, then for the file work on the global queue.
    void settle()
    {
        // The order matters: a finished download is what queues the file work, so draining the
        // clock first could return before there was anything to drain.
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

    testsupport::ImageServer server;
    std::string folder;
    std::string amr;
};

TEST_F(JTChatMessageAudioCellTest, GeometryByDurationSideAndRow)
{
    // Expected frames in a 375-wide row. Width is 80 plus 2 per second: "1" gives 82, "5" gives
    // 90, "60" gives 200, and "abc" counts as zero and gives 80. Incoming bubbles start at x 37,
    // own ones end at 338 (258 + 80, 248 + 90). A time row moves everything down by 20, so 3.5
    // becomes 23.5.
    struct Case {
        const char* duration;
        bool left, group, timeRow;
        ui::Rect bubble, wave, lengthLine, avatar;  // the length's designed 15-high line
        double rowHeight;
    };
    // The length label is as tall as its 17-point glyphs, centred on its designed line.
    const double glyphs = std::ceil(ui::Font::system(17).lineHeight());
    // The label must really be taller than its 15-point line, so that the offset below is
    // negative. With 21-point glyphs, for example, a line at y 15 gives a label at 12, and both
    // have their middle at 22.5.
    ASSERT_GT(glyphs, 15);
    for (const Case& c : std::vector<Case> {
             { "1", true, false, false, { 37, 3.5, 82, 38 }, { 70, 15, 15, 15 }, { 84, 15, 30, 15 },
                 { 15, 8, 40, 40 }, 50 },
             { "60", true, true, true, { 37, 23.5, 200, 38 }, { 70, 35, 15, 15 },
                 { 202, 35, 30, 15 }, { 15, 28, 40, 40 }, 82 },
             { "abc", false, false, false, { 258, 3.5, 80, 38 }, { 290, 15, 15, 15 },
                 { 263, 15, 30, 15 }, { 320, 8, 40, 40 }, 50 },
             { "5", false, true, false, { 248, 3.5, 90, 38 }, { 290, 15, 15, 15 },
                 { 253, 15, 30, 15 }, { 320, 8, 40, 40 }, 62 },
         }) {
        SCOPED_TRACE(c.duration);
        auto m = voice(c.left, "v.amr", "", c.duration);
        m->isRead = true;
        auto cell = build(m, c.group, c.timeRow);
        EXPECT_EQ(cell->backMaskBtn()->frame(), c.bubble);
        EXPECT_EQ(cell->backMaskImageView()->frame(), c.bubble);
        EXPECT_EQ(cell->audioImageView()->frame(), c.wave);
        EXPECT_EQ(cell->audioLengthLabel()->frame(),
            (ui::Rect { c.lengthLine.x(), c.lengthLine.y() + (15 - glyphs) / 2, 30, glyphs }));
        EXPECT_DOUBLE_EQ(cell->audioLengthLabel()->frame().midY(), c.lengthLine.midY());
        EXPECT_EQ(cell->audioLengthLabel()->text(), std::string(c.duration) + "″");
        EXPECT_EQ(cell->avatarView()->frame(), c.avatar);
        auto g
            = JTChatMessageAudioCell::measure(c.duration, c.left, c.group, c.timeRow ? 20 : 0, 375);
        // Row height is 50, plus 12 in a group and 20 with a time row, so the "60" case gives 82.
        // The cell's own heightForCell stays 50 in all four cases.
        EXPECT_DOUBLE_EQ(g.rowHeight, c.rowHeight);
        EXPECT_DOUBLE_EQ(cell->heightForCell, 50);
    }
}

TEST_F(JTChatMessageAudioCellTest, FetchWritesAmrWavThenEntryAndRefetchesAfterADay)
{
    server.serve("/v1.amr", amr);
    auto m = voice(true, "v1.amr", server.url("/v1.amr"));
    auto cell = build(m);
    // Until settle() runs, the bubble is in its fetching state: not tappable, wave hidden, spinner
    // running.
    EXPECT_FALSE(cell->backMaskBtn()->isEnabled());
    EXPECT_TRUE(cell->audioImageView()->isHidden());
    EXPECT_TRUE(cell->fetchSpinner()->isAnimating());
    // The default 5 seconds make the bubble 90 wide from x 37, so the spinner begins at its right
    // edge, 127. Its middle, 8.5 + 14, matches the bubble's, 3.5 + 19.
    EXPECT_EQ(cell->fetchSpinner()->frame(), (ui::Rect { 127, 8.5, 28, 28 }));
    EXPECT_FALSE(cell->redImageView()->isHidden());
    settle();

    EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
    EXPECT_FALSE(cell->audioImageView()->isHidden());
    EXPECT_TRUE(cell->fetchSpinner()->isHidden());
    EXPECT_EQ(file("v1.amr"), amr);
    // The expected WAV is decoded from the served AMR rather than taken from the original tone,
    // because AMR is lossy and the two would differ.
    auto decoded = NSUtil::convertAmr2Wav(foundation::Data(amr.begin(), amr.end()));
    EXPECT_EQ(file("v1.wav"), std::string(decoded->begin(), decoded->end()));
    auto files = chatbubble::voiceFilesFor(*m, "s1");
    ASSERT_TRUE(files);
    EXPECT_TRUE(chatbubble::isVoiceFetched(*files));

    // Within the day: ready at once, no second download.
    auto again = build(m);
    EXPECT_TRUE(again->backMaskBtn()->isEnabled());
    EXPECT_FALSE(again->fetchSpinner()->isAnimating());
    settle();
    EXPECT_EQ(server.requests("/v1.amr"), 1);

    // One second past the limit is enough to expire the entry. The test removes no files, so it is
    // the entry's age that brings the second download.
    clock_->runFor(chatbubble::kVoiceCacheSeconds + 1);
    auto later = build(m);
    EXPECT_TRUE(later->fetchSpinner()->isAnimating());
    settle();
    EXPECT_EQ(server.requests("/v1.amr"), 2);
    EXPECT_TRUE(later->backMaskBtn()->isEnabled());
}

TEST_F(JTChatMessageAudioCellTest, FailedFetchWritesNoEntryAndStaysTappable)
{
    // Each case fails for its own reason: a valid sound under an error status, a success status
    // with a body that is not AMR, an AMR header with no sound after it, and a missing file.
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    int n = 0;
    for (const Case& c : std::vector<Case> {
             { "ServerError", amr, 500 },
             { "NotAnAmr", "<html>nope</html>", 200 },
             { "HeaderOnly", "#!AMR\n", 200 },
             { "Missing", "", 404 },
         }) {
        SCOPED_TRACE(c.name);
        // A fresh path and file name per case keep request counts and files from carrying over to
        // the next.
        std::string path = "/bad" + std::to_string(++n) + ".amr";
        std::string name = "bad" + std::to_string(n) + ".amr";
        server.serve(path, c.body, c.status);
        auto m = voice(true, name, server.url(path));
        auto cell = build(m);
        settle();
        // The button is enabled although the wave stays hidden, so the user can still tap a voice
        // that failed to load.
        EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
        EXPECT_TRUE(cell->fetchSpinner()->isHidden());
        EXPECT_TRUE(cell->audioImageView()->isHidden());
        EXPECT_FALSE(chatbubble::isVoiceFetched(*chatbubble::voiceFilesFor(*m, "s1")));
        EXPECT_EQ(file(name), "<none>");
        EXPECT_EQ(file(chatbubble::baseName(name) + ".wav"), "<none>");

        // The next build tries again.
        auto next = build(m);
        settle();
        EXPECT_EQ(server.requests(path), 2);
    }
}

TEST_F(JTChatMessageAudioCellTest, HostileVoiceNameStaysInTheFolder)
{
    server.serve("/h.amr", amr);
    for (const char* name : { "../x.amr", "a/../../y.amr", "..", "" }) {
        SCOPED_TRACE(name);
        auto m = voice(true, name, server.url("/h.amr"));
        auto cell = build(m);
        settle();
        // None of these names is used on disk. The file is named after the message ID instead,
        // which also covers the empty name.
        EXPECT_EQ(file(m->messageID + ".amr"), amr);
        EXPECT_NE(file(m->messageID + ".wav"), "<none>");
        EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
    }
    auto& fm = foundation::FileManager::defaultManager();
    auto parent = std::filesystem::path(folder).parent_path();
    EXPECT_FALSE(fm.fileExists(parent / "x.amr"));
    EXPECT_FALSE(fm.fileExists(parent / "x.wav"));
    EXPECT_FALSE(fm.fileExists(parent.parent_path() / "y.amr"));
}

TEST_F(JTChatMessageAudioCellTest, LateFetchLeavesARefilledCellAlone)
{
    server.serve("/a.amr", amr);
    server.serve("/b.amr", amr);
    // Both answers are held so the test decides their order: the cell asks for a, is refilled with
    // b, and only then does a's answer arrive.
    server.hold("/a.amr");
    server.hold("/b.amr");
    auto a = voice(true, "a.amr", server.url("/a.amr"));
    auto b = voice(true, "b.amr", server.url("/b.amr"));
    auto cell = build(a);
    cell->reuseCell(b, session("s1"), false, std::weak_ptr<JTChatMessageAudioCellDelegate>());
    ASSERT_TRUE(cell->fetchSpinner()->isAnimating());
    server.release("/a.amr");
    // settle() would not do here, since b's request is still in flight and the count cannot reach
    // zero. Polling for a non-empty a.wav also skips the moment when the file may exist without
    // content.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return !file("a.wav").empty() && file("a.wav") != "<none>"; }, 10.0));
    clock_->runUntilIdle();
    // a's answer must not touch the bubble that now shows b.
    EXPECT_TRUE(cell->fetchSpinner()->isAnimating());
    EXPECT_FALSE(cell->backMaskBtn()->isEnabled());
    EXPECT_TRUE(cell->audioImageView()->isHidden());
    server.release("/b.amr");
    settle();
    EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
    EXPECT_TRUE(cell->fetchSpinner()->isHidden());
}

TEST_F(JTChatMessageAudioCellTest, TapMarksReadAndAsksThePlayer)
{
    server.serve("/t.amr", amr);
    auto m = voice(true, "t.amr", server.url("/t.amr"));
    auto cell = build(m);
    settle();
    // The recorder starts after the fetch has settled, so it sees only what the tap posts.
    Recorder requests({ chatntf::kAudioPlay });
    cell->playAudioAction();
    EXPECT_TRUE(m->isRead);
    EXPECT_TRUE(cell->redImageView()->isHidden());
    EXPECT_EQ(requests.posts,
        (std::vector<std::string> { std::string(chatntf::kAudioPlay) + ":" + m->messageID }));

    // Without its WAV the tap marks read and fetches again instead.
    auto gone = voice(true, "gone.amr", server.url("/t.amr"));
    auto other = build(gone);
    settle();
    // Only the WAV is removed, yet the tap downloads again. That makes three requests for the
    // shared path: one for each build and one for this tap.
    ASSERT_TRUE(foundation::FileManager::defaultManager().removeItem(
        std::filesystem::path(folder) / "gone.wav"));
    other->playAudioAction();
    EXPECT_TRUE(gone->isRead);
    EXPECT_TRUE(other->fetchSpinner()->isAnimating());
    settle();
    EXPECT_EQ(server.requests("/t.amr"), 3);
    EXPECT_NE(file("gone.wav"), "<none>");
}

TEST_F(JTChatMessageAudioCellTest, WaveFramesEveryThirdOfASecondUntilAnyEnd)
{
    for (bool left : { true, false }) {
        SCOPED_TRACE(left ? "left" : "right");
        auto m = voice(left, "w.amr", "");
        auto cell = build(m);
        std::string prefix = left ? "ReceiverVoiceNodePlaying" : "SenderVoiceNodePlaying";
        auto& center = foundation::NotificationCenter::defaultCenter();
        center.post(chatntf::kAudioDidStart, {},
            foundation::Dictionary { { chatntf::kMessageIdKey, "another" } });
        EXPECT_FALSE(cell->isAnimating());
        center.post(chatntf::kAudioDidStart, {},
            foundation::Dictionary { { chatntf::kMessageIdKey, m->messageID } });
        std::vector<std::string> frames;
        // After tick i the frame is (i + 1) % 3, giving 001, 002, 000, 001. The fourth tick is
        // there to show the wrap-around.
        for (int i = 0; i < 4; ++i) {
            clock_->runFor(JTChatMessageAudioCell::kFrameSeconds);
            frames.push_back(cell->audioImageView()->image()->name());
        }
        EXPECT_EQ(frames,
            (std::vector<std::string> {
                prefix + "001", prefix + "002", prefix + "000", prefix + "001" }));
        // An end notice about any message stops it.
        center.post(chatntf::kAudioDidEnd, {},
            foundation::Dictionary { { chatntf::kMessageIdKey, "another" } });
        EXPECT_FALSE(cell->isAnimating());
        EXPECT_EQ(cell->audioImageView()->image()->name(), prefix);
        // The shared counter must return to zero, or the player would still count a bubble as
        // animating.
        EXPECT_EQ(JTVoicePlaybackService::shared()->animationCounter, 0);
        // A second covers about three frame periods, so a timer left running would have changed
        // the image by now.
        clock_->runFor(1);
        EXPECT_EQ(cell->audioImageView()->image()->name(), prefix);
    }
}

TEST_F(JTChatMessageAudioCellTest, RefillToOwnVoiceDropsDotAndSpinner)
{
    server.serve("/r.amr", amr);
    // Holding the answer keeps the spinner running and the dot visible at the moment of the
    // refill.
    server.hold("/r.amr");
    auto cell = build(voice(true, "r.amr", server.url("/r.amr")));
    ASSERT_FALSE(cell->redImageView()->isHidden());
    // An own voice is already read and has no link, so the refilled cell has nothing to fetch and
    // must be ready at once.
    auto own = voice(false, "mine", "");
    cell->reuseCell(own, session("s1"), false, std::weak_ptr<JTChatMessageAudioCellDelegate>());
    EXPECT_TRUE(cell->redImageView()->isHidden());
    EXPECT_TRUE(cell->fetchSpinner()->isHidden());
    EXPECT_FALSE(cell->audioImageView()->isHidden());
    EXPECT_TRUE(cell->backMaskBtn()->isEnabled());
    // The first voice's answer arrives only now, after the refill, and must not bring the spinner
    // back.
    server.release("/r.amr");
    settle();
    EXPECT_TRUE(cell->fetchSpinner()->isHidden());
}

}  // namespace
}  // namespace chattest
