/*
 * Draws one conference row. The constructor sets only the cell's own look; the first setView call
 * builds the subviews, and every call then overwrites the dot colour and the three texts, so a
 * cell can be filled again for another conference without leftovers.
 */
#include "app/UI/workapps/JTTeleConferenceCell.h"

#include "app/UI/workapps/internal/ConferenceLook.h"
#include "app/api/models/JTModels.h"

#include "platform/foundation/Locale.h"
#include "platform/ui/Screen.h"

using conferencelook::w;

JTTeleConferenceCell::JTTeleConferenceCell()
    : RXTableViewCell(
        ui::TableViewCellStyle::Subtitle, kReuseIdentifier, {}, {}, w(50), { 0, 0 }, {})
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(ui::Color::clear());
}

std::string JTTeleConferenceCell::titleText(const JTTeleConferceItem& item)
{
    // A conference named "Sync" with 2 of 5 members in the call reads "Sync (2/5)".
    return item.name + " (" + std::to_string(item.online_number) + "/" + std::to_string(item.number)
        + ")";
}

ui::Color JTTeleConferenceCell::statusColor(std::int64_t status)
{
    if (status == kConferenceBooked)
        return ui::Color::rgb(76, 194, 88);
    if (status == kConferenceRunning)
        return ui::Color::rgb(235, 80, 70);
    // Every status other than 0 and 1 ends here, including values the server may add later.
    return ui::Color::rgb(190, 190, 190);
}

void JTTeleConferenceCell::build()
{
    const double width = ui::Screen::size().width;
    auto strip = std::make_shared<ui::View>(ui::Rect { 0, 0, width, w(5) });
    strip->setBackgroundColor(conferencelook::skinColor("bgcor5"));
    contentView().addSubview(strip);
    // The panel starts where the strip ends, at w(5). The dot and labels are its subviews, so
    // their y positions count from the panel's top, not the cell's.
    auto white = std::make_shared<ui::View>(ui::Rect { 0, w(5), width, w(44) });
    white->setBackgroundColor(ui::Color::white());
    contentView().addSubview(white);
    dot_ = std::make_shared<ui::View>(ui::Rect { w(20), w(13), w(5), w(5) });
    // Half of the dot's side, which makes the square a circle.
    dot_->setCornerRadius(w(2.5));
    white->addSubview(dot_);
    const double font = conferencelook::fontSize(12);
    title_ = conferencelook::makeLabel(
        { w(35), w(7), w(200), w(15) }, font, conferencelook::skinColor("cor2"));
    white->addSubview(title_);
    const ui::Color grey = ui::Color::rgb(150, 150, 150);
    creator_ = conferencelook::makeLabel({ w(35), w(25), w(200), w(15) }, font, grey);
    white->addSubview(creator_);
    time_ = conferencelook::makeLabel({ w(200), w(25), w(105), w(15) }, font, grey);
    time_->setTextAlignment(ui::TextAlignment::Right);
    white->addSubview(time_);
}

void JTTeleConferenceCell::setView(const JTTeleConferceItem& item)
{
    // The dot doubles as the "already built" mark. Building again would stack a second set of
    // views over the first.
    if (!dot_)
        build();
    dot_->setBackgroundColor(statusColor(item.status));
    title_->setText(titleText(item));
    auto host = conferencelook::contactWithPhone(item.creator);
    // With no matching contact the text is set to empty, which also clears the host of the
    // conference shown before.
    creator_->setText(host ? host->name : std::string());
    time_->setText(
        foundation::formatDate(foundation::Date { item.start_time }, "yyyy/MM/dd HH:mm"));
}
