// A task's deadline from the launch, in a process started under an English locale: 张伟 logs in,
// taps the "事儿" tab, opens his task and taps its deadline row. The shared date picker slides
// up over the discussion with its wheels in Chinese, the month wheel included ("9月", never
// "Sep"), at every screen size; "取消" lets it go again.
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/tasks/JTTaskChatViewController.h"
#include "app/UI/tasks/JTTaskInformationView.h"
#include "app/common/JTDatePickerView.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {
namespace {

class TaskDeadlineRoadTest : public ShellServicesRoadTest,
                             public testing::WithParamInterface<ui::Size> {
protected:
    void beforeServices() override
    {
        // The real task list at its tab.
        setMainTabRootMaker(kTasksTab, nullptr);
    }
    // A fatal failure in the base set-up only returns from that function, hence the explicit
    // check. The screen size is set before the window's frame, which is read from it. The shared
    // picker is dropped so that a case does not reuse one from an earlier size or locale.
    void SetUp() override
    {
        ShellServicesRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        JTProfile::shareInstance()->setGuideVersion(foundation::AppInfo::shortVersion());
        ui::Screen::setSize(GetParam());
        window->setFrame(ui::Screen::bounds());
        JTDatePickerView::resetSharedForTesting();
        // A desktop session in English.
        foundation::Locale::setCurrent("en_US");
    }
    // The picker and the locale are shared by the whole process, so both are put back before the
    // base fixture is taken down.
    void TearDown() override
    {
        JTDatePickerView::resetSharedForTesting();
        foundation::Locale::setCurrent("");
        ShellServicesRoadTest::TearDown();
    }
    [[nodiscard]] std::string sizeName() const
    {
        // The casts drop the decimals that to_string would print for a floating-point value,
        // giving "375x667". It goes into the picture's file name, so the sizes do not overwrite
        // one another.
        return std::to_string(static_cast<int>(GetParam().width)) + "x"
            + std::to_string(static_cast<int>(GetParam().height));
    }
};

// The texts of the rows of `component` now inside its wheel, top to bottom.
std::vector<std::string> shownRows(ui::PickerView& wheels, long component)
{
    std::vector<std::string> out;
    // A row outside the wheel has no view and is skipped, so the result holds only the rows laid
    // out now, not the component's full range.
    for (long row = 0; row < wheels.numberOfRowsInComponent(component); ++row)
        if (auto view = wheels.viewForRow(row, component))
            out.push_back(ui::drive::textOf(*view));
    return out;
}

TEST_P(TaskDeadlineRoadTest, TheDeadlineWheelsSpeakChinese)
{
    launchAndLogIn(app);
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    tapTab(*tabs, kTasksTab);
    std::shared_ptr<JTMainTaskViewController> list;
    // The condition is tried again until the task list is on top, its loads are done and it has an
    // ongoing task. Without the last part the row at { 0, 0 } might not exist yet.
    ASSERT_TRUE(settle([&] {
        list = std::dynamic_pointer_cast<JTMainTaskViewController>(top());
        return list && list->pendingLoads() == 0
            && list->model().rowCount(JTTaskInfo::kListOngoing) > 0;
    }));
    auto table = list->tableView(JTTaskInfo::kListOngoing);
    ASSERT_TRUE(table);
    window->layoutIfNeeded();
    auto row = table->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui::drive::tap(*row));
    std::shared_ptr<JTTaskChatViewController> task;
    // Waits for the header too, since the deadline button is reached through it.
    ASSERT_TRUE(settle([&] {
        task = std::dynamic_pointer_cast<JTTaskChatViewController>(top());
        return task && task->header();
    }));
    window->layoutIfNeeded();

    ASSERT_TRUE(ui::drive::tap(*task->header()->dateBtn()));
    // Runs slightly past the slide, so the picker is at rest when its rows are read.
    clock->runFor(JTDatePickerView::kSlideSeconds + 0.1);
    window->layoutIfNeeded();
    auto picker = JTDatePickerView::sharedJTDatePickerView();
    ASSERT_TRUE(picker->superview()) << "the deadline row brings the picker up";
    auto& wheels = picker->datePicker()->pickerView();
    // The wheels' order depends on the date format, so the positions are asked for and then
    // checked to be 0, 1 and 2.
    const long years = picker->datePicker()->componentOf(ui::DatePicker::Field::Year);
    const long months = picker->datePicker()->componentOf(ui::DatePicker::Field::Month);
    const long days = picker->datePicker()->componentOf(ui::DatePicker::Field::Day);
    ASSERT_EQ(years, 0) << "year, month, day, as Chinese dates are written";
    ASSERT_EQ(months, 1);
    ASSERT_EQ(days, 2);
    for (long c : { years, months, days }) {
        const char* unit = c == years ? "年" : c == months ? "月" : "日";
        const auto texts = shownRows(wheels, c);
        ASSERT_FALSE(texts.empty());
        // Each unit character takes three bytes in UTF-8, so a size above 3 demands something in
        // front of it: "9月" has four bytes and passes, a bare "月" or "Sep" does not.
        for (const std::string& text : texts)
            EXPECT_TRUE(text.size() > 3 && text.ends_with(unit)) << text;
    }
    const auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "tasks";
    std::filesystem::create_directories(dir);
    // Only the writing of the picture is checked; its content is left for a person to look at.
    EXPECT_TRUE(ui::Renderer::renderPNG(*window, dir / ("deadline-picker-" + sizeName() + ".png")));
    // The wheel lays out only rows near the selected one, so each month is selected in turn,
    // without animation, and laid out before its view is read. Rows count from 0: row 0 reads "1月"
    // and row 11 "12月".
    for (long month = 0; month < 12; ++month) {
        wheels.selectRow(month, months, false);
        window->layoutIfNeeded();
        auto shown = wheels.viewForRow(month, months);
        ASSERT_TRUE(shown);
        EXPECT_EQ(ui::drive::textOf(*shown), std::to_string(month + 1) + "月");
    }

    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    clock->runFor(JTDatePickerView::kSlideSeconds + 0.1);
    EXPECT_FALSE(picker->superview());
    // The same discussion is on top as before, so the picker lay over it and cancelling did not
    // leave the task.
    EXPECT_EQ(top(), task);
}

INSTANTIATE_TEST_SUITE_P(Screens, TaskDeadlineRoadTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const testing::TestParamInfo<ui::Size>& info) {
        // Whole numbers keep the decimal point out of the test's name, where GoogleTest does not
        // allow it.
        return std::to_string(static_cast<int>(info.param.width)) + "x"
            + std::to_string(static_cast<int>(info.param.height));
    });

}  // namespace
}  // namespace shelltest
