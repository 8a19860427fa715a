// The primary selection: what the user selects in a text input with the mouse or with Shift and
// the keys is offered as the primary selection (never a secure field's), and a middle click
// pastes it at the character under the pointer. Geometry runs on the fixed-advance measurer (10
// points a character), so caret places are exact arithmetic.
#include "platform/ui/TextField.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextClipboard.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

using foundation::TextRange;

class PrimarySelectionTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        TextMeasurer::setShared(std::make_shared<FixedAdvanceMeasurer>(1.0, 1.2));
        TextClipboard::setShared(nullptr);
    }
    void TearDown() override
    {
        TextClipboard::setShared(nullptr);
        UiTest::TearDown();
    }
    // A field whose text starts at window x 10: character i covers 10 + 10 i to 20 + 10 i.
    std::shared_ptr<TextField> addField(const std::string& text, bool secure = false)
    {
        auto f = std::make_shared<TextField>(Rect { 10, 100, 300, 30 });
        f->font = Font::system(10);
        f->secureTextEntry = secure;
        f->setText(text);
        window->addSubview(f);
        return f;
    }
    // Presses at window x `fromX`, drags to `toX` in a few moves, lets go (y inside the field).
    void dragAcross(double fromX, double toX, double y = 115)
    {
        window->touchDown(0, { fromX, y });
        for (int i = 1; i <= 4; ++i)
            window->touchMove(0, { fromX + (toX - fromX) * i / 4, y });
        window->touchUp(0, { toX, y });
        clock->runFor(1);  // apart from the next press, so no double tap
    }
    static std::optional<std::string> primary() { return TextClipboard::shared().primaryText(); }
};

// What the user does, and what the field's selection and the primary selection are afterwards.
TEST_F(PrimarySelectionTest, ASelectionTheUserMakesBecomesThePrimarySelection)
{
    struct Case {
        const char* name;
        bool secure;
        std::function<void(TextField&)> act;
        TextRange selection;
        std::optional<std::string> primary;
    };
    auto keys = [this](std::vector<std::pair<KeyCommand, bool>> presses) {
        return [this, presses](TextField& f) {
            ASSERT_TRUE(f.becomeFirstResponder());
            for (auto [command, shift] : presses)
                window->pressKey(command, shift);
        };
    };
    const Case cases[] = {
        { "ShiftLeftTwice", false,
            keys({ { KeyCommand::MoveLeft, true }, { KeyCommand::MoveLeft, true } }), { 4, 2 },
            "ef" },
        { "ShiftHome", false,
            keys({ { KeyCommand::MoveLeft, false }, { KeyCommand::MoveToLineStart, true } }),
            { 0, 5 }, "abcde" },
        { "SelectAll", false, keys({ { KeyCommand::SelectAll, false } }), { 0, 6 }, "abcdef" },
        { "ShiftBackToNothingKeepsTheLastOne", false,
            keys({ { KeyCommand::MoveLeft, true }, { KeyCommand::MoveRight, true } }), { 6, 0 },
            "f" },
        { "PlainMovesSelectNothing", false,
            keys({ { KeyCommand::MoveLeft, false }, { KeyCommand::MoveToLineStart, false } }),
            { 0, 0 }, std::nullopt },
        { "MouseDragForward", false, [this](TextField&) { dragAcross(31, 62); }, { 2, 3 }, "cde" },
        { "MouseDragBackward", false, [this](TextField&) { dragAcross(62, 19); }, { 1, 4 },
            "bcde" },
        { "AClickSelectsNothing", false,
            [this](TextField&) {
                drive::tapAt(*window, { 33, 115 });
            },
            { 2, 0 }, std::nullopt },
        { "ATwitchWithinACharacterIsAClick", false, [this](TextField&) { dragAcross(31, 34); },
            { 2, 0 }, std::nullopt },
        { "TheAppSelectingIsNotTheUser", false,
            [](TextField& f) {
                f.setSelectedRange({ 1, 2 });
            },
            { 1, 2 }, std::nullopt },
        { "SecureShiftLeft", true, keys({ { KeyCommand::MoveLeft, true } }), { 5, 1 },
            std::nullopt },
        { "SecureSelectAll", true, keys({ { KeyCommand::SelectAll, false } }), { 0, 6 },
            std::nullopt },
        { "SecureMouseDrag", true, [this](TextField&) { dragAcross(31, 62); }, { 2, 3 },
            std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextClipboard::setShared(nullptr);
        auto field = addField("abcdef", c.secure);
        c.act(*field);
        EXPECT_EQ(field->selectedRange(), c.selection);
        EXPECT_EQ(primary(), c.primary);
        EXPECT_EQ(field->text(), "abcdef");
        EXPECT_EQ(TextClipboard::shared().text(), std::nullopt) << "selecting copies nothing";
        field->removeFromSuperview();
    }
}

TEST_F(PrimarySelectionTest, AMouseDragFocusesTheFieldAndSelects)
{
    auto other = addField("other");
    other->setFrame({ 10, 200, 300, 30 });
    ASSERT_TRUE(other->becomeFirstResponder());
    auto field = addField("abcdef");
    dragAcross(12, 41);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->selectedRange(), (TextRange { 0, 3 }));
    EXPECT_EQ(primary(), "abc");
    // Typing replaces what the drag selected.
    window->typeText("Z");
    EXPECT_EQ(field->text(), "Zdef");
}

TEST_F(PrimarySelectionTest, AMouseDragInATextViewSelectsAcrossLines)
{
    auto view = std::make_shared<TextView>(Rect { 10, 100, 100, 80 });
    view->font = Font::system(10);
    view->textContainerInset = { 0, 0, 0, 0 };
    view->setText("0123456789abcdefghij\nxyz");
    window->addSubview(view);
    // From after "2" on the first line to after "c" on the second.
    window->touchDown(0, { 39, 105 });
    window->touchMove(0, { 30, 110 });
    window->touchMove(0, { 41, 117 });
    window->touchUp(0, { 41, 117 });
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_EQ(view->selectedRange(), (TextRange { 3, 10 }));
    EXPECT_EQ(primary(), "3456789abc");
    // Shift and the keys offer theirs as well.
    window->pressKey(KeyCommand::MoveDown, true);
    EXPECT_EQ(primary(), "3456789abcdefghij\nxyz");
}

// A middle click pastes at the character under the pointer, as if typed there: the field takes
// the focus, the delegate is asked, a field drops line breaks.
TEST_F(PrimarySelectionTest, AMiddleClickPastesTheSelectionWhereItClicks)
{
    struct Refuser : TextFieldDelegate {
        std::optional<bool> shouldChangeCharacters(
            TextField&, TextRange, const std::string&) override
        {
            return false;
        }
    };
    auto refuser = std::make_shared<Refuser>();
    struct Case {
        const char* name;
        std::optional<std::string> primary;
        Point at;
        bool secure;
        bool refuses;
        bool pasted;  // what pastePrimarySelection answers
        const char* text;
        TextRange selection;
    };
    const Case cases[] = {
        { "BetweenBAndC", "XY", { 31, 115 }, false, false, true, "abXYcdef", { 4, 0 } },
        { "PastTheEnd", "XY", { 250, 115 }, false, false, true, "abcdefXY", { 8, 0 } },
        { "LineBreaksDropped", "X\nY", { 11, 115 }, false, false, true, "XYabcdef", { 2, 0 } },
        { "IntoASecureField", "pw", { 31, 115 }, true, false, true, "abpwcdef", { 4, 0 } },
        { "TheDelegateRefuses", "XY", { 31, 115 }, false, true, true, "abcdef", { 2, 0 } },
        { "NoSelection", std::nullopt, { 31, 115 }, false, false, false, "abcdef", { 6, 0 } },
        { "EmptySelection", "", { 31, 115 }, false, false, false, "abcdef", { 6, 0 } },
        { "BesideTheField", "XY", { 31, 300 }, false, false, false, "abcdef", { 6, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextClipboard::setShared(nullptr);
        if (c.primary)
            TextClipboard::shared().setPrimaryText(*c.primary);
        auto field = addField("abcdef", c.secure);
        if (c.refuses)
            field->setDelegate(refuser);
        EXPECT_EQ(window->pastePrimarySelection(c.at), c.pasted);
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(field->selectedRange(), c.selection);
        EXPECT_EQ(field->isFirstResponder(), c.pasted);
        field->resignFirstResponder();
        field->removeFromSuperview();
    }
}

TEST_F(PrimarySelectionTest, AMiddleClickOnAnInputsOwnSubviewPastesIntoIt)
{
    auto view = std::make_shared<TextView>(Rect { 10, 100, 100, 80 });
    view->font = Font::system(10);
    view->textContainerInset = { 0, 0, 0, 0 };
    view->setText("ab\ncd");
    auto hint = std::make_shared<Label>(Rect { 0, 40, 100, 20 });
    view->addSubview(hint);
    window->addSubview(view);
    TextClipboard::shared().setPrimaryText("粘");
    // On the second line after "c".
    EXPECT_TRUE(window->pastePrimarySelection({ 21, 117 }));
    EXPECT_EQ(view->text(), "ab\nc粘d");
    // Below the text, on the label: the end of the last line.
    EXPECT_TRUE(window->pastePrimarySelection({ 60, 150 }));
    EXPECT_EQ(view->text(), "ab\nc粘d粘");
    EXPECT_EQ(TextClipboard::shared().text(), std::nullopt) << "the clipboard is not the selection";
}

}  // namespace
}  // namespace ui
