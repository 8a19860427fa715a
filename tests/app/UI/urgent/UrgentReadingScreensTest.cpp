// The reading screens as `orbalt --open` shows them: the voice letters the stand-in data marks
// ready are stored whole (AMR, WAV and cache entry), so the pop-up and the bubble show them
// ready at once and fetch nothing; the letters meant to fetch still do.
#include "app/UI/chat/model/VoiceFetch.h"
#include "app/UI/urgent/JTChatJmxAudioCell.h"
#include "app/UI/urgent/JTJMXReadPopupView.h"
#include "app/UI/urgent/internal/ReadingScreens.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SmallControls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace urgenttest {
namespace {

constexpr const char* kPeer = "10003_1001";

class UrgentReadingScreensTest : public chattest::ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        chatbubble::resetVoiceCaches();
        urgentparts::registerReadingScreenEntries(registry);
    }
    void TearDown() override
    {
        // The letters meant to fetch ask a closed port; their answers end before the home goes.
        (void)foundation::RunLoop::main().runUntil(
            [] { return foundation::HttpClient::shared().inFlightCount() == 0; }, 30);
        window->setRootViewController(nullptr);
        const auto pile = window->subviews();
        for (const auto& sub : pile)
            sub->removeFromSuperview();
        registry.clear();
        chatbubble::resetVoiceCaches();
        ChatTest::TearDown();
    }
    void openScreen(const std::string& name)
    {
        const ScreenEntry* entry = registry.find(name);
        ASSERT_NE(entry, nullptr);
        entry->open(*window);
        clock_->runFor(0.1);
        window->layoutIfNeeded();
    }
    // The first view under the window of class T that `match` accepts.
    template <class T>
    std::shared_ptr<T> find(ui::View& root, const std::function<bool(const T&)>& match)
    {
        for (const auto& sub : root.subviews()) {
            if (auto view = std::dynamic_pointer_cast<T>(sub); view && match(*view))
                return view;
            if (auto found = find<T>(*sub, match))
                return found;
        }
        return nullptr;
    }
    static void expectStoredWhole(const std::string& voiceName, const std::string& messageID)
    {
        auto files = chatbubble::letterVoiceFilesFor(voiceName, messageID, kPeer);
        ASSERT_TRUE(files);
        EXPECT_TRUE(chatbubble::isVoiceFetched(*files));
        auto& fm = foundation::FileManager::defaultManager();
        EXPECT_TRUE(fm.fileExists(files->amrPath));
        auto wav = fm.contents(files->wavPath);
        ASSERT_TRUE(wav);
        EXPECT_GT(wav->size(), 1000u) << "a voice of seconds, not a header";
    }

    // The window as drawn, under <build>/test-artifacts/urgent-read/.
    void save(const std::string& name)
    {
        auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "urgent-read";
        std::filesystem::create_directories(dir);
        window->layoutIfNeeded();
        EXPECT_TRUE(ui::Renderer::renderPNG(*window, dir / (name + ".png")));
    }

    ScreenRegistry registry;
};

TEST_F(UrgentReadingScreensTest, ThePopupsReadyVoiceShowsReadyWithoutAFetch)
{
    openScreen("urgent-popup");
    auto ready = find<JTJMXReadPopupView>(*window, [](const JTJMXReadPopupView& p) {
        return p.JMXMessageModel()->messageID == "voice-ready";
    });
    ASSERT_TRUE(ready);
    expectStoredWhole("ready", "voice-ready");
    EXPECT_FALSE(ready->activityIndicatorView()) << "no fetch started";
    EXPECT_TRUE(ready->JMXAudioContentView()->isEnabled());
    EXPECT_FALSE(ready->audioPlayImageView()->isHidden());

    // The other voice pop-up has nothing stored: it fetched (its spinner was made for that).
    auto fetching = find<JTJMXReadPopupView>(*window, [](const JTJMXReadPopupView& p) {
        return p.JMXMessageModel()->messageID == "voice-fetching";
    });
    ASSERT_TRUE(fetching);
    EXPECT_TRUE(fetching->activityIndicatorView());

    // The ready one alone, for a look.
    for (const auto& sub : window->subviews()) {
        if (std::dynamic_pointer_cast<JTJMXReadPopupView>(sub) && sub != ready)
            sub->setHidden(true);
    }
    save("popup-voice-ready");
}

TEST_F(UrgentReadingScreensTest, TheBubblesReadyVoiceShowsReadyWithoutAFetch)
{
    openScreen("urgent-bubbles");
    auto ready = find<JTChatJmxAudioCell>(*window,
        [](const JTChatJmxAudioCell& c) { return c.messageModel()->messageID == "in-voice"; });
    ASSERT_TRUE(ready);
    expectStoredWhole("ab12", "in-voice");
    EXPECT_FALSE(ready->fetchSpinner()->isAnimating()) << "no fetch started";
    EXPECT_TRUE(ready->backMaskBtn()->isEnabled());
    EXPECT_FALSE(ready->audioImageView()->isHidden());

    // The voice letters sit at the gallery's end.
    auto gallery = find<ui::ScrollView>(*window, [](const ui::ScrollView&) { return true; });
    ASSERT_TRUE(gallery);
    gallery->setContentOffset(
        { 0, gallery->contentSize().height - gallery->bounds().height() }, false);
    save("bubbles-voice");
}

}  // namespace
}  // namespace urgenttest
