// The rows of the person pages: a number-or-mail row with a title, a read-only field and call
// and SMS controls (PXContactPhoneMessageCell), a label row with a right-aligned value
// (PXContactDetailDepartmentCell) and a value row with "电话" and "短信" buttons
// (PXContactDetailPhoneCell). The rows hold no data; their owners fill them and take the taps.
// Main thread only.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

#include <functional>
#include <memory>
#include <string>

class PXContactPhoneMessageCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PXContactPhoneMessageCellID";

    explicit PXContactPhoneMessageCell(std::string reuseIdentifier = kReuseIdentifier);
    [[nodiscard]] std::string className() const override { return "PXContactPhoneMessageCell"; }

    [[nodiscard]] ui::Label& contentLabel() { return *contentLabel_; }
    [[nodiscard]] ui::TextField& contentDetailTextField() { return *field_; }
    [[nodiscard]] ui::Button& callBtn() { return *callBtn_; }
    [[nodiscard]] ui::Button& messageBtn() { return *messageBtn_; }
    // Shows or hides a control with its icon.
    void setCallShown(bool shown);
    void setMessageShown(bool shown);
    [[nodiscard]] bool isCallShown() const { return !callBtn_->isHidden(); }
    [[nodiscard]] bool isMessageShown() const { return !messageBtn_->isHidden(); }
    // Each runs with the field's text at the moment of the tap.
    std::function<void(const std::string&)> onCall;
    std::function<void(const std::string&)> onMessage;

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::TextField> field_;
    std::shared_ptr<ui::Button> callBtn_, messageBtn_;
    std::shared_ptr<ui::ImageView> callImageView_, messageImageView_;
    std::shared_ptr<ui::View> bottomLine_;
};

class PXContactDetailDepartmentCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PXContactDetailDepartmentCellID";

    explicit PXContactDetailDepartmentCell(std::string reuseIdentifier = kReuseIdentifier);
    [[nodiscard]] std::string className() const override { return "PXContactDetailDepartmentCell"; }
    [[nodiscard]] ui::Label& contentLabel() { return *contentLabel_; }
    [[nodiscard]] ui::Label& contentDetailLabel() { return *contentDetailLabel_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> contentLabel_, contentDetailLabel_;
    std::shared_ptr<ui::View> bottomLine_;
};

class PXContactDetailPhoneCell : public ui::TableViewCell {
public:
    explicit PXContactDetailPhoneCell(std::string reuseIdentifier = "PXContactDetailPhoneCell");
    [[nodiscard]] std::string className() const override { return "PXContactDetailPhoneCell"; }
    [[nodiscard]] ui::Label& contentLabel() { return *contentLabel_; }
    [[nodiscard]] ui::Label& contentTypeLabel() { return *contentTypeLabel_; }
    [[nodiscard]] ui::Button& leftBtn() { return *leftBtn_; }
    [[nodiscard]] ui::Button& rightBtn() { return *rightBtn_; }
    // Each runs with the value label's text at the moment of the tap.
    std::function<void(const std::string&)> onPhone;
    std::function<void(const std::string&)> onMessage;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> contentLabel_, contentTypeLabel_;
    std::shared_ptr<ui::Button> leftBtn_, rightBtn_;
};
