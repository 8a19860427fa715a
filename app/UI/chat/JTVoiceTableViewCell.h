// The call-record bubble: the record's text with a telephone icon that tells whether the call
// took place and, on received records, a red dot until the row is tapped. A tap marks the
// record read and asks the screen for a voice call. No send state, resend or long press.
#pragma once

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "platform/ui/EmoticonLabel.h"

#include <memory>
#include <string>

class JTVoiceTableViewCell : public JTChatMessageBaseCell {
public:
    static constexpr const char* kIdentifier = "chatVoIPCellIdentifier";

    struct Geometry {
        ui::Rect text, bubble, icon, dot;  // dot: left side only
        double rowHeight = 0;
    };
    [[nodiscard]] static Geometry measure(const MessageModel& message, bool isLeft, bool isGroup,
        double timeRowBottom, double screenWidth);
    // "tel_status_<grey|white>_<callon|calloff>": on when the text holds ":".
    [[nodiscard]] static std::string iconName(const MessageModel& message, bool isLeft);

    [[nodiscard]] static std::shared_ptr<JTVoiceTableViewCell> create(std::string reuseIdentifier,
        const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
        bool isShowTimeStamp, std::weak_ptr<JTVoiceTableViewCellDelegate> delegate);
    void reuseCell(const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
        std::weak_ptr<JTVoiceTableViewCellDelegate> delegate);

    explicit JTVoiceTableViewCell(std::string reuseIdentifier);
    [[nodiscard]] std::string className() const override { return "JTVoiceTableViewCell"; }

    // The row's tap.
    void voiceMessageTap();

    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& textLabelView() const { return label_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& telimageView() const { return icon_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& trackPoint() const { return dot_; }

protected:
    ui::Rect layoutContent() override;
    [[nodiscard]] std::shared_ptr<JTChatMessageCommonDelegate> commonDelegate() const override;
    [[nodiscard]] ui::Size badgeSize() const override;
    [[nodiscard]] bool hasSendState() const override { return false; }

private:
    std::weak_ptr<JTVoiceTableViewCellDelegate> delegate_;
    std::shared_ptr<ui::EmoticonLabel> label_;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::View> dot_;
};
