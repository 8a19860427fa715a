// The picture bubble: the message's picture cut to a bubble's shape inside the shared frame.
// A received picture downloads with a ring and is kept in the conversation folder; an own
// picture shows its file and, while it uploads, the ring follows the send progress. A tap asks
// the screen for the picture browser; the menu offers forward and remove. Main thread only.
#pragma once

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "app/UI/chat/JTShapedImageView.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class JTChatMessageImageCell : public JTChatMessageBaseCell {
public:
    static constexpr const char* kIdentifier = "chatMessageImageCellIdentifier";

    // The thumbnail size of a picture of `size` points on a screen `screenHeight` high (the
    // current screen's when 0). Computed in single precision.
    [[nodiscard]] static ui::Size resizeOfImage(ui::Size size, double screenHeight = 0);
    // Both sides times min(154 / w, 142.5 / h) when that is below 1; unused by the screens.
    [[nodiscard]] static ui::Size resizeOfImage1(ui::Size size);

    struct Geometry {
        // The picture view: the thumbnail's size as the bubble's body, widened by the bubble's
        // tail and margin on the avatar's side (JTShapedImageView::kAvatarSideAllowance).
        ui::Rect picture;
        double rowHeight = 0;  // the screen's row, time row included
    };
    // `source` is the picture's size (the payload's for a received one, the file's for an own
    // one); `screenWidth` is W.
    [[nodiscard]] static Geometry measure(ui::Size source, bool isLeft, bool showTimeStamp,
        double screenWidth, double screenHeight = 0);
    // The size the bubble reads for `message`: the payload's width and height on the left, the
    // size of the file in the conversation folder on the right.
    [[nodiscard]] static ui::Size sourceSize(
        const MessageModel& message, bool isLeft, const std::string& sessionID);

    [[nodiscard]] static std::shared_ptr<JTChatMessageImageCell> create(std::string reuseIdentifier,
        const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
        bool isShowTimeStamp, std::weak_ptr<JTChatMessageImageCellDelegate> delegate);
    void reuseCell(const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
        std::weak_ptr<JTChatMessageImageCellDelegate> delegate);

    explicit JTChatMessageImageCell(std::string reuseIdentifier);
    [[nodiscard]] std::string className() const override { return "JTChatMessageImageCell"; }

    [[nodiscard]] const std::shared_ptr<JTShapedImageView>& contentImageView() const
    {
        return picture_;
    }
    // The picture's tap: the browser from the picture's rectangle in window coordinates.
    void imageViewAction();

    // Menu actions ----
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    void forward();
    void remove();

protected:
    ui::Rect layoutContent() override;
    [[nodiscard]] std::shared_ptr<JTChatMessageCommonDelegate> commonDelegate() const override;
    void resend() override;
    [[nodiscard]] const char* retryLogLine() const override { return "重试图片消息发送"; }
    [[nodiscard]] double timeFontSize() const override { return 12; }
    [[nodiscard]] double avatarTop() const override;
    [[nodiscard]] ui::Size badgeSize() const override { return { 31, 30 }; }
    [[nodiscard]] bool drawsBubblePicture() const override { return false; }
    [[nodiscard]] bool followsSendProgress() const override { return false; }

private:
    [[nodiscard]] std::string localPath() const;
    // The picture in the file at `path`, decoded again only when the file changed since the
    // last call; nullptr for no path or no readable picture.
    std::shared_ptr<ui::Image> ownPicture(const std::string& path);

    std::weak_ptr<JTChatMessageImageCellDelegate> delegate_;
    std::shared_ptr<JTShapedImageView> picture_;
    // The address picture_ was asked to load ("" when it shows a file).
    std::string shownLink_;
    struct OwnFile {
        std::string path;
        std::filesystem::file_time_type time;
        std::uintmax_t bytes = 0;
        std::shared_ptr<ui::Image> image;
    };
    OwnFile ownFile_;
};
