// The side drawer. Once shown, the left view stays in the tree under the centre view (so it
// takes part in the drawer's appearance calls) and is hidden while closed, so taps and drawing
// never reach it.
#include "platform/ui/SideDrawerController.h"

#include "platform/ui/View.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace ui {

std::shared_ptr<SideDrawerController> SideDrawerController::create(
    std::shared_ptr<ViewController> centre, std::shared_ptr<ViewController> left,
    double leftFraction)
{
    assert(centre && left && "a drawer needs a centre and a left controller");
    assert(leftFraction > 0 && leftFraction <= 1 && "the left side is a fraction of the width");
    std::shared_ptr<SideDrawerController> drawer(
        new SideDrawerController(std::move(centre), std::move(left), leftFraction));
    drawer->addChildViewController(drawer->left_);
    drawer->addChildViewController(drawer->centre_);
    return drawer;
}

SideDrawerController::SideDrawerController(
    std::shared_ptr<ViewController> centre, std::shared_ptr<ViewController> left, double fraction)
    : centre_(std::move(centre))
    , left_(std::move(left))
    , leftFraction_(fraction)
{
}

double SideDrawerController::leftSideWidth()
{
    return isViewLoaded() ? view()->bounds().width() * leftFraction_ : 0;
}

void SideDrawerController::viewDidLoad()
{
    auto root = view();
    root->setClipsToBounds(true);
    // The left side is loaded when it is first shown: a drawer that is never opened never
    // pays for building it.
    root->addSubview(centre_->view());
    layoutSides();
}

void SideDrawerController::viewWillLayoutSubviews()
{
    layoutSides();
}

void SideDrawerController::layoutSides()
{
    if (!isViewLoaded())
        return;
    Rect bounds = view()->bounds();
    if (left_->isViewLoaded() && left_->view()->superview().get() == view().get()) {
        Rect leftFrame = left_->view()->frame();
        // The left controller keeps its own height and place; only its right edge is bounded.
        leftFrame.size.width = std::min(leftFrame.width(), bounds.width());
        left_->view()->setFrame(leftFrame);
    }
    double x = leftShowing_ ? leftSideWidth() : 0;
    centre_->view()->setFrame({ x, 0, bounds.width(), bounds.height() });
}

void SideDrawerController::showLeftSide(bool animated)
{
    setShowing(true, animated);
}

void SideDrawerController::hideLeftSide(bool animated)
{
    setShowing(false, animated);
}

void SideDrawerController::toggleLeftSide(bool animated)
{
    setShowing(!leftShowing_, animated);
}

void SideDrawerController::setShowing(bool showing, bool animated)
{
    if (showing == leftShowing_)
        return;
    leftShowing_ = showing;
    auto root = view();
    if (showing) {
        auto leftView = left_->view();
        if (leftView->superview() != root) {
            root->insertSubview(leftView, 0);
            if (isVisible()) {
                left_->beginAppearanceTransition(true, animated);
                left_->endAppearanceTransition();
            }
        }
        leftView->setHidden(false);
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    View::animate(
        animated ? kSlideSeconds : 0, [this] { layoutSides(); },
        [weak, showing](bool) {
            auto self = std::static_pointer_cast<SideDrawerController>(weak.lock());
            // A toggle during the slide decides again; only the last state hides the side.
            if (self && !showing && !self->leftShowing_)
                self->left_->view()->setHidden(true);
        });
}

}  // namespace ui
