// A comment row. Its height is measured the same way as heightFor() lays it out, so the
// screen can measure each comment once, when it arrives, and never lay out a cell for it.
#include "app/UI/workCircle/CommentCell.h"

#include "app/UI/workCircle/DetailCellSupport.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/UI/workCircle/logic/FindingInterface.h"
#include "app/api/JTPlatformAPI.h"
#include "platform/device/Pasteboard.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

// Cells are to be made here and not by the constructor alone: the long press needs a weak
// reference to the cell, which exists once a shared_ptr owns it. The reference is weak because the
// cell holds the recognizer, whose callback would otherwise keep the cell alive.
std::shared_ptr<CommentCell> CommentCell::create()
{
    auto cell = std::make_shared<CommentCell>();
    std::weak_ptr<CommentCell> weak = cell;
    cell->press_
        = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
              auto self = weak.lock();
              if (!self)
                  return;
              // Clears the highlight personTapped() may have left, whatever state the press
              // reports. Before the first setView() there is no name label yet.
              if (self->name_)
                  self->name_->setBackgroundColor(ui::Color::clear());
              // A long press also reports later states, such as its end; acting on those would
              // show the menu again.
              if (g.state() == ui::GestureState::Began)
                  self->showMenu();
          });
    cell->press_->minimumPressDuration = 0.5;
    cell->addGestureRecognizer(cell->press_);
    return cell;
}

CommentCell::CommentCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

// Needs a cell already owned by a shared_ptr, otherwise shared_from_this() throws; setView()
// therefore has the same requirement.
std::weak_ptr<CommentCell> CommentCell::weakSelf()
{
    return std::static_pointer_cast<CommentCell>(shared_from_this());
}

double CommentCell::heightFor(const EcircleMomentDelivery& comment)
{
    // The name takes one line of its font whatever it says; the text is measured as drawn, by
    // one label set up as the cell's once: each setting rebuilds the shown text, so from row
    // to row only the text changes.
    static ui::EmoticonLabel measure;
    // The static initializer runs on the first call alone. The empty text doesn't matter, since
    // the real one is set right after.
    static const bool ready = [] {
        workcircle::setDetailText(measure, "", 14, kTextWidth, false);
        return true;
    }();
    (void)ready;
    measure.setEmoticonText(workcircle::commentShownText(comment));
    const double textHeight = measure.preferredSizeWithMaxWidth(kTextWidth).height;
    const double nameHeight = ui::TextMeasurer::shared().lineHeight(ui::Font::system(12));
    // The terms follow setView()'s layout from top to bottom, so a margin changed there must
    // change here too. With a name line of 14 and a text of 34 the sum is 90.5, the y at which the
    // border is placed.
    return nameHeight + 17.5 + 12.5 + textHeight + 12.5;
}

void CommentCell::setView(const std::shared_ptr<EcircleMomentDelivery>& comment)
{
    // Loops over a copy, because removing a view changes the list of subviews being walked.
    for (auto& v : std::vector<std::shared_ptr<ui::View>>(contentView().subviews()))
        v->removeFromSuperview();
    // A null comment leaves an empty row: the menu and tap handlers check comment_ and return,
    // while cellHeight_ keeps its earlier value.
    comment_ = comment;
    if (!comment)
        return;
    // A comment without userInfo is drawn with this empty record's fields, so the layout below
    // needs no null checks.
    static const EmployeeModel kNobody;
    const EmployeeModel& who = comment->userInfo ? *comment->userInfo : kNobody;
    const double W = ui::Screen::bounds().width();
    const std::string uid = workcircle::currentUid();
    // Set before the avatar is loaded, which depends on it; the menu later uses it to decide on
    // "删除".
    isMine_ = workcircle::isOwnedBy(comment->owner_id, uid);
    auto weak = weakSelf();

    avatar_ = ui::Button::create();
    avatar_->setFrame({ 10, 12.5, 40, 40 });
    avatar_->setTag(9999);
    avatar_->setCornerRadius(20);
    avatar_->setClipsToBounds(true);
    workcircle::loadDetailAvatar(
        *avatar_, isMine_ ? JTPlatformAPI::getAvatarUrlStr(uid) : who.avatarimgurl, who.name);
    avatar_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->personTapped(false);
        },
        ui::ControlEvent::TouchUpInside);
    contentView().addSubview(avatar_);

    // The button starts at 50 and its label 12.5 further in, so the name lines up with the comment
    // text at 62.5. A name 40 wide gives a button 62.5 wide that ends at 112.5, where the
    // department begins.
    const ui::Size nameSize = workcircle::oneLineSize(who.name, 12);
    nameButton_ = ui::Button::create();
    nameButton_->setFrame({ 50, 17.5, nameSize.width + 22.5, nameSize.height });
    nameButton_->setTag(10000);
    nameButton_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->personTapped(true);
        },
        ui::ControlEvent::TouchUpInside);
    name_ = workcircle::detailLabel(
        { 12.5, 0, nameSize.width, nameSize.height }, 12, workcircle::skinColor("bgcor6"));
    name_->setText(who.name);
    // Lets taps on the name reach the button underneath.
    name_->setUserInteractionEnabled(false);
    nameButton_->addSubview(name_);
    contentView().addSubview(nameButton_);

    const std::string timeText
        = FindingInterface::computeShowTime(comment->create_time).value_or("");
    const ui::Size timeSize = workcircle::oneLineSize(timeText, 11);
    time_ = workcircle::detailLabel(
        { W - 10 - timeSize.width, 17.5, timeSize.width, timeSize.height }, 11,
        ui::Color::rgb(128, 128, 128));
    time_->setTextAlignment(ui::TextAlignment::Right);
    time_->setText(timeText);
    contentView().addSubview(time_);

    // The department gets what is left between name and time, so both must be laid out first. With
    // W at 320, a time 50 wide starts at 260; from 112.5 that leaves 260 - 5 - 112.5 = 142.5. A
    // name reaching past the time would make this negative, hence the floor of 0.
    const double companyX = nameButton_->frame().maxX();
    company_ = workcircle::detailLabel(
        { companyX, 17.5, std::max(0.0, time_->frame().x() - 5 - companyX),
            workcircle::oneLineSize(who.orgName, 12).height },
        12, ui::Color::white(0.6));
    company_->setText(who.orgName);
    contentView().addSubview(company_);

    text_ = std::make_shared<ui::EmoticonLabel>(
        ui::Rect { 62.5, nameButton_->frame().maxY() + 12.5, kTextWidth, 1000 });
    workcircle::setDetailText(*text_, workcircle::commentShownText(*comment), 14, kTextWidth);
    text_->setDelegate(weak);
    text_->setUserInteractionEnabled(true);
    contentView().addSubview(text_);

    // Placed from text_'s frame, so this has to come after setDetailText(); cellHeight_ in turn is
    // the border's lower edge.
    auto border = std::make_shared<ui::View>(
        ui::Rect { 62.5, text_->frame().maxY() + 12.5, W - 62.5, 0.5 });
    border->setBackgroundColor(ui::Color::rgb(230, 230, 230));
    contentView().addSubview(border);
    cellHeight_ = border->frame().maxY();
}

void CommentCell::showMenu()
{
    if (!comment_ || !text_)
        return;
    becomeFirstResponder();
    auto& menu = ui::MenuController::shared();
    std::vector<ui::MenuItem> items { { "复制", kCopyAction } };
    if (isMine_)
        items.push_back({ "删除", kDeleteAction });
    menu.setMenuItems(std::move(items));
    // The frame is in the superview's coordinates, so the two arguments belong together.
    menu.setTargetRect(text_->frame(), text_->superview());
    menu.setMenuVisible(true, true);
}

bool CommentCell::canPerformMenuAction(const std::string& action) const
{
    // Must agree with the items showMenu() offers: an action added there has to be allowed here as
    // well.
    return action == kCopyAction || (action == kDeleteAction && isMine_);
}

void CommentCell::performMenuAction(const std::string& action)
{
    if (!comment_)
        return;
    if (action == kCopyAction) {
        // The comment as written, without the reply's "回复…" prefix.
        device::Pasteboard::general()->setString(comment_->content);
    } else if (action == kDeleteAction && isMine_) {
        // The cell passes on the id and leaves its own row as it is; what happens to the comment
        // is up to the delegate.
        if (auto d = delegate.lock())
            d->deleteTableViewCell(comment_->comment_id);
    }
}

// `name` tells a tap on the name from one on the avatar. The name is highlighted even if no person
// can be opened afterwards.
void CommentCell::personTapped(bool name)
{
    if (!comment_)
        return;
    auto d = delegate.lock();
    if (name && name_) {
        name_->setBackgroundColor(workcircle::nameHighlight());
        if (d)
            d->recoveryCommentUserInfoShow(name_);
    }
    // Without a person, a phone or a blogger id the tap opens nothing.
    const auto& person = comment_->userInfo;
    if (!person || person->phone.empty())
        return;
    const std::string blogger = workcircle::bloggerOf(comment_->owner_id);
    if (!blogger.empty() && d)
        d->commentCellOpenPerson(blogger, person);
}

void CommentCell::emoticonLabelDidSelectLink(
    ui::EmoticonLabel&, const std::string& link, ui::EmoticonLinkType type)
{
    if (type != ui::EmoticonLinkType::WebAddress && type != ui::EmoticonLinkType::Added)
        return;
    // Addresses that openableAddress() turns down are dropped silently.
    if (auto url = workcircle::openableAddress(link))
        if (auto d = delegate.lock())
            d->commentCellOpenLink(*url);
}
