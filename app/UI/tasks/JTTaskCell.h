// One row of the task list: a rounded white card with the creator's avatar, the task's name,
// its latest entries one per line, and a bottom strip with the entry count and the star.
// Main thread only. The cell never changes its own star: it asks its delegate, and the list
// redraws the row.
#pragma once

#include "platform/ui/TableViewCell.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTAvatarImageView;
class JTContacter;
class JTTaskCell;
class JTTaskStatusInfo;
namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class JTTaskCellDelegate {
public:
    virtual ~JTTaskCellDelegate() = default;
    // The star button was tapped: `mark` is the wanted state (the opposite of the shown one).
    virtual void taskCell(
        JTTaskCell& cell, bool willChangeMarkStatus, const std::string& withTaskID)
        = 0;
};

class JTTaskCell : public ui::TableViewCell {
public:
    using Statuses = std::vector<std::shared_ptr<JTTaskStatusInfo>>;

    static constexpr const char* kReuseIdentifier = "JTTaskCellIdentity";

    // The row height in whole points for a task of `name` and `topMessages` (every entry counts,
    // shown or not) in a table `cellWidth` wide.
    [[nodiscard]] static double heightWithTaskName(
        const std::string& name, const Statuses& topMessages, long cellWidth);
    // The same in two steps, so that lists can measure names off the main thread and keep them:
    // the name's measured height in a cell `cellWidth` wide (any thread), and the row height for
    // a name of that height.
    [[nodiscard]] static double nameHeight(const std::string& name, long cellWidth);
    [[nodiscard]] static double heightWithNameHeight(
        double nameHeight, const Statuses& topMessages);
    // The width the name is measured in: the cell's less 100.
    [[nodiscard]] static double widht4TextWithCellWidth(double cellWidth);

    [[nodiscard]] static std::shared_ptr<JTTaskCell> create(
        const std::string& reuseIdentifier = kReuseIdentifier);
    explicit JTTaskCell(const std::string& reuseIdentifier);
    [[nodiscard]] std::string className() const override { return "JTTaskCell"; }

    void setDelegate(std::weak_ptr<JTTaskCellDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }

    void setTaskID(const std::string& taskID) { taskID_ = taskID; }
    void setTaskName(const std::string& taskName);
    // Each line names its entry's author by `authorName` (creator id to name); without one, by
    // a contacts store read per line.
    void setTopMessages(const Statuses& topMessages,
        const std::function<std::string(const std::string&)>& authorName = nullptr);
    // Looks the creator up in the contacts store only when the id changes.
    void setCreatorID(const std::string& creatorID);
    // The creator's record as the list read it (nullptr for nobody): no store read here.
    void setCreator(const std::string& creatorID, std::shared_ptr<JTContacter> contacter);
    void setMsgNum(std::int64_t msgNum);
    void setIsStar(bool isStar);
    // An archived task's row has no star button.
    void setIsArchive(bool isArchive);

    [[nodiscard]] const std::string& taskID() const { return taskID_; }
    [[nodiscard]] const std::string& taskName() const { return taskName_; }
    [[nodiscard]] bool isStar() const { return isStar_; }
    [[nodiscard]] bool isArchive() const { return isArchive_; }

    // Views, for tests ----
    [[nodiscard]] const std::shared_ptr<ui::Label>& taskNameLabel() const { return taskNameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& msgNumLabel() const { return msgNumLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& starBtn() const { return starBtn_; }
    [[nodiscard]] const std::shared_ptr<JTAvatarImageView>& avatarIV() const { return avatarIV_; }
    // The shown entry lines' texts, top to bottom.
    [[nodiscard]] std::vector<std::string> statusLineTexts() const;
    // How many times the creator was looked up in the contacts store.
    [[nodiscard]] int contactLookups() const { return contactLookups_; }

    // Overrides of View:
    void layoutSubviews() override;

private:
    void initSubviews();
    void refreshViewWithTaskName();
    void refreshViewWithTopMessages(const std::function<std::string(const std::string&)>& name);
    void starPressed();
    [[nodiscard]] double statusTop() const;

    std::weak_ptr<JTTaskCellDelegate> delegate_;
    std::string taskID_;
    std::string taskName_;
    std::string creatorID_;
    Statuses topMessages_;
    std::int64_t msgNum_ = 0;
    bool isStar_ = false;
    bool isArchive_ = false;
    int contactLookups_ = 0;
    bool shownCreator_ = false;  // a creator was given since the cell was made

    std::shared_ptr<ui::View> mainView_;
    std::shared_ptr<JTAvatarImageView> avatarIV_;
    std::shared_ptr<ui::Label> taskNameLabel_;
    std::shared_ptr<ui::ImageView> msgIV_;
    std::shared_ptr<ui::Label> msgNumLabel_;
    std::shared_ptr<ui::Button> starBtn_;
    std::shared_ptr<ui::View> sepLine_;
    std::vector<std::shared_ptr<ui::View>> statusLines_;
};
