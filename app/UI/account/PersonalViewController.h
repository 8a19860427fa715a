// The personal profile page: avatar, signature, name, company, short number, mobile, e-mail
// and the user's own work circle, in three groups. The avatar changes through the shared
// avatar change (a 160-point JPEG uploaded from this page only); the signature on the
// signature screen. The More page pushes it and is told the new avatar. Main thread only.
#pragma once

#include "app/UI/account/signViewController.h"

#include "app/api/models/JTModels.h"

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AvatarChange;
class JTAvatarImageView;
class JTImageCropperVC;

// Told the new avatar after a successful upload.
class updateAvartarDelegate {
public:
    virtual ~updateAvartarDelegate() = default;
    virtual void updateAvartar(std::shared_ptr<ui::Image> avatar) = 0;
};

class PersonalViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public signatureChangedDelegate {
public:
    // The avatar sent to the server is this wide, at scale 1.
    static constexpr double kAvatarWidth = 160;
    // The screen of the user's own work circle; installed by the work circle at start-up.
    // Without one the row does nothing even with the flag set.
    using WorkCircleScreenFactory = std::function<std::shared_ptr<ui::ViewController>(
        const JTUserInfo& user, const std::string& avatarUrl)>;
    static void setWorkCircleScreenFactory(WorkCircleScreenFactory factory);

    PersonalViewController();
    ~PersonalViewController() override;
    [[nodiscard]] std::string className() const override { return "PersonalViewController"; }

    std::weak_ptr<updateAvartarDelegate> avartarDelegate;

    [[nodiscard]] std::shared_ptr<ui::TableView> infoTable() const { return infoTable_; }
    [[nodiscard]] std::shared_ptr<JTAvatarImageView> avatarView() const { return avatar_; }
    [[nodiscard]] const std::vector<std::string>& itemsArray() const { return itemsArray_; }

    void headerpress();
    // Uploads a picture cropped on this page: 160 points wide, JPEG at quality 1.
    void uploadAvatar(JTImageCropperVC& cropper, const std::shared_ptr<ui::Image>& picture);

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Overrides of TableViewDataSource:
    long numberOfSections(ui::TableView&) override { return 3; }
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long section) override;
    std::optional<double> heightForFooterInSection(ui::TableView&, long) override;
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;
    // Overrides of signatureChangedDelegate:
    void signatureChangedCallback(const std::string&) override { }

private:
    void fillSignature(const std::shared_ptr<ui::TableViewCell>& cell);

    std::vector<std::string> itemsArray_;
    std::shared_ptr<JTAvatarImageView> avatar_;
    std::shared_ptr<JTContacter> contacter_;
    std::shared_ptr<const JTUserInfo> userInfo_;
    bool isEmailNil_ = false;
    std::shared_ptr<AvatarChange> avatarChange_;
    std::shared_ptr<ui::TableView> infoTable_;
};
