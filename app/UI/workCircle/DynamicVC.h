// The head of the moment detail: the author's avatar, name and department, the text with
// emoticons and links, the picture grid, the time, the comment icon, and the two tabs "评论"
// and "赞" with their counts. Built once from one moment; it measures its own height
// (viewHeight). The owner gives the tabs and the comment icon their actions and sets the
// counts. A long press on the text offers "复制". Main thread only.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class Image;
class Label;
}  // namespace ui

class imageButtonClickDelegate {
public:
    virtual ~imageButtonClickDelegate() = default;
    // A picture was tapped, before the browser opens.
    virtual void hiddenKeyBoard() = 0;
    virtual void removeCommentEnter() = 0;
    // The name was tapped and greyed; the owner clears it once its screen is covered.
    virtual void recoveryHeaderUserInfoShow(const std::shared_ptr<ui::Label>& label) = 0;
    // The author to open (`blogger` never empty).
    virtual void headerOpenPerson(
        const std::string& blogger, const std::shared_ptr<EmployeeModel>& person)
        = 0;
    // Picture `index` was tapped: the pictures' frames in window coordinates and what shows.
    virtual void headerShowPictures(std::size_t index, const std::vector<ui::Rect>& rects,
        const std::shared_ptr<ui::Image>& shown)
        = 0;
    // An http(s) address in the text was tapped.
    virtual void headerOpenLink(const std::string& url) = 0;
};

// The moment's text: it takes the copy command of the edit menu, which copies the text as
// written (emoticon codes as typed).
class DynamicTextLabel : public ui::EmoticonLabel, public ui::MenuActionTarget {
public:
    static constexpr const char* kCopyAction = "copy:";
    using ui::EmoticonLabel::EmoticonLabel;
    [[nodiscard]] std::string className() const override { return "DynamicTextLabel"; }
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    [[nodiscard]] bool canPerformMenuAction(const std::string& action) const override
    {
        return action == kCopyAction;
    }
    void performMenuAction(const std::string& action) override;
};

class DynamicVC : public ui::View, public ui::EmoticonLabelDelegate {
public:
    static constexpr long kFirstPictureTag = 20000;

    [[nodiscard]] static std::shared_ptr<DynamicVC> create(
        const std::shared_ptr<EcircleMoment>& moment);
    explicit DynamicVC(std::shared_ptr<EcircleMoment> moment);
    [[nodiscard]] std::string className() const override { return "DynamicVC"; }

    std::weak_ptr<imageButtonClickDelegate> delegte;

    // The height the head needs: t + 156.5 without pictures, t + g + 154 with them.
    [[nodiscard]] double viewHeight() const { return viewHeight_; }
    [[nodiscard]] const std::string& blogger() const { return blogger_; }
    // Shows the comments tab, or the likers tab, as the selected one.
    void setCommentListClickStyle();
    void setPreferListClickStyle();
    void removeCommentEnter();
    // The copy menu over the text (the long press as it begins).
    void showCopyMenu();

    // The views the owner reaches ----
    [[nodiscard]] const std::shared_ptr<ui::Button>& imageButton() const { return avatar_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& nameButton() const { return nameButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& companyLabel() const { return company_; }
    [[nodiscard]] const std::shared_ptr<DynamicTextLabel>& dynamicMyMLEmoji() const
    {
        return text_;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& photoImgViewArray() const
    {
        return pictures_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLabel() const { return time_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& commentBtn() const { return commentBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& commentListBtn() const { return commentTab_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& preferListBtn() const { return preferTab_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& commentLabel() const { return commentLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& commentCntLbl() const { return commentCount_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& preferLabel() const { return preferLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& preferCntLbl() const { return preferCount_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& commentBorder() const { return commentBorder_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& preferBorder() const { return preferBorder_; }

    // Overrides of EmoticonLabelDelegate:
    void emoticonLabelDidSelectLink(
        ui::EmoticonLabel& label, const std::string& link, ui::EmoticonLinkType type) override;

private:
    void build();
    [[nodiscard]] double buildPictures(double top);
    void buildTabs(double top);
    void personTapped(bool name);
    void pictureTapped(std::size_t index);
    [[nodiscard]] std::weak_ptr<DynamicVC> weakSelf();

    std::shared_ptr<EcircleMoment> moment_;
    std::string blogger_;
    double viewHeight_ = 0;
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::Button> nameButton_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> company_;
    std::shared_ptr<DynamicTextLabel> text_;
    std::vector<std::shared_ptr<ui::Button>> pictures_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::Button> commentBtn_;
    std::shared_ptr<ui::Button> commentTab_;
    std::shared_ptr<ui::Button> preferTab_;
    std::shared_ptr<ui::Label> commentLabel_;
    std::shared_ptr<ui::Label> commentCount_;
    std::shared_ptr<ui::Label> preferLabel_;
    std::shared_ptr<ui::Label> preferCount_;
    std::shared_ptr<ui::View> commentBorder_;
    std::shared_ptr<ui::View> preferBorder_;
};
