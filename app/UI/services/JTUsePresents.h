// "你用我就送": a static page announcing phone credit for downloading the app and logging in,
// with the download QR code. No state. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>

class JTUsePresents : public RXBaseViewController {
public:
    static constexpr const char* kTitle = "你用我就送";
    static constexpr const char* kDeadlineText = "活动截止时间:2017年12月31日";
    static constexpr const char* kOfferText
        = " 只要您成功下载并登录Orbalt即可获赠5元话费（Corvessa已赠费用户除外）！";
    static constexpr const char* kPage = "ravo_use";

    [[nodiscard]] std::string className() const override { return "JTUsePresents"; }

    [[nodiscard]] std::shared_ptr<ui::View> panel() const { return panel_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> codeView() const { return code_; }
    [[nodiscard]] std::shared_ptr<ui::Label> offerLabel() const { return offer_; }

    // Overrides of ViewControllerBase:
    void leftBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<ui::View> panel_;
    std::shared_ptr<ui::Label> offer_;
    std::shared_ptr<ui::ImageView> code_;
};
