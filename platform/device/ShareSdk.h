// The social-sharing SDK as the app uses it: a WeChat handler (app id, secret, default page
// address), share data per target (page address and title), and posting a text with a picture
// to one target. Nothing leaves the machine: a post is recorded and answered with the response
// a test chose. The chat app's presence comes from the WeChat SDK. Thread-safe; answers run on
// the main queue.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ui {
class Image;
}  // namespace ui

namespace device {

class WeChatSdk;

enum class SharePlatform { WeChatSession, WeChatTimeline, Sms };

enum class ShareResponse { Success, Cancelled, Failure, NotInstalled };

// What one post carried.
struct SharedPost {
    SharePlatform platform = SharePlatform::WeChatSession;
    std::string text;
    std::shared_ptr<ui::Image> image;
    std::string url;  // the target's share data at the time of the post
    std::string title;
    std::string imageUrl;  // a picture given by its address, "" for none
    bool presented = false;  // whether a screen to present over was given
};

// What a post hands over besides its platform.
struct ShareContent {
    std::string text;
    std::shared_ptr<ui::Image> image;  // may be null
    std::string imageUrl;  // the image resource's address, "" for none
    // Whether the posting screen is given to present over (the SMS platform shows its composer
    // there).
    bool presented = false;
};

class ShareSdk {
public:
    using Completion = std::function<void(ShareResponse)>;

    // The app-wide SDK, over WeChatSdk::shared().
    [[nodiscard]] static std::shared_ptr<ShareSdk> shared();
    static void resetShared();

    explicit ShareSdk(std::shared_ptr<WeChatSdk> weChat);
    ShareSdk(const ShareSdk&) = delete;
    ShareSdk& operator=(const ShareSdk&) = delete;

    void setAppKey(std::string appKey);
    [[nodiscard]] std::string appKey() const;
    // Configures the WeChat handler and registers `appId` with the WeChat SDK.
    void setWeChat(std::string appId, std::string appSecret, std::string defaultURL);
    [[nodiscard]] std::string weChatDefaultURL() const;
    [[nodiscard]] std::string weChatAppId() const;
    // For tests that check which secret was handed over; never log it.
    [[nodiscard]] std::string weChatAppSecret() const;
    // The page address and title shared with the next posts to `platform`.
    void setShareData(SharePlatform platform, std::string url, std::string title);

    // Test switch: how the user ends the next posts (Success by default).
    void setResponse(ShareResponse response);

    // Posts `text` and `image` (may be null) to `platform`. Without the chat app: NotInstalled;
    // before setWeChat: Failure; neither is recorded. `completion` runs once on main.
    void post(SharePlatform platform, std::string text, std::shared_ptr<ui::Image> image,
        Completion completion);
    // The same with an image resource and the presenting screen's presence. The SMS platform
    // needs neither the chat app nor setWeChat: its posts are always recorded.
    void post(SharePlatform platform, ShareContent content, Completion completion);
    [[nodiscard]] std::vector<SharedPost> posts() const;

    // A call back from the chat app; true when the SDK took it.
    bool handleOpenURL(const std::string& url);

private:
    struct ShareData {
        std::string url;
        std::string title;
    };

    std::shared_ptr<WeChatSdk> weChat_;
    mutable std::mutex mutex_;
    std::string appKey_;
    std::string appId_;
    std::string appSecret_;
    std::string defaultURL_;
    std::map<SharePlatform, ShareData> shareData_;
    ShareResponse response_ = ShareResponse::Success;
    std::vector<SharedPost> posts_;
};

}  // namespace device
