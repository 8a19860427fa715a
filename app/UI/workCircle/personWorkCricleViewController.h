// A person's moments: a header row with his avatar, name and organisation over a background
// picture, then his moments newest first as a time line (PersonCricleCell), pulled for newer
// and scrolled for older. The screen hides the navigation bar and draws its own top bar, which
// fades in as the list scrolls up. A moment opens its detail, the avatar or the name his
// contact page. The list lives in WorkCirclePersonModel; row heights are measured once per
// moment when it arrives (again for one row when it is folded or unfolded). Main thread only.
#pragma once

#include "app/UI/workCircle/PersonCricleCell.h"
#include "app/UI/workCircle/logic/WorkCirclePersonModel.h"

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace ui {
class Button;
class InfiniteScrollFooter;
class NavigationController;
class RefreshHeader;
}  // namespace ui

class personWorkCricleViewController : public ui::ViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public PersonCricleCellDelegate {
public:
    static constexpr double kHeaderHeight = 194;
    static constexpr const char* kNoNetworkText = "无网络连接，请检查网络设置";

    // The moments of `blogger` (a user id) headed by `userInfo`; null when `blogger` is empty
    // (an opener that found nobody opens nothing).
    [[nodiscard]] static std::shared_ptr<personWorkCricleViewController> create(
        const std::string& blogger, std::shared_ptr<EmployeeModel> userInfo);
    personWorkCricleViewController(std::string blogger, std::shared_ptr<EmployeeModel> userInfo);
    [[nodiscard]] std::string className() const override
    {
        return "personWorkCricleViewController";
    }

    [[nodiscard]] const std::string& blogger() const { return model_->blogger(); }
    [[nodiscard]] const std::shared_ptr<EmployeeModel>& userInfo() const { return userInfo_; }
    // Told when a moment of the list was deleted (from its detail, or a like found it gone).
    std::function<void(const std::string& momentId)> onMomentDeleted;

    // Actions ----
    void back();
    // The contact page of the person (the avatar and the name).
    void showUserDetail();

    [[nodiscard]] const std::shared_ptr<WorkCirclePersonModel>& model() const { return model_; }

    // The views, for tests ----
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& topBar() const { return topBar_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& backButton() const { return back_; }
    [[nodiscard]] const std::shared_ptr<ui::RefreshHeader>& refreshHeader() const
    {
        return header_;
    }
    [[nodiscard]] const std::shared_ptr<ui::InfiniteScrollFooter>& loadMoreFooter() const
    {
        return footer_;
    }
    // The stored height of the row of `row`'s moment (without the first row's extra 10).
    [[nodiscard]] double storedHeight(const EcircleMoment& row) const;

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView& scroll) override;

    // Overrides of PersonCricleCellDelegate:
    void personCellToggleExpanded(const std::shared_ptr<EcircleMoment>& moment, int row) override;
    void personCellLike(const std::shared_ptr<EcircleMoment>& moment, bool like) override;
    void personCellOpenDetail(const std::shared_ptr<EcircleMoment>& moment) override;
    void personCellShowPictures(const std::shared_ptr<EcircleMoment>& moment, std::size_t index,
        const std::vector<ui::Rect>& rects,
        const std::vector<std::shared_ptr<ui::Image>>& shown) override;
    void personCellOpenLink(const std::string& url) override;

private:
    void listChanged();
    void momentChanged(const std::shared_ptr<EcircleMoment>& moment);
    void momentDeleted(const std::string& momentId);
    void openDetail(const std::shared_ptr<EcircleMoment>& moment);
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> headerCell(ui::TableView& table);
    [[nodiscard]] std::weak_ptr<personWorkCricleViewController> weakSelf();

    std::shared_ptr<EmployeeModel> userInfo_;
    std::shared_ptr<WorkCirclePersonModel> model_;
    std::unordered_map<const EcircleMoment*, double> heights_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::RefreshHeader> header_;
    std::shared_ptr<ui::InfiniteScrollFooter> footer_;
    std::shared_ptr<ui::View> topBar_;
    std::shared_ptr<ui::Button> back_;
    std::weak_ptr<ui::NavigationController> shownIn_;
};
