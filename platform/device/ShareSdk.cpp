/*
 * Records social-share posts and answers each one through a completion queued on the main queue.
 * Configuration, share data and the chosen response sit behind one mutex, and post() reads them
 * there to build its record and pick its answer. The WeChat SDK object says whether the chat app
 * is present, and also receives the app id and the URLs that come back. An app id has to be set
 * before a post to a WeChat target can succeed.
 */
#include "platform/device/ShareSdk.h"

#include "platform/device/WeChatSdk.h"
#include "platform/foundation/DispatchQueue.h"

#include <cassert>
#include <utility>

namespace device {
namespace {

std::mutex shareSdkMutex;
std::shared_ptr<ShareSdk> sharedSdk;

}  // namespace

// The WeChat object is taken once, when the instance is made. After WeChatSdk::resetShared() an
// existing instance keeps the old one until resetShared() is called here too.
std::shared_ptr<ShareSdk> ShareSdk::shared()
{
    std::lock_guard lock(shareSdkMutex);
    if (!sharedSdk)
        sharedSdk = std::make_shared<ShareSdk>(WeChatSdk::shared());
    return sharedSdk;
}

void ShareSdk::resetShared()
{
    std::lock_guard lock(shareSdkMutex);
    sharedSdk.reset();
}

ShareSdk::ShareSdk(std::shared_ptr<WeChatSdk> weChat)
    : weChat_(std::move(weChat))
{
    assert(weChat_ && "the share SDK needs the WeChat SDK");
}

void ShareSdk::setAppKey(std::string appKey)
{
    std::lock_guard lock(mutex_);
    appKey_ = std::move(appKey);
}

std::string ShareSdk::appKey() const
{
    std::lock_guard lock(mutex_);
    return appKey_;
}

// registerApp() gets a copy of the id, so it has to run before the id is moved into appId_. It
// also runs before mutex_ is taken, so the two objects' locks do not nest.
void ShareSdk::setWeChat(std::string appId, std::string appSecret, std::string defaultURL)
{
    (void)weChat_->registerApp(appId);
    std::lock_guard lock(mutex_);
    appId_ = std::move(appId);
    appSecret_ = std::move(appSecret);
    defaultURL_ = std::move(defaultURL);
}

std::string ShareSdk::weChatDefaultURL() const
{
    std::lock_guard lock(mutex_);
    return defaultURL_;
}

std::string ShareSdk::weChatAppId() const
{
    std::lock_guard lock(mutex_);
    return appId_;
}

std::string ShareSdk::weChatAppSecret() const
{
    std::lock_guard lock(mutex_);
    return appSecret_;
}

void ShareSdk::setShareData(SharePlatform platform, std::string url, std::string title)
{
    std::lock_guard lock(mutex_);
    shareData_[platform] = ShareData { std::move(url), std::move(title) };
}

void ShareSdk::setResponse(ShareResponse response)
{
    std::lock_guard lock(mutex_);
    response_ = response;
}

void ShareSdk::post(SharePlatform platform, std::string text, std::shared_ptr<ui::Image> image,
    Completion completion)
{
    post(platform, ShareContent { std::move(text), std::move(image), {}, false },
        std::move(completion));
}

void ShareSdk::post(SharePlatform platform, ShareContent content, Completion completion)
{
    assert(completion && "post needs a completion");
    ShareResponse response = ShareResponse::NotInstalled;
    const bool viaChatApp = platform != SharePlatform::Sms;
    if (!viaChatApp || weChat_->isWXAppInstalled()) {
        std::lock_guard lock(mutex_);
        if (viaChatApp && appId_.empty()) {
            response = ShareResponse::Failure;
        } else {
            // operator[] adds an empty entry for a target without share data, so such a post is
            // recorded with an empty url and title.
            const ShareData& data = shareData_[platform];
            posts_.push_back({ platform, std::move(content.text), std::move(content.image),
                data.url, data.title, std::move(content.imageUrl), content.presented });
            response = response_;
        }
    }
    // mutex_ is already released here, so the completion may call back into this object.
    foundation::DispatchQueue::main()->async(
        [completion = std::move(completion), response] { completion(response); });
}

std::vector<SharedPost> ShareSdk::posts() const
{
    std::lock_guard lock(mutex_);
    return posts_;
}

bool ShareSdk::handleOpenURL(const std::string& url)
{
    return weChat_->handleOpenURL(url);
}

}  // namespace device
