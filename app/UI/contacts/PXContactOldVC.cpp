/*
 * Lists the phone's people by group and leads from a row to a call or to the person's page.
 * Loading the view builds the table, reads the authorization status and, only when authorized,
 * asks the manager for all people and groups them. From then on the data source methods, the
 * section index and the taps all read that one group array, whose positions are the table's
 * section numbers. Each cell gets the controller as its weak delegate, so its call button comes
 * back to callBtnClick().
 */
#include "app/UI/contacts/PXContactOldVC.h"

#include "app/UI/contacts/PXContactBaseVC.h"
#include "app/UI/contacts/PXContactManager.h"
#include "app/UI/contacts/PXContactModel.h"
#include "app/UI/contacts/PXContactOldDetailVC.h"
#include "app/UI/contacts/PXDialURL.h"
#include "app/UI/contacts/PXLocalContactStore.h"
#include "app/UI/contacts/internal/ContactsLook.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using namespace contactsinternal;

PXContactOldVC::PXContactOldVC()
    : manager_(PXContactManager::shareManager())
{
}

// Builds the table on the first call and returns the same one afterwards. It uses
// shared_from_this(), so it must not be called from the constructor.
const std::shared_ptr<ui::TableView>& PXContactOldVC::mainTableView()
{
    if (!mainTableView_) {
        const ui::Size screen = ui::Screen::size();
        // A height of 736 gives a table of 736 - 62 - 49 = 625 points; 667 gives 667 - 64 - 49 =
        // 554.
        const double bars = screen.height == 736 ? 62 : 64;
        mainTableView_ = std::make_shared<ui::TableView>(
            ui::Rect { 0, 0, screen.width, screen.height - bars - 49 },
            ui::TableViewStyle::Grouped);
        mainTableView_->setBackgroundColor(rgb(235, 235, 235));
        mainTableView_->sectionIndexColor = rgb(51, 51, 51);
        mainTableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
        mainTableView_->rowHeight = 55;
        mainTableView_->setDataSource(
            std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        mainTableView_->setDelegate(
            std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    }
    return mainTableView_;
}

void PXContactOldVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->addSubview(mainTableView());
    // A missing store counts as Restricted. That status, like any other than Authorized and
    // Denied, leaves the list empty without an alert.
    const auto status = manager_->store() ? manager_->store()->authorizationStatus()
                                          : device::AuthorizationStatus::Restricted;
    if (status == device::AuthorizationStatus::Authorized) {
        groupDataSourceModelsArr_ = PXContactManager::newGrpMdlsArrayWithModelsArray(
            manager_->getAllContactModelsArray());
    } else if (status == device::AuthorizationStatus::Denied) {
        // The empty delegate means nobody is told when the alert closes.
        auto alert = std::make_shared<ui::AlertView>("提示", PXContactBaseVC::kRefusalAlertMessage,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
    }
    mainTableView_->reloadData();
}

void PXContactOldVC::reloadTableView()
{
    // The weak pointer keeps a queued redraw from prolonging the controller's life. The member is
    // tested instead of calling mainTableView(), so a redraw asked for before loading does not
    // build the table.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    foundation::DispatchQueue::main()->async([weak] {
        if (auto self = std::static_pointer_cast<PXContactOldVC>(weak.lock());
            self && self->mainTableView_)
            self->mainTableView_->reloadData();
    });
}

long PXContactOldVC::numberOfSections(ui::TableView&)
{
    return static_cast<long>(groupDataSourceModelsArr_.size());
}

long PXContactOldVC::numberOfRowsInSection(ui::TableView&, long section)
{
    // at() throws on a section outside the groups instead of reading past the array.
    return static_cast<long>(
        groupDataSourceModelsArr_.at(static_cast<std::size_t>(section))->contactModelArr.size());
}

std::shared_ptr<ui::TableViewCell> PXContactOldVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    const auto& people
        = groupDataSourceModelsArr_.at(static_cast<std::size_t>(path.section))->contactModelArr;
    const auto& person = people.at(static_cast<std::size_t>(path.row));
    // Every row but the group's last gets a line: of three people, rows 0 and 1 have one and row 2
    // has none.
    const bool hasLine = static_cast<std::size_t>(path.row) + 1 < people.size();
    auto delegate = std::dynamic_pointer_cast<PXCallBtnClickDelegate>(shared_from_this());
    if (auto cell
        = std::dynamic_pointer_cast<PXContactOldCell>(table.dequeueReusableCell(kCellID))) {
        // Person, delegate and line are all set again, as the dequeued cell may come from another
        // row.
        cell->reusedWithContactModel(person, delegate, hasLine);
        return cell;
    }
    return PXContactOldCell::create(person, delegate, kCellID, hasLine);
}

std::optional<std::string> PXContactOldVC::titleForHeaderInSection(ui::TableView&, long section)
{
    return groupDataSourceModelsArr_.at(static_cast<std::size_t>(section))->groupTitle;
}

std::vector<std::string> PXContactOldVC::sectionIndexTitles(ui::TableView&)
{
    // The search symbol makes the index one longer than the sections: with groups A and B, "B" is
    // entry 2 but section 1.
    std::vector<std::string> titles { kIndexSearchSymbol };
    for (const auto& group : groupDataSourceModelsArr_)
        titles.push_back(group->groupTitle);
    return titles;
}

// Finds the section by title and ignores the position passed in, which is off by one because of
// the search symbol. If two groups shared a title, the first would win.
long PXContactOldVC::sectionForSectionIndexTitle(
    ui::TableView& table, const std::string& title, long)
{
    // Scrolls to the top itself and returns -1, the same answer as for a title that no group has.
    if (title == kIndexSearchSymbol) {
        table.setContentOffset({ 0, 0 }, false);
        return -1;
    }
    for (std::size_t i = 0; i < groupDataSourceModelsArr_.size(); ++i) {
        if (groupDataSourceModelsArr_[i]->groupTitle == title)
            return static_cast<long>(i);
    }
    return -1;
}

void PXContactOldVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    const auto& person = groupDataSourceModelsArr_.at(static_cast<std::size_t>(path.section))
                             ->contactModelArr.at(static_cast<std::size_t>(path.row));
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<PXContactOldDetailVC>(person), true);
}

void PXContactOldVC::callBtnClick(const std::shared_ptr<PXContactModel>& person)
{
    // A null person is ignored; otherwise the first number is dialled, whichever others the person
    // has.
    if (person)
        (void)PXDialURL::openTel(person->firstPhone);
}
