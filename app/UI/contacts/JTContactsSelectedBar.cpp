// The selection bar. It follows text changes of its own field only: a listener on every field
// of the app would filter the lists with text typed on other screens.
#include "app/UI/contacts/JTContactsSelectedBar.h"

#include "app/common/JTAvatarImageView.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

// An avatar's side, and the step from one to the next, from the bar's left edge.
constexpr double kLeft = 15;
// A step is an avatar's side plus a gap of 10, so avatar 2 starts at 15 + 2 * 45 = 105 and ends at
// 140.
constexpr double kSide = 35;
constexpr double kStep = 45;

// A map of the chosen people, in id order, as of the last count.
class MapSource : public JTContactsSelectedBarSource {
public:
    // A null map becomes an empty one, so selectedCount can read map_ without a test.
    explicit MapSource(std::shared_ptr<JTContacterMap> map)
        : map_(map ? std::move(map) : std::make_shared<JTContacterMap>())
    {
    }
    std::size_t selectedCount() override
    {
        // The map has no access by position, so each count copies it into a vector. Indexes handed
        // to selectedPersonAt refer to this copy: a change of the map shows only after the next
        // count.
        people_.clear();
        people_.reserve(map_->size());
        for (const auto& [id, contacter] : *map_)
            people_.push_back(contacter);
        return people_.size();
    }
    std::shared_ptr<JTContacter> selectedPersonAt(std::size_t index) override
    {
        // An index at or past the last count throws std::out_of_range.
        return people_.at(index);
    }

private:
    std::shared_ptr<JTContacterMap> map_;
    std::vector<std::shared_ptr<JTContacter>> people_;
};

}  // namespace

std::shared_ptr<JTContactsSelectedBar> JTContactsSelectedBar::create(const ui::Rect& frame,
    std::shared_ptr<JTContacterMap> selectedDic, bool hasSearchBar,
    std::weak_ptr<JTContactsSelectedBarDelegate> delegate)
{
    return create(frame, std::make_shared<MapSource>(std::move(selectedDic)), hasSearchBar,
        std::move(delegate));
}

std::shared_ptr<JTContactsSelectedBar> JTContactsSelectedBar::create(const ui::Rect& frame,
    std::shared_ptr<JTContactsSelectedBarSource> source, bool hasSearchBar,
    std::weak_ptr<JTContactsSelectedBarDelegate> delegate)
{
    // The set-up is done here and not in the constructor, because the delegates and the weak
    // pointer below need a shared_ptr that already owns the bar.
    std::shared_ptr<JTContactsSelectedBar> bar(new JTContactsSelectedBar(frame));
    // source_ is never null from here on; refreshView and avatarFor rely on that.
    bar->source_ = source ? std::move(source) : std::make_shared<MapSource>(nullptr);
    bar->delegate_ = std::move(delegate);
    bar->hasSearchBar_ = hasSearchBar;
    const double w = ui::Screen::size().width;
    const double h = frame.height();
    if (hasSearchBar) {
        bar->backgroundImageView_
            = std::make_shared<ui::ImageView>(ui::Rect { 12, 7, w - 24, h - 14 });
        bar->backgroundImageView_->setBackgroundColor(ui::Color::white());
        bar->backgroundImageView_->setCornerRadius(4);
        bar->field_ = std::make_shared<ui::TextField>(ui::Rect { 15, (h - 44) / 2, w - 15, 44 });
        bar->field_->placeholder = "搜索";
        bar->field_->textColor = ui::Color::rgb(128, 128, 128);
        bar->field_->font = ui::Font::system(16);
        bar->field_->returnKeyType = ui::ReturnKeyType::Search;
        bar->field_->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
        bar->field_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(bar));
        // The bar owns the field and the field owns this action; a strong pointer here would be a
        // cycle that keeps both alive.
        std::weak_ptr<JTContactsSelectedBar> weak = bar;
        bar->field_->addAction(
            [weak](ui::Control&) {
                if (auto self = weak.lock())
                    self->textChanged();
            },
            ui::ControlEvent::EditingChanged);
        bar->observing_ = true;
        bar->addSubview(bar->backgroundImageView_);
        bar->addSubview(bar->field_);
        // Zero width until somebody is chosen; refreshView sets the real frame.
        bar->scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, 0, h });
    } else {
        bar->scrollView_ = std::make_shared<ui::ScrollView>(bar->bounds());
    }
    bar->scrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(bar));
    bar->addSubview(bar->scrollView_);
    // Comes last, because it lays out the scroll view and, with hasSearchBar_ set, the field.
    bar->refreshView();
    return bar;
}

JTContactsSelectedBar::JTContactsSelectedBar(const ui::Rect& frame)
    : ui::View(frame)
{
    setClipsToBounds(true);
}

// Strip and field share the screen's width, the strip taking at most three quarters. With a width
// of 400 the limit is 300: six people need 15 + 6 * 45 = 285, so the strip is 285 wide and the
// field gets 105 from 295 on. Seven need 330, so the strip stops at 300, the field keeps 90, and
// the strip scrolls by 30 to bring the newest end into view.
void JTContactsSelectedBar::refreshView()
{
    count_ = source_->selectedCount();
    const double h = bounds().height();
    const double w = ui::Screen::size().width;
    const double x = kLeft + kStep * static_cast<double>(count_);
    scrollView_->setContentSize({ x, h });
    if (!hasSearchBar_) {
        scrollView_->setFrame(bounds());
        if (x > bounds().width())
            scrollView_->setContentOffset({ x - bounds().width(), 0 }, true);
    } else if (count_ == 0) {
        scrollView_->setFrame({ 0, 0, 0, h });
        field_->setFrame({ 15, (h - 44) / 2, w - 15, 44 });
    } else if (x <= 0.75 * w) {
        scrollView_->setFrame({ 0, 0, x, h });
        field_->setFrame({ x + 10, (h - 44) / 2, w - x - 10, 44 });
    } else {
        scrollView_->setFrame({ 0, 0, 0.75 * w, h });
        field_->setFrame({ 0.75 * w + 10, (h - 44) / 2, 0.25 * w - 10, 44 });
        scrollView_->setContentOffset({ x - 0.75 * w, 0 }, true);
    }
    // Runs after the frame and offset are set, since the visible stretch is worked out from them.
    // All avatars are let go because after a change of the people the same index may mean somebody
    // else.
    fillVisible(true);
}

void JTContactsSelectedBar::scrollViewDidScroll(ui::ScrollView&)
{
    // The people are unchanged while scrolling, so avatars still in sight stay as they are.
    fillVisible(false);
}

void JTContactsSelectedBar::fillVisible(bool recycleAll)
{
    // Avatar i spans kLeft + kStep * i for kSide; those overlapping the visible stretch exist.
    const double from = scrollView_->contentOffset().x;
    const double to = from + scrollView_->bounds().width();
    std::size_t begin = 0, end = 0;
    // With nobody chosen or a strip of no width the range stays empty, and the loop below recycles
    // whatever was shown.
    if (count_ > 0 && to > from) {
        // An avatar that only touches the edge is left out. For a stretch from 100 to 400, firstIn
        // is floor(50 / 45) + 1 = 2, as avatar 1 ends at 95; pastLast is ceil(385 / 45) = 9, as
        // avatar 8 starts at 375 and avatar 9 at 420.
        const double firstIn = std::floor((from - kLeft - kSide) / kStep) + 1;
        const double pastLast = std::ceil((to - kLeft) / kStep);
        // Clamped while still a double: the offset can lie outside the content, and converting a
        // negative double to size_t is undefined.
        end = static_cast<std::size_t>(std::clamp(pastLast, 0.0, static_cast<double>(count_)));
        // begin never passes end, so end - begin below cannot wrap around.
        begin = std::min(static_cast<std::size_t>(std::max(0.0, firstIn)), end);
    }

    // Slot k stands for person begin + k; a slot still null after the next loop needs an avatar.
    std::vector<std::shared_ptr<JTAvatarImageView>> kept(end - begin);
    for (std::size_t k = 0; k < shown_.size(); ++k) {
        const std::size_t index = first_ + k;
        if (!recycleAll && index >= begin && index < end) {
            kept[index - begin] = std::move(shown_[k]);
            continue;
        }
        shown_[k]->removeFromSuperview();
        spare_.push_back(std::move(shown_[k]));
    }
    // The source is asked only for the people of empty slots, which keeps scrolling cheap with a
    // large selection.
    for (std::size_t i = begin; i < end; ++i) {
        auto& avatar = kept[i - begin];
        if (!avatar) {
            avatar = avatarFor(i, spare_);
            scrollView_->addSubview(avatar);
        }
    }
    // shown_ and first_ change together: shown_[k] is the avatar of person first_ + k.
    shown_ = std::move(kept);
    first_ = begin;
}

std::shared_ptr<JTAvatarImageView> JTContactsSelectedBar::avatarFor(
    std::size_t index, std::vector<std::shared_ptr<JTAvatarImageView>>& spare)
{
    const std::shared_ptr<JTContacter> contacter = source_->selectedPersonAt(index);
    const ui::Rect frame { kLeft + kStep * static_cast<double>(index),
        (bounds().height() - kSide) / 2, kSide, kSide };
    if (!spare.empty()) {
        // The view that showed this person already keeps his picture.
        auto same = std::find_if(
            spare.begin(), spare.end(), [&](const auto& a) { return a->contacter() == contacter; });
        // Without a match the last spare is taken, which is the cheapest to erase; end() - 1 is
        // valid because spare is not empty.
        auto pick = same != spare.end() ? same : spare.end() - 1;
        auto avatar = std::move(*pick);
        spare.erase(pick);
        avatar->setFrame(frame);
        if (avatar->contacter() != contacter)
            avatar->reusedWithContacter(contacter);
        return avatar;
    }
    // A new view is made only when no spare is left. Its tap handler is added once and stays with
    // it through later reuse.
    auto avatar = JTAvatarImageView::createWithContacter(frame, contacter);
    std::weak_ptr<JTContactsSelectedBar> weak
        = std::static_pointer_cast<JTContactsSelectedBar>(shared_from_this());
    std::weak_ptr<JTAvatarImageView> weakAvatar = avatar;
    avatar->setUserInteractionEnabled(true);
    avatar->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak, weakAvatar](ui::GestureRecognizer&) {
            auto self = weak.lock();
            auto tapped = weakAvatar.lock();
            if (!self || !tapped)
                return;
            // The place is looked up at the time of the tap, because a recycled view may by then
            // stand for another person. A view no longer in sight is not found and the tap is
            // dropped.
            auto it = std::find(self->shown_.begin(), self->shown_.end(), tapped);
            if (it != self->shown_.end())
                self->tapAvatar(static_cast<std::size_t>(it - self->shown_.begin()));
        }));
    return avatar;
}

void JTContactsSelectedBar::cleanFilter()
{
    // There is no field when the bar was created without search.
    if (field_)
        field_->setText("");
}

void JTContactsSelectedBar::tapAvatar(std::size_t index)
{
    // `index` counts within shown_, not among all the chosen people.
    auto delegate = delegate_.lock();
    if (!delegate || index >= shown_.size())
        return;
    // A copy: the delegate drops the person from the choice, and he must outlive that.
    const std::shared_ptr<JTContacter> person = shown_[index]->contacter();
    if (!person)
        return;
    (void)delegate->deleteItemContacterID(person);
}

void JTContactsSelectedBar::textChanged()
{
    if (!observing_ || !field_)
        return;
    if (auto delegate = delegate_.lock())
        delegate->textFieldTextDidChange(field_->text());
}

std::optional<bool> JTContactsSelectedBar::textFieldShouldReturn(ui::TextField& field)
{
    field.resignFirstResponder();
    return true;
}
