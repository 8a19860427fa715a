/*
 * Shares the signed-in user's download address through chat, moments or SMS. viewDidLoad() lays
 * out the buttons, stores the long address in shareUrl_ and asks for a short one, whose answer
 * later overwrites it. sharQRCode() reads shareUrl_ at the moment of the tap, so two taps can pass
 * on different addresses. Buttons and channels are matched by tags counted from kFirstTag.
 */
#include "app/UI/sharing/PersonInfoViewController.h"

#include "app/UI/sharing/CardAddress.h"
#include "app/UI/sharing/SharingSettings.h"
#include "app/UI/sharing/ShortLinkClient.h"
#include "app/UI/sharing/internal/ShareActions.h"
#include "app/UI/sharing/internal/ShareTiles.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/ButtonTopImageAndBottomTitle.h"

#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kSessionTitle = "Orbalt同事圈";
constexpr const char* kSessionText = "Hi，Orbalt，成功的Orbalt。";
constexpr const char* kTimelineText = "只属于Ravo人的内部交流平台，万千同事在这里等你！";
constexpr const char* kSmsPrefix
    = "Hi，Orbalt，成功的Orbalt。首次登录点击“获取密码”获得六位随机密码，下载链接：";

}  // namespace

void PersonInfoViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    setTitle("分享下载链接");
    const double W = ui::Screen::size().width;
    // The page is no base screen: its view starts under the navigation bar.
    auto hint = std::make_shared<ui::Label>(ui::Rect { 0, 64 + 40, W, 20 });
    hint->setText("把Orbalt的下载链接分享给同事");
    hint->setTextAlignment(ui::TextAlignment::Center);
    hint->setTextColor(ui::Color::white(0.4));
    view()->addSubview(hint);
    // Titles, images and tags share the index i, so a reordered entry must move in both arrays and
    // in the tag tests of sharQRCode().
    const char* titles[] = { "微信", "朋友圈", "信息" };
    const char* images[] = { "微信", "朋友圈", "icon_text" };
    std::weak_ptr<PersonInfoViewController> weak
        = std::static_pointer_cast<PersonInfoViewController>(shared_from_this());
    const double step = W / 3;
    for (int i = 0; i < 3; ++i) {
        // Each button is centred in a third of the width: on a screen 375 wide the step is 125 and
        // the buttons start at 35, 160 and 285.
        auto button = std::make_shared<ButtonTopImageAndBottomTitle>(
            ui::Rect { step * i + (step - 55) / 2, 64 + 90, 55, 80 });
        button->setImage(ui::Image::named(images[i]));
        button->setTitle(titles[i]);
        button->setTag(kFirstTag + i);
        // The tag is copied into the callback, and the page is held weakly because it owns the
        // buttons that keep the callback.
        button->addAction(
            [weak, tag = kFirstTag + i](ui::Control&) {
                if (auto self = weak.lock())
                    self->sharQRCode(tag);
            },
            ui::ControlEvent::TouchUpInside);
        view()->addSubview(button);
        buttons_.push_back(button);
    }

    const SharingSettings settings = SharingSettings::current();
    // Shared as it is until the short link comes, so no share ever lacks an address.
    shareUrl_ = sharing::downloadAddress(
        settings.downloadSite, JTUserInfoManager::shareInstance()->getUID());
    // The answer may come after the page is gone, hence the lock. An empty answer leaves the long
    // address in place.
    ShortLinkClient::shorten(
        settings.shortLinkService, shareUrl_, [weak](std::optional<std::string> shortUrl) {
            if (auto self = weak.lock(); self && shortUrl)
                self->shareUrl_ = *shortUrl;
        });
}

void PersonInfoViewController::sharQRCode(long tag)
{
    const SharingSettings settings = SharingSettings::current();
    if (tag == kFirstTag || tag == kFirstTag + 1) {
        const bool session = tag == kFirstTag;
        shareactions::ChatPost post;
        post.platform = session ? device::SharePlatform::WeChatSession
                                : device::SharePlatform::WeChatTimeline;
        // Only the chat session gets the scheme-less download site here; the timeline gets the
        // same address as the link field.
        post.handlerLink
            = session ? SharingSettings::withoutScheme(settings.downloadSite) + "/ravo" : shareUrl_;
        post.link = shareUrl_;
        // The timeline post uses one sentence as both title and text.
        post.title = session ? kSessionTitle : kTimelineText;
        post.text = session ? kSessionText : kTimelineText;
        // The picture encodes the product site, not the user's own address, which travels in the
        // link.
        post.image = sharetiles::qrImage(settings.productSite, 200);
        post.imageUrl = sharing::shareImageAddress(settings.imageServer);
        post.toastOffline = false;
        post.logApiVersion = session;
        shareactions::postToChat(view(), post);
    } else if (tag == kFirstTag + 2) {
        shareactions::postSms(kSmsPrefix + shareUrl_);
    }
}
