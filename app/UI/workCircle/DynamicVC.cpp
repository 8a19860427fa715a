// The detail head. Everything is laid out once at creation in plain points; the tabs sit at
// the bottom, so the height is fixed by the text and the grid.
#include "app/UI/workCircle/DynamicVC.h"

#include "app/UI/workCircle/DefaultImage.h"
#include "app/UI/workCircle/DetailCellSupport.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/UI/workCircle/logic/FindingInterface.h"
#include "platform/device/Pasteboard.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <cmath>

// Builds the head view once from a single moment and turns taps on it into calls on a weakly held
// owner. Layout runs strictly downwards: build places author, text, pictures, time and comment
// icon, each from the bottom edge of what came before, then buildTabs closes the view and fixes
// its height. Nothing is measured again later, so changed content needs a new head. Afterwards
// only the tab styles and the name's highlight change here. Taps on the author, a picture or a
// link pass through private handlers that drop what can't be opened before the owner hears of it.
void DynamicTextLabel::performMenuAction(const std::string& action)
{
    if (action == kCopyAction)
        device::Pasteboard::general()->setString(emoticonText());
}

std::shared_ptr<DynamicVC> DynamicVC::create(const std::shared_ptr<EcircleMoment>& moment)
{
    // Building is a separate step because weakSelf uses shared_from_this, which works only once a
    // shared_ptr owns the object. Calling build from the constructor would throw, and a head made
    // without create stays empty.
    auto head = std::make_shared<DynamicVC>(moment);
    head->build();
    return head;
}

DynamicVC::DynamicVC(std::shared_ptr<EcircleMoment> moment)
    : moment_(std::move(moment))
{
    setBackgroundColor(ui::Color::white());
    // Stays empty for a null moment; personTapped takes an empty blogger as nobody to open.
    blogger_ = moment_ ? workcircle::bloggerOf(moment_->owner_id) : std::string();
}

std::weak_ptr<DynamicVC> DynamicVC::weakSelf()
{
    return std::static_pointer_cast<DynamicVC>(shared_from_this());
}

void DynamicVC::build()
{
    // Blank records stand in for a missing moment or author, so the layout below reads m and
    // author without null checks and a null moment still gives a complete head with empty labels.
    static const EcircleMoment kEmpty;
    static const EmployeeModel kNobody;
    const EcircleMoment& m = moment_ ? *moment_ : kEmpty;
    const EmployeeModel& author = m.userInfo ? *m.userInfo : kNobody;
    const double W = ui::Screen::bounds().width();
    auto weak = weakSelf();

    avatar_ = ui::Button::create();
    avatar_->setFrame({ 12, 12.5, 40, 40 });
    avatar_->setTag(9999);
    avatar_->setCornerRadius(20);
    avatar_->setClipsToBounds(true);
    workcircle::loadDetailAvatar(*avatar_, author.avatarimgurl, author.name);
    avatar_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->personTapped(false);
        },
        ui::ControlEvent::TouchUpInside);
    addSubview(avatar_);

    // The button is as wide as the measured name plus 12. It starts at 52, the avatar's right
    // edge, and the label sits 12 inside it, so the name begins at 64, in line with the department
    // below, and the gap beside the avatar is tappable too.
    const double nameWidth = workcircle::oneLineSize(author.name, 14).width;
    nameButton_ = ui::Button::create();
    nameButton_->setFrame({ 52, 18, nameWidth + 12, 14 });
    nameButton_->setTag(10000);
    nameButton_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->personTapped(true);
        },
        ui::ControlEvent::TouchUpInside);
    nameLabel_ = workcircle::detailLabel(workcircle::oneLineFrame({ 12, 0, nameWidth, 14 }, 14), 14,
        workcircle::skinColor("bgcor6"));
    nameLabel_->setText(author.name);
    // The label lies on top of the button and must let touches through, or taps on the name would
    // not reach the button's action.
    nameLabel_->setUserInteractionEnabled(false);
    nameButton_->addSubview(nameLabel_);
    addSubview(nameButton_);

    company_ = workcircle::detailLabel(
        workcircle::oneLineFrame({ 64, nameButton_->frame().maxY() + 6, W - 64, 12 }, 12), 12,
        ui::Color::white(0.6));
    company_->setText(author.orgName);
    addSubview(company_);

    text_ = std::make_shared<DynamicTextLabel>(
        ui::Rect { 12, avatar_->frame().maxY() + 10, W - 25, 1000 });
    workcircle::setDetailText(*text_, m.content, 14, W - 25);
    text_->setDelegate(weak);
    text_->setUserInteractionEnabled(true);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        // The recognizer reports further states while the finger stays down and when it lifts;
        // without this check the menu would be opened again for them.
        if (g.state() != ui::GestureState::Began)
            return;
        if (auto self = weak.lock())
            self->showCopyMenu();
    });
    text_->addGestureRecognizer(press);
    addSubview(text_);

    // With a text 20 high, the text ends at 82.5. Without pictures bottom is 95, the time starts
    // at 105 and the tabs' band at 128.5, which makes the head 176.5 high. Pictures start 10 below
    // the text, and the returned grid bottom takes the place of the 12.5 gap.
    double bottom = m.pictures().empty() ? text_->frame().maxY() + 12.5
                                         : buildPictures(text_->frame().maxY() + 10);

    const ui::Rect timeFrame { 12, bottom + 10, 100, 11 };
    time_ = workcircle::detailLabel(
        workcircle::oneLineFrame(timeFrame, 11), 11, ui::Color::rgb(128, 128, 128));
    time_->setText(FindingInterface::computeShowTime(m.create_time).value_or(""));
    addSubview(time_);

    commentBtn_ = ui::Button::create();
    // Icon size and right margin scale from a 320-point width: 12 wide at x 292 there, about 14
    // wide at x 342 on a 375-point screen.
    commentBtn_->setFrame({ W - 28 * W / 320, timeFrame.y(), 12 * W / 320, 12 * W / 320 });
    commentBtn_->setBackgroundImage(workcircle::skinImage("comment"));
    addSubview(commentBtn_);

    buildTabs(timeFrame.maxY() + 12.5);
}

// Places at most nine pictures and returns the lowest edge reached. Cells repeat every 85 points,
// three to a row, but four pictures form a two by two square: heights are 95 for one picture, 80
// for two or three, 165 for four to six and 250 for seven to nine. It reads moment_ unchecked, so
// call it only when the moment has pictures.
double DynamicVC::buildPictures(double top)
{
    const auto& pictures = moment_->pictures();
    const std::size_t n = std::min<std::size_t>(pictures.size(), 9);
    const double side = n == 1 ? 95 : 80;
    const std::size_t perRow = n == 4 ? 2 : 3;
    auto placeholder = DefaultImage::makeDefaultPicture(std::nullopt);
    ui::ImageLoadOptions options;
    options.retryFailed = true;
    auto weak = weakSelf();
    double bottom = top;
    for (std::size_t i = 0; i < n; ++i) {
        auto b = ui::Button::create();
        b->setFrame({ 12 + 85 * static_cast<double>(i % perRow),
            top + 85 * static_cast<double>(i / perRow), side, side });
        b->setTag(kFirstPictureTag + static_cast<long>(i));
        b->imageView().setContentMode(ui::ContentMode::ScaleAspectFill);
        b->setClipsToBounds(true);
        b->adjustsImageWhenHighlighted = false;
        b->setImage(placeholder);
        ui::setImageWithURL(
            *b, pictures[i].small_link, ui::ControlState::Normal, placeholder, nullptr, options);
        // The captured i is also the button's place in pictures_, because buttons are appended in
        // loop order; pictureTapped relies on that match.
        b->addAction(
            [weak, i](ui::Control&) {
                if (auto self = weak.lock())
                    self->pictureTapped(i);
            },
            ui::ControlEvent::TouchUpInside);
        addSubview(b);
        bottom = std::max(bottom, b->frame().maxY());
        pictures_.push_back(std::move(b));
    }
    return bottom;
}

// Must run last, as it sets viewHeight_ and the view's own frame from the bottom line. The tab
// buttons get no action here, and the counts stay without text until the owner sets them.
void DynamicVC::buildTabs(double top)
{
    const double W = ui::Screen::bounds().width();
    const ui::Color line = ui::Color::rgb(230, 230, 230);
    auto band = std::make_shared<ui::View>(ui::Rect { 0, top, W, 10 });
    band->setBackgroundColor(ui::Color::rgb(252, 252, 252));
    band->setBorderWidth(0.5);
    band->setBorderColor(line);
    addSubview(band);

    const double tabsTop = band->frame().maxY();
    commentTab_ = ui::Button::create();
    commentTab_->setFrame({ 0, tabsTop, 160, 38 });
    commentLabel_ = workcircle::detailLabel(
        workcircle::oneLineFrame({ 50, 12, 38, 14 }, 14), 14, ui::Color::black());
    commentLabel_->setText("评论");
    commentLabel_->setTextAlignment(ui::TextAlignment::Right);
    commentCount_ = workcircle::detailLabel(
        workcircle::oneLineFrame({ 98, 12, 50, 14 }, 14), 14, ui::Color::black());
    for (auto& l : { commentLabel_, commentCount_ }) {
        l->setUserInteractionEnabled(false);
        commentTab_->addSubview(l);
    }
    addSubview(commentTab_);
    auto separator = std::make_shared<ui::View>(ui::Rect { W / 2 - 1, tabsTop + 12, 0.5, 14 });
    separator->setBackgroundColor(line);
    addSubview(separator);

    preferTab_ = ui::Button::create();
    preferTab_->setFrame({ W / 2, tabsTop, W / 2, 38 });
    preferLabel_ = workcircle::detailLabel(
        workcircle::oneLineFrame({ 60, 12, 28, 14 }, 14), 14, ui::Color::black());
    preferLabel_->setText("赞");
    preferLabel_->setTextAlignment(ui::TextAlignment::Right);
    preferCount_ = workcircle::detailLabel(
        workcircle::oneLineFrame({ 88, 12, 50, 14 }, 14), 14, ui::Color::black());
    for (auto& l : { preferLabel_, preferCount_ }) {
        l->setUserInteractionEnabled(false);
        preferTab_->addSubview(l);
    }
    addSubview(preferTab_);

    // Drawn inside the last half point of the tabs, so it adds nothing to the height.
    auto bottomLine
        = std::make_shared<ui::View>(ui::Rect { 0, commentTab_->frame().maxY() - 0.5, W, 0.5 });
    bottomLine->setBackgroundColor(line);
    addSubview(bottomLine);
    const ui::Color accent = workcircle::skinColor("bgcor6");
    // Both underlines end flush with the bottom line. Neither is hidden here, so one of the two
    // click style methods has to run before a single tab looks selected.
    commentBorder_
        = std::make_shared<ui::View>(ui::Rect { 32, bottomLine->frame().maxY() - 1, 88, 1 });
    commentBorder_->setBackgroundColor(accent);
    addSubview(commentBorder_);
    preferBorder_ = std::make_shared<ui::View>(
        ui::Rect { W / 2 + 36, bottomLine->frame().maxY() - 1, 88, 1 });
    preferBorder_->setBackgroundColor(accent);
    addSubview(preferBorder_);
    viewHeight_ = bottomLine->frame().maxY();
    setFrame({ 0, 0, W, viewHeight_ });
}

// Changes only the look: darker text (0.2 against 0.6) and the underline mark the chosen tab.
// Showing the matching list is the owner's part. Both style methods set every label and both
// underlines, so they may be called in any order or repeatedly.
void DynamicVC::setCommentListClickStyle()
{
    for (auto& l : { commentLabel_, commentCount_ })
        l->setTextColor(ui::Color::white(0.2));
    for (auto& l : { preferLabel_, preferCount_ })
        l->setTextColor(ui::Color::white(0.6));
    commentBorder_->setHidden(false);
    preferBorder_->setHidden(true);
    setNeedsDisplay();
}

void DynamicVC::setPreferListClickStyle()
{
    for (auto& l : { commentLabel_, commentCount_ })
        l->setTextColor(ui::Color::white(0.6));
    for (auto& l : { preferLabel_, preferCount_ })
        l->setTextColor(ui::Color::white(0.2));
    commentBorder_->setHidden(true);
    preferBorder_->setHidden(false);
    setNeedsDisplay();
}

void DynamicVC::removeCommentEnter()
{
    if (auto d = delegte.lock())
        d->removeCommentEnter();
}

void DynamicVC::showCopyMenu()
{
    // The label becomes first responder before the menu appears, because it is the label that
    // accepts the copy action and carries it out.
    text_->becomeFirstResponder();
    auto& menu = ui::MenuController::shared();
    menu.setMenuItems({ { "复制", DynamicTextLabel::kCopyAction } });
    menu.setTargetRect(text_->frame(), shared_from_this());
    menu.setMenuVisible(true, true);
}

// A tap on the name greys it and hands the label to the owner even when nobody can be opened, so
// the owner has to clear the grey in that case too. A tap on the avatar (name false) skips this.
// Opening needs an author with a phone and a non-empty blogger.
void DynamicVC::personTapped(bool name)
{
    auto d = delegte.lock();
    if (name) {
        nameLabel_->setBackgroundColor(workcircle::nameHighlight());
        if (d)
            d->recoveryHeaderUserInfoShow(nameLabel_);
    }
    if (!moment_ || !moment_->userInfo || moment_->userInfo->phone.empty() || blogger_.empty())
        return;
    if (d)
        d->headerOpenPerson(blogger_, moment_->userInfo);
}

void DynamicVC::pictureTapped(std::size_t index)
{
    auto d = delegte.lock();
    if (!d)
        return;
    // Comes before the frames are read, so that anything the owner moves while hiding the keyboard
    // is already in place when they are measured.
    d->hiddenKeyBoard();
    if (index >= pictures_.size())
        return;
    std::vector<ui::Rect> rects;
    // Frames of all the pictures are sent, not just the tapped one, in the order of the indices.
    // The image passed along is whatever the button shows now, which may still be the placeholder.
    for (const auto& p : pictures_)
        rects.push_back(p->convertRectTo(p->bounds(), nullptr));
    d->headerShowPictures(index, rects, pictures_[index]->currentImage());
}

void DynamicVC::emoticonLabelDidSelectLink(
    ui::EmoticonLabel&, const std::string& link, ui::EmoticonLinkType type)
{
    // Other kinds of link are ignored, and so is an address that openableAddress turns down; the
    // owner is called only with the address that function returned.
    if (type != ui::EmoticonLinkType::WebAddress && type != ui::EmoticonLinkType::Added)
        return;
    if (auto url = workcircle::openableAddress(link))
        if (auto d = delegte.lock())
            d->headerOpenLink(*url);
}
