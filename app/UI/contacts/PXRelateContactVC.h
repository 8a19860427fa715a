// A downloaded related corp's address book on a screen of its own: the corp's name as title,
// the selection bar with its search field on top, and the corp list beside the corp's
// department drawer. The select kind (1) builds no list: it shows the bar over an empty drawer.
// The bar's search field hands its text to nothing. Main thread only.
#pragma once

#include "app/UI/contacts/JTContactsSelectedBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/SideDrawerController.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

class PXContactVC;
class PXDepartmentVC;

class PXRelateContactVC : public ui::ViewController, public JTContactsSelectedBarDelegate {
public:
    static constexpr const char* kContactType = "relateEnterpriseSelector";
    static constexpr double kBarHeight = 50;

    [[nodiscard]] static std::shared_ptr<PXRelateContactVC> create(
        PXRelateCorpInfoModel model, std::uint64_t vcType);
    [[nodiscard]] std::string className() const override { return "PXRelateContactVC"; }

    // The expand button's press.
    void btnClick();

    [[nodiscard]] const PXRelateCorpInfoModel& model() const { return model_; }
    [[nodiscard]] std::uint64_t currentVCType() const { return currentVCType_; }
    [[nodiscard]] const std::shared_ptr<ui::SideDrawerController>& deckVC() const
    {
        return deckVC_;
    }
    [[nodiscard]] const std::shared_ptr<JTContactsSelectedBar>& searchBar() const
    {
        return searchBar_;
    }
    // Null for the select kind.
    [[nodiscard]] const std::shared_ptr<PXContactVC>& contactVC() const { return contactVC_; }
    [[nodiscard]] const std::shared_ptr<PXDepartmentVC>& departmentVC() const
    {
        return departmentVC_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& expandBtn() const { return expandBtn_; }
    [[nodiscard]] bool leftViewIsOpen() const { return leftViewIsOpen_; }

    // Overrides of JTContactsSelectedBarDelegate and ViewController:
    void textFieldTextDidChange(const std::string& text) override;
    void viewDidLoad() override;

private:
    PXRelateContactVC(PXRelateCorpInfoModel model, std::uint64_t vcType);
    void setUpDeckVC();

    PXRelateCorpInfoModel model_;
    std::uint64_t currentVCType_;
    std::shared_ptr<ui::SideDrawerController> deckVC_;
    std::shared_ptr<PXContactVC> contactVC_;
    std::shared_ptr<PXDepartmentVC> departmentVC_;
    std::shared_ptr<JTContactsSelectedBar> searchBar_;
    std::shared_ptr<JTContacterMap> dic_;
    std::shared_ptr<ui::Button> expandBtn_;
    bool leftViewIsOpen_ = false;
};
