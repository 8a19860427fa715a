// The container transition of child controllers. The swap happens at once and the appearance
// calls end, and the completion runs, after the duration on the clock, so callers that wait for
// the completion see the same order as on the platform.
#include "platform/ui/ChildTransition.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

namespace ui {

void transitionBetweenChildren(ViewController& parent, const std::shared_ptr<ViewController>& from,
    const std::shared_ptr<ViewController>& to, double duration,
    std::function<void(bool finished)> completion)
{
    assert(from && to && from != to && "a transition needs two different children");
    assert(from->parentViewController().get() == &parent
        && to->parentViewController().get() == &parent
        && "both controllers of a transition must be children of its parent");
    auto fromView = from->view();
    auto container = fromView->superview();
    assert(container && "the outgoing child's view must be on screen");

    const bool onScreen = parent.isVisible();
    if (onScreen) {
        to->beginAppearanceTransition(true, duration > 0);
        from->beginAppearanceTransition(false, duration > 0);
    }
    const auto& siblings = container->subviews();
    auto at = std::find(siblings.begin(), siblings.end(), fromView);
    auto index = static_cast<std::size_t>(at - siblings.begin());
    auto toView = to->view();
    toView->removeFromSuperview();
    container->insertSubview(toView, index);
    fromView->removeFromSuperview();

    std::weak_ptr<ViewController> weakParent = parent.weak_from_this();
    std::weak_ptr<ViewController> weakFrom = from;
    std::weak_ptr<ViewController> weakTo = to;
    foundation::Clock::shared()->after(std::max(0.0, duration),
        [weakParent, weakFrom, weakTo, onScreen, done = std::move(completion)] {
            auto alive = weakParent.lock();
            if (onScreen) {
                if (auto t = weakTo.lock())
                    t->endAppearanceTransition();
                if (auto f = weakFrom.lock())
                    f->endAppearanceTransition();
            }
            if (done)
                done(alive != nullptr);
        });
}

}  // namespace ui
