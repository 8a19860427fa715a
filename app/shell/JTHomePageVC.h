// The home tab's root: a self-scrolling banner of three promotions, a grid of function items
// and the corp's announcement ticker. Main thread only.
#pragma once

#include "app/common/ViewControllerBase.h"

#include <string>

class JTHomePageVC : public ViewControllerBase {
public:
    JTHomePageVC();
    ~JTHomePageVC() override;
    [[nodiscard]] std::string className() const override { return "JTHomePageVC"; }

    // Overrides of ViewController:
    void viewDidLoad() override;
};
