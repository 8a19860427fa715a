// The mail tab's navigation controller: the mail home screen at its root, every other mail
// screen pushed on it. Opens the composer the mail way: pushed without the push animation
// while the composer's view moves in from the top. Main thread only.
#pragma once

#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>
#include <string>

class JTMailNavController : public ui::NavigationController {
public:
    static constexpr double kComposerMoveInSeconds = 0.4;

    [[nodiscard]] static std::shared_ptr<JTMailNavController> create(
        std::shared_ptr<ui::ViewController> root);
    ~JTMailNavController() override;
    [[nodiscard]] std::string className() const override { return "JTMailNavController"; }

    // Pushes `composer` at once and moves its view in from the top over 0.4 s, easing in.
    void pushComposer(const std::shared_ptr<ui::ViewController>& composer);

    // Runs each time the tab comes on screen (a tap or a selection by code); the tab bar keeps
    // the side drawer's pan off with it.
    void setAppearHandler(std::function<void()> handler) { appearHandler_ = std::move(handler); }

    // Overrides of ViewController:
    void viewDidAppear(bool animated) override;

private:
    std::function<void()> appearHandler_;
};
