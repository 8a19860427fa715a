// The shell's navigation controllers: the two that mark the messages and contacts tabs (other
// screens recognise the messages tab by its class), and MainNavigationController, whose bar is
// opaque, white-titled over the skin's bar picture and without a hairline. Main thread only.
#pragma once

#include "platform/ui/NavigationController.h"

#include <memory>
#include <string>

class JTSessionNavController : public ui::NavigationController {
public:
    [[nodiscard]] static std::shared_ptr<JTSessionNavController> create(
        std::shared_ptr<ui::ViewController> root);
    [[nodiscard]] std::string className() const override { return "JTSessionNavController"; }
};

class JTContactsNavController : public ui::NavigationController {
public:
    [[nodiscard]] static std::shared_ptr<JTContactsNavController> create(
        std::shared_ptr<ui::ViewController> root);
    [[nodiscard]] std::string className() const override { return "JTContactsNavController"; }
};

class MainNavigationController : public ui::NavigationController {
public:
    [[nodiscard]] static std::shared_ptr<MainNavigationController> create(
        std::shared_ptr<ui::ViewController> root);
    [[nodiscard]] std::string className() const override { return "MainNavigationController"; }

    // Overrides of ViewController:
    void viewDidLoad() override;
};
