// The second QR page, reached only through `orbalt --open`: in my-QR mode the signed-in user's
// card (avatar, name, phone) and a QR code of his card-page address; in friend mode the app's
// download QR picture and the download page of the signed-in user. A band of three channels
// (chat, moments, SMS) passes on a fixed invitation with the page's address, which the short
// link replaces once it comes. A missing avatar (404) is drawn and uploaded; any other failure
// only shows the drawn one. Main thread only.
#pragma once

#include "app/UI/sharing/CardAddress.h"
#include "app/api/models/JTModels.h"

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class ImageView;
class Label;
class ScrollView;
class View;
}  // namespace ui

struct AvatarProbeResult;

class QR_CodeViewController : public ui::ViewController {
public:
    static constexpr long kFirstTag = 200;  // 200 chat, 201 moments, 202 SMS

    QR_CodeViewController() = default;
    [[nodiscard]] std::string className() const override { return "QR_CodeViewController"; }

    // Set before the view loads.
    std::shared_ptr<const JTUserInfo> userInfo;
    bool personOrNot = true;

    void sharQRCode(long tag);

    // State, for tests ----
    [[nodiscard]] const std::string& shareUrl() const { return shareUrl_; }
    [[nodiscard]] const std::string& longUrl() const { return longUrl_; }
    // Whether the avatar answer has come and what was done with it.
    [[nodiscard]] bool avatarSettled() const { return avatarSettled_; }
    [[nodiscard]] bool uploadedDrawnAvatar() const { return uploaded_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> qrImageView() const { return qrImageView_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> avatarView() const { return touxiang_; }
    [[nodiscard]] std::shared_ptr<ui::View> infoBackView() const { return infoBackView_; }
    [[nodiscard]] std::shared_ptr<ui::Label> shareHintLabel() const { return fenXiangLabel_; }
    [[nodiscard]] std::shared_ptr<ui::ScrollView> buttonScrollView() const
    {
        return buttonScrollView_;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& shareButtons() const
    {
        return buttons_;
    }
    [[nodiscard]] std::shared_ptr<ui::Button> qrButton() const { return qrButton_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void buildCard();
    void addSharButton();
    void addSegmentationLine();
    void avatarAnswered(const AvatarProbeResult& result);
    void getShortUrlWithLongUrl(const std::string& longUrl);

    std::string shareUrl_;
    std::string longUrl_;
    bool avatarSettled_ = false;
    bool uploaded_ = false;

    std::shared_ptr<ui::View> infoBackView_;
    std::shared_ptr<ui::Label> personName_;
    std::shared_ptr<ui::Label> personTel_;
    std::shared_ptr<ui::ImageView> touxiang_;
    std::shared_ptr<ui::Label> fenXiangLabel_;
    std::shared_ptr<ui::ImageView> qrImageView_;
    std::shared_ptr<ui::Button> qrButton_;
    std::shared_ptr<ui::ScrollView> buttonScrollView_;
    std::shared_ptr<ui::Label> sharLabel_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
};
