/*
 * Shows the mail providers as a grouped table and opens the next screen for the one tapped.
 * viewDidLoad builds the table and makes the controller its data source and delegate; the table
 * then asks back for counts, cells and heights. The row count, the cells and the tap handler read
 * the same provider list, so a row index means the same entry in each.
 */
#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailServerTableViewCell.h"
#include "app/UI/Mail_Nav/JTRavoMailVC.h"
#include "app/UI/Mail_Nav/model/MailProviders.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

void JTAddMailAccountVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const ui::Size screen = ui::Screen::size();
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - 64 }, ui::TableViewStyle::Grouped);
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    // shared_from_this needs a shared_ptr that already owns this controller, so the view must not
    // be loaded from a constructor.
    auto self = std::static_pointer_cast<JTAddMailAccountVC>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);
}

long JTAddMailAccountVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(mailproviders::table().providers.size());
}

std::shared_ptr<ui::TableViewCell> JTAddMailAccountVC::cellForRow(ui::TableView&, ui::IndexPath p)
{
    const auto& rows = mailproviders::table().providers;
    if (p.row < 0 || p.row >= static_cast<long>(rows.size()))
        return std::make_shared<ui::TableViewCell>();
    const auto& row = rows[static_cast<std::size_t>(p.row)];
    return std::make_shared<JTMailServerTableViewCell>(row.imapHost, row.logo);
}

std::optional<double> JTAddMailAccountVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return layout::scaled(JTMailServerTableViewCell::kRowHeight);
}

std::optional<double> JTAddMailAccountVC::heightForHeaderInSection(ui::TableView&, long)
{
    return layout::scaled(15);
}

void JTAddMailAccountVC::didSelectRow(ui::TableView& table, ui::IndexPath p)
{
    table.deselectRow(p, false);
    const auto& rows = mailproviders::table().providers;
    auto nav = navigationController();
    // The row is already deselected by now, so without a navigation controller or a matching entry
    // the tap only clears the highlight.
    if (!nav || p.row < 0 || p.row >= static_cast<long>(rows.size()))
        return;
    // Row 0 is chosen by position, not by content: reordering the provider list changes which
    // entry opens JTRavoMailVC.
    if (p.row == 0) {
        nav->pushViewController(std::make_shared<JTRavoMailVC>(), true);
        return;
    }
    const auto& row = rows[static_cast<std::size_t>(p.row)];
    nav->pushViewController(std::make_shared<JTLoginMailVC>(row.imapHost, row.smtpHost,
                                mailproviders::suffixForImapHost(row.imapHost)),
        true);
}
