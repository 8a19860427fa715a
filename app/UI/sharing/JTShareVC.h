// "好友分享" of the More page: the product's name over the app's QR picture and four channels
// (chat, moments, SMS, copy link) that pass on one fixed invitation naming the product site.
// Keeps no data and calls no server. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include <memory>
#include <vector>

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class JTShareVC : public RXBaseViewController {
public:
    enum Channel : long { WeChat = 0, Moments = 1, Sms = 2, CopyLink = 3 };

    JTShareVC() = default;
    [[nodiscard]] std::string className() const override { return "JTShareVC"; }

    // Runs the channel of `tag`; any other tag does nothing.
    void share(long tag);

    [[nodiscard]] std::shared_ptr<ui::ImageView> qrCodeImageView() const
    {
        return qrCodeImageView_;
    }
    [[nodiscard]] std::shared_ptr<ui::Label> shareLabel() const { return shareLabel_; }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& tileButtons() const
    {
        return buttons_;
    }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void initView();

    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> qrCodeImageView_;
    std::shared_ptr<ui::Label> shareLabel_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
};
