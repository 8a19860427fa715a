// The selection bar. It follows text changes of its own field only: a listener on every field
// of the app would filter the lists with text typed on other screens.
#include "app/UI/contacts/JTContactsSelectedBar.h"

#include "app/common/JTAvatarImageView.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

#include <algorithm>

std::shared_ptr<JTContactsSelectedBar> JTContactsSelectedBar::create(const ui::Rect& frame,
    std::shared_ptr<JTContacterMap> selectedDic, bool hasSearchBar,
    std::weak_ptr<JTContactsSelectedBarDelegate> delegate)
{
    std::shared_ptr<JTContactsSelectedBar> bar(new JTContactsSelectedBar(frame));
    bar->selectedDic_ = selectedDic ? std::move(selectedDic) : std::make_shared<JTContacterMap>();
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
        bar->scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, 0, h });
    } else {
        bar->scrollView_ = std::make_shared<ui::ScrollView>(bar->bounds());
    }
    bar->addSubview(bar->scrollView_);
    bar->refreshView();
    return bar;
}

JTContactsSelectedBar::JTContactsSelectedBar(const ui::Rect& frame)
    : ui::View(frame)
{
    setClipsToBounds(true);
}

void JTContactsSelectedBar::refreshView()
{
    for (auto& v : shown_) {
        v->removeFromSuperview();
        spare_.push_back(v);
    }
    shown_.clear();
    const double h = bounds().height();
    const double w = ui::Screen::size().width;
    double x = 15;
    for (const auto& [id, contacter] : *selectedDic_) {
        ui::Rect frame { x, (h - 35) / 2, 35, 35 };
        std::shared_ptr<JTAvatarImageView> avatar;
        if (!spare_.empty()) {
            avatar = spare_.front();
            spare_.erase(spare_.begin());
            avatar->setFrame(frame);
            avatar->reusedWithContacter(contacter);
        } else {
            avatar = JTAvatarImageView::createWithContacter(frame, contacter);
            std::weak_ptr<JTContactsSelectedBar> weak
                = std::static_pointer_cast<JTContactsSelectedBar>(shared_from_this());
            std::weak_ptr<JTAvatarImageView> weakAvatar = avatar;
            avatar->setUserInteractionEnabled(true);
            avatar->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
                [weak, weakAvatar](ui::GestureRecognizer&) {
                    auto self = weak.lock();
                    auto tapped = weakAvatar.lock();
                    if (!self || !tapped)
                        return;
                    auto it = std::find(self->shown_.begin(), self->shown_.end(), tapped);
                    if (it != self->shown_.end())
                        self->tapAvatar(static_cast<std::size_t>(it - self->shown_.begin()));
                }));
        }
        scrollView_->addSubview(avatar);
        shown_.push_back(avatar);
        x += 45;
    }
    scrollView_->setContentSize({ x, h });
    if (!hasSearchBar_) {
        scrollView_->setFrame(bounds());
        if (x > bounds().width())
            scrollView_->setContentOffset({ x - bounds().width(), 0 }, true);
        return;
    }
    if (selectedDic_->empty()) {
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
}

void JTContactsSelectedBar::cleanFilter()
{
    if (field_)
        field_->setText("");
}

void JTContactsSelectedBar::tapAvatar(std::size_t index)
{
    auto delegate = delegate_.lock();
    if (!delegate || index >= shown_.size())
        return;
    auto contacter = shown_[index]->contacter();
    if (!contacter)
        return;
    auto it = selectedDic_->find(contacter->contacterID);
    if (it != selectedDic_->end())
        (void)delegate->deleteItemContacterID(it->second);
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
