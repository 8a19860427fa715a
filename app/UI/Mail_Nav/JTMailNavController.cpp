/*
 * Drops the mail composer in from above instead of sliding it like an ordinary push, and runs a
 * stored handler after each appearance.
 */
#include "app/UI/Mail_Nav/JTMailNavController.h"

#include "app/UI/Mail_Nav/internal/MailRoutes.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

#include <utility>

std::shared_ptr<JTMailNavController> JTMailNavController::create(
    std::shared_ptr<ui::ViewController> root)
{
    // As NavigationController::create(): the root's parent link needs the shared pointer.
    auto nav = std::make_shared<JTMailNavController>();
    if (root)
        nav->setViewControllers({ std::move(root) });
    return nav;
}

JTMailNavController::~JTMailNavController()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void JTMailNavController::pushComposer(const std::shared_ptr<ui::ViewController>& composer)
{
    mailroutes::pushComposer(*this, composer);
}

void mailroutes::pushComposer(
    ui::NavigationController& navigation, const std::shared_ptr<ui::ViewController>& composer)
{
    if (!composer)
        return;
    // Pushed first and unanimated, so the frame read next is the one the view has once on the
    // stack, and no slide mixes with the drop.
    navigation.pushViewController(composer, false);
    auto moved = composer->view();
    const ui::Rect end = moved->frame();
    ui::Rect start = end;
    // Starts one full height higher: a view resting at y 0 and 600 high begins at y -600 and ends
    // at 0.
    start.origin.y -= end.size.height;
    ui::View::performWithoutAnimation([&] { moved->setFrame(start); });
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseIn;
    ui::View::animate(
        JTMailNavController::kComposerMoveInSeconds, 0, options, [&] { moved->setFrame(end); });
}

void JTMailNavController::viewDidAppear(bool animated)
{
    ui::NavigationController::viewDidAppear(animated);
    // No handler need be set, and calling an empty std::function would throw.
    if (appearHandler_)
        appearHandler_();
}
