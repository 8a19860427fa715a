// A side-drawer container: a centre controller that fills the container and a left controller
// whose view lies under the centre's left part. Opening slides the centre right by the left
// side's width, which is at most a fraction of the container's width (0.4 unless set), and
// uncovers the left side; closing slides it back. Main thread only; the slide is an animation
// on foundation::Clock (end state at once).
#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace ui {

class SideDrawerController : public ViewController {
public:
    static constexpr double kDefaultLeftFraction = 0.4;
    static constexpr double kSlideSeconds = 0.25;

    // Both controllers become children of the drawer; neither may be null.
    [[nodiscard]] static std::shared_ptr<SideDrawerController> create(
        std::shared_ptr<ViewController> centre, std::shared_ptr<ViewController> left,
        double leftFraction = kDefaultLeftFraction);

    [[nodiscard]] std::string className() const override { return "SideDrawerController"; }

    [[nodiscard]] const std::shared_ptr<ViewController>& centreViewController() const
    {
        return centre_;
    }
    [[nodiscard]] const std::shared_ptr<ViewController>& leftViewController() const
    {
        return left_;
    }
    // The width the left side shows: the fraction of the drawer's width.
    [[nodiscard]] double leftSideWidth();
    [[nodiscard]] bool isLeftSideShowing() const { return leftShowing_; }
    void showLeftSide(bool animated = true);
    void hideLeftSide(bool animated = true);
    void toggleLeftSide(bool animated = true);

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    SideDrawerController(std::shared_ptr<ViewController> centre,
        std::shared_ptr<ViewController> left, double leftFraction);
    void layoutSides();
    void setShowing(bool showing, bool animated);

    std::shared_ptr<ViewController> centre_;
    std::shared_ptr<ViewController> left_;
    double leftFraction_;
    bool leftShowing_ = false;
};

}  // namespace ui
