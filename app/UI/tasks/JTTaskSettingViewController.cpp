// The task settings page: rows by role, confirmation alerts and the two server calls.
#include "app/UI/tasks/JTTaskSettingViewController.h"

#include "app/Categories/ui/NSUtilSaving.h"
#include "app/UI/tasks/internal/TaskChatNotifications.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"

#include <cassert>
#include <utility>

namespace {

constexpr double kRowHeight = 55;
constexpr const char* kArchivedCategory = "4";

// Empty when there is no user info, which is why viewDidLoad tests the creator's ID for emptiness
// before comparing the two.
std::string signedInUserID()
{
    auto user = JTUserInfoManager::shareInstance()->getUserInfo();
    return user ? user->userID : std::string();
}

}  // namespace

JTTaskSettingViewController::JTTaskSettingViewController(std::shared_ptr<JTTaskInfo> task)
    : task_(std::move(task))
{
    // viewDidLoad and the server calls read the task without a null check of their own, so a task
    // is a precondition of the page.
    assert(task_ && "the settings page shows a task");
}

std::shared_ptr<JTTaskSettingViewController> JTTaskSettingViewController::create(
    std::shared_ptr<JTTaskInfo> task)
{
    // make_shared cannot reach the private constructor. The page must be owned by a shared_ptr
    // because addRow, confirm and the server calls use shared_from_this.
    return std::shared_ptr<JTTaskSettingViewController>(
        new JTTaskSettingViewController(std::move(task)));
}

void JTTaskSettingViewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    const ui::Color dark = ui::Color::rgb(51, 51, 51);
    // Without the first test, a task with no creator ID viewed with no user info would match as
    // two empty strings and get the creator's rows.
    if (!task_->creatorID.empty() && signedInUserID() == task_->creatorID) {
        double y = 10;
        if (task_->category != kArchivedCategory) {
            archiveBtn_
                = addRow("归档事儿", dark, y, &JTTaskSettingViewController::archiveBtnTapped);
            // Puts the delete row right under the archive row: 10 plus the row height of 55 is 65.
            // For an archived task y stays 10 and the delete row takes the top place.
            y = 65;
        }
        deleteBtn_ = addRow("删除事儿", ui::Color::rgb(255, 59, 59), y,
            &JTTaskSettingViewController::deleteBtnTapped);
    } else {
        quitBtn_ = addRow("退出事儿", dark, 10, &JTTaskSettingViewController::quitBtnTapped);
    }
}

std::shared_ptr<ui::Button> JTTaskSettingViewController::addRow(const std::string& title,
    const ui::Color& color, double y, void (JTTaskSettingViewController::*action)())
{
    const double width = ui::Screen::size().width;
    auto button = std::make_shared<ui::Button>(ui::Rect { 0, y, width, kRowHeight });
    button->setBackgroundColor(ui::Color::white());
    button->setTitle(title);
    button->setTitleColor(color);
    button->titleLabel().setFont(ui::Font::system(15));
    auto line = std::make_shared<ui::View>(ui::Rect { 0, kRowHeight - 1, width, 1 });
    line->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    button->addSubview(line);
    // The page's view holds the button and the button holds this action, so a strong pointer here
    // would keep the page alive through its own view.
    std::weak_ptr<JTTaskSettingViewController> weak
        = std::static_pointer_cast<JTTaskSettingViewController>(shared_from_this());
    button->addAction(
        [weak, action](ui::Control&) {
            if (auto s = weak.lock())
                ((*s).*action)();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(button);
    return button;
}

// Confirmation -----------------------------------------------------------------------------------

void JTTaskSettingViewController::confirm(
    long tag, const std::string& message, const std::string& destructive)
{
    std::weak_ptr<JTTaskSettingViewController> weak
        = std::static_pointer_cast<JTTaskSettingViewController>(shared_from_this());
    // The alert is put up from a later main queue block, after the tap handler has returned. The
    // tag and the strings are copied into the block, and if the page is gone by then nothing is
    // shown.
    foundation::DispatchQueue::main()->async([weak, tag, message, destructive] {
        auto s = weak.lock();
        if (!s)
            return;
        auto alert = std::make_shared<ui::AlertView>("", message,
            std::weak_ptr<ui::AlertViewDelegate>(s), "取消", std::vector { destructive });
        // The tag ties the alert to its action: clickedButtonAtIndex passes it on to
        // alertViewDestructiveButtonPressed.
        alert->setTag(tag);
        alert->show();
    });
}

void JTTaskSettingViewController::quitBtnTapped()
{
    confirm(kQuitTag, "退出事儿后，你将无法查看该事件，是否确定退出？", "退出");
}

void JTTaskSettingViewController::archiveBtnTapped()
{
    confirm(kArchiveTag, "归档事儿后，相关参与成员将无法更新该事件，是否确定归档？", "归档");
}

void JTTaskSettingViewController::deleteBtnTapped()
{
    confirm(kDeleteTag, "删除事儿后，相关参与成员将无法查看该事件，是否确定删除？", "删除");
}

void JTTaskSettingViewController::clickedButtonAtIndex(ui::AlertView& alert, long index)
{
    // The alert has one button besides cancel, so another index means the user confirmed.
    if (index != alert.cancelButtonIndex())
        alertViewDestructiveButtonPressed(alert.tag());
}

// Each event is logged before its request goes out, so it counts confirmed attempts, including
// those the server refuses. A tag without a case does nothing.
void JTTaskSettingViewController::alertViewDestructiveButtonPressed(long tag)
{
    auto analytics = device::Analytics::shared();
    switch (tag) {
    case kQuitTag:
        analytics->event("Quit_Task");
        quitTask();
        break;
    case kArchiveTag:
        analytics->event("Archive_Task");
        archiveTask();
        break;
    case kDeleteTag:
        analytics->event("Admin_Delete_Task");
        deleteTask();
        break;
    default:
        break;
    }
}

// Server calls -----------------------------------------------------------------------------------

void JTTaskSettingViewController::deleteTask()
{
    NSUtil::showLoadingIndicatorInView(view());
    std::weak_ptr<JTTaskSettingViewController> weak
        = std::static_pointer_cast<JTTaskSettingViewController>(shared_from_this());
    // The success callback holds the task and not the page, so the notification is posted even
    // when the page has gone in the meantime.
    auto task = task_;
    JTPlatformManager::deleteTaskWith(
        task->taskID,
        [task] {
            NSUtil::dismissLoadinIndicator();
            foundation::NotificationCenter::defaultCenter().post(
                taskntf::kDeleteTask, foundation::Value(task));
        },
        [weak](const JTError&) {
            if (auto s = weak.lock())
                Alert::showPopInfoWithTimeout(s->view(), kRequestFailedText);
            // Kept outside the lock test so that the indicator is dismissed even when the page is
            // gone; only the message needs the page's view.
            NSUtil::dismissLoadinIndicator();
        });
}

void JTTaskSettingViewController::archiveTask()
{
    NSUtil::showLoadingIndicatorInView(view());
    std::weak_ptr<JTTaskSettingViewController> weak
        = std::static_pointer_cast<JTTaskSettingViewController>(shared_from_this());
    auto task = task_;
    // The archived bit alone: a starred task loses its star when archived.
    JTPlatformManager::updateTaskInfoWith(
        task->taskID, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::string(kArchivedCategory),
        [task](const std::shared_ptr<JTTaskInfo>&) {
            NSUtil::dismissLoadinIndicator();
            // Copied before the swap below, because observers get the former category beside a
            // record that already reads "4". A task of category "1" is announced with "1" as its
            // old category.
            const std::string oldCategory = task->category;
            // Swapped in rather than assigned from the literal (gcc 12 warns falsely there).
            std::string archived(kArchivedCategory);
            // Changes the shared task object, and only once the server has accepted; after a
            // refusal the category stays as it was.
            task->category.swap(archived);
            foundation::Dictionary info;
            info.set(taskntf::kOldCategoryKey, foundation::Value(oldCategory));
            info.set(taskntf::kRecordKey, foundation::Value(task));
            foundation::NotificationCenter::defaultCenter().post(
                taskntf::kArchiveTask, foundation::Value(), info);
        },
        [weak](const JTError&) {
            if (auto s = weak.lock())
                Alert::showPopInfoWithTimeout(s->view(), kRequestFailedText);
            NSUtil::dismissLoadinIndicator();
        });
}
