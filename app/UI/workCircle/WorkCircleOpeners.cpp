#include "app/UI/workCircle/WorkCircleOpeners.h"

#include "platform/ui/NavigationController.h"

WorkCircleOpeners& WorkCircleOpeners::shared()
{
    static WorkCircleOpeners openers;
    return openers;
}

std::shared_ptr<ui::NavigationController> WorkCircleOpeners::navigationControllerFor(
    const std::shared_ptr<ui::ViewController>& root)
{
    if (auto& make = shared().makeNavigationController)
        if (auto nav = make(root))
            return nav;
    return ui::NavigationController::create(root);
}

std::shared_ptr<ui::ViewController> WorkCircleOpeners::detailFor(
    const WorkCircleDetailOpening& opening)
{
    if (!opening.moment)
        return nullptr;
    if (auto& make = shared().momentDetailOpening)
        return make(opening);
    if (auto& make = shared().momentDetail)
        return make(opening.moment);
    return nullptr;
}

std::shared_ptr<ui::ViewController> WorkCircleOpeners::notificationsFor(
    const WorkCircleDetailChanges& changes)
{
    if (auto& make = shared().notificationsReporting)
        return make(changes);
    if (auto& make = shared().notifications)
        return make();
    return nullptr;
}
