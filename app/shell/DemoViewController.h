// The demo screen the shell shows until the real screens are wired in: a navigation bar, a
// label with Chinese text, a button and a text field. Tapping the button shows a toast.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

class DemoViewController : public ui::ViewController {
public:
    [[nodiscard]] std::string className() const override { return "DemoViewController"; }
    void viewDidLoad() override;

    [[nodiscard]] std::shared_ptr<ui::Label> label() const { return label_; }
    [[nodiscard]] std::shared_ptr<ui::Button> button() const { return button_; }
    [[nodiscard]] std::shared_ptr<ui::TextField> field() const { return field_; }

private:
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::TextField> field_;
};
