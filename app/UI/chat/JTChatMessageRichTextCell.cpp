// The card's content comes from the message's own body on every build and refill. An own
// card's link text may reach the title's right edge (W - 70); the bubble grows with it.
#include "app/UI/chat/JTChatMessageRichTextCell.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "platform/foundation/Json.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace {

// The shown labels and the measuring one all get their settings here, so a measured size fits the
// text as it is drawn.
void configure(ui::EmoticonLabel& label, double fontSize, int lines)
{
    label.setFont(ui::Font::system(fontSize));
    label.setTextColor(ui::Color::white(0.2));
    label.setNumberOfLines(lines);
    label.setLineBreakMode(ui::LineBreakMode::TruncateTail);
    label.setPictureLookup(&JTChatMessageTextCell::emoticonPicture);
}

void detect(ui::EmoticonLabel& label, bool on)
{
    label.setDetectsWebAddresses(on);
    label.setDetectsEmailAddresses(on);
    label.setDetectsPhoneNumbers(on);
}

// One label serves every measurement and is set up again on each call, because title and link text
// differ in font size and line limit. A maximum width of zero or less gives an empty size; the
// result is never wider than maxWidth.
ui::Size preferred(const std::string& text, double fontSize, int lines, double maxWidth)
{
    static auto* label = new ui::EmoticonLabel();
    configure(*label, fontSize, lines);
    label->setEmoticonText(text);
    if (maxWidth <= 0)
        return { 0, 0 };
    ui::Size s = label->preferredSizeWithMaxWidth(maxWidth);
    return { std::min(s.width, maxWidth), s.height };
}

// The incoming link text's limit, by screen height (not a multiple of the scale factor).
double incomingLimit(double screenHeight)
{
    if (screenHeight == 736)
        return 230.2;
    if (screenHeight == 568)
        return 186.33334;
    return 212;
}

// The row height depends on the screen alone, not on the card's texts; the two special heights are
// matched exactly.
double fixedRowHeight(double screenHeight)
{
    if (screenHeight == 736)
        return 133.4;
    if (screenHeight == 568)
        return 108.33334;
    return 123;
}

}  // namespace

// The fields are read only after the body proved to be a dictionary; otherwise the card keeps its
// three empty strings.
JTChatMessageRichTextCell::Card JTChatMessageRichTextCell::cardFromBody(const std::string& msg)
{
    Card card;
    foundation::Value body = foundation::Json::parse(msg);
    if (!body.isDictionary())
        return card;
    card.subject = body["subject"].string();
    card.preview = body["preview"].string();
    card.picture = body["picture"].string();
    return card;
}

std::string JTChatMessageRichTextCell::pictureURL(const std::string& picture)
{
    if (picture.empty())
        return {};
    if (picture.rfind("http://", 0) == 0 || picture.rfind("https://", 0) == 0)
        return picture;
    // Any other scheme is refused; a bare host gets the web scheme.
    if (picture.find("://") != std::string::npos || picture.find(':') < picture.find('/'))
        return {};
    return "http://" + picture;
}

// Frames build on each other in order: title, box, link, then the bubble around them. With k = 1,
// t = 20, an incoming title 100 wide and a link text 72 by 48, the title is at (70, 37.5), the box
// at (70, 62.5) and the link at (140, 62.5). The bubble is then at (37, 26), 142 + 43 = 185 wide
// and 122.5 - 37.5 + 23 = 108 high.
JTChatMessageRichTextCell::Geometry JTChatMessageRichTextCell::measure(
    const Card& card, bool isLeft, double timeRowBottom, double screenWidth, double screenHeight)
{
    if (screenHeight <= 0)
        screenHeight = ui::Screen::bounds().height();
    const double k = layout::layoutScaleFactor();
    const double t = timeRowBottom;
    Geometry g;
    ui::Size title = preferred(card.subject, 11, 2, 175 * k);
    g.title = { isLeft ? 70 : screenWidth - 70 - title.width, t + 17.5, title.width, 15 };
    g.box = { isLeft ? 70 : g.title.x(), g.title.maxY() + 10 * k, 60 * k, 60 * k };
    g.thumbnail = { 7.5 * k, 7.5 * k, 45 * k, 45 * k };
    double linkX = g.box.maxX() + 10 * k;
    // The incoming limit is an x position, not a width: with k = 1 and the limit 212 the text gets
    // 212 - 130 - 10 = 72. On the own side the room follows the title's width: a title 100 wide
    // leaves 100 - 70 = 30.
    double maxWidth
        = isLeft ? incomingLimit(screenHeight) - g.box.maxX() - 10 * k : (screenWidth - 70) - linkX;
    ui::Size link = preferred(card.preview, 10, 4, maxWidth);
    g.link = { linkX, g.title.maxY() + (isLeft ? 10 : 10 * k), link.width, link.height };
    double c = std::max(g.title.width(), g.link.maxX() - g.box.x());
    double b = std::max(g.link.maxY(), g.box.maxY());
    // The bubble is at least 57 wide, however short the texts are.
    double width = std::max(57.0, c + 43);
    g.bubble = { isLeft ? 37 : g.title.x() - 12 * k, t + 6, width, b - g.title.y() + 23 };
    g.rowHeight = fixedRowHeight(screenHeight) + t;
    return g;
}

std::shared_ptr<JTChatMessageRichTextCell> JTChatMessageRichTextCell::create(
    std::string reuseIdentifier, const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
    std::weak_ptr<JTChatMessageRichTextCellDelegate> delegate)
{
    auto cell = std::make_shared<JTChatMessageRichTextCell>(std::move(reuseIdentifier));
    cell->reuseCell(message, session, isShowTimeStamp, std::move(delegate));
    return cell;
}

JTChatMessageRichTextCell::JTChatMessageRichTextCell(std::string reuseIdentifier)
    : JTChatMessageBaseCell(std::move(reuseIdentifier))
{
}

void JTChatMessageRichTextCell::reuseCell(const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
    std::weak_ptr<JTChatMessageRichTextCellDelegate> delegate)
{
    delegate_ = std::move(delegate);
    // layoutContent() measures and shows card_, so it is replaced before fill(); otherwise the
    // previous message's card could be laid out. A null message gives an empty card here.
    card_ = cardFromBody(message ? message->msg : std::string());
    fill(message, session, isShowTimeStamp);
    // The handler captures nothing and works on the cell it is handed, so it adds no owning
    // reference to this cell. The cast relies on that cell being of this class.
    installTap([](JTChatMessageBaseCell& cell) {
        static_cast<JTChatMessageRichTextCell&>(cell).messageTap();
    });
}

ui::Rect JTChatMessageRichTextCell::layoutContent()
{
    auto& content = contentView();
    const double k = layout::layoutScaleFactor();
    // title_ stands for all four views, which are created together once and then refilled. The
    // thumbnail is a child of box_, so its frame is relative to the box: 7.5 + 45 + 7.5 fills the
    // 60 side, times k.
    if (!title_) {
        title_ = std::make_shared<ui::EmoticonLabel>();
        configure(*title_, 11, 2);
        box_ = std::make_shared<ui::View>();
        box_->setBackgroundColor(ui::Color::white(242.0 / 255));
        thumbnail_ = std::make_shared<ui::ImageView>();
        box_->addSubview(thumbnail_);
        link_ = std::make_shared<ui::EmoticonLabel>();
        configure(*link_, 10, 4);
        content.addSubview(box_);
        content.addSubview(title_);
        content.addSubview(link_);
    }
    Geometry g = measure(card_, isLeft(), timeRowBottom(), screenWidth());
    // Own cards detect links in the title, incoming ones in the link text.
    detect(*title_, !isLeft());
    detect(*link_, isLeft());
    title_->setEmoticonText(card_.subject);
    title_->setFrame(g.title);
    box_->setFrame(g.box);
    box_->setCornerRadius(3 * k);
    thumbnail_->setFrame(g.thumbnail);
    std::string url = pictureURL(card_.picture);
    if (url.empty()) {
        // The image view is reused, so a load begun for an earlier message has to be cancelled
        // first, or its picture could replace "doc" later.
        ui::cancelCurrentImageLoad(*thumbnail_);
        thumbnail_->setImage(ui::Image::named("doc"));
    } else {
        ui::setImageWithURL(
            *thumbnail_, url, ui::Image::named("doc"), nullptr, {}, chatbubble::imageLoader());
    }
    link_->setEmoticonText(card_.preview);
    link_->setFrame(g.link);
    // The order matters: the box is raised first, so the title and the link text end up above it.
    for (auto* v : { static_cast<ui::View*>(box_.get()), static_cast<ui::View*>(title_.get()),
             static_cast<ui::View*>(link_.get()) })
        content.bringSubviewToFront(v);
    return g.bubble;
}

std::shared_ptr<JTChatMessageCommonDelegate> JTChatMessageRichTextCell::commonDelegate() const
{
    return delegate_.lock();
}

void JTChatMessageRichTextCell::resend()
{
    msgRetryBtn()->setHidden(true);
    resendText(messageModel());
}

// The link text is passed on exactly as the body gave it, without the scheme check that
// pictureURL() applies to the thumbnail. Nothing happens once the delegate is gone.
void JTChatMessageRichTextCell::messageTap()
{
    if (auto d = delegate_.lock())
        d->showRichTextContent(card_.preview);
}
