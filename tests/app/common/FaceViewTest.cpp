/*
 * Drives the emotion keyboard the way a user does, through taps and swipes in a window. A
 * FaceButton that becomes first responder brings up a FaceView as its input view. Keys tapped
 * there edit the text input attached to the button, some edits are reported through faceClick, and
 * the send key goes to the button's delegate. A fake input and a recording delegate let the tests
 * read the results directly.
 */
#include "app/common/FaceView.h"
#include "app/common/FaceButton.h"

#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace {

// Holds the text and the selection in memory. Nothing is clamped or adjusted, so what a test reads
// back is exactly what the keyboard wrote. Setting the text leaves the range alone, so a moved
// caret shows that the keyboard set it.
class FakeInput : public FaceTextInput {
public:
    [[nodiscard]] std::string text() const override { return text_; }
    void setText(const std::string& text) override { text_ = text; }
    [[nodiscard]] foundation::TextRange selectedRange() const override { return range_; }
    void setSelectedRange(foundation::TextRange range) override { range_ = range; }
    std::string text_;
    foundation::TextRange range_;
};

class SendRecorder : public FaceButtonDelegate {
public:
    void sendFace(const std::shared_ptr<FaceTextInput>& input) override { sent.push_back(input); }
    std::vector<std::shared_ptr<FaceTextInput>> sent;
};

class FaceViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        input = std::make_shared<FakeInput>();
        button = std::make_shared<FaceButton>(ui::Rect { 10, 100, 40, 40 });
        // The button is fully set up before it becomes first responder, because that is when the
        // keyboard comes up, and the same keyboard is then kept for good.
        button->isMessage = true;
        button->inputTextView = input;
        button->faceClick = [this](ui::Button&) { ++clicks; };
        sender = std::make_shared<SendRecorder>();
        button->delegate = sender;
        window->addSubview(button);
        ASSERT_TRUE(button->becomeFirstResponder());
        keyboard = button->inputView();
        ASSERT_TRUE(ui::drive::isShown(*keyboard));
    }
    // Searches by index across all pages, shown or not, and gives null when no key has that index.
    std::shared_ptr<FaceViewButton> emotion(int index)
    {
        for (const auto& b : ui::drive::findAllOf<FaceViewButton>(*keyboard))
            if (b->buttonIndex == index)
                return b;
        return nullptr;
    }
    void showPageOf(const std::shared_ptr<ui::View>& key)
    {
        // The key's x position divided by the page width gives its page. The view jumps there
        // without animation, so the key is on screen when it is tapped.
        double page = std::floor(key->frame().origin.x / FaceView::kPageWidth);
        keyboard->faceView()->setContentOffset({ page * FaceView::kPageWidth, 0 });
        window->layoutIfNeeded();
    }

    std::shared_ptr<FakeInput> input;
    std::shared_ptr<FaceButton> button;
    std::shared_ptr<SendRecorder> sender;
    std::shared_ptr<FaceView> keyboard;
    int clicks = 0;
};

TEST_F(FaceViewTest, EveryEmotionCanBeScrolledToAndPicked)
{
    const auto& names = keyboard->faceNameArray();
    ASSERT_EQ(names.size(), 126u);
    // 126 emotions with a delete key after every 20 and after the last fill 7 pages.
    EXPECT_EQ(keyboard->pagecount(), 7);
    EXPECT_EQ(keyboard->facePageControl()->numberOfPages(), 7);
    double width = keyboard->faceView()->contentSize().width;
    EXPECT_EQ(width, 7 * FaceView::kPageWidth);
    // A key beyond the content width could never be scrolled into view.
    for (const auto& key : ui::drive::findAllOf<ui::Button>(*keyboard->faceView())) {
        ui::Rect f = key->frame();
        EXPECT_LE(f.origin.x + f.size.width, width);
    }

    // The last emotion, on the last page, reached by swiping as a user would.
    for (int i = 0; i < 6; ++i) {
        // Six swipes lead from page 0 to page 6. They start 120 points above the window's bottom
        // edge, which is on the keyboard, and the clock then runs so that each page settles before
        // the next swipe.
        ui::drive::drag(*window, { 300, window->bounds().size.height - 120 },
            { 20, window->bounds().size.height - 120 }, 0.3);
        clock->runFor(1);
    }
    EXPECT_EQ(keyboard->faceView()->contentOffset().x, 6 * FaceView::kPageWidth);
    EXPECT_EQ(keyboard->facePageControl()->currentPage(), 6);
    // Indexes start at 0, so 125 is the last of the 126. With 20 emotions to a page it falls on
    // page 125 / 20 = 6.
    auto last = emotion(125);
    ASSERT_TRUE(last);
    ASSERT_TRUE(ui::drive::tap(*last));
    EXPECT_EQ(input->text_, names[125]);
    saveArtifact(*window, "face-view-last-page", "common");
}

TEST_F(FaceViewTest, PickingPutsTheKeyAtTheCaret)
{
    input->text_ = "你好";
    input->range_ = { 1, 0 };
    ASSERT_TRUE(ui::drive::tap(*emotion(0)));
    EXPECT_EQ(input->text_, "你[微笑]好");
    // The caret moves from 1 past the four units of the inserted key, to 5, and the selection
    // stays empty.
    EXPECT_EQ(input->range_, (foundation::TextRange { 5, 0 }));
    EXPECT_EQ(clicks, 1);
    saveArtifact(*window, "face-view", "common");
}

TEST_F(FaceViewTest, DeleteKeyRemovesAWholeKeyWithoutReportingIt)
{
    input->text_ = "a[微笑]";
    input->range_ = { 5, 0 };
    auto deletes = ui::drive::findAllOf<ui::Button>(*keyboard->faceView());
    std::shared_ptr<ui::Button> del;
    for (const auto& b : deletes)
        if (!std::dynamic_pointer_cast<FaceViewButton>(b)) {
            del = b;
            break;
        }
    ASSERT_TRUE(del);
    showPageOf(del);
    ASSERT_TRUE(ui::drive::tap(*del));
    EXPECT_EQ(input->text_, "a");
    EXPECT_EQ(input->range_, (foundation::TextRange { 1, 0 }));
    // Removing a whole key must not call faceClick. The second tap removes the plain "a" and does,
    // so the count is 1 only after that.
    EXPECT_EQ(clicks, 0);
    ASSERT_TRUE(ui::drive::tap(*del));
    EXPECT_EQ(input->text_, "");
    EXPECT_EQ(clicks, 1);
}

TEST_F(FaceViewTest, SendKeyOnlyForMessagesAndItReachesTheButtonsDelegate)
{
    ASSERT_TRUE(ui::drive::tap(*keyboard->sendButton()));
    ASSERT_EQ(sender->sent.size(), 1u);
    // The delegate receives the very input object attached to the button, not a copy of its text.
    EXPECT_EQ(sender->sent[0], input);

    // Without the message flag the send key is both hidden and disabled.
    auto quiet = FaceView::create({ 0, 0, 320, 195 }, false);
    EXPECT_TRUE(quiet->sendButton()->isHidden());
    EXPECT_FALSE(quiet->sendButton()->isEnabled());
}

TEST_F(FaceViewTest, ResigningPutsTheKeyboardAway)
{
    ASSERT_TRUE(button->resignFirstResponder());
    // Resigning takes the keyboard out of the view tree, but the button still holds it and shows
    // the same object the next time.
    EXPECT_FALSE(keyboard->superview());
    ASSERT_TRUE(button->becomeFirstResponder());
    EXPECT_EQ(button->inputView(), keyboard);  // made once
    EXPECT_TRUE(ui::drive::isShown(*keyboard));
}

}  // namespace
