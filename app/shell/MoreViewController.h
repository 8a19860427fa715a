// The More tab's root: the signed-in user's own row, the feature rows (QR code, skins, sharing,
// questions, password, about, settings) and the logout row. Main thread only.
#pragma once

#include "platform/ui/ViewController.h"

#include <string>

class MoreViewController : public ui::ViewController {
public:
    MoreViewController();
    ~MoreViewController() override;
    [[nodiscard]] std::string className() const override { return "MoreViewController"; }

    // Overrides of ViewController:
    void viewDidLoad() override;
};
