/*
 * Builds the department tree with its counts when the view loads, hands both to a tree table, and
 * turns each tapped node into a notification that carries the corp and contact type given at
 * construction.
 */
#include "app/UI/contacts/PXDepartmentVC.h"

#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"

PXDepartmentVC::PXDepartmentVC(std::string corpID, std::string contactType)
    : corpID_(std::move(corpID))
    , contactType_(std::move(contactType))
{
}

void PXDepartmentVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    const ui::Size screen = ui::Screen::size();
    view()->setBackgroundColor(contactsinternal::rgb(245, 245, 245));
    // Built before the table, which takes the nodes and counts at creation; tree_ is empty until
    // the view loads.
    tree_ = PXDepartmentTreeModel::build(JTContactsDatabase::create(), corpID_);
    tableView_ = TreeTableView::create(
        { 0, 2, screen.width, screen.height - 164 }, tree_.nodeDataArr, tree_.departCountDic);
    tableView_->setBackgroundColor(contactsinternal::rgb(245, 245, 245));
    tableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    // shared_from_this() needs a shared_ptr already owning the controller, so this cannot move
    // into the constructor.
    tableView_->setTreeTableCellDelegate(
        std::dynamic_pointer_cast<TreeTableCellDelegate>(shared_from_this()));
    view()->addSubview(tableView_);
}

void PXDepartmentVC::cellClick(const std::shared_ptr<Node>& node)
{
    foundation::logInfo("contacts", node->name + ", " + std::to_string(node->nodeId));
    // The id is widened to long long to give "nodeID" one fixed integer type.
    foundation::NotificationCenter::defaultCenter().post(kNotiRefreshCorpContactWithDepartment, {},
        foundation::Dictionary { { "nodeName", node->name },
            { "nodeID", static_cast<long long>(node->nodeId) }, { "type", contactType_ },
            { "corpID", corpID_ } });
}
