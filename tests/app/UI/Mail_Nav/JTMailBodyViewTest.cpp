// The composer's body editor driven from the keyboard as the text inputs are: arrows, Home and
// End, Shift selections, Ctrl+A/C/X/V and an input method's composition, over a styled
// document whose runs keep their styles through the edits.
#include "app/UI/Mail_Nav/JTMailBodyView.h"

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Drive.h"
#include "platform/ui/TextClipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using ui::KeyCommand;

// Runs keyboard scripts against the body editor and compares the text, selection and composition
// that result. Each script is a list of steps held in a variant, which the fixture turns into
// calls on the window, so that input reaches the editor through the first responder. Every test
// starts from the same two-line document with the editor already focused. Further tests cover the
// clipboard and run styles, the end of editing, the input method's place and the blinking caret.
struct BodyKey {
    KeyCommand command;
    bool shift = false;
};
struct BodyType {
    const char* text;
};
struct BodyBackspace { };
// Text an input method is still composing. Each such step replaces the composition before it, and
// a later BodyType step commits.
struct BodyCompose {
    const char* marked;
};
using BodyStep = std::variant<BodyKey, BodyType, BodyBackspace, BodyCompose>;

// One script and the state it must leave. Positions count characters, not bytes: typing 你 at 2
// leaves the caret at 3. A plain caret is a selection of length 0.
struct BodyCase {
    const char* name;
    std::size_t caret;  // where a tap left the caret
    std::vector<BodyStep> steps;
    const char* text;  // the document's text afterwards
    foundation::TextRange selection;
    const char* marked;
};

class JTMailBodyViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        body = std::make_shared<JTMailBodyView>(ui::Rect { 10, 100, 355, 300 });
        window->addSubview(body);
        // "Hi there" on the first line (Hi bold), "line two" on the second.
        body->setDocument(mailcompose::MailBodyDocument::fromHtml("<b>Hi</b> there<br>line two"));
        // The offsets in the tests are counted on this text: the line break is at 8, the second
        // line starts at 9 and the end is 17.
        ASSERT_EQ(body->text(), "Hi there\nline two");
        // Keys sent to the window reach the body only while it is first responder.
        ASSERT_TRUE(body->becomeFirstResponder());
    }
    // get_if gives null for every alternative but the one held, so exactly one branch runs for a
    // step.
    void run(const BodyStep& step)
    {
        if (auto* k = std::get_if<BodyKey>(&step))
            window->pressKey(k->command, k->shift);
        else if (auto* t = std::get_if<BodyType>(&step))
            window->typeText(t->text);
        else if (std::holds_alternative<BodyBackspace>(step))
            window->pressBackspace();
        else if (auto* c = std::get_if<BodyCompose>(&step))
            window->setComposition(c->marked);
    }
    std::shared_ptr<JTMailBodyView> body;
};

class JTMailBodyViewKeysTest : public JTMailBodyViewTest,
                               public testing::WithParamInterface<BodyCase> { };

TEST_P(JTMailBodyViewKeysTest, KeysEditAsInTheTextInputs)
{
    const BodyCase& c = GetParam();
    // Places the caret directly, so a case depends only on its own steps and not on where a tap
    // would land.
    body->setCaret(c.caret);
    for (const auto& step : c.steps)
        run(step);
    EXPECT_EQ(body->text(), c.text);
    EXPECT_EQ(body->selectedRange().location, c.selection.location);
    EXPECT_EQ(body->selectedRange().length, c.selection.length);
    EXPECT_EQ(body->markedText(), c.marked);
}

constexpr BodyKey kBodyLeft { KeyCommand::MoveLeft };
constexpr BodyKey kBodyRight { KeyCommand::MoveRight };
constexpr BodyKey kBodyShiftRight { KeyCommand::MoveRight, true };
constexpr BodyKey kBodyShiftLeft { KeyCommand::MoveLeft, true };
constexpr BodyKey kBodyUp { KeyCommand::MoveUp };
constexpr BodyKey kBodyDown { KeyCommand::MoveDown };
constexpr BodyKey kBodyHome { KeyCommand::MoveToLineStart };
constexpr BodyKey kBodyEnd { KeyCommand::MoveToLineEnd };

// Some results traced: in ArrowsMoveTheCaret the caret goes 3, 4, 5, 4, and "_" typed there leaves
// it at 5. From 12, Home goes to 9, "[" moves the caret to 10 and the line's end to 18, so "]"
// ends at 19. Four Shift+Right from 3 select "ther", which "all" replaces, leaving the caret at 6.
// Down on the last line goes to its end, 17, and "!" makes that 18.
INSTANTIATE_TEST_SUITE_P(, JTMailBodyViewKeysTest,
    testing::Values(
        BodyCase { "ArrowsMoveTheCaret", 3, { kBodyRight, kBodyRight, kBodyLeft, BodyType { "_" } },
            "Hi t_here\nline two", { 5, 0 }, "" },
        BodyCase { "DownToTheNextLine", 0, { kBodyDown, BodyType { "!" } }, "Hi there\n!line two",
            { 10, 0 }, "" },
        BodyCase { "UpToTheLineBefore", 9, { kBodyUp, BodyType { "!" } }, "!Hi there\nline two",
            { 1, 0 }, "" },
        BodyCase { "DownOnTheLastLineGoesToTheEnd", 12, { kBodyDown, BodyType { "!" } },
            "Hi there\nline two!", { 18, 0 }, "" },
        BodyCase { "HomeAndEndOfALine", 12,
            { kBodyHome, BodyType { "[" }, kBodyEnd, BodyType { "]" } }, "Hi there\n[line two]",
            { 19, 0 }, "" },
        BodyCase { "ShiftSelectsAndTypingReplaces", 3,
            { kBodyShiftRight, kBodyShiftRight, kBodyShiftRight, kBodyShiftRight,
                BodyType { "all" } },
            "Hi alle\nline two", { 6, 0 }, "" },
        BodyCase { "ShiftLeftThenBackspaceDeletesTheSelection", 8,
            { kBodyShiftLeft, kBodyShiftLeft, BodyBackspace {} }, "Hi the\nline two", { 6, 0 },
            "" },
        BodyCase { "SelectAllThenType", 4,
            { BodyKey { KeyCommand::SelectAll }, BodyType { "new" } }, "new", { 3, 0 }, "" },
        BodyCase { "ACompositionStaysOutOfTheText", 2, { BodyCompose { "ni" } },
            "Hi there\nline two", { 2, 0 }, "ni" },
        BodyCase { "ACommittedCompositionGoesInOnce", 2,
            { BodyCompose { "ni" }, BodyCompose { "nih" }, BodyType { "你" } },
            "Hi你 there\nline two", { 3, 0 }, "" },
        BodyCase { "DeleteForwardTakesTheNextCharacter", 0,
            { BodyKey { KeyCommand::DeleteForward } }, "i there\nline two", { 0, 0 }, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTMailBodyViewTest, CutAndPasteMoveStyledTextAndKeepTheOtherRunsStyles)
{
    ui::TextClipboard::setShared(nullptr);  // the process's own clipboard, not the desktop's
    body->setSelectedRange({ 3, 5 });  // "there"
    ASSERT_TRUE(window->pressKey(KeyCommand::Cut));
    EXPECT_EQ(body->text(), "Hi \nline two");
    EXPECT_EQ(ui::TextClipboard::shared().text().value_or(""), "there");
    // The text is plain ASCII here, so its size in bytes is also the character position of its
    // end, 12.
    body->setCaret(body->text().size());
    ASSERT_TRUE(window->pressKey(KeyCommand::Paste));
    EXPECT_EQ(body->text(), "Hi \nline twothere");
    // "Hi" stays bold; the rest stays plain.
    const auto& runs = body->document().runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().text, "Hi");
    EXPECT_TRUE(runs.front().style.bold);
    // Checks every run after the first, so the pasted "there" may be a run of its own or joined to
    // its neighbour, as long as it is not bold.
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_FALSE(runs[i].style.bold) << runs[i].text;
}

TEST_F(JTMailBodyViewTest, TheSelectionAndCompositionGoWhenEditingEnds)
{
    body->setSelectedRange({ 0, 2 });
    window->setComposition("zh");
    EXPECT_TRUE(body->hasMarkedText());
    // Ending the edit drops the composition: "zh" is not committed, and the "Hi" selected under it
    // stays in the text.
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(body->isEditing());
    EXPECT_FALSE(body->hasMarkedText());
    EXPECT_EQ(body->text(), "Hi there\nline two");
    // Keys do nothing while it is not editing.
    EXPECT_FALSE(body->performKeyCommand(KeyCommand::MoveRight, false));
}

TEST_F(JTMailBodyViewTest, TheInputMethodIsPlacedAtTheCaretInWindowCoordinates)
{
    body->setCaret(0);
    auto rect = window->inputMethodRect();
    ASSERT_TRUE(rect);
    // The body's frame starts at (10, 100) in the window, so a caret at position 0 must be
    // reported near that point and not near (0, 0). The tolerances leave room for small insets.
    EXPECT_NEAR(rect->x(), 10, 1);
    EXPECT_NEAR(rect->y(), 100, 2);
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(body->textInputRect());
}

TEST_F(JTMailBodyViewTest, TheCaretBlinksOnlyWhileEditingWithNothingSelected)
{
    EXPECT_TRUE(body->isCaretVisible());
    // Just past one blink interval, so the caret has changed once, from shown to hidden.
    clock->runFor(ui::internal::TextEditor::kBlinkSeconds + 0.01);
    EXPECT_FALSE(body->isCaretVisible());
    body->setSelectedRange({ 0, 2 });
    EXPECT_FALSE(body->isCaretVisible());
    window->makeFirstResponder(nullptr);
    // Collapses the selection, so that the lost focus is the only reason left for the caret to
    // stay hidden.
    body->setCaret(1);
    EXPECT_FALSE(body->isCaretVisible());
}

}  // namespace
