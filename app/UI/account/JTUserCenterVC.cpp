// The own account page. Sizes are points of the 375-point design scaled by the 667-point rule.
// Server completions hold the page weakly; the avatar change holds it weakly too.
#include "app/UI/account/JTUserCenterVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/JTChangePhoneVC.h"
#include "app/UI/account/internal/AvatarChange.h"
#include "app/UI/account/internal/PasswordChange.h"
#include "app/UI/account/internal/ProfileForms.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/Alert.h"
#include "app/common/JTAvatarImageView.h"
#include "app/common/JTTextFiledVC.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Text.h"

#include <algorithm>

using layout::scaled;

namespace {

// Builds the signed-in user's page once when its view loads; the phone number is read again at
// every appearance. Taps pass through addTap, which reaches the page weakly, so no view keeps its
// own page alive. Changes of name and avatar go out through JTPlatformManager, and their answers
// hop to the main queue before a view is touched. The user's data come from JTUserInfoManager, and
// the contact row is looked up afresh by ownRow whenever it is needed.
const ui::Color kTitleGrey = ui::Color::rgb(51, 51, 51);

// Gives null when no uid is set or the store cannot be created, so callers check the result and
// fall back to the plain name or stop.
std::shared_ptr<JTContacter> ownRow()
{
    std::string uid = JTUserInfoManager::shareInstance()->getUID();
    auto store = JTContactsDatabase::create();
    if (uid.empty() || !store)
        return nullptr;
    return store->getLocalContacterWithContactID(uid);
}

// The name's width in the system font 18 (not scaled), one line of the scaled height.
double nameWidth(const std::string& name)
{
    ui::TextLayoutOptions options;
    options.maxSize.height = scaled(18);
    return ui::TextMeasurer::shared().measure(name, ui::Font::system(18), options).width;
}

}  // namespace

JTUserCenterVC::JTUserCenterVC() = default;
JTUserCenterVC::~JTUserCenterVC() = default;

void JTUserCenterVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    initNavigationBar("个人账户", std::nullopt, std::nullopt, std::nullopt, std::nullopt);

    // The page owns avatarChange_, so a strong pointer in its callback would form a cycle.
    // shared_from_this needs a page already held by a shared_ptr, which is why this is done here
    // and not in the constructor.
    std::weak_ptr<JTUserCenterVC> weak
        = std::static_pointer_cast<JTUserCenterVC>(shared_from_this());
    avatarChange_ = std::make_shared<AvatarChange>(weak,
        AvatarChange::Options { 640.0 * layout::layoutScaleFactor(), false },
        [weak](JTImageCropperVC& cropper, std::shared_ptr<ui::Image> picture) {
            // The cropper is popped even if the page is gone; the upload needs the page.
            if (auto nav = cropper.navigationController())
                nav->popViewController(true);
            if (auto self = weak.lock())
                self->uploadAvatar(picture);
        });

    auto info = JTUserInfoManager::shareInstance();
    // 137 + 100 / 2 = 187, so the avatar sits within half a design point of the middle of 375.
    ui::Rect avatarFrame { scaled(137), scaled(30), scaled(100), scaled(100) };
    if (auto row = ownRow())
        avatar_ = JTAvatarImageView::createWithContacter(avatarFrame, row);
    else
        avatar_ = JTAvatarImageView::createWithName(avatarFrame, info->getName());
    addTap(*avatar_, &JTUserCenterVC::headerpress);
    view()->addSubview(avatar_);

    nameLabel_ = std::make_shared<ui::Label>();
    nameLabel_->setFont(ui::Font::system(18));
    nameLabel_->setTextColor(kTitleGrey);
    view()->addSubview(nameLabel_);
    nameEditIcon_ = std::make_shared<ui::ImageView>(ui::Image::named("name_edit_btn"));
    addTap(*nameEditIcon_, &JTUserCenterVC::namepress);
    view()->addSubview(nameEditIcon_);
    // Must follow the creation of both views and the setting of the label's font: placeName reads
    // that font and places the icon beside the label.
    placeName(info->getName());

    // The rows stack by frame: the phone row ends at 193 + 55 = 248, the password row at 303, and
    // the logout row starts 65 lower, at 368 design points. Only the phone row has a line, as it
    // parts the two.
    phoneRow_ = createItemView({ 0, scaled(193), scaled(375), scaled(55) }, kPhoneRowTag,
        "更改手机号", info->getPhone(), &JTUserCenterVC::phonepress, true);
    passwordRow_ = createItemView({ 0, phoneRow_->frame().maxY(), scaled(375), scaled(55) },
        kPasswordRowTag, "更改密码", "", &JTUserCenterVC::passwordpress, false);

    logoutView_ = std::make_shared<ui::View>(
        ui::Rect { 0, passwordRow_->frame().maxY() + scaled(65), scaled(375), scaled(55) });
    logoutView_->setBackgroundColor(ui::Color::white());
    profileforms::addLabel(*logoutView_, logoutView_->bounds(), "退出登录", 16,
        ui::Color::rgb(255, 0, 0), ui::TextAlignment::Center);
    addTap(*logoutView_, &JTUserCenterVC::logoutpress);
    view()->addSubview(logoutView_);
}

void JTUserCenterVC::viewWillAppear(bool animated)
{
    // viewDidLoad does not run again when a pushed page is popped, so the number is taken from the
    // manager here.
    RXBaseViewController::viewWillAppear(animated);
    refreshPhone(JTUserInfoManager::shareInstance()->getPhone());
}

// Ties a tap on the view to a member function. The recognizer belongs to a view the page owns, so
// it captures the page weakly; a tap after the page is gone does nothing.
void JTUserCenterVC::addTap(ui::View& target, void (JTUserCenterVC::*action)())
{
    std::weak_ptr<JTUserCenterVC> weak
        = std::static_pointer_cast<JTUserCenterVC>(shared_from_this());
    target.setUserInteractionEnabled(true);
    target.addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak, action](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                ((*self).*action)();
        }));
}

// Builds a white row, adds it to the page and returns it, so the caller can stack the next one
// under its frame. The right label ends at 110 + 250 = 360, which leaves the same margin of 15 as
// the title has on the left.
std::shared_ptr<ui::View> JTUserCenterVC::createItemView(const ui::Rect& frame, long tag,
    const std::string& title, const std::string& rightText, void (JTUserCenterVC::*action)(),
    bool isNeedDivLine)
{
    auto row = std::make_shared<ui::View>(frame);
    row->setBackgroundColor(ui::Color::white());
    profileforms::addLabel(
        *row, { scaled(15), 0, scaled(200), frame.size.height }, title, 16, kTitleGrey);
    // The right label carries the row's tag: refreshPhone finds it there.
    auto right = profileforms::addLabel(*row, { scaled(110), 0, scaled(250), frame.size.height },
        rightText, 16, ui::Color::rgb(153, 153, 153), ui::TextAlignment::Right);
    right->setTag(tag);
    if (isNeedDivLine) {
        // The line lies inside the row's last half point, so a row that starts at maxY does not
        // cover it.
        auto line = std::make_shared<ui::View>(
            ui::Rect { 0, frame.size.height - 0.5, frame.size.width, 0.5 });
        line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
        row->addSubview(line);
    }
    addTap(*row, action);
    view()->addSubview(row);
    return row;
}

void JTUserCenterVC::placeName(const std::string& name)
{
    // nameWidth measures in system font 18, so the label must keep that font or the width no
    // longer fits. The 5 points are slack: at scale 1 a name measured as 55 gets a width of 60,
    // starts at 157.5, and the icon follows at 222.5.
    double width = nameWidth(name) + 5;
    // A whole line of the font, so the glyphs are not cut at the bottom.
    double height
        = std::max<double>(scaled(18), ui::TextMeasurer::shared().lineHeight(nameLabel_->font()));
    nameLabel_->setFrame({ (scaled(375) - width) / 2, scaled(140), width, height });
    nameLabel_->setText(name);
    nameEditIcon_->setFrame(
        { nameLabel_->frame().maxX() + scaled(5), scaled(140), scaled(19), scaled(18) });
}

void JTUserCenterVC::refreshName(const std::string& name)
{
    // The row just read may still carry the old name, so the new one is set on it before the
    // avatar is drawn from it.
    if (auto row = ownRow()) {
        row->name = name;
        avatar_->reusedWithContacter(row);
    } else {
        avatar_->reusedWithName(name);
    }
    placeName(name);
}

void JTUserCenterVC::refreshPhone(const std::string& phone)
{
    // The row does not exist until viewDidLoad has run.
    if (!phoneRow_)
        return;
    if (auto label = std::dynamic_pointer_cast<ui::Label>(phoneRow_->viewWithTag(kPhoneRowTag)))
        label->setText(phone);
}

void JTUserCenterVC::headerpress()
{
    avatarChange_->start();
}

void JTUserCenterVC::namepress()
{
    auto nav = navigationController();
    if (!nav)
        return;
    std::weak_ptr<JTUserCenterVC> weak
        = std::static_pointer_cast<JTUserCenterVC>(shared_from_this());
    // The callback runs with the text from the edit page. Loading view, request and refresh all
    // happen over this page, which is held weakly throughout.
    auto edit
        = std::make_shared<JTTextFiledVC>("更改名字", JTUserInfoManager::shareInstance()->getName(),
            1, 20, false, [weak](const std::string& text) {
                auto self = weak.lock();
                if (!self)
                    return;
                Alert::showLoadingView(self->view(), "正在修改");
                JTPlatformManager::modifyOnlineUserInfoWith(
                    JTUserInfoField::Name, text,
                    [weak, text] {
                        // Saved before the hop to the main queue and without asking for the page,
                        // so the new name is kept even if the page has closed.
                        JTUserInfoManager::shareInstance()->setName(text);
                        foundation::DispatchQueue::main()->async([weak, text] {
                            // Taken down before the page is checked, or it would stay up when the
                            // page is gone.
                            Alert::dismissLoadingView();
                            if (auto self = weak.lock())
                                self->refreshName(text);
                        });
                    },
                    [](const JTError& error) {
                        foundation::DispatchQueue::main()->async([error] {
                            Alert::dismissLoadingView();
                            profileforms::showErrorAlert(error);
                        });
                    });
            });
    nav->pushViewController(edit, true);
}

void JTUserCenterVC::phonepress()
{
    device::Analytics::shared()->event("Change_MyPhone");
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTChangePhoneVC>(), true);
}

void JTUserCenterVC::passwordpress()
{
    passwordchange::start(std::static_pointer_cast<RXBaseViewController>(shared_from_this()));
}

void JTUserCenterVC::logoutpress()
{
    device::Analytics::shared()->event("Login_Out");
    // Logging out goes the way of an expired token: the page clears nothing itself, it only posts
    // the notification, from the popup's callback.
    Alert::showPopInfoWithTimeout(view(), "正在退出",
        [] { foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification); });
}

void JTUserCenterVC::uploadAvatar(const std::shared_ptr<ui::Image>& picture)
{
    // A null picture or a failed encoding ends here, before any loading view is shown.
    auto png = picture ? picture->encodePNG() : std::nullopt;
    if (!png)
        return;
    Alert::showLoadingView(view(), "正在修改");
    std::weak_ptr<JTUserCenterVC> weak
        = std::static_pointer_cast<JTUserCenterVC>(shared_from_this());
    JTPlatformManager::uploadAvatarImage(
        *png,
        [weak] {
            foundation::logInfo("account", "头像上传成功");
            foundation::DispatchQueue::main()->async([weak] {
                Alert::dismissLoadingView();
                // Looked up at the time of the answer, not of the request; without a row there is
                // neither a cache key nor anything to draw.
                auto row = ownRow();
                if (!row)
                    return;
                // The cached picture is stale now; the next load asks the server.
                if (auto cache = JTUserInfoManager::shareInstance()->cache4You()) {
                    // The cache is keyed by the avatar's URL string. The entry goes before
                    // reusedWithContacter runs, so that the reload cannot pick up the old picture,
                    // and it goes even if the page has closed.
                    std::string key = JTPlatformAPI::getAvatarUrlStr(row->contacterID);
                    if (cache->containsKey(key))
                        cache->remove(key);
                }
                if (auto self = weak.lock())
                    self->avatar_->reusedWithContacter(row);
            });
        },
        [](const JTError& error) {
            foundation::logWarning("account", "头像上传失败: " + error.displayText());
            foundation::DispatchQueue::main()->async([] { Alert::dismissLoadingView(); });
        });
}
