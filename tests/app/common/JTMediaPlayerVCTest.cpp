// The player without a display: WAV and AMR play through the device's audio player (heard
// through a sink on the virtual clock); formats for the page say "无法播放此文件" without an
// engine, and so does a file that is gone or no sound at all.
#include "app/common/JTMediaPlayerVC.h"

#include "app/Categories/NSUtilVoice.h"
#include "platform/device/AudioPlayer.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// `seconds` of a square tone, 8 kHz mono 16-bit.
foundation::Data toneWav(double seconds)
{
    const auto samples = static_cast<std::uint32_t>(8000 * seconds);
    foundation::Data out;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    put(36 + samples * 2, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i)
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>((i / 9) % 2 ? 8000 : -8000)), 2);
    return out;
}

class Ear : public device::AudioSink {
public:
    void audioPlayerDidPlay(const device::AudioPlayer&, std::span<const std::int16_t> samples,
        int sampleRate, int) override
    {
        heard += samples.size();
        rate = sampleRate;
    }
    std::size_t heard = 0;
    int rate = 0;
};

class JTMediaPlayerVCTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY" })
            if (const char* value = std::getenv(name)) {
                saved.emplace_back(name, value);
                unsetenv(name);
            }
        UiTest::SetUp();
        device::AudioPlayer::setSink(ear);
        root = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(navigation);
        folder = home.path() / "Documents" / "attachments";
        ASSERT_TRUE(foundation::FileManager::defaultManager().createDirectory(folder).ok());
    }
    void TearDown() override
    {
        device::AudioPlayer::setSink({});
        navigation.reset();
        window.reset();
        UiTest::TearDown();
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
    }
    std::shared_ptr<JTMediaPlayerVC> open(const std::string& name, const foundation::Data& bytes)
    {
        auto path = folder / name;
        EXPECT_TRUE(foundation::FileManager::defaultManager().writeAtomically(path, bytes).ok());
        auto player = std::make_shared<JTMediaPlayerVC>(path.string(), name);
        root->presentViewController(player, false);
        clock->runFor(0.01);
        return player;
    }

    std::vector<std::pair<std::string, std::string>> saved;
    testsupport::TempHome home;
    std::filesystem::path folder;
    std::shared_ptr<Ear> ear = std::make_shared<Ear>();
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(JTMediaPlayerVCTest, AWavPlaysToItsEnd)
{
    auto player = open("voice.wav", toneWav(1.0));
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
    ASSERT_TRUE(player->audioPlayer());
    EXPECT_FALSE(player->webView());
    EXPECT_TRUE(player->messageLabel()->isHidden());
    EXPECT_EQ(player->fileNameLabel()->text(), "voice.wav");
    EXPECT_EQ(player->playButton()->titleForState(ui::ControlState::Normal), "暂停");
    clock->runFor(1.5);
    EXPECT_EQ(ear->heard, 8000u);
    EXPECT_EQ(ear->rate, 8000);
    EXPECT_EQ(player->playButton()->titleForState(ui::ControlState::Normal), "播放");
}

TEST_F(JTMediaPlayerVCTest, PauseHoldsTheSound)
{
    auto player = open("voice.wav", toneWav(2.0));
    clock->runFor(0.5);
    player->playButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(player->audioPlayer()->isPlaying());
    EXPECT_EQ(player->playButton()->titleForState(ui::ControlState::Normal), "播放");
    const std::size_t heard = ear->heard;
    clock->runFor(5);
    EXPECT_EQ(ear->heard, heard);
    player->playButton()->sendActions(ui::ControlEvent::TouchUpInside);
    clock->runFor(5);
    EXPECT_EQ(ear->heard, 16000u);
}

TEST_F(JTMediaPlayerVCTest, AnAmrRecordingPlaysFromItsWavCopy)
{
    auto amr = NSUtil::convertWav2Amr(toneWav(1.0));
    ASSERT_TRUE(amr);
    auto player = open("memo.amr", *amr);
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
    EXPECT_NE(player->playedPath(), (folder / "memo.amr").string());
    EXPECT_EQ(std::filesystem::path(player->playedPath()).extension(), ".wav");
    clock->runFor(1.5);
    EXPECT_EQ(ear->heard, 8000u);
}

TEST_F(JTMediaPlayerVCTest, WhatCannotPlaySaysSo)
{
    struct Case {
        const char* name;
        foundation::Data bytes;
    };
    for (const Case& c : { Case { "clip.mp4", { 0, 0, 0, 0x18, 'f', 't', 'y', 'p' } },
             Case { "noise.wav", { 'n', 'o', 't', ' ', 'w', 'a', 'v' } },
             Case { "memo.amr", { 'n', 'o', 't', ' ', 'a', 'm', 'r' } } }) {
        SCOPED_TRACE(c.name);
        auto player = open(c.name, c.bytes);
        EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Failed);
        EXPECT_FALSE(player->messageLabel()->isHidden());
        EXPECT_EQ(player->messageLabel()->text(), "无法播放此文件");
        EXPECT_EQ(player->fileNameLabel()->text(), c.name);
        EXPECT_FALSE(player->fileNameLabel()->isHidden());
        EXPECT_EQ(ear->heard, 0u);
        player->closeButton()->sendActions(ui::ControlEvent::TouchUpInside);
        clock->runFor(1);
        EXPECT_FALSE(root->presentedViewController());
    }
}

}  // namespace
