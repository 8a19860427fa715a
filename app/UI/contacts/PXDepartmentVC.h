// The department tree of one corp with member counts: the left side of the corp tab's drawer.
// A tapped department goes to the corp list beside it by
// "noti_refresh_corpcontact_with_department" with the tree's contact type. Built once when the
// view loads. Main thread only.
#pragma once

#include "app/UI/contacts/PXDepartmentTreeModel.h"
#include "app/UI/contacts/TreeTableView.h"
#include "app/common/RXBaseViewController.h"

#include <memory>
#include <string>

class PXDepartmentVC : public RXBaseViewController, public TreeTableCellDelegate {
public:
    PXDepartmentVC(std::string corpID, std::string contactType);
    [[nodiscard]] std::string className() const override { return "PXDepartmentVC"; }

    [[nodiscard]] const std::string& corpID() const { return corpID_; }
    [[nodiscard]] const std::string& contactType() const { return contactType_; }
    [[nodiscard]] const PXDepartmentTreeModel& tree() const { return tree_; }
    [[nodiscard]] const std::shared_ptr<TreeTableView>& treeTableView() const { return tableView_; }

    // Overrides of TreeTableCellDelegate and ViewController:
    void cellClick(const std::shared_ptr<Node>& node) override;
    void viewDidLoad() override;

private:
    std::string corpID_;
    std::string contactType_;
    PXDepartmentTreeModel tree_;
    std::shared_ptr<TreeTableView> tableView_;
};
