/*
 * Tests the photo picker from opening to sending against a real photo folder in a temporary home.
 * Each test presents the picker, lets the clock run until the largest album's grid is on top,
 * ticks photos there or in the preview, and checks the selection and the images handed back. Grid
 * and preview work on one selection, so limits and ticks are checked from both sides. Picture
 * widths identify the photos, and file times fix their order. The refusal tests cover a library
 * that may not be read.
 */
#include "app/common/JTImagePickerController.h"

#include "app/common/Alert.h"
#include "app/common/JTImagePickerPhotosVC.h"
#include "app/common/JTImagePickerSelection.h"
#include "app/common/JTPhotoPreviewVC.h"
#include "app/common/internal/ImagePickerToolbar.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/GraphicsContext.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class JTImagePickerControllerTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        device::PhotoLibrary::resetShared();
        device::PhotoLibrary::shared()->setAuthorizationStatus(
            device::AuthorizationStatus::Authorized);
        // Album "Small" of 2 older photos (110, 111 points wide) and album "Trip" of 12 (10 + i
        // wide), so the pictures handed back tell which photo they are. The camera roll holds
        // all 14, oldest first, and is the largest album.
        fs::path root = device::PhotoLibrary::defaultRoot();
        // Small is an hour older than Trip, so its photos take rows 0 and 1 of the camera roll and
        // Trip's take rows 2 to 13. A Trip photo at row n is therefore 10 + (n - 2) wide.
        writePhotos(root / "Small", 2, 100, std::chrono::hours(2));
        writePhotos(root / "Trip", 12, 0, std::chrono::hours(1));
        root_ = std::make_shared<ui::ViewController>();
        window->setRootViewController(root_);
    }
    // Closes what a test may have left on screen and drops the root controller before the base
    // teardown, then resets the shared library so the next test starts with its own.
    void TearDown() override
    {
        Alert::dismissLoadingView();
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        root_.reset();
        UiTest::TearDown();
        device::PhotoLibrary::resetShared();
    }
    // Writes `count` pictures, each one point wider than the last, starting from 10 + widthBase.
    // `age` places the whole folder in time relative to the others.
    static void writePhotos(
        const fs::path& folder, int count, int widthBase, std::chrono::hours age)
    {
        fs::create_directories(folder);
        auto start = fs::file_time_type::clock::now() - age;
        for (int i = 0; i < count; ++i) {
            ui::ImageContext ctx({ double(10 + widthBase + i), 20 }, 1);
            ctx.context().fillRect(
                { 0, 0, double(10 + widthBase + i), 20 }, ui::Color::rgb(20 * i, 90, 200));
            char name[32];
            std::snprintf(name, sizeof name, "img%02d.png", i);
            ASSERT_TRUE(ctx.makeImage()->writePNG(folder / name));
            // Files written in quick succession could share a timestamp, so each gets its own, one
            // second after the one before. The order in the camera roll depends on this.
            fs::last_write_time(folder / name, start + std::chrono::seconds(i));
        }
    }
    // Opens the picker with `limit` and waits for the grid of the largest album.
    std::shared_ptr<JTImagePickerPhotosVC> openGrid(std::int64_t limit)
    {
        // Counts the calls as well as keeping the images, so a test can tell a send that never
        // happened from one that happened twice.
        picker_ = JTImagePickerController::create(limit, [this](auto images) {
            ++sends_;
            sent_ = std::move(images);
        });
        root_->presentViewController(picker_, false);
        // The albums arrive through queued work, so the queue is drained before the clock runs on
        // for the transition to the grid.
        clock->runUntilIdle();
        clock->runFor(1);
        window->layoutIfNeeded();
        // The cells on screen have asked for their thumbnails; let them come.
        clock->runUntilIdle();
        window->layoutIfNeeded();
        // Null if something other than the grid is on top; callers assert on the result.
        auto grid = std::dynamic_pointer_cast<JTImagePickerPhotosVC>(picker_->topViewController());
        return grid;
    }
    // Returns whether the tap landed, not whether the tick was accepted: a tap refused by the
    // limit still returns true. Callers read the selection to learn the outcome.
    bool tickInGrid(JTImagePickerPhotosVC& grid, long row)
    {
        // The collection view only has cells for rows on screen, so the row is scrolled into view
        // and laid out before its cell is asked for.
        grid.collectionView()->scrollToItem({ 0, row }, ui::CollectionViewScrollPosition::Top);
        window->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<JTPhotoCollectionViewCell>(
            grid.collectionView()->cellForItemAtIndexPath({ 0, row }));
        if (!cell)
            return false;
        bool tapped = ui::drive::tap(*cell->selectedBtn());
        clock->runFor(0.2);
        return tapped;
    }
    // An empty string means that no alert is up.
    std::string alertMessage()
    {
        auto alert = ui::AlertView::current();
        return alert ? alert->message() : std::string();
    }
    void closeAlert()
    {
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        clock->runFor(1);
    }

    testsupport::TempHome home_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<JTImagePickerController> picker_;
    std::vector<std::shared_ptr<ui::Image>> sent_;
    int sends_ = 0;
};

TEST_F(JTImagePickerControllerTest, OpensTheLargestAlbumAndHandsBackPicksInTickOrder)
{
    auto grid = openGrid(9);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->title(), "相机胶卷 (14)");
    EXPECT_EQ(grid->assetArray().size(), 14u);
    EXPECT_FALSE(grid->toolbar().sendBtn()->isEnabled());

    // The rows are deliberately not in ascending order, so that tick order can be told from row
    // order.
    for (long row : { 5, 2, 9 })
        ASSERT_TRUE(tickInGrid(*grid, row));
    EXPECT_EQ(grid->selection()->rows(), (std::vector<long> { 5, 2, 9 }));
    EXPECT_TRUE(grid->toolbar().sendBtn()->isEnabled());
    EXPECT_EQ(grid->toolbar().selectedCountLabel()->text(), "3");
    EXPECT_FALSE(grid->toolbar().selectedCountLabel()->isHidden());

    saveArtifact(*window, "image-picker-grid", "common");
    // "原图" changes nothing in what is handed back.
    ASSERT_TRUE(ui::drive::tap(*grid->toolbar().originalBtn()));
    ASSERT_TRUE(ui::drive::tap(*grid->toolbar().sendBtn()));
    clock->runFor(1);
    ASSERT_EQ(sends_, 1);
    ASSERT_EQ(sent_.size(), 3u);
    // Rows 5, 2 and 9 are Trip photos 3, 0 and 7, because two Small photos come first. Their
    // widths are 13, 10 and 17.
    EXPECT_EQ(sent_[0]->size().width, 13);
    EXPECT_EQ(sent_[1]->size().width, 10);
    EXPECT_EQ(sent_[2]->size().width, 17);
    EXPECT_FALSE(root_->presentedViewController());
}

TEST_F(JTImagePickerControllerTest, GridAndBarSitBetweenTheNavigationBarAndTheScreenBottom)
{
    for (ui::Size screen :
        { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(std::to_string(int(screen.width)) + "x" + std::to_string(int(screen.height)));
        ui::Screen::setSize(screen);
        // The window is built anew after the screen size changes, and the same root controller
        // moves into it, so the picker is laid out for the new size.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        window->setRootViewController(root_);
        auto grid = openGrid(9);
        ASSERT_TRUE(grid);
        const auto& bar = *grid->toolbar().view();
        ui::Rect barInWindow = bar.convertRectTo(bar.bounds(), nullptr);
        double navBottom = picker_->navigationBar()->frame().maxY();
        // The bottom bar ends where the screen ends (the 736 screen's bars are 62 high).
        EXPECT_NEAR(barInWindow.maxY(), screen.height, screen.height == 736 ? 2.0 : 0.0);
        // The first row starts below the navigation bar, not under it.
        grid->collectionView()->scrollToItem({ 0, 0 }, ui::CollectionViewScrollPosition::Top);
        window->layoutIfNeeded();
        auto first = grid->collectionView()->cellForItemAtIndexPath({ 0, 0 });
        ASSERT_TRUE(first);
        EXPECT_GE(first->convertRectTo(first->bounds(), nullptr).y(), navBottom);
        // "原图" is shown whole beside its box.
        const ui::Label& original = grid->toolbar().originalBtn()->titleLabel();
        // The label must be at least as wide as its text asks for; a narrower one would cut the
        // text short.
        EXPECT_GE(original.frame().width(), original.sizeThatFits({ 0, 0 }).width);
        EXPECT_GT(original.frame().x(), grid->toolbar().originalBtn()->imageView().frame().maxX());
        saveArtifact(*window,
            "image-picker-grid-" + std::to_string(int(screen.width)) + "x"
                + std::to_string(int(screen.height)),
            "common");
        root_->dismissViewController(false);
        clock->runFor(1);
    }
}

TEST_F(JTImagePickerControllerTest, TheLimitHoldsInTheGridAndInThePreview)
{
    struct Case {
        std::int64_t limit;
        std::size_t gridTicks;  // ticks accepted of the first three tried in the grid
    };
    // With a limit of 1, row 0 is accepted and rows 1 and 2 are refused. With a limit of 0 all
    // three are refused, so 0 means no picks, not unlimited picks.
    for (Case c : { Case { 1, 1 }, Case { 0, 0 } }) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        auto grid = openGrid(c.limit);
        ASSERT_TRUE(grid);
        for (long row : { 0, 1, 2 }) {
            ASSERT_TRUE(tickInGrid(*grid, row));
            // An accepted tick raises no alert, so the message is checked only when there is one.
            // The count after the loop proves how many were let through.
            if (!alertMessage().empty()) {
                EXPECT_EQ(alertMessage(), imagePickerLimitMessage(c.limit));
                EXPECT_EQ(ui::AlertView::current()->buttonTitleAtIndex(0), "我知道了");
                closeAlert();
            }
        }
        EXPECT_EQ(grid->selection()->count(), c.gridTicks);

        // The preview of an unticked photo refuses the tick the same way.
        window->layoutIfNeeded();
        // Tapping the cell itself, not its tick button, opens the preview. Row 5 is unticked in
        // both cases, and the limit has already been reached.
        auto cell = grid->collectionView()->cellForItemAtIndexPath({ 0, 5 });
        ASSERT_TRUE(cell);
        ASSERT_TRUE(ui::drive::tap(*cell));
        clock->runFor(1);
        auto preview = std::dynamic_pointer_cast<JTPhotoPreviewVC>(picker_->topViewController());
        ASSERT_TRUE(preview);
        window->layoutIfNeeded();
        EXPECT_EQ(preview->currentRow(), 5);
        ASSERT_TRUE(ui::drive::tap(*preview->selectedBtn()));
        clock->runFor(0.2);
        EXPECT_EQ(alertMessage(), imagePickerLimitMessage(c.limit));
        EXPECT_FALSE(preview->selectedBtn()->isSelected());
        // The refused tick must leave the shared selection as the grid had it.
        EXPECT_EQ(grid->selection()->count(), c.gridTicks);
        closeAlert();
        picker_->dismissViewController(false);
        clock->runFor(1);
    }
}

TEST_F(JTImagePickerControllerTest, PreviewTicksShowInTheGridOnReturn)
{
    auto grid = openGrid(9);
    ASSERT_TRUE(grid);
    window->layoutIfNeeded();
    auto cell = grid->collectionView()->cellForItemAtIndexPath({ 0, 7 });
    ASSERT_TRUE(cell && ui::drive::tap(*cell));
    clock->runFor(1);
    auto preview = std::dynamic_pointer_cast<JTPhotoPreviewVC>(picker_->topViewController());
    ASSERT_TRUE(preview);
    window->layoutIfNeeded();
    saveArtifact(*window, "image-picker-preview", "common");
    // Ticks in the preview only; the grid must pick this up from the selection when it comes back.
    ASSERT_TRUE(ui::drive::tap(*preview->selectedBtn()));
    clock->runFor(0.2);
    EXPECT_TRUE(preview->selectedBtn()->isSelected());
    EXPECT_TRUE(preview->toolbar().sendBtn()->isEnabled());

    picker_->popViewController(false);
    clock->runFor(1);
    window->layoutIfNeeded();
    EXPECT_EQ(grid->selection()->rows(), (std::vector<long> { 7 }));
    // The cell is looked up again after the return, since the grid may have rebuilt or reused it.
    auto back = std::dynamic_pointer_cast<JTPhotoCollectionViewCell>(
        grid->collectionView()->cellForItemAtIndexPath({ 0, 7 }));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->selectedBtn()->isSelected());
    EXPECT_EQ(grid->toolbar().selectedCountLabel()->text(), "1");
    // The preview's tick left the bar with it.
    EXPECT_FALSE(preview->selectedBtn()->superview());
}

TEST_F(JTImagePickerControllerTest, AnUndecidedLibraryIsAskedBeforeItsAlbumsAreListed)
{
    // The library's answer is left at its default, which grants access. The status therefore moves
    // to authorized once the picker asks, and no alert appears.
    device::PhotoLibrary::shared()->setAuthorizationStatus(
        device::AuthorizationStatus::NotDetermined);
    auto grid = openGrid(9);
    ASSERT_TRUE(grid);
    EXPECT_EQ(device::PhotoLibrary::shared()->authorizationStatus(),
        device::AuthorizationStatus::Authorized);
    EXPECT_EQ(grid->assetArray().size(), 14u);
    EXPECT_FALSE(ui::AlertView::current());
    // The album list is the bottom controller of the stack, with the grid pushed above it. Its
    // three groups are the camera roll, Small and Trip, with the camera roll first.
    auto list = std::dynamic_pointer_cast<JTImagePickerGroupVC>(picker_->viewControllers().front());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->groupArray().size(), 3u);
    EXPECT_EQ(list->groupArray()[0].title, "相机胶卷");
}

struct PickerRefusalCase {
    const char* name;
    device::AuthorizationStatus status;
    // The library's answer if the picker asks for access. Denied and Restricted carry true, so
    // their refusal must come from the status alone.
    bool grantWhenAsked;
};

// GoogleTest finds this by argument lookup and prints the case's name in failure messages instead
// of its raw bytes.
void PrintTo(const PickerRefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// Inherits the fixture to reuse its library and root controller, and adds only the parameter.
class JTImagePickerRefusalTest : public JTImagePickerControllerTest,
                                 public testing::WithParamInterface<PickerRefusalCase> { };

TEST_P(JTImagePickerRefusalTest, TheRefusalAlertShowsOverThePickerAndClosesIt)
{
    const PickerRefusalCase& c = GetParam();
    auto library = device::PhotoLibrary::shared();
    library->setAuthorizationStatus(c.status);
    library->setAuthorizationAnswer(c.grantWhenAsked);
    // Presents the picker directly rather than through openGrid, since no grid is expected here.
    picker_ = JTImagePickerController::create(9, [this](auto) { ++sends_; });
    root_->presentViewController(picker_, false);
    clock->runUntilIdle();
    window->layoutIfNeeded();

    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "请到\"设置->隐私->照片\"功能中，找到应用程序\"Orbalt\"开启权限");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    // On top of the picker, where the user sees it at once.
    const auto& layers = window->subviews();
    // The picker's view must be in the window at the same time as the alert. Later subviews are
    // drawn on top, so the alert has to be the last.
    ASSERT_NE(std::find(layers.begin(), layers.end(), picker_->view()), layers.end());
    EXPECT_EQ(layers.back(), alert);
    saveArtifact(*window, std::string("image-picker-refused-") + c.name, "common");

    alert->dismissWithClickedButtonIndex(0);
    clock->runFor(1);
    EXPECT_FALSE(root_->presentedViewController());
    // Closing after a refusal must not run the send callback, not even with an empty list.
    EXPECT_EQ(sends_, 0);
}

INSTANTIATE_TEST_SUITE_P(, JTImagePickerRefusalTest,
    testing::Values(PickerRefusalCase { "Denied", device::AuthorizationStatus::Denied, true },
        PickerRefusalCase { "Restricted", device::AuthorizationStatus::Restricted, true },
        PickerRefusalCase {
            "RefusedWhenAsked", device::AuthorizationStatus::NotDetermined, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTImagePickerControllerTest, TheGridReadsOnlyThePicturesItShows)
{
    // 120 photos make 30 rows of four; a screen shows fewer than ten of them.
    writePhotos(device::PhotoLibrary::defaultRoot() / "Big", 120, 0, std::chrono::hours(3));
    auto grid = openGrid(9);
    ASSERT_TRUE(grid);
    // 120 new photos and the 14 from setup. Big is the oldest folder, so its photos come first and
    // row 133 is the last Trip photo.
    ASSERT_EQ(grid->assetArray().size(), 134u);
    EXPECT_GT(grid->thumbnailsRead(), 0u);
    // Ten rows of four would be 40 thumbnails, so 60 leaves some slack yet stays far below the 134
    // that reading everything would take.
    EXPECT_LT(grid->thumbnailsRead(), 60u);
    // The grid opens at the album's end, whose cell shows its thumbnail.
    auto last = std::dynamic_pointer_cast<JTPhotoCollectionViewCell>(
        grid->collectionView()->cellForItemAtIndexPath({ 0, 133 }));
    ASSERT_TRUE(last);
    ASSERT_TRUE(last->imageView()->image());
    // Thumbnails are square even though the source is not: the last Trip photo is 21 by 20.
    EXPECT_EQ(last->imageView()->image()->pixelWidth(), last->imageView()->image()->pixelHeight());
    // No cell exists for the first row, which is far above the part of the grid on screen.
    EXPECT_FALSE(grid->collectionView()->cellForItemAtIndexPath({ 0, 0 }));
}

}  // namespace
