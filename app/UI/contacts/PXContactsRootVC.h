// The older contacts root: three tabs in the navigation bar ("个人" the phone-book list, "单位"
// the corp's member list beside its department drawer, "名片" an empty page), switched with a
// one-second flip. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/SideDrawerController.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <memory>
#include <string>

class PXContactOldVC;
class PXCorpContactVC;
class PXDepartmentVC;

class PXContactsRootVC : public ui::ViewController {
public:
    enum class Tab { Personal = 0, Corp = 1, Card = 2 };
    static constexpr long kTagBase = 5200;  // personal, corp, card
    static constexpr double kFlipSeconds = 1.0;

    PXContactsRootVC();
    [[nodiscard]] std::string className() const override { return "PXContactsRootVC"; }

    // A tab button's press, by tag.
    void btnClick(long tag);
    // The drawer button's press: opens the department tree when closed, closes it when open.
    void btn();

    [[nodiscard]] const std::shared_ptr<ui::ViewController>& currentVC() const
    {
        return currentVC_;
    }
    [[nodiscard]] std::shared_ptr<PXContactOldVC> personalContactVC();
    [[nodiscard]] std::shared_ptr<ui::SideDrawerController> companyDeckVC();
    [[nodiscard]] std::shared_ptr<ui::ViewController> bCardDrawerVC();
    [[nodiscard]] const std::shared_ptr<PXCorpContactVC>& corpContactVC() const { return corp_; }
    [[nodiscard]] const std::shared_ptr<PXDepartmentVC>& departmentVC() const
    {
        return department_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& tabButton(Tab tab) const
    {
        return tabs_[static_cast<std::size_t>(tab)];
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& expandButton() const { return expand_; }
    [[nodiscard]] bool isSwitching() const { return switching_; }

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    [[nodiscard]] std::shared_ptr<ui::ViewController> childFor(Tab tab);

    std::shared_ptr<PXContactOldVC> personal_;
    std::shared_ptr<ui::SideDrawerController> deck_;
    std::shared_ptr<PXCorpContactVC> corp_;
    std::shared_ptr<PXDepartmentVC> department_;
    std::shared_ptr<ui::ViewController> card_;
    std::shared_ptr<ui::ViewController> currentVC_;
    std::array<std::shared_ptr<ui::Button>, 3> tabs_;
    std::shared_ptr<ui::Button> expand_;
    bool switching_ = false;
};
