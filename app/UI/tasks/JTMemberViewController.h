// The member screen of a task: the people picker with the task's members ticked and locked.
// Confirming sends only the newly ticked ids as the task's member change; the task's creator
// (with at least one other person on the screen) also gets "移除成员", which opens the delete
// list. Every change the server accepts posts "com.task.memberDidChange" once, with the task
// record it answered, after the caller's success block. Main thread only.
#pragma once

#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/tasks/JTDeleteMemberViewController.h"

#include "platform/ui/Button.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTMemberViewController : public JTContactSelectorVC,
                               public DeleteMemberViewControllerDelegate {
public:
    static constexpr const char* kRequestFailedText = "请求失败";
    static constexpr const char* kTitle = "选择成员";

    // Each id looked up in the contacts store; ids it does not hold are left out.
    [[nodiscard]] static std::shared_ptr<JTMemberViewController> createWithSelectedArray(
        const std::vector<std::string>& selected, const std::vector<std::string>& disEnable,
        const std::vector<std::string>& essential, long selectedLimit, bool isShowGroup,
        CallBack callBack);
    [[nodiscard]] std::string className() const override { return "JTMemberViewController"; }

    // Set by the opener before the screen loads.
    std::string taskID;
    std::string creatorID;

    [[nodiscard]] const std::shared_ptr<ui::Button>& bottomBtn() const { return bottomBtn_; }

    // The task update with `list` as its member change. On success `success` runs, then the
    // notification; on failure "设置任务成员失败" is logged and `failed` runs. Both on main.
    void request4UpdateMembersWithModifiedList(const std::vector<std::string>& list,
        std::function<void()> success, std::function<void()> fialed);
    // "确定": sends the newly ticked people; pops on success, "请求失败" on failure.
    void confirmManageMember();
    // "移除成员": pushes the delete list.
    void bottomBtnDidTap();

    // Overrides of the picker and the delete list's delegate:
    void viewDidLoad() override;
    void rightBtnPressed() override { confirmManageMember(); }
    void deleteMemberViewController(JTDeleteMemberViewController& screen,
        const std::shared_ptr<JTContacter>& member, std::function<void()> success,
        std::function<void()> failed) override;

private:
    using JTContactSelectorVC::JTContactSelectorVC;

    std::shared_ptr<ui::Button> bottomBtn_;
};
