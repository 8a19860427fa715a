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
