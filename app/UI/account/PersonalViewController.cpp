// The personal profile page. The table is rebuilt on every appearance and the signature asked
// for again each time its row is made; a late answer finds its cell through a weak pointer.
#include "app/UI/account/PersonalViewController.h"

#include "app/Categories/ui/ImageEX.h"
#include "app/UI/account/internal/AvatarChange.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/Alert.h"
#include "app/common/JTAvatarImageView.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/NetworkState.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <utility>

namespace {

// Shows the signed-in user's details in a fixed table of three groups and starts changes of avatar
// and signature from it. viewDidLoad takes the user record and the local contact once, and the
// rows are then filled from these two, with the signature fetched separately. A tap on the avatar
// goes through the shared avatar change, which hands the cropped picture back to uploadAvatar.
// After a successful upload the delegate is told, the cached picture dropped and the cropper
// popped.
constexpr const char* kReuseID = "PERSONAL";

// The factory lives inside the function, so it is constructed on the first call, even if another
// file installs one during static initialisation. Until then it is empty, which didSelectRow tests
// before calling it.
PersonalViewController::WorkCircleScreenFactory& workCircleFactory()
{
    static PersonalViewController::WorkCircleScreenFactory factory;
    return factory;
}

bool isSection(ui::IndexPath p, long section, long row)
{
    return p.section == section && p.row == row;
}

// Gives null when the application has no key window.
std::shared_ptr<ui::View> keyWindowView()
{
    auto window = ui::Application::shared().keyWindow();
    return window ? std::static_pointer_cast<ui::View>(window) : nullptr;
}

}  // namespace

void PersonalViewController::setWorkCircleScreenFactory(WorkCircleScreenFactory factory)
{
    workCircleFactory() = std::move(factory);
}

PersonalViewController::PersonalViewController() = default;
PersonalViewController::~PersonalViewController() = default;

void PersonalViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // The list starts below the bar, as the system's grouped list would inset itself.
    edgesForExtendedLayout = ui::RectEdge::None;
    setTitle("个人信息");
    userInfo_ = JTUserInfoManager::shareInstance()->getUserInfo();
    // The rows dereference userInfo_ without a check, so a missing user is replaced by an empty
    // record here.
    if (!userInfo_)
        userInfo_ = std::make_shared<JTUserInfo>();
    isEmailNil_ = userInfo_->email.empty();
    // The order matters, as cellForRow finds titles by position: section 0 uses entries 0 and 1,
    // section 1 uses row + 2 and section 2 uses row + 4. The last row, section 2 row 3, thus takes
    // entry 7. Adding or moving a title means changing these offsets, the row counts and the paths
    // tested in didSelectRow.
    itemsArray_ = { "头像", "个性签名", "姓名", "公司", "短号", "手机", "邮箱", "我的工作圈" };

    ui::Size screen = ui::Screen::size();
    infoTable_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height }, ui::TableViewStyle::Grouped);
    infoTable_->scrollEnabled = false;
    auto self = std::static_pointer_cast<PersonalViewController>(shared_from_this());
    infoTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    infoTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    infoTable_->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    view()->setBackgroundColor(ui::Color::hex(0xDEDEDE));

    // The contact can stay null. The avatar is then made from the name, the fallback signature is
    // empty and the work circle gets an avatar address built from an empty ID.
    if (auto store = JTContactsDatabase::create())
        contacter_ = store->getLocalContacterWithContactID(userInfo_->userID);

    // The page owns avatarChange_, which owns this callback; a strong pointer back to the page
    // would keep both alive for good.
    std::weak_ptr<PersonalViewController> weak = self;
    avatarChange_
        = std::make_shared<AvatarChange>(weak, AvatarChange::Options { screen.width, true },
            [weak](JTImageCropperVC& cropper, std::shared_ptr<ui::Image> picture) {
                if (auto page = weak.lock())
                    page->uploadAvatar(cropper, picture);
            });
    view()->addSubview(infoTable_);
}

void PersonalViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    device::Analytics::shared()->beginPage("person_information");
    // signatureChangedCallback is empty on this page, so it is this reload that asks for the
    // signature again when the user comes back from the signature screen.
    infoTable_->reloadData();
}

void PersonalViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage("person_information");
}

// The groups hold 2, 2 and 4 rows, which matches the eight titles in itemsArray_.
long PersonalViewController::numberOfRowsInSection(ui::TableView&, long section)
{
    return section == 2 ? 4 : 2;
}

std::optional<double> PersonalViewController::heightForRow(ui::TableView&, ui::IndexPath path)
{
    if (isSection(path, 0, 0))
        return 72.0;
    // A missing e-mail squeezes its row to almost nothing instead of removing it, so the work
    // circle stays at row 3 for both cellForRow and didSelectRow.
    if (isSection(path, 2, 2) && isEmailNil_)
        return 0.01;
    return 44.0;
}

std::optional<double> PersonalViewController::heightForHeaderInSection(ui::TableView&, long section)
{
    return section == 0 ? 0.01 : 10.0;
}

std::optional<double> PersonalViewController::heightForFooterInSection(ui::TableView&, long)
{
    return 0.01;
}

std::shared_ptr<ui::TableViewCell> PersonalViewController::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = table.dequeueReusableCell(kReuseID);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kReuseID);
    // Rows share one identifier: whatever a reused cell carried is taken off first.
    for (auto& sub : std::vector<std::shared_ptr<ui::View>>(cell->contentView().subviews()))
        if (sub.get() != &cell->textLabel() && sub.get() != &cell->detailTextLabel())
            sub->removeFromSuperview();
    // The loops walk copies because removal changes the cell's own lists. A tap recogniser left
    // over from the avatar row would otherwise open the avatar sheet from whichever row the cell
    // serves next.
    for (auto& g : std::vector<std::shared_ptr<ui::GestureRecognizer>>(cell->gestureRecognizers()))
        cell->removeGestureRecognizer(g.get());
    cell->accessoryType = ui::TableViewCellAccessory::None;
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(ui::Color::white());
    cell->textLabel().setFont(ui::Font::system(16));
    cell->detailTextLabel().setFont(ui::Font::system(16));
    // Undoes the hiding done for the avatar row, in case this cell served it before.
    cell->detailTextLabel().setHidden(false);
    cell->detailTextLabel().setText("");

    const JTUserInfo& user = *userInfo_;
    if (isSection(path, 0, 0)) {
        cell->textLabel().setText(itemsArray_[0]);
        cell->detailTextLabel().setHidden(true);
        // The 56-point picture sits 16 points from the right edge (72 - 56) and 8 from the top,
        // which leaves 8 below it in the 72-point row. The corner radius of 28 is half its side
        // and makes it a circle.
        ui::Rect frame { ui::Screen::size().width - 72, 8, 56, 56 };
        avatar_ = contacter_ ? JTAvatarImageView::createWithContacter(frame, contacter_)
                             : JTAvatarImageView::createWithName(frame, user.name);
        avatar_->setCornerRadius(28);
        cell->contentView().addSubview(avatar_);
        std::weak_ptr<PersonalViewController> weak
            = std::static_pointer_cast<PersonalViewController>(shared_from_this());
        // The avatar row has its own tap recogniser, and didSelectRow has no branch for it. The
        // page is held weakly because it owns the table, whose cells own their recognisers.
        cell->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
                if (auto self = weak.lock())
                    self->headerpress();
            }));
        return cell;
    }
    if (path.section == 0) {
        cell->textLabel().setText(itemsArray_[1]);
        fillSignature(cell);
    } else if (path.section == 1) {
        cell->textLabel().setText(itemsArray_[static_cast<std::size_t>(path.row) + 2]);
        cell->detailTextLabel().setText(
            path.row == 0 ? user.name : JTProfile::shareInstance()->getCorpName().value_or(""));
    } else {
        // The squeezed row gets no title either, and its detail is the empty e-mail, so no text
        // can spill out of it.
        bool hidesEmail = path.row == 2 && isEmailNil_;
        cell->textLabel().setText(
            hidesEmail ? "" : itemsArray_[static_cast<std::size_t>(path.row) + 4]);
        switch (path.row) {
        case 0:
            cell->detailTextLabel().setText(std::to_string(user.shortNum));
            break;
        case 1:
            cell->detailTextLabel().setText(user.phone);
            break;
        case 2:
            cell->detailTextLabel().setText(user.email);
            break;
        default:
            cell->accessoryType = ui::TableViewCellAccessory::DisclosureIndicator;
            break;
        }
    }
    return cell;
}

// Leaves the detail empty until the answer arrives. The request's callbacks hold copies of what
// they need and no pointer to the page, so they can outlive it; show then finds the cell or table
// gone and does nothing.
void PersonalViewController::fillSignature(const std::shared_ptr<ui::TableViewCell>& cell)
{
    std::weak_ptr<ui::TableViewCell> weakCell = cell;
    std::string stored = contacter_ ? contacter_->signature : "";
    std::weak_ptr<ui::TableView> weakTable = infoTable_;
    // The answer comes after the row was laid out: the cell sizes its detail again for it. A
    // reload in between may have given the cell to another row, which the answer leaves alone.
    auto show = [weakCell, weakTable](const std::string& text) {
        auto cell = weakCell.lock();
        auto table = weakTable.lock();
        // Asks the table which cell now stands at section 0, row 1; the cell still being alive is
        // not enough, since it may show another row by now.
        if (!cell || !table || table->cellForRowAtIndexPath({ 0, 1 }) != cell)
            return;
        cell->detailTextLabel().setText(text);
        cell->setNeedsLayout();
    };
    JTPlatformManager::getSignatureWithUID(
        userInfo_->userID,
        [show](const std::optional<std::string>& signature) {
            // A successful answer without a signature shows the "not set" text, whereas a failed
            // request shows the locally stored signature, which may be empty.
            show(signature && !signature->empty() ? *signature : "未设置");
        },
        [show, stored](const JTError&) {
            foundation::logInfo("account", "获取个性签名失败，显示原来内容");
            show(stored);
        });
}

void PersonalViewController::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    // The check comes before any row is looked at, so without a network even a tap on a row that
    // leads nowhere shows the notice.
    if (!NSUtil::networkExist()) {
        Alert::showPopInfoWithTimeout(view(), "网络连接失败，请检查网络设置");
        return;
    }
    auto nav = navigationController();
    if (isSection(path, 0, 1) && nav) {
        auto sign = std::make_shared<signViewController>();
        sign->delegateForSignature
            = std::static_pointer_cast<PersonalViewController>(shared_from_this());
        // The signature screen's back button carries no words.
        navigationItem().backBarButtonItem
            = std::make_shared<ui::BarButtonItem>(" ", std::function<void()> {});
        nav->pushViewController(sign, true);
        return;
    }
    if (isSection(path, 2, 3)) {
        auto flags = JTProfile::shareInstance()->getFunctionsPermission();
        // Permissions that are missing altogether count the same as a message flag that is off.
        if (!flags || !flags->message) {
            Alert::showPopInfoWithTimeout(keyWindowView(), "您尚未开通此功能权限");
            return;
        }
        // Comes after the permission check, so a user without the permission gets the notice even
        // when no factory is installed.
        if (!workCircleFactory() || !nav)
            return;
        std::string avatarUrl
            = JTPlatformAPI::getAvatarUrlStr(contacter_ ? contacter_->contacterID : "");
        auto circle = workCircleFactory()(*userInfo_, avatarUrl);
        if (circle) {
            circle->hidesBottomBarWhenPushed = true;
            nav->pushViewController(circle, true);
        }
    }
}

void PersonalViewController::headerpress()
{
    avatarChange_->start();
}

// Shrinks and encodes the picture, then uploads it under a loading box over the cropper. If either
// of the first two steps fails it returns before the box is shown, and the cropper stays open.
void PersonalViewController::uploadAvatar(
    JTImageCropperVC& cropper, const std::shared_ptr<ui::Image>& picture)
{
    auto small = imageex::propResizeImage(picture, kAvatarWidth);
    auto jpeg = small ? small->encodeJPEG(1.0) : std::nullopt;
    if (!jpeg)
        return;
    Alert::showLoadingView(cropper.view(), "正在修改");
    std::weak_ptr<PersonalViewController> weak
        = std::static_pointer_cast<PersonalViewController>(shared_from_this());
    // The upload may outlast both screens, so the callbacks hold the cropper and the page weakly.
    std::weak_ptr<ui::ViewController> weakCropper = cropper.shared_from_this();
    JTPlatformManager::uploadAvatarImage(
        *jpeg,
        [weak, weakCropper, small] {
            foundation::logInfo("account", "头像上传成功");
            auto self = weak.lock();
            if (!self)
                return;
            // The delegate gets the reduced picture that was encoded for the upload, not the full
            // crop.
            if (auto delegate = self->avartarDelegate.lock())
                delegate->updateAvartar(small);
            self->infoTable_->reloadData();
            foundation::DispatchQueue::main()->async([weak, weakCropper] {
                auto self = weak.lock();
                auto store = JTContactsDatabase::create();
                auto uid = JTUserInfoManager::shareInstance()->getUID();
                // Read again from the database because contacter_ dates from viewDidLoad and may
                // be null.
                auto fresh = store ? store->getLocalContacterWithContactID(uid) : nullptr;
                auto cache = JTUserInfoManager::shareInstance()->cache4You();
                if (cache && fresh) {
                    // The cache is keyed by the avatar's address. The old entry is removed before
                    // the avatar view is set again, so a lookup under that key cannot return the
                    // former picture.
                    std::string key = JTPlatformAPI::getAvatarUrlStr(fresh->contacterID);
                    if (cache->containsKey(key))
                        cache->remove(key);
                }
                // The page's own contact is preferred; the fresh one serves when none was found at
                // loading.
                if (self && fresh && self->avatar_)
                    self->avatar_->reusedWithContacter(self->contacter_ ? self->contacter_ : fresh);
                Alert::dismissLoadingView();
                auto cropper = weakCropper.lock();
                // The user may have left the cropper during the upload, in which case there is no
                // navigation controller to pop it from.
                if (cropper && cropper->navigationController())
                    cropper->navigationController()->popViewController(true);
            });
        },
        [](const JTError& error) {
            // On failure the cropper is not popped, so the cropped picture is still there for
            // another try.
            foundation::logWarning("account", "头像上传失败: " + error.displayText());
            foundation::DispatchQueue::main()->async([] {
                Alert::dismissLoadingView();
                Alert::showPopInfoWithTimeout(keyWindowView(), "上传头像失败");
            });
        });
}
