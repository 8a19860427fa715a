// The browsing list. Notifications arrive on the main thread; each is checked against this
// list's kind and contact type before anything changes.
#include "app/UI/contacts/PXContactVC.h"

#include "app/UI/contacts/PXCallPopView.h"
#include "app/UI/contacts/PXContactCell.h"
#include "app/UI/contacts/PXContactDetailVC.h"
#include "app/UI/contacts/PXContactsScreens.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using namespace contactsinternal;

namespace {

constexpr double kDepartmentBandHeight = 30;

}  // namespace

PXContactVC::PXContactVC(ContactListKind kind, std::string relateCorpID)
    : PXContactBaseVC(kind, std::move(relateCorpID))
{
}

// The observer blocks capture a raw this, so they must be gone before the object is. The search
// observer is removed nowhere else.
PXContactVC::~PXContactVC()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// shared_from_this yields the ViewController base, and the dynamic cast crosses from there to the
// table interface. It needs an object already owned by a shared_ptr, so neither this nor
// tableDelegate may run from the constructor.
std::shared_ptr<ui::TableViewDataSource> PXContactVC::tableDataSource()
{
    return std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this());
}

std::shared_ptr<ui::TableViewDelegate> PXContactVC::tableDelegate()
{
    return std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this());
}

void PXContactVC::viewWillAppear(bool animated)
{
    PXContactBaseVC::viewWillAppear(animated);
    auto& center = foundation::NotificationCenter::defaultCenter();
    if (currentVCType() == ContactListKind::Enterprise) {
        // Removing first keeps a single observer even when the list appears twice with no
        // disappearance between; two would apply every department choice twice.
        center.removeObserver(this, kNotiRefreshCorpContactWithDepartment);
        center.addObserver(
            this, kNotiRefreshCorpContactWithDepartment, [this](const foundation::Notification& n) {
                refreshTableViewWithDepartment(n.userInfo);
            });
    }
    // Unlike the department observer, this one is added once and stays while the list is off
    // screen, so a hidden list still follows searches. The flag stops each later appearance from
    // adding another.
    if (!observingSearch_) {
        observingSearch_ = true;
        center.addObserver(
            this, kNotiRefreshContactForSearch, [this](const foundation::Notification& n) {
                refreshContactWithSearchText(n.userInfo);
            });
    }
}

void PXContactVC::viewWillDisappear(bool animated)
{
    PXContactBaseVC::viewWillDisappear(animated);
    if (currentVCType() == ContactListKind::Enterprise)
        foundation::NotificationCenter::defaultCenter().removeObserver(
            this, kNotiRefreshCorpContactWithDepartment);
}

// Runs for each posted search and drops those meant for other lists. A posting without
// enterpriseContactType passes the first check; one that has it must match contactType(). The list
// kind is compared as a number in either case.
void PXContactVC::refreshContactWithSearchText(const foundation::Dictionary& userInfo)
{
    if (const auto* type = userInfo.find("enterpriseContactType");
        type && type->string() != contactType())
        return;
    if (userInfo.get("ContactVCType").longLongValue() != static_cast<long long>(currentVCType()))
        return;
    std::string text = userInfo.get("SearchBarText").string();
    // Ending a card search also calls loadCards, after the model has dropped the search text; for
    // the other kinds, empty text only resets the search in the model.
    if (text.empty() && currentVCType() == ContactListKind::BCard) {
        model_.applySearch("");
        loadCards();
    } else {
        model_.applySearch(text);
    }
    // Has to follow applySearch, because the band depends on what the model now says it shows.
    updateDepartmentBand();
    if (table_)
        table_->reloadData();
}

// Acts only in an enterprise list with an open contacts store, and only when the posted type
// equals contactType(). The corp comes from the posting, not from relateCorpID().
void PXContactVC::refreshTableViewWithDepartment(const foundation::Dictionary& userInfo)
{
    if (currentVCType() != ContactListKind::Enterprise
        || userInfo.get("type").string() != contactType() || !contacterDB_)
        return;
    model_.chooseDepartment(
        *contacterDB_, userInfo.get("corpID").string(), userInfo.get("nodeID").longLongValue());
    // Set before updateDepartmentBand, which reads both the name and the model. With an empty name
    // the choice still stands, but no band is shown.
    departmentName_ = userInfo.get("nodeName").string();
    updateDepartmentBand();
    if (table_)
        table_->reloadData();
}

// Once the drawer closes nothing else says that the list is one department's.
void PXContactVC::updateDepartmentBand()
{
    if (!table_)
        return;
    const bool shown = model_.showsDepartment() && !departmentName_.empty();
    if (!shown) {
        if (departmentBand_) {
            departmentBand_.reset();
            table_->setTableHeaderView(nullptr);
        }
        return;
    }
    // The band is built on first need and reused, so a later department changes only the text. Its
    // width is the table's at that moment: a table 375 wide gives a label 345 wide starting at 15,
    // leaving 15 free on each side.
    if (!departmentBand_) {
        const double width = table_->bounds().width();
        departmentBand_
            = std::make_shared<ui::View>(ui::Rect { 0, 0, width, kDepartmentBandHeight });
        departmentBand_->setBackgroundColor(ui::Color::rgb(235, 235, 235));
        auto label
            = std::make_shared<ui::Label>(ui::Rect { 15, 0, width - 30, kDepartmentBandHeight });
        label->setFont(ui::Font::system(13));
        label->setTextColor(ui::Color::rgb(102, 102, 102));
        departmentBand_->addSubview(label);
    }
    departmentLabel()->setText("部门：" + departmentName_);
    table_->setTableHeaderView(departmentBand_);
}

// Finds the label by position, so it must stay the band's first subview: updateDepartmentBand uses
// the result without a check.
std::shared_ptr<ui::Label> PXContactVC::departmentLabel() const
{
    if (!departmentBand_ || departmentBand_->subviews().empty())
        return nullptr;
    return std::dynamic_pointer_cast<ui::Label>(departmentBand_->subviews().front());
}

void PXContactVC::callBtnClickWithPXContactUIModel(const std::shared_ptr<PXContactUIModel>& model)
{
    // Counted before the check, so a tap on a person whose numbers are hidden is recorded although
    // no pop-up opens.
    device::Analytics::shared()->event("icon_company_call");
    if (!model || !model->visible)
        return;
    PXCallPopView::create(ui::Screen::bounds(), model)->show();
}

// Does not test visible, because the card factories of PXContactUIModel leave it false; sent
// through callBtnClickWithPXContactUIModel, a card's call button would do nothing.
void PXContactVC::pxBCardCallBtnClickWithPXContactUIModel(
    const std::shared_ptr<PXContactUIModel>& model)
{
    if (model)
        PXCallPopView::create(ui::Screen::bounds(), model)->show();
}

long PXContactVC::numberOfSections(ui::TableView&)
{
    return model_.numberOfSections();
}

long PXContactVC::numberOfRowsInSection(ui::TableView&, long section)
{
    return model_.numberOfRows(section);
}

std::shared_ptr<ui::TableViewCell> PXContactVC::cellForRow(ui::TableView& table, ui::IndexPath p)
{
    auto person = model_.personAt(p.section, p.row);
    // The call blocks hold the list weakly, so a cell cannot keep its own list alive, and a tap
    // after the list is gone does nothing. They are set on every pass, since a reused cell still
    // carries its earlier block.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    if (currentVCType() == ContactListKind::BCard) {
        auto cell = std::dynamic_pointer_cast<PXbCardContactCellBase>(
            table.dequeueReusableCell("PXbCardContactCellID"));
        if (!cell)
            cell = PXContactsScreens::makeBCardCell("PXbCardContactCellID");
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        cell->onCall = [weak](const std::shared_ptr<PXContactUIModel>& m) {
            if (auto self = std::static_pointer_cast<PXContactVC>(weak.lock()))
                self->pxBCardCallBtnClickWithPXContactUIModel(m);
        };
        cell->setupUIWithModel(person);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<PXContactCell>(
        table.dequeueReusableCell(PXContactCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<PXContactCell>();
    cell->onCall = [weak](const std::shared_ptr<PXContactUIModel>& m) {
        if (auto self = std::static_pointer_cast<PXContactVC>(weak.lock()))
            self->callBtnClickWithPXContactUIModel(m);
    };
    if (person && currentVCType() == ContactListKind::Enterprise) {
        // A related corp's short numbers mean nothing here, and "0" is no number.
        if (person->isRelateCorp || person->shortPhone == "0")
            person->shortPhone.clear();
        cell->setupUIWithModel(person, !person->isRelateCorp);
        // Comes after setupUIWithModel so that the setup cannot undo it. For example, a colleague
        // with shortNum 0 arrives as "0", is cleared above and ends with the label hidden.
        if (person->shortPhone.empty())
            cell->shortphoneLabel().setHidden(true);
    } else {
        cell->setupUIWithModel(person, false);
    }
    return cell;
}

std::vector<std::string> PXContactVC::sectionIndexTitles(ui::TableView&)
{
    return model_.sectionIndexTitles();
}

// Entry 3 leads to section 2, while entries 0 and 1 both lead to section 0; the lower bound keeps
// the search symbol from giving -1.
long PXContactVC::sectionForSectionIndexTitle(ui::TableView&, const std::string&, long index)
{
    // The first entry is the search symbol.
    return std::max(0L, index - 1);
}

bool PXContactVC::canEditRow(ui::TableView&, ui::IndexPath)
{
    return currentVCType() == ContactListKind::BCard;
}

void PXContactVC::commitEditingStyle(
    ui::TableView&, ui::TableViewCellEditingStyle style, ui::IndexPath p)
{
    // Only the row is passed on, since deleteCardAt looks cards up in section 0; splitting the
    // cards into sections would need the section here too.
    if (style == ui::TableViewCellEditingStyle::Delete)
        deleteCardAt(p.row);
}

// Deletes on the server first and changes the list only in the success callback. On failure the
// row stays and a warning is logged; the user is shown nothing. The card is named to the server by
// its phone text, not by an ID.
void PXContactVC::deleteCardAt(long row)
{
    auto person = model_.personAt(0, row);
    if (currentVCType() != ContactListKind::BCard || !person)
        return;
    foundation::logInfo("contacts", "名片被删除");
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    JTPlatformManager::deleteBCardWithUserID(
        currentUserID(), person->phone,
        [weak, person] {
            auto self = std::static_pointer_cast<PXContactVC>(weak.lock());
            if (!self)
                return;
            // Removed by person, not by row number: a search or another deletion may have moved
            // the rows while the request ran.
            self->model_.removePerson(person);
            self->table_->reloadData();
        },
        [](const JTError& error) {
            foundation::logWarning("contacts", "删除名片失败：" + error.displayText());
        });
}

// The 20 must match the height of the view built in viewForHeaderInSection; the other kinds get no
// header view and no height.
std::optional<double> PXContactVC::heightForHeaderInSection(ui::TableView&, long)
{
    return currentVCType() == ContactListKind::Personal ? 20.0 : 0.0;
}

std::shared_ptr<ui::View> PXContactVC::viewForHeaderInSection(ui::TableView& table, long section)
{
    if (currentVCType() != ContactListKind::Personal)
        return nullptr;
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, table.bounds().width(), 20 });
    header->setBackgroundColor(rgb(245, 245, 245));
    header->setBorderWidth(0.5);
    header->setBorderColor(rgb(220, 220, 220));
    // The font grows with the screen width from 12 at 320 and is cut to a whole number: 375 / 320
    // * 12 = 14.06 gives 14.
    auto label = makeLabel({ 15, 0, 65, 20 }, static_cast<int>(ui::Screen::size().width / 320 * 12),
        rgb(102, 102, 102), model_.sectionTitle(section));
    label->setBackgroundColor(rgb(245, 245, 245));
    header->addSubview(label);
    return header;
}

void PXContactVC::didSelectRow(ui::TableView& table, ui::IndexPath p)
{
    table.deselectRow(p, true);
    auto person = model_.personAt(p.section, p.row);
    auto nav = navigationController();
    if (!person)
        return;
    std::shared_ptr<ui::ViewController> page;
    switch (currentVCType()) {
    case ContactListKind::Personal:
        // Phone-book models are built with visible false, so the flag is set before the detail
        // page receives the person.
        person->visible = true;
        page = std::make_shared<PXContactDetailVC>(person, false, false);
        break;
    case ContactListKind::Enterprise:
        page = std::make_shared<PXContactDetailVC>(person, true, !relateCorpID().empty());
        break;
    // The card page comes from an installed factory. Without one, page stays null and the tap only
    // deselects the row, as it does when the list has no navigation controller.
    case ContactListKind::BCard:
        if (const auto& make = PXContactsScreens::factories().bCardDetail)
            page = make(person, 0);
        break;
    }
    if (page && nav)
        nav->pushViewController(page, true);
}
