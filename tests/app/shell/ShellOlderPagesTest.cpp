/*
 * Pushes the about page and the question list onto the fixture's navigation stack, drives them by
 * taps and presses on the test clock, and reads the outcome from the top screen, the toast, the
 * logged events and the camera roll. The photo library is one shared object, so it is reset on
 * both sides of each test. The save test runs one body over a table of access rights and write
 * failures.
 */
#include "app/shell/AboutViewController.h"
#include "app/shell/FAQTableViewController.h"

#include "app/common/JTWebViewController.h"
#include "tests/app/shell/ShellPagesTestSupport.h"

#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/AppInfo.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>

namespace shellpagestest {
namespace {

class ShellOlderPagesTest : public ShellPagesTest {
protected:
    void SetUp() override
    {
        ShellPagesTest::SetUp();
        device::PhotoLibrary::resetShared();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, while the base fixture is still up.
        device::PhotoLibrary::resetShared();
        ShellPagesTest::TearDown();
    }

    // Taps the row `row` of `table` and lets a push settle.
    void tapRow(ui::TableView& table, long row)
    {
        auto cell = table.cellForRowAtIndexPath({ 0, row });
        // A failed ASSERT leaves just this helper; the calling test carries on to its own checks.
        ASSERT_TRUE(cell) << row;
        ASSERT_TRUE(ui::drive::tap(*cell));
        clock->runFor(0.5);
    }

    // Holds a finger on the middle of `view` for `seconds` of clock time.
    void press(ui::View& view, double seconds)
    {
        ui::Rect f = view.frame();
        // A frame is in its superview's coordinates, so the conversion starts there and ends in
        // the window's, where the press lands. The view must already have a superview.
        ui::Point centre = view.superview()->convertPointTo({ f.midX(), f.midY() }, nullptr);
        ui::drive::longPress(*window, centre, seconds);
    }

    // A library without a camera roll counts as 0, the same as an empty one.
    [[nodiscard]] static std::size_t cameraRollCount()
    {
        auto assets = device::PhotoLibrary::shared()->assets(device::kCameraRollIdentifier);
        return assets ? assets->size() : 0;
    }
};

TEST_F(ShellOlderPagesTest, AboutShowsTheVersionAndItsRowDoesNothing)
{
    auto page = std::make_shared<AboutViewController>();
    push(page);
    EXPECT_EQ(page->title(), "关于Orbalt");
    EXPECT_EQ(
        page->label_version()->text(), "当前版本 (" + foundation::AppInfo::shortVersion() + ")");
    EXPECT_FALSE(page->orbaltImageView()->image()->isPlaceholder());
    EXPECT_FALSE(page->codeImageView()->image()->isPlaceholder());

    auto table = page->tableView();
    ASSERT_EQ(table->visibleCells().size(), 1u);
    auto cell = table->cellForRowAtIndexPath({ 0, 0 });
    EXPECT_EQ(cell->textLabel().text(), "检查更新");
    EXPECT_EQ(cell->accessoryType, ui::TableViewCellAccessory::DisclosureIndicator);

    // The tap must leave no trace: the same page on top, the row no longer selected, no alert and
    // no toast.
    tapRow(*table, 0);
    EXPECT_EQ(top(), page);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_EQ(ui::AlertView::current(), nullptr);
    EXPECT_EQ(toast(), "");
    EXPECT_THAT(paths(), testing::IsEmpty());
}

// One row of the save table: `access` and `changeFails` set up the library, `toast` and `saved`
// are what must come of it.
struct SaveCase {
    const char* name;
    device::AuthorizationStatus access;
    bool changeFails;
    const char* toast;
    std::size_t saved;
};

class AboutViewControllerSaveTest : public ShellOlderPagesTest,
                                    public testing::WithParamInterface<SaveCase> { };

TEST_P(AboutViewControllerSaveTest, LongPressSavesTheCodeAndSaysHowItWent)
{
    const SaveCase& c = GetParam();
    auto library = device::PhotoLibrary::shared();
    library->setAuthorizationStatus(c.access);
    if (c.changeFails)
        library->setChangeFailure(device::deviceError(device::DeviceError::Failed, "disk full"));
    auto page = std::make_shared<AboutViewController>();
    push(page);

    // A press shorter than a long press saves nothing; the long one saves once.
    press(*page->codeImageView(), 0.2);
    clock->runFor(0.5);
    // If the 0.2 s press had saved too, the authorized case would end with 2 pictures instead of
    // 1.
    press(*page->codeImageView(), 0.8);
    ASSERT_TRUE(wait([] { return toast() != ""; }));
    EXPECT_EQ(toast(), c.toast);
    library->setChangeFailure(std::nullopt);
    EXPECT_EQ(cameraRollCount(), c.saved);
}

// The last argument names each case by its `name`, as in the suffix /Denied, so names must be
// unique and made of letters and digits. ChangeFails has access granted, so its failure comes from
// the write and not from the permission.
INSTANTIATE_TEST_SUITE_P(, AboutViewControllerSaveTest,
    testing::Values(SaveCase { "Authorized", device::AuthorizationStatus::Authorized, false,
                        "保存图片成功", 1 },
        SaveCase { "Denied", device::AuthorizationStatus::Denied, false, "保存图片失败", 0 },
        SaveCase {
            "Restricted", device::AuthorizationStatus::Restricted, false, "保存图片失败", 0 },
        SaveCase {
            "ChangeFails", device::AuthorizationStatus::Authorized, true, "保存图片失败", 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellOlderPagesTest, QuestionsListOpensTheHelpPageFromItsFirstRowOnly)
{
    auto page = std::make_shared<FAQTableViewController>();
    push(page);
    EXPECT_EQ(page->title(), "常见问题");
    auto table = page->tableView();
    std::vector<std::string> titles;
    for (long row = 0; row < 2; ++row) {
        auto cell = table->cellForRowAtIndexPath({ 0, row });
        ASSERT_TRUE(cell);
        titles.push_back(cell->textLabel().text());
        EXPECT_EQ(cell->accessoryType, ui::TableViewCellAccessory::DisclosureIndicator);
        EXPECT_EQ(cell->reuseIdentifier(), FAQTableViewController::kCellIdentifier);
    }
    EXPECT_THAT(titles, testing::ElementsAre("随心议相关问题", "送费相关问题"));

    // Row 1 goes first because events add up during the test: after row 0 the list holds APP_Help
    // and this check could no longer pass.
    tapRow(*table, 1);
    EXPECT_EQ(top(), page);
    EXPECT_THAT(eventNames(), testing::Not(testing::Contains("APP_Help")));

    // The address is read from the server set at the tap.
    auto set = JTPlatformAPI::getPlatformUrl();
    ASSERT_TRUE(set);
    // The set is shared with the page, so its address is put back right after the tap, before the
    // ASSERT below that could end the test early.
    const std::string kept = set->platformFAQUrl;
    set->platformFAQUrl = "https://help.orbalt.test/faq/index.html";
    tapRow(*table, 0);
    set->platformFAQUrl = kept;
    auto web = std::dynamic_pointer_cast<JTWebViewController>(top());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->request().url, "https://help.orbalt.test/faq/index.html");
    EXPECT_TRUE(web->isAlwaysRefesh());
    EXPECT_THAT(eventNames(), testing::Contains("APP_Help"));
}

}  // namespace
}  // namespace shellpagestest
