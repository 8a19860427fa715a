// The card page's address is built once the avatar probe ends (an answer of more than 100 bytes
// names the avatar's address); until then the tiles are disabled, so no share can carry an
// address without it.
#include "app/UI/sharing/PersonShareVC.h"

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
#include "app/contacts/JTContactsDatabase.h"

#include "platform/device/Analytics.h"
#include "platform/device/ShareSdk.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <cassert>
#include <utility>

PersonShareVC::PersonShareVC(std::shared_ptr<const JTUserInfo> userInfo, bool isFromContacts)
    : userInfo_(std::move(userInfo))
    , isFromContacts_(isFromContacts)
{
    // The person must not be null: initView() and avatarProbed() use the pointer without another
    // check.
    assert(userInfo_ && "a card page needs a person");
}

void PersonShareVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    setTitle("我的二维码");
    initView();
}

void PersonShareVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // This name must stay equal to the one in viewWillDisappear(), which closes the same page.
    device::Analytics::shared()->beginPage("person_scanlife");
}

void PersonShareVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage("person_scanlife");
}

// Builds the whole page at once but leaves the QR view empty and the tiles disabled;
// avatarProbed() fills in the rest when the probe ends. The probe is started last, after the views
// and buttons it will touch exist.
void PersonShareVC::initView()
{
    using layout::scaled;
    const float f = layout::layoutScaleFactor();
    // The left edge is scaled twice in part: at a factor of 1 it is 67 + 15 = 82, at 1.2 it is 1.2
    // * (67 + 18) = 102.
    backViewForPerson_ = std::make_shared<ui::View>(
        ui::Rect { static_cast<double>(f * (67 + 15 * f)), scaled(60), scaled(240), scaled(56) });
    backViewForPerson_->setBackgroundColor(ui::Color::clear());
    view()->addSubview(backViewForPerson_);

    avatarView_ = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, scaled(56), scaled(56) });
    // Half the side as the radius gives a circle, and the clipping cuts the picture to it.
    avatarView_->setCornerRadius(scaled(56) / 2);
    avatarView_->setClipsToBounds(true);
    avatarView_->setBackgroundColor(view()->backgroundColor());
    // The avatar drawn from the name stays on screen unless the probe brings a picture that
    // decodes.
    avatarView_->setImage(NSUtil::makeDefaultAvatarImage(userInfo_->name, false));
    backViewForPerson_->addSubview(avatarView_);

    nameLabel_ = std::make_shared<ui::Label>(ui::Rect { scaled(66), 0, scaled(180), scaled(32) });
    // The font follows the screen's width and not the layout factor: 16 points at a width of 320,
    // 18.75 at 375.
    nameLabel_->setFont(ui::Font::system(ui::Screen::size().width / 320 * 16));
    nameLabel_->setText(userInfo_->name);
    backViewForPerson_->addSubview(nameLabel_);
    phoneLabel_
        = std::make_shared<ui::Label>(ui::Rect { scaled(66), scaled(32), scaled(180), scaled(24) });
    phoneLabel_->setTextColor(ui::Color::rgb(102, 102, 102));
    phoneLabel_->setText(userInfo_->phone);
    backViewForPerson_->addSubview(phoneLabel_);

    qrCodeImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect { scaled(67), scaled(148), scaled(240), scaled(240) });
    view()->addSubview(qrCodeImageView_);

    device::ShareSdk::shared()->setAppKey(SharingSettings::current().analyticsAppKey);

    shareLabel_ = sharetiles::addCaption(*view(), 481);
    // Held weakly, because the page owns the buttons that keep the callback; the probe's callback
    // uses the same pointer, so an answer that comes after the page is gone does nothing.
    std::weak_ptr<PersonShareVC> weak = std::static_pointer_cast<PersonShareVC>(shared_from_this());
    buttons_ = sharetiles::addTileRow(*view(), 516,
        { { "微信", "微信" }, { "朋友圈", "朋友圈" }, { "短信", "icon_text" },
            { "复制链接", "icon_lian" } },
        [weak](long tag) {
            if (auto self = weak.lock())
                self->share(tag);
        });
    for (const auto& button : buttons_)
        button->setEnabled(false);

    // Kept in a member because avatarProbed() may have to name it in the card.
    avatarUrl_ = JTPlatformAPI::getAvatarUrlStr(userInfo_->userID);
    AvatarProbe::probe(avatarUrl_, [weak](AvatarProbeResult result) {
        if (auto self = weak.lock())
            self->avatarProbed(result);
    });
}

// Runs when the probe ends, with or without an answer, and takes the page from waiting to ready:
// it completes the card, builds the address from it, draws the QR picture and then enables the
// tiles. The card must be complete before cardAddress() is called, since the address is a snapshot
// of its fields.
void PersonShareVC::avatarProbed(const AvatarProbeResult& result)
{
    if (result.isWorthNaming()) {
        foundation::Data bytes(result.body.begin(), result.body.end());
        // A body of more than 100 bytes that is no picture leaves the drawn avatar in place, yet
        // the address is still named below, since that depends only on status and size.
        if (auto image = ui::Image::decode(bytes))
            avatarView_->setImage(image);
    }
    card_.name = userInfo_->name;
    card_.phone = userInfo_->phone;
    card_.shortNum = userInfo_->shortNum;
    card_.email = userInfo_->email;
    card_.imgurl = result.isWorthNaming() ? avatarUrl_ : "";
    if (isFromContacts_) {
        card_.company = userInfo_->company;
        card_.department = userInfo_->deptName;
    } else {
        card_.company = JTProfile::shareInstance()->getCorpName().value_or("");
        // Stays empty when the person has no department entry, the first entry is null, the store
        // cannot be opened or it does not know the department. The card then still has the
        // department key, with an empty value.
        std::string department;
        if (!userInfo_->userDeptInfoArray.empty() && userInfo_->userDeptInfoArray.front()) {
            if (auto store = JTContactsDatabase::create()) {
                if (auto dept
                    = store->getLocalDeptData(userInfo_->userDeptInfoArray.front()->belongDeptID))
                    department = dept->deptName;
            }
        }
        card_.department = department;
    }
    const SharingSettings settings = SharingSettings::current();
    longUrl_ = sharing::cardAddress(settings.productSite, card_);
    // Set before the short link is requested, so that its answer overwrites the long address and
    // not the reverse.
    shareUrl_ = longUrl_;
    std::weak_ptr<PersonShareVC> weak = std::static_pointer_cast<PersonShareVC>(shared_from_this());
    ShortLinkClient::shorten(
        settings.shortLinkService, longUrl_, [weak](std::optional<std::string> shortUrl) {
            if (auto self = weak.lock(); self && shortUrl)
                self->shareUrl_ = *shortUrl;
        });
    // Drawn from the long address, so the picture does not wait for the short link service.
    qrCodeImageView_->setImage(sharetiles::qrImage(longUrl_, qrCodeImageView_->frame().width()));
    for (const auto& button : buttons_)
        button->setEnabled(true);
    // share() checks this flag itself, because it is public and can be called without going
    // through a disabled tile.
    ready_ = true;
}

// Name and phone are those of the card. The sender's name and the company come from the signed-in
// user's account, also when the card is a colleague's, so card_.company plays no part here.
std::string PersonShareVC::cardText() const
{
    const SharingSettings settings = SharingSettings::current();
    return sharing::cardText(JTUserInfoManager::shareInstance()->getName(), card_.name, card_.phone,
        JTProfile::shareInstance()->getCorpName().value_or(""), settings.productSite);
}

void PersonShareVC::share(long tag)
{
    if (!ready_)
        return;
    switch (tag) {
    case WeChat:
    case Moments: {
        shareactions::ChatPost post;
        post.platform = tag == WeChat ? device::SharePlatform::WeChatSession
                                      : device::SharePlatform::WeChatTimeline;
        // Chat and moments both get shareUrl_, the short address once it has come and the long one
        // before.
        post.handlerLink = shareUrl_;
        post.link = shareUrl_;
        post.title = sharing::kShareTitle;
        post.text = cardText();
        post.image = ui::Image::named("AppLogo");
        shareactions::postToChat(view(), post);
        break;
    }
    case Sms:
        // The message text ends with the product site; the card page's address goes out through
        // the other three channels.
        shareactions::composeSms(view(), sharing::kShareTitle, cardText());
        break;
    case CopyLink:
        shareactions::copyLink(view(), shareUrl_);
        break;
    default:
        break;
    }
}
