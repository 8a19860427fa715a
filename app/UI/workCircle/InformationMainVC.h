// The notifications ("我的通知"): the comments, replies and likes that concern the user in two
// tabs, "新消息" and "历史消息" (the header's buttons, or a swipe right and left over the list),
// each pulled for newer and scrolled for older. A row opens its moment's detail, in reply mode
// when it is a comment; what the detail reports goes on to the screen that opened this one.
// The lists live in WorkCircleNotificationsModel; row heights are measured once per
// notification when it arrives. Main thread only.
#pragma once

#include "app/UI/workCircle/InformationCell.h"
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/logic/WorkCircleNotificationsModel.h"
#include "app/common/SwipeGesTableView.h"

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <unordered_map>

class NewsClassifyView;

namespace ui {
class InfiniteScrollFooter;
class RefreshHeader;
}  // namespace ui

class InformationMainVC : public ui::ViewController,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public InformationCellDelegate,
                          public getTableSwipeGestureDelegate {
public:
    static constexpr const char* kTitle = "我的通知";
    static constexpr const char* kNoNetworkText = "无网络连接，请检查网络设置";

    // `changes` receives what the detail screens opened from here report.
    [[nodiscard]] static std::shared_ptr<InformationMainVC> create(
        WorkCircleDetailChanges changes = {});
    explicit InformationMainVC(WorkCircleDetailChanges changes);
    [[nodiscard]] std::string className() const override { return "InformationMainVC"; }

    // Tabs (the header's buttons) ----
    void newsListBtnClick();
    void historyListBtnClick();

    [[nodiscard]] const std::shared_ptr<WorkCircleNotificationsModel>& model() const
    {
        return model_;
    }

    // The views, for tests ----
    [[nodiscard]] const std::shared_ptr<SwipeGesTableView>& tableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<NewsClassifyView>& headerView() const
    {
        return headerView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::RefreshHeader>& refreshHeader() const
    {
        return header_;
    }
    [[nodiscard]] const std::shared_ptr<ui::InfiniteScrollFooter>& loadMoreFooter() const
    {
        return footer_;
    }
    // The stored height of a notification's row.
    [[nodiscard]] double storedHeight(const notifyModel& notify) const;

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    [[nodiscard]] std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, long) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // Overrides of InformationCellDelegate:
    void recoveryInfomationUserInfoShow(const std::shared_ptr<ui::Label>& label) override;
    void informationCellOpenPerson(
        const std::string& blogger, const std::shared_ptr<EmployeeModel>& person) override;
    void informationCellOpenLink(const std::string& url) override;

    // Overrides of getTableSwipeGestureDelegate:
    void getTableSwipeGesture(int direction) override;

private:
    void listChanged(WorkCircleNotificationsModel::Tab tab);
    void styleTabs();
    void push(const std::shared_ptr<ui::ViewController>& screen);
    [[nodiscard]] std::weak_ptr<InformationMainVC> weakSelf();

    WorkCircleDetailChanges changes_;
    std::shared_ptr<WorkCircleNotificationsModel> model_;
    std::unordered_map<const notifyModel*, double> heights_;
    std::shared_ptr<SwipeGesTableView> table_;
    std::shared_ptr<NewsClassifyView> headerView_;
    std::shared_ptr<ui::RefreshHeader> header_;
    std::shared_ptr<ui::InfiniteScrollFooter> footer_;
    std::weak_ptr<ui::Label> userLabel_;
};
