// The cell builds its views anew for every record and keeps nothing of the previous one. Only
// the row text is measured (for its frame, the same measure rowHeight gives the screen); a
// name too long for the row is cut at the time text rather than drawn under it.
#include "app/UI/workCircle/InformationCell.h"

#include "app/UI/workCircle/DefaultImage.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/UI/workCircle/logic/FindingInterface.h"
#include "app/UI/workCircle/logic/WorkCircleNotificationsModel.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Turns one notification into a table row: who commented or liked and when, the row text, and a
// band quoting the moment. setView is the entry: it clears the row, lets setInfo copy the record
// into plain fields, then builds views from those fields from top to bottom. The row's height is
// asked for separately through the static rowHeight, so both paths share infoTextHeight and must
// agree on font and width. Taps on avatar, name and links go to a weakly held delegate, using the
// fields of the last record set.
double infoScreenWidth()
{
    return ui::Screen::bounds().width();
}

// Natural size of the text on a single line with no width limit; callers shorten the result
// themselves where space is tight.
ui::Size infoLineSize(const std::string& text, double fontSize)
{
    ui::TextLayoutOptions o;
    o.numberOfLines = 1;
    o.lineBreak = ui::LineBreakMode::Clip;
    return ui::TextMeasurer::shared().measure(text, ui::Font::system(fontSize), o);
}

// The row text's measuring label (font 15, unlimited lines), made once.
ui::EmoticonLabel& infoMeasuringLabel()
{
    // Never deleted, so it stays valid until the process ends. Each measurement overwrites its
    // text, so don't keep a result that depends on it. Font, picture lookup and detection settings
    // mirror those emoticonLabel gives the visible row text; if they drift apart, rows get the
    // wrong height.
    static ui::EmoticonLabel* label = [] {
        auto* l = new ui::EmoticonLabel();
        l->setFont(ui::Font::system(15));
        l->setPictureLookup(&workcircle::emoticonPicture);
        l->setDetectsWebAddresses(false);
        l->setDetectsEmailAddresses(false);
        l->setDetectsPhoneNumbers(false);
        return l;
    }();
    return *label;
}

// The placeholder avatar of a name in the current accent colour, drawn once for the last
// names seen: rows coming into view while the list scrolls would draw it anew each time.
std::shared_ptr<ui::Image> infoPlaceholderAvatar(const std::string& name)
{
    static std::unordered_map<std::string, std::shared_ptr<ui::Image>> drawn;
    const ui::Color c = workcircle::skinColor("bgcor6");
    // The colour is part of the key, so after a change of skin the name misses the cache and is
    // drawn in the new accent instead of returning the old picture.
    const std::string key
        = name + '\n' + std::to_string(c.red) + std::to_string(c.green) + std::to_string(c.blue);
    if (auto it = drawn.find(key); it != drawn.end())
        return it->second;
    // Keeps the map bounded without tracking age: when 64 entries are present, the next new name
    // empties it and becomes the only entry.
    if (drawn.size() >= 64)
        drawn.clear();
    return drawn.emplace(key, DefaultImage::makeDefaultAvatar(name)).first->second;
}

// Empty text counts as no height at all rather than one blank line. The width, screen minus 20
// (300 on a 320-point screen), has to equal that of the comment_ frame in setView.
double infoTextHeight(const std::string& text)
{
    if (text.empty())
        return 0;
    ui::EmoticonLabel& label = infoMeasuringLabel();
    label.setEmoticonText(text);
    return label.preferredSizeWithMaxWidth(infoScreenWidth() - 20).height;
}

}  // namespace

InformationCell::InformationCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
{
    setBackgroundColor(ui::Color::white());
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

// Around the text setView lays out 140 fixed points: 62.5 above it, a gap of 12.5, the band of
// 52.5, a gap of 12 and the 0.5 line. If any of these change, kExtraHeight has to follow, as the
// table learns the height only from here.
double InformationCell::rowHeight(const notifyModel& notify)
{
    return infoTextHeight(WorkCircleNotificationsModel::rowText(notify)) + kExtraHeight;
}

// Clears the person fields first, since a reused cell still holds the previous record and the
// branches below may assign nothing.
void InformationCell::setInfo(const notifyModel& n)
{
    userInfo = nullptr;
    blogger.clear();
    time.clear();
    // Types 1 to 3 take their person from the comment, every other type from the liker. A type 2
    // record without a comment does not fall back to its liker; it ends up with the blank person.
    if (n.notify_type >= 1 && n.notify_type <= 3) {
        if (n.comment) {
            userInfo = n.comment->userInfo;
            time = n.comment->create_time;
            blogger = workcircle::bloggerOf(n.comment->owner_id);
        }
    } else if (n.liker) {
        userInfo = n.liker->userInfo;
        time = n.liker->creatTime;
        // A like names its person by phone only.
        if (userInfo)
            blogger = workcircle::bloggerForPhone(userInfo->phone, "");
    }
    // From here on userInfo is never null, so the reads below need no checks. The blank person has
    // no phone, which makes userDetail open nobody.
    if (!userInfo)
        userInfo = std::make_shared<EmployeeModel>();
    name = userInfo->name;
    companyName = userInfo->orgName;
    phoneNumber = userInfo->phone;
    headImageUrl = userInfo->avatarimgurl;
    commentContent = WorkCircleNotificationsModel::rowText(n);
    const auto* pictures = n.moment ? &n.moment->pictures() : nullptr;
    hasImage = pictures && !pictures->empty();
    dynamicImgUrl = hasImage ? pictures->front().small_link : std::string();
    const std::string author = n.moment && n.moment->userInfo ? n.moment->userInfo->name : "";
    // Gives "Ann : Hello" for a moment by Ann. A missing author leaves the part before the colon
    // empty, and a missing moment leaves just the separator.
    dynamicContent = author + " : " + (n.moment ? n.moment->content : std::string());
}

// Shared by the row text and the quote. It calls shared_from_this, so the cell must already be
// owned by a shared_ptr.
std::shared_ptr<ui::EmoticonLabel> InformationCell::emoticonLabel(
    const ui::Rect& frame, double fontSize, const ui::Color& color, const std::string& text)
{
    auto label = std::make_shared<ui::EmoticonLabel>(frame);
    label->setFont(ui::Font::system(fontSize));
    label->setTextColor(color);
    label->setPictureLookup(&workcircle::emoticonPicture);
    label->setDetectsWebAddresses(false);
    label->setDetectsEmailAddresses(false);
    label->setDetectsPhoneNumbers(false);
    label->setEmoticonText(text);
    // The label's own detection is off and addresses are added as links by hand. The ranges are
    // found in the shown text, not in the text passed in, because emoticon codes can make the two
    // differ in length; the text must therefore be set first.
    for (const auto& range : workcircle::webAddressRanges(label->shownText()))
        label->addLink(range, foundation::substringWithRange(label->shownText(), range));
    label->setDelegate(std::static_pointer_cast<InformationCell>(shared_from_this()));
    label->setUserInteractionEnabled(true);
    return label;
}

// Passing null empties the row. knownTextHeight, if given, becomes the height of the row text, so
// it must be the height for this same record at the current screen width.
void InformationCell::setView(
    const std::shared_ptr<notifyModel>& notify, std::optional<double> knownTextHeight)
{
    // Loops over a copy, because removing a view changes the list of subviews being walked.
    for (auto& v : std::vector<std::shared_ptr<ui::View>>(contentView().subviews()))
        v->removeFromSuperview();
    // Dropping the old views also matters for parts that are not always rebuilt: thumbnail_ stays
    // null for a moment without pictures, and all of them stay null for a null record.
    avatar_.reset();
    nameButton_.reset();
    nameLabel_.reset();
    company_.reset();
    time_.reset();
    comment_.reset();
    band_.reset();
    thumbnail_.reset();
    quote_.reset();
    border_.reset();
    if (!notify)
        return;
    setInfo(*notify);
    const double W = infoScreenWidth();
    // The cell holds the buttons and the buttons hold their actions, so a strong reference
    // captured there would keep the cell alive for good.
    std::weak_ptr<InformationCell> weak
        = std::static_pointer_cast<InformationCell>(shared_from_this());

    avatar_ = ui::Button::create();
    avatar_->setFrame({ 12, 10, 40.5, 40 });
    avatar_->setTag(kAvatarTag);
    avatar_->setCornerRadius(20);
    avatar_->setClipsToBounds(true);
    avatar_->imageView().setContentMode(ui::ContentMode::ScaleAspectFill);
    auto placeholder = infoPlaceholderAvatar(name);
    avatar_->setImage(placeholder);
    ui::ImageLoadOptions options;
    options.retryFailed = true;
    ui::setImageWithURL(
        *avatar_, headImageUrl, ui::ControlState::Normal, placeholder, nullptr, options);
    avatar_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->userDetail(kAvatarTag);
        },
        ui::ControlEvent::TouchUpInside);
    contentView().addSubview(avatar_);

    // The time is laid out before the name, because its left edge decides how much width the name
    // may take.
    const std::string shownTime = FindingInterface::computeShowTime(time).value_or(std::string());
    const ui::Size timeSize = infoLineSize(shownTime, 11);
    time_ = std::make_shared<ui::Label>(
        ui::Rect { W - 10 - timeSize.width, 17.5, timeSize.width, timeSize.height });
    time_->setText(shownTime);
    time_->setFont(ui::Font::system(11));
    time_->setTextColor(ui::Color { 128 / 255.0, 128 / 255.0, 128 / 255.0, 1 });
    time_->setTextAlignment(ui::TextAlignment::Right);
    contentView().addSubview(time_);

    // On a 320-point screen with a time 40 wide, the time starts at 270 and room is 195.5. A name
    // 250 wide is cut to that, and its button ends at 260, leaving 10 free before the time. The
    // lower bound of zero keeps the width from going negative.
    const double room = std::max(0.0, time_->frame().x() - 10 - 52.5 - 12);
    const double w = std::min(infoLineSize(name, 14).width, room);
    nameButton_ = ui::Button::create();
    // 20 high rather than 15: the font's line needs it, centred where the 15-point one was.
    nameButton_->setFrame({ 52.5, 12.5, w + 12, 20 });
    nameButton_->setTag(kNameTag);
    nameButton_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->userDetail(kNameTag);
        },
        ui::ControlEvent::TouchUpInside);
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect { 12, 0, w, 20 });
    nameLabel_->setText(name);
    nameLabel_->setTextColor(workcircle::skinColor("bgcor6"));
    nameLabel_->setFont(ui::Font::system(14));
    nameLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    nameButton_->addSubview(nameLabel_);
    contentView().addSubview(nameButton_);

    // Starts at 64.5, directly under the name's text, and is at most 200 wide; on narrow screens
    // it stops 10 short of the right edge.
    company_ = std::make_shared<ui::Label>(ui::Rect { 64.5, 36, std::min(200.0, W - 74.5), 15 });
    company_->setText(companyName);
    company_->setTextColor(ui::Color { 0.6, 0.6, 0.6, 1 });
    company_->setFont(ui::Font::system(12));
    company_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    contentView().addSubview(company_);

    // The height of 1000 is provisional and is replaced at once by the real one, before the band
    // is placed from this label's bottom edge.
    comment_ = emoticonLabel(
        { 12, 62.5, W - 20, 1000 }, 15, ui::Color { 0.2, 0.2, 0.2, 1 }, commentContent);
    comment_->setFrame(
        { 12, 62.5, W - 20, knownTextHeight.value_or(infoTextHeight(commentContent)) });
    contentView().addSubview(comment_);

    const double bandTop = comment_->frame().maxY() + 12.5;
    band_ = std::make_shared<ui::View>(ui::Rect { 12, bandTop, W - 20, 52.5 });
    band_->setBackgroundColor(ui::Color { 252 / 255.0, 252 / 255.0, 252 / 255.0, 1 });
    contentView().addSubview(band_);
    if (hasImage) {
        thumbnail_ = std::make_shared<ui::ImageView>(ui::Rect { 12, bandTop, 52.5, 52.5 });
        thumbnail_->setContentMode(ui::ContentMode::ScaleAspectFill);
        thumbnail_->setClipsToBounds(true);
        // Made when a row first needs it and then shared by all cells.
        static const auto kPicturePlaceholder = DefaultImage::makeDefaultPicture(std::nullopt);
        ui::setImageWithURL(*thumbnail_, dynamicImgUrl, kPicturePlaceholder, nullptr, options);
        contentView().addSubview(thumbnail_);
    }
    // With a thumbnail the quote starts 10 to its right, otherwise 10 inside the band. Both widths
    // end at the same point, 15 before the band's right edge.
    const ui::Rect quoteFrame = hasImage ? ui::Rect { 74.5, bandTop + 10, W - 97.5, 1000 }
                                         : ui::Rect { 22, bandTop + 10, W - 45, 1000 };
    quote_ = emoticonLabel(quoteFrame, 13, ui::Color { 0.4, 0.4, 0.4, 1 }, dynamicContent);
    // The limit has to be set before measuring, or a long moment would report its full height and
    // the quote would run out of the fixed 52.5 band.
    quote_->setLineLimit(2);
    quote_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    const double quoteHeight = quote_->preferredSizeWithMaxWidth(quoteFrame.width()).height;
    quote_->setFrame({ quoteFrame.x(), quoteFrame.y(), quoteFrame.width(), quoteHeight });
    contentView().addSubview(quote_);

    border_ = std::make_shared<ui::View>(ui::Rect { 10, band_->frame().maxY() + 12, W - 10, 0.5 });
    border_->setBackgroundColor(ui::Color { 230 / 255.0, 230 / 255.0, 230 / 255.0, 1 });
    contentView().addSubview(border_);
}

// The name is greyed and its label handed over before the check for a person, so the delegate has
// to clear it even when no person is opened. Phone and blogger must both be present to open one.
void InformationCell::userDetail(long senderTag)
{
    if (senderTag == kNameTag && nameLabel_) {
        nameLabel_->setBackgroundColor(ui::Color { 229 / 255.0, 229 / 255.0, 229 / 255.0, 1 });
        if (auto d = delegate.lock())
            d->recoveryInfomationUserInfoShow(nameLabel_);
    }
    if (phoneNumber.empty() || blogger.empty())
        return;
    if (auto d = delegate.lock())
        d->informationCellOpenPerson(blogger, userInfo);
}

void InformationCell::emoticonLabelDidSelectLink(
    ui::EmoticonLabel&, const std::string& link, ui::EmoticonLinkType type)
{
    // Added is the kind that emoticonLabel's own links carry, so leaving it out would make every
    // address in the row dead. An address that openableAddress refuses is dropped silently.
    if (type != ui::EmoticonLinkType::WebAddress && type != ui::EmoticonLinkType::Added)
        return;
    if (auto url = workcircle::openableAddress(link))
        if (auto d = delegate.lock())
            d->informationCellOpenLink(*url);
}
