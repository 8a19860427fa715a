/*
 * Shows a two-row question list in a table that the controller itself feeds and answers as data
 * source and delegate. Choosing the first row records a usage event and pushes a web page whose
 * address comes from the current server set; the other row does nothing.
 */
#include "app/shell/FAQTableViewController.h"

#include "app/api/JTPlatformAPI.h"
#include "app/common/JTWebViewController.h"

#include "platform/device/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kRowTitles[] = { "随心议相关问题", "送费相关问题" };

}  // namespace

FAQTableViewController::FAQTableViewController() = default;
FAQTableViewController::~FAQTableViewController() = default;

void FAQTableViewController::viewDidLoad()
{
    setTitle("常见问题");
    edgesForExtendedLayout = ui::RectEdge::None;
    ui::Size screen = ui::Screen::size();
    tableView_
        = std::make_shared<ui::TableView>(ui::Rect { 0, 0, screen.width, screen.height - 64 });
    tableView_->setBackgroundColor(ui::Color::white());
    auto self = std::static_pointer_cast<FAQTableViewController>(shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(tableView_);
}

std::shared_ptr<ui::TableViewCell> FAQTableViewController::cellForRow(
    ui::TableView& table, ui::IndexPath p)
{
    // Null while the table has no spare cell. Text and accessory are set on each call, because a
    // reused cell may still show another row's.
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
    // Row 0 takes the first title and any other row the second, so the index stays inside the
    // array.
    cell->textLabel().setText(kRowTitles[p.row == 0 ? 0 : 1]);
    cell->accessoryType = ui::TableViewCellAccessory::DisclosureIndicator;
    return cell;
}

void FAQTableViewController::didSelectRow(ui::TableView&, ui::IndexPath p)
{
    if (p.row != 0)
        return;  // The second list of questions was never written.
    device::Analytics::shared()->event("APP_Help");
    // The set may be null; the page then opens with an empty address.
    auto set = JTPlatformAPI::getPlatformUrl();
    if (auto nav = navigationController())
        nav->pushViewController(
            std::make_shared<JTWebViewController>(
                ui::WebRequest { set ? set->platformFAQUrl : "" }, std::nullopt, true),
            true);
}
