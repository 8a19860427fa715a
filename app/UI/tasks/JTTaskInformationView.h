// The header of a task's discussion: a white card with the creator's avatar, who made the
// task and when, the name (edited in place), the description preview, the quoted mail or chat
// message, the deadline row and the members row, with an archived or overdue mark. It only
// shows and reports taps; the screen decides what an edit or a tap does. Main thread only.
#pragma once

#include "app/UI/tasks/JTMail2TaskSummaryView.h"

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class JTAvatarImageView;
class JTMessage2TaskSummaryView;
class JTTaskInfo;
class JTTaskInformationView;

// The screen. Every call optional, on main; it also answers the quoted mail's tap.
class TaskInformationViewDelegate : public Mail2TaskSummaryViewDelegate {
public:
    virtual void taskInforViewBeginChangeName(JTTaskInformationView&) { }
    virtual void taskInforViewWillShowDescription(JTTaskInformationView&) { }
    virtual void taskInforViewWillChangeDate(JTTaskInformationView&) { }
    virtual void taskInforViewWillChangeMembers(JTTaskInformationView&) { }
};

class JTTaskInformationView : public ui::View, public ui::TextViewDelegate {
public:
    static constexpr const char* kNoDeadlineText = "设定截止日期";
    static constexpr const char* kNoMembersText = "请选择成员";
    static constexpr const char* kNoDescriptionText = "添加描述";

    // Use create(): the buttons and the name field hold the header weakly.
    [[nodiscard]] static std::shared_ptr<JTTaskInformationView> create(
        double width, std::shared_ptr<JTTaskInfo> task);
    explicit JTTaskInformationView(double width);
    [[nodiscard]] std::string className() const override { return "JTTaskInformationView"; }

    // Shows the task (again): every field refilled, the header laid out.
    void setTask(std::shared_ptr<JTTaskInfo> task);
    [[nodiscard]] const std::shared_ptr<JTTaskInfo>& task() const { return task_; }
    void setDelegate(std::weak_ptr<TaskInformationViewDelegate> delegate);
    // The archived and overdue marks.
    void updateStatus();
    // Lays out everything from the name down and sets the header's height.
    void relayout4TaskNameArea();

    // Name editing ------------------------------------------------------------------------------
    // Ends editing; the field's text.
    [[nodiscard]] std::string finishEditName();
    // Ends editing and shows the stored name again.
    void resetName();
    [[nodiscard]] ui::Rect area4NameField() const;

    // "yyyy-MM-dd HH:mm", or "一天内（yyyy-MM-dd）" for a deadline today.
    [[nodiscard]] static std::string dateString4DeadlineInterval(std::int64_t millis);
    // Overdue: a deadline above 0 and before now (milliseconds).
    [[nodiscard]] static bool isOverdue(const JTTaskInfo& task, std::int64_t nowMillis);

    // Taps ----
    void tapDescription();
    void tapDate();
    void tapMembers();

    // Views, for the screen and tests ----
    [[nodiscard]] const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    [[nodiscard]] const std::shared_ptr<JTAvatarImageView>& avatarIV() const { return avatarIV_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& createInfoLB() const { return createInfoLB_; }
    [[nodiscard]] const std::shared_ptr<ui::TextView>& taskNameField() const
    {
        return taskNameField_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& descriptionView() const
    {
        return descriptionView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& descripBtn() const { return descripBtn_; }
    [[nodiscard]] const std::shared_ptr<JTMail2TaskSummaryView>& summaryView4Mail() const
    {
        return summaryView4Mail_;
    }
    [[nodiscard]] const std::shared_ptr<JTMessage2TaskSummaryView>& summaryView4Message() const
    {
        return summaryView4Message_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& dateLB() const { return dateLB_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& dateBtn() const { return dateBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& membersLB() const { return membersLB_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& memberBtn() const { return memberBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& overdueIV() const { return overdueIV_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& overdueLb() const { return overdueLb_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& archivedIV() const { return archivedIV_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& archivedLb() const { return archivedLb_; }

    // Overrides of TextViewDelegate:
    void textViewDidBeginEditing(ui::TextView&) override;
    std::optional<bool> shouldChangeText(
        ui::TextView&, foundation::TextRange range, const std::string& replacement) override;

private:
    void build();
    void wire();
    void fillDescription();
    void fillQuote();
    [[nodiscard]] double measuredNameHeight(const std::string& text) const;
    void setNameHeight(double height);

    std::shared_ptr<JTTaskInfo> task_;
    double width_;
    std::weak_ptr<TaskInformationViewDelegate> delegate_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<JTAvatarImageView> avatarIV_;
    std::shared_ptr<ui::Label> createInfoLB_;
    std::shared_ptr<ui::TextView> taskNameField_;
    std::shared_ptr<ui::View> descriptionView_;
    std::shared_ptr<ui::Button> descripBtn_;
    std::shared_ptr<JTMail2TaskSummaryView> summaryView4Mail_;
    std::shared_ptr<JTMessage2TaskSummaryView> summaryView4Message_;
    std::shared_ptr<ui::ImageView> calendarIcon_;
    std::shared_ptr<ui::Label> dateLB_;
    std::shared_ptr<ui::Button> dateBtn_;
    std::shared_ptr<ui::ImageView> memberIcon_;
    std::shared_ptr<ui::Label> membersLB_;
    std::shared_ptr<ui::Button> memberBtn_;
    std::shared_ptr<ui::View> sepLine1_;
    std::shared_ptr<ui::View> sepLine2_;
    std::shared_ptr<ui::ImageView> overdueIV_;
    std::shared_ptr<ui::Label> overdueLb_;
    std::shared_ptr<ui::ImageView> archivedIV_;
    std::shared_ptr<ui::Label> archivedLb_;
};
