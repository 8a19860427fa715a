// The own account page: the signed-in user's avatar and name, and rows to change the phone
// number and the password, and to log out. The name is changed through the one-field edit page;
// the avatar through the shared avatar change, and only a picture cropped from this page is
// uploaded from here. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

class AvatarChange;
class JTAvatarImageView;
class JTImageCropperVC;

class JTUserCenterVC : public RXBaseViewController {
public:
    static constexpr long kPhoneRowTag = 1000;
    static constexpr long kPasswordRowTag = 1001;

    JTUserCenterVC();
    ~JTUserCenterVC() override;
    [[nodiscard]] std::string className() const override { return "JTUserCenterVC"; }

    [[nodiscard]] std::shared_ptr<JTAvatarImageView> avatarView() const { return avatar_; }
    [[nodiscard]] std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> nameEditIcon() const { return nameEditIcon_; }
    [[nodiscard]] std::shared_ptr<ui::View> logoutView() const { return logoutView_; }

    void refreshName(const std::string& name);
    void refreshPhone(const std::string& phone);
    // Tap actions.
    void headerpress();
    void namepress();
    void phonepress();
    void passwordpress();
    void logoutpress();
    // Uploads a picture cropped on this page (PNG).
    void uploadAvatar(const std::shared_ptr<ui::Image>& picture);

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::shared_ptr<ui::View> createItemView(const ui::Rect& frame, long tag,
        const std::string& title, const std::string& rightText, void (JTUserCenterVC::*action)(),
        bool isNeedDivLine);
    void addTap(ui::View& view, void (JTUserCenterVC::*action)());
    void placeName(const std::string& name);

    std::shared_ptr<AvatarChange> avatarChange_;
    std::shared_ptr<JTAvatarImageView> avatar_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> nameEditIcon_;
    std::shared_ptr<ui::View> phoneRow_;
    std::shared_ptr<ui::View> passwordRow_;
    std::shared_ptr<ui::View> logoutView_;
};
