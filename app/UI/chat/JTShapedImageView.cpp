// The thumbnail is masked in software: the mask bubble is drawn into a bitmap of the content's
// size and its alpha multiplies the picture's pixels, so only the bubble shape shows. The
// picture is fitted whole into the bubble's body (the bubble pictures keep room beside the
// avatar for their tail), so the mask only rounds its corners. The mask is made again only
// when the size or the picture changes. The download's answer is matched by its load id: a view
// given a new address ignores the answer of the old one.
#include "app/UI/chat/JTShapedImageView.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kTag = "chat";

// The picture drawn whole (aspect-fitted, centred) and cut to the alpha of a bubble picture.
class MaskedPictureView : public ui::View {
public:
    [[nodiscard]] std::string className() const override { return "MaskedPictureView"; }

    void setPicture(std::shared_ptr<ui::Image> picture)
    {
        picture_ = std::move(picture);
        // Dropped because drawRect() otherwise composes anew only for a changed size, and would go
        // on showing the old picture.
        composed_.reset();
        setNeedsDisplay();
    }
    [[nodiscard]] const std::shared_ptr<ui::Image>& picture() const { return picture_; }
    // `mask` drawn at `maskFrame` (in this view's coordinates) decides what shows.
    void setMask(std::weak_ptr<chatbubble::BubbleImageView> mask, ui::Rect maskFrame)
    {
        // The mask is held weakly; the shaped view owns it. Each call discards the composed
        // picture, and layoutSubviews() calls this on every pass, so a layout leads to a new
        // composition at the next draw.
        mask_ = std::move(mask);
        maskFrame_ = maskFrame;
        composed_.reset();
        setNeedsDisplay();
    }

    void drawRect(ui::GraphicsContext& g, const ui::Rect&) override
    {
        // A placeholder draws nothing, which leaves the bare bubble behind this view visible.
        if (!picture_ || picture_->isPlaceholder())
            return;
        ui::Size size = bounds().size;
        if (size.width <= 0 || size.height <= 0)
            return;
        // Composing waits until drawing, so several changes between two draws cost one
        // composition. If no bitmap could be made, the next draw tries again.
        if (!composed_ || composedSize_ != size)
            compose(size);
        if (composed_)
            g.drawImage(*composed_, bounds());
    }

private:
    // Pixels per point. Picture and mask are drawn at the same scale so that their bitmaps match
    // pixel for pixel.
    static constexpr double kScale = 2;

    void compose(ui::Size size)
    {
        composedSize_ = size;
        ui::ImageContext picture(size, kScale);
        picture.context().clipToRect({ 0, 0, size.width, size.height });
        // Fitted whole and centred: a 200 x 100 picture in a 100 x 100 view is drawn 100 x 50,
        // starting 25 points down.
        picture.context().drawImage(*picture_,
            ui::ImageView::contentRect(ui::ContentMode::ScaleAspectFit, picture_->size(),
                { 0, 0, size.width, size.height }));
        composed_ = picture.makeImage();
        auto mask = mask_.lock();
        // Without a mask the fitted picture stays as it is, with square corners.
        if (!composed_ || !mask)
            return;
        ui::ImageContext shape(size, kScale);
        // The mask frame's origin is negative, so the translation moves the bubble up and left
        // until its body lies over this view's own origin.
        shape.context().translate(maskFrame_.x(), maskFrame_.y());
        mask->drawRect(shape.context(), { 0, 0, maskFrame_.width(), maskFrame_.height() });
        auto alpha = shape.makeImage();
        // One index walks both bitmaps below, so they must have the same size; otherwise the
        // picture is left unmasked.
        if (!alpha || alpha->pixelWidth() != composed_->pixelWidth()
            || alpha->pixelHeight() != composed_->pixelHeight())
            return;
        // Premultiplied pixels: every channel scales with the mask's alpha.
        std::uint8_t* out = composed_->pixels();
        const std::uint8_t* in = alpha->pixels();
        // Counted in whole rows by the stride, so any padding at a row's end is walked as well. A
        // pixel is four bytes with its alpha last.
        std::size_t count
            = std::size_t(composed_->stride()) * std::size_t(composed_->pixelHeight());
        for (std::size_t i = 0; i < count; i += 4) {
            unsigned a = in[i + 3];
            // Adding 127 rounds to the nearest value: 10 at alpha 141 is 5.53 and becomes 6, at
            // alpha 140 it is 5.49 and becomes 5. Alpha 255 leaves a channel unchanged and alpha 0
            // clears it.
            for (std::size_t c = 0; c < 4; ++c)
                out[i + c] = std::uint8_t((out[i + c] * a + 127) / 255);
        }
    }

    std::shared_ptr<ui::Image> picture_;
    std::weak_ptr<chatbubble::BubbleImageView> mask_;
    ui::Rect maskFrame_;
    std::shared_ptr<ui::Image> composed_;
    ui::Size composedSize_;
};

}  // namespace

std::shared_ptr<JTShapedImageView> JTShapedImageView::create(const ui::Rect& frame, bool isLeft)
{
    auto view = std::make_shared<JTShapedImageView>(frame, isLeft);
    // Observing needs weak_from_this(), which is still empty inside the constructor, so views have
    // to be made through create(). The layout then gives the subviews their frames at once.
    view->startObserving();
    view->layoutSubviews();
    return view;
}

JTShapedImageView::JTShapedImageView(const ui::Rect& frame, bool isLeft)
    : ui::Control(frame)
    , isLeft_(isLeft)
{
    background_ = std::make_shared<chatbubble::BubbleImageView>();
    if (isLeft_)
        background_->setStretchableImage(ui::Image::named("bubble_new_left"), 44, 26);
    else
        background_->setStretchableImage(chatbubble::skinImage("bubble_new_right"), 13, 26);
    background_->setUserInteractionEnabled(false);
    addSubview(background_);

    // Never shown: its drawing is the thumbnail's mask.
    mask_ = std::make_shared<chatbubble::BubbleImageView>();
    // The stretch numbers repeat those of the visible bubble on the same side, so both pictures
    // stretch alike and the mask's edge follows the frame.
    if (isLeft_)
        mask_->setStretchableImage(ui::Image::named("bubble_left"), 44, 26);
    else
        mask_->setStretchableImage(chatbubble::skinImage("bubble_right"), 13, 26);

    content_ = std::make_shared<MaskedPictureView>();
    content_->setUserInteractionEnabled(false);
    // The background fills the view from its origin, so the content's frame can be read as being
    // in this view's coordinates; pictureRect() depends on that.
    background_->addSubview(content_);

    ring_ = std::make_shared<ui::CircularProgressView>();
    // Counters are whole percents, from uploads and downloads alike.
    ring_->setProgressTotal(100);
    ring_->setCompletedColor(ui::Color::white());
    ring_->setIncompletedColor(ui::Color::clear());
    ring_->setCenterColor(ui::Color::clear());
    ring_->setThickness(6);
    ring_->centerLabel().setText("0%");
    ring_->centerLabel().setTextColor(ui::Color::white());
    ring_->centerLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 12));
    ring_->setUserInteractionEnabled(false);
    ring_->setHidden(true);
    addSubview(ring_);
}

JTShapedImageView::~JTShapedImageView()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // Zero means that no load is running.
    if (load_)
        chatbubble::imageLoader()->cancel(load_);
}

void JTShapedImageView::startObserving()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::View> weak = weak_from_this();
    center.addObserver(this, chatntf::kSendProgress, [weak](const foundation::Notification& n) {
        auto self = std::static_pointer_cast<JTShapedImageView>(weak.lock());
        // A view without a message id must not match a notification that carries none, as both
        // would give an empty string.
        if (!self || self->messageID.empty()
            || n.userInfo.get(chatntf::kMessageIdKey).string() != self->messageID)
            return;
        // A fraction of 0.456 shows 45; anything above 1 counts as 100.
        double fraction = n.userInfo.get(chatntf::kProgressKey).doubleValue();
        self->showRing(std::floor(std::min(fraction, 1.0) * 100));
    });
    center.addObserver(this, chatntf::kSendComplete, [weak](const foundation::Notification& n) {
        auto self = std::static_pointer_cast<JTShapedImageView>(weak.lock());
        auto finished = n.userInfo.get(chatntf::kMessageModelKey).objectAs<MessageModel>();
        if (self && finished && !self->messageID.empty() && finished->messageID == self->messageID)
            self->hideRing();
    });
}

ui::Rect JTShapedImageView::bodyRect() const
{
    double w = std::max(0.0, bounds().width() - kAvatarSideAllowance), h = bounds().height();
    return { isLeft_ ? kAvatarSideAllowance : 0, 0, w, h };
}

ui::Rect JTShapedImageView::pictureRect() const
{
    // Where the picture itself lies, without the empty bands around it, found with the same
    // fitting that compose() draws with. Empty when there is no picture or just a placeholder.
    auto picture = image();
    if (!picture || picture->isPlaceholder())
        return {};
    ui::Rect area = content_->frame();
    return ui::ImageView::contentRect(ui::ContentMode::ScaleAspectFit, picture->size(), area);
}

bool JTShapedImageView::hasRoomForRing() const
{
    // layoutSubviews() sets the ring 40 points in from each side, so a body under 80 points either
    // way leaves it no size. A body of 120 x 100 gives a ring frame of 40 x 20.
    ui::Rect body = bodyRect();
    return body.width() >= 80 && body.height() >= 80;
}

void JTShapedImageView::layoutSubviews()
{
    double w = bounds().width(), h = bounds().height();
    background_->setFrame({ 0, 0, w, h });
    // The mask is the frame picture's own shape, stretched the same way, so the picture's
    // place in the body is the same on both sides, mirrored.
    mask_->setFrame({ 0, 0, w, h });
    ui::Rect body = bodyRect();
    // Inside the frame's border, a point each way.
    ui::Rect contentFrame { body.x() + 1, body.y() + 1, std::max(0.0, body.width() - 2),
        std::max(0.0, body.height() - 2) };
    content_->setFrame(contentFrame);
    // A mask lies in the coordinates of what it masks.
    static_cast<MaskedPictureView&>(*content_).setMask(
        mask_, { -contentFrame.x(), -contentFrame.y(), w, h });
    ring_->setFrame({ body.x() + 40, body.y() + 40, std::max(0.0, body.width() - 80),
        std::max(0.0, body.height() - 80) });
}

void JTShapedImageView::setImage(const std::shared_ptr<ui::Image>& image)
{
    // A null image keeps the picture already shown.
    if (!image)
        return;
    static_cast<MaskedPictureView&>(*content_).setPicture(image);
}

std::shared_ptr<ui::Image> JTShapedImageView::image() const
{
    return static_cast<const MaskedPictureView&>(*content_).picture();
}

// Ring ------------------------------------------------------------------------------------------

void JTShapedImageView::showRing(double counter)
{
    // The counter moves on even while the ring is hidden. Room is judged at each call, so a
    // resized view shows or hides its ring at the next progress report.
    ring_->setProgressCounter(std::clamp(counter, 0.0, 100.0));
    ring_->setHidden(!hasRoomForRing());
}

void JTShapedImageView::hideRing()
{
    ring_->setHidden(true);
}

// Download --------------------------------------------------------------------------------------

void JTShapedImageView::setImageURL(
    const std::string& url, const std::string& imageName, const std::string& sessionID)
{
    // An empty address changes nothing: the picture stays and a running load goes on.
    if (url.empty())
        return;
    auto loader = chatbubble::imageLoader();
    if (load_)
        loader->cancel(load_);
    std::weak_ptr<ui::View> weak = weak_from_this();
    // The callbacks are made before load() returns the id, so they share a box that is filled in
    // afterwards.
    auto id = std::make_shared<ui::ImageLoadID>(0);
    auto progress = [weak, id](std::size_t received, std::size_t expected) {
        auto self = std::static_pointer_cast<JTShapedImageView>(weak.lock());
        if (!self || self->load_ != *id)
            return;
        // 300 of 700 bytes show 42. An expected size of zero shows 0 and avoids the division.
        double counter = expected > 0 ? std::floor(double(received) / double(expected) * 100) : 0;
        self->showRing(counter);
    };
    auto done = [weak, id, imageName, sessionID](std::shared_ptr<ui::Image> image,
                    std::optional<foundation::Error>, ui::ImageCacheType) {
        auto self = std::static_pointer_cast<JTShapedImageView>(weak.lock());
        // An id still at 0 means the loader answered inside load() itself, so that answer belongs
        // to the newest request and is taken.
        if (!self || (*id != 0 && self->load_ != *id))
            return;
        self->load_ = 0;
        self->downloadEnded(image, imageName, sessionID);
    };
    *id = loader->load(url, {}, progress, done);
    load_ = *id;
}

void JTShapedImageView::downloadEnded(const std::shared_ptr<ui::Image>& image,
    const std::string& imageName, const std::string& sessionID)
{
    // Hidden on failure too, when the earlier picture stays.
    hideRing();
    if (!image)
        return;
    // Shown before the disk work, so trouble with the file costs the stored copy and not the
    // display.
    setImage(image);
    auto folder = chatbubble::conversationFolder(sessionID);
    // The name becomes part of a path, so one that isSafeFileName() refuses is never joined to the
    // folder. A session without a folder ends here as well.
    if (!folder || !chatbubble::isSafeFileName(imageName)) {
        foundation::logWarning(kTag, "picture of " + messageID + " not kept: unusable file name");
        return;
    }
    auto& files = foundation::FileManager::defaultManager();
    std::filesystem::path path = std::filesystem::path(*folder) / imageName;
    // The first copy stays: the browser and the screens may already have read it.
    if (files.fileExists(path))
        return;
    // Encoded from the decoded picture at full quality, so the stored file is a JPEG whatever
    // format was downloaded or extension the name has.
    auto jpeg = image->encodeJPEG(1.0);
    if (!jpeg)
        return;
    // The folder is made only once there are bytes to put in it.
    if (auto made = files.createDirectory(*folder); !made) {
        foundation::logWarning(kTag, "picture folder: " + made.error().message);
        return;
    }
    // Written atomically, so a screen reading the path finds the complete file or none.
    if (auto written = files.writeAtomically(path, *jpeg); !written)
        foundation::logWarning(kTag, "picture of " + messageID + ": " + written.error().message);
}
