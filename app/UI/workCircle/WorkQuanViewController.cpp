// The timeline screen. Every list change rebuilds the row layouts once (heights and cells read
// them); a change of one record lays out and reloads only the row that shows that very record.
// The model stops the pull and load-more indicators on every outcome, also when it sent
// nothing. Listener blocks and cell taps hold the screen weakly.
#include "app/UI/workCircle/WorkQuanViewController.h"

#include "app/UI/workCircle/StatusPublishViewController.h"
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/UI/workCircle/changeCommentToMomentListDelegate.h"
#include "app/UI/workCircle/personWorkCricleViewController.h"
#include "app/common/Alert.h"
#include "app/common/PhotoBrowserViewController.h"
#include "app/storage/NetworkState.h"
#include "platform/device/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InfiniteScrollFooter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace {

// What a detail opened from the timeline reports goes to the timeline's list, held weakly.
class TimelineDetailForwarder final : public changeCommentToMomentListDelegate {
public:
    explicit TimelineDetailForwarder(std::weak_ptr<WorkCircleTimelineModel> model)
        : model_(std::move(model))
    {
    }
    void changeCommentToMomentList(
        std::int32_t comments, std::int32_t likes, const std::string& momentId) override
    {
        if (auto model = model_.lock())
            model->changeCounts(momentId, comments, likes);
    }
    void reloadTableViewAfterDelete(const std::string& momentId) override
    {
        if (auto model = model_.lock())
            model->removeMoment(momentId);
    }

private:
    std::weak_ptr<WorkCircleTimelineModel> model_;
};

}  // namespace

std::shared_ptr<WorkQuanViewController> WorkQuanViewController::create()
{
    return std::make_shared<WorkQuanViewController>();
}

WorkQuanViewController::WorkQuanViewController()
    : model_(WorkCircleTimelineModel::create())
{
    hidesBottomBarWhenPushed = true;
    // The list starts under the bar, not behind it.
    edgesForExtendedLayout = ui::RectEdge::None;
}

std::weak_ptr<WorkQuanViewController> WorkQuanViewController::weakSelf()
{
    return std::static_pointer_cast<WorkQuanViewController>(shared_from_this());
}

// Life cycle ---------------------------------------------------------------------------------

void WorkQuanViewController::viewDidLoad()
{
    setTitle(kTitle);
    view()->setBackgroundColor(ui::Color::white());
    // Screens pushed over this one show a back arrow without a title.
    navigationItem().backBarButtonItem = std::make_shared<ui::BarButtonItem>("", nullptr);

    auto weak = weakSelf();
    WorkCircleTimelineModel::Listener listener;
    listener.listChanged = [weak] {
        if (auto self = weak.lock())
            self->listChanged();
    };
    listener.momentChanged = [weak](const std::shared_ptr<EcircleMoment>& moment) {
        if (auto self = weak.lock())
            self->momentChanged(moment);
    };
    listener.stopIndicator = [weak](WorkCircleTimelineModel::Indicator indicator) {
        auto self = weak.lock();
        if (!self)
            return;
        if (indicator == WorkCircleTimelineModel::Indicator::Refresh)
            self->header_->endRefreshing();
        else
            self->footer_->stopAnimating();
    };
    listener.unreadChanged = [weak](const workcircle::Unread& unread) {
        if (auto self = weak.lock())
            self->showUnread(unread);
    };
    listener.showMessage = [weak](const std::string& text) {
        if (auto self = weak.lock())
            Alert::showPopInfoWithTimeout(self->view(), text);
    };
    listener.momentDeleted = [](const std::string&) {
        auto alert = std::make_shared<ui::AlertView>("提示", "该动态已被发布者删除",
            std::weak_ptr<ui::AlertViewDelegate> {}, "知道了", std::vector<std::string> {});
        alert->show();
    };
    model_->setListener(std::move(listener));

    table_ = std::make_shared<ui::TableView>(view()->bounds());
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setDataSource(weak);
    table_->setDelegate(weak);
    view()->addSubview(table_);
    header_ = ui::RefreshHeader::attach(table_, [weak] {
        if (auto self = weak.lock())
            self->model_->pullToRefresh();
    });
    footer_ = ui::InfiniteScrollFooter::attach(table_, [weak] {
        if (auto self = weak.lock())
            self->model_->loadMore();
    });
    buildBarControls();
    model_->loadFirstPage();
}

void WorkQuanViewController::viewDidLayoutSubviews()
{
    if (table_ && table_->frame() != view()->bounds())
        table_->setFrame(view()->bounds());
    if (cover_)
        cover_->setFrame(view()->bounds());
}

void WorkQuanViewController::viewWillAppear(bool animated)
{
    device::Analytics::shared()->beginPage(kAnalyticsPage);
    model_->requestUnread();
    // Observing, not taking the delegate's place: the tab bar's own gate is still asked.
    if (auto tabs = tabBarController(); tabs && observedTabs_.lock() != tabs) {
        tabs->addSelectionObserver(weakSelf());
        observedTabs_ = tabs;
        lastSelectedIndex_ = tabs->selectedIndex();
    }
}

void WorkQuanViewController::viewDidAppear(bool animated)
{
    badge_->setHidden(!badgeWanted_);
}

void WorkQuanViewController::viewWillDisappear(bool animated)
{
    badge_->setHidden(true);
    device::Analytics::shared()->endPage(kAnalyticsPage);
}

void WorkQuanViewController::viewDidDisappear(bool animated)
{
    // The person's screen covers this one now: the name a cell greyed goes back.
    if (auto v = highlighted_.lock())
        v->setBackgroundColor(ui::Color::clear());
    highlighted_.reset();
}

void WorkQuanViewController::buildBarControls()
{
    const double W = ui::Screen::bounds().width();
    const double s = W * 15 / 320;
    const double gap = W * 18 / 320;
    // The two buttons as one item at the bar's right: notifications, then publish.
    auto box = std::make_shared<ui::View>(ui::Rect { 0, 0, s * 2 + gap, 44 });
    auto weak = weakSelf();
    inform_ = ui::Button::create();
    inform_->setFrame({ 0, (44 - s) / 2, s, s });
    inform_->setBackgroundImage(workcircle::skinImage("inform"));
    inform_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->openNotifications();
        },
        ui::ControlEvent::TouchUpInside);
    box->addSubview(inform_);
    publish_ = ui::Button::create();
    publish_->setFrame({ s + gap, (44 - s) / 2, s, s });
    publish_->setBackgroundImage(workcircle::skinImage("write"));
    publish_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->publish();
        },
        ui::ControlEvent::TouchUpInside);
    box->addSubview(publish_);
    badge_ = ui::Button::create();
    // A little taller than the bar's 20 × 10 back so that "99+" in 12-point text stays whole.
    badge_->setFrame({ s / 2, 6, 24, 14 });
    badge_->setEnabled(false);
    badge_->titleLabel().setFont(ui::Font::system(12));
    badge_->setTitleColor(ui::Color::white(), ui::ControlState::Disabled);
    badge_->setBackgroundImage(workcircle::skinImage("backboard"), ui::ControlState::Disabled);
    badge_->setHidden(true);
    box->addSubview(badge_);
    navigationItem().rightBarButtonItem = std::make_shared<ui::BarButtonItem>(box);
    navigationItemChanged();
}

// The list ---------------------------------------------------------------------------------

void WorkQuanViewController::listChanged()
{
    std::vector<std::int64_t> expanded;
    expanded.reserve(model_->moments().size());
    for (const auto& m : model_->moments())
        expanded.push_back(m->isShowAll ? 1 : 0);
    frames_ = WorkQuanCellFrame::statusFrame(model_->moments(), expanded);
    table_->reloadData();
    updateEmptyState();
}

void WorkQuanViewController::momentChanged(const std::shared_ptr<EcircleMoment>& moment)
{
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        if (frames_[i]->status() != moment)
            continue;
        const bool wasExpanded = frames_[i]->expandStatus == 1;
        const double buttonBottom = frames_[i]->detailBtnPos;
        frames_[i]->expandStatus = moment->isShowAll ? 1 : 0;
        frames_[i]->setStatus(moment);
        const ui::IndexPath path { 0, static_cast<long>(i) };
        table_->reloadRows({ path });
        // A folded text brings its row's start back to the top when its button lay below.
        if (wasExpanded && !moment->isShowAll) {
            if (i == 0)
                table_->setContentOffset({ 0, 0 });
            else if (buttonBottom > ui::Screen::bounds().height())
                table_->setContentOffset({ 0, table_->rectForRow(path).y() });
        }
        return;
    }
}

void WorkQuanViewController::updateEmptyState()
{
    const bool empty = model_->showsEmptyState() && model_->moments().empty();
    table_->setHidden(empty);
    if (!empty) {
        if (cover_)
            cover_->setHidden(true);
        return;
    }
    if (!cover_) {
        const double W = ui::Screen::bounds().width();
        cover_ = std::make_shared<ui::View>(view()->bounds());
        auto nothing = std::make_shared<ui::ImageView>(ui::Rect { (W - 71.5) / 2, 171.5, 72, 92 });
        nothing->setImage(workcircle::skinImage("icon_nothing"));
        cover_->addSubview(nothing);
        publishFirst_ = ui::Button::create();
        publishFirst_->setFrame({ (W - 77) / 2, nothing->frame().maxY() + 34, 77, 31 });
        publishFirst_->setBackgroundImage(workcircle::skinImage("btn_release-dynamics"));
        auto weak = weakSelf();
        publishFirst_->addAction(
            [weak](ui::Control&) {
                if (auto self = weak.lock())
                    self->publish();
            },
            ui::ControlEvent::TouchUpInside);
        cover_->addSubview(publishFirst_);
        view()->addSubview(cover_);
    }
    cover_->setHidden(false);
}

void WorkQuanViewController::showUnread(const workcircle::Unread& unread)
{
    const std::int64_t n = unread.comments + unread.likes;
    badgeWanted_ = n >= 1;
    badge_->setTitle(n < 1 ? "" : n <= 99 ? std::to_string(n) : "99+", ui::ControlState::Disabled);
    // Only while the bar's controls are shown, that is while this screen is.
    badge_->setHidden(!badgeWanted_ || !isVisible());
}

long WorkQuanViewController::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(frames_.size());
}

std::optional<double> WorkQuanViewController::heightForRow(ui::TableView&, ui::IndexPath path)
{
    const auto row = static_cast<std::size_t>(path.row);
    return row < frames_.size() ? frames_[row]->cellheght : 0;
}

std::shared_ptr<ui::TableViewCell> WorkQuanViewController::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<WorkQuanCell>(
        table.dequeueReusableCell(WorkQuanCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<WorkQuanCell>();
    cell->delegate = weakSelf();
    const auto row = static_cast<std::size_t>(path.row);
    cell->setStatusFrame(row < frames_.size() ? frames_[row] : nullptr);
    return cell;
}

void WorkQuanViewController::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRow(path, false);
    const auto row = static_cast<std::size_t>(path.row);
    if (row < frames_.size())
        workQuanCellOpenDetail(frames_[row]->status(), false);
}

// Actions ----------------------------------------------------------------------------------

void WorkQuanViewController::refreshHomePage()
{
    model_->loadFirstPage();
    table_->setContentOffset({ 0, 0 });
}

void WorkQuanViewController::publish()
{
    auto composer = StatusPublishViewController::create();
    auto weak = weakSelf();
    composer->onPublished = [weak] {
        if (auto self = weak.lock())
            self->refreshHomePage();
    };
    presentViewController(WorkCircleOpeners::navigationControllerFor(composer), true);
}

void WorkQuanViewController::openNotifications()
{
    // What the details opened from the notifications report reaches this list.
    auto weak = weakSelf();
    WorkCircleDetailChanges changes;
    changes.countsChanged
        = [weak](std::int32_t comments, std::int32_t likes, const std::string& momentId) {
              if (auto self = weak.lock())
                  self->model_->changeCounts(momentId, comments, likes);
          };
    changes.momentDeleted = [weak](const std::string& momentId) {
        if (auto self = weak.lock())
            self->model_->removeMoment(momentId);
    };
    push(WorkCircleOpeners::notificationsFor(changes));
}

void WorkQuanViewController::push(const std::shared_ptr<ui::ViewController>& screen)
{
    if (!screen)
        return;
    screen->hidesBottomBarWhenPushed = true;
    if (auto nav = navigationController())
        nav->pushViewController(screen, true);
}

void WorkQuanViewController::workQuanCellLike(
    const std::shared_ptr<EcircleMoment>& moment, bool like)
{
    model_->like(moment, like);
}

bool WorkQuanViewController::workQuanCellIsLikePending(
    const std::shared_ptr<EcircleMoment>& moment) const
{
    return model_->isLikePending(moment);
}

void WorkQuanViewController::workQuanCellToggleExpanded(
    const std::shared_ptr<EcircleMoment>& moment)
{
    model_->toggleExpanded(moment);
}

void WorkQuanViewController::workQuanCellShowPictures(const std::shared_ptr<EcircleMoment>& moment,
    std::size_t index, const std::vector<ui::Rect>& rects,
    const std::vector<std::shared_ptr<ui::Image>>& shown)
{
    if (!moment || moment->pictures().empty())
        return;
    auto browser = std::make_shared<PhotoBrowserViewController>();
    browser->saveButtonShow = true;
    browser->urlArray = std::make_shared<std::vector<std::string>>();
    for (const auto& picture : moment->pictures())
        browser->urlArray->push_back(picture.real_link);
    browser->selectedPhNum = static_cast<long>(index);
    browser->pageType = 2;
    browser->btnRectArray = rects;
    browser->ImageCachArray = shown;
    presentViewController(browser, false);
}

void WorkQuanViewController::workQuanCellOpenPerson(const std::string& blogger,
    const std::shared_ptr<EmployeeModel>& person, const std::shared_ptr<ui::View>& highlighted)
{
    if (auto old = highlighted_.lock(); old && old != highlighted)
        old->setBackgroundColor(ui::Color::clear());
    highlighted_ = highlighted;
    auto& make = WorkCircleOpeners::shared().personMoments;
    auto screen = make ? make(blogger, person) : nullptr;
    // A moment deleted from that person's list leaves this one too.
    if (auto moments = std::dynamic_pointer_cast<personWorkCricleViewController>(screen)) {
        auto weak = weakSelf();
        moments->onMomentDeleted = [weak](const std::string& momentId) {
            if (auto self = weak.lock())
                self->model_->removeMoment(momentId);
        };
    }
    push(screen);
}

void WorkQuanViewController::workQuanCellOpenDetail(
    const std::shared_ptr<EcircleMoment>& moment, bool toComment)
{
    if (!moment)
        return;
    if (auto& make = WorkCircleOpeners::shared().momentDetailFor) {
        push(make(
            { moment, toComment, nullptr, std::make_shared<TimelineDetailForwarder>(model_) }));
        return;
    }
    if (auto& make = WorkCircleOpeners::shared().momentDetail)
        push(make(moment));
}

void WorkQuanViewController::workQuanCellOpenLink(const std::string& url)
{
    // The cells hand over only http(s); the opener would also take tel, sms and mailto.
    if (workcircle::openableAddress(url) == url)
        ui::Application::shared().openURL(url);
}

void WorkQuanViewController::didSelectViewController(
    ui::TabBarController& tabs, ui::ViewController&)
{
    const int selected = tabs.selectedIndex();
    const int messages = WorkCircleOpeners::shared().messagesTab;
    if (lastSelectedIndex_ == messages && selected == messages && isVisible()) {
        if (NSUtil::networkExist()) {
            model_->requestFullLoadOnNextPull();
            header_->beginRefreshing();
        } else {
            table_->setContentOffset({ 0, 0 });
            Alert::showPopInfoWithTimeout(view(), kNoNetworkText);
        }
    }
    lastSelectedIndex_ = selected;
}
