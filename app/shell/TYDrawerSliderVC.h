// The side drawer: a left menu under the app's main screens (a tab bar controller), uncovered
// when the main screens slide right by a fixed offset. The drawer's state is process-wide: the
// last TYDrawerSliderVC made sets it, and screens anywhere open, close and query it through the
// class operations without holding the drawer. Main thread only; animations read
// foundation::Clock.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class Image;
class ImageView;
class TabBarController;
}  // namespace ui

// Told what the drawer did. The drawer sends each call to the left controller, then to the main
// controller, when that controller derives from this class.
class TYDrawerSliderVCDelegate {
public:
    virtual ~TYDrawerSliderVCDelegate() = default;
    // During a pan: the uncovered fraction, main x ÷ offset (0…1).
    virtual void leftSideViewIsShowing(float fraction) { }
    // After the opening animation.
    virtual void leftSideViewDidShow() { }
    // After the closing animation.
    virtual void leftSideViewDidHide() { }
};

class TYDrawerSliderVC : public ui::ViewController, public ui::GestureRecognizerDelegate {
public:
    static constexpr double kAnimationSeconds = 0.3;
    // While closed, a pan begins only when it starts left of this x (drawer points).
    static constexpr double kEdgeWidth = 50;

    // Replaces the process-wide left controller, main controller and offset (releasing the
    // previous ones) and makes a new transparent cover the size of the main view, which loads
    // the main controller's view. Recognisers come when the drawer's own view loads.
    [[nodiscard]] static std::shared_ptr<TYDrawerSliderVC> create(
        std::shared_ptr<ui::ViewController> left, std::shared_ptr<ui::TabBarController> main,
        double offset);
    TYDrawerSliderVC() = default;
    // A dying drawer takes its recognisers off the main view, so nothing calls back into it.
    ~TYDrawerSliderVC() override;

    [[nodiscard]] std::string className() const override { return "TYDrawerSliderVC"; }

    // Class operations (the process-wide drawer) ----
    // True when the main view stands exactly at the offset (false during a pan).
    [[nodiscard]] static bool isLeftSideShowing();
    // Opens (0.3 s); then enables the tap recogniser and sends leftSideViewDidShow.
    static void showLeftSideVC();
    // Closes from wherever the main view stands (0.3 s); then disables the tap recogniser,
    // takes the cover away and sends leftSideViewDidHide.
    static void hideLeftSideVC();
    // Pushes onto the main controller's selected controller (a navigation controller). While
    // the menu is not closed it first starts closing and pushes without animation.
    static void pushViewController(
        const std::shared_ptr<ui::ViewController>& controller, bool animated);
    // These address the selected tab's navigation controller, as push does. False / nullptr
    // when there is none.
    static bool popToViewController(
        const std::shared_ptr<ui::ViewController>& controller, bool animated);
    static bool popViewControllerAnimated(bool animated);
    [[nodiscard]] static bool containsObject(const std::shared_ptr<ui::ViewController>& controller);
    [[nodiscard]] static std::shared_ptr<ui::ViewController> visibleController();
    [[nodiscard]] static std::shared_ptr<ui::TabBarController> mainVC();
    // The pan recogniser of the last drawer whose view loaded; nullptr before that.
    [[nodiscard]] static std::shared_ptr<ui::PanGestureRecognizer> screenPanGesture();
    // Switches the pan recogniser on or off (nothing before a drawer's view has loaded).
    static void setGestureEnable(bool enabled);
    // With blur on, opening shows a blurred picture of the main screens over them and dims
    // their other subviews. Kept for the life of the process.
    static void setBlurEnable(bool enabled);
    [[nodiscard]] static bool isBlurEnabled();
    // Sets the main view's frame (x limited to 0…offset) and moves the left view after it.
    static void setMainViewFrame(const ui::Rect& frame);
    // With blur on, gives `alpha` to every direct subview of the main view but the cover.
    static void setMainViewAlpha(float alpha);
    // The view rendered at scale 1, the size of its frame.
    [[nodiscard]] static std::shared_ptr<ui::Image> imageFromView(ui::View& view);
    // Lets go of the process-wide menu and main screens (at logout: the screens of a user who
    // left must not live on behind the login screen). The class operations then do nothing.
    static void releaseSharedState();

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of GestureRecognizerDelegate:
    [[nodiscard]] std::optional<bool> gestureRecognizerShouldBegin(
        ui::GestureRecognizer& recognizer) override;
    [[nodiscard]] std::optional<bool> shouldRecognizeSimultaneously(
        ui::GestureRecognizer&, ui::GestureRecognizer&) override
    {
        return true;
    }

private:
    void tapGestureAction();
    void panGestureAction(ui::PanGestureRecognizer& pan);

    std::shared_ptr<ui::ViewController> left_;
    std::shared_ptr<ui::TabBarController> main_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
};

// Test access to the process-wide state.
class TYDrawerSliderVCTestApi {
public:
    [[nodiscard]] static std::shared_ptr<ui::ViewController> leftVC();
    [[nodiscard]] static double offset();
    [[nodiscard]] static std::shared_ptr<ui::ImageView> coverView();
    [[nodiscard]] static std::shared_ptr<ui::TapGestureRecognizer> tapGesture();
    // 0 before any pan change, 3 moving right or standing, 4 moving left.
    [[nodiscard]] static int panDirection();
    // Forgets every drawer (between tests).
    static void reset();
};

// A navigation controller that carries an offset nobody reads; its view is white.
class TYDrawerMainNavC : public ui::NavigationController {
public:
    [[nodiscard]] static std::shared_ptr<TYDrawerMainNavC> create(
        std::shared_ptr<ui::ViewController> root, double offset);
    explicit TYDrawerMainNavC(double offset)
        : offset_(offset)
    {
    }
    [[nodiscard]] std::string className() const override { return "TYDrawerMainNavC"; }
    [[nodiscard]] double offset() const { return offset_; }
    void viewDidLoad() override;

private:
    double offset_;
};
