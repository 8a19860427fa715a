/*
 * Shows and hides the on-screen keyboard through a text field and compares, at chosen moments of
 * the slide, where the keyboard and a bar above it are presented. The bar is moved by a
 * notification handler that reads the end frame and duration from each notification and animates
 * with them.
 */
#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace ui {
namespace {

class KeyboardTest : public testing::UiTest { };

// The keyboard slides up over its announced duration and down again, and a view that moves
// in the will-show handler with that duration moves along with it, frame for frame.
TEST_F(KeyboardTest, TheKeyboardAndABarMovedWithItSlideTogether)
{
    auto field = std::make_shared<TextField>(Rect { 10, 100, 200, 30 });
    window->addSubview(field);
    auto bar = std::make_shared<View>(Rect { 0, 617, 375, 50 });
    window->addSubview(bar);
    std::vector<double> durations;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // One handler serves both directions: the end frame's top is 667 − height on showing and 667
    // on hiding, and the bar's top is set 50 above it.
    auto follow = [&](const foundation::Notification& n) {
        durations.push_back(keyboardAnimationDuration(n));
        Rect end = keyboardFrameEnd(n);
        View::animate(keyboardAnimationDuration(n), [&] {
            bar->setFrame({ 0, end.y() - 50, 375, 50 });
        });
    };
    center.addObserver(this, kKeyboardWillShowNotification, follow);
    center.addObserver(this, kKeyboardWillHideNotification, follow);

    auto now = [&] { return clock->monotonic(); };
    // frame() jumps to its final value at once, so the moving edge is worked out from the
    // presented centre at the current time.
    auto keyboardTop = [&] {
        auto kb = window->keyboard();
        return kb->presentationCenter(now()).y - kb->bounds().height() / 2;
    };
    auto barBottom = [&] { return bar->presentationCenter(now()).y + 25; };
    ASSERT_TRUE(field->becomeFirstResponder());
    const double height = window->keyboard()->bounds().height();
    EXPECT_EQ(window->keyboard()->frame().y(), 667 - height);  // the model at once
    EXPECT_DOUBLE_EQ(keyboardTop(), 667);
    clock->runFor(kKeyboardAnimationDuration / 2);
    EXPECT_NEAR(keyboardTop(), 667 - height / 2, 1e-6);
    EXPECT_NEAR(barBottom(), keyboardTop(), 1e-6);
    clock->runFor(kKeyboardAnimationDuration / 2);
    EXPECT_DOUBLE_EQ(keyboardTop(), 667 - height);
    EXPECT_DOUBLE_EQ(barBottom(), 667 - height);

    field->resignFirstResponder();
    clock->runFor(kKeyboardAnimationDuration / 2);
    EXPECT_NEAR(keyboardTop(), 667 - height / 2, 1e-6);
    EXPECT_NEAR(barBottom(), keyboardTop(), 1e-6);
    clock->runFor(kKeyboardAnimationDuration / 2);
    EXPECT_EQ(window->keyboard()->superview(), nullptr);
    EXPECT_DOUBLE_EQ(barBottom(), 667);
    EXPECT_EQ(durations,
        (std::vector<double> { kKeyboardAnimationDuration, kKeyboardAnimationDuration }));
    // The handler holds references to locals of this test, so it must be removed before they go
    // out of scope.
    center.removeObserver(this);
}

}  // namespace
}  // namespace ui
