// One row of the notifications: who did what and when (avatar, name, organisation, time), the
// text of the comment, reply or like, and a grey band quoting the moment (its first picture
// and its author's name and text, two lines at most). The avatar and the name open the
// person's moments, links open in the browser; both go to the delegate (the screen), held
// weakly. The row is the fitted text's height + 140, the same sum rowHeight() gives the
// screen beforehand. Main thread only.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class InformationCellDelegate {
public:
    virtual ~InformationCellDelegate() = default;
    // The name label the cell greyed on a tap; the screen clears it once covered.
    virtual void recoveryInfomationUserInfoShow(const std::shared_ptr<ui::Label>& label) = 0;
    // The acting person's moments; `blogger` is never empty.
    virtual void informationCellOpenPerson(
        const std::string& blogger, const std::shared_ptr<EmployeeModel>& person)
        = 0;
    // An http(s) URL to open.
    virtual void informationCellOpenLink(const std::string& url) = 0;
};

class InformationCell : public ui::TableViewCell, public ui::EmoticonLabelDelegate {
public:
    static constexpr long kAvatarTag = 9999;
    static constexpr long kNameTag = 10000;
    static constexpr double kExtraHeight = 140;  // 62.5 + 12.5 + 52.5 + 12.5

    explicit InformationCell(const std::string& reuseIdentifier);
    [[nodiscard]] std::string className() const override { return "InformationCell"; }

    std::weak_ptr<InformationCellDelegate> delegate;

    // Fills the fields from `notify` and builds the views anew (null shows nothing). The
    // owner that measured the row passes the text's height (the row's height − 140), so the
    // text is not measured again while the list scrolls.
    void setView(const std::shared_ptr<notifyModel>& notify,
        std::optional<double> knownTextHeight = std::nullopt);
    // The row's height for `notify`: its text measured as the cell draws it, + 140.
    [[nodiscard]] static double rowHeight(const notifyModel& notify);
    // The avatar (sender tag 9999) or the name (10000) was tapped.
    void userDetail(long senderTag);

    // What setView took from the record ----
    std::shared_ptr<EmployeeModel> userInfo;
    std::string name, companyName, phoneNumber, headImageUrl;
    std::string blogger;  // empty when nobody could be found
    std::string time;
    std::string commentContent;
    bool hasImage = false;
    std::string dynamicImgUrl;
    std::string dynamicContent;

    // The views, for tests ----
    [[nodiscard]] const std::shared_ptr<ui::Button>& avatarButton() const { return avatar_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& nameButton() const { return nameButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& companyLabel() const { return company_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLabel() const { return time_; }
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& commentLabel() const
    {
        return comment_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& band() const { return band_; }
    // Null without a picture.
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& thumbnail() const { return thumbnail_; }
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& quoteLabel() const { return quote_; }

    // Overrides of EmoticonLabelDelegate:
    void emoticonLabelDidSelectLink(
        ui::EmoticonLabel& label, const std::string& link, ui::EmoticonLinkType type) override;

private:
    void setInfo(const notifyModel& notify);
    [[nodiscard]] std::shared_ptr<ui::EmoticonLabel> emoticonLabel(
        const ui::Rect& frame, double fontSize, const ui::Color& color, const std::string& text);

    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::Button> nameButton_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> company_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::EmoticonLabel> comment_;
    std::shared_ptr<ui::View> band_;
    std::shared_ptr<ui::ImageView> thumbnail_;
    std::shared_ptr<ui::EmoticonLabel> quote_;
    std::shared_ptr<ui::View> border_;
};
