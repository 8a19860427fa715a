// The discussion of one task: its header, its entries (newest on top, under the header) and the
// input bar. A thin screen over TaskChatModel: the model holds the entries and does the loads
// and sends, the screen shows them, follows the input bar with the table, edits the task's
// name and deadline, and opens the members, description, settings and a quoted mail's page.
// Other screens keep it current through the task notifications. Main thread only.
#pragma once

#include "app/UI/tasks/JTTaskChatInputView.h"
#include "app/UI/tasks/JTTaskChatView.h"
#include "app/UI/tasks/JTTaskChatViewCell.h"
#include "app/UI/tasks/JTTaskInformationView.h"
#include "app/common/JTDatePickerView.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace ui {
class RefreshHeader;
}

class JTTaskInfo;
class TaskChatModel;

class JTTaskChatViewController : public RXBaseViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public TaskChatInputViewDelegate,
                                 public TaskInformationViewDelegate,
                                 public TaskChatViewDelegate,
                                 public TaskChatCellDelegate,
                                 public JTDatePickerViewDelegate {
public:
    static constexpr double kBarHeight = 60;
    static constexpr double kInputViewHeight = 260;
    static constexpr const char* kNotMemberText = "你已不在该项事儿中";
    static constexpr const char* kRequestFailedText = "请求失败";

    // Made empty, then given the task it shows (the list and the global search open it so).
    [[nodiscard]] static std::shared_ptr<JTTaskChatViewController> create();
    JTTaskChatViewController();
    ~JTTaskChatViewController() override;
    [[nodiscard]] std::string className() const override { return "JTTaskChatViewController"; }

    // Before the view loads: the task shown. Later: the header shows the new record.
    void setTask(std::shared_ptr<JTTaskInfo> task);
    [[nodiscard]] const std::shared_ptr<JTTaskInfo>& task() const { return task_; }

    // Actions ------------------------------------------------------------------------------------
    // (Re)loads the entries: the sync, then the store; also the pull-to-refresh action.
    void reloadStatusList();
    // The archived layout (no settings, no input bar, header untouchable) or the normal one.
    void refreshWithIsArchive(bool isArchive);
    // Keeps the newest entry in sight above the input bar at `barFrame`.
    void relocation4InputBarFrame(ui::Rect barFrame);
    void tapInSettingBtn();
    void cancelEditName();
    void finishEditName();

    // State, for tests ---------------------------------------------------------------------------
    [[nodiscard]] const std::shared_ptr<TaskChatModel>& model() const { return model_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& contentView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<JTTaskInformationView>& header() const { return header_; }
    [[nodiscard]] const std::shared_ptr<JTTaskChatInputView>& inputPanel() const
    {
        return inputPanel_;
    }
    [[nodiscard]] const std::shared_ptr<ui::RefreshHeader>& refreshView() const
    {
        return refreshView_;
    }
    [[nodiscard]] bool isEditingTaskName() const { return isEditingTaskName_; }
    [[nodiscard]] bool isArchived() const { return isArchived_; }
    [[nodiscard]] bool isLoading() const;

    // Overrides of ViewController:
    void loadView() override;
    void viewDidLoad() override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;

    // Overrides of TaskChatInputViewDelegate:
    void chatInputViewComeIntoAText(JTTaskChatInputView&, const std::string& text) override;
    void chatInputViewComeIntoAPicture(
        JTTaskChatInputView&, const std::shared_ptr<ui::Image>& image) override;
    void chatInputViewComeIntoAnAudio(
        JTTaskChatInputView&, const foundation::Data& wav, const std::string& length) override;
    void chatInputBarWillChangeFrame(ui::Rect frame, double duration, unsigned status) override;

    // Overrides of TaskInformationViewDelegate:
    void taskInforViewBeginChangeName(JTTaskInformationView&) override;
    void taskInforViewWillShowDescription(JTTaskInformationView&) override;
    void taskInforViewWillChangeDate(JTTaskInformationView&) override;
    void taskInforViewWillChangeMembers(JTTaskInformationView&) override;
    void mail2TaskSummaryViewDidTapInContent(
        JTMail2TaskSummaryView&, const std::string& html) override;

    // Overrides of TaskChatViewDelegate:
    std::shared_ptr<ui::View> taskChatViewHitTest(JTTaskChatView&, ui::Point p) override;

    // Overrides of JTDatePickerViewDelegate:
    void datePickerViewDidChageDate(JTDatePickerView& picker, foundation::Date date) override;

private:
    void observe();
    void applyChange(int kind, const std::vector<long>& rows, bool local, bool failed);
    void resetHeader(const std::shared_ptr<JTTaskInfo>& shown);
    void restoreNavigationItems();
    void pushLinked(const std::shared_ptr<ui::ViewController>& screen, const char* what);
    void toast(const std::string& text);

    std::shared_ptr<JTTaskInfo> task_;
    std::shared_ptr<TaskChatModel> model_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<JTTaskInformationView> header_;
    std::shared_ptr<JTTaskChatInputView> inputPanel_;
    std::shared_ptr<ui::RefreshHeader> refreshView_;
    // Entries changed in place whose rows must redraw at their next display.
    std::set<const JTTaskStatusInfo*> changed_;
    bool isEditingTaskName_ = false;
    bool isArchived_ = false;
    bool firstLoad_ = true;
};
