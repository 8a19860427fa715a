// Swapping one child controller's view for another's inside a container controller, with a
// duration read on foundation::Clock. Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace ui {

class ViewController;

// Puts `to`'s view where `from`'s view is (same superview, same place among the siblings; `to`
// keeps its own frame) and takes `from`'s view out at once: the end state is applied at once, as
// every animation here does. Both must be children of `parent`; `from`'s view must be in a
// superview. While `parent` is on screen the two get balanced appearance calls. `completion`
// (may be empty) runs once on the clock after `duration` seconds with true, or with false when
// `parent` died first. A call that breaks these rules asserts.
void transitionBetweenChildren(ViewController& parent, const std::shared_ptr<ViewController>& from,
    const std::shared_ptr<ViewController>& to, double duration,
    std::function<void(bool finished)> completion);

}  // namespace ui
