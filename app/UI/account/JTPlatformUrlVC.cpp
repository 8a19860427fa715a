/*
 * Offers the built-in server address sets as a table and makes the tapped one current. viewDidLoad
 * builds the table and fills urlObjectArray_; the data source methods read that array by row, and
 * didSelectRow takes the chosen set from it and hands it to JTPlatformAPI. The array keeps its
 * order after loading, so a row number stays a valid index to its set.
 */
#include "app/UI/account/JTPlatformUrlVC.h"

#include "app/api/JTPlatformAPI.h"

#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

void JTPlatformUrlVC::viewDidLoad()
{
    // The table starts under the navigation bar, not beneath it.
    edgesForExtendedLayout = ui::RectEdge::None;
    ui::Size screen = ui::Screen::size();
    // The table leaves room for the bars: 113 points, 111 on the 736-point-high screen.
    double reserved = screen.height == 736 ? 111 : 113;
    platformUrlTableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - reserved }, ui::TableViewStyle::Plain);
    // shared_from_this needs this screen to be owned by a shared_ptr already, so it must not be
    // loaded from a stack object.
    auto self = std::dynamic_pointer_cast<JTPlatformUrlVC>(shared_from_this());
    platformUrlTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    platformUrlTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(platformUrlTableView_);
    // Filled before reloadData, because the row count is read from this array; the development set
    // becomes row 0.
    urlObjectArray_ = { JTPlatformUrlObject::createWithDevelopUrl(),
        JTPlatformUrlObject::createWithDistributionUrl() };
    platformUrlTableView_->reloadData();
}

long JTPlatformUrlVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(urlObjectArray_.size());
}

std::shared_ptr<ui::TableViewCell> JTPlatformUrlVC::cellForRow(ui::TableView&, ui::IndexPath path)
{
    auto cell = std::make_shared<ui::TableViewCell>(
        ui::TableViewCellStyle::Subtitle, "networkStatusCell");
    const auto& set = urlObjectArray_.at(static_cast<std::size_t>(path.row));
    cell->textLabel().setText(set->title);
    cell->detailTextLabel().setText(set->platformUrl);
    return cell;
}

std::optional<double> JTPlatformUrlVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return 44.0;
}

void JTPlatformUrlVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= urlObjectArray_.size())
        return;
    auto set = urlObjectArray_[static_cast<std::size_t>(path.row)];
    set->isCurrent = true;
    // The switch takes effect before it is saved. If the file cannot be written, the choice still
    // holds for this run and the picker still closes.
    JTPlatformAPI::setPlatformUrl(set);
    if (!JTPlatformUrlObject::saveAsCurrent(set))
        foundation::logError("api", "platformUrl.plist could not be written");
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}
