#include "platform/ui/Window.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

class WindowTest : public testing::UiTest {
protected:
    // A fresh key window holding a form with a text field.
    void makeForm()
    {
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        form = std::make_shared<View>(Rect { 0, 0, 375, 300 });
        field = std::make_shared<TextField>(Rect { 10, 10, 200, 40 });
        form->addSubview(field);
        window->addSubview(form);
    }
    std::shared_ptr<View> form;
    std::shared_ptr<TextField> field;
};

// Whatever takes the field out of sight or out of the window takes its keyboard focus too.
TEST_F(WindowTest, FirstResponderGivesUpFocusWhenHiddenOrTakenOut)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        bool keepsFocus;
    };
    std::vector<Case> cases = {
        { "FieldHidden", [this] { field->setHidden(true); }, false },
        { "AncestorHidden", [this] { form->setHidden(true); }, false },
        { "AncestorRemoved", [this] { form->removeFromSuperview(); }, false },
        { "AncestorMovedToADetachedView", [this] { std::make_shared<View>()->addSubview(form); },
            false },
        { "FieldMovedToADetachedView", [this] { std::make_shared<View>()->addSubview(field); },
            false },
        { "AncestorMovedWithinTheWindow",
            [this] {
                auto other = std::make_shared<View>(Rect { 0, 300, 375, 300 });
                window->addSubview(other);
                other->addSubview(form);
            },
            true },
        { "SiblingHidden",
            [this] {
                auto sibling = std::make_shared<View>();
                form->addSubview(sibling);
                sibling->setHidden(true);
            },
            true },
        { "FieldShownAgain", [this] { field->setHidden(false); }, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeForm();
        ASSERT_TRUE(field->becomeFirstResponder());
        ASSERT_TRUE(window->keyboard()->isShown());
        c.change();
        EXPECT_EQ(field->isFirstResponder(), c.keepsFocus);
        EXPECT_EQ(field->isEditing(), c.keepsFocus);
        EXPECT_EQ(window->keyboard()->isShown(), c.keepsFocus);
        field.reset();
        form.reset();
        // Typing must not reach a field that has gone.
        EXPECT_EQ(window->typeText("x"), c.keepsFocus);
    }
}

class EndWatcher : public TextViewDelegate {
public:
    int ended = 0;
    void textViewDidEndEditing(TextView&) override { ++ended; }
};

// A text view that loses its focus by being hidden ends editing like one that resigns.
TEST_F(WindowTest, HiddenTextViewEndsEditing)
{
    auto text = std::make_shared<TextView>(Rect { 0, 320, 375, 100 });
    auto watcher = std::make_shared<EndWatcher>();
    text->setDelegate(watcher);
    window->addSubview(text);
    ASSERT_TRUE(text->becomeFirstResponder());
    text->setHidden(true);
    EXPECT_FALSE(text->isFirstResponder());
    EXPECT_EQ(watcher->ended, 1);
    text->setHidden(false);
    ASSERT_TRUE(text->becomeFirstResponder());
    EXPECT_TRUE(text->resignFirstResponder());
    EXPECT_EQ(watcher->ended, 2);
}

class FocusedController : public ViewController {
public:
    std::string typed;
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    [[nodiscard]] bool acceptsText() const override { return true; }
    void insertText(const std::string& text) override { typed += text; }
};

// A first responder whose view stays in the window can itself die; the window forgets it.
TEST_F(WindowTest, DeadControllerIsNoLongerFirstResponder)
{
    auto controller = std::make_shared<FocusedController>();
    auto view = controller->view();
    window->addSubview(view);
    ASSERT_TRUE(controller->becomeFirstResponder());
    ASSERT_TRUE(window->typeText("a"));
    EXPECT_EQ(controller->typed, "a");
    controller.reset();
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(window->typeText("b"));
    EXPECT_FALSE(window->pressReturnKey());
    EXPECT_FALSE(window->pressBackspace());
    EXPECT_EQ(view->window(), window.get());
}

// A screen let go with its window may still draw on its way out (a voice bubble's last frame
// when its player stops in the screen's destructor): the window is whole while its screens go.
class LastWordController : public ViewController {
public:
    ~LastWordController() override
    {
        if (!bubble)
            return;
        windowAtEnd = bubble->window();
        bubble->setNeedsDisplay();
        if (windowAtEnd)
            damagedAtEnd = windowAtEnd->damagedRects().size();
    }
    std::shared_ptr<View> bubble;
    static inline Window* windowAtEnd = nullptr;
    static inline std::size_t damagedAtEnd = 0;
};

TEST_F(WindowTest, AScreenGoingWithItsWindowMayDrawOnItsWayOut)
{
    auto shown = std::make_shared<Window>();
    Window* const raw = shown.get();
    {
        auto screen = std::make_shared<LastWordController>();
        screen->bubble = std::make_shared<View>(Rect { 10, 10, 100, 40 });
        screen->view()->addSubview(screen->bubble);
        shown->setRootViewController(screen);
    }
    shown->layoutIfNeeded();
    shown->clearDamage();
    LastWordController::windowAtEnd = nullptr;
    shown.reset();
    EXPECT_EQ(LastWordController::windowAtEnd, raw);
    EXPECT_EQ(LastWordController::damagedAtEnd, 1u);
}

}  // namespace
}  // namespace ui
