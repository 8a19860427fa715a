/*
 * Runs the password change as a chain: the edit page's handler sends the typed text to the server,
 * and the success callback stores it for the re-login before a notice shows. Server results reach
 * the screen through the main queue. The page is held weakly along the way, so a page closed in
 * the meantime gets no notice and is not kept alive by a pending call.
 */
#include "app/UI/account/internal/PasswordChange.h"

#include "app/UI/account/internal/ProfileForms.h"
#include "app/common/Alert.h"
#include "app/common/JTTextFiledVC.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace passwordchange {

namespace {
constexpr int kMinLength = 6;
constexpr int kMaxLength = 999;
}  // namespace

void start(const std::shared_ptr<ui::ViewController>& page)
{
    device::Analytics::shared()->event("Change_MyPassWord");
    auto nav = page->navigationController();
    if (!nav)
        return;
    std::weak_ptr<ui::ViewController> weak = page;
    auto edit = std::make_shared<JTTextFiledVC>(
        "更改密码", "", kMinLength, kMaxLength, true, [weak](const std::string& text) {
            // The length counts UTF-16 units, not bytes: five Chinese characters are 5 units and
            // are refused, though they take 15 bytes in UTF-8.
            if (foundation::utf16Length(text) < static_cast<std::size_t>(kMinLength)) {
                foundation::DispatchQueue::main()->async(
                    [] { profileforms::showTitleAlert("更改密码失败", "密码长度不能少于6位"); });
                return;
            }
            JTPlatformManager::modifyOnlineUserInfoWith(
                JTUserInfoField::Password, text,
                [weak, text] {
                    // Stored before the page is looked up, so the new password is kept even if the
                    // page has gone.
                    profileforms::rememberChangedPassword(text);
                    foundation::DispatchQueue::main()->async([weak] {
                        if (auto page = weak.lock())
                            Alert::showPopInfoWithTimeout(page->view(), "密码修改成功");
                    });
                },
                [](const JTError& error) {
                    foundation::DispatchQueue::main()->async(
                        [error] { profileforms::showErrorAlert(error); });
                });
        });
    nav->pushViewController(edit, true);
}

}  // namespace passwordchange
