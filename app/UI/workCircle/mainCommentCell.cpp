// The line is one emoticon label; the two names get the accent colour over their ranges and a
// transparent button each, laid over them. The answered person's name is looked for after
// "回复", so a namesake of the commenter is coloured there too.
#include "app/UI/workCircle/mainCommentCell.h"

#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Text.h"

namespace {

constexpr double kFontSize = 13;

// Size of the text on a single unwrapped line in the label's own font. setLine() uses it to lay
// the name buttons over the drawn names, so the font size here and on the label must stay the
// same.
ui::Size lineSize(const std::string& text)
{
    ui::TextLayoutOptions o;
    o.numberOfLines = 1;
    o.lineBreak = ui::LineBreakMode::Clip;
    return ui::TextMeasurer::shared().measure(text, ui::Font::system(kFontSize), o);
}

}  // namespace

std::shared_ptr<mainCommentCell> mainCommentCell::create(double width)
{
    return std::make_shared<mainCommentCell>(width);
}

mainCommentCell::mainCommentCell(double width)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier)
    , width_(width)
{
    setBackgroundColor(ui::Color::clear());
    contentView().setBackgroundColor(ui::Color::clear());
}

void mainCommentCell::setView(const std::shared_ptr<EcircleMomentDelivery>& comment)
{
    setLine(comment, std::nullopt);
}

void mainCommentCell::setView(
    const std::shared_ptr<EcircleMomentDelivery>& comment, double textHeight)
{
    setLine(comment, textHeight);
}

void mainCommentCell::setLine(
    const std::shared_ptr<EcircleMomentDelivery>& comment, std::optional<double> textHeight)
{
    comment_ = comment;
    // Iterates over a copy of the list, because removing a view changes the original while the
    // loop runs.
    for (auto& v : std::vector<std::shared_ptr<ui::View>>(contentView().subviews()))
        v->removeFromSuperview();
    // Cleared before the null check, so that a cell emptied or reused for a plain comment does not
    // keep the previous line's buttons.
    commenter_.reset();
    answered_.reset();
    if (!comment)
        return;
    const std::string a = comment->userInfo ? comment->userInfo->name : std::string();
    // An answered person without a name counts as no answer: the line then has neither "回复" nor a
    // second button.
    const bool answers = comment->replyUserinfo && !comment->replyUserinfo->name.empty();
    const std::string r = answers ? comment->replyUserinfo->name : std::string();
    // "Ann" answering "Bob" with "hi" gives "Ann回复Bob : hi"; without an answer it is "Ann : hi".
    const std::string line
        = answers ? a + "回复" + r + " : " + comment->content : a + " : " + comment->content;

    // The height of 1000 is provisional; the real one is set once the text is in and its height is
    // known.
    label_ = std::make_shared<ui::EmoticonLabel>(ui::Rect { 10, 2.5, width_, 1000 });
    label_->setFont(ui::Font::system(kFontSize));
    label_->setTextColor(ui::Color { 0.2, 0.2, 0.2, 1 });
    label_->setPictureLookup(&workcircle::emoticonPicture);
    label_->setDetectsWebAddresses(false);
    label_->setDetectsEmailAddresses(false);
    label_->setDetectsPhoneNumbers(false);
    label_->setEmoticonText(line);
    const ui::Color accent = workcircle::skinColor("bgcor6");
    // Colour ranges count UTF-16 units, not the bytes of the std::string: "李" is three bytes but
    // one unit.
    const std::size_t aUnits = foundation::utf16Length(a);
    if (aUnits > 0)
        label_->addColor(accent, { 0, aUnits });
    // The 2 is the length of "回复" in units: after "Ann" (3 units) the answered name starts at 5.
    // Changing that word means changing this offset too.
    if (answers)
        label_->addColor(accent, { aUnits + 2, foundation::utf16Length(r) });
    // Addresses are marked by hand, as the label's own detection is off. The ranges are computed
    // on the label's shown text and cut from that same text, not from the line passed in.
    for (const auto& range : workcircle::webAddressRanges(label_->shownText()))
        label_->addLink(range, foundation::substringWithRange(label_->shownText(), range));
    // shared_from_this() needs the cell to be owned by a shared_ptr already, so a line cannot be
    // set from the constructor.
    label_->setDelegate(std::static_pointer_cast<mainCommentCell>(shared_from_this()));
    const double height
        = textHeight ? *textHeight : label_->preferredSizeWithMaxWidth(width_).height;
    label_->setFrame({ 10, 2.5, width_, height });
    label_->setUserInteractionEnabled(true);

    // The buttons belong to the cell, so an action holding it strongly would keep both alive for
    // good.
    std::weak_ptr<mainCommentCell> weak
        = std::static_pointer_cast<mainCommentCell>(shared_from_this());
    commenter_ = ui::Button::create();
    ui::Size aSize = lineSize(a);
    commenter_->setFrame({ 0, 0, aSize.width, aSize.height });
    commenter_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->nameTapped(false);
        },
        ui::ControlEvent::TouchUpInside);
    label_->addSubview(commenter_);
    if (answers) {
        answered_ = ui::Button::create();
        ui::Size rSize = lineSize(r);
        // Starts where the commenter's name and "回复" end: if those measure 50 points together, the
        // button's x is 50.
        answered_->setFrame({ lineSize(a + "回复").width, 0, rSize.width, rSize.height });
        answered_->addAction(
            [weak](ui::Control&) {
                if (auto self = weak.lock())
                    self->nameTapped(true);
            },
            ui::ControlEvent::TouchUpInside);
        label_->addSubview(answered_);
    }
    contentView().addSubview(label_);
}

void mainCommentCell::nameTapped(bool answered)
{
    if (!comment_)
        return;
    // The flag picks button and person as a pair; either may be missing, and then the tap does
    // nothing.
    auto button = answered ? answered_ : commenter_;
    auto person = answered ? comment_->replyUserinfo : comment_->userInfo;
    if (!button || !person)
        return;
    button->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    // The comment names only its writer: the answered person is found by phone alone.
    std::string blogger = answered ? workcircle::bloggerForPhone(person->phone, "")
                                   : workcircle::bloggerOf(comment_->owner_id);
    // Checked before the delegate is called, which keeps its promise that the id is not empty; a
    // person without a phone is not opened either.
    if (blogger.empty() || person->phone.empty())
        return;
    if (auto d = delegate.lock())
        d->commentCellOpenPerson(blogger, person, button);
}

void mainCommentCell::emoticonLabelDidSelectLink(
    ui::EmoticonLabel&, const std::string& link, ui::EmoticonLinkType type)
{
    // Links added by setLine() and web addresses pass; other kinds of link are ignored.
    if (type != ui::EmoticonLinkType::WebAddress && type != ui::EmoticonLinkType::Added)
        return;
    // The owner receives the address as openableAddress() returns it, not the raw link text; no
    // result means no call.
    if (auto url = workcircle::openableAddress(link))
        if (auto d = delegate.lock())
            d->commentCellOpenLink(*url);
}
