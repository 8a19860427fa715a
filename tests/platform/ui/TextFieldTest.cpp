/*
 * Drives a text field through its window: taking focus, typing, delegate answers, hidden display,
 * the clear button, the on-screen keyboard and, at the end, the multi-line view. The fixture puts
 * one field in the window and attaches a recording delegate and a counter of EditingChanged
 * events, which tests compare with the resulting text. Typed input goes to the window, so it
 * reaches the field only once the field is first responder, by a tap or a direct call. Tests that
 * look at the keyboard's final frame or tap its keys first run the clock for 0.3 s, past its 0.25
 * s animation.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Keyboard.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace ui {
namespace {

struct Change {
    foundation::TextRange range;
    std::string replacement;
};

class RecordingDelegate : public TextFieldDelegate {
public:
    std::vector<Change> changes;
    // Left empty, the answer goes back to the field, which then accepts the edit.
    std::optional<bool> allow;
    std::size_t maxLength = 0;  // 0: no limit
    int returns = 0;
    std::optional<bool> shouldChangeCharacters(
        TextField& f, foundation::TextRange r, const std::string& s) override
    {
        // Recorded before the answer is worked out, so refused edits take an index in the list
        // too.
        changes.push_back({ r, s });
        // Length after the edit, counted in UTF-16 units with the replaced range taken out first.
        // With a limit of 4 and "1234" in the field, typing "5" gives 4 - 0 + 1 = 5 and is
        // refused.
        if (maxLength
            && foundation::utf16Length(f.text()) - r.length + foundation::utf16Length(s)
                > maxLength)
            return false;
        return allow;
    }
    std::optional<bool> textFieldShouldReturn(TextField& f) override
    {
        ++returns;
        // Focus is given up inside the callback, so the test can see both the call and its effect
        // on the field.
        f.resignFirstResponder();
        return false;
    }
};

class TextFieldTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        field = std::make_shared<TextField>(Rect { 15, 100, 345, 44 });
        field->addAction([this](Control&) { ++edits; }, ControlEvent::EditingChanged);
        window->addSubview(field);
        delegate = std::make_shared<RecordingDelegate>();
        field->setDelegate(delegate);
    }
    std::shared_ptr<TextField> field;
    std::shared_ptr<RecordingDelegate> delegate;
    // Counts events, not characters: a string typed in one go adds one.
    int edits = 0;
};

TEST_F(TextFieldTest, TappingTakesTheKeyboardAndTypingReachesTheField)
{
    // Nothing is first responder yet, so the text has no taker and the call reports false.
    EXPECT_FALSE(window->typeText("x"));
    ASSERT_TRUE(drive::tap(*field));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(drive::typeText(*window, "张三abc"));
    EXPECT_EQ(field->text(), "张三abc");
    EXPECT_EQ(edits, 1);
    ASSERT_EQ(delegate->changes.size(), 1u);
    EXPECT_EQ(delegate->changes[0].range, (foundation::TextRange { 0, 0 }));
}

TEST_F(TextFieldTest, RangesAreInUtf16UnitsAndBackspaceTakesAWholeCharacter)
{
    field->becomeFirstResponder();
    window->typeText("a😀");
    window->typeText("好");
    ASSERT_EQ(delegate->changes.size(), 2u);
    EXPECT_EQ(delegate->changes[1].range, (foundation::TextRange { 3, 0 }));  // emoji counts 2
    // The first backspace removes "好" and is recorded as changes[2]. The second removes the emoji,
    // units 1 and 2 together, so no half of a surrogate pair stays behind. Two insertions and two
    // deletions make the four edits.
    window->pressBackspace();
    window->pressBackspace();
    EXPECT_EQ(delegate->changes[3].range, (foundation::TextRange { 1, 2 }));
    EXPECT_EQ(field->text(), "a");
    EXPECT_EQ(edits, 4);
}

TEST_F(TextFieldTest, DelegateRefusalLeavesTheTextAndSendsNoEvent)
{
    delegate->maxLength = 4;
    field->becomeFirstResponder();
    window->typeText("1234");
    window->typeText("5");
    EXPECT_EQ(field->text(), "1234");
    EXPECT_EQ(edits, 1);
    // A backspace would leave 4 - 1 + 0 = 3 units, within the limit, so only this flag can refuse
    // it.
    delegate->allow = false;
    window->pressBackspace();
    EXPECT_EQ(field->text(), "1234");
}

TEST_F(TextFieldTest, SecureEntryShowsBulletsPerCharacter)
{
    field->secureTextEntry = true;
    field->setText("p😀ss");
    // One bullet per character: the text has 4 characters but 5 UTF-16 units and 7 UTF-8 bytes.
    EXPECT_EQ(field->displayedText(), "••••");
    EXPECT_EQ(field->text(), "p😀ss");
}

TEST_F(TextFieldTest, ClearButtonShowsWhileEditingAndClears)
{
    field->clearButtonMode = TextFieldViewMode::WhileEditing;
    field->setText("13800138000");
    // Text alone does not bring up the button in this mode; the field must also be in editing.
    EXPECT_FALSE(field->isClearButtonVisible());
    field->becomeFirstResponder();
    ASSERT_TRUE(field->isClearButtonVisible());
    // The button's rectangle is in the field's coordinates, while the tap is given in the
    // window's.
    Point c = field->convertPointTo(field->clearButtonRect().center(), nullptr);
    drive::tapAt(*window, c);
    EXPECT_EQ(field->text(), "");
    // Setting the text in code and tapping the button raise one event between them.
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(field->isFirstResponder());
}

TEST_F(TextFieldTest, ReturnKeyAsksTheDelegate)
{
    field->becomeFirstResponder();
    // The line break acts as the return key: it reaches the delegate once and is not inserted.
    window->typeText("abc\n");
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "abc");
}

TEST_F(TextFieldTest, KeyboardPostsWillShowAndWillHideWithHeightAndDuration)
{
    std::vector<std::string> names;
    std::vector<Rect> frames;
    std::vector<double> durations;
    auto& nc = foundation::NotificationCenter::defaultCenter();
    for (const char* n : { kKeyboardWillShowNotification, kKeyboardWillHideNotification })
        nc.addObserver(this, n, [&](const foundation::Notification& note) {
            names.push_back(note.name);
            frames.push_back(keyboardFrameEnd(note));
            durations.push_back(keyboardAnimationDuration(note));
        });
    field->keyboard = KeyboardType::NumberPad;
    field->becomeFirstResponder();
    // Taken while the keyboard is up, because the last check looks at it after it has been hidden.
    auto kb = window->keyboard();
    EXPECT_EQ(kb->keyboardType(), KeyboardType::NumberPad);
    clock->runFor(0.3);
    EXPECT_EQ(kb->frame(), (Rect { 0, 451, 375, 216 }));
    field->resignFirstResponder();
    clock->runFor(0.3);
    // The callbacks hold references to this test's local vectors, so they must be removed before
    // it returns. Both were added under the same observer, so one call covers them.
    nc.removeObserver(this);
    EXPECT_EQ(names,
        (std::vector<std::string> {
            kKeyboardWillShowNotification, kKeyboardWillHideNotification }));
    EXPECT_EQ(frames[0], (Rect { 0, 451, 375, 216 }));
    // 451 + 216 = 667, so the hidden keyboard starts exactly where the shown one ended.
    EXPECT_EQ(frames[1].y(), 667);
    EXPECT_EQ(durations, (std::vector<double> { 0.25, 0.25 }));
    EXPECT_EQ(kb->superview(), nullptr);
}

TEST_F(TextFieldTest, TappingKeysOfTheKeyboardTypes)
{
    field->keyboard = KeyboardType::NumberPad;
    field->becomeFirstResponder();
    clock->runFor(0.3);
    saveArtifact(*window, "textfield-numberpad");
    auto kb = window->keyboard();
    // The number pad's first key is "1" at the top left.
    drive::tapAt(*window, kb->convertPointTo({ 30, 20 }, nullptr));
    // The bottom right key deletes. The taps give "1", then "", then "1"; if this one did nothing,
    // the text would end as "11".
    drive::tapAt(*window, kb->convertPointTo({ kb->bounds().width() - 30, 200 }, nullptr));
    drive::tapAt(*window, kb->convertPointTo({ 30, 20 }, nullptr));
    EXPECT_EQ(field->text(), "1");
}

// The keys read as the Chinese keyboard's: 空格, and the return key named by what it does.
TEST_F(TextFieldTest, TheKeyboardNamesItsSpaceAndReturnKeysInChinese)
{
    struct Case {
        ReturnKeyType type;
        const char* label;
    };
    auto view = std::make_shared<TextView>(Rect { 15, 200, 345, 80 });
    window->addSubview(view);
    for (const Case& c :
        { Case { ReturnKeyType::Send, "发送" }, Case { ReturnKeyType::Default, "换行" },
            Case { ReturnKeyType::Done, "完成" }, Case { ReturnKeyType::Search, "搜索" } }) {
        SCOPED_TRACE(c.label);
        for (bool inView : { false, true }) {
            // Both let go before the type changes, so the new type is set by the time either takes
            // the keyboard.
            field->resignFirstResponder();
            view->resignFirstResponder();
            field->returnKeyType = c.type;
            view->returnKeyType = c.type;
            ASSERT_TRUE(inView ? view->becomeFirstResponder() : field->becomeFirstResponder());
            clock->runFor(0.3);
            auto labels = window->keyboard()->keyLabels();
            // Guards the index below, as size() - 2 would wrap round on a shorter list.
            ASSERT_GE(labels.size(), 2u);
            EXPECT_EQ(labels[labels.size() - 2], "空格");
            EXPECT_EQ(labels.back(), c.label);
            for (const auto& label : labels) {
                EXPECT_NE(label, "space");
                EXPECT_NE(label, "return");
            }
        }
    }
    // The last pass leaves the Search keyboard up for the text view, and that is what gets saved.
    saveArtifact(*window, "textfield-keyboard-search");
}

TEST_F(TextFieldTest, TextViewInsertsLineBreaksAndReportsChanges)
{
    struct Delegate : TextViewDelegate {
        int changes = 0;
        std::optional<bool> shouldChangeText(
            TextView&, foundation::TextRange, const std::string& s) override
        {
            // Ordinary text gets true. A lone line break gets false when blockReturn is set, and
            // otherwise no answer, which leaves the view to insert it.
            return s != "\n" || blockReturn ? std::optional<bool>(!(s == "\n")) : std::nullopt;
        }
        void textViewDidChange(TextView&) override { ++changes; }
        bool blockReturn = false;
    };
    auto tv = std::make_shared<TextView>(Rect { 0, 200, 300, 100 });
    auto d = std::make_shared<Delegate>();
    tv->setDelegate(d);
    window->addSubview(tv);
    drive::tap(*tv);
    window->typeText("第一行\n第二行");
    EXPECT_EQ(tv->text(), "第一行\n第二行");
    d->blockReturn = true;
    window->pressReturnKey();
    EXPECT_EQ(tv->text(), "第一行\n第二行");
    // The typed string arrives as three changes: first line, line break, second line. The refused
    // return adds none.
    EXPECT_EQ(d->changes, 3);
}

}  // namespace
}  // namespace ui
