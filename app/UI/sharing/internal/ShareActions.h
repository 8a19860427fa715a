// What the share pages' channels do: a post to the chat app through the share SDK (after its
// handler is set, the network and the chat app are checked), the SMS composer, and the copied
// link. Main thread only; toasts go over `container`.
#pragma once

#include "platform/device/ShareSdk.h"

#include <memory>
#include <string>

namespace ui {
class Image;
class View;
}  // namespace ui

namespace shareactions {

inline constexpr const char* kNoNetworkToast = "网络连接失败，请检查网络后再重试";

struct ChatPost {
    device::SharePlatform platform = device::SharePlatform::WeChatSession;
    std::string handlerLink;  // the default page handed to the chat app's handler
    std::string link;  // the share data's page
    std::string title;
    std::string text;
    std::shared_ptr<ui::Image> image;
    std::string imageUrl;
    // Without network: the toast (true) or nothing at all (false).
    bool toastOffline = true;
    // Before the missing-app alert, the chat SDK's version goes to the log.
    bool logApiVersion = false;
};

// Registers the handler (on every tap, before any check), then stops with the toast or silently
// when offline, with the "温馨提示" alert when the chat app is missing; else sets the share data
// and posts. A 200 answer logs "分享成功！".
void postToChat(const std::shared_ptr<ui::View>& container, const ChatPost& post);

// The composer with no recipients, `body` and `title`; "提示" alert when the device cannot send
// text. Its result: "信息发送成功" / "信息发送失败" toasts, nothing for cancelled.
void composeSms(
    const std::shared_ptr<ui::View>& container, const std::string& title, const std::string& body);

// `text` alone on the general pasteboard, and the toast "复制成功".
void copyLink(const std::shared_ptr<ui::View>& container, const std::string& text);

// Posts `text` to the SDK's SMS platform, presented over the page.
void postSms(const std::string& text);

}  // namespace shareactions
