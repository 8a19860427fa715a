// Every drawView makes the row's views anew from the record and the flags the screen set (a
// few dozen views; only the text is laid out, once), and removes what the previous row drew,
// so a reused cell never shows another moment's pictures or buttons. Taps hold the cell
// weakly and hand the record they were drawn for to the delegate.
#include "app/UI/workCircle/PersonCricleCell.h"

#include "app/UI/workCircle/DefaultImage.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/UI/workCircle/logic/WorkCirclePersonModel.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace {

const ui::Color kPersonCellGrey { 0.972549, 0.972549, 0.972549, 1 };
// Width for the fold decision and the row heights, the same on every screen. The drawn text is
// screen width - 69.5 wide, 250.5 on a 320 screen, so changing this value alters which rows get a
// fold button and how high they are, but not how the text wraps.
constexpr double kPersonMeasureWidth = 245;
constexpr double kPersonLineRight = 49.5;  // right edge of the time line

double personScreenWidth()
{
    return ui::Screen::bounds().width();
}

double personUnit()
{
    return personScreenWidth() / 320;
}

// The two measuring labels of the fold rule (font 14; unlimited and six lines), made once.
ui::EmoticonLabel& personMeasuringLabel(bool folded)
{
    // These settings repeat those of the drawn label in buildText. Font, picture lookup and line
    // breaking have to stay alike in both places, or the measured heights no longer fit the drawn
    // text.
    auto make = [](int limit) {
        auto* l = new ui::EmoticonLabel();
        l->setFont(ui::Font::system(14));
        l->setPictureLookup(&workcircle::emoticonPicture);
        l->setDetectsWebAddresses(false);
        l->setDetectsEmailAddresses(false);
        l->setDetectsPhoneNumbers(false);
        l->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        if (limit > 0)
            l->setLineLimit(limit);
        return l;
    };
    // Made at the first call and kept until the program ends. Each measurement overwrites the
    // label's text, so a caller must read the size before the next one.
    static ui::EmoticonLabel* full = make(0);
    static ui::EmoticonLabel* six = make(6);
    return folded ? *six : *full;
}

std::string personCountText(std::int32_t n)
{
    // A count of zero leaves the place beside the button blank instead of showing "0".
    return n == 0 ? std::string() : std::to_string(n);
}

// A count beside its R-high button: as high as its font's line, centred on the button.
std::shared_ptr<ui::Label> personCountLabel(const ui::Rect& beside)
{
    const double line = ui::TextMeasurer::shared().lineHeight(ui::Font::system(12));
    const double height = std::max(beside.height(), line);
    // With a button 12.5 high and a font line of 15, y becomes -1.25, so the label sticks out
    // equally above and below the button and its digits are not cut.
    auto l = std::make_shared<ui::Label>(ui::Rect {
        beside.x(), beside.y() + (beside.height() - height) / 2, beside.width(), height });
    l->setFont(ui::Font::system(12));
    l->setTextColor(workcircle::skinColor("bgcor6"));
    l->setTextAlignment(ui::TextAlignment::Left);
    return l;
}

}  // namespace

PersonCricleCell::PersonCricleCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier)
{
    setBackgroundColor(kPersonCellGrey);
    // Clear, so that the cell's own background shows through; drawView switches that one between
    // white and grey.
    contentView().setBackgroundColor(ui::Color::clear());
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

std::weak_ptr<PersonCricleCell> PersonCricleCell::weakSelf()
{
    // shared_from_this needs a cell already owned by a shared_ptr, so this cannot be used from the
    // constructor, and drawView cannot run on a cell held in any other way.
    return std::static_pointer_cast<PersonCricleCell>(shared_from_this());
}

// Measuring --------------------------------------------------------------------------------

bool PersonCricleCell::isSpecialText(const std::string& content)
{
    // The rule takes a whole record, so the text is put into one that is otherwise default. This
    // lets callers who have only the text use the same rule as the model.
    EcircleMoment probe;
    probe.content = content;
    return WorkCirclePersonModel::isTextRow(probe);
}

PersonCricleCell::FoldSizes PersonCricleCell::foldSizes(const std::string& content)
{
    // No text gives two zero heights, so isLong() is false and no fold button appears.
    if (content.empty())
        return {};
    FoldSizes sizes;
    // The text is laid out in both labels. It is long only when the six-line limit really cuts
    // height: a text of exactly six lines gives equal heights and is not long.
    for (bool folded : { false, true }) {
        ui::EmoticonLabel& label = personMeasuringLabel(folded);
        label.setEmoticonText(content);
        (folded ? sizes.folded : sizes.full)
            = label.preferredSizeWithMaxWidth(kPersonMeasureWidth).height;
    }
    return sizes;
}

double PersonCricleCell::rowHeight(const EcircleMoment& m)
{
    const FoldSizes s = foldSizes(m.content);
    // The 5 extra points are added for a long folded text and for every row marked isShowAll, even
    // a short one. A short text not so marked gets its bare height.
    const double text = m.isShowAll ? s.full + 5 : (s.isLong() ? s.folded + 5 : s.full);
    double height = (m.content == WorkCirclePersonModel::kEndMarkerText ? 41 : 66) + text;
    const std::size_t n = m.pictures().size();
    if (n > 0)
        height += 15 + (n <= 3 ? 78 : n <= 6 ? 161 : 244);
    return height;
}

// Drawing ----------------------------------------------------------------------------------

void PersonCricleCell::clear()
{
    // drawn_ holds just the direct children of the content view. The bar's buttons and counts and
    // the dot's inner circle leave with their parents.
    for (auto& v : drawn_)
        v->removeFromSuperview();
    drawn_.clear();
    line_.reset();
    dot_.reset();
    day_.reset();
    text_.reset();
    fold_.reset();
    pictures_.clear();
    bar_.reset();
    comment_.reset();
    commentCount_.reset();
    // A null like_ is how refreshBar recognises a row without a bar, so it must not survive from
    // the previous row.
    like_.reset();
    likeCount_.reset();
}

void PersonCricleCell::drawView()
{
    // Comes before the null check, so a cell without a moment ends up empty instead of keeping the
    // old row.
    clear();
    if (!cricleMoment)
        return;
    const EcircleMoment& m = *cricleMoment;
    // The cell's frame must already have its final height: the divider, the time line and the bar
    // are all placed from Hc and are not moved later.
    const double W = personScreenWidth(), Hc = frame().height();
    const bool special = isSpecialText(m.content);
    // White is for the special texts other than the end marker; the end marker shares the grey of
    // ordinary rows.
    const bool white = special && m.content != WorkCirclePersonModel::kEndMarkerText;
    setBackgroundColor(white ? ui::Color::white() : kPersonCellGrey);

    buildLine(Hc);
    const double top = isFirstMoment ? 20 : 10;
    if (!timeLabelIsHidden) {
        const std::string day = WorkCirclePersonModel::dayText(m);
        // A day text of exactly ten UTF-16 units gets two lines and a label twice as high; any
        // other length gets one line.
        const bool twoLines = foundation::utf16Length(day) == 10;
        const double line = ui::TextMeasurer::shared().lineHeight(ui::Font::system(10));
        day_ = std::make_shared<ui::Label>(ui::Rect { 3, top, 40, line * (twoLines ? 2 : 1) });
        day_->setTag(kDayTag);
        day_->setNumberOfLines(twoLines ? 2 : 1);
        day_->setFont(ui::Font::system(10));
        day_->setTextColor(ui::Color { 0.6, 0.6, 0.6, 1 });
        day_->setTextAlignment(ui::TextAlignment::Center);
        day_->setText(day);
        contentView().addSubview(day_);
        drawn_.push_back(day_);
    }
    if (!isLastMoment) {
        auto divider = std::make_shared<ui::View>(ui::Rect { 60, Hc - 1, W - 60, 1 });
        divider->setTag(kDividerTag);
        divider->setBackgroundColor(workcircle::skinColor("linecor2"));
        contentView().addSubview(divider);
        drawn_.push_back(divider);
    }
    // The text runs from x = 59.5 to 10 points before the right edge, 310 on a 320 screen. It has
    // to be built before the pictures, which take their top from the text's frame and from whether
    // a fold button exists.
    buildText(m, W - kPersonLineRight - 20);
    buildPictures(m);
    if (!special)
        buildBar(m, Hc);
    // The pictures and the bar were added after the fold button, so where they overlap it they
    // would cover it and take its taps.
    if (fold_)
        contentView().bringSubviewToFront(fold_.get());
}

void PersonCricleCell::buildLine(double Hc)
{
    // The line passes through middle rows from top to bottom, starts under the dot in the first
    // row and stops above it in the last. For a first row 100 high it runs from 25.5 + 9.5 = 35 to
    // 100; for a last row, from 0 to 15.5. A moment that is both first and last gets a line of
    // zero height.
    const double dotTop = isFirstMoment ? 25.5 : 15.5, side = 9.5;
    double from = 0, to = Hc;
    if (isFirstMoment && isLastMoment)
        from = to = dotTop + side;
    else if (isFirstMoment)
        from = dotTop + side;
    else if (isLastMoment)
        to = dotTop;
    // The max keeps the height from going negative when a first row is lower than its dot's bottom
    // edge. The line's centre, 48 + 0.75, matches the dot's, 44 + 4.75.
    line_ = std::make_shared<ui::View>(ui::Rect { 48, from, 1.5, std::max(0.0, to - from) });
    line_->setTag(kLineTag);
    line_->setBackgroundColor(ui::Color { 220 / 255.0, 220 / 255.0, 220 / 255.0, 1 });
    contentView().addSubview(line_);
    drawn_.push_back(line_);

    const ui::Color grey { 0.4, 0.4, 0.4, 1 };
    dot_ = std::make_shared<ui::View>(ui::Rect { 44, dotTop, side, side });
    dot_->setTag(kDotTag);
    dot_->setBackgroundColor(grey);
    dot_->setCornerRadius(side / 2);
    dot_->setClipsToBounds(true);
    auto inner = std::make_shared<ui::View>(ui::Rect { 1.5, 1.5, 6.5, 6.5 });
    inner->setTag(kDotTag + 1);
    inner->setBackgroundColor(grey);
    inner->setCornerRadius(3.25);
    inner->setClipsToBounds(true);
    dot_->addSubview(inner);
    contentView().addSubview(dot_);
    drawn_.push_back(dot_);
}

void PersonCricleCell::buildText(const EcircleMoment& m, double width)
{
    const bool special = isSpecialText(m.content);
    const bool white = special && m.content != WorkCirclePersonModel::kEndMarkerText;
    const double top = isFirstMoment ? 20 : 10;
    text_ = std::make_shared<ui::EmoticonLabel>(ui::Rect { kPersonLineRight + 10, top, width, 0 });
    text_->setTag(kTextTag);
    text_->setFont(ui::Font::system(14));
    text_->setTextColor(special ? ui::Color { 0.6, 0.6, 0.6, 1 } : ui::Color { 0.2, 0.2, 0.2, 1 });
    text_->setBackgroundColor(white ? ui::Color::white() : kPersonCellGrey);
    text_->setPictureLookup(&workcircle::emoticonPicture);
    // The label's own detection is off because the links are added by hand below, from the app's
    // own rule for web addresses.
    text_->setDetectsWebAddresses(false);
    text_->setDetectsEmailAddresses(false);
    text_->setDetectsPhoneNumbers(false);
    text_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    text_->setEmoticonText(m.content);
    // The ranges are found in the label's shown text, not in m.content, because addLink and the
    // substring must count in the same string. This therefore has to follow setEmoticonText.
    for (const auto& range : workcircle::webAddressRanges(text_->shownText()))
        text_->addLink(range, foundation::substringWithRange(text_->shownText(), range));
    if (!m.isShowAll)
        text_->setLineLimit(6);
    text_->setDelegate(weakSelf());
    // An empty text skips measuring and gets height 0, so that pictures start 15 points under the
    // row's top margin.
    const double height = m.content.empty() ? 0 : text_->preferredSizeWithMaxWidth(width).height;
    text_->setFrame({ kPersonLineRight + 10, top, width, height });
    text_->setUserInteractionEnabled(true);
    contentView().addSubview(text_);
    drawn_.push_back(text_);

    // The test ignores isShowAll, so an unfolded long text keeps its button and can be folded
    // again.
    if (special || !foldSizes(m.content).isLong())
        return;
    fold_ = ui::Button::create();
    // 20 high rather than 10, so that the title's line is not cut; the pictures still start
    // 30 below the text.
    fold_->setFrame({ 60, text_->frame().maxY() + 10, 30, 20 });
    fold_->setTag(m.isShowAll ? kFoldTag : kShowAllTag);
    fold_->setTitle(m.isShowAll ? "收起" : "全文");
    fold_->setTitleColor(workcircle::skinColor("bgcor6"));
    fold_->titleLabel().setFont(ui::Font::system(14));
    // The cell owns the button and the button owns this action, so a strong capture would be a
    // cycle that keeps the cell alive.
    auto weak = weakSelf();
    fold_->addAction(
        [weak](ui::Control&) {
            auto self = weak.lock();
            if (!self || !self->cricleMoment)
                return;
            if (auto d = self->delegate.lock())
                d->personCellToggleExpanded(self->cricleMoment, self->cellIndex);
        },
        ui::ControlEvent::TouchUpInside);
    contentView().addSubview(fold_);
    drawn_.push_back(fold_);
}

void PersonCricleCell::buildPictures(const EcircleMoment& m)
{
    const auto& pictures = m.pictures();
    if (pictures.empty())
        return;
    // Made once for each cell and not dropped by clear(), so reuse does not build it again.
    if (!pictureDefault_)
        pictureDefault_ = DefaultImage::makeDefaultPicture(std::nullopt);
    // Four pictures form a square of two by two; any other number fills rows of three. Picture 3
    // of four therefore lands in column 1, row 1, at x = 60 + 83 = 143 and 83 below the top.
    const std::size_t columns = pictures.size() == 4 ? 2 : 3;
    // The fold button fills the space from 10 to 30 below the text, so with one the pictures start
    // where it ends.
    const double top = text_->frame().maxY() + (fold_ ? 30 : 15);
    ui::ImageLoadOptions options;
    options.retryFailed = true;
    auto weak = weakSelf();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        auto b = ui::Button::create();
        b->setFrame({ 60 + static_cast<double>(i % columns) * 83,
            top + static_cast<double>(i / columns) * 83, 78, 78 });
        b->setTag(kFirstPictureTag + static_cast<long>(i));
        b->imageView().setContentMode(ui::ContentMode::ScaleAspectFill);
        b->setClipsToBounds(true);
        b->adjustsImageWhenHighlighted = false;
        b->setImage(pictureDefault_);
        ui::setImageWithURL(*b, pictures[i].small_link, ui::ControlState::Normal, pictureDefault_,
            nullptr, options);
        b->addAction(
            [weak, i](ui::Control&) {
                if (auto self = weak.lock())
                    self->pictureTapped(i);
            },
            ui::ControlEvent::TouchUpInside);
        contentView().addSubview(b);
        drawn_.push_back(b);
        // The move comes last because it empties b; the calls above still need it.
        pictures_.push_back(std::move(b));
    }
}

void PersonCricleCell::buildBar(const EcircleMoment& m, double Hc)
{
    // With a screen and cell 320 wide, u = 1 and R = 12.5. The bar is 260 wide and ends 13 above
    // the row's bottom. Laid out from the right, the comment count starts at 232.5, the comment
    // button at 215, the like count at 195 and the like button at 177.5.
    const double u = personUnit(), R = 12.5 * u;
    const double barWidth = std::max(0.0, frame().width() - 60);
    bar_ = std::make_shared<ui::View>(ui::Rect { 60, Hc - 25.5 * u, barWidth, R });
    bar_->setTag(kBarTag);
    bar_->setBackgroundColor(kPersonCellGrey);
    contentView().addSubview(bar_);
    drawn_.push_back(bar_);

    const double commentCountX = barWidth - 15 * u - R;
    commentCount_ = personCountLabel({ commentCountX, 0, 15 * u + R, R });
    bar_->addSubview(commentCount_);
    auto weak = weakSelf();
    comment_ = ui::Button::create();
    comment_->setFrame({ commentCountX - R - 5 * u, 0, R, R });
    comment_->setBackgroundImage(workcircle::skinImage("comment"));
    comment_->addAction(
        [weak](ui::Control&) {
            auto self = weak.lock();
            if (!self || !self->cricleMoment)
                return;
            if (auto d = self->delegate.lock())
                d->personCellOpenDetail(self->cricleMoment);
        },
        ui::ControlEvent::TouchUpInside);
    bar_->addSubview(comment_);
    const double likeCountX = comment_->frame().x() - 20 * u;
    // Comes to 15u, which leaves 5u free before the comment button.
    likeCount_ = personCountLabel({ likeCountX, 0, 20 * u - R - 5 * u + R, R });
    bar_->addSubview(likeCount_);
    like_ = ui::Button::create();
    like_->setFrame({ likeCountX - R - 5 * u, 0, R, R });
    like_->adjustsImageWhenHighlighted = false;
    like_->addAction(
        [weak](ui::Control&) {
            auto self = weak.lock();
            if (!self || !self->cricleMoment)
                return;
            // The wanted state is the opposite of the record's at the moment of the tap, so a like
            // changed since drawing is respected. The button's look stays as it is until
            // refreshBar runs.
            if (auto d = self->delegate.lock())
                d->personCellLike(self->cricleMoment, !self->cricleMoment->liked);
        },
        ui::ControlEvent::TouchUpInside);
    bar_->addSubview(like_);
    // Last, because it fills the like button and both counts. Drawing and later updates thus share
    // one way of showing the record.
    refreshBar();
}

void PersonCricleCell::refreshBar()
{
    // buildBar creates both count labels before like_, so once like_ is set the labels below are
    // not null either.
    if (!cricleMoment || !like_)
        return;
    const EcircleMoment& m = *cricleMoment;
    like_->setBackgroundImage(workcircle::skinImage(m.liked ? "icon_like" : "likenm"));
    // Pressing shows the liked picture whether or not the moment is liked yet.
    like_->setBackgroundImage(workcircle::skinImage("icon_like"), ui::ControlState::Highlighted);
    like_->setSelected(m.liked);
    likeCount_->setText(personCountText(m.like_num));
    commentCount_->setText(personCountText(m.comment_num));
}

void PersonCricleCell::pictureTapped(std::size_t index)
{
    if (!cricleMoment)
        return;
    std::vector<ui::Rect> rects;
    std::vector<std::shared_ptr<ui::Image>> shown;
    for (const auto& b : pictures_) {
        // Converted at the tap rather than at drawing, because scrolling moves the cell within the
        // window.
        rects.push_back(b->convertRectTo(b->bounds(), nullptr));
        shown.push_back(b->currentImage());
    }
    if (auto d = delegate.lock())
        d->personCellShowPictures(cricleMoment, index, rects, shown);
}

void PersonCricleCell::emoticonLabelDidSelectLink(
    ui::EmoticonLabel&, const std::string& link, ui::EmoticonLinkType type)
{
    // Links added by hand and detected web addresses go on; every other type is ignored.
    if (type != ui::EmoticonLinkType::WebAddress && type != ui::EmoticonLinkType::Added)
        return;
    // A text that yields no openable address ends here without telling the delegate.
    if (auto url = workcircle::openableAddress(link))
        if (auto d = delegate.lock())
            d->personCellOpenLink(*url);
}
