/*
 * Carries out the share channels for the pages. postToChat() and postSms() go through the share
 * SDK and report success only to the log, while composeSms() and copyLink() use the device
 * directly and answer with a toast over the container.
 */
#include "app/UI/sharing/internal/ShareActions.h"

#include "app/UI/sharing/SharingSettings.h"
#include "app/UI/sharing/internal/ShareTiles.h"
#include "app/common/Alert.h"
#include "app/storage/NetworkState.h"

#include "platform/device/Pasteboard.h"
#include "platform/device/SmsComposer.h"
#include "platform/device/WeChatSdk.h"
#include "platform/foundation/Log.h"
#include "platform/ui/View.h"

namespace shareactions {

namespace {

// Shared by both SDK posts; any response other than success leaves no trace here.
void logSuccess(device::ShareResponse response)
{
    if (response == device::ShareResponse::Success)
        foundation::logInfo("sharing", "分享成功！");
}

}  // namespace

void postToChat(const std::shared_ptr<ui::View>& container, const ChatPost& post)
{
    auto sdk = device::ShareSdk::shared();
    // Read again on each tap, so a changed id or secret applies from the next post.
    const SharingSettings settings = SharingSettings::current();
    sdk->setWeChat(settings.weChatAppId, settings.weChatAppSecret, post.handlerLink);
    if (!NSUtil::hasNetwork()) {
        // The post stops here in either case; the flag only decides whether the user is told.
        if (post.toastOffline)
            Alert::showPopInfoWithTimeout(container, kNoNetworkToast);
        return;
    }
    auto weChat = device::WeChatSdk::shared();
    if (!weChat->isWXAppInstalled()) {
        if (post.logApiVersion)
            foundation::logInfo("sharing", weChat->apiVersion());
        sharetiles::showAlert("温馨提示", "无法分享,请先安装微信", "好的明白了");
        return;
    }
    // The page link and title travel in the share data, apart from the content posted next, so
    // they are set first.
    sdk->setShareData(post.platform, post.link, post.title);
    sdk->post(post.platform, device::ShareContent { post.text, post.image, post.imageUrl, false },
        &logSuccess);
}

void composeSms(
    const std::shared_ptr<ui::View>& container, const std::string& title, const std::string& body)
{
    auto composer = device::SmsComposer::shared();
    if (!composer->canSendText()) {
        sharetiles::showAlert("提示", "该设备不支持短信功能", "好的明白了");
        return;
    }
    std::weak_ptr<ui::View> weak = container;
    // compose() takes the body before the title, the reverse of this function's own order. The
    // callback holds the container weakly: if the page is gone when the composer ends, the toast
    // is dropped and the page is not kept alive.
    composer->compose({}, body, title, [weak](device::MessageComposeResult result) {
        auto view = weak.lock();
        if (!view)
            return;
        if (result == device::MessageComposeResult::Sent)
            Alert::showPopInfoWithTimeout(view, "信息发送成功");
        else if (result == device::MessageComposeResult::Failed)
            Alert::showPopInfoWithTimeout(view, "信息发送失败");
    });
}

void copyLink(const std::shared_ptr<ui::View>& container, const std::string& text)
{
    device::Pasteboard::general()->setString(text);
    Alert::showPopInfoWithTimeout(container, "复制成功");
}

// Unlike composeSms(), this makes no check of its own whether the device can send text, and it
// shows no toast.
void postSms(const std::string& text)
{
    device::ShareSdk::shared()->post(
        device::SharePlatform::Sms, device::ShareContent { text, nullptr, "", true }, &logSuccess);
}

}  // namespace shareactions
