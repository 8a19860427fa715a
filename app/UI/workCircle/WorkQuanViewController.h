// The work circle's timeline ("工作圈"): the corp's moments newest first, pulled for newer and
// scrolled for older, with the publish and notifications buttons and the unread badge on its
// bar, the empty state, and what the feed cells ask (likes at once, unfolding, pictures in the
// browser, persons, links). The list lives in WorkCircleTimelineModel; this screen lays out
// each row once per change and draws. It hears the tab bar's selections as an observer, so the
// tab bar keeps its delegate. Main thread only.
#pragma once

#include "app/UI/workCircle/WorkQuanCell.h"
#include "app/UI/workCircle/logic/WorkCircleTimelineModel.h"

#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class ImageView;
class InfiniteScrollFooter;
class RefreshHeader;
}  // namespace ui

class WorkQuanViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public WorkQuanCellDelegate,
                               public ui::TabBarControllerDelegate {
public:
    static constexpr const char* kTitle = "工作圈";
    static constexpr const char* kAnalyticsPage = "ecircle_page";
    static constexpr const char* kNoNetworkText = "啊哦！网络不给力啊😭";

    [[nodiscard]] static std::shared_ptr<WorkQuanViewController> create();
    WorkQuanViewController();
    [[nodiscard]] std::string className() const override { return "WorkQuanViewController"; }

    // The composer published a moment: a full load, from the top.
    void refreshHomePage();
    // Opens the composer (the publish buttons).
    void publish();
    // Opens the notifications (its button).
    void openNotifications();

    [[nodiscard]] const std::shared_ptr<WorkCircleTimelineModel>& model() const { return model_; }

    // The views, for tests ----
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<ui::RefreshHeader>& refreshHeader() const
    {
        return header_;
    }
    [[nodiscard]] const std::shared_ptr<ui::InfiniteScrollFooter>& loadMoreFooter() const
    {
        return footer_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& publishButton() const { return publish_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& notificationsButton() const { return inform_; }
    // The unread badge: hidden, "1"…"99" or "99+".
    [[nodiscard]] const std::shared_ptr<ui::Button>& badge() const { return badge_; }
    // The empty state's cover (null until first needed) and its publish button.
    [[nodiscard]] const std::shared_ptr<ui::View>& emptyCover() const { return cover_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& publishFirstButton() const
    {
        return publishFirst_;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<WorkQuanCellFrame>>& frames() const
    {
        return frames_;
    }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // Overrides of WorkQuanCellDelegate:
    void workQuanCellLike(const std::shared_ptr<EcircleMoment>& moment, bool like) override;
    [[nodiscard]] bool workQuanCellIsLikePending(
        const std::shared_ptr<EcircleMoment>& moment) const override;
    void workQuanCellToggleExpanded(const std::shared_ptr<EcircleMoment>& moment) override;
    void workQuanCellShowPictures(const std::shared_ptr<EcircleMoment>& moment, std::size_t index,
        const std::vector<ui::Rect>& rects,
        const std::vector<std::shared_ptr<ui::Image>>& shown) override;
    void workQuanCellOpenPerson(const std::string& blogger,
        const std::shared_ptr<EmployeeModel>& person,
        const std::shared_ptr<ui::View>& highlighted) override;
    void workQuanCellOpenDetail(
        const std::shared_ptr<EcircleMoment>& moment, bool toComment) override;
    void workQuanCellOpenLink(const std::string& url) override;

    // Overrides of TabBarControllerDelegate (as a selection observer):
    void didSelectViewController(ui::TabBarController& tabs, ui::ViewController&) override;

private:
    void buildBarControls();
    void listChanged();
    void momentChanged(const std::shared_ptr<EcircleMoment>& moment);
    void showUnread(const workcircle::Unread& unread);
    void updateEmptyState();
    void push(const std::shared_ptr<ui::ViewController>& screen);
    [[nodiscard]] std::weak_ptr<WorkQuanViewController> weakSelf();

    std::shared_ptr<WorkCircleTimelineModel> model_;
    std::vector<std::shared_ptr<WorkQuanCellFrame>> frames_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::RefreshHeader> header_;
    std::shared_ptr<ui::InfiniteScrollFooter> footer_;
    std::shared_ptr<ui::Button> publish_;
    std::shared_ptr<ui::Button> inform_;
    std::shared_ptr<ui::Button> badge_;
    std::shared_ptr<ui::View> cover_;
    std::shared_ptr<ui::Button> publishFirst_;
    // The name a cell greyed before a person's screen covered this one.
    std::weak_ptr<ui::View> highlighted_;
    std::weak_ptr<ui::TabBarController> observedTabs_;
    int lastSelectedIndex_ = -1;
    bool badgeWanted_ = false;
};
