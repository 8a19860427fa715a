// "二维码名片" of the older contact details page: a fixed QR picture of the download address,
// a caption asking to scan it and three channel tiles that only show the channels. Static: no
// actions, no data, no server. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class PXShareVC : public RXBaseViewController {
public:
    PXShareVC() = default;
    [[nodiscard]] std::string className() const override { return "PXShareVC"; }

    [[nodiscard]] std::shared_ptr<ui::ImageView> qrCodeImageView() const
    {
        return qrCodeImageView_;
    }
    [[nodiscard]] std::shared_ptr<ui::Label> qrCodeLabel() const { return qrCodeLabel_; }
    [[nodiscard]] std::shared_ptr<ui::Label> shareLabel() const { return shareLabel_; }

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    void initView();

    std::shared_ptr<ui::ImageView> qrCodeImageView_;
    std::shared_ptr<ui::Label> qrCodeLabel_;
    std::shared_ptr<ui::Label> shareLabel_;
};
