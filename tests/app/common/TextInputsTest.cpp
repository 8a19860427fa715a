/*
 * Drives text inputs in a test window: a text view with a placeholder, a field that also reports a
 * backspace when it is empty, and a plain form field. Simulated keys go through the window to
 * whichever input has focus, so a test adds the input to the window and focuses it before typing.
 * The results are read from the placeholder's alpha, the field's text and a delegate that records
 * each requested change.
 */
#include "app/common/JTBackSpaceTextField.h"
#include "app/common/JTTextField.h"
#include "app/common/UIPlaceHolderTextView.h"

#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using TextInputsTest = ui::testing::UiTest;

TEST_F(TextInputsTest, PlaceholderShowsExactlyWhileTheTextIsEmpty)
{
    auto view = std::make_shared<UIPlaceHolderTextView>(ui::Rect { 15, 100, 345, 150 });
    window->addSubview(view);
    view->setPlaceholder("请输入您的意见或建议");
    window->layoutIfNeeded();
    auto label = std::dynamic_pointer_cast<ui::Label>(
        view->viewWithTag(UIPlaceHolderTextView::kPlaceholderTag));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "请输入您的意见或建议");
    EXPECT_EQ(label->frame().origin, (ui::Point { 8, 8 }));
    // Leaves the inset of 8 on both sides: 345 - 16 = 329.
    EXPECT_EQ(label->frame().width(), 345 - 16);
    EXPECT_EQ(label->font(), ui::Font::system(16));
    EXPECT_EQ(label->alpha(), 1);

    struct Step {
        const char* what;
        std::function<void()> act;
        double alpha;
    };
    // The order matters, as each step starts from the text the last one left: one backspace is
    // enough because just one character was typed. Text set in code is tried separately since it
    // does not pass through the keyboard path.
    std::vector<Step> steps {
        { "typing",
            [&] {
                view->becomeFirstResponder();
                window->typeText("好");
            },
            0 },
        { "deleting it all", [&] { window->pressBackspace(); }, 1 },
        { "text set in code", [&] { view->setText("已读"); }, 0 },
        { "empty text set in code", [&] { view->setText(""); }, 1 },
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(label->alpha(), step.alpha);
    }
}

TEST_F(TextInputsTest, NoPlaceholderNoLabel)
{
    auto view = std::make_shared<UIPlaceHolderTextView>(ui::Rect { 0, 0, 300, 100 });
    window->addSubview(view);
    window->layoutIfNeeded();
    // Without a placeholder the accessor gives null, so callers must check it before use.
    EXPECT_FALSE(view->placeHolderLabel());
}

class ChangeRecorder : public ui::TextFieldDelegate {
public:
    std::optional<bool> shouldChangeCharacters(
        ui::TextField& field, foundation::TextRange range, const std::string& replacement) override
    {
        // Runs before the edit is applied, so the text recorded is the old one. Deleting the b of
        // "ab" gives "ab|1,1|": location 1, length 1 and an empty replacement.
        calls.push_back(field.text() + "|" + std::to_string(range.location) + ","
            + std::to_string(range.length) + "|" + replacement);
        // Allows the edit; a refusal would leave the text as it was and the backspaces could not
        // empty the field.
        return true;
    }
    std::vector<std::string> calls;
};

TEST_F(TextInputsTest, BackspaceInAnEmptyFieldReachesTheDelegateAsAnEmptyChange)
{
    auto field = std::make_shared<JTBackSpaceTextField>(ui::Rect { 0, 100, 300, 44 });
    auto recorder = std::make_shared<ChangeRecorder>();
    field->setDelegate(recorder);
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    window->typeText("ab");
    // Typing was recorded too, so those calls are dropped to leave the backspaces alone.
    recorder->calls.clear();

    window->pressBackspace();
    EXPECT_EQ(field->text(), "a");
    window->pressBackspace();
    window->pressBackspace();
    EXPECT_EQ(field->text(), "");
    // Two ordinary deletions, then the empty field's own report.
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "ab|1,1|", "a|0,1|", "|0,0|" }));
}

TEST_F(TextInputsTest, FormFieldHasAHairlineAndReturnKeyDone)
{
    auto field = std::make_shared<JTTextField>(ui::Rect { 20, 100, 335, 44 });
    EXPECT_EQ(field->returnKeyType, ui::ReturnKeyType::Done);
    EXPECT_EQ(field->borderStyle, ui::TextBorderStyle::None);
    EXPECT_EQ(field->clearButtonMode, ui::TextFieldViewMode::WhileEditing);
    EXPECT_EQ(field->font, ui::Font::system(17));
    // The line lies inside the field along its bottom edge, from 43.4 to 44.
    EXPECT_EQ(field->hairlineRect(), (ui::Rect { 0, 44 - 0.6, 335, 0.6 }));
    field->placeholder = "请输入手机号";
    window->setBackgroundColor(ui::Color::white());
    window->addSubview(field);
    saveArtifact(*window, "text-field", "common");
}

}  // namespace
