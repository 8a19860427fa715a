// A picture in the body of a chat bubble, whole, cut to the bubble's shape at its corners,
// with the bubble's frame picture behind it and a ring that shows the progress of an upload
// (the send notifications of its message) or of a download (setImageURL). A downloaded picture
// is kept in the conversation's folder as a JPEG, written once and never over an existing file.
// Main thread only; the observers live from create() to destruction.
#pragma once

#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "platform/ui/CircularProgressView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageLoader.h"

#include <cstdint>
#include <memory>
#include <string>

class JTShapedImageView : public ui::Control {
public:
    // The bubble pictures keep this much of their width beside the avatar for the tail and a
    // margin; the body, where the picture shows, is the rest. A view is this much wider than
    // the picture it shows.
    static constexpr double kAvatarSideAllowance = 22;

    // Builds the view for `frame` on the bubble side `isLeft` and starts observing the send
    // notifications.
    [[nodiscard]] static std::shared_ptr<JTShapedImageView> create(
        const ui::Rect& frame, bool isLeft);
    explicit JTShapedImageView(const ui::Rect& frame, bool isLeft);
    ~JTShapedImageView() override;
    [[nodiscard]] std::string className() const override { return "JTShapedImageView"; }

    // Shows `image` in the thumbnail; nullptr is ignored (the thumbnail keeps what it had).
    void setImage(const std::shared_ptr<ui::Image>& image);
    [[nodiscard]] std::shared_ptr<ui::Image> image() const;
    // Loads the thumbnail from `url` with a download ring; nothing for an empty address. When
    // a picture arrives and <conversation folder>/<imageName> does not exist, the picture is
    // written there as JPEG (quality 1.0, atomically). A name from a peer is used only when it
    // is one safe path component; otherwise nothing is written.
    void setImageURL(
        const std::string& url, const std::string& imageName, const std::string& sessionID);

    [[nodiscard]] bool isLeft() const { return isLeft_; }
    std::string messageID;
    std::int64_t timeStamp = 0;

    // Pieces, for tests and the gallery ----
    [[nodiscard]] const std::shared_ptr<chatbubble::BubbleImageView>& backGroundView() const
    {
        return background_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& contentImageView() const { return content_; }
    [[nodiscard]] const std::shared_ptr<ui::CircularProgressView>& radialProgressView() const
    {
        return ring_;
    }
    // The bubble's body in this view's coordinates: the bounds less kAvatarSideAllowance on
    // the avatar's side (the left for a received picture, the right for an own one).
    [[nodiscard]] ui::Rect bodyRect() const;
    // Where the picture is drawn, whole and with its own proportions, centred in the body
    // inside the frame's border; empty without a picture.
    [[nodiscard]] ui::Rect pictureRect() const;
    // Whether the ring can show at all (the body is 80 or more each way).
    [[nodiscard]] bool hasRoomForRing() const;

    void layoutSubviews() override;

private:
    void startObserving();
    void showRing(double counter);
    void hideRing();
    void downloadEnded(const std::shared_ptr<ui::Image>& image, const std::string& imageName,
        const std::string& sessionID);

    bool isLeft_;
    std::shared_ptr<chatbubble::BubbleImageView> background_;
    std::shared_ptr<chatbubble::BubbleImageView> mask_;
    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::CircularProgressView> ring_;
    ui::ImageLoadID load_ = 0;
};
