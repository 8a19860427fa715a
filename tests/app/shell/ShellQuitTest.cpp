// The app's quit through the shell's own run of an SDL window (the dummy driver): a video open
// in the player screen has a helper process decoding it, and once the window is closed that
// process is gone, reaped, and no helper is kept started ahead. The helper here is a stand-in
// that never answers (a shell script named by ORBALT_MEDIA_HELPER), as a helper stuck in a
// decoder would be.
#include "app/common/JTMediaPlayerVC.h"
#include "app/shell/ShellMain.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"

#include "platform/host/SdlHost.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

namespace {

class ShellQuitTest : public ui::testing::UiTest {
protected:
    void TearDown() override
    {
        media::MediaPlayer::endHelpers();
        UiTest::TearDown();
    }

    testsupport::TempHome home;
    testsupport::ScopedEnv driver_ { "SDL_VIDEODRIVER", "dummy" };
};

TEST_F(ShellQuitTest, NoMediaHelperOutlivesTheWindowsQuit)
{
    const auto standIn = home.path() / "helper";
    std::ofstream(standIn) << "#!/bin/sh\nexec sleep 600\n";
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    testsupport::ScopedEnv helperPath("ORBALT_MEDIA_HELPER", standIn.string());
    // No helper an earlier test started ahead is taken instead.
    media::MediaPlayer::endHelpers();
    const auto clip = home.path() / "clip.mp4";
    std::ofstream(clip) << "a sender's file";

    auto screen = std::make_shared<JTMediaPlayerVC>(clip.string(), "clip.mp4");
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    ASSERT_TRUE(screen->mediaPlayer());
    const pid_t helper = media::internal::MediaPlayerTestApi::helperPid(*screen->mediaPlayer());
    ASSERT_GT(helper, 0);
    ASSERT_EQ(::kill(helper, 0), 0);
    {
        host::SdlHost sdl(window, "Orbalt");
        ASSERT_TRUE(sdl.open());
        ASSERT_TRUE(host::SdlHostTestApi::pushWindowClose());
        ASSERT_TRUE(runWindowUntilQuit(sdl));
    }
    // Reaped: not even a finished child is left of it.
    const bool left = ::kill(helper, 0) == 0;
    if (left) {
        ::kill(helper, SIGKILL);
        ::waitpid(helper, nullptr, 0);
    }
    EXPECT_FALSE(left);
    EXPECT_EQ(media::internal::MediaPlayerTestApi::spareHelperPid(), -1);
}

}  // namespace
