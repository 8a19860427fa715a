// "发现": the corp's work apps at a glance, as the root page of a tab. Under the global search
// bar an endless banner of the corp's ads scrolls by itself every 1.5 s (foundation::Clock),
// and a grid shows up to four app tiles whose action is fixed by position: the cloud disk's
// root folder, the approval web app, and two that only record their analytics event. The corp
// configuration is read once, when the view loads. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTCloudDiscViewController : public RXBaseViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::CollectionViewDataSource,
                                  public ui::CollectionViewDelegate {
public:
    static constexpr const char* kTitle = "发现";
    static constexpr const char* kApprovalTitle = "审批";

    // Attaches the app's global search to the page's search bar and returns what the page
    // keeps while it lives; the shell installs it (search type 0). None by default.
    using SearchAttacher = std::function<std::shared_ptr<void>(
        std::shared_ptr<ui::SearchBar> bar, std::weak_ptr<ui::ViewController> contents)>;
    static void setSearchAttacher(SearchAttacher attacher);
    // Opens or closes the side drawer; the shell installs it. The left button does nothing
    // without one.
    static void setDrawerToggle(std::function<void()> toggle);

    JTCloudDiscViewController();
    ~JTCloudDiscViewController() override;
    [[nodiscard]] std::string className() const override { return "JTCloudDiscViewController"; }

    [[nodiscard]] const foundation::Array& bannerSourceArray() const { return ads_; }
    [[nodiscard]] const foundation::Array& discNameArray() const { return apps_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& backGroundTableView() const
    {
        return table_;
    }
    [[nodiscard]] const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    // Null until the table asks for the banner's row (never without ads).
    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& bannerScrollView() const
    {
        return banner_;
    }
    [[nodiscard]] const std::shared_ptr<ui::PageControl>& bannerPageControl() const
    {
        return pageControl_;
    }
    [[nodiscard]] const std::shared_ptr<ui::CollectionView>& cloudDiscRootList() const
    {
        return grid_;
    }
    [[nodiscard]] bool isBannerTimerRunning() const { return timer_.has_value(); }
    [[nodiscard]] int scrollPageCount() const { return scrollPageCount_; }
    [[nodiscard]] bool hasSearchDisplay() const { return searchDisplay_ != nullptr; }

    // Auto-scroll: one page on.
    void nextPage();
    // A tap on the banner page whose button has `tag`.
    void bannerImageClick(long tag);

    // Overrides of ViewControllerBase:
    void leftBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath) override
    {
        return std::nullopt;
    }

    // Overrides of CollectionViewDataSource:
    [[nodiscard]] long numberOfItemsInSection(ui::CollectionView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::CollectionViewCell> cellForItem(
        ui::CollectionView&, ui::IndexPath path) override;
    // Overrides of CollectionViewDelegate:
    void didSelectItem(ui::CollectionView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<ui::Size> sizeForItem(ui::CollectionView&, ui::IndexPath) override;

    // Overrides of ScrollViewDelegate (the banner, the table and the grid):
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

private:
    void creatBannerScrollView();
    void creatPageControl();
    void creatCollectionView();
    void startBannerTimer();
    void stopBannerTimer();
    [[nodiscard]] double tableHeight() const;
    [[nodiscard]] bool hasAds() const { return !ads_.empty(); }

    foundation::Value findDataDictory_;
    foundation::Array ads_;
    foundation::Array apps_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<void> searchDisplay_;
    std::shared_ptr<ui::ScrollView> banner_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<ui::CollectionView> grid_;
    std::optional<foundation::TimerID> timer_;
    int scrollPageCount_ = 0;
};
