/*
 * Shows a text letter and sizes its bubble around the text. The text is first cut to the shown
 * limit, then measured by the label, and layout derives the frame from that size. Measuring
 * without a bubble uses a separate label with the same settings and the same maximum width, so
 * both give the same size for the same text.
 */
#include "app/UI/urgent/JTChatJmxTextCell.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "platform/foundation/TextUnits.h"

#include <algorithm>

namespace {

// Used for the measuring label and the visible one; a setting made on one alone would let a
// measured size differ from the bubble.
void configureLabel(ui::EmoticonLabel& label)
{
    label.setFont(ui::Font::system(15));
    label.setTextColor(ui::Color::white(51.0 / 255));
    label.setNumberOfLines(0);
    label.setDetectsWebAddresses(false);
    label.setDetectsEmailAddresses(false);
    label.setDetectsPhoneNumbers(false);
    label.setPictureLookup(&JTChatMessageTextCell::emoticonPicture);
}

// One label for measuring rows: main thread only.
ui::EmoticonLabel& measuringLabel()
{
    // Created at the first measurement and never deleted, so no destructor runs for it at exit.
    static auto* label = [] {
        auto* l = new ui::EmoticonLabel();
        configureLabel(*l);
        return l;
    }();
    return *label;
}

double maxTextWidth()
{
    // A layout factor of 1.1, for instance, allows 220 points.
    return 200 * static_cast<double>(layout::layoutScaleFactor());
}

}  // namespace

std::string JTChatJmxTextCell::shownText(const JTJmxObject& letter)
{
    std::string text = letter.content.isString() ? letter.content.string() : std::string();
    // A peer's letter is not bound by the composer's limit; wrapping a very long text costs the
    // square of its length, so it is cut where the chat's text bubble cuts.
    if (text.size() > JTChatMessageTextCell::kMaxShownUnits) {
        // The test above counts bytes, which are never fewer than UTF-16 units, so it just sorts
        // out short texts cheaply. A Chinese character takes three bytes but one unit: a text of
        // such characters can pass that test and still be within the limit.
        std::size_t cut
            = foundation::utf8OffsetOfUtf16Index(text, JTChatMessageTextCell::kMaxShownUnits);
        // True when something really lies past the limit; otherwise the text stays whole and gets
        // no "…".
        if (cut < text.size()) {
            text.resize(cut);
            text += "…";
        }
    }
    return text;
}

ui::Size JTChatJmxTextCell::measureText(const std::string& text)
{
    auto& label = measuringLabel();
    // Measures the text as given, without cutting; pass what shownText returns to get the size a
    // bubble will have.
    label.setEmoticonText(text);
    return label.preferredSizeWithMaxWidth(maxTextWidth());
}

JTChatJmxTextCell::Geometry JTChatJmxTextCell::layout(
    ui::Size textSize, bool isLeft, double timeRowBottom, double screenWidth)
{
    double w = std::min(textSize.width, maxTextWidth());
    double h = JTJmxRules::textLabelHeight(textSize.height);
    Geometry g;
    double x = isLeft ? 70 : screenWidth - 70 - w;
    g.text = { x, timeRowBottom + 37.5, w, h };
    // The frame adds 33 points on the outer side of the text and 10 on the inner one. Texts
    // narrower than 45 points get the minimum: 20 + 43 = 63 becomes 88.
    double fw = std::max(w + 43, 88.0);
    // An own frame is fixed at its right edge, 37 points from the screen's side, so the minimum
    // width extends it to the left. At screen width 320 and text width 100, the text spans 150 to
    // 250 and the frame 140 to 283.
    double fx = isLeft ? x - 33 : g.text.maxX() + 33 - fw;
    g.frame = { fx, g.text.y() - 31.5, fw, h + 43 };
    return g;
}

std::shared_ptr<JTChatJmxTextCell> JTChatJmxTextCell::create(
    const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
    bool isShowTimeStamp, std::int64_t timeDifference,
    std::weak_ptr<JTChatJmxTextCellDelegate> delegate)
{
    auto cell = std::make_shared<JTChatJmxTextCell>();
    cell->reuseCell(message, session, isShowTimeStamp, timeDifference, std::move(delegate));
    return cell;
}

JTChatJmxTextCell::JTChatJmxTextCell(std::string reuseIdentifier)
    : JTChatJmxBaseCell(std::move(reuseIdentifier))
{
}

void JTChatJmxTextCell::reuseCell(const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
    std::int64_t timeDifference, std::weak_ptr<JTChatJmxTextCellDelegate> delegate)
{
    // Set before bind, so a call to commonDelegate during the binding finds the new delegate.
    delegate_ = std::move(delegate);
    bind(message, session, isShowTimeStamp, timeDifference);
}

ui::Rect JTChatJmxTextCell::layoutContent()
{
    if (!label_) {
        label_ = std::make_shared<ui::EmoticonLabel>();
        configureLabel(*label_);
        contentView().addSubview(label_);
    }
    // The text goes in before the label is asked for its preferred size.
    label_->setEmoticonText(shownText(jmxObject()));
    Geometry g = layout(label_->preferredSizeWithMaxWidth(maxTextWidth()), isLeft(),
        timeRowBottom(), screenWidth());
    label_->setFrame(g.text);
    contentView().bringSubviewToFront(label_.get());
    heightForCell = g.frame.height();
    return g.frame;
}

void JTChatJmxTextCell::placeControls(const ui::Rect& frame)
{
    // The mark's centre lies 5 points below the frame's middle: in a 63-point frame it covers 22.5
    // to 50.5.
    placeMark(frame.y() + (frame.height() - 28) / 2 + 5);
    placeCounter(frame.x() - 60, frame.y() + (frame.height() - 33) / 2);
}

std::shared_ptr<JTChatMessageCommonDelegate> JTChatJmxTextCell::commonDelegate() const
{
    return delegate_.lock();
}

void JTChatJmxTextCell::resend()
{
    msgRetryBtn()->setHidden(true);
    // The same record goes again: same id, same letter, no second registration.
    resendText(messageModel());
}

void JTChatJmxTextCell::unreadMembersTapped(
    const std::vector<std::string>& unread, const std::string& creatorID)
{
    if (auto d = delegate_.lock())
        d->showUnreadMemberList(unread, creatorID);
}

void JTChatJmxTextCell::removeTapped()
{
    if (auto d = delegate_.lock())
        d->removeMessage(messageModel());
}
