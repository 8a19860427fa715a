/*
 * Shows a QR picture of the product site and passes the same site on through four tiles.
 * viewDidLoad() builds the views, and a tapped tile hands its tag to share(), which picks the
 * channel. share() reads the settings anew on each call, so between taps the page holds nothing
 * but its views.
 */
#include "app/UI/sharing/JTShareVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/sharing/CardAddress.h"
#include "app/UI/sharing/SharingSettings.h"
#include "app/UI/sharing/internal/ShareActions.h"
#include "app/UI/sharing/internal/ShareTiles.h"

#include "platform/device/Analytics.h"
#include "platform/device/ShareSdk.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

void JTShareVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    setTitle("好友分享");
    initView();
}

void JTShareVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // The page name must match the one given to endPage() below, so that both calls concern the
    // same page.
    device::Analytics::shared()->beginPage("share_friend");
}

void JTShareVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage("share_friend");
}

void JTShareVC::initView()
{
    using layout::scaled;
    const SharingSettings settings = SharingSettings::current();
    device::ShareSdk::shared()->setAppKey(settings.analyticsAppKey);

    // The design frame is 20 high; on the smallest screen that is less than a line of the
    // default font, so the label is one whole line, centred on the frame.
    nameLabel_ = std::make_shared<ui::Label>();
    nameLabel_->setText("Orbalt");
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    const double lineHeight = std::ceil(nameLabel_->font().lineHeight());
    // With scaled(20) at 17 and a line of 21, the label is 21 high and its top moves up by 2,
    // which keeps the centre where the design has it. A design frame higher than the line gives an
    // offset of 0.
    const double nameHeight = std::max(scaled(20), lineHeight);
    nameLabel_->setFrame(
        { scaled(107), scaled(65) + (scaled(20) - nameHeight) / 2, scaled(160), nameHeight });
    view()->addSubview(nameLabel_);

    qrCodeImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect { scaled(107), scaled(95), scaled(160), scaled(160) });
    // The app's QR picture: the download address, which is the product site.
    qrCodeImageView_->setImage(sharetiles::qrImage(settings.productSite, scaled(160)));
    view()->addSubview(qrCodeImageView_);

    shareLabel_ = sharetiles::addCaption(*view(), 348);
    // The controller keeps the buttons and the buttons keep this callback, so a strong pointer
    // would form a cycle and the page would never be freed. shared_from_this() needs the
    // controller to be owned by a shared_ptr already.
    std::weak_ptr<JTShareVC> weak = std::static_pointer_cast<JTShareVC>(shared_from_this());
    buttons_ = sharetiles::addTileRow(*view(), 383,
        { { "微信", "微信" }, { "朋友圈", "朋友圈" }, { "短信", "icon_text" },
            { "复制链接", "icon_lian" } },
        [weak](long tag) {
            if (auto self = weak.lock())
                self->share(tag);
        });
}

void JTShareVC::share(long tag)
{
    const SharingSettings settings = SharingSettings::current();
    const std::string text = sharing::invitationText(settings.productSite);
    switch (tag) {
    case WeChat:
    case Moments: {
        shareactions::ChatPost post;
        post.platform = tag == WeChat ? device::SharePlatform::WeChatSession
                                      : device::SharePlatform::WeChatTimeline;
        // The chat gets the download site without its scheme plus "/ravo"; moments gets the
        // product site. The link field below is the product site for both.
        post.handlerLink = tag == WeChat
            ? SharingSettings::withoutScheme(settings.downloadSite) + "/ravo"
            : settings.productSite;
        post.link = settings.productSite;
        post.title = sharing::kShareTitle;
        post.text = text;
        post.image = ui::Image::named("AppLogo");
        shareactions::postToChat(view(), post);
        break;
    }
    case Sms:
        shareactions::composeSms(view(), sharing::kShareTitle, text);
        break;
    // Copies the bare address, without the invitation text that the other channels carry.
    case CopyLink:
        shareactions::copyLink(view(), settings.productSite);
        break;
    default:
        break;
    }
}
