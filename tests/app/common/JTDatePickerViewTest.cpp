/*
 * Exercises the one date picker that the process shares: where it slides in, how it fits the
 * screen, what language its wheels use and what its two buttons report. The fixture resets the
 * shared picker around each test and records the delegate calls as text, in order. Slides run on
 * the test clock, so a test must advance it by the slide time before it checks a final frame or
 * whether the picker has gone. Saving reports the date and leaves the picker up, while cancelling
 * reports and then hides it.
 */
#include "app/common/JTDatePickerView.h"

#include "platform/foundation/Locale.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps both kinds of event in one list, so a single comparison checks their order, their number
// and the date in whole seconds.
class DateRecorder : public JTDatePickerViewDelegate {
public:
    void datePickerViewDidChageDate(JTDatePickerView&, foundation::Date date) override
    {
        events.push_back("date " + std::to_string(static_cast<long long>(date.secondsSince1970)));
    }
    void datePickerViewDidCancel(JTDatePickerView&) override { events.push_back("cancel"); }
    std::vector<std::string> events;
};

class JTDatePickerViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The picker outlives a test, so it is reset here and again in TearDown; otherwise a date,
        // a delegate or a half-finished slide could carry over into the next test.
        JTDatePickerView::resetSharedForTesting();
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        delegate = std::make_shared<DateRecorder>();
    }
    void TearDown() override
    {
        JTDatePickerView::resetSharedForTesting();
        UiTest::TearDown();
    }
    [[nodiscard]] static std::shared_ptr<JTDatePickerView> picker()
    {
        return JTDatePickerView::sharedJTDatePickerView();
    }
    [[nodiscard]] static bool isUp() { return picker()->superview() != nullptr; }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<DateRecorder> delegate;
};

TEST_F(JTDatePickerViewTest, SlidesUpOnTheTopMostScreenAtTheGivenDate)
{
    // Presents a second controller so that the topmost one differs from the window's root; the
    // picker must attach to the presented view, or it would be covered.
    auto presented = std::make_shared<ui::ViewController>();
    root->presentViewController(presented, false);
    clock->runFor(1);
    JTDatePickerView::showWithInitialDate(foundation::Date { 1500000000 }, delegate);
    EXPECT_EQ(picker()->superview(), presented->view());
    EXPECT_EQ(picker()->frame(), ui::Screen::bounds());
    EXPECT_EQ(picker()->datePicker()->date().secondsSince1970, 1500000000);
    clock->runFor(JTDatePickerView::kSlideSeconds);
    // The panel is 250 high and ends at the bottom of the 667-point screen, so its top comes to
    // rest at 417. This holds only after the slide time has passed.
    EXPECT_EQ(picker()->contentView()->frame(), (ui::Rect { 0, 667 - 250, 375, 250 }));
    saveArtifact(*window, "date-picker", "common");
}

// The wheels are read in the screens' language whatever locale the process was started under:
// a desktop session in English or C gave "Sep", "Oct", "Nov" and "Dec" among Chinese texts.
TEST_F(JTDatePickerViewTest, TheWheelsSpeakChineseUnderAnyProcessLocale)
{
    // The time zone is process-wide, so the old one is kept and put back at the end of the test.
    const std::string zone = foundation::TimeZone::current();
    ASSERT_TRUE(foundation::TimeZone::setCurrent("Asia/Shanghai"));
    // 2025-09-17 10:30 in Shanghai.
    const foundation::Date moment { 1758076200 };
    for (const char* locale : { "en_US", "C", "en_US_POSIX", "zh_CN" }) {
        SCOPED_TRACE(locale);
        foundation::Locale::setCurrent(locale);
        // The reset comes after the locale is set, so a new picker is built under that locale.
        // Without it the picker of the round before would be reused and the later locales would
        // test nothing.
        JTDatePickerView::resetSharedForTesting();
        JTDatePickerView::showWithInitialDate(moment, delegate);
        clock->runFor(JTDatePickerView::kSlideSeconds);
        window->layoutIfNeeded();
        auto& wheels = picker()->datePicker()->pickerView();
        std::vector<std::string> band;
        for (long c = 0; c < wheels.numberOfComponents(); ++c) {
            auto row = wheels.viewForRow(wheels.selectedRowInComponent(c), c);
            // A wheel without a view for its row yields a question mark, so the comparison fails
            // with a readable list instead of crashing on a null view.
            band.push_back(row ? ui::drive::textOf(*row) : "?");
        }
        EXPECT_EQ(band, (std::vector<std::string> { "2025年", "9月", "17日", "10", "30" }));
        const long months = picker()->datePicker()->componentOf(ui::DatePicker::Field::Month);
        ASSERT_GE(months, 0);
        std::vector<std::string> autumn;
        // Rows count from zero, so 8 to 11 are September to December. These cover both one-digit
        // and two-digit months.
        for (long row = 8; row < 12; ++row) {
            auto view = wheels.viewForRow(row, months);
            autumn.push_back(view ? ui::drive::textOf(*view) : "?");
        }
        EXPECT_EQ(autumn, (std::vector<std::string> { "9月", "10月", "11月", "12月" }));
    }
    foundation::Locale::setCurrent("");
    ASSERT_TRUE(foundation::TimeZone::setCurrent(zone));
}

// The process keeps one picker: shown again on a screen of another size (a run that draws each
// size in turn), it spans that screen, its buttons halving the width.
TEST_F(JTDatePickerViewTest, TheOnePickerFollowsTheScreenItIsShownOn)
{
    // The picker is not reset between sizes, so the same object has to take on each new width. The
    // sizes go up and then down, which shows that it can also shrink.
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        window->setFrame(ui::Screen::bounds());
        JTDatePickerView::showWithInitialDate(foundation::Date { 1500000000 }, delegate);
        clock->runFor(JTDatePickerView::kSlideSeconds + 0.1);
        window->layoutIfNeeded();
        EXPECT_EQ(picker()->frame(), ui::Screen::bounds());
        const auto& panel = picker()->contentView();
        EXPECT_EQ(panel->frame(), (ui::Rect { 0, size.height - 250, size.width, 250 }));
        auto save = ui::drive::findShownByText(*panel, "保存");
        ASSERT_TRUE(save);
        // Save fills the right half of the panel: on the 414-point screen it starts at 207 and is
        // 207 wide.
        EXPECT_EQ(save->frame(), (ui::Rect { size.width / 2, 0, size.width / 2, 55 }));
        EXPECT_EQ(picker()->datePicker()->frame().width(), size.width);
        picker()->hide();
        // Hiding takes the slide time too, and the picker leaves its parent only at the end; the
        // extra tenth of a second puts the check past that point.
        clock->runFor(JTDatePickerView::kSlideSeconds + 0.1);
        ASSERT_FALSE(isUp());
    }
}

TEST_F(JTDatePickerViewTest, SaveHandsTheDateOnAndLeavesThePickerUp)
{
    JTDatePickerView::showWithInitialDate(foundation::Date { 1500000000 }, delegate);
    clock->runFor(1);
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    clock->runFor(1);
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "date 1500000000" }));
    EXPECT_TRUE(isUp());
}

TEST_F(JTDatePickerViewTest, CancelHidesAndTheNextShowStartsAtNowAgain)
{
    double start = clock->now();
    JTDatePickerView::showWithInitialDate(std::nullopt, delegate);
    // Without an initial date the picker takes the current time of the test clock, which has not
    // moved since it was read above.
    EXPECT_EQ(picker()->datePicker()->date().secondsSince1970, start);
    clock->runFor(1);
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "cancel" }));
    clock->runFor(JTDatePickerView::kSlideSeconds + 0.1);
    EXPECT_FALSE(isUp());
    EXPECT_FALSE(picker()->orgDate());

    clock->runFor(3600);
    JTDatePickerView::showWithInitialDate(std::nullopt, delegate);
    // The clock has moved by 1 second, by the slide time plus 0.1, and by 3600; the expected
    // 3601.4 thus rests on a slide of 0.3 seconds and must change with it.
    EXPECT_DOUBLE_EQ(picker()->datePicker()->date().secondsSince1970, start + 3601.4);
}

TEST_F(JTDatePickerViewTest, ShowingAgainWhileItSlidesAwayKeepsTheNewShowing)
{
    JTDatePickerView::showWithInitialDate(foundation::Date { 1500000000 }, delegate);
    clock->runFor(1);
    picker()->hide();
    // Stops in the middle of the slide out, so the end of that first hide is still due when the
    // picker is shown again. It must not then remove the new showing or clear its date.
    clock->runFor(0.1);
    auto second = std::make_shared<DateRecorder>();
    JTDatePickerView::showWithInitialDate(foundation::Date { 1600000000 }, second);
    clock->runFor(1);
    EXPECT_TRUE(isUp());
    EXPECT_EQ(picker()->orgDate()->secondsSince1970, 1600000000);
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    EXPECT_EQ(second->events, (std::vector<std::string> { "date 1600000000" }));
    // The second showing replaced the delegate as well, so the first one hears nothing of the
    // save.
    EXPECT_TRUE(delegate->events.empty());
}

}  // namespace
