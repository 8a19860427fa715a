// "我的二维码": one person's card (the signed-in user's own, or a colleague's from the contact
// page) as a card-page address with the details in its query, shown as a QR code and passed on
// through chat, moments, SMS or the copied link. The avatar is probed first (5 s at most): the
// address, the QR code and the enabled tiles follow its end. The short link, when it comes,
// replaces the shared address but never the QR code. Main thread only.
#pragma once

#include "app/UI/sharing/CardAddress.h"
#include "app/api/models/JTModels.h"
#include "app/common/RXBaseViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class ImageView;
class Label;
class View;
}  // namespace ui

struct AvatarProbeResult;

class PersonShareVC : public RXBaseViewController {
public:
    enum Channel : long { WeChat = 0, Moments = 1, Sms = 2, CopyLink = 3 };

    // `isFromContacts` false: the signed-in user's own card (company from the profile,
    // department from the contacts store); true: a colleague's (company and department as given).
    PersonShareVC(std::shared_ptr<const JTUserInfo> userInfo, bool isFromContacts);
    [[nodiscard]] std::string className() const override { return "PersonShareVC"; }

    void share(long tag);

    // State, for tests ----
    // Whether the avatar probe has ended and the address is built.
    [[nodiscard]] bool isReady() const { return ready_; }
    [[nodiscard]] const std::string& shareUrl() const { return shareUrl_; }
    [[nodiscard]] const std::string& longUrl() const { return longUrl_; }
    [[nodiscard]] const sharing::CardFields& card() const { return card_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> qrCodeImageView() const
    {
        return qrCodeImageView_;
    }
    [[nodiscard]] std::shared_ptr<ui::ImageView> avatarView() const { return avatarView_; }
    [[nodiscard]] std::shared_ptr<ui::View> cardView() const { return backViewForPerson_; }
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
    void avatarProbed(const AvatarProbeResult& result);
    [[nodiscard]] std::string cardText() const;

    std::shared_ptr<const JTUserInfo> userInfo_;
    bool isFromContacts_;
    bool ready_ = false;
    std::string avatarUrl_;
    sharing::CardFields card_;
    std::string longUrl_;
    std::string shareUrl_;

    std::shared_ptr<ui::View> backViewForPerson_;
    std::shared_ptr<ui::ImageView> avatarView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> phoneLabel_;
    std::shared_ptr<ui::ImageView> qrCodeImageView_;
    std::shared_ptr<ui::Label> shareLabel_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
};
