// The settings page of one task. Its creator may archive the task (unless it is archived
// already) and delete it; any other member may only leave it. Each action is confirmed in an
// alert, sent through the service layer and, once the server accepts it, announced by
// "com.taskSetting.archiveTask" or "com.taskSetting.deleteTask"; the observers close the page.
// A refusal shows "请求失败" and posts nothing. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"

#include <memory>
#include <string>

class JTTaskInfo;

class JTTaskSettingViewController : public RXBaseViewController, public ui::AlertViewDelegate {
public:
    // Alert tags, one per action.
    static constexpr long kQuitTag = 1;
    static constexpr long kArchiveTag = 2;
    static constexpr long kDeleteTag = 3;
    static constexpr const char* kRequestFailedText = "请求失败";

    // Keeps `task` itself: the archive changes its category where the discussion sees it.
    [[nodiscard]] static std::shared_ptr<JTTaskSettingViewController> create(
        std::shared_ptr<JTTaskInfo> task);
    [[nodiscard]] std::string className() const override { return "JTTaskSettingViewController"; }

    [[nodiscard]] const std::shared_ptr<JTTaskInfo>& task() const { return task_; }
    // Null where the viewer's role gives no such row (and before the view loads).
    [[nodiscard]] const std::shared_ptr<ui::Button>& archiveBtn() const { return archiveBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& deleteBtn() const { return deleteBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& quitBtn() const { return quitBtn_; }

    // Each shows its confirmation alert.
    void quitBtnTapped();
    void archiveBtnTapped();
    void deleteBtnTapped();
    // The confirmed action of the alert tagged `tag`.
    void alertViewDestructiveButtonPressed(long tag);
    // Leaving sends the same request as deleting: the server tells the two apart by the user.
    void quitTask() { deleteTask(); }
    void archiveTask();
    void deleteTask();

    // Overrides of ViewController and AlertViewDelegate:
    void viewDidLoad() override;
    void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

private:
    explicit JTTaskSettingViewController(std::shared_ptr<JTTaskInfo> task);
    std::shared_ptr<ui::Button> addRow(const std::string& title, const ui::Color& color, double y,
        void (JTTaskSettingViewController::*action)());
    void confirm(long tag, const std::string& message, const std::string& destructive);

    std::shared_ptr<JTTaskInfo> task_;
    std::shared_ptr<ui::Button> archiveBtn_;
    std::shared_ptr<ui::Button> deleteBtn_;
    std::shared_ptr<ui::Button> quitBtn_;
};
