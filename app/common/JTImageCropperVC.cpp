// The image cropper. The picture's frame follows pinches and drags as they happen; when a
// gesture ends the frame is pulled back inside its limits over 0.3 s and becomes the settled
// frame that the crop is computed from.
#include "app/common/JTImageCropperVC.h"

#include "app/common/JTImageCropperGeometry.h"
#include "platform/ui/GraphicsContext.h"

#include <cassert>

namespace {

// The dark cover: drawn everywhere except the clear square.
class CropOverlay : public ui::View {
public:
    CropOverlay(const ui::Rect& frame, const ui::Rect& window)
        : ui::View(frame)
        , window_(window)
    {
    }
    [[nodiscard]] std::string className() const override { return "CropOverlay"; }
    void drawRect(ui::GraphicsContext& g, const ui::Rect&) override
    {
        ui::Size s = bounds().size;
        const ui::Rect& w = window_;
        ui::Color dark = ui::Color::black();
        // The left and right bands run the full height and the top and bottom bands the full
        // width, so the corners are painted twice. That doesn't show, because the colour is opaque
        // and the transparency is set on the whole view.
        g.fillRect({ 0, 0, w.x(), s.height }, dark);
        g.fillRect({ w.maxX(), 0, s.width - w.maxX(), s.height }, dark);
        g.fillRect({ 0, 0, s.width, w.y() }, dark);
        g.fillRect({ 0, w.maxY(), s.width, s.height - w.maxY() }, dark);
    }

private:
    ui::Rect window_;
};

}  // namespace

JTImageCropperVC::JTImageCropperVC(std::shared_ptr<ui::Image> originalImage,
    const ui::Rect& cropFrame, std::int64_t limitScaleRatio)
    : original_(std::move(originalImage))
    , cropFrame_(cropFrame)
    , limitRatio_(static_cast<double>(limitScaleRatio))
{
    // A picture is a precondition: viewDidLoad and getSubImage dereference it without a test.
    assert(original_ && "the cropper needs a picture");
}

void JTImageCropperVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::black());
    // The gesture closures hold the controller weakly, since its own view keeps the recognisers
    // and a strong pointer would form a cycle. shared_from_this also requires that a shared_ptr
    // already owns the controller.
    std::weak_ptr<JTImageCropperVC> weak
        = std::static_pointer_cast<JTImageCropperVC>(shared_from_this());
    initNavigationBar(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "使用");

    showImg_ = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, 320, 480 });
    showImg_->setMultipleTouchEnabled(true);
    showImg_->setUserInteractionEnabled(true);
    showImg_->setImage(original_);
    oldFrame_ = JTImageCropperGeometry::fittedFrame(cropFrame_, original_->size());
    // The fitted frame counts as settled from the start, so pressing the button before any gesture
    // still crops from a valid position.
    latestFrame_ = oldFrame_;
    showImg_->setFrame(oldFrame_);
    largeFrame_ = JTImageCropperGeometry::largeFrame(oldFrame_, limitRatio_);

    auto pinch = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto vc = weak.lock())
            vc->pinchView(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    auto pan = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto vc = weak.lock())
            vc->panView(static_cast<ui::PanGestureRecognizer&>(g));
    });
    view()->addGestureRecognizer(pinch);
    view()->addGestureRecognizer(pan);
    view()->addSubview(showImg_);

    ui::Rect bounds = view()->bounds();
    // The clear square and its outline lie 10 points inside the crop frame on each side, so a
    // 320-point frame shows a 300-point square. The limits and the crop itself use the full
    // cropFrame_.
    ui::Rect square = cropFrame_.insetBy(10, 10);
    overlay_ = std::make_shared<CropOverlay>(bounds, square);
    overlay_->setAlpha(0.5);
    // The cover and the outline lie above the picture, so they must not take the touches meant for
    // it.
    overlay_->setUserInteractionEnabled(false);
    overlay_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view()->addSubview(overlay_);

    ratio_ = std::make_shared<ui::View>(square);
    ratio_->setBorderColor({ 0.8, 0.8, 0.8, 1 });
    ratio_->setBorderWidth(1);
    ratio_->setUserInteractionEnabled(false);
    view()->addSubview(ratio_);
}

// The recogniser's scale is read as a step from the last event: the platform's pinch reports
// the scale since the gesture began, so the step is that over the scale seen last.
void JTImageCropperVC::pinchView(ui::PinchGestureRecognizer& pinch)
{
    switch (pinch.state()) {
    case ui::GestureState::Began:
        pinchLastScale_ = 1;
        [[fallthrough]];
    case ui::GestureState::Changed: {
        // Scales of 1.2 and then 1.5 give steps of 1.2 and 1.25, which multiply to 1.5. Applying
        // the reported scale directly would compound it at every event. A last scale of zero gives
        // a step of 1 instead of a division by zero.
        double step = pinchLastScale_ > 0 ? pinch.scale() / pinchLastScale_ : 1;
        pinchLastScale_ = pinch.scale();
        ui::Rect f = showImg_->frame();
        ui::Point c = showImg_->center();
        // Grows about the picture's own centre, not the point between the fingers. No limit
        // applies until the gesture ends.
        showImg_->setFrame({ c.x - f.width() * step / 2, c.y - f.height() * step / 2,
            f.width() * step, f.height() * step });
        break;
    }
    case ui::GestureState::Ended: {
        ui::Rect f = JTImageCropperGeometry::handleScaleOverflow(
            showImg_->frame(), oldFrame_, largeFrame_);
        // The size is corrected first, as settle only moves the frame and needs the final size to
        // place its edges.
        settle(f);
        break;
    }
    default:
        break;
    }
}

void JTImageCropperVC::panView(ui::PanGestureRecognizer& pan)
{
    switch (pan.state()) {
    case ui::GestureState::Began:
    case ui::GestureState::Changed: {
        ui::View* parent = showImg_->superviewPtr();
        ui::Point t = pan.translationInView(parent);
        showImg_->setCenter(JTImageCropperGeometry::panCenter(
            showImg_->center(), t, cropFrame_, showImg_->frame().width()));
        // Resetting the translation makes the next event report only the new movement; otherwise
        // the earlier distance would be added again each time. Both calls use the same parent's
        // coordinates.
        pan.setTranslation({ 0, 0 }, parent);
        break;
    }
    case ui::GestureState::Ended:
        settle(showImg_->frame());
        break;
    default:
        break;
    }
}

void JTImageCropperVC::settle(const ui::Rect& frame)
{
    // The shape is read from the frame on screen, which gives the same answer as the argument
    // because pinches and size limits scale both sides equally.
    bool wide = showImg_->frame().width() > showImg_->frame().height();
    ui::Rect f = JTImageCropperGeometry::handleBorderOverflow(frame, cropFrame_, wide);
    std::weak_ptr<JTImageCropperVC> weak
        = std::static_pointer_cast<JTImageCropperVC>(shared_from_this());
    // latestFrame_ changes together with the view's frame and nowhere else after loading, so a
    // crop taken in the middle of a gesture uses the previous settled position, not the one under
    // the fingers.
    ui::View::animate(0.3, [weak, f] {
        if (auto vc = weak.lock()) {
            vc->showImg_->setFrame(f);
            vc->latestFrame_ = f;
        }
    });
}

std::shared_ptr<ui::Image> JTImageCropperVC::getSubImage() const
{
    // Both frames are in the controller view's coordinates, and the original picture is only read,
    // so repeated crops lose no quality.
    ui::Rect r = JTImageCropperGeometry::subImageRect(latestFrame_, cropFrame_, original_->size());
    return JTImageCropperGeometry::cropUpright(*original_, r);
}

void JTImageCropperVC::rightBtnPressed()
{
    // The locked pointer keeps the delegate alive through the call. Without a delegate no crop is
    // computed. The image passed on can be null when cropUpright yields nothing.
    auto d = delegate.lock();
    if (!d)
        return;
    d->imageCropper(*this, getSubImage());
}
