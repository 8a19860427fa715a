// The home tab's root: a banner of three promotions that moves on every 2.5 seconds and wraps
// around, a grid of three function items, and the corp's announcement ticker. The banner's
// timer runs only while the page is shown and not dragged; the ticker text is fetched once,
// when the view loads, and its animation restarts on every appearance and every
// `marqueeDisplayingNtf`. Sizes follow the 320-point width rule. Main thread only.
#pragma once

#include "app/common/ViewControllerBase.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SmallControls.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Posted (object absent) when the app is about to enter the foreground.
inline constexpr const char* kMarqueeDisplayingNtf = "marqueeDisplayingNtf";

class JTHomePageVC : public ViewControllerBase,
                     public ui::CollectionViewDataSource,
                     public ui::CollectionViewDelegate {
public:
    static constexpr double kBannerSeconds = 2.5;
    static constexpr const char* kMarqueeAnimationKey = "testAnimation";
    static constexpr const char* kCellIdentifier = "CellReuseIdentify";
    static constexpr long kItemImageTag = 100;
    static constexpr long kItemTitleTag = 101;
    // The operator's online business hall opened by the third grid item.
    static constexpr const char* kBusinessHallUrl = "https://hall.orbalt.com.cn/mobile/index.html";

    JTHomePageVC();
    ~JTHomePageVC() override;
    [[nodiscard]] std::string className() const override { return "JTHomePageVC"; }

    // Opens the page of the banner the dots show, when its feature flag is on.
    void pushToI();
    // The timer's step: one page on, or the jump off a wrap-around copy.
    void bannerupdate();
    // (Re)starts the ticker from the strip's right edge.
    void animationInMainQueue();
    // Shows a marquee answer in the ticker; an empty answer shows no strip.
    void showMarquee(const std::string& text);

    [[nodiscard]] std::shared_ptr<ui::ScrollView> scrollViewForHotActivity() const
    {
        return banner_;
    }
    [[nodiscard]] std::shared_ptr<ui::PageControl> pageControl() const { return pageControl_; }
    [[nodiscard]] std::shared_ptr<ui::CollectionView> functionBlockInCollectionView() const
    {
        return grid_;
    }
    [[nodiscard]] std::shared_ptr<ui::View> marquee() const { return marquee_; }
    [[nodiscard]] std::shared_ptr<ui::Label> contentLabelForMarquee() const
    {
        return marqueeLabel_;
    }
    [[nodiscard]] bool isBannerTimerRunning() const { return bannerTimer_.has_value(); }
    [[nodiscard]] const std::vector<std::string>& backGroundNames() const { return names_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Overrides of CollectionViewDataSource:
    long numberOfItemsInSection(ui::CollectionView&, long) override { return kShownItems; }
    std::shared_ptr<ui::CollectionViewCell> cellForItem(
        ui::CollectionView& view, ui::IndexPath p) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElement(
        ui::CollectionView& view, const std::string& kind, ui::IndexPath p) override;
    // Overrides of CollectionViewDelegate:
    void didSelectItem(ui::CollectionView&, ui::IndexPath p) override;
    std::optional<ui::Size> sizeForItem(ui::CollectionView&, ui::IndexPath) override;
    std::optional<ui::EdgeInsets> insetForSection(ui::CollectionView&, long) override;
    std::optional<double> minimumLineSpacingForSection(ui::CollectionView&, long) override
    {
        return 0.0;
    }
    std::optional<double> minimumInteritemSpacingForSection(ui::CollectionView&, long) override
    {
        return 0.0;
    }
    std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView&, long) override
    {
        return ui::Size {};
    }
    // Overrides of ScrollViewDelegate (the banner's and the grid's; both act on the banner):
    void scrollViewDidScroll(ui::ScrollView& view) override;
    void scrollViewWillBeginDragging(ui::ScrollView&) override;
    void scrollViewDidEndDragging(ui::ScrollView&, bool) override;

private:
    static constexpr long kShownItems = 3;

    void buildBanner();
    void buildMarquee();
    void fetchMarquee();
    void startBannerTimer();
    void stopBannerTimer();
    [[nodiscard]] long bannerCount() const { return static_cast<long>(images_.size()); }

    std::vector<std::string> images_;  // banner picture names
    std::vector<std::string> backGroundImages_;
    std::vector<std::string> names_;
    std::shared_ptr<ui::ScrollView> banner_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<ui::CollectionView> grid_;
    std::shared_ptr<ui::View> marquee_;
    std::shared_ptr<ui::Label> marqueeLabel_;
    std::optional<foundation::TimerID> bannerTimer_;
    std::shared_ptr<foundation::Clock> timerClock_;
};
