/*
 * Stacks a cell from three layers: the background view at the back, the selected background
 * directly below the content view, and the content view above both. The selection and highlight
 * setters store a flag and pass through updateBackgrounds(), which alone decides whether the
 * selected background shows. layoutSubviews() then stretches the layers to the cell's bounds.
 */
#include "platform/ui/CollectionViewCell.h"

namespace ui {

CollectionReusableView::CollectionReusableView(const Rect& frame)
    : View(frame)
{
}

CollectionViewCell::CollectionViewCell(const Rect& frame)
    : CollectionReusableView(frame)
{
    contentView_ = std::make_shared<View>(Rect { 0, 0, frame.width(), frame.height() });
    addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> v)
{
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    if (backgroundView_)
        insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> v)
{
    if (selectedBackgroundView_)
        selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    if (selectedBackgroundView_)
        insertSubviewBelow(selectedBackgroundView_, contentView_.get());
    // The view may arrive while the cell is already selected or highlighted, so its visibility is
    // taken from the flags at once.
    updateBackgrounds();
    setNeedsLayout();
}

void CollectionViewCell::setSelected(bool s)
{
    if (selected_ == s)
        return;
    selected_ = s;
    updateBackgrounds();
}

void CollectionViewCell::setHighlighted(bool h)
{
    if (highlighted_ == h)
        return;
    highlighted_ = h;
    updateBackgrounds();
}

void CollectionViewCell::prepareForReuse()
{
    // Uses the virtual setters, so subclass overrides take part in the reset.
    setSelected(false);
    setHighlighted(false);
}

void CollectionViewCell::updateBackgrounds()
{
    if (selectedBackgroundView_)
        selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

void CollectionViewCell::layoutSubviews()
{
    Rect all { 0, 0, bounds().width(), bounds().height() };
    contentView_->setFrame(all);
    if (backgroundView_)
        backgroundView_->setFrame(all);
    if (selectedBackgroundView_)
        selectedBackgroundView_->setFrame(all);
}

}  // namespace ui
