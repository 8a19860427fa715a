/*
 * Lists corps in a table and, on a tap, pushes the contacts root of the tapped corp, handing it
 * the picking state this screen was given. Rows come from a process-wide cell factory if one is
 * installed and answers a cell, otherwise from a plain subtitle cell. The corps are fixed at
 * construction, so row numbers index corps_ directly.
 */
#include "app/UI/contacts/PXRelateCorpListSelectorVC.h"

#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/internal/ContactsLook.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <cassert>

using namespace contactsinternal;

namespace {

// One factory shared by all choosers, empty until installCell sets it. Being a local static, it is
// made on first use, so an install during start-up does not depend on initialisation order.
PXRelateCorpListSelectorVC::CellFactory& cellFactory()
{
    static PXRelateCorpListSelectorVC::CellFactory factory;
    return factory;
}

// The row without an installed one: name above, id and people held below.
std::shared_ptr<ui::TableViewCell> plainCell(
    ui::TableView& table, const PXRelateCorpInfoModel& corp)
{
    auto cell = table.dequeueReusableCell("PXRelateCorpPlainCell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(
            ui::TableViewCellStyle::Subtitle, "PXRelateCorpPlainCell");
    }
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->textLabel().setText(corp.name);
    cell->detailTextLabel().setText(
        "ID: " + std::to_string(corp.id) + "    " + std::to_string(corp.corpMembersNum) + "人");
    return cell;
}

}  // namespace

void PXRelateCorpListSelectorVC::installCell(CellFactory factory)
{
    cellFactory() = std::move(factory);
}

PXRelateCorpListSelectorVC::PXRelateCorpListSelectorVC(
    std::vector<PXRelateCorpInfoModel> hasDownLoadCorps, std::shared_ptr<PXContactPickState> pick)
    : corps_(std::move(hasDownLoadCorps))
    , pick_(std::move(pick))
{
    // Checks the member, since the parameter has been moved from and is null by now.
    assert(pick_ && "the chooser continues a picking: it needs the picking's shared state");
}

void PXRelateCorpListSelectorVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    const ui::Size screen = ui::Screen::size();
    // A 667-point screen gives a table of 603 points, a 736-point one 674.
    const double height = screen.height - (screen.height == 736 ? 62 : 64);
    table_ = std::make_shared<ui::TableView>(ui::Rect { 0, 0, screen.width, height });
    table_->setBackgroundColor(rgb(245, 245, 245));
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->rowHeight = kRowHeight;
    // shared_from_this needs a shared pointer owner. The constructor is public, so the caller must
    // create the screen in one before its view loads.
    table_->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    table_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    view()->addSubview(table_);
}

std::shared_ptr<ui::TableViewCell> PXRelateCorpListSelectorVC::cellForRow(
    ui::TableView& table, ui::IndexPath p)
{
    const auto& corp = corps_.at(static_cast<std::size_t>(p.row));
    if (cellFactory()) {
        // A factory may answer null for a corp; that row then falls back to the plain cell.
        if (auto cell = cellFactory()(table, corp)) {
            cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
            return cell;
        }
    }
    return plainCell(table, corp);
}

void PXRelateCorpListSelectorVC::didSelectRow(ui::TableView& table, ui::IndexPath p)
{
    table.deselectRow(p, false);
    openCorp(p.row);
}

void PXRelateCorpListSelectorVC::openCorp(long row)
{
    // Callers can reach this without the table, so a row outside the list is ignored here.
    if (row < 0 || row >= static_cast<long>(corps_.size()))
        return;
    auto root = PXContactRootVC::createSelector(pick_, corps_[static_cast<std::size_t>(row)]);
    // Outside a navigation controller nothing is shown and the new root is dropped.
    if (auto nav = navigationController())
        nav->pushViewController(root, true);
}
