// One row of a task's discussion: the base row draws what every user entry shares (avatar,
// author, time, hairline, send state) and works as the factory of its kinds, which it looks up
// by their class names: JTStatusCell4SystemMessage, JTStatusCell4Text, JTStatusCell4Audio and
// JTStatusCell4Image. Heights come from the status alone, without making a row. Main thread
// only.
#pragma once

#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class CircularSpinnerView;
}

class JTAvatarImageView;
class JTTaskChatViewCell;
class JTTaskStatusInfo;

// The host of the rows; no row calls it yet.
class TaskChatCellDelegate {
public:
    virtual ~TaskChatCellDelegate() = default;
    virtual void taskCellDidPlay(JTTaskChatViewCell&) { }
};

class JTTaskChatViewCell : public ui::TableViewCell {
public:
    using StatusPtr = std::shared_ptr<JTTaskStatusInfo>;
    using Maker
        = std::function<std::shared_ptr<JTTaskChatViewCell>(ui::TableViewCellStyle, std::string)>;
    // One row kind as the factory knows it.
    struct Kind {
        Maker make;
        std::function<double(const StatusPtr&)> contentHeight;
        std::string reuseIdentifier;
    };

    static constexpr const char* kStopPlayNtf = "StopPlay4TaskCell";

    // The class name of the status's kind: "statusType" "1" first, then the content type;
    // empty for the base row (an unknown content type or no status).
    [[nodiscard]] static std::string kindNameWithStatus(const StatusPtr& status);
    // The kind registered under `name`; nullptr when there is none.
    [[nodiscard]] static const Kind* kindNamed(const std::string& name);
    // nullopt for the base row.
    [[nodiscard]] static std::optional<std::string> reuseIdentifierWithStatus(
        const StatusPtr& status);
    // The row's height in whole points: the kind's content height plus 10 for a system entry
    // and 50 for any other. The host adds 20 to the last row of a run of system entries.
    [[nodiscard]] static double contentHeightWithStatus(const StatusPtr& status);
    // A row of the status's kind (the base row when none matches), views made, status shown.
    [[nodiscard]] static std::shared_ptr<JTTaskChatViewCell> createWithStatus(
        const StatusPtr& status, ui::TableViewCellStyle style, std::string reuseIdentifier);
    // "HH:mm" for an entry of today, "yyyy年MM月dd日" for another day, "" without a time.
    [[nodiscard]] static std::string createTimeDescriptionWithTime(const std::string& millis);

    JTTaskChatViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);
    ~JTTaskChatViewCell() override;
    [[nodiscard]] std::string className() const override { return "JTTaskChatViewCell"; }

    // A different object is shown and refreshed; the same object again does nothing.
    void setStatus(const StatusPtr& status);
    [[nodiscard]] const StatusPtr& status() const { return status_; }
    void setDelegate(std::weak_ptr<TaskChatCellDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    // Shows the state the row's status has now (after a send changed it in place).
    void refreshSendState();
    // Fills the row again from its status (the same object, changed in place).
    void redisplay() { refreshView(); }

    // Views, for the host and tests ----
    [[nodiscard]] const std::shared_ptr<JTAvatarImageView>& avatarView() const
    {
        return avatarView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& createNameLB() const { return createNameLB_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& createTimeLB() const { return createTimeLB_; }
    // The send state of an entry sent from here: a small spinner while "1", a red mark once
    // "2"; both hidden otherwise.
    [[nodiscard]] const std::shared_ptr<ui::CircularSpinnerView>& sendingView() const
    {
        return sendingView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& failureMark() const { return failureMark_; }

    // Overrides of View:
    void layoutSubviews() override;

protected:
    // Makes the row's views once; a kind adds its own after calling this.
    virtual void initializeView();
    // Fills the views from the status.
    virtual void refreshView();
    [[nodiscard]] ui::View& content() { return contentView(); }

private:
    StatusPtr status_;
    std::weak_ptr<TaskChatCellDelegate> delegate_;
    std::shared_ptr<JTAvatarImageView> avatarView_;
    std::shared_ptr<ui::Label> createNameLB_;
    std::shared_ptr<ui::Label> createTimeLB_;
    std::shared_ptr<ui::View> sepLine_;
    std::shared_ptr<ui::CircularSpinnerView> sendingView_;
    std::shared_ptr<ui::Label> failureMark_;

    friend class JTStatusCell4SystemMessage;
};
