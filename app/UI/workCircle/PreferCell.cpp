/*
 * Draws one like as a row with avatar, name, department and time, and passes taps on the person to
 * the delegate. setView discards the old views and lays out the new ones in a chain: the name's
 * width sets where the department starts, the name's height sets the time's top, and the line
 * under the time gives the cell's height. The height is therefore known only after setView has run
 * with a like. Avatar and name both end in personTapped, which works from the like stored there.
 */
#include "app/UI/workCircle/PreferCell.h"

#include "app/UI/workCircle/DetailCellSupport.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/UI/workCircle/logic/FindingInterface.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

std::shared_ptr<PreferCell> PreferCell::create()
{
    return std::make_shared<PreferCell>();
}

PreferCell::PreferCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

void PreferCell::setView(const std::shared_ptr<EcircleMomentDelivery>& like)
{
    // Walks a copy of the list, because each removal changes the content view's own list.
    for (auto& v : std::vector<std::shared_ptr<ui::View>>(contentView().subviews()))
        v->removeFromSuperview();
    like_ = like;
    if (!like)
        return;
    // Takes the place of a missing userInfo, so the layout runs with that record's default texts;
    // personTapped later stops on the missing person.
    static const EmployeeModel kNobody;
    const EmployeeModel& who = like->userInfo ? *like->userInfo : kNobody;
    const double W = ui::Screen::bounds().width();
    std::weak_ptr<PreferCell> weak = std::static_pointer_cast<PreferCell>(shared_from_this());

    avatar_ = ui::Button::create();
    avatar_->setFrame({ 10, 12.5, 40, 40 });
    avatar_->setTag(9999);
    avatar_->setCornerRadius(20);
    avatar_->setClipsToBounds(true);
    // The own like too shows the address the answer gives.
    workcircle::loadDetailAvatar(*avatar_, who.avatarimgurl, who.name);
    avatar_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->personTapped(false);
        },
        ui::ControlEvent::TouchUpInside);
    contentView().addSubview(avatar_);

    const ui::Size nameSize = workcircle::oneLineSize(who.name, 12);
    nameButton_ = ui::Button::create();
    // The name starts at 50 + 12.5 = 62.5, in line with the time below, and has 10 points free on
    // its right. A name 36 wide makes the button 58.5 wide, ending at 108.5, which leaves 320 -
    // 108.5 - 10 = 201.5 for the department.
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
    // Lets taps on the name reach the button under it.
    name_->setUserInteractionEnabled(false);
    nameButton_->addSubview(name_);
    contentView().addSubview(nameButton_);

    // The department ends 10 points before x = 320 on every screen width.
    const double companyX = nameButton_->frame().maxX();
    company_ = workcircle::detailLabel({ companyX, 17.5, std::max(0.0, 320 - companyX - 10),
                                           workcircle::oneLineSize(who.orgName, 12).height },
        12, ui::Color::white(0.6));
    company_->setText(who.orgName);
    contentView().addSubview(company_);

    // A time that cannot be shown becomes an empty text; the row keeps its layout.
    const std::string timeText = FindingInterface::computeShowTime(like->create_time).value_or("");
    const ui::Size timeSize = workcircle::oneLineSize(timeText, 11);
    time_ = workcircle::detailLabel(
        { 62.5, nameButton_->frame().maxY() + 10, timeSize.width, timeSize.height }, 11,
        ui::Color::rgb(128, 128, 128));
    time_->setText(timeText);
    contentView().addSubview(time_);

    auto border = std::make_shared<ui::View>(
        ui::Rect { 62.5, time_->frame().maxY() + 17.5, W - 62.5, 0.5 });
    border->setBackgroundColor(ui::Color::rgb(230, 230, 230));
    contentView().addSubview(border);
    // With a name 15 high and a time 14 high: 17.5 + 15 + 10 + 14 + 17.5 + 0.5 = 74.5.
    cellHeight_ = border->frame().maxY();
}

void PreferCell::personTapped(bool name)
{
    if (!like_)
        return;
    auto d = delegate.lock();
    // The highlight comes before the checks on the person, so a tapped name lights up even when
    // nothing opens. The delegate gets the label itself, since nothing in this method takes the
    // colour off again.
    if (name && name_) {
        name_->setBackgroundColor(workcircle::nameHighlight());
        if (d)
            d->recoveryPreferUserInfoShow(name_);
    }
    const auto& person = like_->userInfo;
    if (!person || person->phone.empty())
        return;
    // The contact with the liker's phone, else the like's owner; nobody: nothing opens.
    const std::string blogger = workcircle::bloggerForPhone(person->phone, like_->owner_id);
    if (!blogger.empty() && d)
        d->preferCellOpenPerson(blogger, person);
}
