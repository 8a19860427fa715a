// The older department member list: every contact of the current corp, read once when the
// screen is made, narrowed to the direct members of the department the drawer's tree announces
// (everyone for the corp's root department). Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JTContacter;
class JTContactsDatabase;

class PXCorpContactVC : public RXBaseViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate {
public:
    static constexpr const char* kCellID = "contacterCellIdentifier";

    PXCorpContactVC();
    ~PXCorpContactVC() override;
    [[nodiscard]] std::string className() const override { return "PXCorpContactVC"; }

    // The notification handler: reads "nodeID" of the user info.
    void refreshTableViewWithDepartment(const foundation::Notification& notification);
    // Only records the id; the list changes through the notification.
    void setDepartmentID(std::int64_t departmentID) { departmentID_ = departmentID; }
    [[nodiscard]] std::int64_t departmentID() const { return departmentID_; }

    [[nodiscard]] const std::vector<std::shared_ptr<JTContacter>>& allContactsArr() const
    {
        return allContactsArr_;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<JTContacter>>& departmentContactsArr() const
    {
        return departmentContactsArr_;
    }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView();
    [[nodiscard]] const std::shared_ptr<ui::SearchBar>& searchBar();

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    std::shared_ptr<JTContactsDatabase> contactDatabase_;
    std::vector<std::shared_ptr<JTContacter>> allContactsArr_;
    std::vector<std::shared_ptr<JTContacter>> departmentContactsArr_;
    std::int64_t departmentID_ = 0;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<void> searchDisplayController_;
};
