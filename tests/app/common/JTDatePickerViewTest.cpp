#include "app/common/JTDatePickerView.h"

#include "platform/ui/Drive.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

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
    auto presented = std::make_shared<ui::ViewController>();
    root->presentViewController(presented, false);
    clock->runFor(1);
    JTDatePickerView::showWithInitialDate(foundation::Date { 1500000000 }, delegate);
    EXPECT_EQ(picker()->superview(), presented->view());
    EXPECT_EQ(picker()->frame(), ui::Screen::bounds());
    EXPECT_EQ(picker()->datePicker()->date().secondsSince1970, 1500000000);
    clock->runFor(JTDatePickerView::kSlideSeconds);
    EXPECT_EQ(picker()->contentView()->frame(), (ui::Rect { 0, 667 - 250, 375, 250 }));
    saveArtifact(*window, "date-picker", "common");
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
    EXPECT_EQ(picker()->datePicker()->date().secondsSince1970, start);
    clock->runFor(1);
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "cancel" }));
    clock->runFor(JTDatePickerView::kSlideSeconds + 0.1);
    EXPECT_FALSE(isUp());
    EXPECT_FALSE(picker()->orgDate());

    clock->runFor(3600);
    JTDatePickerView::showWithInitialDate(std::nullopt, delegate);
    EXPECT_DOUBLE_EQ(picker()->datePicker()->date().secondsSince1970, start + 3601.4);
}

TEST_F(JTDatePickerViewTest, ShowingAgainWhileItSlidesAwayKeepsTheNewShowing)
{
    JTDatePickerView::showWithInitialDate(foundation::Date { 1500000000 }, delegate);
    clock->runFor(1);
    picker()->hide();
    clock->runFor(0.1);
    auto second = std::make_shared<DateRecorder>();
    JTDatePickerView::showWithInitialDate(foundation::Date { 1600000000 }, second);
    clock->runFor(1);
    EXPECT_TRUE(isUp());
    EXPECT_EQ(picker()->orgDate()->secondsSince1970, 1600000000);
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    EXPECT_EQ(second->events, (std::vector<std::string> { "date 1600000000" }));
    EXPECT_TRUE(delegate->events.empty());
}

}  // namespace
