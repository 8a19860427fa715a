// The delete list: built once from the contacts store, rows removed as the server accepts.
#include "app/UI/tasks/JTDeleteMemberViewController.h"

#include "app/Categories/ui/NSUtilSaving.h"
#include "app/api/models/JTModels.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>

std::shared_ptr<JTDeleteMemberViewController> JTDeleteMemberViewController::create(
    const std::string& creatorID, const std::vector<std::string>& memberList)
{
    // The constructor is private, so make_shared can't be used here. The early returns below still
    // hand back a usable screen, only with a null creator and no members; callers never get null.
    std::shared_ptr<JTDeleteMemberViewController> screen(new JTDeleteMemberViewController());
    if (creatorID.empty() || memberList.empty())
        return screen;
    auto store = JTContactsDatabase::create();
    if (!store)
        return screen;
    screen->creator_ = store->getLocalContacterWithContactID(creatorID);
    for (const auto& id : memberList) {
        // The creator has a row of their own in section 0; listed here too, they would get a
        // delete button.
        if (id == creatorID)
            continue;
        if (auto person = store->getLocalContacterWithContactID(id))
            screen->memberList_.push_back(std::move(person));
    }
    return screen;
}

void JTDeleteMemberViewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(239, 239, 239));
    const ui::Size screen = ui::Screen::size();
    // The table stops short of the screen's height by this much: 674 high on a screen of 736, and
    // 603 on one of 667.
    const double bars = screen.height == 736 ? 62 : 64;
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - bars }, ui::TableViewStyle::Plain);
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setBackgroundColor(ui::Color::rgb(239, 239, 239));
    table_->rowHeight = JTTaskDeleteMemberCell::kRowHeight;
    table_->registerCellFactory(JTTaskDeleteMemberCell::kReuseIdentifier,
        [](const std::string&) { return std::make_shared<JTTaskDeleteMemberCell>(); });
    auto self = std::static_pointer_cast<JTDeleteMemberViewController>(shared_from_this());
    table_->setDataSource(self);
    table_->setDelegate(self);
    view()->addSubview(table_);
}

long JTDeleteMemberViewController::numberOfSections(ui::TableView&)
{
    // The member section exists only while there are members. The removal code depends on this
    // rule: when the last member goes it must delete the section, not a row.
    return memberList_.empty() ? 1 : 2;
}

long JTDeleteMemberViewController::numberOfRowsInSection(ui::TableView&, long section)
{
    return section == 0 ? 1 : static_cast<long>(memberList_.size());
}

std::shared_ptr<ui::TableViewCell> JTDeleteMemberViewController::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<JTTaskDeleteMemberCell>(
        table.dequeueReusableCell(JTTaskDeleteMemberCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<JTTaskDeleteMemberCell>();
    // Cells are reused between both sections, so the person, the button's visibility and the
    // delegate are set on every pass. Otherwise a cell that last showed the creator would keep its
    // button hidden on a member's row.
    const bool isCreator = path.section == 0;
    const auto row = static_cast<std::size_t>(path.row);
    // A row beyond the list gets a null contact instead of reading past the end.
    cell->setContacter(
        isCreator ? creator_ : (row < memberList_.size() ? memberList_[row] : nullptr));
    cell->setOptionButtonHidden(isCreator);
    cell->setDelegate(std::static_pointer_cast<JTDeleteMemberViewController>(shared_from_this()));
    return cell;
}

std::optional<double> JTDeleteMemberViewController::heightForRow(ui::TableView&, ui::IndexPath)
{
    return JTTaskDeleteMemberCell::kRowHeight;
}

std::optional<double> JTDeleteMemberViewController::heightForHeaderInSection(ui::TableView&, long)
{
    return 30;
}

std::shared_ptr<ui::View> JTDeleteMemberViewController::viewForHeaderInSection(
    ui::TableView&, long section)
{
    auto label = std::make_shared<ui::Label>(ui::Rect { 0, 0, ui::Screen::size().width, 30 });
    label->setText(section == 0 ? "     创建人" : "     成员");
    label->setFont(ui::Font::system(11));
    label->setTextColor(ui::Color::rgb(102, 102, 102));
    label->setBackgroundColor(ui::Color::rgb(239, 239, 239));
    return label;
}

void JTDeleteMemberViewController::taskMemberShouldDelete(JTTaskDeleteMemberCell& cell)
{
    // The person is taken from the cell now, because the cell may show somebody else by the time
    // the answer arrives. Without a person or a delegate nothing starts, so no loading indicator
    // is left without a block to dismiss it.
    auto member = cell.contacter();
    auto delegate = delegate_.lock();
    if (!member || !delegate)
        return;
    NSUtil::showLoadingIndicatorInView(view());
    // The blocks hold the screen weakly, so a pending request doesn't keep a closed screen alive.
    std::weak_ptr<JTDeleteMemberViewController> weak
        = std::static_pointer_cast<JTDeleteMemberViewController>(shared_from_this());
    delegate->deleteMemberViewController(
        *this, member,
        [weak, member] {
            // The indicator is dismissed before the check for the screen, so it goes even when the
            // screen is already gone.
            auto s = weak.lock();
            NSUtil::dismissLoadinIndicator();
            if (!s)
                return;
            // Found again by identity: other rows may have gone while the request ran.
            auto it = std::find(s->memberList_.begin(), s->memberList_.end(), member);
            if (it == s->memberList_.end())
                return;
            const long row = static_cast<long>(it - s->memberList_.begin());
            // The list shrinks before the table is told, since the table asks for its counts again
            // and they must agree with the deletion. Removing B from A, B, C deletes row 1 and
            // leaves 2 rows. Removing the only member takes the sections from 2 to 1, so section 1
            // itself is deleted.
            s->memberList_.erase(it);
            if (!s->table_)
                return;
            if (s->memberList_.empty())
                s->table_->deleteSections({ 1 }, ui::TableViewRowAnimation::Middle);
            else
                s->table_->deleteRows({ { 1, row } }, ui::TableViewRowAnimation::Left);
        },
        [weak] {
            // On failure the list and the table stay as they were, so the row can be tapped again.
            NSUtil::dismissLoadinIndicator();
            if (auto s = weak.lock())
                Alert::showPopInfoWithTimeout(s->view(), kRequestFailedText);
        });
}
