// The notifications screen. Heights are kept per record, measured only for records not seen
// before; a record shared by both tabs (moved to the history) is measured once. Listener
// blocks and taps hold the screen weakly.
#include "app/UI/workCircle/InformationMainVC.h"

#include "app/UI/workCircle/NewsClassifyView.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/common/Alert.h"
#include "app/storage/NetworkState.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/InfiniteScrollFooter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"

using InfoTab = WorkCircleNotificationsModel::Tab;

namespace {

// Draws one table from whichever list the model has selected, and passes what happens in it back
// to the model or on to another screen. Tab buttons and swipes end in the same two click methods,
// which change the model's tab, restyle the header and reload. New data comes through the
// listener: listChanged first brings heights_ up to date, then reloads, and the table's callbacks
// read shownRows() and heights_ together. The screen must be owned by a shared_ptr, because its
// callbacks are built from weakSelf().
constexpr const char* kInfoNewIdentifier = "newInfoCell";
constexpr const char* kInfoHistoryIdentifier = "historyInfoCell";

}  // namespace

std::shared_ptr<InformationMainVC> InformationMainVC::create(WorkCircleDetailChanges changes)
{
    return std::make_shared<InformationMainVC>(std::move(changes));
}

InformationMainVC::InformationMainVC(WorkCircleDetailChanges changes)
    : changes_(std::move(changes))
    , model_(WorkCircleNotificationsModel::create())
{
    hidesBottomBarWhenPushed = true;
    edgesForExtendedLayout = ui::RectEdge::None;
}

// Needs a shared_ptr that already owns the screen, so it can't be called from the constructor; the
// listener and the delegates are therefore set in viewDidLoad.
std::weak_ptr<InformationMainVC> InformationMainVC::weakSelf()
{
    return std::static_pointer_cast<InformationMainVC>(shared_from_this());
}

// Life cycle ---------------------------------------------------------------------------------

void InformationMainVC::viewDidLoad()
{
    setTitle(kTitle);
    view()->setBackgroundColor(ui::Color::white());
    // The screen owns the model, the table and the header view, and their callbacks point back to
    // it; a strong capture would form a cycle that keeps the screen alive.
    auto weak = weakSelf();
    WorkCircleNotificationsModel::Listener listener;
    listener.listChanged = [weak](InfoTab tab) {
        if (auto self = weak.lock())
            self->listChanged(tab);
    };
    listener.stopIndicator = [weak](WorkCircleNotificationsModel::Indicator indicator) {
        auto self = weak.lock();
        if (!self)
            return;
        // header_ and footer_ are used without a null check, which holds because the first load is
        // requested only after both are attached.
        if (indicator == WorkCircleNotificationsModel::Indicator::Refresh)
            self->header_->endRefreshing();
        else
            self->footer_->stopAnimating();
    };
    model_->setListener(std::move(listener));

    table_ = std::make_shared<SwipeGesTableView>(view()->bounds());
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setBackgroundColor(ui::Color::white());
    table_->setDataSource(weak);
    table_->setDelegate(weak);
    table_->setSwipeDelegate(weak);
    // Both identifiers build the same kind of cell but keep separate reuse queues, so each tab
    // gets back cells it used itself.
    for (const char* identifier : { kInfoNewIdentifier, kInfoHistoryIdentifier })
        table_->registerCellFactory(identifier,
            [](const std::string& id) { return std::make_shared<InformationCell>(id); });
    view()->addSubview(table_);

    headerView_ = std::make_shared<NewsClassifyView>(view()->bounds().width());
    headerView_->newsListBtn()->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->newsListBtnClick();
        },
        ui::ControlEvent::TouchUpInside);
    headerView_->historyListBtn()->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->historyListBtnClick();
        },
        ui::ControlEvent::TouchUpInside);

    header_ = ui::RefreshHeader::attach(table_, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Without a network the user gets a message, yet the refresh still goes to the model: the
        // pulled header is ended only by the model's stopIndicator, not here.
        if (!NSUtil::networkExist())
            Alert::showPopInfoWithTimeout(self->view(), kNoNetworkText);
        self->model_->refresh();
    });
    footer_ = ui::InfiniteScrollFooter::attach(table_, [weak] {
        if (auto self = weak.lock())
            self->model_->loadMore();
    });
    // Stays last: the listener blocks use table_, header_ and footer_, which have to exist before
    // a result can arrive.
    model_->loadFirstPage();
}

void InformationMainVC::viewDidLayoutSubviews()
{
    // table_ is null until viewDidLoad has built it; the comparison avoids setting an unchanged
    // frame on each layout pass.
    if (table_ && table_->frame() != view()->bounds())
        table_->setFrame(view()->bounds());
}

void InformationMainVC::viewDidDisappear(bool animated)
{
    // The person's screen covers this one now: the name a cell greyed goes back.
    if (auto label = userLabel_.lock())
        label->setBackgroundColor(ui::Color::clear());
}

// Tabs -------------------------------------------------------------------------------------

void InformationMainVC::newsListBtnClick()
{
    // Read before selectTab changes the answer. A tap on the tab already shown restyles the header
    // but doesn't reload the table.
    const bool switching = model_->tab() != InfoTab::New;
    model_->selectTab(InfoTab::New);
    styleTabs();
    if (switching)
        table_->reloadData();
}

void InformationMainVC::historyListBtnClick()
{
    const bool switching = model_->tab() != InfoTab::History;
    model_->selectTab(InfoTab::History);
    styleTabs();
    if (switching)
        table_->reloadData();
}

void InformationMainVC::getTableSwipeGesture(int direction)
{
    if (direction == SwipeGesTableView::kSwipeRight)
        newsListBtnClick();
    else if (direction == SwipeGesTableView::kSwipeLeft)
        historyListBtnClick();
}

void InformationMainVC::styleTabs()
{
    if (model_->tab() == InfoTab::New)
        headerView_->setNewsListClickStyle();
    else
        headerView_->setHistoryListClickStyle();
}

// The list ---------------------------------------------------------------------------------

double InformationMainVC::storedHeight(const notifyModel& notify) const
{
    // The key is the record's address, so pass the object the model holds; a copy with equal
    // content isn't found. 0 means not measured, and cellForRow relies on that.
    auto it = heights_.find(&notify);
    return it == heights_.end() ? 0 : it->second;
}

void InformationMainVC::listChanged(InfoTab tab)
{
    // Forget the records neither tab holds any more, measure the new ones.
    std::unordered_map<const notifyModel*, double> kept;
    // Both tabs are walked whichever one changed, since the map is rebuilt whole and the other
    // tab's heights would be lost. With 20 records known and 5 new ones in one tab, only those 5
    // are measured.
    for (InfoTab t : { InfoTab::New, InfoTab::History }) {
        for (const auto& n : model_->rows(t)) {
            auto it = heights_.find(n.get());
            kept[n.get()] = it != heights_.end() ? it->second : InformationCell::rowHeight(*n);
        }
    }
    // Replaced before the reload, because heightForRow reads this map while the table lays itself
    // out.
    heights_ = std::move(kept);
    // A change in the hidden tab needs no reload now: its heights are stored already, and
    // switching to it reloads the table.
    if (tab == model_->tab())
        table_->reloadData();
}

long InformationMainVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(model_->shownRows().size());
}

std::optional<double> InformationMainVC::heightForRow(ui::TableView&, ui::IndexPath path)
{
    const auto& rows = model_->shownRows();
    // A negative row turns into a huge unsigned number, so the one comparison below catches it as
    // well as a row past the end; both get height 0.
    const auto index = static_cast<std::size_t>(path.row);
    return index < rows.size() ? storedHeight(*rows[index]) : 0.0;
}

std::optional<double> InformationMainVC::heightForHeaderInSection(ui::TableView&, long)
{
    return NewsClassifyView::kHeight;
}

std::shared_ptr<ui::View> InformationMainVC::viewForHeaderInSection(ui::TableView&, long)
{
    return headerView_;
}

std::shared_ptr<ui::TableViewCell> InformationMainVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    const char* identifier
        = model_->tab() == InfoTab::New ? kInfoNewIdentifier : kInfoHistoryIdentifier;
    auto cell = std::dynamic_pointer_cast<InformationCell>(table.dequeueReusableCell(identifier));
    if (!cell)
        cell = std::make_shared<InformationCell>(identifier);
    cell->delegate = weakSelf();
    const auto& rows = model_->shownRows();
    const auto index = static_cast<std::size_t>(path.row);
    // A row the list no longer has gets an emptied cell, so a reused one doesn't go on showing its
    // former record.
    if (index >= rows.size()) {
        cell->setView(nullptr);
        return cell;
    }
    // Takes the fixed part off again to give the cell its text height: a stored 200 passes 60.
    // With no stored height the cell gets nullopt and has to measure the text itself.
    const double height = storedHeight(*rows[index]);
    cell->setView(rows[index],
        height > 0 ? std::optional<double>(height - InformationCell::kExtraHeight) : std::nullopt);
    return cell;
}

void InformationMainVC::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    // Deselected before the checks, so the highlight also fades on a row without a moment, which
    // opens nothing.
    table.deselectRow(path, true);
    const auto& rows = model_->shownRows();
    const auto index = static_cast<std::size_t>(path.row);
    if (index >= rows.size() || !rows[index]->moment)
        return;
    WorkCircleDetailOpening opening;
    opening.moment = rows[index]->moment;
    opening.notify = rows[index];
    // Copied, not moved: each detail opened from this screen needs the same callbacks.
    opening.changes = changes_;
    push(WorkCircleOpeners::detailFor(opening));
}

// Accepts null, so callers can pass on an opener's result unchecked; without a navigation
// controller nothing is shown.
void InformationMainVC::push(const std::shared_ptr<ui::ViewController>& screen)
{
    if (!screen)
        return;
    screen->hidesBottomBarWhenPushed = true;
    if (auto nav = navigationController())
        nav->pushViewController(screen, true);
}

// From the cells ---------------------------------------------------------------------------

void InformationMainVC::recoveryInfomationUserInfoShow(const std::shared_ptr<ui::Label>& label)
{
    // At most one name stays grey: a tap on another row clears the earlier label, while a second
    // tap on the same one leaves it. The reference is weak, so a label whose cell has dropped it
    // isn't kept alive.
    if (auto old = userLabel_.lock(); old && old != label)
        old->setBackgroundColor(ui::Color::clear());
    userLabel_ = label;
}

void InformationMainVC::informationCellOpenPerson(
    const std::string& blogger, const std::shared_ptr<EmployeeModel>& person)
{
    // The opener may be unset, and then the tap does nothing.
    if (auto& make = WorkCircleOpeners::shared().personMoments)
        push(make(blogger, person));
}

void InformationMainVC::informationCellOpenLink(const std::string& url)
{
    // Opens the link only if openableAddress gives it back unchanged; one it would alter is
    // dropped rather than opened in the altered form.
    if (workcircle::openableAddress(url) == url)
        ui::Application::shared().openURL(url);
}
