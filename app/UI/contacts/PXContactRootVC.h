// The screen behind the contacts tab (browse mode): three lists behind a switcher in the
// navigation bar, the phone book ("个人"), the corp address book with its department drawer
// ("单位", first on screen) and the business cards ("名片"), under the search bar. A root made
// for a downloaded related corp shows that corp's address book alone. It also opens the related
// corps and the card camera. Main thread only.
//
// In select mode it is the conference picker: the same three tabs (or a related corp's address
// book alone) with lists that tick people into one shared picking state, "取消" on the left of
// a first root, and "more" on the corp tab opening the related-corp chooser.
#pragma once

#include "app/UI/contacts/JTContactsSelectedBar.h"
#include "app/UI/contacts/PXContactListModel.h"
#include "app/UI/contacts/PXContactPickState.h"
#include "app/common/ViewControllerBase.h"

#include "platform/ui/SideDrawerController.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

class PXContactVC;
class PXContactSelectVC;
class PXDepartmentVC;

class PXContactRootVC : public ViewControllerBase, public JTContactsSelectedBarDelegate {
public:
    enum class Tab { Personal = 0, Corp = 1, Card = 2 };
    static constexpr long kTagBase = 5100;  // personal, corp, card, expand
    static constexpr double kBarHeight = 50;
    // The expand button's bottom above the corp list's bottom: above the tab bar on every
    // screen height, at creation and after a skin change alike.
    static constexpr double kExpandBottomInset = 138;

    // The contacts tab's root (no model) or a downloaded related corp's.
    [[nodiscard]] static std::shared_ptr<PXContactRootVC> create(
        std::optional<PXRelateCorpInfoModel> model = std::nullopt);
    // A picker root (select mode): the conference screens' own (no model), then given the
    // fixed people and the block by setdisEnableSelectedUsers, or a related corp's opened by
    // the chooser, given the picking's state by setPickState. Both before the view loads.
    [[nodiscard]] static std::shared_ptr<PXContactRootVC> createSelector(
        std::optional<PXRelateCorpInfoModel> model = std::nullopt);
    [[nodiscard]] static std::shared_ptr<PXContactRootVC> createSelector(
        std::shared_ptr<PXContactPickState> pick, std::optional<PXRelateCorpInfoModel> model);
    void setdisEnableSelectedUsers(
        const PXContactPickState::People& fixed, PXContactPickState::FinishBlock finishBlock);
    void setPickState(std::shared_ptr<PXContactPickState> pick);
    [[nodiscard]] bool isSelector() const { return selector_; }
    [[nodiscard]] const std::shared_ptr<PXContactPickState>& pickState() const { return pick_; }
    // The select mode's lists (nullptr in browse mode or before their first use).
    [[nodiscard]] std::shared_ptr<PXContactSelectVC> selectListVC(Tab tab) const;
    ~PXContactRootVC() override;
    [[nodiscard]] std::string className() const override { return "PXContactRootVC"; }

    [[nodiscard]] Tab currentTab() const { return currentTab_; }
    [[nodiscard]] const std::shared_ptr<ui::ViewController>& currentVC() const
    {
        return currentVC_;
    }
    [[nodiscard]] const std::shared_ptr<JTContactsSelectedBar>& searchBar() const
    {
        return searchBar_;
    }
    [[nodiscard]] std::shared_ptr<PXContactVC> personalContactVC() const { return personal_; }
    [[nodiscard]] std::shared_ptr<PXContactVC> corpContactVC() const { return corp_; }
    [[nodiscard]] std::shared_ptr<PXContactVC> bCardContactVC() const { return card_; }
    [[nodiscard]] const std::shared_ptr<PXDepartmentVC>& departmentVC() const
    {
        return department_;
    }
    [[nodiscard]] const std::shared_ptr<ui::SideDrawerController>& enterpriseContactVC() const
    {
        return drawer_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& expandBtn() const { return expandBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& switcherButton(Tab tab) const
    {
        return switcher_[static_cast<std::size_t>(tab)];
    }
    [[nodiscard]] bool leftViewIsOpen() const { return leftViewIsOpen_; }
    [[nodiscard]] std::string corpContactType() const;

    // The switcher's and the expand button's taps, by tag.
    void btnClick(long tag);
    void enterpriseRightBarBtnClick();
    void bCardRightBarBtnClick();
    void changeSkin();

    // Overrides of JTContactsSelectedBarDelegate and ViewController:
    void textFieldTextDidChange(const std::string& text) override;
    std::optional<bool> deleteItemContacterID(
        const std::shared_ptr<JTContacter>& contacter) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    explicit PXContactRootVC(std::optional<PXRelateCorpInfoModel> model, bool selector = false);
    [[nodiscard]] std::shared_ptr<PXContactSelectVC> makeSelectList(
        ContactListKind kind, const std::string& relateCorpID);
    void buildSwitcher();
    void markSelected(Tab tab);
    void switchTo(Tab tab);
    [[nodiscard]] std::shared_ptr<ui::ViewController> childFor(Tab tab);
    void layoutExpandButton();
    void setRightButton(const std::optional<std::string>& image);
    void postSearch(Tab tab, const std::string& text);

    std::optional<PXRelateCorpInfoModel> model_;
    std::string relateCorpID_;
    Tab currentTab_ = Tab::Corp;
    std::shared_ptr<ui::ViewController> currentVC_;
    std::shared_ptr<JTContactsSelectedBar> searchBar_;
    std::shared_ptr<PXContactVC> personal_, corp_, card_;
    std::shared_ptr<PXDepartmentVC> department_;
    std::shared_ptr<ui::SideDrawerController> drawer_;
    std::array<std::shared_ptr<ui::Button>, 3> switcher_;
    std::shared_ptr<ui::Button> expandBtn_;
    bool leftViewIsOpen_ = false;
    bool switching_ = false;
    bool selector_ = false;
    std::shared_ptr<PXContactPickState> pick_;
    std::array<std::shared_ptr<PXContactSelectVC>, 3> selectLists_;
};
