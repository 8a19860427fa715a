// The share band scales by the screen's width (w = width / 320), not by the layout factor. The
// card panel, the QR picture and the hint are this page's own layout.
#include "app/UI/sharing/QR_CodeViewController.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/Categories/ui/NSUtilAvatar.h"
#include "app/UI/sharing/AvatarProbe.h"
#include "app/UI/sharing/SharingSettings.h"
#include "app/UI/sharing/ShortLinkClient.h"
#include "app/UI/sharing/internal/ShareActions.h"
#include "app/UI/sharing/internal/ShareTiles.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/ButtonTopImageAndBottomTitle.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/ShareSdk.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace {

// buildCard() goes below this on low screens.
constexpr double kQrSide = 200;  // the largest side of the QR picture, points
constexpr const char* kSessionText = "Hi，Orbalt，成功的起点。";
constexpr const char* kTimelineTitle = "只属于Ravo人的内部交流平台，万千同事在这里等你！";
constexpr const char* kTimelineText = "Orbalt，在这里等你！";
constexpr const char* kSmsPrefix
    = "Hi，Orbalt，成功的起点，工作，简单而高效，等你来体验。首次登录点击"
      "“获取密码”获得六位随机密码，下载链接：";

}  // namespace

// Builds the page in one of two modes: personOrNot true shows a person's card with a QR code of
// the card page, false shows the download address for friends. The order matters at the start: the
// frames of the share band come first because buildCard() fits the QR picture above them, and the
// code after it reads that picture's width.
void QR_CodeViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    // A person set by the caller wins, then the signed-in user, then a blank one, so the code
    // below can use userInfo without a null check.
    if (!userInfo)
        userInfo = JTUserInfoManager::shareInstance()->getUserInfo();
    if (!userInfo)
        userInfo = std::make_shared<JTUserInfo>();
    const double W = ui::Screen::size().width;
    const double H = ui::Screen::size().height;
    const double w = W / 320;
    // On a 320 by 568 screen w is 1: the band starts at 568 - 64 - 120 = 384 and the caption above
    // it at 340. Both views are placed now but join the page only at the end.
    buttonScrollView_
        = std::make_shared<ui::ScrollView>(ui::Rect { 0, H - 64 - 120 * w, W, 120 * w });
    sharLabel_ = std::make_shared<ui::Label>(
        ui::Rect { 0, buttonScrollView_->frame().minY() - 44, W, 44 });
    buildCard();
    device::ShareSdk::shared()->setAppKey(SharingSettings::current().analyticsAppKey);
    const SharingSettings settings = SharingSettings::current();
    const double qrSide = qrImageView_->frame().width();
    auto downloadQr = sharetiles::qrImage(settings.productSite, qrSide);

    if (personOrNot) {
        // The hint speaks of downloading, while this mode's QR code leads to the card page.
        fenXiangLabel_->setHidden(true);
        setTitle("我的二维码");
        const std::string avatarUrl = JTPlatformAPI::getAvatarUrlStr(userInfo->userID);
        std::weak_ptr<QR_CodeViewController> weak
            = std::static_pointer_cast<QR_CodeViewController>(shared_from_this());
        // The probe decides only which avatar is shown. The address below is built without waiting
        // for it, so the tiles work at once.
        AvatarProbe::probe(avatarUrl, [weak](AvatarProbeResult result) {
            if (auto self = weak.lock())
                self->avatarAnswered(result);
        });
        // No department is set, so cardJson() leaves that key out. The avatar address is named
        // whatever the probe finds.
        sharing::CardFields card;
        card.name = userInfo->name;
        card.phone = userInfo->phone;
        card.shortNum = userInfo->shortNum;
        card.company = JTProfile::shareInstance()->getCorpName().value_or("");
        card.email = userInfo->email;
        card.imgurl = avatarUrl;
        longUrl_ = sharing::cardAddress(settings.cardPageSite, card);
        // shareUrl_ starts as the long address and is replaced if a short one comes; the QR
        // picture keeps the long one.
        shareUrl_ = longUrl_;
        getShortUrlWithLongUrl(longUrl_);
        qrImageView_->setImage(sharetiles::qrImage(longUrl_, qrSide));
    } else {
        // Avatar, name and phone are subviews of this view, so hiding it hides all three.
        infoBackView_->setHidden(true);
        setTitle("好友分享");
        longUrl_ = sharing::downloadAddress(
            settings.downloadSite, JTUserInfoManager::shareInstance()->getUID());
        shareUrl_ = longUrl_;
        getShortUrlWithLongUrl(longUrl_);
        qrImageView_->setImage(downloadQr);
    }

    view()->addSubview(buttonScrollView_);
    sharLabel_->setText("分享到");
    sharLabel_->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(sharLabel_);
    addSharButton();
    addSegmentationLine();
}

// Needs userInfo and the frame of sharLabel_, which viewDidLoad() sets before the call. It builds
// the views of both modes; the caller then hides the ones its mode does not use.
void QR_CodeViewController::buildCard()
{
    const double W = ui::Screen::size().width;
    // The page is no base screen: its view starts under the navigation bar.
    const double top = 64 + 16;
    infoBackView_ = std::make_shared<ui::View>(ui::Rect { (W - 240) / 2, top, 240, 44 });
    view()->addSubview(infoBackView_);
    touxiang_ = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, 44, 44 });
    touxiang_->setCornerRadius(22);
    touxiang_->setClipsToBounds(true);
    infoBackView_->addSubview(touxiang_);
    personName_ = std::make_shared<ui::Label>(ui::Rect { 56, 0, 184, 24 });
    personName_->setText(userInfo->name);
    personName_->setFont(ui::Font::system(16));
    infoBackView_->addSubview(personName_);
    personTel_ = std::make_shared<ui::Label>(ui::Rect { 56, 24, 184, 20 });
    personTel_->setText(userInfo->phone);
    personTel_->setTextColor(ui::Color::rgb(102, 102, 102));
    personTel_->setFont(ui::Font::system(13));
    infoBackView_->addSubview(personTel_);

    // As large as the room above the share caption allows (the hint goes under it), at most
    // kQrSide.
    const double qrTop = infoBackView_->frame().maxY() + 20;
    // The subtraction leaves 10 above the hint, 18 for the hint and 10 below it. With qrTop at
    // 144, a 320 by 568 screen has its caption at 340 and gets 340 - 38 - 144 = 158; a 375 by 667
    // screen has room for 236 and is held to 200.
    const double side
        = std::min(kQrSide, std::floor(sharLabel_->frame().minY() - 10 - 18 - 10 - qrTop));
    qrImageView_ = std::make_shared<ui::ImageView>(ui::Rect { (W - side) / 2, qrTop, side, side });
    view()->addSubview(qrImageView_);
    fenXiangLabel_
        = std::make_shared<ui::Label>(ui::Rect { 0, qrImageView_->frame().maxY() + 10, W, 18 });
    fenXiangLabel_->setText("扫描二维码，立即下载[Orbalt]");
    fenXiangLabel_->setTextAlignment(ui::TextAlignment::Center);
    fenXiangLabel_->setTextColor(ui::Color::white(0.4));
    fenXiangLabel_->setFont(ui::Font::named(sharetiles::kFontName, 12));
    view()->addSubview(fenXiangLabel_);
    // Covers the QR picture while the page is on screen; it has nothing to do.
    qrButton_ = ui::Button::create();
    qrButton_->setFrame(qrImageView_->frame());
    // Hidden until viewWillAppear() shows it; viewWillDisappear() hides it again.
    qrButton_->setHidden(true);
    view()->addSubview(qrButton_);
}

void QR_CodeViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    qrButton_->setHidden(false);
}

void QR_CodeViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    qrButton_->setHidden(true);
}

// Fills the scroll view with three buttons whose tags count up from kFirstTag; sharQRCode() relies
// on that order, as do the two arrays.
void QR_CodeViewController::addSharButton()
{
    const double w = ui::Screen::size().width / 320;
    const char* titles[] = { "微信", "朋友圈", "信息" };
    const char* images[] = { "微信", "朋友圈", "icon_text" };
    std::weak_ptr<QR_CodeViewController> weak
        = std::static_pointer_cast<QR_CodeViewController>(shared_from_this());
    double lastX = 0;
    for (int i = 0; i < 3; ++i) {
        // 80 high, or more where the width-scaled picture leaves the title no line of its own.
        const double height = std::max(80.0, 55 * w + ButtonTopImageAndBottomTitle::kTitleGap + 20);
        // The left margin of 32 is not scaled, but the step and the width are: at w = 1 the
        // buttons start at 32, 132 and 232.
        auto button = std::make_shared<ButtonTopImageAndBottomTitle>(
            ui::Rect { 32 + 100 * w * i, 20, 55 * w, height });
        button->setImage(ui::Image::named(images[i]));
        button->imageView().setCornerRadius(4);
        button->setTitle(titles[i]);
        button->setTag(kFirstTag + i);
        // Each callback has its own copy of the tag and only a weak pointer to the page, which
        // owns the buttons.
        button->addAction(
            [weak, tag = kFirstTag + i](ui::Control&) {
                if (auto self = weak.lock())
                    self->sharQRCode(tag);
            },
            ui::ControlEvent::TouchUpInside);
        buttonScrollView_->addSubview(button);
        buttons_.push_back(button);
        lastX = button->frame().minX();
    }
    // The content ends one step after the last button's left edge: at w = 1 that is 332 on a
    // screen 320 wide, so the row can scroll a little.
    buttonScrollView_->setContentSize({ lastX + 100 * w, buttonScrollView_->frame().height() });
}

// Draws a line on either side of the centred caption. At a width of 320 they run from 15 to 124
// and from 196 to 305, which leaves equal margins of 15 and a gap of 72 for the text.
void QR_CodeViewController::addSegmentationLine()
{
    const double W = ui::Screen::size().width;
    const double w = W / 320;
    const double y = sharLabel_->frame().height() / 2 + 0.5;
    for (double x : { 15 * w, W / 2 + 36 * w }) {
        auto line = std::make_shared<ui::View>(ui::Rect { x, y, W / 2 - 51 * w, 1 });
        line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
        sharLabel_->addSubview(line);
    }
}

// Shows the served avatar if it decodes, otherwise one drawn from the name, and uploads the drawn
// one when the server answered 404. avatarSettled_ is set first, so it holds for each outcome,
// failures included.
void QR_CodeViewController::avatarAnswered(const AvatarProbeResult& result)
{
    avatarSettled_ = true;
    // There is no minimum size here, unlike isWorthNaming(): a small body counts if it decodes. A
    // 2xx body that does not decode falls through to the drawn avatar but is not uploaded over,
    // since its status is not 404.
    if (result.status / 100 == 2) {
        foundation::Data bytes(result.body.begin(), result.body.end());
        if (auto image = ui::Image::decode(bytes)) {
            touxiang_->setImage(image);
            return;
        }
    }
    auto drawn = NSUtil::makeDefaultAvatarImage(userInfo->name, false);
    touxiang_->setImage(drawn);
    // Only a server that has no avatar at all gets the drawn one: a failure of any other kind
    // must not replace a real avatar.
    if (!result.isMissing() || !drawn)
        return;
    auto png = drawn->encodePNG();
    if (!png)
        return;
    // Marks that an upload was started, not that it succeeded: it is set before the call and
    // neither callback changes it.
    uploaded_ = true;
    JTPlatformManager::uploadAvatarImage(
        *png, [] { foundation::logInfo("sharing", "上传成功"); },
        [](const JTError&) { foundation::logWarning("sharing", "头像上传失败"); });
}

// Asks for a short form of the address and stores it in shareUrl_ when it comes. Callers set
// shareUrl_ to the long address first, because an empty answer changes nothing; the weak pointer
// lets the page go away in the meantime.
void QR_CodeViewController::getShortUrlWithLongUrl(const std::string& longUrl)
{
    std::weak_ptr<QR_CodeViewController> weak
        = std::static_pointer_cast<QR_CodeViewController>(shared_from_this());
    ShortLinkClient::shorten(SharingSettings::current().shortLinkService, longUrl,
        [weak](std::optional<std::string> shortUrl) {
            if (auto self = weak.lock(); self && shortUrl)
                self->shareUrl_ = *shortUrl;
        });
}

// Handles the three tags set in addSharButton(): the first two post to chat or moments, the third
// sends an SMS, and other values do nothing. shareUrl_ is read at the tap, so the short address is
// used as soon as it is there.
void QR_CodeViewController::sharQRCode(long tag)
{
    const SharingSettings settings = SharingSettings::current();
    if (tag == kFirstTag || tag == kFirstTag + 1) {
        const bool session = tag == kFirstTag;
        shareactions::ChatPost post;
        post.platform = session ? device::SharePlatform::WeChatSession
                                : device::SharePlatform::WeChatTimeline;
        // The chat session gets the download site without its scheme plus "/ravo", in both modes
        // of the page; the timeline gets shareUrl_.
        post.handlerLink
            = session ? SharingSettings::withoutScheme(settings.downloadSite) + "/ravo" : shareUrl_;
        post.link = shareUrl_;
        post.title = session ? "Orbalt" : kTimelineTitle;
        post.text = session ? kSessionText : kTimelineText;
        // The attached picture encodes the product site even when the page itself shows a card's
        // QR code; the card's address travels in the link.
        post.image = sharetiles::qrImage(settings.productSite, qrImageView_->frame().width());
        post.imageUrl = sharing::shareImageAddress(settings.imageServer);
        post.toastOffline = false;
        shareactions::postToChat(view(), post);
    } else if (tag == kFirstTag + 2) {
        shareactions::postSms(kSmsPrefix + shareUrl_);
    }
}
