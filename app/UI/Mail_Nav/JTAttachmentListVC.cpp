/*
 * Shows a fixed list of attachments as table rows and keeps their ticks in step with a second list
 * shared with the composer. The first list decides which rows exist; the shared one alone decides
 * which are ticked. A tap toggles the part in the shared list, redraws the table from it and then
 * tells the delegate, so the delegate finds the change already made.
 */
#include "app/UI/Mail_Nav/JTAttachmentListVC.h"

#include "app/UI/Mail_Nav/model/AttachmentChoice.h"

#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

#include <cassert>
#include <utility>

std::shared_ptr<JTAttachmentListVC> JTAttachmentListVC::create(PartList attachments,
    std::shared_ptr<PartList> chosen, std::weak_ptr<JTAttachmentListDelegate> delegate)
{
    // Rows and taps dereference this list without a check, so a null one has to be ruled out here.
    assert(chosen && "the picker edits the composer's own list");
    // Plain new, because the constructor is private and make_shared could not reach it.
    std::shared_ptr<JTAttachmentListVC> vc(new JTAttachmentListVC());
    vc->attachments_ = std::move(attachments);
    vc->chosen_ = std::move(chosen);
    vc->delegate_ = std::move(delegate);
    return vc;
}

void JTAttachmentListVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar("附件", std::nullopt, std::nullopt, "返回", std::nullopt);
    ui::Size screen = ui::Screen::size();
    double height = screen.height - (screen.height == 736 ? 62 : 64);
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, height }, ui::TableViewStyle::Grouped);
    table_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    table_->separatorStyle = ui::TableViewSeparatorStyle::SingleLine;
    // shared_from_this needs the screen to be owned by a shared_ptr already, which create() sees
    // to.
    table_->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    table_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    view()->addSubview(table_);
}

void JTAttachmentListVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

long JTAttachmentListVC::numberOfRowsInSection(ui::TableView&, long /*section*/)
{
    return static_cast<long>(attachments_.size());
}

std::shared_ptr<ui::TableViewCell> JTAttachmentListVC::cellForRow(
    ui::TableView&, ui::IndexPath path)
{
    // A new cell per row, as few rows as a message has attachments.
    auto cell = std::make_shared<ui::TableViewCell>(
        ui::TableViewCellStyle::Subtitle, "attachmentTableViewCell");
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    const mail::Part& part = attachments_.at(static_cast<std::size_t>(path.row));
    cell->textLabel().setText(part.filename);
    cell->detailTextLabel().setText(mailcompose::attachmentSizeText(part.size));
    cell->imageView().setImage(ui::Image::named(mailcompose::attachmentIconName(part.filename)));
    // Read from the shared list whenever a row is built, so reloading the table is enough to bring
    // the ticks up to date.
    cell->accessoryType = mailcompose::isChosen(*chosen_, part)
        ? ui::TableViewCellAccessory::Checkmark
        : ui::TableViewCellAccessory::None;
    return cell;
}

void JTAttachmentListVC::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    // A path outside the list changes nothing and tells nobody.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= attachments_.size())
        return;
    bool chosen
        = mailcompose::toggleChosen(*chosen_, attachments_[static_cast<std::size_t>(path.row)]);
    if (auto cell = table.cellForRowAtIndexPath(path))
        cell->accessoryType
            = chosen ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None;
    table.reloadData();
    // Held weakly: with the delegate gone, the change still stands in the shared list.
    if (auto d = delegate_.lock())
        d->selectAttachmentArrayChanged();
}
