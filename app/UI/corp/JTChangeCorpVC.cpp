// The corp switch page. Service answers reach the page through a weak pointer; the switch's
// notification is posted even when the page is gone, since the corp was entered.
#include "app/UI/corp/JTChangeCorpVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/corp/JTCreateCorpVC.h"
#include "app/UI/corp/internal/CorpRules.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTProfile.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace {

// Lists the user's corps in section 0 and a single create row in section 1. viewDidLoad builds the
// table and then asks the service for the corps; showCorps stores the answer and reloads, and from
// then on row numbers in section 0 are indexes into corpArray_. A tap on a corp sends a login
// request, whose success posts the notification and reloads the table. The check mark is not
// stored in the page: it is worked out from the profile whenever a cell is built.
constexpr const char* kReuseID = "ChangeCorpViewCell";

}  // namespace

// Reads the profile on each call, so a table reload is all it takes to bring the mark in line with
// the stored id. With no stored id, no corp counts as current.
bool JTChangeCorpVC::isCurrentCorp(const JTCorpInfo& corp)
{
    auto current = JTProfile::shareInstance()->getCorpID();
    return current && *current == corp.corpID;
}

void JTChangeCorpVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    const ui::Color grey = ui::Color::rgb(245, 245, 245);
    view()->setBackgroundColor(grey);
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);

    const double width = ui::Screen::size().width;
    const float height = ui::Screen::size().height == 736 ? 605 : 603;
    tableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, layout::scaled(375), layout::scaled(height) },
        ui::TableViewStyle::Grouped);
    // The header and footer views are almost flat, so the visible gap above the first row comes
    // from heightForHeaderInSection.
    tableView_->setTableHeaderView(
        std::make_shared<ui::View>(ui::Rect { 0, 0, width, layout::scaled(0.01f) }));
    tableView_->setTableFooterView(
        std::make_shared<ui::View>(ui::Rect { 0, 0, width, layout::scaled(0.01f) }));
    tableView_->setBackgroundColor(grey);
    tableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    tableView_->separatorInset = ui::EdgeInsets {};
    // shared_from_this() requires that the page is already owned by a shared_ptr; it cannot be
    // used as a plain local object.
    auto self = std::static_pointer_cast<JTChangeCorpVC>(shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(tableView_);
    // Comes last because showCorps reloads tableView_ without checking that it exists.
    initData();
}

void JTChangeCorpVC::initData()
{
    Alert::showLoadingView(view(), kLoadingText);
    // Set before the request goes out, so an answer delivered at once is not overwritten by a late
    // true.
    loading_ = true;
    std::weak_ptr<JTChangeCorpVC> weak
        = std::static_pointer_cast<JTChangeCorpVC>(shared_from_this());
    JTPlatformManager::getUserCorps(
        [weak](const std::vector<std::shared_ptr<JTCorpInfo>>& corps) {
            // Dismissed before the page is looked up, so the loading view also goes away when the
            // page no longer exists.
            Alert::dismissLoadingView();
            if (auto self = weak.lock())
                self->showCorps(corps);
        },
        [weak](const JTError& error) {
            Alert::dismissLoadingView();
            // corpArray_ is left as it was. After a failed first load it is empty, and the table
            // offers just the create row.
            if (auto self = weak.lock())
                self->loading_ = false;
            corprules::showErrorAlert(error.displayText());
        });
}

void JTChangeCorpVC::showCorps(std::vector<std::shared_ptr<JTCorpInfo>> corps)
{
    loading_ = false;
    // The list is replaced, not extended. The reload must follow directly, because row counts and
    // cells are both read from corpArray_.
    corpArray_ = std::move(corps);
    tableView_->reloadData();
}

long JTChangeCorpVC::numberOfRowsInSection(ui::TableView&, long section)
{
    return section == 0 ? static_cast<long>(corpArray_.size()) : 1;
}

std::shared_ptr<ui::TableViewCell> JTChangeCorpVC::cellForRow(ui::TableView&, ui::IndexPath path)
{
    // A new cell is built for each call, so no separator or check mark is carried over from
    // another row.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kReuseID);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->textLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", layout::scaled(16)));
    if (path.section == 1) {
        cell->textLabel().setText(kCreateRowText);
        cell->textLabel().setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel().setTextColor(ui::Color::rgb(92, 154, 254));
        return cell;
    }
    // The row must be below corpArray_.size(). That holds as long as the table asks only for rows
    // counted by numberOfRowsInSection.
    const auto& corp = corpArray_[static_cast<std::size_t>(path.row)];
    cell->textLabel().setText(corp->corpName);
    cell->textLabel().setTextColor(ui::Color::rgb(51, 51, 51));
    cell->accessoryType = isCurrentCorp(*corp) ? ui::TableViewCellAccessory::Checkmark
                                               : ui::TableViewCellAccessory::None;
    // Draws a line under each corp but the last: with three corps, rows 0 and 1 get one and row 2
    // does not.
    if (static_cast<std::size_t>(path.row) + 1 < corpArray_.size()) {
        // Must equal the height returned by heightForRow, or the line no longer sits on the row's
        // bottom edge.
        const double rowHeight = layout::scaled(55);
        auto line = std::make_shared<ui::View>(
            ui::Rect { 0, rowHeight - 0.5, ui::Screen::size().width, 0.5 });
        line->setBackgroundColor(ui::Color::rgb(229, 229, 229));
        cell->contentView().addSubview(line);
    }
    return cell;
}

std::optional<double> JTChangeCorpVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return layout::scaled(55);
}

std::optional<double> JTChangeCorpVC::heightForHeaderInSection(ui::TableView&, long)
{
    return layout::scaled(10);
}

std::optional<double> JTChangeCorpVC::heightForFooterInSection(ui::TableView&, long)
{
    return 0.01;
}

void JTChangeCorpVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    // Handled before the range check, because the create row is not an index into corpArray_.
    if (path.section == 1) {
        // The event is counted on the tap itself, even when there is no navigation controller to
        // push the next page.
        device::Analytics::shared()->event("Begin_To_CreatCorp");
        if (auto nav = navigationController())
            nav->pushViewController(std::make_shared<JTCreateCorpVC>(), true);
        return;
    }
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= corpArray_.size())
        return;
    const auto& corp = corpArray_[static_cast<std::size_t>(path.row)];
    std::weak_ptr<JTChangeCorpVC> weak
        = std::static_pointer_cast<JTChangeCorpVC>(shared_from_this());
    JTPlatformManager::loginCorpWithCorpID(
        corp->corpID, corp->corpName,
        [weak] {
            foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
            // The reload makes cellForRow compare the ids again, which moves the check mark to the
            // corp just entered.
            if (auto self = weak.lock())
                self->tableView_->reloadData();
        },
        [](const JTError& error) { corprules::showErrorAlert(error.displayText()); });
}
