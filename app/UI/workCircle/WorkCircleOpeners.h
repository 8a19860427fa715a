// What the work circle's screens open elsewhere: the moment detail, a person's moments and the
// notifications (filled by the screens that make them), and the navigation controller that
// wraps a modal screen (the shell's, with the app's bar). An opener nobody filled opens
// nothing; without a maker a plain navigation controller is used. Main thread only.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

struct WorkCircleOpeners {
    // The detail of `moment`.
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<EcircleMoment>&)>
        momentDetail;
    // The moments of `blogger` (a user id), headed by `person`.
    std::function<std::shared_ptr<ui::ViewController>(
        const std::string& blogger, const std::shared_ptr<EmployeeModel>& person)>
        personMoments;
    std::function<std::shared_ptr<ui::ViewController>()> notifications;
    // Wraps a screen presented modally (the composer).
    std::function<std::shared_ptr<ui::NavigationController>(
        const std::shared_ptr<ui::ViewController>& root)>
        makeNavigationController;
    // The messages tab's index in the main tab bar: re-selecting it refreshes the timeline.
    int messagesTab = 1;

    [[nodiscard]] static WorkCircleOpeners& shared();
    // A navigation controller around `root`, from the maker or a plain one.
    [[nodiscard]] static std::shared_ptr<ui::NavigationController> navigationControllerFor(
        const std::shared_ptr<ui::ViewController>& root);
};
