/*
 * Leads the user from the phone's address book to a corp screen. The request is sent under a
 * loading box, and both answers, matches or failure, end in one helper that closes the box and
 * pushes the screen the installed chooser made. The chooser is looked up when the answer arrives,
 * not when the request starts.
 */
#include "app/UI/account/JTAddressBookMatch.h"

#include "app/UI/account/JTCorpChooser.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace {

void pushCorpScreen(
    const std::weak_ptr<ui::ViewController>& weakHolder, std::shared_ptr<ui::ViewController> next)
{
    // Closed before the checks below, so the box goes away even when the holder is gone or no
    // screen was made.
    Alert::dismissLoadingView();
    auto holder = weakHolder.lock();
    if (!holder)
        return;
    if (!next) {
        foundation::logWarning("account", "no corp screen is installed");
        return;
    }
    if (auto nav = holder->navigationController())
        nav->pushViewController(next, true);
}

}  // namespace

void JTAddressBookMatch::getAddressBookMatch(
    ui::ViewController& holder, const std::string& myPhone, bool replaceLoadingBox)
{
    if (replaceLoadingBox)
        Alert::dismissLoadingView();
    Alert::showLoadingView(holder.view(), "正在上传通讯录");
    std::weak_ptr<ui::ViewController> weakHolder = holder.shared_from_this();
    JTPlatformManager::getAddressBookMatch(
        myPhone,
        [weakHolder](const std::vector<std::shared_ptr<JTRecommendCorpInfo>>& corps) {
            auto chooser = JTCorpChooser::installed();
            pushCorpScreen(weakHolder,
                corps.empty() ? chooser->makeCreateCorpScreen()
                              : chooser->makeJoinCorpScreen(corps));
        },
        [weakHolder](const std::optional<JTError>&) {
            pushCorpScreen(weakHolder, JTCorpChooser::installed()->makeCreateCorpScreen());
        });
}
