// The list of the current corp's tasks ("事儿") in three paged tabs, "进行中", "加星标" and
// "已归档", under a segmented bar: pull to refresh, an inline create panel on the ongoing tab,
// stars, and the discussion of a task on a tap. It keeps itself current from the IM server's
// task-status notices and from the task screens' notifications.
//
// A tab root: the drawer button on the left, the add button on the right. Main thread only.
// Loads and live updates run one at a time on the screen's load queue (over the task work
// queue) and hand their finished lists to main, where the model and the tables change. Every
// load notes whose list it is (user and corp): an answer that comes after a corp switch or a
// logout shows nothing of the old one.
#pragma once

#include "app/UI/tasks/JTTaskCell.h"
#include "app/UI/tasks/JTTaskCreatePanel.h"
#include "app/UI/tasks/internal/TaskListModel.h"
#include "app/UI/tasks/internal/TaskListPeople.h"
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class JTTaskLoadQueue;
class TaskListSegmentBar;
struct JTTaskLiveUpdate;
namespace ui {
class GestureRecognizer;
class ImageView;
class RefreshHeader;
class ScrollView;
}  // namespace ui

// The side drawer, which the shell owns: it installs these at start-up. Unset ones do nothing.
struct JTTaskDrawerHooks {
    std::function<bool()> isLeftSideShowing;
    std::function<void()> showLeftSideVC;
    std::function<void()> hideLeftSideVC;
    // The drawer's pan; the pages' own pan waits for it to fail.
    std::function<std::shared_ptr<ui::GestureRecognizer>()> screenPanGesture;

    static void install(JTTaskDrawerHooks hooks);
    [[nodiscard]] static const JTTaskDrawerHooks& installed();
};

class JTMainTaskViewController : public RXBaseViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public JTTaskCellDelegate,
                                 public TaskCreatePanelDelegate {
public:
    // Notification names of the task screens.
    static constexpr const char* kTaskStatusNotice = "xmppSystemTaskStatusNtf";
    static constexpr const char* kRefreshStatus = "notific4RefreshStatus";
    static constexpr const char* kRefreshTasks = "notific4RefreshTasks";
    static constexpr const char* kStatusSentLocally = "notific4UpdateStatusLocally";
    static constexpr const char* kDeleteTask = "com.taskSetting.deleteTask";
    static constexpr const char* kArchiveTask = "com.taskSetting.archiveTask";

    static constexpr const char* kTitle = "事儿";
    static constexpr const char* kRefusedToast = "请求失败";
    static constexpr const char* kRemovedMessage = "你已不在该项事儿中\n";
    static constexpr const char* kRemovedButton = "知道了";
    static constexpr double kSegmentHeight = 35;
    static constexpr double kCreateRowHeight = 141;

    // Observes the notices and notifications it handles; the first load starts with the view.
    [[nodiscard]] static std::shared_ptr<JTMainTaskViewController> create();
    JTMainTaskViewController();
    ~JTMainTaskViewController() override;
    [[nodiscard]] std::string className() const override { return "JTMainTaskViewController"; }

    // Tabs ----
    // 0 ongoing, 1 starred, 4 archived (JTTaskInfo::kList…).
    [[nodiscard]] unsigned currentType() const { return currentType_; }
    void changeTaskType(unsigned type);
    void segmemtDidChange(int index);

    // Loads ----
    // The full reload of a pull: the task sync, then the stored tasks of the corp.
    void reloadTaskList();
    // The task as stored now replaces the list's values; nothing for a task either lacks.
    void reloadWithSpecifiedTaskID(const std::string& taskID);
    // Shows a list loaded elsewhere at once, as a finished reload would (screens opened by name).
    void showLoadedTasks(TaskListModel::Tasks tasks);
    // Jobs of this screen not finished yet on its load queue.
    [[nodiscard]] std::size_t pendingLoads() const;

    // Parts, for tests ----
    [[nodiscard]] const TaskListModel& model() const { return model_; }
    [[nodiscard]] std::shared_ptr<ui::TableView> tableView(unsigned type) const;
    [[nodiscard]] const std::shared_ptr<TaskListSegmentBar>& typeSegment() const
    {
        return typeSegment_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& mainView() const { return mainView_; }
    [[nodiscard]] const std::shared_ptr<JTTaskCreatePanel>& createPanel() const
    {
        return createPanel_;
    }
    [[nodiscard]] std::shared_ptr<ui::RefreshHeader> refreshHeader(unsigned type) const;
    [[nodiscard]] bool isCreating() const { return isCreating_; }
    [[nodiscard]] bool isInEditing() const { return isInEditing_; }
    // Sees every batch of row changes the tables are given, in order.
    void setRowChangeObserver(std::function<void(const TaskListRowChanges&)> observer)
    {
        rowChangeObserver_ = std::move(observer);
    }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    // Overrides of ViewControllerBase:
    void leftBtnPressed() override;
    void rightBtnPressed() override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView& table, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(
        ui::TableView& table, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> estimatedHeightForRow(
        ui::TableView& table, ui::IndexPath path) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scroll) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scroll) override;
    // Overrides of JTTaskCellDelegate:
    void taskCell(
        JTTaskCell& cell, bool willChangeMarkStatus, const std::string& withTaskID) override;
    // Overrides of TaskCreatePanelDelegate:
    void taskCreatePanelDidCancel(JTTaskCreatePanel& panel) override;
    void taskCreatePanel(JTTaskCreatePanel& panel, const std::string& createWithTaskName) override;

private:
    // Whose tasks a list is.
    struct Owner {
        std::string userID;
        std::string corpID;
        friend bool operator==(const Owner&, const Owner&) = default;
    };
    // Task names measured for the rows at one table width, by task id: a load measures its list
    // off main, so that laying out every row on main costs look-ups only; a name that changed
    // since is measured again when its row is laid out.
    struct NameHeight {
        std::string name;
        double height = 0;
        double rowHeight = 0;  // the row's, name and entries, when last measured
    };
    using NameHeights = std::unordered_map<std::string, NameHeight>;
    // Each tab's row heights in row order (the create row not counted), as a load measured
    // them: a reload's table asks for every row's estimate, which then costs an index, not a
    // look-up by id. Valid until the rows change.
    using RowHeights = std::array<std::vector<double>, 3>;
    struct Loaded {
        TaskListModel::Lists lists;
        NameHeights heights;
        RowHeights rowHeights;
        long width = 0;
        TaskListPeople::Records people;
    };
    [[nodiscard]] static Owner currentOwner();
    [[nodiscard]] std::shared_ptr<JTMainTaskViewController> self();

    void buildTables();
    void layoutPages();
    [[nodiscard]] unsigned typeOf(const ui::TableView& table) const;
    void applyChanges(const TaskListRowChanges& changes);
    void refreshContent();
    void refreshBackground4ListView();
    void finishReload(const Owner& owner, std::optional<Loaded> loaded);
    // The task a table row shows; null for the create row or no row, whose height is then
    // `fixedHeight`.
    [[nodiscard]] const JTTaskInfo* rowTask(
        ui::TableView& table, ui::IndexPath path, double& fixedHeight) const;
    [[nodiscard]] double rowHeight(const JTTaskInfo& task, long width);
    // The row's height as last measured at this width, for an estimate: nothing is measured or
    // compared, so a table of thousands of rows costs a look-up per row; a row whose name or
    // entries changed since is measured again when it comes into view.
    [[nodiscard]] std::optional<double> lastRowHeight(const JTTaskInfo& task, long width) const;
    // The height of `task`'s row with a name `nameHeight` high.
    [[nodiscard]] static double heightOfRow(const JTTaskInfo& task, double nameHeight);
    // The people of `task`'s row not read yet are read on the load queue; the rows on screen
    // are shown again once they are back.
    void lookUpPeople(const JTTaskInfo& task);
    void showCreatePanel();
    void retractCreatePanel();
    void openTask(const TaskListModel::TaskPtr& task);
    void markRead(const std::string& taskID);

    // Notifications ----
    void observe();
    void action4UpdateTaskStatus(const foundation::Notification& note);
    void applyLiveUpdate(const Owner& owner, const JTTaskLiveUpdate& update);
    void updateTasks(const JTTaskLiveUpdate& update);
    void deleteTaskByLocal(const foundation::Notification& note);
    void archivedByLocal(const foundation::Notification& note);
    void showRemovedAlert();
    void backToList();

    TaskListModel model_;
    NameHeights nameHeights_;
    RowHeights rowHeights_;
    long nameHeightsWidth_ = 0;
    TaskListPeople people_;
    std::set<std::string> peopleAsked_;  // ids being read on the load queue
    std::shared_ptr<JTTaskLoadQueue> loadQueue_;
    // The user and corp whose tasks the model holds.
    Owner owner_;
    unsigned currentType_ = JTTaskInfo::kListOngoing;
    bool isInEditing_ = false;
    bool isCreating_ = false;
    std::function<void(const TaskListRowChanges&)> rowChangeObserver_;

    std::shared_ptr<TaskListSegmentBar> typeSegment_;
    std::shared_ptr<ui::ScrollView> mainView_;
    std::shared_ptr<ui::ImageView> blankView_;
    std::shared_ptr<ui::View> segmentLine_;
    std::shared_ptr<ui::TableView> listView4Normal_, listView4Star_, listView4Archive_;
    std::shared_ptr<ui::RefreshHeader> refresh4Normal_, refresh4Star_, refresh4Archive_;
    std::shared_ptr<JTTaskCreatePanel> createPanel_;
};
