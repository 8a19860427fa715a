// Developer screens for trying parts of the system by hand: RXOneVC, an empty page, and its
// navigation controller. Developer tooling only: no road of the app opens them, and `orbalt
// --open` offers them only in builds with assertions on. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"
#include "platform/ui/NavigationController.h"

#include <memory>
#include <string>

class RXOneVC : public RXBaseViewController {
public:
    // Unlike other app screens, it keeps the tab bar when pushed.
    RXOneVC();
    [[nodiscard]] std::string className() const override { return "RXOneVC"; }
    void viewDidLoad() override;
};

// Holds a developer screen; adds nothing to its base.
class RXOneNavController : public ui::NavigationController {
public:
    using ui::NavigationController::NavigationController;
    [[nodiscard]] std::string className() const override { return "RXOneNavController"; }
};
