// The cell rebuilds its views at each configuration from the frame object (a few dozen
// views, no measuring) and keeps nothing of the previous moment, so a reused cell never shows
// another row's avatar, name button or likers. Taps hold the cell weakly.
#include "app/UI/workCircle/WorkQuanCell.h"

#include "app/UI/workCircle/DefaultImage.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/UI/workCircle/logic/FindingInterface.h"
#include "app/api/JTPlatformAPI.h"
#include "app/storage/NetworkState.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Label.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <unordered_map>

namespace {

const ui::Color kCellBackground = ui::Color::rgb(248, 248, 248);

// Widens a rect by `by` on all four sides around the same centre: with 3, x and y move back by 3
// and width and height grow by 6.
ui::Rect grown(const ui::Rect& r, double by)
{
    return { r.x() - by, r.y() - by, r.width() + 2 * by, r.height() + 2 * by };
}

// The placeholder avatar of a name in the current accent colour, drawn once for the last
// names seen: a row coming into view while the list scrolls would draw it anew each time.
std::shared_ptr<ui::Image> placeholderAvatar(const std::string& name)
{
    static std::unordered_map<std::string, std::shared_ptr<ui::Image>> drawn;
    const ui::Color c = workcircle::skinColor("bgcor6");
    // The colour is part of the key, so a change of skin draws the avatar anew instead of
    // returning one in the old accent.
    const std::string key
        = name + '\n' + std::to_string(c.red) + std::to_string(c.green) + std::to_string(c.blue);
    if (auto it = drawn.find(key); it != drawn.end())
        return it->second;
    // Emptying the table at 64 entries bounds its memory. Buttons that show one of these avatars
    // share ownership of it and are not affected.
    if (drawn.size() >= 64)
        drawn.clear();
    return drawn.emplace(key, DefaultImage::makeDefaultAvatar(name)).first->second;
}

// The grey square a picture shows until it comes, drawn once for every cell: a new cell
// drawing its own took about 2 ms of the frame that first needed it.
const std::shared_ptr<ui::Image>& defaultPicture()
{
    static const std::shared_ptr<ui::Image> picture
        = DefaultImage::makeDefaultPicture(std::nullopt);
    return picture;
}

// A count of zero shows as nothing, so the button stands alone until somebody likes or comments.
std::string countText(std::int32_t n)
{
    return n == 0 ? std::string() : std::to_string(n);
}

std::shared_ptr<ui::Label> label(const ui::Rect& frame, double fontSize, const ui::Color& color)
{
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(ui::Font::system(fontSize));
    l->setTextColor(color);
    return l;
}

std::string trimmed(const std::string& s)
{
    const char* blank = " \t\r\n";
    std::size_t b = s.find_first_not_of(blank);
    // Text of blanks only must return here: `b` would be npos, and substr throws for a start
    // beyond the end. Otherwise only the ends are cut and inner blanks stay, so " a b " gives "a
    // b".
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(blank) - b + 1);
}

}  // namespace

WorkQuanCell::WorkQuanCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier)
{
    setBackgroundColor(kCellBackground);
    contentView().setBackgroundColor(kCellBackground);
}

std::weak_ptr<WorkQuanCell> WorkQuanCell::weakSelf()
{
    // Needs the cell to be owned by a shared_ptr already, so neither the constructor nor anything
    // it calls may use this.
    return std::static_pointer_cast<WorkQuanCell>(shared_from_this());
}

// Null before the first configuration and after a null frame. The tap handlers read the moment
// through here when the tap comes, so they act on the row the cell shows then.
std::shared_ptr<EcircleMoment> WorkQuanCell::moment() const
{
    return frame_ ? frame_->status() : nullptr;
}

// The one entry point for content. It clears the cell, then builds from top to bottom with the
// frame's rects; a null frame, or one without a moment, leaves the cell empty. Any change of the
// moment, its fold or a pending like becomes visible only through another call.
void WorkQuanCell::setStatusFrame(std::shared_ptr<WorkQuanCellFrame> frame)
{
    frame_ = std::move(frame);
    // Loops over a copy, because removeFromSuperview changes the list of subviews while the loop
    // runs.
    for (auto& v : std::vector<std::shared_ptr<ui::View>>(contentView().subviews()))
        v->removeFromSuperview();
    // The builders fill these only for some moments, so they must be emptied here, or they would
    // still point at the removed views of the previous row. The remaining view members are
    // replaced on every full build.
    expand_.reset();
    pictures_.clear();
    likers_.clear();
    moreLikers_.reset();
    comments_.clear();
    if (!frame_ || !frame_->status())
        return;
    // The frame owns the moment and the cell owns the frame, so this reference holds for all the
    // builders below.
    const EcircleMoment& m = *frame_->status();
    buildHeader(m);
    buildText(m);
    buildPictures(m);
    buildStrip(m);
    buildResponses(m);
    auto separator = std::make_shared<ui::View>(frame_->cellSeparatorframe);
    separator->setBackgroundColor(workcircle::skinColor("bgcor8"));
    separator->setTag(10);
    contentView().addSubview(separator);
}

// Views ------------------------------------------------------------------------------------

void WorkQuanCell::buildHeader(const EcircleMoment& m)
{
    const double u = WorkQuanCellFrame::unit();
    auto weak = weakSelf();
    // Stands for the author when a moment comes without one: the name and company are blank and
    // the avatar stays a placeholder.
    static const EmployeeModel kNobody;
    const EmployeeModel& author = m.userInfo ? *m.userInfo : kNobody;

    avatar_ = ui::Button::create();
    avatar_->setFrame({ 12.5 * u, 10 * u, 38 * u, 38 * u });
    avatar_->setTag(1);
    // Half of the 38-unit side, which makes the clipped avatar a circle.
    avatar_->setCornerRadius(19 * u);
    avatar_->setClipsToBounds(true);
    auto placeholder = placeholderAvatar(author.name);
    // The own avatar is the platform's picture of the signed-in user, whatever the answer says.
    const std::string uid = workcircle::currentUid();
    const std::string url = workcircle::isOwnedBy(m.owner_id, uid)
        ? JTPlatformAPI::getAvatarUrlStr(uid)
        : author.avatarimgurl;
    // Set directly as well, because the load below is skipped for an empty address and the button
    // would otherwise have no picture.
    avatar_->setImage(placeholder);
    if (!url.empty()) {
        ui::ImageLoadOptions options;
        options.retryFailed = true;
        ui::setImageWithURL(*avatar_, url, ui::ControlState::Normal, placeholder, nullptr, options);
    }
    avatar_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->authorTapped(false);
        },
        ui::ControlEvent::TouchUpInside);
    contentView().addSubview(avatar_);

    name_ = ui::Button::create();
    // The button is 3 points larger on each side than the measured name, and the content insets of
    // 3 below cancel that out. The title stays where the layout put it, while the tap area and the
    // grey of a tap reach a little further.
    name_->setFrame(grown(frame_->nameframe, 3));
    name_->setTag(2);
    name_->setTitle(author.name);
    name_->setTitleColor(workcircle::skinColor("bgcor6"));
    name_->titleLabel().setFont(ui::Font::system(16));
    name_->contentHorizontalAlignment = ui::ContentHorizontalAlignment::Left;
    name_->contentEdgeInsets = { 3, 3, 3, 3 };
    name_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->authorTapped(true);
        },
        ui::ControlEvent::TouchUpInside);
    contentView().addSubview(name_);

    company_ = label(frame_->companyframe, 12, workcircle::skinColor("cor10"));
    company_->setTag(199);
    company_->setText(trimmed(author.orgName));
    contentView().addSubview(company_);

    // A pinned moment is marked at the top right of its row.
    pinned_ = std::make_shared<ui::ImageView>(
        ui::Rect { WorkQuanCellFrame::screenWidth() - 10 * u - 30, 13, 30, 15 });
    pinned_->setImage(workcircle::skinImage("icon_zhiding"));
    // The view is built for each row and hidden unless the moment is pinned. Its x leaves room for
    // its own 30 points, so its right edge sits 10 units inside the screen.
    pinned_->setHidden(!m.top);
    contentView().addSubview(pinned_);
}

void WorkQuanCell::buildText(const EcircleMoment& m)
{
    // A folded text has the size of six lines at 15 points, narrower than its lines at 14: it
    // wraps in the measuring width instead, so its lines break where they do unfolded.
    const bool folded = frame_->detailTag && frame_->expandStatus != 1;
    const ui::Rect t = frame_->textframe;
    const double width = folded
        ? std::max(t.width(), WorkQuanCellFrame::screenWidth() - 13 * WorkQuanCellFrame::unit())
        : t.width();
    text_ = std::make_shared<ui::EmoticonLabel>(ui::Rect { t.x(), t.y(), width, t.height() });
    text_->setFont(ui::Font::system(14));
    text_->setTextColor(ui::Color::rgb(51, 51, 51));
    text_->setBackgroundColor(kCellBackground);
    text_->setPictureLookup(&workcircle::emoticonPicture);
    // Addresses are the feed's own pattern's (added below), not the label's detection.
    text_->setDetectsWebAddresses(false);
    text_->setDetectsEmailAddresses(false);
    text_->setDetectsPhoneNumbers(false);
    text_->setEmoticonText(m.content);
    // Ranges are found in the label's shown text, not in `m.content`, because addLink counts in
    // the shown text. The text must therefore be set first. The link's value is the address
    // exactly as shown, and it is turned into a URL only when tapped.
    for (const auto& range : workcircle::webAddressRanges(text_->shownText()))
        text_->addLink(range, foundation::substringWithRange(text_->shownText(), range));
    // A folded text shows the lines its frame holds and ends the last with "…".
    if (folded) {
        const double line = ui::TextMeasurer::shared().lineHeight(ui::Font::system(14));
        // Only whole lines count: a frame 107 points high with 17-point lines gives 6.29, hence 6.
        // The lower bound of 1 covers a frame shorter than a single line.
        text_->setLineLimit(std::max(1, static_cast<int>(frame_->textframe.height() / line)));
    }
    text_->setDelegate(std::static_pointer_cast<WorkQuanCell>(shared_from_this()));
    contentView().addSubview(text_);

    // A text short enough to need no folding gets no button, and `expand_` stays null from the
    // reset in setStatusFrame.
    if (!frame_->detailTag)
        return;
    expand_ = ui::Button::create();
    expand_->setFrame(grown(frame_->detailframe, 5));
    expand_->setTag(20);
    expand_->setTitle(frame_->expandStatus == 1 ? "收起" : "全文");
    expand_->setTitleColor(workcircle::skinColor("cor12"));
    expand_->titleLabel().setFont(ui::Font::system(14));
    auto weak = weakSelf();
    expand_->addAction(
        [weak](ui::Control&) {
            auto self = weak.lock();
            if (!self || !self->moment())
                return;
            // The cell doesn't fold anything itself. It reports the moment, and the new height and
            // button title come with the next setStatusFrame.
            if (auto d = self->delegate.lock())
                d->workQuanCellToggleExpanded(self->moment());
        },
        ui::ControlEvent::TouchUpInside);
    contentView().addSubview(expand_);
}

void WorkQuanCell::buildPictures(const EcircleMoment& m)
{
    const auto& pictures = m.pictures();
    if (pictures.empty())
        return;
    if (!pictureDefault_)
        pictureDefault_ = defaultPicture();
    // The frame's `pictureframe` gives the side of one square and the top of the grid, not the
    // bounds of the whole grid.
    const double side = frame_->pictureframe.width(), top = frame_->pictureframe.y();
    // Four pictures make a square of two by two; any other number runs three to a row.
    const std::size_t perRow = pictures.size() == 4 ? 2 : 3;
    auto weak = weakSelf();
    ui::ImageLoadOptions options;
    options.retryFailed = true;
    // The grid holds nine at most, and further pictures are not shown.
    for (std::size_t i = 0; i < pictures.size() && i < 9; ++i) {
        auto b = ui::Button::create();
        // With five pictures, index 4 falls in column 1 of row 1; for a side of 80 that is x 97.5
        // and 85 below the top. With four pictures, index 2 already starts the second row.
        const double col = static_cast<double>(i % perRow), row = static_cast<double>(i / perRow);
        b->setFrame({ 12.5 + (side + 5) * col, top + (side + 5) * row, side, side });
        b->setTag(kFirstPictureTag + static_cast<long>(i));
        b->imageView().setContentMode(ui::ContentMode::ScaleAspectFill);
        b->setClipsToBounds(true);
        b->adjustsImageWhenHighlighted = false;
        b->setImage(pictureDefault_);
        ui::setImageWithURL(*b, pictures[i].small_link, ui::ControlState::Normal, pictureDefault_,
            nullptr, options);
        // The index is captured by value and equals the button's place in `pictures_`, since both
        // follow the order of this loop.
        b->addAction(
            [weak, i](ui::Control&) {
                if (auto self = weak.lock())
                    self->pictureTapped(i);
            },
            ui::ControlEvent::TouchUpInside);
        contentView().addSubview(b);
        pictures_.push_back(std::move(b));
    }
}

void WorkQuanCell::buildStrip(const EcircleMoment& m)
{
    const ui::Color accent = workcircle::skinColor("bgcor6");
    auto weak = weakSelf();
    // The time, the buttons and their counts are subviews of the strip, so their frames are
    // relative to it and not to the cell.
    strip_ = std::make_shared<ui::View>(frame_->viewframe);
    strip_->setBackgroundColor(kCellBackground);
    strip_->setTag(9);

    time_ = label(frame_->timeframe, 11, ui::Color::rgb(128, 128, 128));
    // A creation time that yields no text leaves the label blank.
    time_->setText(FindingInterface::computeShowTime(m.create_time).value_or(""));
    strip_->addSubview(time_);

    ui::Rect c = frame_->commentframe;
    comment_ = ui::Button::create();
    comment_->setFrame({ c.x(), c.y(), c.width() + 3, c.height() });
    comment_->setTag(100);
    comment_->setBackgroundImage(workcircle::skinImage("comment"));
    comment_->addAction(
        [weak](ui::Control&) {
            auto self = weak.lock();
            if (!self || !self->moment())
                return;
            // The `true` tells this apart from a tap on a comment line, which asks for the same
            // detail screen with `false`.
            if (auto d = self->delegate.lock())
                d->workQuanCellOpenDetail(self->moment(), true);
        },
        ui::ControlEvent::TouchUpInside);
    strip_->addSubview(comment_);
    commentCount_ = label(frame_->commentNumframe, 12, accent);
    commentCount_->setTag(23);
    commentCount_->setText(countText(m.comment_num));
    strip_->addSubview(commentCount_);

    // While a like is on its way the button already shows where it goes and waits.
    auto d = delegate.lock();
    // The delegate is asked while the strip is built, so it must be set before setStatusFrame.
    // Without one the like counts as not pending.
    const bool pending = d && d->workQuanCellIsLikePending(frame_->status());
    // The moment keeps its old `liked` until the like is settled, so the state to show is the
    // opposite: an unliked moment already shows the filled icon. The count is not anticipated and
    // stays at `like_num`.
    const bool shownLiked = pending ? !m.liked : m.liked;
    like_ = ui::Button::create();
    like_->setFrame(frame_->zanframe);
    like_->setTag(21);
    like_->adjustsImageWhenHighlighted = false;
    like_->setBackgroundImage(workcircle::skinImage(shownLiked ? "icon_like" : "likenm"));
    like_->setBackgroundImage(workcircle::skinImage("icon_like"), ui::ControlState::Highlighted);
    like_->setSelected(shownLiked);
    // Blocks a second tap while the first is under way. The button is enabled again only by a new
    // build.
    like_->setEnabled(!pending);
    like_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->likeTapped();
        },
        ui::ControlEvent::TouchUpInside);
    strip_->addSubview(like_);
    likeCount_ = label(frame_->likeNumframe, 12, accent);
    likeCount_->setTag(22);
    likeCount_->setText(countText(m.like_num));
    strip_->addSubview(likeCount_);
    contentView().addSubview(strip_);
}

void WorkQuanCell::buildResponses(const EcircleMoment& m)
{
    const ui::Color accent = workcircle::skinColor("bgcor6");
    const double u = WorkQuanCellFrame::unit();
    auto weak = weakSelf();
    response_ = std::make_shared<ui::View>(frame_->respondFrame);
    response_->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    response_->setCornerRadius(1.5);
    response_->setTag(24);

    // One rect for each place in the row of likers, as the layout made them: up to four names,
    // then a fifth for the "...". An empty list means there is no such row, which hides the icon
    // and the division too.
    const auto& rects = frame_->preferUserIcoFrame;
    auto icon = std::make_shared<ui::ImageView>(frame_->preferIcoFrame);
    icon->setImage(workcircle::skinImage("icon_like"));
    icon->setHidden(rects.empty());
    response_->addSubview(icon);

    // The layout skips the first entry when five or more are listed.
    const std::size_t skip = m.likes.size() >= 5 ? 1 : 0;
    // With five likes listed, entries 1 to 4 take places 0 to 3. With three, entries 0 to 2 take
    // places 0 to 2.
    const std::size_t shown = std::min<std::size_t>(4, rects.size());
    ui::TextLayoutOptions one;
    one.numberOfLines = 1;
    // Measured once in the font of the names, since each comma label gets this same size.
    const ui::Size comma = ui::TextMeasurer::shared().measure(",", ui::Font::system(12), one);
    for (std::size_t s = 0; s < shown; ++s) {
        const std::size_t entry = s + skip;
        // Ends the row instead of skipping the entry. `likers_` must stay in step with the places,
        // because likerTapped uses the same number for the button and for finding the entry; a
        // skipped place would shift the buttons after it.
        if (entry >= m.likes.size() || !m.likes[entry])
            break;
        const auto& person = m.likes[entry]->userInfo;
        auto b = ui::Button::create();
        b->setFrame(rects[s]);
        b->setTag(kLikerTag + static_cast<long>(s));
        b->setTitle(person ? person->name : std::string());
        b->setTitleColor(accent);
        b->titleLabel().setFont(ui::Font::system(12));
        b->addAction(
            [weak, s](ui::Control&) {
                if (auto self = weak.lock())
                    self->likerTapped(s);
            },
            ui::ControlEvent::TouchUpInside);
        response_->addSubview(b);
        likers_.push_back(b);
        // A comma follows each name but the last place, starting at the right edge of the name's
        // rect.
        if (s + 1 < shown) {
            auto sep
                = label({ rects[s].maxX(), rects[s].y(), comma.width, comma.height }, 12, accent);
            sep->setText(",");
            sep->setTag(b->tag() + 10000);
            response_->addSubview(sep);
        }
    }
    // Both conditions are needed: the count may be 5 or more while the layout made fewer places,
    // and reading `rects[4]` would then run past the end.
    if (m.like_num >= 5 && rects.size() >= 5) {
        moreLikers_ = label(rects[4], 12, accent);
        moreLikers_->setText("...");
        moreLikers_->setTag(kMoreLikersTag);
        response_->addSubview(moreLikers_);
    }

    auto division = std::make_shared<ui::View>(frame_->divisionFrame);
    division->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    // The line parts likers from comments, so it shows only when both are there.
    division->setHidden(rects.empty() || m.comments.empty());
    response_->addSubview(division);

    // The comment lines, under a 3-point gap, each as tall as the layout measured it.
    double y = frame_->commentTableFrame.y() + (m.comments.empty() ? 0 : 3 * u / 2);
    const double width = WorkQuanCellFrame::screenWidth() - 42;
    for (std::size_t i = 0; i < m.comments.size(); ++i) {
        auto row = mainCommentCell::create(width);
        // The height comes from the layout, which also sized the cell. Measuring again here could
        // disagree with the space reserved for the row.
        const double h = frame_->commentRowHeight(i);
        row->setFrame({ 0, y, frame_->commentTableFrame.width(), h });
        // The row reports taps on its names and links to this cell, which passes them on through
        // the two commentCell methods at the end.
        row->delegate = std::static_pointer_cast<WorkQuanCell>(shared_from_this());
        // The layout measured the line: its row is the text and a 2.5-point gap.
        row->setView(m.comments[i], std::max(0.0, h - 2.5));
        // A tap on the line outside its names and links opens the moment.
        row->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
                auto self = weak.lock();
                if (!self || !self->moment() || g.state() != ui::GestureState::Ended)
                    return;
                if (auto d = self->delegate.lock())
                    d->workQuanCellOpenDetail(self->moment(), false);
            }));
        response_->addSubview(row);
        comments_.push_back(std::move(row));
        // Each row starts where the previous one ended: from 40, rows of 20 and 36 put the second
        // at 60 and the third at 96.
        y += h;
    }
    contentView().addSubview(response_);
}

// Taps -------------------------------------------------------------------------------------

void WorkQuanCell::authorTapped(bool fromName)
{
    auto m = moment();
    // An author without user info or a phone can't be opened, and the tap then does nothing.
    if (!m || !m->userInfo || m->userInfo->phone.empty())
        return;
    const std::string blogger = workcircle::bloggerOf(m->owner_id);
    if (blogger.empty())
        return;
    // Comes after the checks, so a name that opens nobody stays as it was. The cell never takes
    // the grey back itself. The delegate receives the button for a tap on the name and null for
    // one on the avatar, which is not marked.
    if (fromName)
        name_->setBackgroundColor(ui::Color::rgb(229, 229, 229));
    if (auto d = delegate.lock())
        d->workQuanCellOpenPerson(blogger, m->userInfo, fromName ? name_ : nullptr);
}

// `shown` is a place in the row, not an index into the likes. The offset must match the skip in
// buildResponses: with five likes, place 0 is entry 1. The moment may have changed since the row
// was built, so both indexes are checked again.
void WorkQuanCell::likerTapped(std::size_t shown)
{
    auto m = moment();
    if (!m || shown >= likers_.size())
        return;
    const std::size_t entry = shown + (m->likes.size() >= 5 ? 1 : 0);
    if (entry >= m->likes.size() || !m->likes[entry])
        return;
    const auto& liker = *m->likes[entry];
    likers_[shown]->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    // Unlike the author, who is opened by owner id alone, a liker is looked up by phone among the
    // contacts first. A liker without user info goes straight to the owner id.
    const std::string blogger = workcircle::bloggerForPhone(
        liker.userInfo ? liker.userInfo->phone : std::string(), liker.owner_id);
    if (blogger.empty())
        return;
    if (auto d = delegate.lock())
        d->workQuanCellOpenPerson(blogger, liker.userInfo, likers_[shown]);
}

void WorkQuanCell::pictureTapped(std::size_t index)
{
    auto m = moment();
    // Without a network the tap is ignored, even if the small pictures are already loaded.
    if (!m || !NSUtil::networkExist())
        return;
    std::vector<ui::Rect> rects;
    std::vector<std::shared_ptr<ui::Image>> shown;
    // Rects and images are taken at the moment of the tap, in the order of `pictures_`, so `index`
    // fits both lists and the rects follow any scrolling. An image may still be the grey default
    // if its load hasn't finished.
    for (const auto& b : pictures_) {
        rects.push_back(b->convertRectTo(b->bounds(), nullptr));
        shown.push_back(b->currentImage());
    }
    if (auto d = delegate.lock())
        d->workQuanCellShowPictures(m, index, rects, shown);
}

void WorkQuanCell::likeTapped()
{
    auto m = moment();
    auto d = delegate.lock();
    // Asks again about a pending like, because one may have started after this button was built.
    if (!m || !d || d->workQuanCellIsLikePending(m))
        return;
    // Passes the wanted state and leaves the moment untouched; the delegate carries out the
    // change.
    d->workQuanCellLike(m, !m->liked);
}

void WorkQuanCell::emoticonLabelDidSelectLink(
    ui::EmoticonLabel&, const std::string& link, ui::EmoticonLinkType type)
{
    // With the label's own detection off, the addresses that buildText adds arrive as `Added`.
    // Links of other types do nothing.
    if (type != ui::EmoticonLinkType::WebAddress && type != ui::EmoticonLinkType::Added)
        return;
    if (auto url = workcircle::openableAddress(link))
        if (auto d = delegate.lock())
            d->workQuanCellOpenLink(*url);
}

// The row has already worked out the `blogger`, so the cell passes it on without another lookup,
// along with the tapped button.
void WorkQuanCell::commentCellOpenPerson(const std::string& blogger,
    const std::shared_ptr<EmployeeModel>& person, const std::shared_ptr<ui::Button>& nameButton)
{
    if (auto d = delegate.lock())
        d->workQuanCellOpenPerson(blogger, person, nameButton);
}

void WorkQuanCell::commentCellOpenLink(const std::string& url)
{
    if (auto d = delegate.lock())
        d->workQuanCellOpenLink(url);
}
