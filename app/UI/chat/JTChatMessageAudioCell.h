// The voice bubble: the recording's length, a sound-wave icon that animates while the message
// plays, and on received messages an unread dot and the fetch of the voice file (AMR, then the
// WAV the player reads). A tap asks the process's voice player to play or stop the message.
// Main thread only; the four observers live from construction to destruction.
#pragma once

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "platform/foundation/DispatchQueue.h"

#include <memory>
#include <string>

class JTChatMessageAudioCell : public JTChatMessageBaseCell {
public:
    static constexpr const char* kIdentifier = "chatMessageAudioCellIdentifier";
    static constexpr double kFrameSeconds = 0.3;

    struct Geometry {
        ui::Rect bubble;
        ui::Rect wave;
        ui::Rect length;
        ui::Rect unreadDot;  // left side only
        ui::Rect fetchSpinner;  // left side only
        double rowHeight = 0;  // the screen's row, time row included
    };
    // `duration` is the payload's text (seconds); anything that is not a number counts 0.
    [[nodiscard]] static Geometry measure(const std::string& duration, bool isLeft, bool isGroup,
        double timeRowBottom, double screenWidth);

    [[nodiscard]] static std::shared_ptr<JTChatMessageAudioCell> create(std::string reuseIdentifier,
        const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
        bool isShowTimeStamp, std::weak_ptr<JTChatMessageAudioCellDelegate> delegate);
    void reuseCell(const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
        std::weak_ptr<JTChatMessageAudioCellDelegate> delegate);

    explicit JTChatMessageAudioCell(std::string reuseIdentifier);
    ~JTChatMessageAudioCell() override;
    [[nodiscard]] std::string className() const override { return "JTChatMessageAudioCell"; }

    // The bubble's tap: marks a received voice read, and asks the player (a received voice
    // whose files are missing is fetched again first).
    void playAudioAction();

    // Pieces, for tests and the gallery ----
    [[nodiscard]] const std::shared_ptr<ui::Button>& backMaskBtn() const { return button_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& audioImageView() const { return wave_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& audioLengthLabel() const { return length_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& redImageView() const { return dot_; }
    [[nodiscard]] const std::shared_ptr<ui::ActivityIndicatorView>& fetchSpinner() const
    {
        return fetchSpinner_;
    }
    [[nodiscard]] bool isAnimating() const { return timer_ != nullptr; }

    // Menu actions ----
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    void forward();
    void remove();

protected:
    ui::Rect layoutContent() override;
    [[nodiscard]] std::shared_ptr<JTChatMessageCommonDelegate> commonDelegate() const override;
    void resend() override;
    [[nodiscard]] const char* retryLogLine() const override { return "重试语音消息发送"; }
    [[nodiscard]] double avatarTop() const override { return timeRowBottom() + 8; }

private:
    void observePlayback();
    void startFetchIfNeeded(bool force);
    void fetchEnded(const std::string& messageID, bool ok);
    void didStartPlay(const std::string& messageID);
    void didEndPlay();
    void timerAction();
    [[nodiscard]] std::string restingImageName() const;

    std::weak_ptr<JTChatMessageAudioCellDelegate> delegate_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::ImageView> wave_;
    std::shared_ptr<ui::Label> length_;
    std::shared_ptr<ui::ImageView> dot_;
    std::shared_ptr<ui::ActivityIndicatorView> fetchSpinner_;
    std::shared_ptr<foundation::Timer> timer_;
    bool observingPlayback_ = false;
    std::string fetchingID_;  // the message whose fetch is in flight, if any
};
