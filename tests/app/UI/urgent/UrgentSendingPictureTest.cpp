// The sending side's screens as `orbalt --open` shows them, rendered at the three screen sizes
// under <build>/test-artifacts/urgent-send/: the introduction, the composer's text page with
// the keyboard, and its voice page idle, recording (ripples, dots, the red countdown),
// recorded and playing (the ring).
#include "app/UI/urgent/JTChatJMXIntroduction.h"
#include "app/UI/urgent/JTChatJMXView.h"
#include "app/UI/urgent/JTJMXRecordLayers.h"
#include "app/UI/urgent/internal/SendingScreens.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/device/AudioSession.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace urgenttest {
namespace {

// Opens the registered sending screens at one screen size per run, checks a few layout and state
// values, and saves a picture of each state. SetUp fixes the size and fills a registry, openScreen
// looks a screen up by name and lets it come to rest, and save renders the window as it stands.
// Within a test the states build on one another, so the order of clicks and clock steps matters.
class UrgentSendingPictureTest : public chattest::ChatTest,
                                 public testing::WithParamInterface<ui::Size> {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        device::AudioSession::resetShared();
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        // Set before the window is made, since the window is given no size of its own.
        ui::Screen::setSize(GetParam());
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        sendingscreens::registerScreens(registry);
    }
    void TearDown() override
    {
        window.reset();
        registry.clear();
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        // The screen size is shared by the whole process, so it is put back for the tests that
        // follow.
        ui::Screen::setSize({ 375, 667 });
        ChatTest::TearDown();
    }
    void openScreen(const std::string& name)
    {
        const ScreenEntry* entry = registry.find(name);
        ASSERT_NE(entry, nullptr);
        entry->open(*window);
        // Staging is optional for an entry, so it runs only where one was supplied, after the
        // screen is open.
        if (entry->stage)
            entry->stage(*window);
        clock_->runFor(0.6);
    }
    void save(const std::string& state)
    {
        auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "urgent-send";
        std::filesystem::create_directories(dir);
        char name[96];
        // State and size make up the name, so the runs do not overwrite each other: "intro" at 375
        // by 667 becomes intro-375x667.png.
        std::snprintf(name, sizeof name, "%s-%dx%d.png", state.c_str(), int(GetParam().width),
            int(GetParam().height));
        EXPECT_TRUE(ui::Renderer::renderPNG(*window, dir / name));
    }
    std::shared_ptr<JTChatJMXView> composer()
    {
        return std::dynamic_pointer_cast<JTChatJMXView>(ui::drive::find(*window, "JTChatJMXView"));
    }

    ScreenRegistry registry;
};

TEST_P(UrgentSendingPictureTest, Introduction)
{
    openScreen("urgent-intro");
    auto intro = std::dynamic_pointer_cast<JTChatJMXIntroduction>(
        ui::drive::find(*window, "JTChatJMXIntroduction"));
    ASSERT_TRUE(intro);
    const ui::Rect card = intro->introductionView()->frame();
    // The card has to be centred at each size; at 375 by 667 its middle lies at 187.5, 333.5.
    EXPECT_DOUBLE_EQ(card.midX(), GetParam().width / 2);
    EXPECT_DOUBLE_EQ(card.midY(), GetParam().height / 2);
    save("intro");
    ASSERT_TRUE(ui::drive::tap(*intro->knowButton()));
    clock_->runFor(0.6);
    ASSERT_TRUE(intro->composer());
    save("intro-composer");
}

TEST_P(UrgentSendingPictureTest, ComposerPages)
{
    openScreen("urgent-composer");
    auto sheet = composer();
    ASSERT_TRUE(sheet);
    EXPECT_NEAR(sheet->frame().height(), JTChatJMXView::preferredHeight(), 1e-9);
    EXPECT_TRUE(sheet->textInputView()->isFirstResponder());
    save("composer-text");

    ASSERT_TRUE(ui::drive::tap(*sheet->segmentButton(1)));
    clock_->runFor(0.6);
    auto panel = sheet->audioView();
    save("voice-idle");

    panel->AudioRecordClick();
    // After 52.1 s the label offers 8 more: the 52 whole seconds gone and the 8 left add up to 60.
    clock_->runFor(52.1);
    EXPECT_EQ(ui::drive::textOf(*panel->timeLabel()), "还能录制8秒");
    EXPECT_GT(panel->rippleCount(), 0);
    EXPECT_GT(panel->dotCount(), 0);
    save("voice-recording");

    panel->AudioRecordClick();
    clock_->runFor(1.2);  // the toast-free stop; the halo pulses again
    // Status 3 stands for a finished recording and 2, further down, for playback.
    EXPECT_EQ(panel->audioStaus(), 3);
    EXPECT_EQ(panel->rippleCount(), 0);
    EXPECT_EQ(panel->dotCount(), 0);
    save("voice-recorded");

    panel->AudioRecordClick();
    // 20.1 s is well short of the 52 s recorded, so playback is still running and the ring is
    // there to be drawn.
    clock_->runFor(20.1);
    EXPECT_EQ(panel->audioStaus(), 2);
    ASSERT_TRUE(panel->ring());
    save("voice-playing");
}

INSTANTIATE_TEST_SUITE_P(, UrgentSendingPictureTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const auto& info) {
        // The sizes are cut to integers because GoogleTest does not accept a decimal point in a
        // test name.
        return std::to_string(int(info.param.width)) + "x" + std::to_string(int(info.param.height));
    });

}  // namespace
}  // namespace urgenttest
