// The base screen most app screens derive from: pushed, it hides the tab bar; its view is
// white and laid out below the bars; and unless its own title is 1 to 3 characters long, the
// next screen's back button reads "返回" instead of that title. Main thread only.
#pragma once

#include "app/common/ViewControllerBase.h"

#include <string>

class RXBaseViewController : public ViewControllerBase {
public:
    RXBaseViewController();
    [[nodiscard]] std::string className() const override { return "RXBaseViewController"; }

    // True when the next screen's back button must read "返回" for a screen titled `title`:
    // an empty title or one longer than 3 UTF-16 units (a shorter one shows itself).
    [[nodiscard]] static bool backItemNeedsTitle(const std::string& title);

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
};
