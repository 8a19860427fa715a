/*
 * Turns one announcement message into a card whose parts are stacked from top to bottom, each
 * placed below the one before. The static measuring step works out the frames and the row height
 * from the message and a screen width, so a height can be had without making a cell. The build
 * step runs that same measurement for the current screen width and puts its views at the resulting
 * frames. Only the factory function runs the build; a cell made with the constructor alone has
 * null views and a height of 0.
 */
#include "app/UI/chat/JTChatMessageAnnouncementCellTableViewCell.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

namespace {

// Applied to the label that measures and to the label that is shown. Font, line limit and emoticon
// lookup must stay equal in both, or the measured height no longer fits the drawn text.
void configureSummary(ui::EmoticonLabel& label)
{
    label.setFont(ui::Font::system(13));
    label.setTextColor(ui::Color::white(0.2));
    label.setNumberOfLines(2);
    label.setLineBreakMode(ui::LineBreakMode::TruncateTail);
    label.setDetectsWebAddresses(false);
    label.setDetectsEmailAddresses(false);
    label.setDetectsPhoneNumbers(false);
    label.setPictureLookup(&JTChatMessageTextCell::emoticonPicture);
}

ui::Size fit(const std::string& text, double fontSize, double width, int lines = 0)
{
    // Empty text takes no room at all, so a missing title leaves only the gaps around it.
    if (text.empty())
        return { 0, 0 };
    ui::TextLayoutOptions o;
    o.maxSize = { width, ui::kUnlimited };
    o.numberOfLines = lines;
    return ui::TextMeasurer::shared().measure(text, ui::Font::system(fontSize), o);
}

}  // namespace

std::string JTChatMessageAnnouncementCellTableViewCell::dateText(std::int64_t timeStamp, double now)
{
    foundation::Calendar calendar;
    foundation::Date today = calendar.startOfDay(foundation::Date { now });
    foundation::Date when { double(timeStamp) };
    // 31535999 is one second short of 365 days (365 * 86400 = 31536000), so a time exactly 365
    // days before today's start already gets the form with the year. Times later today or in the
    // future give a negative difference and keep the short form.
    bool old = today.secondsSince1970 - when.secondsSince1970 > 31535999;
    return foundation::formatDate(when, old ? "yy/MM/dd/ HH:mm" : "MM月dd日 HH:mm");
}

JTChatMessageAnnouncementCellTableViewCell::Geometry
JTChatMessageAnnouncementCellTableViewCell::measure(const MessageModel& message, double screenWidth)
{
    const double k = layout::layoutScaleFactor();
    Geometry g;
    double cardWidth = screenWidth - 20 * k;
    ui::Size title = fit(message.title, 15, screenWidth - 60 * k, 1);
    // Centred on W / 2 in the card's coordinates, as the card starts 10k in.
    g.title = { screenWidth / 2 - title.width / 2, 5 * k, title.width, title.height };
    std::string date = dateText(message.timeStamp, foundation::Clock::shared()->now());
    ui::Size dateSize = fit(date, 14, screenWidth - 30 * k, 1);
    g.date = { 5 * k, g.title.maxY() + 5 * k, dateSize.width, dateSize.height };
    g.picture = { 0, g.date.maxY() + 5 * k, cardWidth, 160 * k };
    // Made on the first call and kept for the life of the process. Every call overwrites its text,
    // so two measurements must not run at the same time.
    static auto* label = [] {
        auto* l = new ui::EmoticonLabel();
        configureSummary(*l);
        return l;
    }();
    label->setEmoticonText(message.msg);
    ui::Size summary = message.msg.empty() ? ui::Size { 0, 0 }
                                           : label->preferredSizeWithMaxWidth(screenWidth - 30 * k);
    g.summary = { 5 * k, g.picture.maxY() + 5 * k, summary.width, summary.height };
    g.card = { 10 * k, 0, cardWidth, g.summary.maxY() + 10 * k };
    // The date's height is not added; the constant allows for it. With k = 1 and heights of 18 for
    // the title, 17 for the date and 32 for the summary, the card is 190 + 67 = 257 high and the
    // row is 32 + 18 + 215 = 265.
    g.rowHeight = summary.height + title.height + 215 * k;
    return g;
}

std::shared_ptr<JTChatMessageAnnouncementCellTableViewCell>
JTChatMessageAnnouncementCellTableViewCell::create(
    std::string reuseIdentifier, const std::shared_ptr<MessageModel>& message)
{
    auto cell
        = std::make_shared<JTChatMessageAnnouncementCellTableViewCell>(std::move(reuseIdentifier));
    cell->build(*message);
    return cell;
}

JTChatMessageAnnouncementCellTableViewCell::JTChatMessageAnnouncementCellTableViewCell(
    std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    setBackgroundColor(ui::Color::clear());
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

void JTChatMessageAnnouncementCellTableViewCell::build(const MessageModel& message)
{
    const double k = layout::layoutScaleFactor();
    Geometry g = measure(message, ui::Screen::bounds().width());
    card_ = std::make_shared<ui::View>(g.card);
    card_->setBackgroundColor(ui::Color::white());
    card_->setBorderWidth(0.5);
    card_->setBorderColor(ui::Color::white(220.0 / 255));
    card_->setCornerRadius(2);
    // The picture spans the full card width, so clipping is what keeps it inside the border and
    // the rounded corners.
    card_->setClipsToBounds(true);
    contentView().addSubview(card_);

    title_ = std::make_shared<ui::Label>();
    title_->setFont(ui::Font::system(15));
    title_->setTextAlignment(ui::TextAlignment::Center);
    title_->setText(message.title);
    title_->setFrame(g.title);
    card_->addSubview(title_);

    date_ = std::make_shared<ui::Label>();
    date_->setFont(ui::Font::system(14));
    date_->setText(dateText(message.timeStamp, foundation::Clock::shared()->now()));
    date_->setFrame(g.date);
    card_->addSubview(date_);

    picture_ = std::make_shared<ui::ImageView>(g.picture);
    auto placeholder = ui::Image::named("cloud_pic_unseen");
    std::string link = message.imageChatData ? message.imageChatData->middleLink : "";
    if (link.empty())
        picture_->setImage(placeholder);
    else
        ui::setImageWithURL(*picture_, link, placeholder, nullptr, {}, chatbubble::imageLoader());
    card_->addSubview(picture_);

    summary_ = std::make_shared<ui::EmoticonLabel>();
    configureSummary(*summary_);
    summary_->setEmoticonText(message.msg);
    summary_->setFrame(g.summary);
    card_->addSubview(summary_);
    heightForCell = g.card.height() + 5 * k;
}
