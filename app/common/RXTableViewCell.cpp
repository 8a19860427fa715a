// The swipe cell. Layers: the buttons' layer at the back, the sliding layer above it holding
// the cell's content view. Two swipe recognisers on the content view open and close it; all
// widths come from the screen width, as the rows span the screen.
#include "app/common/RXTableViewCell.h"

#include "app/Categories/ui/TextMeasure.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

#include <utility>

namespace {

// Added once per button, so a centred title has 10 points on either side.
constexpr double kButtonPadding = 20;

double screenWidth()
{
    return ui::Screen::size().width;
}

}  // namespace

RXTableViewCell::RXTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier,
    std::vector<std::string> buttonTitles, std::vector<ui::Color> buttonColors,
    double contentHeight, ui::IndexPath indexPath, std::weak_ptr<RXTableViewCellDelegate> delegate,
    bool isHidden)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
    , delegate_(std::move(delegate))
    , buttonTitles_(std::move(buttonTitles))
    , buttonColors_(std::move(buttonColors))
    , contentHeight_(contentHeight)
    , indexPath_(indexPath)
{
    // The layers stay null from here on, which is why the other methods test contentCellView_
    // before using it.
    if (isHidden)
        return;
    double s = screenWidth(), h = contentHeight_;
    contentCellView_ = std::make_shared<ui::View>(ui::Rect { 0, 0, s, h });
    contentCellView_->setCenter({ s / 2, h / 2 });
    ui::Color bg = backgroundColor();
    // The content must be opaque to cover the buttons behind it, so a fully transparent background
    // is replaced by white.
    contentView().setBackgroundColor(bg.alpha == 0 ? ui::Color::white() : bg);

    // The recognisers call through this cell's raw pointer: they belong to the content view,
    // which this cell owns, and a view detaches its recognisers when it dies.
    auto left = std::make_shared<ui::SwipeGestureRecognizer>(
        [this](ui::GestureRecognizer&) { swipe(true); });
    left->direction = static_cast<unsigned>(ui::SwipeDirection::Left);
    auto right = std::make_shared<ui::SwipeGestureRecognizer>(
        [this](ui::GestureRecognizer&) { swipe(false); });
    right->direction = static_cast<unsigned>(ui::SwipeDirection::Right);
    contentView().addGestureRecognizer(left);
    contentView().addGestureRecognizer(right);

    // A view has one parent, so this takes the content view out of the cell and into the sliding
    // layer; whatever is put in it then slides along.
    contentCellView_->addSubview(contentViewPtr());
    loadButton();
}

double RXTableViewCell::buttonWidth(const std::string& title)
{
    return textmeasure::textSize(title, ui::Font::system(16)).width + kButtonPadding;
}

// Rebuilds the button layer from the stored titles, colours and height, for a new cell and for
// each reuse.
void RXTableViewCell::loadButton()
{
    double s = screenWidth(), h = contentHeight_;
    if (btnContentView_)
        btnContentView_->removeFromSuperview();
    btnContentView_ = std::make_shared<ui::View>(ui::Rect { 0, 0, s, h });
    // Buttons are laid from the right edge leftwards. On a 320-point screen, widths of 60 and 70
    // put them at 260 and 190, and btnMaxX_ becomes 190.
    double x = s;
    for (std::size_t i = 0; i < buttonTitles_.size(); ++i) {
        double w = buttonWidth(buttonTitles_[i]);
        auto button = std::make_shared<ui::Button>(ui::Rect { x - w, 0, w, h });
        button->setTag(static_cast<long>(i));
        button->setTitle(buttonTitles_[i]);
        button->contentHorizontalAlignment = ui::ContentHorizontalAlignment::Center;
        button->contentVerticalAlignment = ui::ContentVerticalAlignment::Center;
        // Titles without a matching colour keep the button's default background.
        if (i < buttonColors_.size())
            button->setBackgroundColor(buttonColors_[i]);
        button->titleLabel().setFont(ui::Font::system(16));
        // Buttons live inside this cell; the cell outlives them.
        button->addAction([this, i](ui::Control&) { buttonPressed(static_cast<long>(i)); },
            ui::ControlEvent::TouchUpInside);
        btnContentView_->addSubview(button);
        x -= w;
    }
    btnMaxX_ = x;
    // The order matters: the sliding layer is added last so that it lies above the buttons, also
    // when a reuse has just made a new button layer.
    addSubview(btnContentView_);
    addSubview(contentCellView_);
}

void RXTableViewCell::swipe(bool left)
{
    if (!contentCellView_)
        return;
    if (!left) {
        closeSwipe();
        return;
    }
    if (swipeLeft_)
        return;
    // The delegate is called while swipeLeft_ is still false. If it calls closeSwipe on all its
    // cells, this one returns early there and still opens below.
    if (auto d = delegate_.lock())
        d->closeOtherCellLeftSwipe();
    swipeLeft_ = true;
    double s = screenWidth(), h = contentHeight_;
    auto layer = contentCellView_;
    // Puts the layer's right edge at the leftmost button: with btnMaxX_ 190 and a 320-point screen
    // the centre goes to 30, so the layer spans -130 to 190.
    double to = btnMaxX_ - s / 2;
    ui::View::animate(kSlideSeconds, [layer, to, h] { layer->setCenter({ to, h / 2 }); });
}

void RXTableViewCell::closeSwipe()
{
    // With scrollDisabled set, an open cell stays open and swipeLeft_ stays true, so a later call
    // can still close it.
    if (scrollDisabled || !swipeLeft_ || !contentCellView_)
        return;
    swipeLeft_ = false;
    changeFrame();
}

void RXTableViewCell::changeFrame()
{
    if (!contentCellView_)
        return;
    double s = screenWidth(), h = contentHeight_;
    auto layer = contentCellView_;
    ui::View::animate(kSlideSeconds, [layer, s, h] { layer->setCenter({ s / 2, h / 2 }); });
}

void RXTableViewCell::buttonPressed(long index)
{
    // Reports the row stored at construction or by the last reuseCell, so a cell whose row has
    // changed must be pointed at it again first.
    if (auto d = delegate_.lock())
        d->buttonClicked(index, indexPath_);
}

void RXTableViewCell::reuseCell(std::vector<std::string> buttonTitles,
    std::vector<ui::Color> buttonColors, double contentHeight, ui::IndexPath indexPath,
    std::weak_ptr<RXTableViewCellDelegate> delegate)
{
    double s = screenWidth();
    // One null test covers both layers, since the constructor builds both or neither.
    if (contentCellView_ && contentHeight != contentHeight_) {
        contentHeight_ = contentHeight;
        contentCellView_->setFrame({ 0, 0, s, contentHeight_ });
        btnContentView_->setFrame({ 0, 0, s, contentHeight_ });
    }
    contentHeight_ = contentHeight;
    buttonTitles_ = std::move(buttonTitles);
    buttonColors_ = std::move(buttonColors);
    delegate_ = std::move(delegate);
    indexPath_ = indexPath;
    // A reused cell must not show up open for its new row, so the flag is cleared and the layer is
    // centred below without animation.
    swipeLeft_ = false;
    if (!contentCellView_)
        return;
    contentCellView_->setCenter({ s / 2, contentHeight_ / 2 });
    // Comes last because it reads the titles, colours and height stored above.
    loadButton();
}
