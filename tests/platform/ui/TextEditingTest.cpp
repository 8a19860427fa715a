// Desktop keyboard editing in the text inputs: caret moves, selection, clipboard, marked text,
// the caret's blink on the TestClock, clicks that place the caret, Tab order and Esc. Geometry
// runs on the fixed-advance measurer, so caret places are exact arithmetic.
#include "platform/ui/TextField.h"

#include "platform/ui/Drive.h"
#include "platform/ui/TextClipboard.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <variant>
#include <vector>

namespace ui {
namespace {

using foundation::TextRange;

// One thing the user does: a key (with Shift or not), typed text, Backspace, or an input
// method's composition.
struct Key {
    KeyCommand command;
    bool shift = false;
};
struct Type {
    std::string text;
};
struct Backspace { };
struct Compose {
    std::string marked;
};
using EditStep = std::variant<Key, Type, Backspace, Compose>;

void perform(Window& window, const EditStep& step)
{
    if (auto* k = std::get_if<Key>(&step))
        window.pressKey(k->command, k->shift);
    else if (auto* t = std::get_if<Type>(&step))
        window.typeText(t->text);
    else if (std::holds_alternative<Backspace>(step))
        window.pressBackspace();
    else if (auto* c = std::get_if<Compose>(&step))
        window.setComposition(c->marked);
}

constexpr Key kLeft { KeyCommand::MoveLeft };
constexpr Key kRight { KeyCommand::MoveRight };
constexpr Key kShiftLeft { KeyCommand::MoveLeft, true };
constexpr Key kShiftRight { KeyCommand::MoveRight, true };
constexpr Key kUp { KeyCommand::MoveUp };
constexpr Key kDown { KeyCommand::MoveDown };
constexpr Key kShiftUp { KeyCommand::MoveUp, true };
constexpr Key kHome { KeyCommand::MoveToLineStart };
constexpr Key kEnd { KeyCommand::MoveToLineEnd };
constexpr Key kShiftHome { KeyCommand::MoveToLineStart, true };
constexpr Key kShiftEnd { KeyCommand::MoveToLineEnd, true };
constexpr Key kDelete { KeyCommand::DeleteForward };
constexpr Key kSelectAll { KeyCommand::SelectAll };
constexpr Key kCopy { KeyCommand::Copy };
constexpr Key kCut { KeyCommand::Cut };
constexpr Key kPaste { KeyCommand::Paste };

class EditingTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // 10 points a character, 12-point lines.
        TextMeasurer::setShared(std::make_shared<FixedAdvanceMeasurer>(1.0, 1.2));
        TextClipboard::setShared(nullptr);
    }
    void TearDown() override
    {
        TextClipboard::setShared(nullptr);
        UiTest::TearDown();
    }
    std::shared_ptr<TextField> addField(const Rect& frame)
    {
        auto f = std::make_shared<TextField>(frame);
        f->font = Font::system(10);
        window->addSubview(f);
        return f;
    }
};

struct KeyCase {
    const char* name;
    std::string text;  // the field's text; the caret starts at its end
    std::vector<EditStep> steps;
    std::string expectedText;
    TextRange expectedSelection;
    std::optional<std::string> clipboardBefore = std::nullopt;
    std::optional<std::string> expectedClipboard = std::nullopt;
    bool secure = false;
};

class FieldKeyTest : public EditingTest, public ::testing::WithParamInterface<KeyCase> { };

TEST_P(FieldKeyTest, KeysEditTheTextAndMoveTheSelection)
{
    const KeyCase& c = GetParam();
    auto field = addField({ 10, 100, 300, 30 });
    field->secureTextEntry = c.secure;
    field->setText(c.text);
    if (c.clipboardBefore)
        TextClipboard::shared().setText(*c.clipboardBefore);
    ASSERT_TRUE(field->becomeFirstResponder());
    for (const EditStep& s : c.steps)
        perform(*window, s);
    clock->runUntilIdle();
    EXPECT_EQ(field->text(), c.expectedText);
    EXPECT_EQ(field->selectedRange(), c.expectedSelection);
    EXPECT_EQ(field->markedText(), "");
    EXPECT_EQ(TextClipboard::shared().text(), c.expectedClipboard);
}

const std::string kEmoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
const std::string kAcute = "e\xCC\x81";  // e and a combining acute: one character, two units

INSTANTIATE_TEST_SUITE_P(, FieldKeyTest,
    ::testing::Values(
        KeyCase { "LeftStepsOverAWholeEmoji", "ab" + kEmoji, { kLeft }, "ab" + kEmoji, { 2, 0 } },
        KeyCase { "LeftStepsOverACombinedLetter", "a" + kAcute, { kLeft }, "a" + kAcute, { 1, 0 } },
        KeyCase { "LeftStopsAtTheStart", "ab", { kLeft, kLeft, kLeft }, "ab", { 0, 0 } },
        KeyCase { "RightStopsAtTheEnd", "ab", { kRight }, "ab", { 2, 0 } },
        KeyCase { "HomeGoesToTheStart", "abcd", { kHome }, "abcd", { 0, 0 } },
        KeyCase { "EndGoesBackToTheEnd", "abcd", { kHome, kEnd }, "abcd", { 4, 0 } },
        KeyCase { "UpAndDownGoToTheEndsOfAField", "abcd", { kLeft, kUp }, "abcd", { 0, 0 } },
        KeyCase { "DownGoesToTheEnd", "abcd", { kHome, kDown }, "abcd", { 4, 0 } },
        KeyCase {
            "ShiftLeftSelectsBackward", "abcd", { kShiftLeft, kShiftLeft }, "abcd", { 2, 2 } },
        KeyCase { "ShiftRightShrinksItAgain", "abcd", { kShiftLeft, kShiftLeft, kShiftRight },
            "abcd", { 3, 1 } },
        KeyCase { "ShiftHomeSelectsToTheStart", "abcd", { kLeft, kShiftHome }, "abcd", { 0, 3 } },
        KeyCase {
            "ShiftEndSelectsToTheEnd", "abcd", { kHome, kRight, kShiftEnd }, "abcd", { 1, 3 } },
        KeyCase { "ShiftUpSelectsToTheStart", "abcd", { kShiftUp }, "abcd", { 0, 4 } },
        KeyCase { "ShiftLeftFromTheMiddleSelectsBackward", "abcd",
            { kHome, kRight, kRight, kShiftLeft, kShiftLeft }, "abcd", { 0, 2 } },
        KeyCase { "TheSelectionCrossesItsAnchor", "abcd",
            { kHome, kRight, kRight, kShiftRight, kShiftLeft, kShiftLeft }, "abcd", { 1, 1 } },
        KeyCase {
            "LeftCollapsesASelectionToItsStart", "abcd", { kSelectAll, kLeft }, "abcd", { 0, 0 } },
        KeyCase { "RightCollapsesASelectionToItsEnd", "abcd",
            { kHome, kShiftRight, kShiftRight, kRight }, "abcd", { 2, 0 } },
        KeyCase {
            "TypingGoesInAtTheCaret", "abcd", { kLeft, kLeft, Type { "Z" } }, "abZcd", { 3, 0 } },
        KeyCase { "TypingReplacesTheSelection", "abcd",
            { kHome, kShiftRight, kShiftRight, Type { "张" } }, "张cd", { 1, 0 } },
        KeyCase { "SelectAllThenTypeReplacesEverything", "abcd", { kSelectAll, Type { "x" } }, "x",
            { 1, 0 } },
        KeyCase { "BackspaceTakesTheCombinedLetterBeforeTheCaret", "a" + kAcute + "b",
            { kLeft, Backspace {} }, "ab", { 1, 0 } },
        KeyCase { "BackspaceTakesTheSelection", "abcd", { kShiftLeft, kShiftLeft, Backspace {} },
            "ab", { 2, 0 } },
        KeyCase { "BackspaceAtTheStartDoesNothing", "ab", { kHome, Backspace {} }, "ab", { 0, 0 } },
        KeyCase { "DeleteTakesTheEmojiAfterTheCaret", "a" + kEmoji + "b",
            { kHome, kRight, kDelete }, "ab", { 1, 0 } },
        KeyCase { "DeleteAtTheEndDoesNothing", "ab", { kDelete }, "ab", { 2, 0 } },
        KeyCase {
            "DeleteTakesTheSelection", "abcd", { kHome, kShiftRight, kDelete }, "bcd", { 0, 0 } },
        KeyCase { "CopyKeepsTheTextAndTheSelection", "hello", { kSelectAll, kCopy }, "hello",
            { 0, 5 }, std::nullopt, "hello" },
        KeyCase { "CopyWithNothingSelectedLeavesTheClipboard", "hello", { kCopy }, "hello",
            { 5, 0 }, "kept", "kept" },
        KeyCase { "CutThenPasteMovesAWord", "hello world",
            { kHome, kShiftRight, kShiftRight, kShiftRight, kShiftRight, kShiftRight, kCut, kEnd,
                kPaste },
            " worldhello", { 11, 0 }, std::nullopt, "hello" },
        KeyCase { "CutOfAnEmojiTakesBothHalves", "a" + kEmoji, { kShiftLeft, kCut }, "a", { 1, 0 },
            std::nullopt, kEmoji },
        KeyCase { "PasteReplacesTheSelection", "abcd", { kSelectAll, kPaste }, "xyz", { 3, 0 },
            "xyz", "xyz" },
        KeyCase {
            "PasteIntoAFieldDropsLineBreaks", "", { kPaste }, "ab", { 2, 0 }, "a\nb", "a\nb" },
        KeyCase { "PasteOfAnEmptyClipboardDoesNothing", "ab", { kPaste }, "ab", { 2, 0 } },
        KeyCase { "SecureEntryNeverCopies", "secret", { kSelectAll, kCopy }, "secret", { 0, 6 },
            "kept", "kept", true },
        KeyCase { "SecureEntryNeverCuts", "secret", { kSelectAll, kCut }, "secret", { 0, 6 },
            std::nullopt, std::nullopt, true },
        KeyCase { "CompositionCommitsAtTheCaret", "ab",
            { kLeft, Compose { "n" }, Compose { "ni" }, Compose { "你" }, Type { "你" } }, "a你b",
            { 2, 0 } },
        KeyCase { "CancelledCompositionLeavesTheText", "ab", { Compose { "ni" }, Compose { "" } },
            "ab", { 2, 0 } },
        KeyCase { "CompositionReplacesTheSelectionOnCommit", "abcd",
            { kSelectAll, Compose { "hao" }, Type { "好" } }, "好", { 1, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

// Marked text is shown, not stored: the delegate hears only the committed text, once.
TEST_F(EditingTest, MarkedTextIsShownUnderlinedAndNotStored)
{
    auto field = addField({ 10, 100, 300, 30 });
    field->setText("ab");
    ASSERT_TRUE(field->becomeFirstResponder());
    int edits = 0;
    field->addAction([&](Control&) { ++edits; }, ControlEvent::EditingChanged);
    window->pressKey(KeyCommand::MoveLeft);
    EXPECT_TRUE(window->setComposition("zhong"));
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(field->markedText(), "zhong");
    EXPECT_EQ(edits, 0);
    // The caret stands after the composition: 1 + 5 characters of 10 points.
    EXPECT_DOUBLE_EQ(field->caretRect().x(), 60);

    auto image = Renderer::renderImage(*window);
    // The underline runs under the composition (x 20…70) on the line's last point.
    double lineBottom = 100 + (30 - 12) / 2.0 + 12;
    EXPECT_GT(testing::pixelsUnlike(*image, { 22, lineBottom - 1.5, 46, 1 }, Color::clear()), 40);
    EXPECT_EQ(testing::pixelsUnlike(*image, { 72, lineBottom - 1.5, 40, 1 }, Color::clear()), 0);

    window->typeText("中");
    EXPECT_EQ(field->text(), "a中b");
    EXPECT_EQ(field->markedText(), "");
    EXPECT_EQ(edits, 1);
}

TEST_F(EditingTest, TheSelectionIsDrawnBehindTheSelectedCharacters)
{
    auto field = addField({ 10, 100, 300, 30 });
    field->setText("abcdef");
    ASSERT_TRUE(field->becomeFirstResponder());
    field->setSelectedRange({ 1, 3 });  // window x 20…50 on the line at y 109…121
    auto image = Renderer::renderImage(*window);
    auto banded = [&](const Rect& r) {
        int n = 0;
        testing::forEachPixelIn(*image, r, [&](int x, int y) {
            n += testing::colorNear(image->pixelColor(x, y), Color::rgb(92, 154, 254, 0.3), 0.05);
        });
        return n;
    };
    EXPECT_GT(banded({ 20, 109, 30, 12 }), 30 * 12 * 4 / 3);  // most of the band's pixels
    EXPECT_EQ(banded({ 51, 100, 100, 30 }), 0);
    EXPECT_EQ(banded({ 0, 100, 19, 30 }), 0);
    EXPECT_FALSE(field->isCaretVisible());  // a selection shows no caret
}

// The caret blinks on the clock, half a second shown and half hidden, only while editing; each
// blink redraws just the caret's box, and a key press shows it at once.
TEST_F(EditingTest, TheCaretBlinksOnTheClockAndDamagesOnlyItsBox)
{
    auto field = addField({ 10, 100, 300, 30 });
    field->setText("abc");
    EXPECT_FALSE(field->isCaretVisible());
    ASSERT_TRUE(field->becomeFirstResponder());
    clock->runFor(0.3);  // the keyboard has slid in
    window->layoutIfNeeded();
    window->clearDamage();
    const Rect caret = field->caretRect();
    EXPECT_EQ(caret, (Rect { 30, 10, 2, 10 }));  // after 3 characters, in the 12-point line
    const Rect damage = field->convertRectTo(caret, nullptr).insetBy(-1, -1);
    const unsigned long version = window->contentVersion();

    struct Sample {
        double at;  // seconds since editing began
        bool shown;
    };
    double now = 0.3;
    for (Sample s : { Sample { 0.3, true }, Sample { 0.49, true }, Sample { 0.51, false },
             Sample { 0.99, false }, Sample { 1.01, true }, Sample { 1.51, false } }) {
        SCOPED_TRACE(s.at);
        unsigned long damages = window->damageVersion();
        clock->runFor(s.at - now);
        now = s.at;
        EXPECT_EQ(field->isCaretVisible(), s.shown);
        if (window->damageVersion() != damages) {
            ASSERT_TRUE(window->damagedArea().has_value());
            EXPECT_EQ(*window->damagedArea(), damage);
        }
        window->clearDamage();
        EXPECT_EQ(window->contentVersion(), version);  // a blink redraws nothing else
    }
    // Three toggles so far (0.5, 1.0, 1.5); the caret is hidden. A key shows it again at once.
    window->pressKey(KeyCommand::MoveLeft);
    EXPECT_TRUE(field->isCaretVisible());
    clock->runFor(0.49);
    EXPECT_TRUE(field->isCaretVisible());
    clock->runFor(0.02);
    EXPECT_FALSE(field->isCaretVisible());

    // Ending the edit stops the timer: nothing is drawn again for it.
    field->resignFirstResponder();
    clock->runFor(0.3);  // the keyboard has slid out
    const unsigned long damages = window->damageVersion();
    const unsigned long content = window->contentVersion();
    clock->runFor(5);
    EXPECT_FALSE(field->isCaretVisible());
    EXPECT_EQ(window->damageVersion(), damages);
    EXPECT_EQ(window->contentVersion(), content);
}

TEST_F(EditingTest, TheCaretIsDrawnOnlyInItsShownHalf)
{
    auto field = addField({ 10, 100, 300, 30 });
    field->setText("abc");
    ASSERT_TRUE(field->becomeFirstResponder());
    const Rect caret = field->convertRectTo(field->caretRect(), nullptr);
    auto shown = Renderer::renderImage(*window);
    clock->runFor(0.6);
    auto hidden = Renderer::renderImage(*window);
    EXPECT_TRUE(testing::colorNear(testing::colorAt(*shown, caret.center()), Color::tint()));
    EXPECT_TRUE(testing::colorNear(testing::colorAt(*hidden, caret.center()), Color::clear()));
    // Nothing else changed between the two pictures.
    EXPECT_EQ(testing::pixelsChanged(*shown, *hidden, caret.insetBy(-1, -1)),
        testing::pixelsChanged(*shown, *hidden, window->bounds()));
}

// A click places the caret at the nearer side of the character under it.
TEST_F(EditingTest, AClickPlacesTheCaretAtTheCharacterUnderIt)
{
    auto field = addField({ 10, 100, 300, 30 });
    field->setText("abcdef");
    struct Click {
        double x;  // window x; the text starts at 10, 10 points a character
        std::size_t caret;
    };
    for (Click c : { Click { 11, 0 }, Click { 24, 1 }, Click { 26, 2 }, Click { 44, 3 },
             Click { 69, 6 }, Click { 300, 6 } }) {
        SCOPED_TRACE(c.x);
        drive::tapAt(*window, { c.x, 115 });
        clock->runFor(1);  // apart, so no double tap
        EXPECT_TRUE(field->isFirstResponder());
        EXPECT_EQ(field->selectedRange(), (TextRange { c.caret, 0 }));
    }
}

TEST_F(EditingTest, ASecureFieldPlacesTheCaretByBullets)
{
    auto field = addField({ 10, 100, 300, 30 });
    field->secureTextEntry = true;
    field->setText("a" + kEmoji + "bc");  // four bullets for five units
    drive::tapAt(*window, { 31, 115 });  // after the second bullet
    EXPECT_EQ(field->selectedRange(), (TextRange { 3, 0 }));
    EXPECT_DOUBLE_EQ(field->caretRect().x(), 20);
}

// A text wider than the field scrolls so the caret stays inside it.
TEST_F(EditingTest, ALongTextScrollsToKeepTheCaretInView)
{
    auto field = addField({ 10, 100, 100, 30 });
    field->setText("abcdefghijklmnopqrst");  // 200 points in 100
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_DOUBLE_EQ(field->caretRect().x(), 98);  // at the end, at the right edge
    window->pressKey(KeyCommand::MoveToLineStart);
    EXPECT_DOUBLE_EQ(field->caretRect().x(), 0);
    window->pressKey(KeyCommand::MoveRight);
    EXPECT_DOUBLE_EQ(field->caretRect().x(), 10);
}

// Tab goes through a screen's inputs in reading order and wraps; Shift+Tab goes back. Hidden
// inputs are skipped, and a screen presented over another keeps Tab to itself.
TEST_F(EditingTest, TabMovesThroughTheScreensInputsInReadingOrder)
{
    auto screen = std::make_shared<View>(window->bounds());
    window->addSubview(screen);
    auto add = [&](const Rect& frame) {
        auto f = std::make_shared<TextField>(frame);
        screen->addSubview(f);
        return f;
    };
    // Added out of reading order.
    auto password = add({ 20, 200, 300, 30 });
    auto user = add({ 20, 100, 300, 30 });
    auto code = add({ 20, 300, 140, 30 });
    auto hidden = add({ 20, 250, 300, 30 });
    hidden->setHidden(true);
    auto note = std::make_shared<TextView>(Rect { 180, 300, 140, 60 });
    screen->addSubview(note);
    auto disabled = add({ 20, 400, 300, 30 });
    disabled->setEnabled(false);

    EXPECT_TRUE(window->focusNextTextInput());  // nothing focused: the first one
    const std::vector<Responder*> forward { user.get(), password.get(), code.get(), note.get(),
        user.get() };
    for (std::size_t i = 1; i < forward.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(window->firstResponder(), forward[i - 1]);
        EXPECT_TRUE(window->focusNextTextInput());
    }
    EXPECT_EQ(window->firstResponder(), user.get());
    EXPECT_TRUE(window->focusNextTextInput(true));
    EXPECT_EQ(window->firstResponder(), note.get());
    EXPECT_TRUE(window->focusNextTextInput(true));
    EXPECT_EQ(window->firstResponder(), code.get());

    // A screen on top: Tab stays in it.
    auto sheet = std::make_shared<View>(Rect { 0, 300, 375, 367 });
    window->addSubview(sheet);
    auto only = std::make_shared<TextField>(Rect { 20, 20, 300, 30 });
    sheet->addSubview(only);
    window->cancelEditing();
    EXPECT_TRUE(window->focusNextTextInput());
    EXPECT_EQ(window->firstResponder(), only.get());
    EXPECT_FALSE(window->focusNextTextInput());  // nowhere else to go
    EXPECT_EQ(window->firstResponder(), only.get());
}

class RefusingDelegate : public TextFieldDelegate {
public:
    std::optional<bool> textFieldShouldEndEditing(TextField&) override { return false; }
};

TEST_F(EditingTest, EscEndsEditingUnlessTheDelegateRefuses)
{
    auto screen = std::make_shared<View>(window->bounds());
    window->addSubview(screen);
    auto first = std::make_shared<TextField>(Rect { 10, 100, 300, 30 });
    auto second = std::make_shared<TextField>(Rect { 10, 200, 300, 30 });
    screen->addSubview(first);
    screen->addSubview(second);
    ASSERT_TRUE(first->becomeFirstResponder());
    EXPECT_TRUE(window->cancelEditing());
    EXPECT_FALSE(first->isEditing());
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(window->cancelEditing());

    auto refusing = std::make_shared<RefusingDelegate>();
    first->setDelegate(refusing);
    ASSERT_TRUE(first->becomeFirstResponder());
    window->cancelEditing();
    EXPECT_TRUE(first->isEditing());
    EXPECT_FALSE(window->focusNextTextInput());  // nor does Tab take the focus away
    EXPECT_EQ(window->firstResponder(), first.get());
}

// What a field's delegate keeps when its editing ends (a form's value), and whether it lets go.
class KeepingDelegate : public TextFieldDelegate {
public:
    std::optional<bool> textFieldShouldEndEditing(TextField& field) override
    {
        kept.push_back(field.text());
        return lets;
    }
    std::vector<std::string> kept;
    bool lets = true;
};

// A tap into another field asks the one being edited to end its editing, as Tab and resigning
// do: its delegate keeps what was typed, and a delegate that refuses keeps the focus.
TEST_F(EditingTest, ATapIntoAnotherFieldEndsTheEditingOfTheFirst)
{
    auto screen = std::make_shared<View>(window->bounds());
    window->addSubview(screen);
    auto name = std::make_shared<TextField>(Rect { 10, 100, 300, 30 });
    auto phone = std::make_shared<TextField>(Rect { 10, 200, 300, 30 });
    screen->addSubview(name);
    screen->addSubview(phone);
    auto keeping = std::make_shared<KeepingDelegate>();
    name->setDelegate(keeping);
    drive::tap(*name);
    ASSERT_EQ(window->firstResponder(), name.get());
    ASSERT_TRUE(window->typeText("周敏"));
    drive::tap(*phone);
    EXPECT_EQ(window->firstResponder(), phone.get());
    EXPECT_EQ(keeping->kept, std::vector<std::string> { "周敏" });
    EXPECT_FALSE(name->isEditing());

    keeping->lets = false;
    drive::tap(*name);
    ASSERT_EQ(window->firstResponder(), name.get());
    drive::tap(*phone);
    EXPECT_EQ(window->firstResponder(), name.get()) << "the refusing field keeps the focus";
    EXPECT_TRUE(name->isEditing());
    EXPECT_FALSE(phone->isEditing());
}

TEST_F(EditingTest, KeysWithoutAnEditingInputDoNothing)
{
    auto field = addField({ 10, 100, 300, 30 });
    field->setText("abc");
    EXPECT_FALSE(window->pressKey(KeyCommand::MoveLeft));
    EXPECT_FALSE(window->setComposition("x"));
    EXPECT_EQ(window->inputMethodRect(), std::nullopt);
    EXPECT_EQ(field->selectedRange(), (TextRange { 3, 0 }));
    ASSERT_TRUE(field->becomeFirstResponder());
    // Where the input method puts its candidates: the caret, in window coordinates.
    EXPECT_EQ(window->inputMethodRect(), (Rect { 40, 110, 2, 10 }));
}

// The multi-line view: Up and Down keep the caret's x across lines, Home and End go to the
// ends of the caret's line, and a click picks the line and the character.
class TextViewKeysTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        view = std::make_shared<TextView>(Rect { 10, 100, 100, 80 });
        view->font = Font::system(10);
        view->textContainerInset = { 0, 0, 0, 0 };
        window->addSubview(view);
        // Lines of ten 10-point characters; the third line is short.
        view->setText("0123456789abcdefghij\nxyz");
        ASSERT_TRUE(view->becomeFirstResponder());
    }
    std::shared_ptr<TextView> view;
};

TEST_F(TextViewKeysTest, KeysMoveByLines)
{
    struct Case {
        const char* name;
        std::size_t caretBefore;
        std::vector<EditStep> steps;
        TextRange selection;
    };
    const Case cases[] = {
        { "UpKeepsTheColumn", 13, { kUp }, { 3, 0 } },
        { "DownKeepsTheColumn", 3, { kDown }, { 13, 0 } },
        { "DownOntoAShortLineStopsAtItsEnd", 18, { kDown }, { 24, 0 } },
        { "UpOnTheFirstLineGoesToTheStart", 4, { kUp }, { 0, 0 } },
        { "DownOnTheLastLineGoesToTheEnd", 22, { kDown }, { 24, 0 } },
        { "HomeGoesToTheLineStart", 15, { kHome }, { 10, 0 } },
        { "EndStopsBeforeTheLineBreak", 13, { kEnd }, { 20, 0 } },
        { "HomeThenEndOnTheLastLine", 22, { kHome, kEnd }, { 24, 0 } },
        { "ShiftDownSelectsALine", 2, { Key { KeyCommand::MoveDown, true } }, { 2, 10 } },
        { "LeftFromALineStartGoesToThePreviousLine", 21, { kLeft }, { 20, 0 } },
        { "TypingANewLineMovesTheCaretDown", 3, { Type { "\n" } }, { 4, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setText("0123456789abcdefghij\nxyz");
        view->setSelectedRange({ c.caretBefore, 0 });
        for (const EditStep& s : c.steps)
            perform(*window, s);
        EXPECT_EQ(view->selectedRange(), c.selection);
    }
}

TEST_F(TextViewKeysTest, AClickPicksTheLineAndTheCharacter)
{
    struct Click {
        Point p;  // window coordinates; the text starts at (10, 100)
        std::size_t caret;
    };
    for (Click c : { Click { { 12, 105 }, 0 }, Click { { 44, 105 }, 3 }, Click { { 44, 117 }, 13 },
             Click { { 100, 129 }, 24 }, Click { { 20, 170 }, 22 } }) {
        SCOPED_TRACE(c.caret);
        drive::tapAt(*window, c.p);
        clock->runFor(1);
        EXPECT_EQ(view->selectedRange(), (TextRange { c.caret, 0 }));
    }
}

TEST_F(TextViewKeysTest, ClipboardRoundTripKeepsLineBreaks)
{
    view->setSelectedRange({ 18, 5 });  // "ij\nxy"
    window->pressKey(KeyCommand::Cut);
    EXPECT_EQ(view->text(), "0123456789abcdefghz");
    EXPECT_EQ(TextClipboard::shared().text(), "ij\nxy");
    window->pressKey(KeyCommand::MoveToLineStart);
    window->pressKey(KeyCommand::Paste);
    EXPECT_EQ(view->text(), "0123456789ij\nxyabcdefghz");
    EXPECT_EQ(view->selectedRange(), (TextRange { 15, 0 }));
}

// A caret moved by a key below the view scrolls it into view.
TEST_F(TextViewKeysTest, AKeyScrollsTheCaretIntoView)
{
    view->setFrame({ 10, 100, 100, 24 });  // two lines of 12
    view->setSelectedRange({ 0, 0 });
    EXPECT_DOUBLE_EQ(view->contentOffsetY(), 0);
    window->pressKey(KeyCommand::MoveDown);
    window->pressKey(KeyCommand::MoveDown);
    EXPECT_EQ(view->selectedRange(), (TextRange { 21, 0 }));
    EXPECT_DOUBLE_EQ(view->contentOffsetY(), 12);  // the third line's bottom (36) less 24
}

}  // namespace
}  // namespace ui
