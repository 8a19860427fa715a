/*
 * Drives the one-field edit page by typing, the return key and the Save button, and checks what
 * reaches its callback. The fixture's open() pushes a page over a fresh root controller, and
 * accepted text is collected in saved. A test then reads the outcome from three places: the toast,
 * whether the page was popped, and saved. The toast is static state, so it has to be dismissed
 * between cases as well as after a test.
 */
#include "app/common/JTTextFiledVC.h"

#include "app/common/Alert.h"

#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class JTTextFiledVCTest : public ui::testing::UiTest {
protected:
    void TearDown() override
    {
        Alert::dismissLoadingView();
        UiTest::TearDown();
    }
    void open(std::shared_ptr<JTTextFiledVC> page)
    {
        this->page = page;
        root = std::make_shared<ui::ViewController>();
        nav = ui::NavigationController::create(root);
        window->setRootViewController(nav);
        nav->pushViewController(page, false);
        // Lets the push settle so that the text field has the focus; typeText names no field and
        // relies on it.
        clock->runFor(1);
        window->layoutIfNeeded();
    }
    // The password page: 6 to 999 characters, hidden input.
    std::shared_ptr<JTTextFiledVC> passwordPage()
    {
        return std::make_shared<JTTextFiledVC>("更改密码", "", 6, 999, true,
            [this](const std::string& text) { saved.push_back(text); });
    }
    [[nodiscard]] std::string toast() const
    {
        return Alert::labelView() ? Alert::labelView()->text() : "";
    }
    [[nodiscard]] bool pagePopped() const { return nav->topViewController() == root; }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTTextFiledVC> page;
    std::vector<std::string> saved;
};

TEST_F(JTTextFiledVCTest, ReturnKeyAppliesTheMinimumLengthAsSaveDoes)
{
    struct Case {
        const char* typed;
        const char* toast;  // empty: saved
    };
    // Six blanks reach the minimum of 6 but are refused as empty, so that check is separate from
    // the length. "  1234  " passes because its blanks count: 8 characters as typed, though just 4
    // when trimmed.
    for (const Case& c : { Case { "12345", "输入内容不能少于6位" }, Case { "123456", "" },
             Case { "      ", "输入内容不能为空" }, Case { "  1234  ", "" } }) {
        SCOPED_TRACE(c.typed);
        saved.clear();
        open(passwordPage());
        ASSERT_TRUE(window->typeText(c.typed));
        window->pressReturnKey();
        if (*c.toast) {
            EXPECT_EQ(toast(), c.toast);
            EXPECT_FALSE(pagePopped());
            EXPECT_TRUE(saved.empty());
        } else {
            EXPECT_TRUE(pagePopped());
            // The text is handed on as typed, blanks and all.
            EXPECT_EQ(saved, (std::vector<std::string> { c.typed }));
        }
        Alert::dismissLoadingView();
    }
}

TEST_F(JTTextFiledVCTest, SaveStaysDisabledUntilTheMinimumIsTyped)
{
    open(passwordPage());
    auto save = page->rightBarButton();
    ASSERT_TRUE(save);
    EXPECT_TRUE(page->textField()->secureTextEntry);
    EXPECT_EQ(page->titleLabel()->text(), "更改密码");
    window->typeText("12345");
    EXPECT_FALSE(save->isEnabled());
    // The tap's result is left unchecked, since Save is disabled here; what matters is that
    // nothing is saved and the page stays.
    ui::drive::tapButton(*window, "保存");
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(pagePopped());
    window->typeText("6");
    EXPECT_TRUE(save->isEnabled());
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    EXPECT_EQ(saved, (std::vector<std::string> { "123456" }));
    EXPECT_TRUE(pagePopped());
}

TEST_F(JTTextFiledVCTest, SaveBelowTheMinimumShowsTheToastAndStays)
{
    open(std::make_shared<JTTextFiledVC>("更改名字", "张", 2, 20, false,
        [this](const std::string& text) { saved.push_back(text); }));
    // Calls the handler directly, so the minimum is tested in the handler itself, whatever state
    // the button is in. The initial "张" counts as 1 against a minimum of 2.
    page->rightBtnPressed();
    EXPECT_EQ(toast(), "输入内容不能少于2位");
    EXPECT_FALSE(pagePopped());
    EXPECT_TRUE(saved.empty());
}

TEST_F(JTTextFiledVCTest, TypingPastTheMaximumIsCutAtOnce)
{
    open(std::make_shared<JTTextFiledVC>(
        "更改名字", "", 1, 5, false, [this](const std::string& text) { saved.push_back(text); }));
    window->typeText("一二三四");
    window->typeText("五六七");
    EXPECT_EQ(page->textField()->text(), "一二三四五");

    struct Case {
        const char* text;
        int maxLen;
        const char* kept;
    };
    // Length counts UTF-16 units, so the emoji takes 2 and the text is 4 + 2 = 6 long. With a
    // limit of 5 the emoji is dropped whole instead of being split, leaving four characters. A
    // limit of 0 means no limit.
    for (const Case& c : { Case { "abcdef", 5, "abcde" }, Case { "abc", 0, "abc" },
             Case { "一二三四😀", 5, "一二三四" }, Case { "一二三四😀", 6, "一二三四😀" } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JTTextFiledVC::limited(c.text, c.maxLen), c.kept);
    }
}

TEST_F(JTTextFiledVCTest, PageWithoutLimitsEnablesSaveAfterAnyEdit)
{
    open(std::make_shared<JTTextFiledVC>(
        "群名称", "", [this](const std::string& text) { saved.push_back(text); }));
    auto save = page->rightBarButton();
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled());
    // Typing and deleting leaves the text as empty as it began, yet Save is now enabled: the edit
    // counts, not the content, and an empty string is saved.
    window->typeText("a");
    window->pressBackspace();
    EXPECT_EQ(page->textField()->text(), "");
    EXPECT_TRUE(save->isEnabled());
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    EXPECT_EQ(saved, (std::vector<std::string> { "" }));
}

TEST_F(JTTextFiledVCTest, RendersAtEveryScreenSize)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.height);
        ui::Screen::setSize(size);
        // The window is made anew after the screen size changes, and open() then installs its
        // navigation stack in this one.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        open(std::make_shared<JTTextFiledVC>("更改名字", "姓名", "张伟", 1, 20, false,
            [this](const std::string& text) { saved.push_back(text); }));
        EXPECT_EQ(page->textField()->frame(), (ui::Rect { 0, 45, size.width, 44 }));
        EXPECT_TRUE(page->textField()->isFirstResponder());
        saveArtifact(*window, "text-edit-page-" + std::to_string(int(size.height)), "common");
    }
}

}  // namespace
