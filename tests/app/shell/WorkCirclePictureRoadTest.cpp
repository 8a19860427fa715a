// A picture for a moment, driven from the launch as a user goes: the login screen, the messages
// tab, the strip's "工作圈", the bar's publish button, and in the composer, with its keyboard up,
// the "+" slot and "从相册选择". The album picker covers the composer: the keyboard goes down,
// so the picker's bottom bar ("原图", "发送") takes taps, and the ticked picture comes back into
// the composer, which edits again. The pictures are a folder of the test's own
// (ORBALT_PICTURES).
#include "app/shell/AppDelegate.h"

#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/conversations/internal/SessionListHeaderStrip.h"
#include "app/UI/workCircle/StatusPublishViewController.h"
#include "app/UI/workCircle/WorkQuanViewController.h"
#include "app/UI/workCircle/logic/WorkCircleTimelineModel.h"
#include "app/common/JTImagePickerController.h"
#include "app/common/JTImagePickerPhotosVC.h"
#include "app/common/internal/ImagePickerToolbar.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/RXMainTabBarVC.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/device/PhotoLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace shelltest {
namespace {

namespace fs = std::filesystem;

// The fixture owns the picture folder and the app, and openComposer() takes the test as far as an
// open composer. That helper records a failure and returns null when a screen is missing, so its
// caller has to check the pointer before using it.
class WorkCirclePictureRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        router.reset();
        // The folder sits inside the test's own home, with one album subfolder holding one file.
        // The grid's expected count of 1 rests on this, so another picture here would change it.
        pictures_ = home_.path() / "Pictures";
        fs::create_directories(pictures_ / "团建");
        ui::ImageContext ctx({ 120, 90 }, 1);
        ctx.context().fillRect({ 0, 0, 120, 90 }, ui::Color::rgb(230, 120, 40));
        // A fatal failure here ends SetUp and skips the test body, but gtest still runs TearDown,
        // which therefore has to cope with an app_ that was never launched.
        ASSERT_TRUE(ctx.makeImage()->writePNG(pictures_ / "团建" / "team.png"));
        useStandInHosts({ "ORBALT_PLATFORMTESTAPIHOST", "ORBALT_WORKCIRCLEACCOUNTHOST" });
        ::setenv("ORBALT_PICTURES", pictures_.c_str(), 1);
        ::unsetenv("ORBALT_PHOTO_ACCESS");
        installDeviceStandIns();
        installConversationNeighbours();
        installWorkCircle();
    }
    void TearDown() override
    {
        // The fixture lets go of the app first, while the neighbours and the base fixture's
        // services it was launched with are still in place.
        app_.reset();
        JTConversationNeighbours::install(nullptr);
        ::unsetenv("ORBALT_PICTURES");
        // The shared library and the waiting pictures are static state that would outlast this
        // fixture, so both are cleared for the next test in the process.
        device::PhotoLibrary::resetShared();
        StatusPublishViewController::removeWaitingPictures();
        ShellRoutingTest::TearDown();
    }

    // From the launch to the composer over the timeline, its text field editing.
    std::shared_ptr<StatusPublishViewController> openComposer()
    {
        launchAndLogIn(app_, "test");
        auto tabs = shownTabBar();
        // ASSERT macros need a void function, and this one returns a pointer. Each step therefore
        // pairs an EXPECT with an early return of null.
        EXPECT_TRUE(tabs);
        if (!tabs)
            return nullptr;
        tabs->setSelectedIndex(kMessagesTab);
        clock->runFor(0.5);
        auto list = std::dynamic_pointer_cast<JTSessionListVC>(
            tabs->sessionNavController()->viewControllers().front());
        EXPECT_TRUE(list);
        if (!list)
            return nullptr;
        window->layoutIfNeeded();
        auto strip = list->classifyCollectionView();
        // The cell may not exist yet, so each pass runs the clock 0.1 s and looks it up again. The
        // && keeps a null item from being dereferenced, and the wait ends on the first tap that is
        // taken.
        EXPECT_TRUE(wait([&] {
            clock->runFor(0.1);
            auto item
                = strip->cellForItemAtIndexPath({ 0, SessionListHeaderStrip::kWorkCircleItem });
            return item && ui::drive::tap(*item);
        }));
        auto timeline = std::dynamic_pointer_cast<WorkQuanViewController>(
            tabs->sessionNavController()->topViewController());
        EXPECT_TRUE(timeline);
        if (!timeline)
            return nullptr;
        EXPECT_TRUE(wait([&] {
            clock->runFor(0.1);
            return timeline->model()->pendingListRequests() == 0;
        }));
        EXPECT_TRUE(settleNetwork());
        clock->runFor(0.5);
        timeline->publish();
        clock->runFor(1);
        // The composer is the top page of a presented navigation controller, hence two casts. The
        // second is returned unchecked and gives null if another page is on top.
        auto nav = std::dynamic_pointer_cast<MainNavigationController>(
            timeline->presentedViewController());
        EXPECT_TRUE(nav);
        if (!nav)
            return nullptr;
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<StatusPublishViewController>(nav->topViewController());
    }

    fs::path pictures_;
    std::shared_ptr<AppDelegate> app_;
};

TEST_F(WorkCirclePictureRoadTest, TheAlbumPickerOverTheEditingComposerTakesItsBottomBarTaps)
{
    auto composer = openComposer();
    ASSERT_TRUE(composer);
    // The text goes to the window and not to the field, so it arrives only if the composer is
    // already editing. It is compared again after the picker closes.
    ASSERT_TRUE(ui::drive::typeText(*window, "团建"));
    ASSERT_TRUE(composer->textView()->isFirstResponder());
    ASSERT_TRUE(window->keyboard()->isShown());

    ASSERT_TRUE(ui::drive::tap(*composer->addSlot()));
    clock->runFor(0.5);
    ASSERT_TRUE(ui::drive::tapButton(*window, "从相册选择"));
    std::shared_ptr<JTImagePickerPhotosVC> grid;
    // The grid is looked up afresh on each pass, because the picker may not be presented yet or
    // may show another page, and either leaves it null. The wait also holds out for the collection
    // view, which the steps below use.
    ASSERT_TRUE(wait([&] {
        clock->runUntilIdle();
        clock->runFor(0.1);
        auto picker = std::dynamic_pointer_cast<JTImagePickerController>(
            composer->presentedViewController());
        grid = picker
            ? std::dynamic_pointer_cast<JTImagePickerPhotosVC>(picker->topViewController())
            : nullptr;
        return grid && grid->collectionView();
    }));
    clock->runFor(0.5);
    window->layoutIfNeeded();

    // The composer stopped editing as the picker covered it.
    EXPECT_FALSE(composer->textView()->isFirstResponder());
    EXPECT_FALSE(window->keyboard()->isShown());
    // Being hidden is not enough: the keyboard must also have left the view tree, so that it
    // cannot lie over the bar.
    EXPECT_EQ(window->keyboard()->superview(), nullptr);
    const auto& bar = grid->toolbar();
    ASSERT_TRUE(ui::drive::tap(*bar.originalBtn())) << "原图 is under the finger, not the keyboard";
    EXPECT_TRUE(bar.originalBtn()->isSelected());

    // The one asset is team.png from SetUp, which makes item 0 of section 0 the cell to tick.
    ASSERT_EQ(grid->assetArray().size(), 1u);
    auto cell = std::dynamic_pointer_cast<JTPhotoCollectionViewCell>(
        grid->collectionView()->cellForItemAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::drive::tap(*cell->selectedBtn()));
    clock->runFor(0.2);
    ASSERT_TRUE(bar.sendBtn()->isEnabled());
    ASSERT_TRUE(ui::drive::tap(*bar.sendBtn()));
    // Both conditions are awaited together, so the test does not depend on whether the picker
    // closes or the picture arrives first.
    ASSERT_TRUE(wait([&] {
        clock->runFor(0.1);
        return !composer->presentedViewController() && composer->pictureCount() == 1;
    }));
    EXPECT_EQ(composer->textView()->text(), "团建");
    EXPECT_TRUE(composer->finishButton()->isEnabled());
    // Uncovered, the composer edits again.
    EXPECT_TRUE(composer->textView()->isFirstResponder());
    EXPECT_TRUE(window->keyboard()->isShown());
}

}  // namespace
}  // namespace shelltest
