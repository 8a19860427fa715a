// One row of the moment detail's comments: the commenter's avatar, name, department and time
// above the text (a reply reads "回复", the name, " : " and the text). A long press offers
// "复制" and, on the user's own comment only (by user id), "删除"; the cell is the menu's first
// responder and allows exactly those two. It sends no request. Main thread only.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class Label;
class LongPressGestureRecognizer;
}  // namespace ui

class deleteTableViewCellDelegate {
public:
    virtual ~deleteTableViewCellDelegate() = default;
    // The user chose "删除" on his own comment.
    virtual void deleteTableViewCell(const std::string& commentId) = 0;
    // The name was tapped and greyed; the owner clears it once its screen is covered.
    virtual void recoveryCommentUserInfoShow(const std::shared_ptr<ui::Label>& label) = 0;
    // The commenter to open (`blogger` never empty).
    virtual void commentCellOpenPerson(
        const std::string& blogger, const std::shared_ptr<EmployeeModel>& person)
        = 0;
    // An http(s) address in the text was tapped.
    virtual void commentCellOpenLink(const std::string& url) = 0;
};

class CommentCell : public ui::TableViewCell,
                    public ui::EmoticonLabelDelegate,
                    public ui::MenuActionTarget {
public:
    static constexpr const char* kReuseIdentifier = "commentViewCell";
    static constexpr const char* kCopyAction = "myCopy:";
    static constexpr const char* kDeleteAction = "myDel:";
    static constexpr double kTextWidth = 242.5;

    [[nodiscard]] static std::shared_ptr<CommentCell> create();
    CommentCell();
    [[nodiscard]] std::string className() const override { return "CommentCell"; }

    // Shows `comment`, replacing what was shown.
    void setView(const std::shared_ptr<EcircleMomentDelivery>& comment);
    // The row height `comment` needs: one line of its name, the text 242.5 wide and margins.
    [[nodiscard]] static double heightFor(const EcircleMomentDelivery& comment);
    std::weak_ptr<deleteTableViewCellDelegate> delegate;

    [[nodiscard]] double cellHeight() const { return cellHeight_; }
    [[nodiscard]] bool isMyComment() const { return isMine_; }
    [[nodiscard]] const std::shared_ptr<EcircleMomentDelivery>& comment() const { return comment_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& avatarButton() const { return avatar_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& nameButton() const { return nameButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& userName() const { return name_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& userCompanyName() const { return company_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& userMsgTime() const { return time_; }
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& textLabel() const { return text_; }

    // The long press as it begins: becomes first responder and shows the menu.
    void showMenu();

    // Overrides of Responder:
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    // Overrides of MenuActionTarget:
    [[nodiscard]] bool canPerformMenuAction(const std::string& action) const override;
    void performMenuAction(const std::string& action) override;
    // Overrides of EmoticonLabelDelegate:
    void emoticonLabelDidSelectLink(
        ui::EmoticonLabel& label, const std::string& link, ui::EmoticonLinkType type) override;

private:
    void personTapped(bool name);
    [[nodiscard]] std::weak_ptr<CommentCell> weakSelf();

    std::shared_ptr<EcircleMomentDelivery> comment_;
    std::shared_ptr<ui::LongPressGestureRecognizer> press_;
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::Button> nameButton_;
    std::shared_ptr<ui::Label> name_;
    std::shared_ptr<ui::Label> company_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::EmoticonLabel> text_;
    double cellHeight_ = 100;
    bool isMine_ = false;
};
