// The developer screen "接口调试": four buttons, each calling one operation of the system (the
// corp address-book download, the task reload, the login screen, a full logout that wipes every
// stored setting). Developer tooling only: no road of the app opens it, and `orbalt --open`
// offers it only in builds with assertions on. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"
#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>
#include <string>

class RXSecVC : public RXBaseViewController {
public:
    // The corp whose address book the first button downloads.
    static constexpr const char* kTestCorpID = "2343452345";

    // What the buttons call; each defaults to the system's own operation. Tests replace them.
    struct Operations {
        std::function<void()> platform;  // corp address-book download
        std::function<void()> task;  // task list reload
    };
    static void setOperations(Operations operations);

    // Unlike other app screens, it keeps the tab bar when pushed.
    RXSecVC();
    [[nodiscard]] std::string className() const override { return "RXSecVC"; }
    void viewDidLoad() override;

    // The four button actions.
    void testPlatformBtnAction();
    void testTaskBtnAction();
    // Presents a login screen in a navigation controller.
    void testLoginBtnAction();
    // Removes every user default and saves, shows "正在登出..." and then posts the logout.
    void testLogoutBtnAction();
};

// Holds a developer screen; adds nothing to its base.
class RXSecNavController : public ui::NavigationController {
public:
    using ui::NavigationController::NavigationController;
    [[nodiscard]] std::string className() const override { return "RXSecNavController"; }
};
