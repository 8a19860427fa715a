// The home page. The banner holds n + 2 slots: a copy of the last picture, the n pictures and
// a copy of the first, so scrolling past either end lands on a copy and then jumps, without
// animation, to the real picture. One repeating timer on foundation::Clock moves it on; it is
// cancelled whenever the page leaves or a drag begins, and by the destructor.
#include "app/shell/JTHomePageVC.h"

#include "app/account/JTProfile.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/Alert.h"
#include "app/common/JTWebViewController.h"
#include "app/service/JTPlatformManager.h"
#include "app/shell/ShellPageLinks.h"
#include "app/shell/homeCollectionViewCell.h"
#include "app/shell/internal/ShellPageStyle.h"
#include "app/storage/NetworkState.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

#include <cmath>
#include <limits>

namespace {

constexpr const char* kHeaderIdentifier = "SupplementaryViewHeaderIdentify";
constexpr const char* kFooterIdentifier = "SupplementaryViewFooterIdentify";
constexpr double kMarqueeHeight = 36;
// The strip sits this far above the screen's bottom: itself, the tab bar, the navigation bar
// and the status bar.
constexpr double kMarqueeFromBottom = 36 + 44 + 44 + 20;

// Ties a banner picture to the permission it needs and the screen it opens. The flag is a pointer
// to member, so pushToI can test any banner's permission with one expression.
struct Banner {
    const char* image;
    bool PXFunctionsPermission::*flag;
    ShellPageLinks::Screen screen;
};
// The order here is the page order: viewDidLoad copies the picture names in this order and pushToI
// uses the current page as an index, so a picture added to images_ alone would have no entry.
constexpr Banner kBanners[] = {
    { "使用有礼.jpg", &PXFunctionsPermission::used, ShellPageLinks::Screen::UsePresents },
    { "推荐有礼.jpg", &PXFunctionsPermission::invite, ShellPageLinks::Screen::RecommendHome },
    { "签到有礼.jpg", &PXFunctionsPermission::sign, ShellPageLinks::Screen::SignHome },
};

double screenWidth()
{
    return ui::Screen::size().width;
}

// Strips spaces and tabs only; line breaks stay. For "  ab " begin is 2 and end is 3, so substr(2,
// 2) gives "ab". Text made of blanks alone gives "".
std::string trimBlanks(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return "";
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

JTHomePageVC::JTHomePageVC() = default;

JTHomePageVC::~JTHomePageVC()
{
    stopBannerTimer();
    // Both observers, the ticker's and the skin's, were added under `this`, so one call removes
    // them.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void JTHomePageVC::viewDidLoad()
{
    edgesForExtendedLayout = ui::RectEdge::None;
    view()->setBackgroundColor(ui::Color::white());
    initNavigationBar("首页", std::nullopt, std::nullopt, std::nullopt, std::nullopt);

    // These two lists run in parallel: cellForItem reads both at the same row, and didSelectItem
    // switches on that row. Keep their lengths and order in step.
    backGroundImages_ = { "icon_mark", "icon_phoneY", "icon_yellow_pages", "icon_recorder",
        "icon_ann", "icon_SMSs" };
    names_ = { "Ravo有礼", "随心议", "掌上营业厅", "拜访记录", "公告", "短信群发" };
    for (const Banner& b : kBanners)
        images_.push_back(b.image);

    // The order matters: buildBanner reads images_, filled just above, and the answer to
    // fetchMarquee is shown in the label that buildMarquee creates.
    buildBanner();
    buildMarquee();
    fetchMarquee();

    double w = screenWidth();
    double h = ui::Screen::size().height;
    // The banner's height, computed the same way in buildBanner, so the grid starts right below
    // it. On a screen of 375 by 667 it is 150, and the grid gets 667 - 144 - 150 = 373 points,
    // ending where the ticker strip begins.
    double b = w / 2.5;
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->sectionInset = {};
    grid_ = std::make_shared<ui::CollectionView>(
        ui::Rect { 0, b, w, h - kMarqueeFromBottom - b }, layout);
    grid_->setBackgroundColor(ui::Color::clear());
    auto self = std::static_pointer_cast<JTHomePageVC>(shared_from_this());
    grid_->setDataSource(self);
    grid_->setDelegate(self);
    grid_->showsHorizontalScrollIndicator = false;
    grid_->showsVerticalScrollIndicator = false;
    grid_->registerClass<homeCollectionViewCell>(kCellIdentifier);
    grid_->registerSupplementaryClass<ui::CollectionReusableView>(
        ui::kCollectionElementKindSectionHeader, kHeaderIdentifier);
    grid_->registerSupplementaryClass<ui::CollectionReusableView>(
        ui::kCollectionElementKindSectionFooter, kFooterIdentifier);
    view()->addSubview(grid_);

    // The notification centre keeps the closure, so a strong pointer would keep the page alive and
    // its destructor, which removes the observer, would never run.
    std::weak_ptr<JTHomePageVC> weak = self;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kMarqueeDisplayingNtf, [weak](const foundation::Notification&) {
            if (auto page = weak.lock())
                page->animationInMainQueue();
        });
}

void JTHomePageVC::viewWillAppear(bool animated)
{
    ViewControllerBase::viewWillAppear(animated);
    device::Analytics::shared()->beginPage("home_page");
    // Restarts the ticker on each return to the page; before any text has been shown this does
    // nothing.
    animationInMainQueue();
    if (auto tabs = tabBarController())
        tabs->setTabBarHidden(false);
    // Brings the banner back onto a whole picture if it was left in mid-move. Slot 0 is a copy, so
    // page p rests at slot p + 1: page 2 at a width of 375 is x = 1125.
    banner_->setContentOffset({ screenWidth() * (pageControl_->currentPage() + 1), 0 }, true);
    startBannerTimer();
}

void JTHomePageVC::viewWillDisappear(bool animated)
{
    ViewControllerBase::viewWillDisappear(animated);
    device::Analytics::shared()->endPage("home_page");
    stopBannerTimer();
}

// Banner ----------------------------------------------------------------------------------------

void JTHomePageVC::buildBanner()
{
    double w = screenWidth();
    double b = w / 2.5;
    long n = bannerCount();
    banner_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, w, b });
    banner_->setContentSize({ w * static_cast<double>(n + 2), b });
    banner_->pagingEnabled = true;
    banner_->showsHorizontalScrollIndicator = false;
    banner_->showsVerticalScrollIndicator = false;
    banner_->setBackgroundColor(ui::Color::gray());
    auto self = std::static_pointer_cast<JTHomePageVC>(shared_from_this());
    banner_->setDelegate(self);
    std::weak_ptr<JTHomePageVC> weak = self;
    for (long slot = 0; slot < n + 2; ++slot) {
        // With n = 3 the slots 0 to 4 show pictures 2, 0, 1, 2, 0.
        long picture = slot == 0 ? n - 1 : (slot == n + 1 ? 0 : slot - 1);
        auto imageView
            = std::make_shared<ui::ImageView>(ui::Rect { w * static_cast<double>(slot), 0, w, b });
        imageView->setImage(ui::Image::named(images_[static_cast<std::size_t>(picture)]));
        imageView->setUserInteractionEnabled(true);
        // The tap does not pass its slot on: pushToI asks the dots for the page, so the two copies
        // need no mapping of their own.
        imageView->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
                if (auto page = weak.lock())
                    page->pushToI();
            }));
        banner_->addSubview(imageView);
    }
    view()->addSubview(banner_);

    // Gives 36 points to each dot: three take 108, which starts at x = 133.5 on a screen 375 wide.
    double dotsWidth = static_cast<double>(n) * 36;
    pageControl_ = std::make_shared<ui::PageControl>(
        ui::Rect { (w - dotsWidth) / 2, b - 36, dotsWidth, 36 });
    pageControl_->setNumberOfPages(static_cast<int>(n));
    pageControl_->setCurrentPage(0);
    pageControl_->setAlpha(0.72);
    pageControl_->currentPageIndicatorTintColor = ui::Color::white();
    pageControl_->pageIndicatorTintColor = ui::Color::rgb(255, 204, 0);
    // The dots lie over the banner's lower edge; without interaction, a tap there goes to the
    // picture below.
    pageControl_->setUserInteractionEnabled(false);
    pageControl_->hidesForSinglePage = true;
    view()->addSubview(pageControl_);
    // Placed once the dots exist: the move reaches scrollViewDidScroll.
    banner_->setContentOffset({ w, 0 });
}

void JTHomePageVC::scrollViewDidScroll(ui::ScrollView&)
{
    // The banner gets its delegate before the dots are built, so a scroll reported in between is
    // dropped.
    if (!pageControl_)
        return;
    double w = screenWidth();
    long n = bannerCount();
    // Both sides of the end tests are cut to whole points, so a width with a fraction still
    // compares equal at the last slot.
    double a = std::trunc(banner_->contentOffset().x);
    long page = 0;
    // At n = 3 and width 375, offset 0 jumps to 1125 and offset 1500 to 375. The jump may call
    // this method again; that inner call finds the same page by division, 1125 / 375 - 1 = 2, so
    // the outer one has nothing left to set.
    if (a == 0) {
        banner_->setContentOffset({ w * static_cast<double>(n), 0 });
        page = n - 1;
    } else if (a == std::trunc(w * static_cast<double>(n + 1))) {
        banner_->setContentOffset({ w, 0 });
        page = 0;
    } else {
        // Cuts to the slot at the left edge and takes off the leading copy: offset 700 at width
        // 375 is slot 1, page 0, and 750 is slot 2, page 1.
        page = static_cast<long>(std::fabs(a / w)) - 1;
    }
    if (page != pageControl_->currentPage())
        pageControl_->setCurrentPage(static_cast<int>(page));
}

// One timer step. A banner resting on a copy is only put back on the real picture, without
// animation; otherwise it slides one slot on. From 1125 it slides to the copy at 1500, and
// scrollViewDidScroll then swaps that for 375.
void JTHomePageVC::bannerupdate()
{
    double w = screenWidth();
    long n = bannerCount();
    double a = std::trunc(banner_->contentOffset().x);
    if (a == 0)
        banner_->setContentOffset({ w * static_cast<double>(n), 0 });
    else if (a == std::trunc(w * static_cast<double>(n + 1)))
        banner_->setContentOffset({ w, 0 });
    else
        banner_->setContentOffset({ a + w, 0 }, true);
}

void JTHomePageVC::scrollViewWillBeginDragging(ui::ScrollView&)
{
    // Keeps a timer step from moving the banner under the user's finger.
    stopBannerTimer();
}

void JTHomePageVC::scrollViewDidEndDragging(ui::ScrollView&, bool)
{
    // Starts a full new interval, whether or not the banner is still gliding after the drag.
    startBannerTimer();
}

// Cancels any pending step first, so repeated calls, as from viewWillAppear and the end of a drag,
// never leave two timers running.
void JTHomePageVC::startBannerTimer()
{
    stopBannerTimer();
    // Kept in a member so that stopBannerTimer cancels on the same clock that issued the timer.
    timerClock_ = foundation::Clock::shared();
    std::weak_ptr<JTHomePageVC> weak = std::static_pointer_cast<JTHomePageVC>(shared_from_this());
    bannerTimer_ = timerClock_->after(kBannerSeconds, [weak] {
        auto page = weak.lock();
        if (!page)
            return;
        // This timer has already fired, so its handle is dropped before startBannerTimer runs;
        // otherwise stopBannerTimer would cancel a spent one.
        page->bannerTimer_.reset();
        page->bannerupdate();
        page->startBannerTimer();
    });
}

void JTHomePageVC::stopBannerTimer()
{
    if (bannerTimer_ && timerClock_)
        timerClock_->cancel(*bannerTimer_);
    bannerTimer_.reset();
}

void JTHomePageVC::pushToI()
{
    long page = pageControl_->currentPage();
    // scrollViewDidScroll can hand the dots -1 while the banner lies between slots 0 and 1: offset
    // 100 at width 375 is cut to slot 0, less one. The check keeps such a page from indexing
    // kBanners.
    if (page < 0 || page >= static_cast<long>(std::size(kBanners)))
        return;
    const Banner& banner = kBanners[page];
    auto flags = JTProfile::shareInstance()->getFunctionsPermission();
    // A profile without permission data counts as not permitted, and the null test must come first
    // because the flag is read through the pointer.
    if (!flags || !((*flags).*(banner.flag))) {
        auto alert = std::make_shared<ui::AlertView>("", kFunctionNotPermittedText,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    auto nav = navigationController();
    auto screen = ShellPageLinks::make(banner.screen);
    if (nav && screen)
        nav->pushViewController(screen, true);
}

// Ticker -----------------------------------------------------------------------------------------

void JTHomePageVC::buildMarquee()
{
    double w = screenWidth();
    double h = ui::Screen::size().height;
    marquee_
        = std::make_shared<ui::View>(ui::Rect { 0, h - kMarqueeFromBottom, w, kMarqueeHeight });
    marquee_->setBackgroundColor(shellpages::skinColor("bgcor10"));
    marquee_->setClipsToBounds(true);
    // Neither the label nor the strip is added to a view here. showMarquee does that once there is
    // text, so no empty strip appears before then.
    marqueeLabel_ = std::make_shared<ui::Label>();
    marqueeLabel_->setNumberOfLines(0);
    marqueeLabel_->setTextColor(shellpages::skinColor("cor16"));

    std::weak_ptr<JTHomePageVC> weak = std::static_pointer_cast<JTHomePageVC>(shared_from_this());
    // The colours are fixed when set, so a skin change has to read them again for both views.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, JTProfile::kAppSkinChangedNtf, [weak](const foundation::Notification&) {
            auto page = weak.lock();
            if (!page)
                return;
            page->marquee_->setBackgroundColor(shellpages::skinColor("bgcor10"));
            page->marqueeLabel_->setTextColor(shellpages::skinColor("cor16"));
        });
}

void JTHomePageVC::fetchMarquee()
{
    if (!NSUtil::networkExist()) {
        Alert::showPopInfoWithTimeout(view(), "无网络连接，获取跑马灯内容失败");
        return;
    }
    // A profile without a corp ID asks with "0".
    auto corp = JTProfile::shareInstance()->getCorpID().value_or("0");
    std::weak_ptr<JTHomePageVC> weak = std::static_pointer_cast<JTHomePageVC>(shared_from_this());
    JTPlatformManager::getMarqueeWithGID(
        corp,
        [weak](const std::string& text) {
            foundation::logInfo("shell", "回调成功");
            // Views may be touched only on the main queue, so the text is handed over there. The
            // page is captured weakly again because it may close before the block runs.
            foundation::DispatchQueue::main()->async([weak, text] {
                if (auto page = weak.lock())
                    page->showMarquee(text);
            });
        },
        [](const JTError&) { foundation::logInfo("shell", "回调失败"); });
}

void JTHomePageVC::showMarquee(const std::string& text)
{
    if (text.empty())
        return;
    // The width is the whole answer's, trailing blanks included, so the messages keep their
    // spacing as they pass.
    marqueeLabel_->setText(text);
    double width = marqueeLabel_->sizeThatFits({ std::numeric_limits<double>::max(), 32 }).width;
    marqueeLabel_->setText(trimBlanks(text));
    marqueeLabel_->setFrame({ 0, 2, width, 32 });
    marqueeLabel_->setTextAlignment(ui::TextAlignment::Center);
    // The label must be on the strip before animationInMainQueue is called, since that method
    // returns at once for a label without a superview.
    marquee_->addSubview(marqueeLabel_);
    view()->addSubview(marquee_);
    animationInMainQueue();
}

// Places the label and starts its run from the beginning. It switches no queue itself, so callers
// must already be on the main one.
void JTHomePageVC::animationInMainQueue()
{
    if (!marqueeLabel_ || !marqueeLabel_->superview())
        return;
    double stripWidth = marquee_->bounds().size.width;
    ui::Rect frame = marqueeLabel_->frame();
    double width = frame.size.width;
    // The model sits at the end, as an animation block leaves it; the presentation runs from
    // the strip's right edge to just past its left edge.
    frame.origin.x = -width;
    marqueeLabel_->setFrame(frame);
    ui::PropertyAnimation move;
    move.property = ui::PropertyAnimation::Property::TranslationX;
    // The offsets add to the model's x of -width. With a strip of 375 and a label of 200, the run
    // starts at -200 + 575 = 375 and ends at -200.
    move.from = stripWidth + width;
    move.to = 0;
    // Longer text gets more time: a width of 200 takes 2 * (200 / 100 + 1) = 6 seconds for a pass.
    move.duration = 2 * (width / 100 + 1);
    move.repeatCount = 999999;
    // Clears the earlier run under the same key, as this method is called on each appearance,
    // notification and new text.
    marqueeLabel_->removeAnimation(kMarqueeAnimationKey);
    marqueeLabel_->addAnimation(kMarqueeAnimationKey, move);
}

// Grid -------------------------------------------------------------------------------------------

std::optional<ui::Size> JTHomePageVC::sizeForItem(ui::CollectionView&, ui::IndexPath)
{
    // cellForItem draws its hairlines against the same third of the screen, so the two must change
    // together.
    double side = screenWidth() / 3;
    return ui::Size { side, side };
}

std::optional<ui::EdgeInsets> JTHomePageVC::insetForSection(ui::CollectionView&, long)
{
    return ui::EdgeInsets { 0, 0, 10, 0 };
}

std::shared_ptr<ui::CollectionReusableView> JTHomePageVC::viewForSupplementaryElement(
    ui::CollectionView& view, const std::string& kind, ui::IndexPath p)
{
    const char* identifier = kind == ui::kCollectionElementKindSectionHeader ? kHeaderIdentifier
        : kind == ui::kCollectionElementKindSectionFooter                    ? kFooterIdentifier
                                                                             : nullptr;
    // The identifiers must be the ones registered in viewDidLoad; a kind that is neither header
    // nor footer gets no view.
    if (!identifier)
        return nullptr;
    auto v = view.dequeueReusableSupplementaryView(kind, identifier, p);
    v->setBackgroundColor(ui::Color::hex(0xDEDEDE));
    return v;
}

std::shared_ptr<ui::CollectionViewCell> JTHomePageVC::cellForItem(
    ui::CollectionView& view, ui::IndexPath p)
{
    auto cell = view.dequeueReusableCell(kCellIdentifier, p);
    double w = screenWidth();
    // Scales a layout drawn for a width of 320: u is 1 there and about 1.17 at 375. The picture is
    // 30u wide and starts 15u left of w / 6, the middle of the cell.
    double u = w / 320;
    double side = w / 3;
    auto index = static_cast<std::size_t>(p.row);
    cell->setBackgroundColor(ui::Color::clear());
    ui::View& content = cell->contentView();

    auto image = std::dynamic_pointer_cast<ui::ImageView>(content.viewWithTag(kItemImageTag));
    if (!image) {
        image
            = std::make_shared<ui::ImageView>(ui::Rect { w / 6 - 15 * u, 32 * u, 30 * u, 25 * u });
        image->setTag(kItemImageTag);
        content.addSubview(image);
    }
    // Set on every call, outside the creation branch, because a reused cell still carries another
    // item's picture.
    image->setImage(ui::Image::named(backGroundImages_[index]));

    auto title = std::dynamic_pointer_cast<ui::Label>(content.viewWithTag(kItemTitleTag));
    if (!title) {
        title = std::make_shared<ui::Label>();
        title->setTag(kItemTitleTag);
        title->setFont(ui::Font::system(14));
        title->setTextColor(ui::Color::rgb(84, 106, 121));
        content.addSubview(title);
    }
    title->setText(names_[index]);
    // The title's width depends on its text, so it is measured before the frame below centres it
    // under the picture.
    title->sizeToFit();
    ui::Rect imageFrame = image->frame();
    ui::Rect titleFrame = title->frame();
    title->setFrame(
        shellpages::wholeLines({ imageFrame.midX() - titleFrame.size.width / 2,
                                   imageFrame.maxY() + 14 * u, titleFrame.size.width, 12 * u },
            title->font()));

    // The hairlines are made once per cell; a reused cell keeps its own.
    constexpr long kRightLineTag = 102;
    constexpr long kBottomLineTag = 103;
    // Both lines are added together, so finding the right one is proof enough that the bottom one
    // is there too.
    if (!content.viewWithTag(kRightLineTag)) {
        auto right = std::make_shared<ui::View>(ui::Rect { side - 0.5, 0, 0.5, side });
        right->setTag(kRightLineTag);
        auto bottom = std::make_shared<ui::View>(ui::Rect { 0, side - 1, side, 0.5 });
        bottom->setTag(kBottomLineTag);
        for (const auto& line : { right, bottom }) {
            line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
            content.addSubview(line);
        }
    }
    return cell;
}

void JTHomePageVC::didSelectItem(ui::CollectionView&, ui::IndexPath p)
{
    auto nav = navigationController();
    // The case numbers are positions in names_, so reordering that list means reordering these
    // cases.
    switch (p.row) {
    case 0:
        navigationItem().backBarButtonItem = std::make_shared<ui::BarButtonItem>(" ", nullptr);
        // The screen is pushed only when the link gave one and the page is inside a navigation
        // controller.
        if (auto gifts = ShellPageLinks::make(ShellPageLinks::Screen::Gifts); gifts && nav)
            nav->pushViewController(gifts, true);
        break;
    case 1:
        Alert::showPopInfoWithTimeout(view(), "敬请期待");
        break;
    case 2:
        // Sent before the network check, so a tap made offline is counted as well.
        device::Analytics::shared()->event("icon_businesshall");
        if (!NSUtil::hasNetwork()) {
            Alert::showPopInfoWithTimeout(view(), "网络连接失败，请检查网络后再重试");
            break;
        }
        if (nav)
            nav->pushViewController(
                std::make_shared<JTWebViewController>(
                    ui::WebRequest { JTServerHosts::sitePage(kBusinessHallUrl) }, "掌上营业厅",
                    true),
                true);
        break;
    default:
        break;
    }
}
