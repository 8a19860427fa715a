// The mailbox list: opening (cache, then the server), paging, refresh, swipe delete and the
// answers of the engine, each compared by account and folder before it is taken. Success
// notifications are observed from each request to its answer; failures, deletions and saved
// drafts for the screen's life. Timers run on the shared clock.
#include "app/UI/Mail_Nav/JTMailListVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/MailWriteFailureAlert.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/model/ComposerPrefill.h"
#include "app/UI/Mail_Nav/model/MailRowText.h"
#include "app/UI/Mail_Nav/model/MailViewerActions.h"
#include "app/common/Alert.h"
#include "app/storage/NetworkState.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The public host the list's own monitor watches; only reachable or not matters.
constexpr const char* kWatchedHost = "www.example.com";

double s(float designLength)
{
    return layout::scaled(designLength);
}

// Looked up for each use and not kept by the screen. It may be empty, so callers check it before
// they ask anything of it.
std::shared_ptr<JTMailCore2Manager> engine()
{
    return JTMailCore2Manager::shareDefaultInstance();
}

}  // namespace

// The title is taken from the member folder_, as the parameter has been moved from by then, so
// folder_ must be declared before folderName_. Sources given by the caller replace the engine's
// whole set.
JTMailListVC::JTMailListVC(
    std::string userName, mail::ImapFolder folder, std::optional<MailRowSources> sources)
    : userName_(std::move(userName))
    , folder_(std::move(folder))
    , folderName_(mailrow::folderTitle(folder_))
    , sources_(sources ? std::move(*sources) : MailRowSources::engine())
{
}

JTMailListVC::~JTMailListVC()
{
    // The observers capture a plain `this`, so they must be gone before the screen is. The timers
    // hold only weak references; cancelling them spares the clock a call that would do nothing.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (auto clock = foundation::Clock::shared()) {
        for (foundation::TimerID id : endTimers_)
            clock->cancel(id);
    }
    if (hostReach_)
        hostReach_->stopNotifier();
}

// Works only while a shared_ptr owns the screen, so neither the constructor nor the destructor may
// call it.
std::shared_ptr<JTMailListVC> JTMailListVC::self()
{
    return std::static_pointer_cast<JTMailListVC>(shared_from_this());
}

// Opening --------------------------------------------------------------------------------------

void JTMailListVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(folderName_, std::nullopt, "nav-bar_write_nm", std::nullopt, std::nullopt);
    buildViews();

    auto mail = engine();
    // 0 stands for an empty cache. It skips the cached page here and later makes
    // folderInfoArrived() fetch the first page instead of syncing it.
    localMaxUid_ = mail ? mail->getLocalMessageMaxUID(userName_, folder_.path) : 0;
    if (localMaxUid_ != 0)
        loadCachedPage();
    loadKept();

    if (NSUtil::networkExist()) {
        moreButton_->setEnabled(false);
        if (localMaxUid_ != 0) {
            // As if the user had pulled: the header takes the release and starts the refresh.
            table_->setContentOffset({ 0, -kAutoRefreshPull });
            header_->egoRefreshScrollViewDidEndDragging(*table_);
        } else {
            // With no cached rows to look at, the loading view covers the page until
            // fetchArrived(), fetchFailed() or folderInfoFailed() takes it down.
            Alert::showLoadingView(view(), kFirstLoadText);
            requestFolderInfo();
        }
    } else {
        showNetworkAlert();
    }
    observeFailures();
    watchNetwork();
}

void JTMailListVC::buildViews()
{
    view()->setBackgroundColor(ui::Color::white());
    const ui::Size screen = ui::Screen::size();
    // A screen 736 points high leaves 62 for the bars and others leave 64, so one of 667 gets a
    // table 603 high.
    const double barAllowance = screen.height == 736 ? 62 : 64;
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - barAllowance });
    table_->setBackgroundColor(ui::Color::clear());
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->rowHeight = s(static_cast<float>(JTMailListCell::kRowHeight));
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
    view()->addSubview(table_);

    footer_ = std::make_shared<ui::View>(ui::Rect { 0, 0, s(375), s(80) });
    footer_->setBackgroundColor(ui::Color::clear());
    auto line = std::make_shared<ui::View>(ui::Rect { 0, 0, screen.width, 0.3 });
    line->setBackgroundColor(ui::Color::rgb(128, 128, 128));
    footer_->addSubview(line);
    moreButton_ = std::make_shared<ui::Button>(ui::Rect { s(40), s(10), s(295), s(60) });
    moreButton_->setBackgroundColor(ui::Color::clear());
    moreButton_->setTitle(kMoreTitle);
    moreButton_->setTitleColor(ui::Color::rgb(59, 160, 237));
    moreButton_->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 16));
    // The screen owns the button and the button owns this action, so a strong reference here would
    // keep both alive for good.
    std::weak_ptr<JTMailListVC> weak = self();
    moreButton_->addAction(
        [weak](ui::Control&) {
            if (auto list = weak.lock())
                list->getMoreMail();
        },
        ui::ControlEvent::TouchUpInside);
    footer_->addSubview(moreButton_);
    table_->setTableFooterView(footer_);

    // Placed above the table's first row, at minus its own height, so it is out of sight until the
    // table is pulled down.
    header_ = std::make_shared<MailRefreshTableHeaderView>(ui::Rect { 0,
        -MailRefreshTableHeaderView::kHeight, screen.width, MailRefreshTableHeaderView::kHeight });
    header_->setDelegate(std::static_pointer_cast<MailRefreshTableHeaderDelegate>(self()));
    header_->setBackgroundColor(ui::Color::clear());
    table_->addSubview(header_);
    header_->refreshLastUpdatedDate();
}

// The UID passed is an upper bound that is itself left out: with 500 the largest in the cache, 501
// is passed so that 500 is on the page. getMoreMail() passes the smallest UID shown in the same
// place.
void JTMailListVC::loadCachedPage()
{
    auto mail = engine();
    if (!mail)
        return;
    paging_.appendCachedPage(mail->loadLocalMessage(
        userName_, folder_.path, localMaxUid_ + 1, MailListPaging::kPageSize));
    table_->reloadData();
}

void JTMailListVC::observeFailures()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Adds no check of account or folder. Each handler makes its own, because messageDeleted()
    // also takes a notification that names no folder. Those added by observeOnce() are checked
    // before the handler runs.
    auto add
        = [&](const char* name, void (JTMailListVC::*handler)(const foundation::Notification&)) {
              center.addObserver(this, name,
                  [this, handler](const foundation::Notification& n) { (this->*handler)(n); });
          };
    add(mailntf::kLoadFolderInfoFail, &JTMailListVC::folderInfoFailed);
    add(mailntf::kFetchMessageFail, &JTMailListVC::fetchFailed);
    add(mailntf::kSyncMessageFail, &JTMailListVC::syncFailed);
    add(mailntf::kDeleteMessageSuccess, &JTMailListVC::messageDeleted);
    add(mailntf::kDeleteMessageFail, &JTMailListVC::deleteFailed);
    if (mailrow::isDraftsFolder(folder_)) {
        add(mailntf::kAddMessageSuccess, &JTMailListVC::draftAdded);
        // Compared by account alone; keptArrived() then picks out the rows of this folder.
        center.addObserver(
            this, mailntf::kKeptMessagesChanged, [this](const foundation::Notification& n) {
                if (n.object.isString() && n.object.string() == userName_)
                    loadKept();
            });
    }
}

// Returns at once outside the drafts folder or without an engine, so callers need not check
// either.
void JTMailListVC::loadKept()
{
    auto mail = engine();
    if (!mail || !mailrow::isDraftsFolder(folder_))
        return;
    // One read at a time; a change during it asks for one more, whose answer is the one shown.
    if (keptLoading_) {
        // A flag and not a count: three changes during one read lead to one further read, not
        // three.
        keptAgain_ = true;
        return;
    }
    keptLoading_ = true;
    // The answer may come after the screen is gone, and is then dropped.
    std::weak_ptr<JTMailListVC> weak = self();
    mail->loadKeptRows(userName_, [weak](std::vector<JTMailKeptRow> rows) {
        if (auto list = weak.lock())
            list->keptArrived(std::move(rows));
    });
}

void JTMailListVC::keptArrived(std::vector<JTMailKeptRow> rows)
{
    // Must be cleared before loadKept() is called again below, or that call would only set
    // keptAgain_ and no read would start.
    keptLoading_ = false;
    if (keptAgain_) {
        // Read before the latest change: the newer read answers instead.
        keptAgain_ = false;
        loadKept();
        return;
    }
    kept_.clear();
    // The read covers the whole account, so kept messages of another kind or another folder are
    // passed over.
    for (JTMailKeptRow& row : rows) {
        if (row.kind != JTMailKeptMessage::Kind::Draft || row.folder != folder_.path)
            continue;
        kept_.push_back({ row.id, std::move(row.message) });
    }
    // Newest first, as the server's rows.
    std::reverse(kept_.begin(), kept_.end());
    table_->reloadData();
}

// The composer comes through a callback. If the list has gone by then, or is no longer in a
// navigation controller, nothing is pushed.
void JTMailListVC::openKeptDraft(std::int64_t id)
{
    std::weak_ptr<JTMailListVC> weak = self();
    mailwrites::loadKeptDraftComposer(
        userName_, id, [weak](std::shared_ptr<ui::ViewController> composer) {
            auto list = weak.lock();
            auto nav = list ? list->navigationController() : nullptr;
            if (nav)
                mailroutes::pushComposer(*nav, composer);
        });
}

void JTMailListVC::watchNetwork()
{
    hostReach_ = foundation::Reachability::withHostName(kWatchedHost);
    // Recorded before watching starts: reachabilityChanged() acts only while this is still 0,
    // which is how it knows the first return of the network.
    networkStatus_ = static_cast<int>(hostReach_->currentReachabilityStatus());
    // Only the first return of the network to a screen opened without it does anything: a
    // screen opened with it, or after that return, watches no more, so an idle list is no timer
    // waking the app.
    if (networkStatus_ != 0)
        return;
    // Passing the monitor as the object ties the observation to its own changes. It is added
    // before the notifier starts, so no change falls between the two.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, foundation::kReachabilityChangedNotification,
        [this](const foundation::Notification&) { reachabilityChanged(); },
        foundation::Value(std::static_pointer_cast<foundation::Object>(hostReach_)));
    hostReach_->startNotifier();
}

// Requests and answers -------------------------------------------------------------------------

bool JTMailListVC::isOurs(const foundation::Notification& n) const
{
    // The centre is shared by all accounts and folders, so a notification must name both of this
    // screen's: the account as its object, the folder in userInfo. One without a folder is not
    // taken.
    if (!n.object.isString() || n.object.string() != userName_)
        return false;
    const foundation::Value& folder = n.userInfo[mailntf::kFolderKey];
    return folder.isString() && folder.string() == folder_.path;
}

// Waits for the answer to one request. The observation does not end by itself: the handler ends it
// with stopObserving(). Asking again replaces the former observation, so one answer is never
// handled twice.
void JTMailListVC::observeOnce(Request request, const char* name,
    void (JTMailListVC::*handler)(const foundation::Notification&))
{
    stopObserving(request);
    foundation::ObservationID id = foundation::NotificationCenter::defaultCenter().addObserver(
        this, name, [this, handler](const foundation::Notification& n) {
            // Another folder's answer leaves the observation in place, and the wait for this
            // folder's goes on.
            if (isOurs(n))
                (this->*handler)(n);
        });
    switch (request) {
    case Request::FolderInfo:
        folderInfoObservation_ = id;
        break;
    case Request::Fetch:
        fetchObservation_ = id;
        break;
    case Request::Sync:
        syncObservation_ = id;
        break;
    }
}

// Does nothing when no such request is being waited for, so a failure can call it whether or not
// one was.
void JTMailListVC::stopObserving(Request request)
{
    std::optional<foundation::ObservationID>* slot = nullptr;
    switch (request) {
    case Request::FolderInfo:
        slot = &folderInfoObservation_;
        break;
    case Request::Fetch:
        slot = &fetchObservation_;
        break;
    case Request::Sync:
        slot = &syncObservation_;
        break;
    }
    if (*slot) {
        foundation::NotificationCenter::defaultCenter().removeObservation(**slot);
        slot->reset();
    }
}

void JTMailListVC::requestFolderInfo()
{
    auto mail = engine();
    if (!mail)
        return;
    // The first step of opening and of each refresh: folderInfoArrived() takes the count and goes
    // on to a sync or a fetch. The observation comes before the request, so even an answer given
    // at once is heard.
    observeOnce(
        Request::FolderInfo, mailntf::kLoadFolderInfoSuccess, &JTMailListVC::folderInfoArrived);
    mail->loadFolderInfo(userName_, folder_.path);
}

void JTMailListVC::folderInfoArrived(const foundation::Notification& n)
{
    stopObserving(Request::FolderInfo);
    auto info = n.userInfo[mailntf::kUserInfoKey].objectAs<JTMailFolderInfoBox>();
    auto mail = engine();
    if (!info || !mail)
        return;
    if (n.userInfo[mailntf::kCacheResetKey].boolValue()) {
        // The folder's UIDs mean other messages now: the rows shown are not the server's.
        paging_.clear();
        // These are UIDs as well. Left in place, one could match an unrelated message after the
        // reset, and a failure would then bring back a row that was never deleted.
        pendingDeletes_.clear();
        table_->reloadData();
        // Read again because the reset changed the cache. If it is now empty, the 0 leads to a
        // fetch below.
        localMaxUid_ = mail->getLocalMessageMaxUID(userName_, folder_.path);
    }
    const int count = info->value.messageCount;
    paging_.setMessageCount(count);
    const MailListPaging::PageRequest page = MailListPaging::firstPage(count);
    // With mail in the cache the newest page is compared and replaced by a sync; with none it is
    // fetched and appended. The page asked for is the same in both cases.
    if (localMaxUid_ != 0) {
        observeOnce(Request::Sync, mailntf::kSyncMessageSuccess, &JTMailListVC::syncArrived);
        mail->syncMessage(userName_, folder_.path, page.start, page.count);
    } else {
        observeOnce(Request::Fetch, mailntf::kFetchMessageSuccess, &JTMailListVC::fetchArrived);
        mail->loadMessage(userName_, folder_.path, page.start, page.count);
    }
}

// Answers both the first page of an empty folder and each page asked for with the button, so the
// rows are appended and never replaced.
void JTMailListVC::fetchArrived(const foundation::Notification& n)
{
    stopObserving(Request::Fetch);
    paging_.appendServerPage(unboxedList<mail::ImapMessage>(n.userInfo[mailntf::kUserInfoKey]));
    table_->reloadData();
    // The fetch may have filled an empty cache. Once this is no longer 0, the next refresh syncs
    // instead of appending the first page a second time.
    if (auto mail = engine())
        localMaxUid_ = mail->getLocalMessageMaxUID(userName_, folder_.path);
    enableMoreButton();
    // Whichever request led here, the loading view, the button and the refresh header are all
    // brought to rest; the ones not in use are not told apart.
    Alert::dismissLoadingView();
    endRefreshLater();
}

void JTMailListVC::syncArrived(const foundation::Notification& n)
{
    stopObserving(Request::Sync);
    // When replaceWithSync() returns false, the table and localMaxUid_ are left alone. The header
    // and the button are released either way.
    if (paging_.replaceWithSync(
            unboxedList<mail::ImapMessage>(n.userInfo[mailntf::kUserInfoKey]))) {
        table_->reloadData();
        if (auto mail = engine())
            localMaxUid_ = mail->getLocalMessageMaxUID(userName_, folder_.path);
    }
    endRefreshLater();
    enableMoreButton();
}

void JTMailListVC::folderInfoFailed(const foundation::Notification& n)
{
    if (!isOurs(n))
        return;
    stopObserving(Request::FolderInfo);
    Alert::dismissLoadingView();
    endRefreshLater();
}

void JTMailListVC::fetchFailed(const foundation::Notification& n)
{
    if (!isOurs(n))
        return;
    stopObserving(Request::Fetch);
    // The rows stay as they are, and the button works again so the user can retry.
    enableMoreButton();
    Alert::dismissLoadingView();
    endRefreshLater();
}

void JTMailListVC::syncFailed(const foundation::Notification& n)
{
    if (!isOurs(n))
        return;
    stopObserving(Request::Sync);
    endRefreshLater();
    enableMoreButton();
}

void JTMailListVC::messageDeleted(const foundation::Notification& n)
{
    // A deletion posted without a folder is taken by UID alone, as the viewer knows its folder.
    if (!n.object.isString() || n.object.string() != userName_)
        return;
    const foundation::Value& folder = n.userInfo[mailntf::kFolderKey];
    if (folder.isString() && folder.string() != folder_.path)
        return;
    auto box = n.userInfo[mailntf::kUserInfoKey].objectAs<JTMailMessageBox>();
    if (!box)
        return;
    // A swipe on this screen has already taken its row out, so its own success finds no index and
    // ends here. Only a deletion made elsewhere, as in the viewer, goes on to remove a row.
    std::optional<std::size_t> index = paging_.indexOf(box->value.uid);
    if (!index)
        return;
    // Noted so that deleteFailed() can put the row back should a failure follow.
    pendingDeletes_.insert(box->value.uid);
    removeRow(*index);
}

void JTMailListVC::deleteFailed(const foundation::Notification& n)
{
    if (!isOurs(n))
        return;
    auto box = n.userInfo[mailntf::kUserInfoKey].objectAs<JTMailMessageBox>();
    // erase() returns 0 for a UID this screen did not take out, so the failure of a message still
    // shown adds no second row, and a repeated failure does nothing.
    if (!box || !pendingDeletes_.erase(box->value.uid))
        return;
    std::optional<std::size_t> at = paging_.restore(box->value);
    if (!at)
        return;
    // The message is back in paging_ before the table is told, so the row count the table asks for
    // already includes it.
    table_->insertRows(
        { { serverSection(), static_cast<long>(*at) } }, ui::TableViewRowAnimation::Fade);
    Alert::showPopInfoWithTimeout(view(), kDeleteFailedText);
}

void JTMailListVC::draftAdded(const foundation::Notification& n)
{
    if (!isOurs(n))
        return;
    auto mail = engine();
    if (!mail)
        return;
    // The newest mail is at the end of the server's numbering, so the last page starts one page
    // length before the count. Were a page 20 long, a count of 50 would start at 30 and one of 12
    // at 0. A count not yet known is taken as 0.
    const int count = paging_.messageCount().value_or(0);
    const std::int64_t start
        = count <= MailListPaging::kPageSize ? 0 : count - MailListPaging::kPageSize;
    observeOnce(Request::Sync, mailntf::kSyncMessageSuccess, &JTMailListVC::syncArrived);
    mail->syncMessage(userName_, folder_.path, start, MailListPaging::kPageSize);
}

void JTMailListVC::reachabilityChanged()
{
    if (!hostReach_)
        return;
    const auto status = hostReach_->currentReachabilityStatus();
    // Only the first return of a screen opened offline reloads; the status never goes back to 0.
    if (status == foundation::NetworkStatus::NotReachable || networkStatus_ != 0)
        return;
    // Once this has left 0 the test above turns away each later change, so the folder is asked for
    // only once from here.
    networkStatus_ = static_cast<int>(status);
    hostReach_->stopNotifier();
    // Held until the sync or fetch that follows is answered, so a further page is not asked for
    // while the first one is under way.
    moreButton_->setEnabled(false);
    requestFolderInfo();
}

// Paging, refresh and deletion -----------------------------------------------------------------

void JTMailListVC::getMoreMail()
{
    const long long shownCount = static_cast<long long>(paging_.size());
    // The server counted before rows were deleted here, so those are taken off: 50 counted, 2
    // deleted and 48 shown means there is no more. A count not yet known is 0, which differs from
    // the number of cached rows shown, so paging through the cache still works offline.
    const long long count
        = static_cast<long long>(paging_.messageCount().value_or(0)) - paging_.deletedCount();
    if (count == shownCount) {
        Alert::showPopInfoWithTimeout(view(), kNoMoreText);
        return;
    }
    auto mail = engine();
    if (NSUtil::networkExist()) {
        std::optional<MailListPaging::PageRequest> page = paging_.nextServerPage();
        if (!page || !mail) {
            Alert::showPopInfoWithTimeout(view(), kNoMoreText);
            return;
        }
        // A second tap would ask for the same page again, so the button stays off until
        // fetchArrived() or fetchFailed() calls enableMoreButton().
        moreButton_->setEnabled(false);
        moreButton_->setTitle(kLoadingTitle);
        observeOnce(Request::Fetch, mailntf::kFetchMessageSuccess, &JTMailListVC::fetchArrived);
        mail->loadMessage(userName_, folder_.path, page->start, page->count);
        return;
    }
    // Without a network the next page comes from the cache, continuing below the smallest UID
    // shown.
    std::vector<mail::ImapMessage> cached;
    if (mail) {
        cached = mail->loadLocalMessage(
            userName_, folder_.path, paging_.currentMinUid(), MailListPaging::kPageSize);
    }
    if (!cached.empty()) {
        paging_.appendCachedPage(cached);
        table_->reloadData();
    }
    // A full page suggests the cache holds more, so the button stays in use. A short or empty one
    // means it is used up and the rest needs the network; the rows found are shown before the
    // alert says so.
    if (cached.size() == static_cast<std::size_t>(MailListPaging::kPageSize)) {
        enableMoreButton();
        return;
    }
    showNetworkAlert();
}

void JTMailListVC::egoRefreshTableHeaderDidTriggerRefresh(MailRefreshTableHeaderView&)
{
    if (!NSUtil::networkExist()) {
        showNetworkAlert();
        // The header has already started its refresh, so it must be ended even though nothing was
        // asked for.
        endRefreshLater();
        return;
    }
    // A refresh and a further page both change the rows in paging_, so the button is off until the
    // refresh is answered.
    moreButton_->setEnabled(false);
    reloading_ = true;
    requestFolderInfo();
}

std::optional<foundation::Date> JTMailListVC::egoRefreshTableHeaderDataSourceLastUpdated(
    MailRefreshTableHeaderView&)
{
    return foundation::Date { foundation::Clock::shared()->now() };
}

void JTMailListVC::doneLoadingTableViewData()
{
    reloading_ = false;
    header_->egoRefreshScrollViewDataSourceDidFinishedLoading(*table_);
}

// Ends the refresh after a short delay instead of within the answer. Several answers may each
// start a timer, and each timer takes out only its own id.
void JTMailListVC::endRefreshLater()
{
    auto clock = foundation::Clock::shared();
    std::weak_ptr<JTMailListVC> weak = self();
    // The closure needs the id of its own timer, which after() returns only once the closure
    // exists. Both share this cell, and it is filled when after() returns.
    auto id = std::make_shared<foundation::TimerID>(0);
    *id = clock->after(kEndRefreshDelaySeconds, [weak, id] {
        auto list = weak.lock();
        if (!list)
            return;
        list->endTimers_.erase(*id);
        list->doneLoadingTableViewData();
    });
    // Kept so the destructor can cancel what has not fired yet.
    endTimers_.insert(*id);
}

void JTMailListVC::enableMoreButton()
{
    moreButton_->setEnabled(true);
    moreButton_->setTitle(kMoreTitle);
}

void JTMailListVC::showNetworkAlert()
{
    auto alert = std::make_shared<ui::AlertView>("", kNetworkAlertText,
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
}

// The index must be that of a row in paging_. The row leaves paging_ first, so
// numberOfRowsInSection() already gives the lower count when the table animates the removal.
void JTMailListVC::removeRow(std::size_t index)
{
    (void)paging_.remove(paging_.rows()[index].uid);
    table_->deleteRows(
        { { serverSection(), static_cast<long>(index) } }, ui::TableViewRowAnimation::Fade);
}

void JTMailListVC::commitEditingStyle(
    ui::TableView&, ui::TableViewCellEditingStyle style, ui::IndexPath path)
{
    if (style != ui::TableViewCellEditingStyle::Delete || path.row < 0)
        return;
    // The sections are handled apart: a row number here counts into kept_, below into paging_.
    if (isKeptSection(path.section)) {
        // A kept draft exists only here: discarding it needs no server.
        if (static_cast<std::size_t>(path.row) >= kept_.size())
            return;
        const std::int64_t id = kept_[static_cast<std::size_t>(path.row)].id;
        auto mail = engine();
        // The row goes only if the engine did discard the draft. The read that follows runs either
        // way and brings kept_ back in line with what is stored.
        if (mail && mail->discardKept(userName_, id)) {
            kept_.erase(kept_.begin() + path.row);
            table_->reloadData();
        }
        loadKept();
        return;
    }
    if (static_cast<std::size_t>(path.row) >= paging_.size())
        return;
    if (!NSUtil::networkExist()) {
        showNetworkAlert();
        return;
    }
    auto mail = engine();
    if (!mail)
        return;
    // A copy, so the message does not depend on the rows staying as they are during the calls
    // below.
    const mail::ImapMessage message = paging_.rows()[static_cast<std::size_t>(path.row)];
    // The viewer's rule: the trash, junk and drafts folders delete for good, also when the
    // server flags them under another name; elsewhere the message goes to the trash.
    std::optional<std::string> trash = mailviewer::trashFolderFor(
        folder_.path, mail->getFolderArray(userName_).value_or(std::vector<mail::ImapFolder> {}));
    // The row goes at once, without waiting for the server. The UID noted here is what lets
    // deleteFailed() bring it back.
    pendingDeletes_.insert(message.uid);
    mail->deleteMessage(userName_, folder_.path, message, mail::MessageFlagDeleted, trash);
    removeRow(static_cast<std::size_t>(path.row));
}

// Rows -----------------------------------------------------------------------------------------

long JTMailListVC::numberOfRowsInSection(ui::TableView&, long section)
{
    if (isKeptSection(section))
        return static_cast<long>(kept_.size());
    return static_cast<long>(paging_.size());
}

std::shared_ptr<ui::TableViewCell> JTMailListVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    if (isKeptSection(path.section)) {
        const KeptRow& row = kept_[static_cast<std::size_t>(path.row)];
        // Kept rows have a reuse pool of their own. They are built without a preview loader, so in
        // a common pool a server message could get one of them and never show its preview.
        constexpr const char* kKeptReuse = "keptCellReuseIdentifier";
        auto cell
            = std::dynamic_pointer_cast<JTMailListCell>(table.dequeueReusableCell(kKeptReuse));
        if (cell) {
            cell->reusedWith(row.message, userName_, folder_);
        } else {
            // Its text is the kept copy's, not the server's: no preview is asked for.
            MailRowSources sources = sources_;
            // Only this copy loses the loader; sources_ stays whole for the server's rows.
            sources.preview = nullptr;
            cell = std::make_shared<JTMailListCell>(
                row.message, userName_, folder_, std::move(sources), kKeptReuse);
        }
        // After the fill on both paths, since reusedWith() and the constructor each empty the
        // preview line.
        cell->showNotOnServer();
        return cell;
    }
    const mail::ImapMessage& message = paging_.rows()[static_cast<std::size_t>(path.row)];
    if (auto reused = std::dynamic_pointer_cast<JTMailListCell>(
            table.dequeueReusableCell(JTMailListCell::kReuseIdentifier))) {
        reused->reusedWith(message, userName_, folder_);
        return reused;
    }
    return std::make_shared<JTMailListCell>(message, userName_, folder_, sources_);
}

std::optional<double> JTMailListVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return s(static_cast<float>(JTMailListCell::kRowHeight));
}

void JTMailListVC::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRow(path);
    if (isKeptSection(path.section)) {
        // The draft's id is passed on and not its position, because kept_ may be read again while
        // the composer loads.
        if (path.row >= 0 && static_cast<std::size_t>(path.row) < kept_.size())
            openKeptDraft(kept_[static_cast<std::size_t>(path.row)].id);
        return;
    }
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= paging_.size())
        return;
    const mail::ImapMessage message = paging_.rows()[static_cast<std::size_t>(path.row)];
    // A message in the drafts folder is opened for writing again; in other folders it opens in the
    // viewer.
    if (mailrow::isDraftsFolder(folder_)) {
        openComposer(true, &message);
        return;
    }
    auto viewer = mailroutes::makeMessageViewer(userName_, folder_.path, message);
    if (auto nav = navigationController(); viewer && nav)
        nav->pushViewController(viewer, true);
}

void JTMailListVC::rightBtnPressed()
{
    openComposer(false, nullptr);
}

void JTMailListVC::openComposer(bool draft, const mail::ImapMessage* message)
{
    MailComposeRequest request;
    request.kind = draft ? MailComposeRequest::Kind::Draft : MailComposeRequest::Kind::New;
    request.userName = userName_;
    // Only a draft names its folder and message; a new mail leaves both as they are by default.
    // The message is copied, so the pointer need only be valid during the call.
    if (draft && message) {
        request.folderPath = folder_.path;
        request.message = *message;
    }
    auto composer = mailroutes::makeComposer(request);
    auto nav = navigationController();
    if (!composer || !nav)
        return;
    mailroutes::pushComposer(*nav, composer);
}

void JTMailListVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    // There is no table if the view was never loaded. Closing the swipe keeps a half-open delete
    // button from still being there on return.
    if (table_)
        table_->closeSwipeActions();
}

// Scrolling ------------------------------------------------------------------------------------

void JTMailListVC::scrollViewWillBeginDragging(ui::ScrollView& scroll)
{
    header_->egoRefreshScrollViewWillBeginScroll(scroll);
}

void JTMailListVC::scrollViewDidScroll(ui::ScrollView& scroll)
{
    // Checked because buildViews() makes the screen the table's delegate before it creates the
    // header, so a scroll reported in between finds none.
    if (header_)
        header_->egoRefreshScrollViewDidScroll(scroll);
}

void JTMailListVC::scrollViewDidEndDragging(ui::ScrollView& scroll, bool)
{
    header_->egoRefreshScrollViewDidEndDragging(scroll);
}

// Gives no sources, so the rows get their names, previews and flags through the engine.
std::shared_ptr<ui::ViewController> mailroutes::makeMailList(
    const std::string& userName, const mail::ImapFolder& folder)
{
    return std::make_shared<JTMailListVC>(userName, folder);
}
