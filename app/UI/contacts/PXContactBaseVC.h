// The base of the contacts tab's lists: it owns the list's data (a PXContactListModel) and the
// table, and loads the people of its kind: the phone book once when the view loads (with the
// refusal alert when access was denied), the corp once when the view loads, the business cards
// once per appearance. Subclasses draw the rows and react to taps. Main thread only.
#pragma once

#include "app/UI/contacts/PXContactListModel.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class JTContactsDatabase;
class JTContactsSelectedBar;
class PXContactManager;

class PXContactBaseVC : public RXBaseViewController {
public:
    static constexpr const char* kRefusalAlertMessage
        = "请到\"设置->隐私->通讯录\"功能中，找到应用程序\"Orbalt\"开启权限";

    PXContactBaseVC(ContactListKind kind, std::string relateCorpID);
    [[nodiscard]] std::string className() const override { return "PXContactBaseVC"; }

    [[nodiscard]] ContactListKind currentVCType() const { return model_.kind(); }
    [[nodiscard]] const std::string& relateCorpID() const { return relateCorpID_; }
    [[nodiscard]] const std::string& contactType() const { return contactType_; }
    void setContactType(std::string type) { contactType_ = std::move(type); }
    void setSearchBar(std::weak_ptr<JTContactsSelectedBar> bar) { searchBar_ = std::move(bar); }
    [[nodiscard]] PXContactListModel& listModel() { return model_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& mainTableView() const { return table_; }
    // The corp a corp list shows: the related corp, else the current one.
    [[nodiscard]] std::string listCorpID() const;
    // How many card loads this list started (one per appearance).
    [[nodiscard]] int cardLoads() const { return cardLoads_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

protected:
    void setupUI();
    void setupData();
    // Asks the server for the cards; the answer replaces the full list on the main queue.
    void loadCards();
    [[nodiscard]] virtual std::shared_ptr<ui::TableViewDataSource> tableDataSource() = 0;
    [[nodiscard]] virtual std::shared_ptr<ui::TableViewDelegate> tableDelegate() = 0;

    PXContactListModel model_;
    std::string relateCorpID_;
    std::string contactType_;
    std::weak_ptr<JTContactsSelectedBar> searchBar_;
    std::shared_ptr<JTContactsDatabase> contacterDB_;
    std::shared_ptr<PXContactManager> manager_;
    std::shared_ptr<ui::TableView> table_;
    int cardLoads_ = 0;
};
