// The voice letter's bubble: a frame that is also the play button and grows with the letter's
// length, the length text, the red dot of a received letter not yet played, the fetch of a
// received letter's voice (one path with the pop-up: http or https, at most 2 MB, a name
// checked or replaced by the message id) and the speaker animation while the conversation's
// player plays it. A fetch that fails stops the spinner and leaves the frame tappable; the tap
// fetches again. A fetch's answer touches the bubble only while it still shows that message.
// The fetch waits until the bubble is in a window: a bubble built and never shown (a row made
// ahead of scrolling, a measure) asks nothing of the network. Main thread only.
#pragma once

#include "app/UI/urgent/JTChatJmxBaseCell.h"
#include "platform/foundation/DispatchQueue.h"

#include <cstdint>
#include <memory>
#include <string>

class JTChatJmxAudioCell : public JTChatJmxBaseCell {
public:
    static constexpr const char* kIdentifier = "chatJmxAudioCellIdentifier";
    static constexpr double kFrameSeconds = 0.3;

    struct Geometry {
        ui::Rect frame;
        ui::Rect speaker;
        ui::Rect length;
        ui::Rect redDot;  // received letters
        ui::Rect fetchSpinner;  // received letters
    };
    [[nodiscard]] static Geometry layout(
        std::int64_t seconds, bool isLeft, double timeRowBottom, double screenWidth);

    [[nodiscard]] static std::shared_ptr<JTChatJmxAudioCell> create(
        const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
        bool isShowTimeStamp, std::int64_t timeDifference,
        std::weak_ptr<JTChatJmxAudioCellDelegate> delegate);
    void reuseCell(const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
        std::int64_t timeDifference, std::weak_ptr<JTChatJmxAudioCellDelegate> delegate);

    explicit JTChatJmxAudioCell(std::string reuseIdentifier = kIdentifier);
    ~JTChatJmxAudioCell() override;
    [[nodiscard]] std::string className() const override { return "JTChatJmxAudioCell"; }

    // The frame's tap: play (or stop) through the conversation's voice player.
    void playAudioAction();

    // Views, for tests and the gallery ----
    [[nodiscard]] std::shared_ptr<ui::Button> backMaskBtn() const { return button_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> audioImageView() const { return speaker_; }
    [[nodiscard]] std::shared_ptr<ui::Label> audioLengthLabel() const { return length_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> redImageView() const { return dot_; }
    [[nodiscard]] std::shared_ptr<ui::ActivityIndicatorView> fetchSpinner() const
    {
        return fetchSpinner_;
    }
    [[nodiscard]] bool isAnimating() const { return timer_ != nullptr; }
    // The name of the speaker picture shown now.
    [[nodiscard]] const std::string& speakerImageName() const { return speakerName_; }

protected:
    void didMoveToWindow() override;
    ui::Rect layoutContent() override;
    [[nodiscard]] std::shared_ptr<JTChatMessageCommonDelegate> commonDelegate() const override;
    [[nodiscard]] double avatarTop() const override { return timeRowBottom() + 8; }
    [[nodiscard]] const char* retryLogLine() const override { return "重试语音消息发送"; }
    void resend() override;
    void placeControls(const ui::Rect& frame) override;
    void unreadMembersTapped(
        const std::vector<std::string>& unread, const std::string& creatorID) override;
    void removeTapped() override;

private:
    void observePlayback();
    void startFetchIfNeeded(bool force);
    // The bound letter's first fetch, once the bubble is in a window.
    void fetchWhenShown();
    void fetchEnded(const std::string& messageID, bool ok);
    void playRequested(const std::string& messageID);
    void didStartPlay(const std::string& messageID);
    void didEndPlay();
    void timerAction();
    void showSpeaker(const std::string& name);
    [[nodiscard]] std::string restingImageName() const;

    std::weak_ptr<JTChatJmxAudioCellDelegate> delegate_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::ImageView> speaker_;
    std::shared_ptr<ui::Label> length_;
    std::shared_ptr<ui::ImageView> dot_;
    std::shared_ptr<ui::ActivityIndicatorView> fetchSpinner_;
    std::shared_ptr<foundation::Timer> timer_;
    std::string speakerName_;
    std::string fetchingID_;
    bool observingPlayback_ = false;
    bool fetchPending_ = false;
};
