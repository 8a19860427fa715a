// The conversation list's own parts: loading and layout, the table's sections and rows, taps
// and swipes handed to the engine, the shortcut strip, appearing and leaving, the "+" menu and
// the search bar. The engine's calls are drawn in JTSessionListVCEngine.cpp. Main thread only.
#include "app/UI/conversations/JTSessionListVC.h"

#include "app/UI/chat/model/JTChatModel.h"
#include "app/UI/conversations/JTSearchDisplayController.h"
#include "app/UI/conversations/JTSessionListCell.h"
#include "app/UI/conversations/JTSessionListNetworkStatusCell.h"
#include "app/UI/conversations/internal/SessionListHeaderStrip.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTImageBrowserVC.h"

#include "platform/device/Analytics.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/Text.h"

#include <utility>

namespace {

const ui::Color kDeleteColour = ui::Color::rgb(242, 104, 97);
const ui::Color kReadColour = ui::Color::rgb(115, 191, 130);
const ui::Color kPinColour = ui::Color::rgb(191, 191, 191);

// Pictures forwarded from other screens travel as JTImageValue, and from a chat as the stored
// file's bytes; the engine can open neither.
std::optional<std::vector<std::uint8_t>> encodeForwardedPicture(
    const foundation::Value& picture, double quality)
{
    std::shared_ptr<ui::Image> image;
    if (auto value = picture.objectAs<JTImageValue>())
        image = value->image;
    else if (auto stored = picture.objectAs<JTChatForwardPicture>())
        image = ui::Image::decode(stored->jpeg);
    // Reached with null when the value holds neither type, so the engine gets nullopt rather than
    // an empty picture.
    if (!image)
        return std::nullopt;
    return image->encodeJPEG(quality);
}

}  // namespace

std::shared_ptr<JTSessionListVC> JTSessionListVC::create(JTConversationEngineSettings settings)
{
    return std::make_shared<JTSessionListVC>(std::move(settings));
}

JTSessionListVC::JTSessionListVC(JTConversationEngineSettings settings)
    : settings_(std::move(settings))
{
    hidesBottomBarWhenPushed = false;
    // Replaces any encoder the caller put in the settings; this must happen before viewDidLoad
    // hands them to the engine.
    settings_.encodeJPEG = encodeForwardedPicture;
}

JTSessionListVC::~JTSessionListVC()
{
    // The engine is null here if the view never loaded, while the urgent-letter voice below is
    // stopped in either case.
    if (engine_)
        engine_->stop();
    JTConversationNeighbours::current().stopUrgentLetterVoice();
    // The spinner lives on the navigation bar, which may outlive this screen.
    if (loadingView_)
        loadingView_->removeFromSuperview();
}

// Relies on shared_from_this, so it works only while a shared_ptr owns the screen: it must not be
// called from the constructor or the destructor. That is why the delegates are wired up in
// viewDidLoad and later.
std::shared_ptr<JTSessionListVC> JTSessionListVC::self()
{
    return std::static_pointer_cast<JTSessionListVC>(shared_from_this());
}

// Geometry ----

double JTSessionListVC::stripHeight(ui::Size screen)
{
    return SessionListHeaderStrip::kDesignHeight * screen.width / 320;
}

ui::Rect JTSessionListVC::tableFrame(ui::Size screen)
{
    double top = screen.height == 736 ? 62 : 64;
    double strip = stripHeight(screen);
    // The strip's height is taken off because the table starts below it. On a 320 × 568 screen the
    // strip is 75 high, so the table gets 568 − 64 − 49 − 75 = 380 points.
    return { 0, strip, screen.width, screen.height - top - 49 - strip };
}

// The order matters because buttonClicked passes the pressed index to the engine unchanged. A mail
// row has the pin button alone, at index 0, where other rows have delete; their pin button is at
// index 2.
std::vector<std::string> JTSessionListVC::buttonTitles(const JTSessionInfo& session)
{
    std::string pin = session.isTop ? "取消置顶" : "置顶";
    if (session.sessionType == static_cast<std::int64_t>(JTSessionType::Mail))
        return { pin };
    return { "删除", session.unReadCount != 0 ? "标记已读" : "标记未读", pin };
}

// Must keep the same count and order as buttonTitles for every session type, since the row
// receives the two lists side by side.
std::vector<ui::Color> JTSessionListVC::buttonColors(const JTSessionInfo& session)
{
    if (session.sessionType == static_cast<std::int64_t>(JTSessionType::Mail))
        return { kPinColour };
    return { kDeleteColour, kReadColour, kPinColour };
}

std::shared_ptr<ui::CollectionView> JTSessionListVC::classifyCollectionView() const
{
    return strip_ ? strip_->collectionView() : nullptr;
}

std::shared_ptr<ui::Button> JTSessionListVC::tip() const
{
    return strip_ ? strip_->tip() : nullptr;
}

// Life ----

void JTSessionListVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    engine_ = JTConversationEngine::create(
        std::static_pointer_cast<JTConversationEngineDelegate>(self()), settings_);
    view()->setBackgroundColor(ui::Color::white());
    initNavigationBar("消息", std::nullopt, "nav-bar_add", std::nullopt, std::nullopt);
    // The views are built before the engine starts, so that any call the engine makes while
    // starting finds the table and the spinner in place.
    buildViews();
    engine_->start();
}

void JTSessionListVC::buildViews()
{
    ui::Size screen = ui::Screen::size();
    // The strip belongs to this screen and keeps the callback, so a strong pointer in it would
    // form a cycle and the screen would never be destroyed.
    std::weak_ptr<JTSessionListVC> weak = self();
    strip_ = SessionListHeaderStrip::create(screen.width, [weak](long item) {
        if (auto list = weak.lock())
            list->stripTapped(item);
    });
    view()->addSubview(strip_->collectionView());

    sessionTableView_ = std::make_shared<ui::TableView>(tableFrame(screen));
    sessionTableView_->setBackgroundColor(ui::Color::clear());
    sessionTableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    sessionTableView_->setTableFooterView(
        std::make_shared<ui::View>(ui::Rect { 0, 0, screen.width, 0.01 }));
    sessionTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
    sessionTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
    view()->addSubview(sessionTableView_);

    loadingView_
        = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
    loadingView_->setFrame({ 0, 0, 30, 30 });
    loadingView_->hidesWhenStopped = true;
    loadingView_->setHidden(true);
    // This does nothing if the screen has no navigation controller yet; viewWillAppear and
    // showSpinner try again.
    placeSpinner();

    // Made as the list always made them; no view of the list shows the bar.
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect { 0, 0, screen.width, 44 });
    searchBar_->setPlaceholder("搜索：聊天记录, 联系人, 事儿");
    searchBar_->setBackgroundImage(ui::Image::named("searchbar_bg"));
    searchDisplayController_ = JTSearchDisplayController::createWithSearchBar(
        searchBar_, std::static_pointer_cast<ui::ViewController>(self()), 0, false);
}

// Can be called repeatedly: once the spinner has a superview the call returns early, so it is
// added to the bar only once.
void JTSessionListVC::placeSpinner()
{
    auto nav = navigationController();
    if (!loadingView_ || !nav || loadingView_->superviewPtr())
        return;
    nav->navigationBar()->addSubview(loadingView_);
}

// Showing also positions the spinner from the current title, so the title has to be set first, and
// a changed title needs another call. Without a navigation controller the spinner is started but
// not positioned.
void JTSessionListVC::showSpinner(bool shown)
{
    if (!loadingView_)
        return;
    if (!shown) {
        loadingView_->stopAnimating();
        loadingView_->setHidden(true);
        return;
    }
    placeSpinner();
    if (auto nav = navigationController()) {
        auto bar = nav->navigationBar();
        // The label's frame is read just below, and a pending layout would leave it out of date.
        bar->layoutIfNeeded();
        auto label = bar->titleLabel();
        // The title is drawn centred in the label: its right edge is half its width past the
        // label's middle.
        double textWidth = ui::TextMeasurer::shared().measure(title(), label->font()).width;
        ui::Rect area = label->frame();
        // With the label's middle at 160 and a title 36 points wide, the text ends at 178 and the
        // spinner's centre goes to 160 + 18 + 20 = 198. Being 30 wide, the spinner starts at 183,
        // which leaves a gap of 5.
        loadingView_->setCenter({ area.midX() + textWidth / 2 + 20, area.midY() - 7 });
    }
    loadingView_->setHidden(false);
    loadingView_->startAnimating();
}

void JTSessionListVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    placeSpinner();
    // Brings back the spinner that viewWillDisappear hid, provided the engine is still
    // disconnected.
    if (engine_ && engine_->isDisConnect() && loadingView_ && loadingView_->isHidden())
        showSpinner(true);
    // The answer may come after the screen has gone; the weak pointer lets it be dropped without
    // keeping the screen alive.
    std::weak_ptr<JTSessionListVC> weak = self();
    JTConversationNeighbours::current().requestWorkCircleUnread(
        [weak](const std::optional<JTWorkCircleUnread>& unread) {
            if (auto list = weak.lock())
                list->workCircleUnreadArrived(unread);
        });
    // Shows or hides the badge by the count already held, without waiting for the request's
    // answer.
    updateTip();
}

void JTSessionListVC::viewWillDisappear(bool animated)
{
    // The navigation bar is shared with the screens pushed over this one, so a spinner left
    // running would show beside their titles.
    if (engine_ && engine_->isDisConnect() && loadingView_ && !loadingView_->isHidden())
        showSpinner(false);
    RXBaseViewController::viewWillDisappear(animated);
    updateTip();
}

// Work circle ----

void JTSessionListVC::workCircleUnreadArrived(const std::optional<JTWorkCircleUnread>& unread)
{
    // A failed request leaves the last known count and the badge as they were.
    if (!unread)
        return;
    // Comments and likes share one badge: 2 comments and 3 likes show as 5. A sum of 0 hides it.
    notifyNumber_ = unread->comments + unread->likes;
    if (auto badge = tip()) {
        badge->setTitle(SessionListHeaderStrip::tipText(notifyNumber_));
        badge->setHidden(notifyNumber_ < 1);
    }
}

// Changes visibility only; the badge's text remains what workCircleUnreadArrived last set.
void JTSessionListVC::updateTip()
{
    if (auto badge = tip())
        badge->setHidden(notifyNumber_ <= 0);
}

void JTSessionListVC::stripTapped(long item)
{
    auto& neighbours = JTConversationNeighbours::current();
    if (item == SessionListHeaderStrip::kGroupsItem) {
        push(neighbours.makeMyGroups());
        return;
    }
    // Opening the work circle counts as reading it. The badge itself goes at the next updateTip,
    // which runs when the pushed screen makes this one disappear.
    notifyNumber_ = 0;
    auto nav = navigationController();
    auto top = nav ? nav->topViewController() : nullptr;
    // A second tap while the timeline is already on top must not push another copy of it. Every
    // strip item other than the groups item comes this way.
    if (top && neighbours.isWorkCircleTimeline(*top))
        return;
    push(neighbours.makeWorkCircleTimeline());
}

// Does nothing when the screen is null or there is no navigation controller, so callers can pass a
// neighbour's result straight in.
void JTSessionListVC::push(const std::shared_ptr<ui::ViewController>& screen, bool animated)
{
    auto nav = navigationController();
    if (screen && nav)
        nav->pushViewController(screen, animated);
}

// The table ----

const JTConversationEngine::Sessions* JTSessionListVC::sectionArray(long section) const
{
    if (!engine_)
        return nullptr;
    if (section == kTopSection)
        return &engine_->topSessionArray();
    if (section == kNormalSection)
        return &engine_->norSessionArray();
    return nullptr;
}

// Gives null for the network section, for a negative row and for a row past the end: with 2
// conversations, rows 0 and 1 are found and row 2 is null. cellForRow depends on that null to
// choose its kind of row.
std::shared_ptr<JTSessionInfo> JTSessionListVC::sessionAt(ui::IndexPath path) const
{
    const auto* list = sectionArray(path.section);
    if (!list || path.row < 0 || path.row >= static_cast<long>(list->size()))
        return nullptr;
    return (*list)[static_cast<std::size_t>(path.row)];
}

long JTSessionListVC::numberOfSections(ui::TableView&)
{
    // The count stays fixed even when sections are empty, so a section number means the same in
    // the table and in the paths handed to the engine.
    return 3;
}

long JTSessionListVC::numberOfRowsInSection(ui::TableView&, long section)
{
    // Only a status of exactly 0 gives the row; before the engine exists there is none.
    if (section == kNetworkSection)
        return engine_ && engine_->networkStatus() == 0 ? 1 : 0;
    const auto* list = sectionArray(section);
    return list ? static_cast<long>(list->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> JTSessionListVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    if (auto session = sessionAt(path)) {
        auto titles = buttonTitles(*session);
        auto colours = buttonColors(*session);
        std::weak_ptr<RXTableViewCellDelegate> delegate
            = std::static_pointer_cast<RXTableViewCellDelegate>(self());
        // The cast gives null both when no row is waiting for reuse and when it is of another
        // class; either way a new row is made below.
        auto reused = std::dynamic_pointer_cast<JTSessionListCell>(
            table.dequeueReusableCell(kRowIdentifier));
        if (reused) {
            // The titles and colours are moved from here, which is fine only because this branch
            // returns: the create call below needs them intact.
            reused->reuseCellWithStyle(ui::TableViewCellStyle::Subtitle, session, std::move(titles),
                std::move(colours), kRowHeight, path, delegate, engine_);
            return reused;
        }
        return JTSessionListCell::create(ui::TableViewCellStyle::Subtitle, kRowIdentifier, session,
            std::move(titles), std::move(colours), kRowHeight, path, delegate, engine_);
    }
    // The network row; a row past the end of its section's array shows it too.
    auto reused = std::dynamic_pointer_cast<JTSessionListNetworkStatusCell>(
        table.dequeueReusableCell(kNetworkRowIdentifier));
    if (reused) {
        // Passing nullopt keeps the row's text, which was set to kNetworkText when the row was
        // made.
        reused->reuseCellWithIdentifier(kNetworkRowIdentifier, std::nullopt);
        return reused;
    }
    return std::make_shared<JTSessionListNetworkStatusCell>(ui::TableViewCellStyle::Default,
        kNetworkRowIdentifier,
        JTSessionListNetworkStatusCell::labelFrameForWidth(ui::Screen::size().width), kNetworkText);
}

std::optional<double> JTSessionListVC::heightForRow(ui::TableView&, ui::IndexPath path)
{
    // The height goes by section alone, so a network row standing in for a missing conversation is
    // still kRowHeight tall.
    return path.section == kNetworkSection ? JTSessionListNetworkStatusCell::kRowHeight
                                           : kRowHeight;
}

void JTSessionListVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    closeOtherCellLeftSwipe();
    // The path is forwarded unchecked, so the engine also hears taps on the network row, as
    // section 0.
    if (engine_)
        engine_->selectRowAt(static_cast<int>(path.section), static_cast<int>(path.row));
}

void JTSessionListVC::scrollViewWillBeginDragging(ui::ScrollView&)
{
    closeOtherCellLeftSwipe();
}

void JTSessionListVC::buttonClicked(long index, ui::IndexPath indexPath)
{
    if (engine_) {
        engine_->buttonClicked(static_cast<int>(index), static_cast<int>(indexPath.section),
            static_cast<int>(indexPath.row));
    }
    // Closes the pressed row along with the others, and runs even when there is no engine.
    closeOtherCellLeftSwipe();
}

void JTSessionListVC::closeOtherCellLeftSwipe()
{
    if (!sessionTableView_)
        return;
    for (const auto& cell : sessionTableView_->visibleCells()) {
        // The network row is not an RXTableViewCell, so the cast skips it. Rows scrolled out of
        // view are not visited; starting a drag has already closed any open one.
        if (auto row = std::dynamic_pointer_cast<RXTableViewCell>(cell))
            row->closeSwipe();
    }
}

// The "+" menu ----

void JTSessionListVC::rightBtnPressed()
{
    device::Analytics::shared()->event("Ready_Communication");
    // The menu is made at the first press and kept, so later presses show the same view again.
    if (!sessionFunctionView_) {
        sessionFunctionView_ = JTSessionFunctionView::createWithDelegate(
            std::static_pointer_cast<JTSessionFunctionViewDelegate>(self()));
    }
    sessionFunctionView_->show();
}

void JTSessionListVC::createSession()
{
    // The menu is hidden before the engine is asked, since the engine may answer by opening a
    // screen through this delegate; teleconference keeps the same order.
    if (sessionFunctionView_)
        sessionFunctionView_->hide();
    if (engine_)
        engine_->createSession();
}

void JTSessionListVC::teleconference()
{
    if (sessionFunctionView_)
        sessionFunctionView_->hide();
    if (engine_)
        engine_->teleconference();
}
