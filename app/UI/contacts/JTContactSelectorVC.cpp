/*
 * Runs the people picker's screen: a bar of chosen people above a lettered table, with cancel and
 * confirm buttons. The model holds the listing and the choice; the controller maps its sections to
 * table sections shifted by one, because table section 0 is kept for the group chat row.
 * Appearances call the model's reload and typing its search, and both come back through
 * onSectionsChanged, which reloads the table. Ticks and removals change the model first and then
 * redraw the bar and the confirm button, which read the same map. Both buttons end in callBack_;
 * nothing here closes the screen.
 */
#include "app/UI/contacts/JTContactSelectorVC.h"

#include "app/UI/contacts/JTContactGroupVC.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/common/JTNavigationStyle.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using namespace contactsinternal;

namespace {

constexpr const char* kGroupRowID = "JTContactSelectorGroupRow";
// Stands in for "no header" and "no footer": section 0's header and the footers use it, leaving no
// visible gap.
constexpr double kTinyHeight = 0.00001;

// Ids the store does not know are left out, so they neither count towards the limit nor come back
// on confirm. Without a store the map is empty, not null.
std::shared_ptr<JTContacterMap> lookUp(
    JTContactsDatabase* store, const std::vector<std::string>& ids)
{
    auto map = std::make_shared<JTContacterMap>();
    if (!store)
        return map;
    for (const auto& id : ids) {
        if (auto person = store->getLocalContacterWithContactID(id))
            (*map)[id] = person;
    }
    return map;
}

}  // namespace

// Construction -----------------------------------------------------------------------------------

JTContactSelectorVC::JTContactSelectorVC(
    std::shared_ptr<JTContactSelectorModel> model, bool isShowGroup, CallBack callBack)
    : model_(std::move(model))
    , isShowGroup_(isShowGroup)
    , callBack_(std::move(callBack))
{
    hidesBottomBarWhenPushed = false;
}

JTContactSelectorVC::~JTContactSelectorVC()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// The maps may be null; the model then starts with empty ones. Ticks write into `selected` itself
// while the picker is open.
std::shared_ptr<JTContactSelectorVC> JTContactSelectorVC::createWithSelectedDic(
    std::shared_ptr<JTContacterMap> selected, std::shared_ptr<JTContacterMap> disEnable,
    std::shared_ptr<JTContacterMap> essential, long selectedLimit, bool isShowGroup,
    CallBack callBack)
{
    auto model = JTContactSelectorModel::create(
        std::move(selected), std::move(disEnable), std::move(essential), selectedLimit);
    return std::shared_ptr<JTContactSelectorVC>(
        new JTContactSelectorVC(std::move(model), isShowGroup, std::move(callBack)));
}

std::shared_ptr<JTContactSelectorVC> JTContactSelectorVC::createWithSelectedArray(
    const std::vector<std::string>& selected, const std::vector<std::string>& disEnable,
    const std::vector<std::string>& essential, long selectedLimit, bool isShowGroup,
    CallBack callBack)
{
    // One store serves the three lookups, which run on the calling thread before the screen
    // exists; the model later makes its own through storeFactory.
    auto store = JTContactsDatabase::create();
    return createWithSelectedDic(lookUp(store.get(), selected), lookUp(store.get(), disEnable),
        lookUp(store.get(), essential), selectedLimit, isShowGroup, std::move(callBack));
}

// Starts with nobody chosen and nobody essential. An empty `customed` is still a caller's list and
// shows no people.
std::shared_ptr<JTContactSelectorVC> JTContactSelectorVC::createWithCustomedArray(
    std::vector<std::shared_ptr<JTContacter>> customed, long selectedLimit, bool isShowGroup,
    CallBack callBack, std::shared_ptr<JTContacterMap> disEnable)
{
    auto model = JTContactSelectorModel::create(
        nullptr, std::move(disEnable), nullptr, selectedLimit, std::move(customed));
    return std::shared_ptr<JTContactSelectorVC>(
        new JTContactSelectorVC(std::move(model), isShowGroup, std::move(callBack)));
}

std::shared_ptr<ui::ViewController> JTContactSelectorVC::makeForRequest(
    JTContactSelectorRequest request)
{
    // The request's maps are moved into new ones, so ticks stay inside the picker until the
    // callback reports them.
    return createWithSelectedDic(std::make_shared<JTContacterMap>(std::move(request.selected)),
        std::make_shared<JTContacterMap>(std::move(request.disabled)),
        std::make_shared<JTContacterMap>(std::move(request.essential)), request.selectedLimit,
        request.isShowGroup, std::move(request.callBack));
}

// Loading ----------------------------------------------------------------------------------------

void JTContactSelectorVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    // Settles the corp when the view loads, ahead of the first reload; a corp set by the caller is
    // kept, and a caller's list needs none.
    if (model_->selectorCorpID.empty() && !model_->isCustomed())
        model_->selectorCorpID = currentCorpID();
    initNavigationBar("选择联系人", std::nullopt, std::nullopt, "取消", "确定");
    view()->setBackgroundColor(ui::Color::white());

    const ui::Size screen = ui::Screen::size();
    const double navHeight = screen.height == 736 ? 62 : 64;
    auto self = std::static_pointer_cast<JTContactSelectorVC>(shared_from_this());

    // The bar gets the model's own map, not a copy, so after a change refreshView() is enough to
    // bring it up to date.
    bar_ = JTContactsSelectedBar::create(
        { 0, 0, screen.width, kBarHeight }, model_->selectedDic(), true, self);
    // The table takes the height left under the navigation bar and the selected bar.
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, kBarHeight, screen.width, screen.height - navHeight - kBarHeight },
        ui::TableViewStyle::Grouped);
    table_->setBackgroundColor(rgb(235, 235, 235));
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->sectionIndexColor = rgb(51, 51, 51);
    table_->rowHeight = JTContactSelectorCell::kRowHeight;
    table_->setDataSource(self);
    table_->setDelegate(self);
    placeholder_ = std::make_shared<ui::ImageView>(ui::Image::named("search_noting"));
    placeholder_->setFrame({ (screen.width - 240) / 2, 110, 240, 382 });
    placeholder_->setHidden(true);
    // A subview of the table, so it lies within the list area and sectionsChanged() only has to
    // toggle it.
    table_->addSubview(placeholder_);
    view()->addSubview(bar_);
    view()->addSubview(table_);

    // The controller owns the model and the model owns this callback; a strong reference here
    // would close a cycle and neither would be freed.
    std::weak_ptr<JTContactSelectorVC> weak = self;
    model_->onSectionsChanged = [weak] {
        if (auto s = weak.lock())
            s->sectionsChanged();
    };
    refreshConfirmButton();
    if (auto right = rightBarButton())
        right->setTitle("确定");
}

void JTContactSelectorVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // Whoever presents the picker, a bar of its own looks like the app's other bars.
    JTNavigationStyle::applyToOwnBar(*this);
    if (bar_)
        bar_->recoveryTextFieldObservation();
    // Each appearance lists afresh (also back from the group list), dropping a search.
    model_->reload();
    if (bar_)
        bar_->refreshView();
}

void JTContactSelectorVC::contactsTableViewReloadData()
{
    model_->reload();
}

// Runs twice for a search: at once with the emptied sections, then again when the hits arrive.
void JTContactSelectorVC::sectionsChanged()
{
    if (!table_)
        return;
    placeholder_->setHidden(!model_->showsNoResult());
    table_->reloadData();
}

// Buttons ----------------------------------------------------------------------------------------

void JTContactSelectorVC::leftBtnPressed()
{
    if (callBack_)
        callBack_(std::nullopt);
}

void JTContactSelectorVC::rightBtnPressed()
{
    if (callBack_)
        callBack_(model_->confirmedSelection());
}

// Counts the chosen map alone, while confirming also hands over the essential people: 2 chosen and
// 1 other essential show "确定(2)" and return 3. With essential people only, the button stays
// disabled.
void JTContactSelectorVC::refreshConfirmButton()
{
    auto right = rightBarButton();
    if (!right)
        return;
    const std::size_t n = model_->selectedDic()->size();
    right->setEnabled(n > 0);
    right->setTitle(n > 0 ? "确定(" + std::to_string(n) + ")" : "确定");
}

// Choosing ---------------------------------------------------------------------------------------

void JTContactSelectorVC::selectChanged(
    const std::shared_ptr<JTContacter>& contacter, JTContactSelectorModel::SelectState state)
{
    // The model decides before anything is redrawn. On LimitReached the choice is unchanged, so
    // the bar and the button need no refresh, only the table does.
    if (model_->selectChanged(contacter, state)
        == JTContactSelectorModel::ToggleResult::LimitReached) {
        auto alert = std::make_shared<ui::AlertView>("",
            "最多选择" + std::to_string(model_->selectedLimit()) + "人",
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        // Reloading asks stateOf() for each visible row again, which is how the refused tick is
        // put back.
        alert->show();
        // The tick the cell already drew goes away again.
        table_->reloadData();
        bar_->endEditing(true);
        return;
    }
    // Both read the map the model has just changed, so they must come after it.
    bar_->refreshView();
    refreshConfirmButton();
    bar_->endEditing(true);
}

std::optional<bool> JTContactSelectorVC::deleteItemContacterID(
    const std::shared_ptr<JTContacter>& person)
{
    if (!person)
        return true;
    model_->remove(*person);
    bar_->refreshView();
    refreshConfirmButton();
    const auto& sections = model_->sections();
    // The pinyin's key leads straight to the person's section, so one section is searched instead
    // of the whole list. Under a search that section may not be shown; then there is no row to
    // redraw and the removal is complete already.
    int k = sections.indexOfKey(sectionKeyForPinyin(person->pinYin));
    if (k >= 0) {
        const auto section = static_cast<std::size_t>(k);
        for (std::size_t r = 0; r < sections.rows[section].size(); ++r) {
            // entryAt() compares ids on the lean rows; rowAt() here could read records from the
            // store for rows nobody is looking at.
            if (model_->entryAt(section, r).contacterID == person->contacterID) {
                // Back to table numbering: section index 2 and row 5 in the model are section 3,
                // row 5 in the table.
                table_->reloadRows({ { k + 1, static_cast<long>(r) } });
                break;
            }
        }
    }
    return true;
}

void JTContactSelectorVC::textFieldTextDidChange(const std::string& text)
{
    // Each change starts a new search and overtakes the one before, so nothing has to be cancelled
    // here.
    model_->search(text);
}

void JTContactSelectorVC::scrollViewDidScroll(ui::ScrollView&)
{
    if (bar_)
        bar_->endEditing(true);
}

// Table ------------------------------------------------------------------------------------------

long JTContactSelectorVC::numberOfSections(ui::TableView&)
{
    // Section 0 is counted even when the group row is off; it then has no rows, and the shift by
    // one holds in both cases.
    return static_cast<long>(model_->sections().keys.size()) + 1;
}

long JTContactSelectorVC::numberOfRowsInSection(ui::TableView&, long section)
{
    if (section == 0)
        return isShowGroup_ ? 1 : 0;
    const auto& rows = model_->sections().rows;
    const auto k = static_cast<std::size_t>(section - 1);
    // A section beyond the current listing reports no rows instead of indexing past the end.
    return k < rows.size() ? static_cast<long>(rows[k].size()) : 0;
}

std::shared_ptr<ui::TableViewCell> JTContactSelectorVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    if (path.section == 0) {
        // The icon and label are added only when the cell is created; adding them on reuse would
        // stack copies in the same cell.
        auto cell = table.dequeueReusableCell(kGroupRowID);
        if (!cell) {
            cell
                = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kGroupRowID);
            cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
            auto icon = std::make_shared<ui::ImageView>(ui::Image::named("contact_icon_group"));
            icon->setFrame({ 15, 10, 35, 35 });
            cell->contentView().addSubview(icon);
            cell->contentView().addSubview(
                makeLabel({ 65, 18, 280, 19 }, 15, rgb(51, 51, 51), "我的群聊"));
        }
        return cell;
    }
    const auto section = static_cast<std::size_t>(path.section - 1);
    // May read the store on the main thread when the row has no record yet, which happens after
    // scrolling past the prepared rows.
    const JTContactSelectorRow row = model_->rowAt(section, static_cast<std::size_t>(path.row));
    // False on a section's last row: with 5 rows, row 4 gives 4 + 1 < 5 and draws no line.
    const bool hasLine
        = static_cast<std::size_t>(path.row) + 1 < model_->sections().rows[section].size();
    // Taken from the model each time a cell is filled, so reloading a row is all it takes to
    // correct its tick.
    const auto state = row.contacter ? model_->stateOf(*row.contacter)
                                     : JTContactSelectorModel::SelectState::NotChosen;
    auto self = std::static_pointer_cast<JTContactSelectorVC>(shared_from_this());
    auto cell = std::dynamic_pointer_cast<JTContactSelectorCell>(
        table.dequeueReusableCell(JTContactSelectorCell::kReuseIdentifier));
    if (cell) {
        // A reused cell still carries another person's row, so contents, line, state and delegate
        // are all set anew.
        cell->reusedWithObject(row, hasLine, state, self);
        return cell;
    }
    return std::make_shared<JTContactSelectorCell>(
        row, JTContactSelectorCell::kReuseIdentifier, hasLine, state, self);
}

std::vector<std::string> JTContactSelectorVC::sectionIndexTitles(ui::TableView&)
{
    return model_->sections().keys;
}

long JTContactSelectorVC::sectionForSectionIndexTitle(
    ui::TableView&, const std::string&, long index)
{
    // The index titles are the model's keys, without the group section: title 0 belongs to table
    // section 1.
    return index + 1;
}

std::optional<double> JTContactSelectorVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return JTContactSelectorCell::kRowHeight;
}

std::optional<double> JTContactSelectorVC::heightForHeaderInSection(ui::TableView&, long section)
{
    return section == 0 ? kTinyHeight : 20;
}

std::optional<double> JTContactSelectorVC::heightForFooterInSection(ui::TableView&, long)
{
    return kTinyHeight;
}

std::shared_ptr<ui::View> JTContactSelectorVC::viewForHeaderInSection(ui::TableView&, long section)
{
    const auto& keys = model_->sections().keys;
    // Section 0 is ruled out first, so `section - 1` cannot go negative before the cast to an
    // unsigned type.
    if (section == 0 || static_cast<std::size_t>(section - 1) >= keys.size())
        return nullptr;
    const double w = ui::Screen::size().width;
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, w, 20 });
    header->setBackgroundColor(rgb(239, 239, 244));
    // A little taller than the design's 11 points so glyphs are not cut.
    header->addSubview(makeLabel(
        { 20, 3, w, 14 }, 11, rgb(102, 102, 102), keys[static_cast<std::size_t>(section - 1)]));
    return header;
}

void JTContactSelectorVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    // A tap on a person's row does nothing, so choosing has one path: the cell's tick through
    // selectChanged().
    if (path.section != 0 || !isShowGroup_)
        return;  // people are ticked with the tick
    if (auto nav = navigationController())
        nav->pushViewController(JTContactGroupVC::create(true), true);
}
