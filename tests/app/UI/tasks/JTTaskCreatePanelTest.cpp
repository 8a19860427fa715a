// The create panel: typing enables "创建", blanks alone are refused with a toast over the
// panel, the title goes to the list as typed, and "取消" puts the keyboard away.
#include "app/UI/tasks/JTTaskCreatePanel.h"

#include "app/common/Alert.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Works the create panel as a user would, typing through the window and tapping buttons, and
// checks what reaches its delegate. SetUp puts a panel in the window, resets it and begins
// editing, in that order, so a test starts with an emptied field that has the keyboard focus. The
// delegate turns its callbacks into strings in one list, and the tests compare that list whole, so
// an extra call fails as surely as a missing one.
class JTTaskCreatePanelTest : public ui::testing::UiTest {
protected:
    struct Delegate : TaskCreatePanelDelegate {
        void taskCreatePanelDidCancel(JTTaskCreatePanel&) override { calls.push_back("cancel"); }
        void taskCreatePanel(JTTaskCreatePanel&, const std::string& name) override
        {
            calls.push_back("create " + name);
        }
        std::vector<std::string> calls;
    };

    void SetUp() override
    {
        ui::testing::UiTest::SetUp();
        panel = JTTaskCreatePanel::create({ 0, 0, 375, 131 });
        panel->setDelegate(delegate);
        window->addSubview(panel);
        panel->reset();
        panel->beginEdit();
    }
    void TearDown() override
    {
        // The refusal toast hangs on shared Alert state, not on the panel, so it is taken down
        // here to keep it out of the next test.
        Alert::dismissLoadingView();
        ui::testing::UiTest::TearDown();
    }
    // Compares identities, so it is true only while the panel's own text view has the focus, not
    // some other view.
    [[nodiscard]] bool editing() const { return window->firstResponder() == panel->tv().get(); }

    std::shared_ptr<JTTaskCreatePanel> panel;
    // Made with the fixture, so it exists before SetUp hands it to the panel; a test can drop it
    // early with reset() to play a list that has gone.
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(JTTaskCreatePanelTest, AResetPanelWaitsForText)
{
    EXPECT_TRUE(editing());
    EXPECT_FALSE(panel->btnOk()->isEnabled());
    EXPECT_EQ(panel->btnOk()->titleColorForState(ui::ControlState::Normal),
        ui::Color::rgb(153, 153, 153));
    EXPECT_FALSE(panel->placeholder()->isHidden());
    EXPECT_EQ(ui::drive::textOf(*panel->placeholder()), "添加一件事儿···");
    (void)ui::drive::tapButton(*panel, "创建");
    // The result of the tap is thrown away above; what counts is that no call came out of it.
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(JTTaskCreatePanelTest, TheTitleGoesOnAsTypedAndOnlyBlanksAreRefused)
{
    struct Case {
        const char* typed;
        const char* call;  // nullptr: refused with the toast
    };
    const Case cases[] = {
        { "发布会筹备", "create 发布会筹备" },
        { "  发布会 筹备 ", "create   发布会 筹备 " },
        { "   ", nullptr },
        { "\t", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The cases share one delegate. Without clearing it, the second accepted title would be
        // compared with a list of two calls and fail.
        delegate->calls.clear();
        panel->reset();
        panel->beginEdit();
        ASSERT_TRUE(window->typeText(c.typed));
        // Blanks count as text for the button.
        EXPECT_TRUE(panel->btnOk()->isEnabled());
        EXPECT_EQ(panel->btnOk()->titleColorForState(ui::ControlState::Normal),
            ui::Color::rgb(92, 154, 254));
        EXPECT_TRUE(panel->placeholder()->isHidden());
        ASSERT_TRUE(ui::drive::tapButton(*panel, "创建"));
        if (c.call) {
            EXPECT_EQ(delegate->calls, std::vector<std::string> { c.call });
            EXPECT_FALSE(editing());
        } else {
            EXPECT_TRUE(delegate->calls.empty());
            ASSERT_TRUE(Alert::labelView());
            EXPECT_EQ(ui::drive::textOf(*Alert::labelView()), "请输入事儿标题");
            EXPECT_EQ(panel->tv()->text(), c.typed) << "the text stays for another try";
        }
        // Takes the toast down so the next blank case cannot pass on the label this one left.
        Alert::dismissLoadingView();
    }
}

TEST_F(JTTaskCreatePanelTest, CancelPutsTheKeyboardAwayAndTellsTheList)
{
    ASSERT_TRUE(window->typeText("半截"));
    ASSERT_TRUE(ui::drive::tapButton(*panel, "取消"));
    EXPECT_EQ(delegate->calls, std::vector<std::string> { "cancel" });
    EXPECT_FALSE(editing());
    // Emptied again, the button goes grey.
    panel->reset();
    EXPECT_FALSE(panel->btnOk()->isEnabled());
    EXPECT_TRUE(panel->tv()->text().empty());
}

TEST_F(JTTaskCreatePanelTest, ADeadListIsNotCalled)
{
    // The panel outlives its delegate here. Both taps must still land on their buttons and come
    // through with nobody to tell.
    delegate.reset();
    ASSERT_TRUE(window->typeText("发布会筹备"));
    EXPECT_TRUE(ui::drive::tapButton(*panel, "创建"));
    EXPECT_TRUE(ui::drive::tapButton(*panel, "取消"));
}

}  // namespace
