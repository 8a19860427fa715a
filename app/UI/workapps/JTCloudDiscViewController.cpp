// The discover page. The banner, its dots and the grid are built once, the first time the
// table asks for their rows, and put into a fresh cell on every later ask: the banner keeps its
// page and its timer's place however often the table reloads. The banner's timer is one
// pending Clock call at a time, rescheduled by each tick; every stop cancels it.
#include "app/UI/workapps/JTCloudDiscViewController.h"

#include "app/UI/workapps/JTApproveWebViewVC.h"
#include "app/UI/workapps/JTCloudDiscRootListCell.h"
#include "app/UI/workapps/JTCloudDiscRules.h"
#include "app/UI/workapps/JTCloudFileDataViewController.h"
#include "app/account/JTProfile.h"
#include "app/common/JTWebViewController.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

#include <utility>

namespace {

// A function-local static, built on first use and returned by reference, so the setter writes the
// same object that viewDidLoad reads. There is one for the whole process, shared by every instance
// of the page.
JTCloudDiscViewController::SearchAttacher& discSearchAttacher()
{
    static JTCloudDiscViewController::SearchAttacher attacher;
    return attacher;
}

std::function<void()>& discDrawerToggle()
{
    static std::function<void()> toggle;
    return toggle;
}

// Used by both the flow layout's itemSize and sizeForItem, which have to agree.
constexpr double kTileHeight = 85;
constexpr double kPageControlWidth = 20;
constexpr double kPageControlHeight = 10;
constexpr double kPageControlBottomGap = 25;
constexpr double kTabBarHeight = 49;

// Picture loads retry addresses that failed before: an ad's picture may come back later.
ui::ImageLoadOptions retryingLoads()
{
    ui::ImageLoadOptions options;
    options.retryFailed = true;
    return options;
}

}  // namespace

// The attacher is consulted once, in viewDidLoad, so it has to be installed before the page's view
// loads; a page already loaded does not pick up a later one.
void JTCloudDiscViewController::setSearchAttacher(SearchAttacher attacher)
{
    discSearchAttacher() = std::move(attacher);
}

// Unlike the search attacher, the toggle is looked up at each press of the left button, so it may
// be installed or replaced at any time.
void JTCloudDiscViewController::setDrawerToggle(std::function<void()> toggle)
{
    discDrawerToggle() = std::move(toggle);
}

JTCloudDiscViewController::JTCloudDiscViewController()
{
    // A tab's root page: the tab bar stays; the screens it pushes hide it themselves.
    hidesBottomBarWhenPushed = false;
}

// The pending call holds the page only weakly, so the page can be destroyed while a tick is still
// scheduled; cancelling here keeps that call from staying in the clock.
JTCloudDiscViewController::~JTCloudDiscViewController()
{
    stopBannerTimer();
}

// The height between the navigation bar and the tab bar, from which the table, its rows and the
// grid are all sized. A screen 667 high gives 667 - 64 - 49 = 554; one 736 high uses the lower bar
// and gives 736 - 62 - 49 = 625.
double JTCloudDiscViewController::tableHeight() const
{
    const ui::Size screen = ui::Screen::size();
    const double bar = screen.height == 736 ? 62 : 64;
    return screen.height - bar - kTabBarHeight;
}

void JTCloudDiscViewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    initNavigationBar(
        kTitle, std::string("nav_bar_logo"), std::nullopt, std::nullopt, std::nullopt);

    const ui::Size screen = ui::Screen::size();
    // shared_from_this needs the page to be owned by a shared_ptr already, which is why this
    // wiring is done here and not in the constructor.
    auto self = std::static_pointer_cast<JTCloudDiscViewController>(shared_from_this());
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, tableHeight() }, ui::TableViewStyle::Plain);
    table_->setBackgroundColor(ui::Color::clear());
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));

    // Without a corp configuration both lists stay empty, and the page shows a single row with an
    // empty grid. The lists are filled only here; the banner's pages, tags and dots are all
    // derived from the size of ads_, so changing it later would mean rebuilding them.
    if (auto more = JTProfile::shareInstance()->getCorpADS()) {
        findDataDictory_ = foundation::Value(*more);
        if (const foundation::Value& ads = findDataDictory_["ads"]; ads.isArray())
            ads_ = ads.array();
        if (const foundation::Value& apps = findDataDictory_["apps"]; apps.isArray())
            apps_ = apps.array();
        // A missing key is normal and passes silently; only a value of the wrong type is logged.
        // In both cases the list stays empty.
        if (!findDataDictory_["ads"].isAbsent() && !findDataDictory_["ads"].isArray())
            foundation::logWarning("Discover", "the corp's \"ads\" is not a list: no banner");
        if (!findDataDictory_["apps"].isAbsent() && !findDataDictory_["apps"].isArray())
            foundation::logWarning("Discover", "the corp's \"apps\" is not a list: no tiles");
    }

    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect { 0, 0, 200, 44 });
    searchBar_->setPlaceholder("搜索：聊天记录, 联系人, 事儿");
    searchBar_->setBackgroundImage(ui::Image::named("searchbar_bg"));
    table_->setTableHeaderView(searchBar_);
    view()->addSubview(table_);
    // The attacher gets the page as a weak pointer, because the page keeps the returned object in
    // searchDisplay_; a strong one held there would keep the page alive for good.
    if (discSearchAttacher())
        searchDisplay_ = discSearchAttacher()(searchBar_, weak_from_this());
}

// Runs on each appearance, so a table the user had scrolled goes back to this offset when the page
// returns from a pushed screen.
void JTCloudDiscViewController::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // The search bar waits above the first row until the user pulls the table down.
    if (table_ && searchBar_)
        table_->setContentOffset({ 0, searchBar_->frame().size.height }, false);
}

void JTCloudDiscViewController::viewDidAppear(bool animated)
{
    RXBaseViewController::viewDidAppear(animated);
    startBannerTimer();
}

// Stops the auto-scroll while the page is off screen; viewDidAppear starts it again with a full
// interval.
void JTCloudDiscViewController::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    stopBannerTimer();
}

void JTCloudDiscViewController::leftBtnPressed()
{
    if (discDrawerToggle())
        discDrawerToggle()();
}

// Banner ----

void JTCloudDiscViewController::creatBannerScrollView()
{
    // Called from cellForRow only when there are ads, so adOfPage gives a valid index for each
    // page of the loop. Three ads make five pages showing ads 2, 0, 1, 2, 0; on a screen 320 wide
    // the content is 1600 wide.
    const double width = ui::Screen::size().width;
    const int ads = static_cast<int>(ads_.size());
    banner_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, width, discrules::kBannerHeight });
    banner_->setBackgroundColor(ui::Color::white());
    banner_->pagingEnabled = true;
    banner_->showsHorizontalScrollIndicator = false;
    banner_->showsVerticalScrollIndicator = false;
    banner_->setContentSize({ discrules::bannerPageCount(ads) * width, discrules::kBannerHeight });
    auto self = std::static_pointer_cast<JTCloudDiscViewController>(shared_from_this());
    // The page owns the banner, which holds the buttons and their actions; a strong capture would
    // close that circle and the page would never be freed.
    std::weak_ptr<JTCloudDiscViewController> weak = self;
    for (int page = 0; page < discrules::bannerPageCount(ads); ++page) {
        auto button = std::make_shared<ui::Button>(
            ui::Rect { page * width, 0, width, discrules::kBannerHeight });
        const foundation::Value& ad
            = ads_[static_cast<std::size_t>(discrules::adOfPage(page, ads))];
        ui::setImageWithURL(*button, discrules::textField(ad, "logo"), ui::ControlState::Normal,
            ui::Image::named("banner"), nullptr, retryingLoads());
        // The picture covers its page at every screen width: scaled to the page, its sides or
        // its top and bottom cut at the page's edges rather than drawn over the next page.
        button->contentHorizontalAlignment = ui::ContentHorizontalAlignment::Fill;
        button->contentVerticalAlignment = ui::ContentVerticalAlignment::Fill;
        button->imageView().setContentMode(ui::ContentMode::ScaleAspectFill);
        button->imageView().setClipsToBounds(true);
        button->setClipsToBounds(true);
        // The tag carries the page number, not the ad's: with three ads the tags run from 50000 to
        // 50004, and adOfTag turns them back into ads.
        button->setTag(discrules::kBannerTagBase + page);
        button->addAction(
            [weak](ui::Control& control) {
                if (auto s = weak.lock())
                    s->bannerImageClick(control.tag());
            },
            ui::ControlEvent::TouchUpInside);
        banner_->addSubview(button);
    }
    // Starts on page 1, the first ad, since page 0 is the copy of the last. The delegate is set
    // only afterwards, so this move does not reach scrollViewDidScroll.
    banner_->setContentOffset({ width, 0 }, false);
    scrollPageCount_ = 0;
    // The step through TableViewDelegate settles which of the page's bases leads to
    // ScrollViewDelegate.
    banner_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(
        std::static_pointer_cast<ui::TableViewDelegate>(self)));
}

void JTCloudDiscViewController::creatPageControl()
{
    const double width = ui::Screen::size().width;
    // The dots begin at 112 - 25 = 87 and are 10 high, which leaves 15 points below them within
    // the banner.
    pageControl_ = std::make_shared<ui::PageControl>(ui::Rect { (width - kPageControlWidth) / 2,
        discrules::kBannerHeight - kPageControlBottomGap, kPageControlWidth, kPageControlHeight });
    pageControl_->setNumberOfPages(static_cast<int>(ads_.size()));
    pageControl_->setCurrentPage(0);
}

void JTCloudDiscViewController::creatCollectionView()
{
    const double width = ui::Screen::size().width;
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->scrollDirection = ui::CollectionViewScrollDirection::Vertical;
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    // A quarter of the width with no spacing puts the four possible tiles in one row.
    layout->itemSize = { width / 4, kTileHeight };
    // Has to match the height heightForRow gives the grid's row: on a screen 667 high, 554 - 112 =
    // 442 with ads and 554 without.
    const double height = hasAds() ? tableHeight() - discrules::kBannerHeight : tableHeight();
    grid_ = std::make_shared<ui::CollectionView>(ui::Rect { 0, 0, width, height }, layout);
    grid_->setBackgroundColor(ui::Color::white());
    // cellForItem casts the dequeued cell to this class unchecked, so class and reuse identifier
    // must stay paired.
    grid_->registerClass<JTCloudDiscRootListCell>(JTCloudDiscRootListCell::kReuseID);
    auto self = std::static_pointer_cast<JTCloudDiscViewController>(shared_from_this());
    grid_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    grid_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
}

void JTCloudDiscViewController::startBannerTimer()
{
    // Cancelling first keeps at most one call pending, however often the page appears or a drag
    // ends.
    stopBannerTimer();
    std::weak_ptr<JTCloudDiscViewController> weak
        = std::static_pointer_cast<JTCloudDiscViewController>(shared_from_this());
    timer_ = foundation::Clock::shared()->after(discrules::kAutoScrollSeconds, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // This call has already fired, so its id is dropped before startBannerTimer, whose stop
        // would otherwise cancel a spent id.
        self->timer_.reset();
        self->nextPage();
        self->startBannerTimer();
    });
}

void JTCloudDiscViewController::stopBannerTimer()
{
    if (timer_)
        foundation::Clock::shared()->cancel(*timer_);
    timer_.reset();
}

void JTCloudDiscViewController::nextPage()
{
    // The timer also runs without ads or before the banner's row was asked for; a tick then moves
    // nothing.
    if (!banner_)
        return;
    // The counter is only the target of this scroll: scrollViewDidScroll sets it again from the
    // real offset as the banner moves. With three ads, the step from page 3 goes on to page 4, the
    // first ad's copy, and the jump there brings the counter back to 1.
    ++scrollPageCount_;
    banner_->setContentOffset({ scrollPageCount_ * banner_->bounds().size.width, 0 }, true);
}

void JTCloudDiscViewController::bannerImageClick(long tag)
{
    // With three ads, tag 50004 is page 4, the copy of the first ad, and so opens ad 0.
    int ad = discrules::adOfTag(static_cast<int>(tag), static_cast<int>(ads_.size()));
    if (ad < 0)
        return;
    std::string link = discrules::textField(ads_[static_cast<std::size_t>(ad)], "link");
    auto navigation = navigationController();
    if (!navigation)
        return;
    navigation->pushViewController(
        std::make_shared<JTWebViewController>(ui::WebRequest { link }, std::nullopt, false), true);
}

void JTCloudDiscViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    // The table and the grid report their scrolling here too, but only the banner's offset stands
    // for a page.
    if (&scrollView != banner_.get())
        return;
    const double width = scrollView.bounds().size.width;
    // With three ads 320 wide, reaching offset 1280 gives a shift of -960, so the banner lands at
    // 320 with dot 0 and page count 1. The copy and the ad look alike, so the jump does not show.
    auto step = discrules::afterBannerScroll(
        scrollView.contentOffset().x, width, static_cast<int>(ads_.size()));
    if (step.shift != 0)
        scrollView.shiftContentOffset({ step.shift, 0 });
    if (pageControl_)
        pageControl_->setCurrentPage(step.currentDot);
    // Taken from the offset, so after a drag by hand the auto-scroll goes on from the page the
    // user left.
    scrollPageCount_ = step.scrollPageCount;
}

// The view is not checked, so dragging the table or the grid pauses the banner as well.
void JTCloudDiscViewController::scrollViewWillBeginDragging(ui::ScrollView&)
{
    stopBannerTimer();
}

// The next page comes a full interval after the finger lifts.
void JTCloudDiscViewController::scrollViewDidEndDragging(ui::ScrollView&, bool)
{
    startBannerTimer();
}

// Table ----

long JTCloudDiscViewController::numberOfRowsInSection(ui::TableView&, long)
{
    // With ads, row 0 is the banner and row 1 the grid; without, the grid is row 0. heightForRow
    // and cellForRow rely on the same order.
    return hasAds() ? 2 : 1;
}

std::optional<double> JTCloudDiscViewController::heightForRow(ui::TableView&, ui::IndexPath path)
{
    if (!hasAds())
        return tableHeight();
    // The two rows together fill the table's height exactly: 112 + 442 = 554.
    return path.row == 0 ? discrules::kBannerHeight : tableHeight() - discrules::kBannerHeight;
}

std::shared_ptr<ui::TableViewCell> JTCloudDiscViewController::cellForRow(
    ui::TableView&, ui::IndexPath path)
{
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(ui::Color::clear());
    if (hasAds() && path.row == 0) {
        // Banner and dots are made as a pair, so testing the banner alone covers both.
        if (!banner_) {
            creatBannerScrollView();
            creatPageControl();
        }
        cell->contentView().addSubview(banner_);
        // Added after the banner and beside it, not inside it, so the dots lie on top and stay
        // still while the pages move.
        cell->contentView().addSubview(pageControl_);
        return cell;
    }
    if (!grid_)
        creatCollectionView();
    cell->contentView().addSubview(grid_);
    return cell;
}

// Grid ----

long JTCloudDiscViewController::numberOfItemsInSection(ui::CollectionView&, long)
{
    // Entries past the fourth are not shown; tileRule has no action for them either.
    return discrules::tileCount(static_cast<int>(apps_.size()));
}

std::shared_ptr<ui::CollectionViewCell> JTCloudDiscViewController::cellForItem(
    ui::CollectionView& collection, ui::IndexPath path)
{
    auto cell = std::static_pointer_cast<JTCloudDiscRootListCell>(
        collection.dequeueReusableCell(JTCloudDiscRootListCell::kReuseID, path));
    // In section 0 the index is simply the row, and it stays within apps_ because tileCount never
    // exceeds the list's size.
    const foundation::Value& app
        = apps_[static_cast<std::size_t>(path.section * discrules::kMaxTiles + path.row)];
    // The image named after the app_id is the placeholder for the logo loaded from the address.
    ui::setImageWithURL(*cell->cloudDiscImageView(), discrules::textField(app, "logo"),
        ui::Image::named(discrules::textField(app, "app_id")), nullptr, retryingLoads());
    cell->cloudDiscName()->setText(discrules::tileName(app));
    return cell;
}

std::optional<ui::Size> JTCloudDiscViewController::sizeForItem(ui::CollectionView&, ui::IndexPath)
{
    return ui::Size { ui::Screen::size().width / 4, kTileHeight };
}

void JTCloudDiscViewController::didSelectItem(ui::CollectionView&, ui::IndexPath path)
{
    // Only the row is used below, so a tap in another section must not be taken for a tile of the
    // first.
    if (path.section != 0)
        return;
    auto rule = discrules::tileRule(static_cast<int>(path.row));
    if (!rule)
        return;
    // Recorded before the navigation check, so the tap counts even when no screen can be pushed.
    device::Analytics::shared()->event(rule->analyticsEvent);
    auto navigation = navigationController();
    if (!navigation)
        return;
    switch (rule->action) {
    case discrules::TileAction::CloudRoot:
        navigation->pushViewController(std::make_shared<JTCloudFileDataViewController>(), true);
        return;
    case discrules::TileAction::Approval: {
        const std::string link
            = discrules::textField(apps_[static_cast<std::size_t>(path.row)], "link");
        const std::string address = discrules::approvalAddress(
            link, JTProfile::shareInstance()->getAccessToken(), discrules::approvalHosts());
        navigation->pushViewController(
            std::make_shared<JTApproveWebViewVC>(ui::WebRequest { address }, kApprovalTitle), true);
        return;
    }
    case discrules::TileAction::RecordOnly:
        return;
    }
}
