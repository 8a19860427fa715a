/*
 * Lists the members of the current corp and narrows them to the department picked in the drawer.
 * The constructor reads all members from the local store into allContactsArr_, and the table shows
 * departmentContactsArr_, which starts as a copy of it. A department notification refills the
 * second list from the first and reloads the table, so narrowing never loses anyone. Selecting a
 * row pushes that person's detail page.
 */
#include "app/UI/contacts/PXCorpContactVC.h"

#include "app/UI/contacts/JTContactsTableViewCell.h"
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/contacts/PXCorpContactDetailVC.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>

using namespace contactsinternal;

namespace {

// Whether the person's `orgs` (a list of texts, or one comma-separated text) names `deptID`.
bool isDirectMember(const JTContacter& person, const std::string& deptID)
{
    const foundation::Value& orgs = person.orgs;
    if (orgs.isString()) {
        std::string_view text = orgs.string();
        while (true) {
            std::size_t comma = text.find(',');
            // Whole entries are compared, so department "1" does not match "12". For "12,3" and
            // "3" the first pass compares "12", drops three characters and the second compares
            // "3". With no comma left, substr takes the rest as the last entry.
            if (text.substr(0, comma) == deptID)
                return true;
            if (comma == std::string_view::npos)
                return false;
            text.remove_prefix(comma + 1);
        }
    }
    const auto& list = orgs.array();
    return std::any_of(list.begin(), list.end(), [&](const foundation::Value& v) {
        // List entries that are not text, such as numbers, are compared by their printed form.
        return (v.isString() ? v.string() : v.description()) == deptID;
    });
}

}  // namespace

PXCorpContactVC::PXCorpContactVC()
    : contactDatabase_(JTContactsDatabase::create())
{
    // The notification is posted on the main thread by the tree's touch handler.
    foundation::NotificationCenter::defaultCenter().addObserver(this,
        kNotiRefreshCorpContactWithDepartment,
        [this](const foundation::Notification& n) { refreshTableViewWithDepartment(n); });
    // The members are read once, for the corp that is current at construction; without a database
    // both lists stay empty and the table has no rows.
    if (contactDatabase_)
        allContactsArr_ = contactDatabase_->getAllLocalContacterWithCorpID(currentCorpID());
    departmentContactsArr_ = allContactsArr_;
}

PXCorpContactVC::~PXCorpContactVC()
{
    // The observer's callback holds a bare this, so it must be gone before the object is.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

const std::shared_ptr<ui::SearchBar>& PXCorpContactVC::searchBar()
{
    if (!searchBar_) {
        searchBar_
            = std::make_shared<ui::SearchBar>(ui::Rect { 0, 0, ui::Screen::size().width, 44 });
        searchBar_->setPlaceholder("搜索");
        searchBar_->setBackgroundImage(ui::Image::named("searchbar_bg"));
    }
    return searchBar_;
}

const std::shared_ptr<ui::TableView>& PXCorpContactVC::tableView()
{
    if (!tableView_) {
        const ui::Size screen = ui::Screen::size();
        // The table's height depends on this: 736 - 62 - 49 = 625 on a 736-point screen, 667 - 64
        // - 49 = 554 on a 667-point one.
        const double bars = screen.height == 736 ? 62 : 64;
        tableView_ = std::make_shared<ui::TableView>(
            ui::Rect { 0, 0, screen.width, screen.height - bars - 49 }, ui::TableViewStyle::Plain);
        tableView_->setBackgroundColor(rgb(235, 235, 235));
        tableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
        tableView_->rowHeight = 55;
        // Needs a shared_ptr owner, so tableView() must not be called from the constructor.
        tableView_->setDataSource(
            std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        tableView_->setDelegate(
            std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    }
    return tableView_;
}

void PXCorpContactVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    // This call also creates searchBar_, which the search hook below reads directly.
    tableView()->setTableHeaderView(searchBar());
    view()->addSubview(tableView());
    // The global search is attached as the view loads, so the field searches from the start.
    if (const auto& attach = JTOlderContactsHooks::installed().searchDisplay)
        searchDisplayController_ = attach(searchBar_, weak_from_this());
}

void PXCorpContactVC::refreshTableViewWithDepartment(const foundation::Notification& notification)
{
    const std::int64_t dept = notification.userInfo["nodeID"].longLongValue();
    std::shared_ptr<JTDepartment> root
        = contactDatabase_ ? contactDatabase_->getRootDeptWithCorpID(currentCorpID()) : nullptr;
    // The root department stands for the whole corp, so its choice restores everyone, including
    // people listed only in departments below it. When no root is found, the choice is treated
    // like any other department.
    if (root && root->deptID == dept) {
        departmentContactsArr_ = allContactsArr_;
    } else {
        // Direct members only, in the store's order.
        const std::string id = std::to_string(dept);
        departmentContactsArr_.clear();
        for (const auto& person : allContactsArr_) {
            if (isDirectMember(*person, id))
                departmentContactsArr_.push_back(person);
        }
    }
    // Tests the field instead of calling the getter, so a choice made before the view loads does
    // not build the table early; the new list is simply there when the table first asks for rows.
    if (tableView_)
        tableView_->reloadData();
}

long PXCorpContactVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(departmentContactsArr_.size());
}

std::shared_ptr<ui::TableViewCell> PXCorpContactVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    const auto& person = departmentContactsArr_.at(static_cast<std::size_t>(path.row));
    if (auto cell
        = std::dynamic_pointer_cast<JTContactsTableViewCell>(table.dequeueReusableCell(kCellID))) {
        // A reused cell still shows its former person and must be refilled; a new one gets the
        // person through its constructor. Both paths pass the same flag, so they should be changed
        // together.
        cell->reusedWithContacter(person, true);
        return cell;
    }
    return std::make_shared<JTContactsTableViewCell>(
        person, ui::TableViewCellStyle::Default, kCellID, true);
}

void PXCorpContactVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    // The row counts within the filtered list, not within allContactsArr_, so it must be looked up
    // in the same list that cellForRow uses.
    const auto& person = departmentContactsArr_.at(static_cast<std::size_t>(path.row));
    // Outside a navigation controller the tap does nothing.
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<PXCorpContactDetailVC>(person), true);
}
