/*
 * Shows the model's grouping as a table and turns a tap on a row's button into an invitation.
 * viewDidLoad makes the model and the table, and the other methods use both without a check, so it
 * has to run first. A read ends in the callback inside readBook, which attaches or reloads the
 * table, and the data-source methods then index straight into the model's current grouping.
 * cellForRow writes each row's position into the shared row object, and inviteFriendAction later
 * uses that position to redraw just that row.
 */
#include "app/UI/corp/JTInviteFriendVC.h"

#include "app/common/Alert.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

// A null book is replaced by the shared one, so the access check in readBook and the model work on
// the same book.
JTInviteFriendVC::JTInviteFriendVC(std::shared_ptr<device::AddressBook> book)
    : book_(book ? std::move(book) : device::AddressBook::shared())
{
}

void JTInviteFriendVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // Made now, so the store is the one of the user and corp of this moment.
    model_ = JTInviteFriendModel::create(book_);
    const ui::Size screen = ui::Screen::size();
    // The table fills what the bars leave: 736 - 62 = 674 points high on that screen, 667 - 64 =
    // 603 on a 667-point one. It is not added to the view here; the first read that finds rows
    // does that.
    const double bars = screen.height == 736 ? 62 : 64;
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - bars }, ui::TableViewStyle::Grouped);
    table_->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->sectionIndexColor = ui::Color::rgb(51, 51, 51);
    // shared_from_this needs an owning shared_ptr, so this wiring cannot move into the
    // constructor.
    auto self = std::static_pointer_cast<JTInviteFriendVC>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
}

void JTInviteFriendVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    readBook();
}

void JTInviteFriendVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    // The invited people show in the corp's list once their rows are downloaded.
    JTInviteFriendModel::refreshCorpContacts();
}

void JTInviteFriendVC::readBook()
{
    // The model makes the same check and would answer Denied at once; testing first keeps the
    // loading box from opening for a read that cannot start.
    const auto status = book_->authorizationStatus();
    if (status == device::AuthorizationStatus::Restricted
        || status == device::AuthorizationStatus::Denied) {
        showNoAccessAlert();
        return;
    }
    Alert::showLoadingView(view(), "读取通讯录...");
    std::weak_ptr<JTInviteFriendVC> weak
        = std::static_pointer_cast<JTInviteFriendVC>(shared_from_this());
    model_->read([weak](JTInviteFriendModel::ReadResult result) {
        Alert::dismissLoadingView();
        auto self = weak.lock();
        if (!self)
            return;
        if (result == JTInviteFriendModel::ReadResult::Denied) {
            self->showNoAccessAlert();
            return;
        }
        if (result == JTInviteFriendModel::ReadResult::Empty) {
            Alert::showPopInfoWithTimeout(self->view(), kEmptyToast);
            return;
        }
        // The first loaded result attaches the table, later ones find it in place. The reload is
        // needed each time because the model has swapped in new row objects, whose positions are
        // -1 until cellForRow sets them.
        if (!self->table_->superview())
            self->view()->addSubview(self->table_);
        self->table_->reloadData();
    });
}

void JTInviteFriendVC::showNoAccessAlert()
{
    auto alert = std::make_shared<ui::AlertView>("提示", kNoAccessMessage,
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    std::weak_ptr<JTInviteFriendVC> weak
        = std::static_pointer_cast<JTInviteFriendVC>(shared_from_this());
    // The alert has one button, so its index is ignored. The weak pointer keeps the alert from
    // holding the screen, which may have left the navigation stack by the time the button is
    // pressed.
    alert->handler = [weak](long) {
        auto self = weak.lock();
        if (self && self->navigationController())
            self->navigationController()->popViewController(true);
    };
    alert->show();
}

void JTInviteFriendVC::inviteFriendAction(const JTInviteFriendModel::Row& row)
{
    std::weak_ptr<JTInviteFriendVC> weak
        = std::static_pointer_cast<JTInviteFriendVC>(shared_from_this());
    // The model sets isAppended before it calls back with true, so the reload below draws the row
    // in its new state. A failure shows nothing here and leaves the row open to another try.
    model_->invite(row, [weak, row](bool ok) {
        auto self = weak.lock();
        if (!ok || !self)
            return;
        Alert::showPopInfoWithTimeout(self->view(), "邀请成功");
        if (row->section >= 0 && row->row >= 0)
            self->table_->reloadRows(
                { { row->section, row->row } }, ui::TableViewRowAnimation::Fade);
    });
}

long JTInviteFriendVC::numberOfSections(ui::TableView&)
{
    return static_cast<long>(model_->grouping().keys.size());
}

long JTInviteFriendVC::numberOfRowsInSection(ui::TableView&, long section)
{
    const auto& rows = model_->grouping().rows;
    // A section outside the grouping counts as empty, so before the first read every section has 0
    // rows.
    return section >= 0 && static_cast<std::size_t>(section) < rows.size()
        ? static_cast<long>(rows[static_cast<std::size_t>(section)].size())
        : 0;
}

std::shared_ptr<ui::TableViewCell> JTInviteFriendVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    // The path is not checked here: it has to lie within the counts the two methods above return
    // for the same grouping.
    const auto& section = model_->grouping().rows[static_cast<std::size_t>(path.section)];
    const auto& row = section[static_cast<std::size_t>(path.row)];
    row->section = path.section;
    row->row = path.row;
    // The last row of a section gets no line: of 3 rows, rows 0 and 1 have one, and row 2 fails 3
    // < 3.
    const bool hasLine = static_cast<std::size_t>(path.row) + 1 < section.size();
    auto delegate = std::static_pointer_cast<JTInviteFriendVC>(shared_from_this());
    auto cell = std::dynamic_pointer_cast<JTInviteFriendCell>(
        table.dequeueReusableCell(JTInviteFriendCell::kReuseID));
    if (cell) {
        cell->reusedWithInviteFriendObject(row, delegate, hasLine);
        return cell;
    }
    return std::make_shared<JTInviteFriendCell>(row, delegate, hasLine);
}

std::vector<std::string> JTInviteFriendVC::sectionIndexTitles(ui::TableView&)
{
    // The titles are the section keys in section order, so title i belongs to section i; the key
    // for names without pinyin appears whole.
    return model_->grouping().keys;
}

std::shared_ptr<ui::View> JTInviteFriendVC::viewForHeaderInSection(ui::TableView&, long section)
{
    const double width = ui::Screen::size().width;
    // The height has to agree with the 20 that heightForHeaderInSection returns.
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, width, 20 });
    header->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    // 15 high around the 11-point line's centre: an 11-high frame cuts the letters.
    auto label = std::make_shared<ui::Label>(ui::Rect { 20, 2.5, width, 15 });
    label->setText(model_->grouping().keys[static_cast<std::size_t>(section)]);
    label->setFont(ui::Font::system(11));
    label->setTextColor(ui::Color::rgb(102, 102, 102));
    header->addSubview(label);
    return header;
}
