// One comment line under a moment of the feed: the commenter's name, for an answer "回复" and
// the answered person's name, then " : " and the text, on one wrapping label; each name is a
// tap target coloured in the skin's accent. The cell measures nothing for its owner (the
// moment's layout holds its height). Main thread only.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
}

// What a tapped name asks of the owner.
class mainCommentCellDelegate {
public:
    virtual ~mainCommentCellDelegate() = default;
    // `blogger` is the person's user id (never empty); `nameButton` was just greyed, and the
    // owner clears it once the person's screen covers it.
    virtual void commentCellOpenPerson(const std::string& blogger,
        const std::shared_ptr<EmployeeModel>& person, const std::shared_ptr<ui::Button>& nameButton)
        = 0;
    virtual void commentCellOpenLink(const std::string& url) = 0;
};

class mainCommentCell : public ui::TableViewCell, public ui::EmoticonLabelDelegate {
public:
    static constexpr const char* kReuseIdentifier = "mainCommentCell";
    [[nodiscard]] static std::shared_ptr<mainCommentCell> create(double width);
    explicit mainCommentCell(double width);
    [[nodiscard]] std::string className() const override { return "mainCommentCell"; }

    // Shows `comment`, replacing what was shown.
    void setView(const std::shared_ptr<EcircleMomentDelivery>& comment);
    // The same with the line's text height already measured (a feed row's layout holds it),
    // which spares measuring the line again when its row comes into view.
    void setView(const std::shared_ptr<EcircleMomentDelivery>& comment, double textHeight);
    std::weak_ptr<mainCommentCellDelegate> delegate;

    // The views, for tests ----
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& label() const { return label_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& commenterButton() const { return commenter_; }
    // Null when the line answers nobody (or somebody without a name).
    [[nodiscard]] const std::shared_ptr<ui::Button>& answeredButton() const { return answered_; }
    [[nodiscard]] const std::shared_ptr<EcircleMomentDelivery>& comment() const { return comment_; }

    // Overrides of EmoticonLabelDelegate:
    void emoticonLabelDidSelectLink(
        ui::EmoticonLabel& label, const std::string& link, ui::EmoticonLinkType type) override;

private:
    void setLine(
        const std::shared_ptr<EcircleMomentDelivery>& comment, std::optional<double> textHeight);
    void nameTapped(bool answered);

    double width_;
    std::shared_ptr<EcircleMomentDelivery> comment_;
    std::shared_ptr<ui::EmoticonLabel> label_;
    std::shared_ptr<ui::Button> commenter_;
    std::shared_ptr<ui::Button> answered_;
};
