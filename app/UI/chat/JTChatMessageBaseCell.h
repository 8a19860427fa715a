// The frame every message bubble shares: the time row, the side and contact, the avatar and
// the group name, the bubble picture behind the content, and for own messages the send state
// (spinner, retry mark) that follows the two send notifications, with the resend behind the
// retry mark's question. Subclasses lay out their content and say how to send again. Main
// thread only; the observers live from construction to destruction and are never added twice.
#pragma once

#include "app/UI/chat/JTChatMessageDelegates.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

class JTAvatarImageView;
class JTSessionInfo;
class MessageModel;

class JTChatMessageBaseCell : public ui::TableViewCell, public ui::AlertViewDelegate {
public:
    ~JTChatMessageBaseCell() override;

    [[nodiscard]] const std::shared_ptr<MessageModel>& messageModel() const { return message_; }
    [[nodiscard]] const std::shared_ptr<JTSessionInfo>& sessionInfo() const { return session_; }
    [[nodiscard]] bool isLeft() const { return isLeft_; }
    [[nodiscard]] const std::string& contacterID() const { return contacterID_; }
    // Read by nothing but tests; see each bubble for what it holds.
    double heightForCell = 0;

    // Views, for the screens' tests and the gallery ----
    [[nodiscard]] std::shared_ptr<ui::Label> timeStampLabel() const { return timeLabel_; }
    [[nodiscard]] std::shared_ptr<JTAvatarImageView> avatarView() const { return avatar_; }
    [[nodiscard]] std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_; }
    [[nodiscard]] std::shared_ptr<chatbubble::BubbleImageView> backMaskImageView() const
    {
        return bubble_;
    }
    [[nodiscard]] std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView() const
    {
        return spinner_;
    }
    [[nodiscard]] std::shared_ptr<ui::Button> msgRetryBtn() const { return retry_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> turnTaskImageView() const { return badge_; }
    // The bottom of the time row: 20 with one, 0 without.
    [[nodiscard]] double timeRowBottom() const { return timeLabel_ ? 20 : 0; }

    // The retry mark's action: asks "重发该消息？"; "确定" sends again.
    void msgRetryBtnAction();
    // Overrides of AlertViewDelegate:
    void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

protected:
    explicit JTChatMessageBaseCell(std::string reuseIdentifier);

    // Builds (or refills) the whole row for `message`. Call from the subclass's factory and
    // refill, after the delegate is stored.
    void fill(const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session, bool showTimeStamp);

    // Subclass hooks ----
    // Lays the content out for the current side and returns the bubble's frame.
    virtual ui::Rect layoutContent() = 0;
    [[nodiscard]] virtual std::shared_ptr<JTChatMessageCommonDelegate> commonDelegate() const = 0;
    // Sends the message again (after "确定").
    virtual void resend() { }
    [[nodiscard]] virtual const char* retryLogLine() const { return "重试文本消息发送"; }
    [[nodiscard]] virtual double timeFontSize() const { return 10; }
    [[nodiscard]] virtual double avatarTop() const { return timeRowBottom() + 11; }
    // Badge size at the 667-point design; zero for bubbles without a badge.
    [[nodiscard]] virtual ui::Size badgeSize() const { return { 24.4, 24 }; }
    // Whether the bubble picture is drawn by the frame (the picture bubble draws its own).
    [[nodiscard]] virtual bool drawsBubblePicture() const { return true; }
    // Own side: the bubble's own progress handling (the picture bubble has none).
    [[nodiscard]] virtual bool followsSendProgress() const { return true; }
    // Records that are never sent by the user (call records) have no send state, no resend,
    // no long press and observe no send notifications.
    [[nodiscard]] virtual bool hasSendState() const { return true; }
    // After a send notification of this bubble's message changed its state (the frame's own
    // marks already updated): for what a subclass shows beside them.
    virtual void sendStateChanged() { }

    // Shared resends through the IM bridge, under the message's own id, settled by
    // JTSendSettler: each ends in the send notifications of the record's new state. A message
    // whose send is on its way (from this or another bubble of it) is not sent again.
    static void resendText(const std::shared_ptr<MessageModel>& message);
    static void resendImage(
        const std::shared_ptr<MessageModel>& message, const std::string& imagePath);
    // `voicePath` is the message's AMR file.
    static void resendVoice(
        const std::shared_ptr<MessageModel>& message, const std::string& voicePath);

    void showSendState();
    [[nodiscard]] double screenWidth() const;
    // A tap anywhere on the row calls `action` with this cell; installed once however often the
    // row is refilled.
    void installTap(std::function<void(JTChatMessageBaseCell&)> action);
    std::shared_ptr<ui::ImageView> badge_;

private:
    void startObserving();
    void sendProgress(const std::string& messageID);
    void sendComplete(const std::shared_ptr<MessageModel>& finished);
    void longPress(ui::GestureRecognizer& g);
    void avatarTapped();

    std::shared_ptr<MessageModel> message_;
    std::shared_ptr<JTSessionInfo> session_;
    bool isLeft_ = false;
    std::string contacterID_;
    bool observing_ = false;
    bool tapInstalled_ = false;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<JTAvatarImageView> avatar_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<chatbubble::BubbleImageView> bubble_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::shared_ptr<ui::Button> retry_;
    std::shared_ptr<ui::AlertView> alert_;
};
