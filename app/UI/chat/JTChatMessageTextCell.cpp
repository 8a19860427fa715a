/*
 * Shows a message's text with emoticons in a bubble and works out the row it needs. Text goes
 * through shownText(), is measured by a label and becomes frames in geometryOf(). measure() does
 * this with a shared label and needs no cell, while layoutContent() does it with the cell's own
 * label; both labels share one setup, so their results agree. Menu actions go to a weakly held
 * delegate, and tapped links go to openBubbleLink().
 */
#include "app/UI/chat/JTChatMessageTextCell.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "platform/device/UrlOpener.h"
#include "platform/foundation/TextUnits.h"

#include <algorithm>
#include <cmath>

namespace {

// Any setting that affects text size belongs here; set on one label only, it would make the
// measured row differ from the drawn bubble.
void configureLabel(ui::EmoticonLabel& label)
{
    label.setFont(ui::Font::system(15));
    label.setNumberOfLines(0);
    label.setLineBreakMode(ui::LineBreakMode::TruncateHead);
    label.setPictureLookup(&JTChatMessageTextCell::emoticonPicture);
}

// One label for measuring, as the screens keep one: main thread only.
ui::EmoticonLabel& measuringLabel()
{
    static auto* label = [] {
        auto* l = new ui::EmoticonLabel();
        configureLabel(*l);
        return l;
    }();
    return *label;
}

}  // namespace

// The token is the key into the emotion table; an empty name gives nullptr instead of a picture
// lookup.
std::shared_ptr<ui::Image> JTChatMessageTextCell::emoticonPicture(const std::string& token)
{
    foundation::Value table = NSUtil::loadEmotionDic();
    const std::string& name = table[token].string();
    return name.empty() ? nullptr : ui::Image::namedIfExists(name);
}

// Escape characters are removed only from own messages that name users, and before the length
// check, so they don't use up the limit.
std::string JTChatMessageTextCell::shownText(const MessageModel& message, bool isLeft)
{
    std::string text = message.msg;
    if (!isLeft && !message.atUserNames().empty())
        text.erase(std::remove(text.begin(), text.end(), '\x1B'), text.end());
    // Wrapping a long run without break opportunities grows with the square of its length
    // (100,000 units took half a minute); a bubble never measures more than the bar sends.
    if (text.size() > kMaxShownUnits) {
        // size() counts bytes, which are never fewer than UTF-16 units, so the cheap test above
        // lets short texts skip this conversion. A Chinese text can exceed the limit in bytes at
        // three per character yet stay within it in units; the second test then leaves it whole,
        // without an ellipsis.
        std::size_t cut = foundation::utf8OffsetOfUtf16Index(text, kMaxShownUnits);
        if (cut < text.size()) {
            text.resize(cut);
            text += "…";
        }
    }
    return text;
}

namespace {

// The bubble's pieces around a text of `size`.
JTChatMessageTextCell::Geometry geometryOf(ui::Size size, const MessageModel& message, bool isLeft,
    bool isGroup, double timeRowBottom, double screenWidth)
{
    // Text 100 by 18 on a screen 375 wide with timeRowBottom 20 gives an incoming text at (70,
    // 37.5) and a bubble at (37, 26), 143 by 41; the own bubble starts at 305 + 33 - 143 = 195.
    double w = size.width, h = std::max(15.0, size.height);
    JTChatMessageTextCell::Geometry g;
    double x = isLeft ? 70 : screenWidth - 70 - w;
    g.text = { x, timeRowBottom + 17.5, w, h };
    // Below a text width of 14 the minimum of 57 applies. An incoming bubble then grows to the
    // right and an own one to the left, so the edge at 37 from the screen's side stays put.
    double bw = std::max(57.0, w + 43);
    double bx = isLeft ? x - 33 : g.text.maxX() + 33 - bw;
    g.bubble = { bx, g.text.y() - 11.5, bw, h + 23 };
    // The two cases meet at 50 when the text is 15 high. Group rows get 12 more, except notices.
    double row = size.height > 15 ? size.height + 35 : 50;
    if (isGroup && message.fileType != MessageModel::kNotice)
        row += 12;
    g.rowHeight = row + timeRowBottom;
    return g;
}

}  // namespace

JTChatMessageTextCell::Geometry JTChatMessageTextCell::measure(const MessageModel& message,
    bool isLeft, bool isGroup, double timeRowBottom, double screenWidth)
{
    auto& label = measuringLabel();
    label.setEmoticonText(shownText(message, isLeft));
    return geometryOf(label.preferredSizeWithMaxWidth(kMaxTextWidth), message, isLeft, isGroup,
        timeRowBottom, screenWidth);
}

std::shared_ptr<JTChatMessageTextCell> JTChatMessageTextCell::create(std::string reuseIdentifier,
    const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
    bool isShowTimeStamp, std::weak_ptr<JTChatMessageTextCellDelegate> delegate)
{
    auto cell = std::make_shared<JTChatMessageTextCell>(std::move(reuseIdentifier));
    cell->reuseCell(message, session, isShowTimeStamp, std::move(delegate));
    return cell;
}

JTChatMessageTextCell::JTChatMessageTextCell(std::string reuseIdentifier)
    : JTChatMessageBaseCell(std::move(reuseIdentifier))
{
}

void JTChatMessageTextCell::reuseCell(const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
    std::weak_ptr<JTChatMessageTextCellDelegate> delegate)
{
    delegate_ = std::move(delegate);
    fill(message, session, isShowTimeStamp);
}

ui::Rect JTChatMessageTextCell::layoutContent()
{
    if (!label_) {
        label_ = std::make_shared<ui::EmoticonLabel>();
        configureLabel(*label_);
        // shared_from_this() needs a cell already owned by a shared_ptr, so the delegate is set
        // here and not in the constructor.
        label_->setDelegate(std::static_pointer_cast<JTChatMessageTextCell>(shared_from_this()));
        contentView().addSubview(label_);
    }
    const auto& message = *messageModel();
    label_->setTextColor(isLeft() ? ui::Color::white(0.2) : ui::Color::white());
    label_->setEmoticonText(shownText(message, isLeft()));
    // The bubble's own label measures its text, as measure() does with the same settings: the
    // text is laid out once here, not again in the measuring label.
    Geometry g = geometryOf(label_->preferredSizeWithMaxWidth(kMaxTextWidth), message, isLeft(),
        sessionInfo() && sessionInfo()->isGroup(), timeRowBottom(), screenWidth());
    label_->setFrame(g.text);
    contentView().bringSubviewToFront(label_.get());
    return g.bubble;
}

std::shared_ptr<JTChatMessageCommonDelegate> JTChatMessageTextCell::commonDelegate() const
{
    return delegate_.lock();
}

void JTChatMessageTextCell::resend()
{
    msgRetryBtn()->setHidden(true);
    resendText(messageModel());
}

void JTChatMessageTextCell::copy()
{
    if (auto d = delegate_.lock())
        d->copyMessage(messageModel());
}

void JTChatMessageTextCell::forward()
{
    if (auto d = delegate_.lock())
        d->forwardMessage(messageModel());
}

void JTChatMessageTextCell::remove()
{
    if (auto d = delegate_.lock())
        d->removeMessage(messageModel());
}

void JTChatMessageTextCell::emoticonLabelDidSelectLink(
    ui::EmoticonLabel&, const std::string& link, ui::EmoticonLinkType type)
{
    (void)openBubbleLink(link, type);
}

// The result is false when nothing was handed to the opener, otherwise the opener's own answer.
// Email addresses and other kinds are not opened.
bool openBubbleLink(const std::string& link, ui::EmoticonLinkType type)
{
    auto opener = device::UrlOpener::shared();
    if (type == ui::EmoticonLinkType::WebAddress) {
        std::string url = link.find("http") == std::string::npos ? "http://" + link : link;
        // Only web pages leave the app from a bubble.
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
            return false;
        return opener->openURL(url);
    }
    if (type == ui::EmoticonLinkType::PhoneNumber) {
        std::string number;
        // Spaces, brackets and hyphens are dropped: "+1 (20) 30-40" is opened as "tel:+1203040".
        std::copy_if(link.begin(), link.end(), std::back_inserter(number), [](char c) {
            return (c >= '0' && c <= '9')
                || std::string_view("+*#,;").find(c) != std::string_view::npos;
        });
        if (number.empty())
            return false;
        return opener->openURL("tel:" + number);
    }
    return false;
}
