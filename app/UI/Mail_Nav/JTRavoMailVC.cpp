/*
 * Lists mailbox presets in a two-section grouped table and pushes a login screen for the row
 * tapped. viewDidLoad fills regions_ from the provider table, then makes this screen the table's
 * data source and delegate. Section 0 is one row read straight from the provider table; in section
 * 1, row n stands for regions_[n] in the count, the cell text and the selection alike, so the
 * three must keep the same order.
 */
#include "app/UI/Mail_Nav/JTRavoMailVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/model/MailProviders.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

void JTRavoMailVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    regions_ = mailproviders::table().regions;
    const ui::Size screen = ui::Screen::size();
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - 64 }, ui::TableViewStyle::Grouped);
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    // shared_from_this needs the screen to be owned by a shared_ptr already, so this setup cannot
    // move into a constructor.
    auto self = std::static_pointer_cast<JTRavoMailVC>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);
}

long JTRavoMailVC::numberOfRowsInSection(ui::TableView&, long section)
{
    return section == 0 ? 1 : static_cast<long>(regions_.size());
}

std::optional<std::string> JTRavoMailVC::titleForHeaderInSection(ui::TableView&, long section)
{
    return section == 0 ? "标准邮箱" : "省份邮箱";
}

std::shared_ptr<ui::TableViewCell> JTRavoMailVC::cellForRow(ui::TableView& table, ui::IndexPath p)
{
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    // The separator is added only to a new cell; a reused one still has its line and would
    // otherwise gather another at each reuse.
    if (!cell) {
        cell
            = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        cell->textLabel().setTextAlignment(ui::TextAlignment::Center);
        // The line fills the last half point of the row, so its offset must use the same scaled 44
        // as heightForRow.
        auto line = std::make_shared<ui::View>(
            ui::Rect { 15, layout::scaled(44) - 0.5, ui::Screen::size().width - 25, 0.5 });
        line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
        cell->contentView().addSubview(line);
    }
    if (p.section == 0)
        cell->textLabel().setText(mailproviders::table().operatorName);
    else if (p.row >= 0 && p.row < static_cast<long>(regions_.size()))
        cell->textLabel().setText(regions_[static_cast<std::size_t>(p.row)].mailServerName);
    return cell;
}

std::optional<double> JTRavoMailVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return layout::scaled(44);
}

std::optional<double> JTRavoMailVC::heightForHeaderInSection(ui::TableView&, long)
{
    return layout::scaled(30);
}

void JTRavoMailVC::didSelectRow(ui::TableView& table, ui::IndexPath p)
{
    // Deselecting comes before the early returns, so the row does not stay selected when nothing
    // is pushed.
    table.deselectRow(p, false);
    auto nav = navigationController();
    if (!nav)
        return;
    const auto& providers = mailproviders::table();
    if (p.section == 0) {
        nav->pushViewController(std::make_shared<JTLoginMailVC>(providers.operatorImapHost,
                                    providers.operatorSmtpHost, providers.standardSuffix()),
            true);
        return;
    }
    // The row is checked while still signed: cast first, -1 would become a huge index. With 32
    // regions, rows 0 to 31 pass and 32 returns.
    if (p.row < 0 || p.row >= static_cast<long>(regions_.size()))
        return;
    const auto& preset = regions_[static_cast<std::size_t>(p.row)];
    nav->pushViewController(std::make_shared<JTLoginMailVC>(
                                preset.imapHostName, preset.smtpHostName, preset.mailServerSuffix),
        true);
}
