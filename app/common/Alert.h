// Short feedback over a screen: a toast that goes away by itself after one second and a
// loading box with an animated spinner that stays until dismissed. Both cover the container
// with a touch-swallowing overlay. One of them at a time in the process; a new one replaces
// the old at once. Main thread only.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

class Alert {
public:
    Alert() = delete;

    // Shows `message` in a dark box 40 points above the centre of the screen; after one second
    // on the clock the toast's own views go and then `callback` runs (on the main queue).
    // A toast replaced by a newer toast or loading box leaves those alone and still calls back.
    static void showPopInfoWithTimeout(const std::shared_ptr<ui::View>& container,
        const std::string& message, std::function<void()> callback = nullptr);
    // The loading box with `text` under the 72 × 72 animation, until dismissLoadingView().
    static void showLoadingView(
        const std::shared_ptr<ui::View>& container, const std::string& text);
    // The same with the text of the "Loading" string.
    static void showLoadingView(const std::shared_ptr<ui::View>& container);
    // Removes whatever toast or loading box is up; harmless when nothing is.
    static void dismissLoadingView();
    [[nodiscard]] static bool isAlertViewShowing();

    // The current views, for tests (null when none).
    [[nodiscard]] static std::shared_ptr<ui::View> overlayView();
    [[nodiscard]] static std::shared_ptr<ui::View> boxView();
    [[nodiscard]] static std::shared_ptr<ui::Label> labelView();
    [[nodiscard]] static std::shared_ptr<ui::ImageView> animationView();
};
